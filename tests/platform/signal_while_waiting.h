// A signal sent from another thread while the calling thread waits: the wait must end by the
// signal alone. Should the wake-up never come, the sender ends the wait itself after a minute
// (a failure, not a hang) with the `rescue` it was given; `rescued` says so.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/signals.h"

namespace test_support {

struct SignalWhileWaiting {
    std::mutex lock;
    std::condition_variable done_changed;
    bool done = false;
    bool rescued = false;
    std::thread sender;

    explicit SignalWhileWaiting(
        int signal, std::function<void()> rescue = [] { platform::request_stop(); }) {
        sender = std::thread([this, signal, rescue = std::move(rescue)] {
            // Most likely after the wait began; a signal before it is taken by the wait as well.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            kill(getpid(), signal);
            std::unique_lock<std::mutex> hold(lock);
            if (!done_changed.wait_for(hold, std::chrono::minutes(1), [this] { return done; })) {
                rescued = true;
                rescue();
            }
        });
    }
    void waited() {
        {
            std::lock_guard<std::mutex> hold(lock);
            done = true;
        }
        done_changed.notify_all();
        sender.join();
    }
};

}  // namespace test_support
