// The headless controls' common reset; each section's state lives with its headless driver.

#include "platform/headless.h"

#include <mutex>
#include <vector>

#include "platform/internal.h"

namespace {

struct ResetHooks {
    std::mutex mutex;
    std::vector<void (*)()> hooks;
};

ResetHooks& reset_hooks() {
    static auto* h = new ResetHooks;
    return *h;
}

}  // namespace

namespace platform::detail {

void add_headless_reset(void (*hook)()) {
    ResetHooks& h = reset_hooks();
    std::lock_guard lock(h.mutex);
    h.hooks.push_back(hook);
}

}  // namespace platform::detail

namespace platform::headless {

void reset() {
    use_virtual_clock(false);
    std::vector<void (*)()> hooks;
    {
        ResetHooks& h = reset_hooks();
        std::lock_guard lock(h.mutex);
        hooks = h.hooks;
    }
    // Outside the lock: a hook may take its own subsystem's locks.
    for (void (*hook)() : hooks)
        hook();
}

}  // namespace platform::headless
