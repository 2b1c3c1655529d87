// The software Direct3D device's driver follows the back-end choice (which cannot change while a
// device exists).
#include "platform/d3d9/driver.h"

#include "platform/driver_choice.h"

namespace platform::d3d9 {

Driver& driver() {
    return platform::chosen_backend() == platform::Backend::sdl ? sdl_driver() : headless_driver();
}

}  // namespace platform::d3d9
