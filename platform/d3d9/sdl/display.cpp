// SDL back-end of the software Direct3D device: the desktop mode of the first display, read
// through SDL's video subsystem. Supports: desktop size and refresh rate. Omits: nothing else is
// asked of it.
#include <SDL.h>

#include "platform/d3d9/driver.h"

namespace platform::d3d9 {
namespace {

class SdlDriver final : public Driver {
public:
    bool desktop_mode(DesktopMode& mode) override {
        if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
        SDL_DisplayMode m{};
        if (SDL_GetDesktopDisplayMode(0, &m) != 0)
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
