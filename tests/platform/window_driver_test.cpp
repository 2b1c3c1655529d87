// The window-system gate of the window drivers: a closing waits for the calls under way, keeps
// every other thread out until it opens again, and never stops a thread already inside or the
// closer itself. Threads meet on promises and the gate's own report of who waits, never on a clock.
#include "platform/window/driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using platform::detail::WindowSystemGate;

// Until a thread waits at the gate, or the one that might has gone through (`through`).
template <class Through>
void wait_for_a_waiter(const WindowSystemGate& gate, Through through) {
    while (!gate.someone_waits() && !through())
        std::this_thread::yield();
}

TEST(WindowSystemGate, ClosingWaitsForCallsUnderWayAndKeepsOthersOutUntilItOpens) {
    WindowSystemGate gate;
    std::promise<void> entered, nested, leave;
    std::thread inside([&] {
        const WindowSystemGate::Use use(gate);
        entered.set_value();
        std::future<void> go = leave.get_future();
        go.wait();
        // A thread inside enters again at once, even while a closing waits for it.
        const WindowSystemGate::Use again(gate);
        nested.set_value();
    });
    entered.get_future().wait();

    auto closing = std::async(std::launch::async, [&] { gate.close(); });
    wait_for_a_waiter(gate,
                      [&] { return closing.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    EXPECT_EQ(closing.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "closed while a call was under way";
    leave.set_value();
    nested.get_future().wait();
    inside.join();
    closing.get();
    gate.open();

    // Closed by this thread: it goes through, another thread waits until the gate opens.
    gate.close();
    { const WindowSystemGate::Use mine(gate); }
    std::atomic<bool> passed{false};
    std::thread later([&] {
        const WindowSystemGate::Use use(gate);
        passed = true;
    });
    wait_for_a_waiter(gate, [&] { return passed.load(); });
    EXPECT_FALSE(passed);
    gate.close();  // closings nest
    gate.open();
    EXPECT_FALSE(passed) << "opened by the first of two closings";
    gate.open();
    later.join();
    EXPECT_TRUE(passed);
    EXPECT_FALSE(gate.someone_waits());
}

}  // namespace
