#include "platform/signals.h"

#include <atomic>
#include <csignal>

namespace platform {
namespace {

std::atomic<bool> g_stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void on_stop_signal(int) {
    g_stop_requested.store(true);
}

}  // namespace

bool catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = &on_stop_signal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on; the handler gives way to the default after its first run,
    // so that a second signal ends a program whose stop hangs.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    bool installed = true;
    for (int signal : {SIGTERM, SIGINT})
        installed = sigaction(signal, &action, nullptr) == 0 && installed;
    return installed;
}

bool stop_requested() {
    return g_stop_requested.load();
}

bool take_stop_request() {
    return g_stop_requested.exchange(false);
}

void request_stop() {
    g_stop_requested.store(true);
}

}  // namespace platform
