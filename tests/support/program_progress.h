// Waiting on a program a test started by the program's own progress rather than by the wall clock:
// on a loaded machine a program gets the processor less often, and a wait measured in the
// processor time it has used stretches with the load. A wait ends when the program has ended, when
// it has used a budget of processor time since the wait began, or when it has used none at all
// for a long while (it hangs). Every wait is bounded on the wall clock too, generously: by the
// test's own time limit (test_time_left), and where the test has none by kWaitWallSeconds, so that
// a program that spends a little processor time for ever (a thread polling while its window waits
// for the player) cannot hold the test until CTest ends it without a word. A wait that gives up
// says what it waited for.
//
//     test_support::ProgramProgress progress(pid, 60, "the main menu's frame");   // at most 60 s
//     while (!window_found())                                                     // of its time
//         if (!progress.wait_a_moment())
//             FAIL() << progress.why();
//
//     const test_support::ProgramEnd end = test_support::wait_for_end(pid, "the scripted run's end");
//     ASSERT_TRUE(end.ended) << end.why;
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test_support {

// The processor time (user and system, every thread) a process has used so far, in seconds, and
// whether it still runs (an ended child not yet waited for counts as ended); from /proc.
struct ProcessTimes {
    bool running = false;
    double cpu_seconds = 0;
};

// The fields of a process's stat line that follow its name, from /proc: the state first, then the
// parent, the process group, ... (proc(5) numbers them from 3); empty when there is no such process.
inline std::vector<std::string> process_stat(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::vector<std::string> fields;
    const std::size_t name_end = std::getline(in, stat) ? stat.rfind(')') : std::string::npos;
    if (name_end == std::string::npos)
        return fields;
    // The name in parentheses may hold spaces: the fields are counted from its closing one.
    std::istringstream words(stat.substr(name_end + 1));
    for (std::string word; words >> word;)
        fields.push_back(word);
    return fields;
}

inline ProcessTimes process_times(pid_t pid) {
    ProcessTimes times;
    const std::vector<std::string> fields = process_stat(pid);
    if (fields.size() < 13)
        return times;
    // The state, and the user and system times in clock ticks (fields 3, 14 and 15).
    times.running = fields[0] != "Z" && fields[0] != "X";
    times.cpu_seconds = static_cast<double>(std::stoll(fields[11]) + std::stoll(fields[12])) /
                        static_cast<double>(sysconf(_SC_CLK_TCK));
    return times;
}

// The seconds the test may still take: CTest's limit for it, handed to it as
// VARNWICK_TEST_TIMEOUT (seconds, beside its TIMEOUT property: cmake/TestSuites.cmake), less a
// tenth of it (at least half a minute), counted from the start of the test's process. A wait that
// runs past it gives up and says so, where CTest would end the whole run without a word. Without
// the variable (a test program started by hand) the test has no limit of its own (a very large
// number), and each wait has kWaitWallSeconds.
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

// The wall-clock seconds one wait may last where the test has no time limit of its own: what
// `./test` gives a test that sets none (ten minutes), so that by hand and in a run alike a wait
// that never ends says so.
constexpr double kWaitWallSeconds = 600;

class ProgramProgress {
public:
    // `budget`: the processor time (seconds) the program may use before a wait gives up.
    // `what`: what the test waits for, named when the wait gives up ("the main menu's frame").
    // `stall`: how long (seconds of the wall clock) it may use none before the wait takes it for
    // hung; a program that runs at all, however loaded the machine, uses some within that time.
    // `wall`: the wall-clock seconds a wait may last where the test has no time limit of its own.
    ProgramProgress(pid_t pid, double budget, std::string what, double stall = 180,
                    double wall = kWaitWallSeconds)
        : pid_(pid), budget_(budget), stall_(stall), wall_(wall), what_(std::move(what)) {
        restart();
    }
    explicit ProgramProgress(pid_t pid, double budget) : ProgramProgress(pid, budget, "the program") {}

    // Starts a new wait: the budget, the stall and the wall-clock limit count from now.
    void restart() {
        start_ = last_ = process_times(pid_).cpu_seconds;
        last_change_ = began_ = std::chrono::steady_clock::now();
    }

    // Names what the next waits are for (their reports name it).
    void waiting_for(std::string what) { what_ = std::move(what); }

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
        const double waited = std::chrono::duration<double>(wall - began_).count();
        const std::string waiting = "waiting " + std::to_string(static_cast<int>(waited)) + " s for " + what_;
        if (test_time_left() <= 0) {
            why_ = waiting + ": the test's own time limit ran out (CTest's limit for it, " +
                   std::string(std::getenv("VARNWICK_TEST_TIMEOUT")) + " s, less a tenth or at least 30 s)";
            return false;
        }
        if (std::getenv("VARNWICK_TEST_TIMEOUT") == nullptr && waited > wall_) {
            why_ = waiting + ": a wait's limit on the wall clock ran out (" +
                   std::to_string(static_cast<int>(wall_)) + " s)";
            return false;
        }
        if (now.cpu_seconds - start_ > budget_) {
            why_ = waiting + ": the program used " + std::to_string(now.cpu_seconds - start_) +
                   " s of processor time";
            return false;
        }
        if (now.cpu_seconds != last_) {
            last_ = now.cpu_seconds;
            last_change_ = wall;
        } else if (wall - last_change_ > std::chrono::duration<double>(stall_)) {
            why_ = waiting + ": the program used no processor time for " +
                   std::to_string(static_cast<int>(stall_)) + " s: it hangs";
            return false;
        }
        return true;
    }

    // Why the last wait gave up, naming what it waited for; "the program ended" when it ended.
    const std::string& why() const { return why_; }

private:
    pid_t pid_;
    double budget_;
    double stall_;
    double wall_;
    double start_ = 0;
    double last_ = 0;
    std::chrono::steady_clock::time_point last_change_;
    std::chrono::steady_clock::time_point began_;
    std::string what_;
    std::string why_;
};

// How a wait for a program's end went: `ended` with its wait status (waitpid's) and what it used
// (wait4's), or not, the program then killed and reaped, and `why` naming what was waited for and
// why the wait gave up.
struct ProgramEnd {
    bool ended = false;
    int status = 0;
    rusage usage{};
    std::string why;

    // The exit code; -1 when a signal ended the program or the wait gave up.
    int exit_code() const { return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

// Waits for the end of a program this process started, as long as it makes progress (the rules of
// ProgramProgress, with `budget` seconds of its processor time). A program the wait gives up on is
// killed (SIGKILL) and reaped, so that no test leaves one behind.
inline ProgramEnd wait_for_end(pid_t pid, const std::string& what, double budget = 1e9,
                               double wall = kWaitWallSeconds) {
    ProgramEnd end;
    if (pid <= 0) {
        end.why = "waiting for " + what + ": the program was not started";
        return end;
    }
    ProgramProgress progress(pid, budget, what, 180, wall);
    for (;;) {
        const pid_t reaped = wait4(pid, &end.status, WNOHANG, &end.usage);
        if (reaped == pid) {
            end.ended = true;
            return end;
        }
        if (reaped < 0) {
            end.why = "waiting for " + what + ": the program is no child of this process";
            return end;
        }
        // A program that has ended is reaped at the next look.
        if (!progress.wait_a_moment() && progress.why() != "the program ended")
            break;
    }
    end.why = progress.why();
    kill(pid, SIGKILL);
    wait4(pid, &end.status, 0, &end.usage);
    return end;
}

// Reads `size` bytes from the pipe `fd` that the program `writer` (a child of this process)
// writes, waiting on the program's progress as wait_for_end does; false when the pipe closed
// first or the wait gave up (`why` says which, naming `what`). The program is left running.
inline bool read_from_program(int fd, pid_t writer, void* data, std::size_t size, const std::string& what,
                              std::string& why, double wall = kWaitWallSeconds) {
    ProgramProgress progress(writer, 1e9, what, 180, wall);
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, 50);
        if (polled < 0 && errno != EINTR) {
            why = "reading " + what + ": poll failed";
            return false;
        }
        if (polled > 0) {
            const ssize_t n = read(fd, bytes, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                why = "reading " + what + ": the program closed its end before sending it all";
                return false;
            }
            bytes += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (!progress.wait_a_moment(0) && progress.why() != "the program ended") {
            why = progress.why();
            return false;
        }
    }
    return true;
}

}  // namespace test_support
