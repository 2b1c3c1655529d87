// Waiting on a program a test started by the program's own progress rather than by the wall clock:
// on a loaded machine a program gets the processor less often, and a wait measured in the
// processor time it has used stretches with the load. A wait ends when the program has ended, when
// it has used a budget of processor time since the wait began, or when it has used none at all
// for a long while (it hangs), or when the test's own time limit (test_time_left) runs out.
//
//     test_support::ProgramProgress progress(pid, 60);   // at most 60 s of the program's time
//     while (!window_found())
//         if (!progress.wait_a_moment())
//             FAIL() << progress.why();
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace test_support {

// The processor time (user and system, every thread) a process has used so far, in seconds, and
// whether it still runs (an ended child not yet waited for counts as ended); from /proc.
struct ProcessTimes {
    bool running = false;
    double cpu_seconds = 0;
};

inline ProcessTimes process_times(pid_t pid) {
    ProcessTimes times;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return times;
    // The name in parentheses may hold spaces: the fields are counted from its closing one.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state;
    fields >> state;
    std::string skipped;
    for (int field = 4; field < 14; ++field)
        fields >> skipped;
    long long user = 0, system = 0;
    fields >> user >> system;
    times.running = state != "Z" && state != "X";
    times.cpu_seconds = static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return times;
}

// The seconds the test may still take: CTest's limit for it, handed to it as
// VARNWICK_TEST_TIMEOUT (seconds, beside its TIMEOUT property: cmake/TestSuites.cmake), less a
// tenth of it (at least half a minute), counted from the start of the test's process. A wait that
// runs past it gives up and says so, where CTest would end the whole run without a word. Without
// the variable the test has no limit of its own (a very large number).
inline double test_time_left() {
    const char* limit_text = std::getenv("VARNWICK_TEST_TIMEOUT");
    const double limit = limit_text ? std::atof(limit_text) : 0;
    if (limit <= 0)
        return 1e9;
    // The process's start, in clock ticks after the boot (the 22nd field of its stat line).
    std::ifstream in("/proc/self/stat");
    std::string stat;
    std::getline(in, stat);
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string skipped;
    for (int field = 3; field < 22; ++field)
        fields >> skipped;
    long long start_ticks = 0;
    fields >> start_ticks;
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double ran = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 -
                       static_cast<double>(start_ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return limit - std::max(30.0, limit / 10) - ran;
}

class ProgramProgress {
public:
    // `budget`: the processor time (seconds) the program may use before a wait gives up.
    // `stall`: how long (seconds of the wall clock) it may use none before the wait takes it for
    // hung; a program that runs at all, however loaded the machine, uses some within that time.
    explicit ProgramProgress(pid_t pid, double budget, double stall = 180)
        : pid_(pid), budget_(budget), stall_(stall) {
        restart();
    }

    // Starts a new wait: the budget and the stall count from now.
    void restart() {
        start_ = last_ = process_times(pid_).cpu_seconds;
        last_change_ = std::chrono::steady_clock::now();
    }

    // Sleeps a moment (`moment_ms`); false once the program has ended, used up the budget or hung
    // (why() says which).
    bool wait_a_moment(int moment_ms = 50) {
        std::this_thread::sleep_for(std::chrono::milliseconds(moment_ms));
        const ProcessTimes now = process_times(pid_);
        const auto wall = std::chrono::steady_clock::now();
        if (!now.running) {
            why_ = "the program ended";
            return false;
        }
        if (test_time_left() <= 0) {
            why_ = "the test's own time limit ran out (CTest's limit for it, " +
                   std::string(std::getenv("VARNWICK_TEST_TIMEOUT")) + " s, less a tenth or at least 30 s)";
            return false;
        }
        if (now.cpu_seconds - start_ > budget_) {
            why_ = "the program used " + std::to_string(now.cpu_seconds - start_) + " s of processor time";
            return false;
        }
        if (now.cpu_seconds != last_) {
            last_ = now.cpu_seconds;
            last_change_ = wall;
        } else if (wall - last_change_ > std::chrono::duration<double>(stall_)) {
            why_ = "the program used no processor time for " + std::to_string(static_cast<int>(stall_)) +
                   " s: it hangs";
            return false;
        }
        return true;
    }

    const std::string& why() const { return why_; }

private:
    pid_t pid_;
    double budget_;
    double stall_;
    double start_ = 0;
    double last_ = 0;
    std::chrono::steady_clock::time_point last_change_;
    std::string why_;
};

}  // namespace test_support
