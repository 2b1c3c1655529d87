// The back-end choice of the software Direct3D device, made once on first use.
#include "platform/d3d9/driver.h"

#include "platform/driver_choice.h"

namespace platform::d3d9 {

Driver& driver() {
    static Driver& chosen =
        platform::chosen_backend() == platform::Backend::sdl ? sdl_driver() : headless_driver();
    return chosen;
}

}  // namespace platform::d3d9
