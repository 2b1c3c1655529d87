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

// How deep this thread is inside the gate (a driver call may make another).
thread_local int g_gate_depth = 0;

}  // namespace

WindowSystemGate::Use::Use(WindowSystemGate& gate) : gate_(gate) {
    if (g_gate_depth++ > 0)
        return;
    std::unique_lock hold(gate_.mutex_);
    if (gate_.closed_ > 0 && gate_.closer_ != std::this_thread::get_id()) {
        ++gate_.waiting_;
        gate_.changed_.wait(hold, [this] { return gate_.closed_ == 0; });
        --gate_.waiting_;
    }
    ++gate_.inside_;
}

WindowSystemGate::Use::~Use() {
    if (--g_gate_depth > 0)
        return;
    std::lock_guard hold(gate_.mutex_);
    --gate_.inside_;
    gate_.changed_.notify_all();
}

void WindowSystemGate::close() {
    std::unique_lock hold(mutex_);
    const std::thread::id self = std::this_thread::get_id();
    if (closed_ > 0 && closer_ == self) {
        ++closed_;
        return;
    }
    // The closer's own calls under way (it may be inside) do not count.
    const int own = g_gate_depth > 0 ? 1 : 0;
    ++waiting_;
    changed_.wait(hold, [&] { return closed_ == 0 && inside_ == own; });
    --waiting_;
    closed_ = 1;
    closer_ = self;
}

void WindowSystemGate::open() {
    std::lock_guard hold(mutex_);
    if (closed_ > 0 && --closed_ == 0) {
        closer_ = std::thread::id();
        changed_.notify_all();
    }
}

bool WindowSystemGate::someone_waits() const {
    std::lock_guard hold(mutex_);
    return waiting_ > 0;
}

WindowSystemGate& window_system_gate() {
    // Never destroyed: a box may still be open while the program exits.
    static auto* gate = new WindowSystemGate;
    return *gate;
}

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
