// Headless back-end of the software Direct3D device: a fixed virtual desktop of 1024 x 768 at
// 60 Hz. Supports: the desktop mode. Omits: nothing else is asked of it.
#include "platform/d3d9/driver.h"

namespace platform::d3d9 {
namespace {

class HeadlessDriver final : public Driver {
public:
    bool desktop_mode(DesktopMode& mode) override {
        mode.width = 1024;
        mode.height = 768;
        mode.refresh = 60;
        return true;
    }
};

}  // namespace

Driver& headless_driver() {
    static HeadlessDriver driver;
    return driver;
}

}  // namespace platform::d3d9
