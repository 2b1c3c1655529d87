#include "platform/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/headless.h"
#include "platform/time.h"

namespace platform {
namespace {

std::atomic<bool> g_stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
std::atomic<int> g_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

// The handler's way to wake the threads that wait: a byte written to this pipe (write is one of
// the few calls a handler may make), read by the watcher thread, which wakes them.
std::atomic<int> g_wake_pipe_write{-1};

// What the waiting threads wait on. Never destroyed: the watcher thread may still run while the
// process ends.
struct Wakers {
    std::mutex lock;
    std::condition_variable stopped;
    std::function<void()> backend_waker;
};
Wakers& wakers() {
    static auto* w = new Wakers;
    return *w;
}

// Wakes every wait: the sleeps here and, through its waker, the window system's. The waker runs
// under the lock, so that a back-end that clears it is sure no call is still on its way.
void wake_waiting_threads() {
    Wakers& w = wakers();
    {
        std::lock_guard<std::mutex> hold(w.lock);
        if (w.backend_waker)
            w.backend_waker();
    }
    w.stopped.notify_all();
}

extern "C" void on_stop_signal(int signal) {
    g_stop_signal.store(signal);
    g_stop_requested.store(true);
    const int saved = errno;
    const int pipe_end = g_wake_pipe_write.load();
    if (pipe_end >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(pipe_end, &byte, 1);
    }
    errno = saved;
}

// Starts, once, the thread that turns the handler's bytes into wake-ups.
bool start_watcher() {
    static const bool started = [] {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return false;
        // A full pipe drops the byte; the thread is woken by the bytes before it anyway.
        fcntl(ends[1], F_SETFL, O_NONBLOCK);
        g_wake_pipe_write.store(ends[1]);
        std::thread([read_end = ends[0]] {
            char bytes[16];
            for (;;) {
                const ssize_t n = read(read_end, bytes, sizeof bytes);
                if (n > 0)
                    wake_waiting_threads();
                else if (n == 0 || errno != EINTR)
                    return;
            }
        }).detach();
        return true;
    }();
    return started;
}

}  // namespace

bool catch_stop_signals() {
    bool installed = start_watcher();
    struct sigaction action {};
    action.sa_handler = &on_stop_signal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on; the handler gives way to the default after its first run,
    // so that a second signal ends a program whose stop hangs.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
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
    g_stop_signal.store(0);
    g_stop_requested.store(true);
    wake_waiting_threads();
}

int stop_signal() {
    return g_stop_signal.load();
}

bool sleep_unless_stopped(DWORD milliseconds) {
    if (headless::virtual_clock_on()) {
        Sleep(milliseconds);
        return stop_requested();
    }
    Wakers& w = wakers();
    std::unique_lock<std::mutex> hold(w.lock);
    return w.stopped.wait_for(hold, std::chrono::milliseconds(milliseconds), [] { return stop_requested(); });
}

namespace detail {

void set_stop_waker(std::function<void()> waker) {
    Wakers& w = wakers();
    std::lock_guard<std::mutex> hold(w.lock);
    w.backend_waker = std::move(waker);
}

}  // namespace detail

}  // namespace platform
