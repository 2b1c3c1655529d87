// Headless back-end of the software Direct3D device: the desktop is the headless window layer's
// virtual screen (1920 x 1080 unless a test sets another) at 60 Hz, so that a full-screen window
// of that screen finds its mode in the device's list. Supports: the desktop mode. Omits: nothing
// else is asked of it.
#include "platform/d3d9/driver.h"
#include "platform/window.h"

namespace platform::d3d9 {
namespace {

class HeadlessDriver final : public Driver {
public:
    bool desktop_mode(DesktopMode& mode) override {
        mode.width = GetSystemMetrics(SM_CXSCREEN);
        mode.height = GetSystemMetrics(SM_CYSCREEN);
        mode.refresh = 60;
        return mode.width > 0 && mode.height > 0;
    }
};

}  // namespace

Driver& headless_driver() {
    static HeadlessDriver driver;
    return driver;
}

}  // namespace platform::d3d9
