#include "platform/signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <functional>

#include "platform/headless.h"
#include "platform/threads.h"
#include "platform/time.h"
#include "platform/window.h"
#include "signal_while_waiting.h"

namespace {

using test_support::SignalWhileWaiting;

// Every wait of the main loop (a plain sleep, a wait for messages with or without timers) ends
// when SIGTERM or SIGINT asks for a stop, however long it meant to last, and the stop is then
// there to be taken, with the signal that asked for it.
TEST(StopSignals, EndEveryWaitOfTheLoopAtOnce) {
    platform::headless::reset();
    struct Case {
        const char* name;
        int signal;
        std::function<bool()> wait;  // true: it ended for the stop
    };
    const Case cases[] = {
        {"a sleep", SIGTERM, [] { return platform::sleep_unless_stopped(24 * 3600 * 1000); }},
        {"a wait for messages", SIGINT,
         [] { return MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0; }},
        {"a wait for input only", SIGTERM,
         [] {
             return MsgWaitForMultipleObjects(0, nullptr, FALSE, 24 * 3600 * 1000, QS_ALLINPUT & ~QS_TIMER) ==
                    WAIT_OBJECT_0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(platform::catch_stop_signals());
        ASSERT_FALSE(platform::take_stop_request());
        SignalWhileWaiting sender(c.signal);
        const bool stopped = c.wait();
        sender.waited();
        EXPECT_FALSE(sender.rescued) << "the signal did not end the wait";
        EXPECT_TRUE(stopped);
        EXPECT_TRUE(platform::take_stop_request());
        EXPECT_FALSE(platform::stop_requested()) << "taken";
        EXPECT_EQ(platform::stop_signal(), c.signal) << "the signal that asked is told";
    }
}

// A stop asked for before the wait (not taken yet) ends it before it begins; under the virtual
// clock a sleep moves the clock on instead of waiting.
TEST(StopSignals, AStopNotTakenYetEndsTheNextWait) {
    platform::headless::reset();
    platform::request_stop();
    EXPECT_EQ(platform::stop_signal(), 0) << "no signal asked for it";
    EXPECT_TRUE(platform::sleep_unless_stopped(24 * 3600 * 1000));
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
    EXPECT_TRUE(platform::take_stop_request());
    platform::headless::use_virtual_clock(true, 1000);
    EXPECT_FALSE(platform::sleep_unless_stopped(250));
    EXPECT_EQ(GetTickCount(), 1250u);
    platform::headless::reset();
}

}  // namespace
