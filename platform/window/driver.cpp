// The window driver of this process, chosen from the back-end on first use.

#include "platform/window/driver.h"

#include <vector>

#include "platform/driver_choice.h"
#include "platform/internal.h"

namespace platform::detail {
namespace {

std::unique_ptr<WindowDriver>& slot() {
    static auto* driver = [] {
        add_backend_reset(&forget_window_driver);  // a new back-end choice makes a new driver
        return new std::unique_ptr<WindowDriver>;
    }();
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

void forget_window_driver() {
    // The driver is set aside, not destroyed: the SDL one would quit SDL's video subsystem, which
    // unloads the X libraries with what they keep to the end of the process.
    static auto* retired = new std::vector<std::unique_ptr<WindowDriver>>;
    if (slot())
        retired->push_back(std::move(slot()));
}

}  // namespace platform::detail
