// The window driver of this process, chosen once from the back-end.

#include "platform/window/driver.h"

#include "platform/driver_choice.h"

namespace platform::detail {
namespace {

std::unique_ptr<WindowDriver>& slot() {
    static auto* driver = new std::unique_ptr<WindowDriver>;
    return *driver;
}

}  // namespace

WindowDriver& window_driver() {
    auto& driver = slot();
    if (!driver) {
        driver =
            chosen_backend() == Backend::headless ? make_headless_window_driver() : make_sdl_window_driver();
    }
    return *driver;
}

bool window_driver_made() {
    return slot() != nullptr;
}

}  // namespace platform::detail
