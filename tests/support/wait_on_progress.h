// Waiting in a test for work another thread does, by that work's progress rather than by the
// wall clock: the wait lasts as long as the work keeps moving, however slowly a loaded machine
// lets it, and gives up only when the work has stood still for a long while of this process's own
// time (the wall time less what its threads waited for a processor: a starved thread that has not
// run has not stood still). The same rule as ProgramProgress (tests/support/program_progress.h)
// for a program a test started, and the same bound on the wall clock: the test's own time limit,
// or kWaitWallSeconds where it has none.
//
//     // Waits while the decoder decodes; false once it decoded nothing for three minutes.
//     ASSERT_TRUE(test_support::wait_on_progress([&] { return clip.ready_frames() >= 3; },
//                                                [&] { return clip.decoded_frames(); }));
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/program_progress.h"

namespace test_support {

// Waits until `done()`; false when `progress()` (anything that changes while the awaited work
// goes on: a count of frames, samples, loads) stood still for `stall` seconds of this process's own
// time first (a thread that runs at all moves within that time), or the wait ran out of the time
// the wall clock allows it.
template <class Done, class Progress>
bool wait_on_progress(Done done, Progress progress, double stall = kStallSeconds) {
    auto last = progress();
    ProgramClock clock(getpid());
    double still_since = 0;  // this process's own time at the last change
    const double wall_limit = std::getenv("VARNWICK_TEST_TIMEOUT") ? test_time_left() : kWaitWallSeconds;
    const auto began = std::chrono::steady_clock::now();
    for (int moment = 1; !done(); ++moment) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto now = progress();
        if (!(now == last)) {
            last = now;
            still_since = clock.own_seconds();
        }
        // Reading the account of every thread costs: once every few moments.
        if (moment % 20 != 0)
            continue;
        clock.tick();
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (clock.own_seconds() - still_since > stall || waited > wall_limit)
            return done();
    }
    return true;
}

// The processor time (seconds) the threads of this process other than the calling one have used
// so far: the progress of work handed to other threads when nothing else counts it (a thread
// that waits uses none).
inline double other_threads_cpu_seconds() {
    const std::string self = std::to_string(static_cast<long>(syscall(SYS_gettid)));
    long long ticks = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        if (task.path().filename() == self)
            continue;
        std::ifstream in(task.path() / "stat");
        std::string stat;
        if (!std::getline(in, stat) || stat.rfind(')') == std::string::npos)
            continue;
        // The name in parentheses may hold spaces: the fields are counted from its closing one.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string skipped;
        for (int field = 3; field < 14; ++field)
            fields >> skipped;
        long long user = 0, system = 0;
        fields >> user >> system;
        ticks += user + system;
    }
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace test_support
