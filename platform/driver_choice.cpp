// The back-end choice shared by every platform subsystem.

#include "platform/driver_choice.h"

#include <mutex>
#include <optional>
#include <vector>

#include "platform/internal.h"
#include "platform/types.h"

namespace {

// Keeps one process-wide back-end decision behind a mutex. The first query or the first note of
// use settles it from the environment, unless set_backend got there earlier. Once a use is noted,
// a different back-end is refused until the reset clears both fields and runs the registered
// hooks.
struct Choice {
    std::mutex mutex;
    std::optional<platform::Backend> backend;
    bool in_use = false;
    std::vector<void (*)()> reset_hooks;  // the subsystems' parts of reset_backend_choice
};

Choice& choice() {
    // Allocated once and not freed, so the mutex and the choice stay usable while static
    // destructors run at exit.
    static auto* c = new Choice;
    return *c;
}

platform::Backend from_environment() {
    return platform::detail::env("VARNWICK_HEADLESS") == "1" ? platform::Backend::headless
                                                             : platform::Backend::sdl;
}

}  // namespace

namespace platform {

Backend chosen_backend() {
    Choice& c = choice();
    std::lock_guard lock(c.mutex);
    if (!c.backend)
        c.backend = from_environment();
    return *c.backend;
}

void note_backend_in_use() {
    Choice& c = choice();
    std::lock_guard lock(c.mutex);
    if (!c.backend)
        c.backend = from_environment();
    c.in_use = true;
}

bool set_backend(Backend backend) {
    Choice& c = choice();
    std::lock_guard lock(c.mutex);
    // Asking for the back-end already in force still succeeds after use.
    if (c.in_use && c.backend != backend) {
        SetLastError(ERROR_BUSY);
        return false;
    }
    c.backend = backend;
    return true;
}

void reset_backend_choice() {
    Choice& c = choice();
    std::lock_guard lock(c.mutex);
    c.backend.reset();
    c.in_use = false;
    // The hooks run with the non-recursive mutex held, so a hook that calls back into these
    // functions would deadlock.
    for (void (*hook)() : c.reset_hooks)
        hook();
}

namespace detail {

void add_backend_reset(void (*hook)()) {
    Choice& c = choice();
    std::lock_guard lock(c.mutex);
    c.reset_hooks.push_back(hook);
}

}  // namespace detail

}  // namespace platform
