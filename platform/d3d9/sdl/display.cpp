// SDL back-end of the software Direct3D device: the desktop mode of the first display, read
// through SDL's video subsystem. Supports: desktop size and refresh rate. Omits: nothing else is
// asked of it.

#include "platform/d3d9/driver.h"
#include "platform/sdl/library.h"

namespace platform::d3d9 {
namespace {

using detail::sdl;

class SdlDriver final : public Driver {
public:
    bool desktop_mode(DesktopMode& mode) override {
        if (!detail::sdl_library())
            return false;
        if (!sdl().WasInit(SDL_INIT_VIDEO) && sdl().InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
        SDL_DisplayMode m{};
        if (sdl().GetDesktopDisplayMode(0, &m) != 0)
            return false;
        mode.width = m.w;
        mode.height = m.h;
        mode.refresh = m.refresh_rate;
        return true;
    }
};

}  // namespace

Driver& sdl_driver() {
    static SdlDriver driver;
    return driver;
}

}  // namespace platform::d3d9
