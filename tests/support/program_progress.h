// Waiting on a program a test started by the time the program had rather than by the wall clock:
// on a loaded machine a program waits for a processor a good part of the time, and a wait measured
// on the wall clock takes a starved program for a hung one. The program's own time is the wall
// time less the time it waited for a processor, read from the scheduler's account of each of its
// threads (/proc/PID/task/TID/schedstat), for the program and every process it started (a forked
// helper, such as the box SDL shows from a copy of the game, does its work), or for a process
// group. A wait ends when the program has ended, when it has used a budget of processor time since
// the wait began (what the wait is about: the work it was given), when it has had a limit of its
// own time where the wait sets one (limit_own_time), or when it has had a long while of its own
// time and used no processor time in it (it sleeps, or waits for what never comes: it hangs).
// Every wait is bounded on the wall clock too, generously: by the test's own time limit
// (test_time_left), and where the test has none by kWaitWallSeconds, so that a program that never
// gets a processor, or spends a little processor time for ever (a thread polling while its window
// waits for the player), cannot hold the test until CTest ends it without a word. A wait that
// gives up says what it waited for and the time the program had. The same rules in Python:
// tools/content/program_progress.py.
//
//     test_support::ProgramProgress progress(pid, 60, "the main menu's frame");   // at most 60 s of
//     while (!window_found())                                                     // processor time
//         if (!progress.wait_a_moment())
//             FAIL() << progress.why();
//
//     const test_support::ProgramEnd end = test_support::wait_for_end(pid, "the scripted run's end");
//     ASSERT_TRUE(end.ended) << end.why;
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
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

// The threads of a process, by id; none when it is gone.
inline std::vector<pid_t> threads_of(pid_t pid) {
    std::vector<pid_t> threads;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
        threads.push_back(static_cast<pid_t>(std::atol(task.path().filename().c_str())));
    return threads;
}

// The process and every process it started that still runs or waits to be reaped (its children,
// theirs, ...), from the children each of its threads started (/proc/PID/task/TID/children).
inline std::vector<pid_t> process_and_descendants(pid_t pid) {
    std::vector<pid_t> found, todo = {pid};
    while (!todo.empty()) {
        const pid_t process = todo.back();
        todo.pop_back();
        found.push_back(process);
        for (const pid_t thread : threads_of(process)) {
            std::ifstream in("/proc/" + std::to_string(process) + "/task/" + std::to_string(thread) +
                             "/children");
            for (pid_t child; in >> child;)
                if (std::find(found.begin(), found.end(), child) == found.end())
                    todo.push_back(child);
        }
    }
    return found;
}

// The processes of the process group that have not ended (those ended and waiting to be reaped are
// not counted; one still ending is), from /proc.
inline std::vector<pid_t> processes_of_group(pid_t group) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        // The state and the process group (fields 3 and 5).
        const std::vector<std::string> fields = process_stat(pid);
        if (fields.size() >= 3 && fields[2] == std::to_string(group) && fields[0] != "Z" && fields[0] != "X")
            found.push_back(pid);
    }
    return found;
}

// A thread's time run and time waited for a processor so far (nanoseconds), from its schedstat
// file; false when the thread is gone.
inline bool thread_schedstat(const std::string& file, std::uint64_t& ran, std::uint64_t& waited) {
    std::ifstream in(file);
    return static_cast<bool>(in >> ran >> waited);
}

// The own time and the processor time of a program since the clock was made, read at each tick():
// each interval between two readings adds its wall time less what the threads of the program
// waited for a processor in it, or the thread that reads the clock if that waited longer (never
// less than nothing). The reader's wait counts: a watcher that did not run cannot have seen the
// program's answer, and that time is not held against the program.
class ProgramClock {
public:
    // Whose time: the process and its descendants, or the processes of a process group.
    enum class Scope { descendants, group };

    explicit ProgramClock(pid_t pid, Scope scope = Scope::descendants) : pid_(pid), scope_(scope) { skip(); }

    // Takes a reading: the interval since the last one counts.
    void tick() { advance(true); }
    // Takes a reading without counting the time since the last one as the program's own (the
    // watcher did something else meanwhile); its processor time still counts.
    void skip() { advance(false); }

    // The seconds of the program's own time, the processor time it used, and the wall time, over
    // the intervals counted.
    double own_seconds() const { return own_; }
    double cpu_seconds() const { return cpu_; }
    double wall_seconds() const { return wall_; }
    // The seconds the program (and its watcher) waited for a processor in the intervals counted.
    double waited_seconds() const { return wall_ - own_; }
    // The own time since the program last used any processor time.
    double idle_seconds() const { return idle_; }

private:
    struct Times {
        std::uint64_t ran = 0;
        std::uint64_t waited = 0;
    };

    struct Reading {
        pid_t process = 0;
        Times times;
    };

    std::map<pid_t, Reading> read_threads() const {
        std::map<pid_t, Reading> threads;
        const std::vector<pid_t> processes =
            scope_ == Scope::group ? processes_of_group(pid_) : process_and_descendants(pid_);
        for (const pid_t process : processes)
            for (const pid_t thread : threads_of(process)) {
                Reading reading{process, {}};
                if (thread_schedstat(
                        "/proc/" + std::to_string(process) + "/task/" + std::to_string(thread) + "/schedstat",
                        reading.times.ran, reading.times.waited))
                    threads[thread] = reading;
            }
        return threads;
    }

    // When the thread started, in seconds after the boot (the 22nd field of its stat line).
    static double thread_start(pid_t process, pid_t thread) {
        std::ifstream in("/proc/" + std::to_string(process) + "/task/" + std::to_string(thread) + "/stat");
        std::string stat;
        if (!std::getline(in, stat) || stat.rfind(')') == std::string::npos)
            return 0;
        std::istringstream words(stat.substr(stat.rfind(')') + 2));
        std::string skipped;
        for (int field = 3; field < 22; ++field)
            words >> skipped;
        long long ticks = 0;
        words >> ticks;
        return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

    static double boot_seconds() {
        timespec now{};
        clock_gettime(CLOCK_BOOTTIME, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    }

    void advance(bool own_counts) {
        const std::map<pid_t, Reading> threads = read_threads();
        const pid_t watcher = static_cast<pid_t>(syscall(SYS_gettid));
        Times watcher_times;
        const bool watcher_read =
            thread_schedstat("/proc/self/task/" + std::to_string(watcher) + "/schedstat", watcher_times.ran,
                             watcher_times.waited);
        const auto now = std::chrono::steady_clock::now();
        const double boot = boot_seconds();
        std::uint64_t ran = 0, waited = 0;
        for (const auto& [thread, reading] : threads) {
            const auto before = threads_.find(thread);
            Times earlier;
            if (before != threads_.end()) {
                earlier = before->second;
            } else if (!read_ || thread_start(reading.process, thread) < read_at_boot_ - 0.02) {
                // A thread seen for the first time counts from its start only if it started since
                // the last reading (one not seen then for another reason counts from now).
                earlier = reading.times;
            }
            ran += reading.times.ran > earlier.ran ? reading.times.ran - earlier.ran : 0;
            waited += reading.times.waited > earlier.waited ? reading.times.waited - earlier.waited : 0;
        }
        // The watcher's wait mostly overlaps the program's (they share the processors): the longer
        // of the two counts.
        if (own_counts && watcher_read && watcher == watcher_ && watcher_times.waited > watcher_times_.waited)
            waited = std::max(waited, watcher_times.waited - watcher_times_.waited);
        cpu_ += static_cast<double>(ran) / 1e9;
        if (own_counts && read_) {
            // A wait is counted once it is over (when the thread runs again): a wait longer than the
            // interval it ended in is partly an earlier interval's, and what it exceeds the interval
            // by is taken off the next ones.
            const double elapsed = std::chrono::duration<double>(now - at_).count();
            const double left = elapsed - static_cast<double>(waited) / 1e9 - owed_;
            const double own = std::max(0.0, left);
            owed_ = std::max(0.0, -left);
            wall_ += elapsed;
            own_ += own;
            idle_ = ran > 0 ? 0 : idle_ + own;
        } else if (ran > 0) {
            idle_ = 0;
        }
        threads_.clear();
        for (const auto& [thread, reading] : threads)
            threads_[thread] = reading.times;
        watcher_ = watcher_read ? watcher : 0;
        watcher_times_ = watcher_times;
        at_ = now;
        read_at_boot_ = boot;
        read_ = true;
    }

    pid_t pid_;
    Scope scope_;
    std::map<pid_t, Times> threads_;
    pid_t watcher_ = 0;
    Times watcher_times_;
    std::chrono::steady_clock::time_point at_;
    double read_at_boot_ = 0;
    bool read_ = false;
    double own_ = 0;
    double cpu_ = 0;
    double wall_ = 0;
    double idle_ = 0;
    double owed_ = 0;
};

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
// How long (seconds of the program's own time) a program may use no processor time before a wait
// takes it for hung: a program at work, however loaded the machine, uses some within that time.
constexpr double kStallSeconds = 180;

class ProgramProgress {
public:
    // `budget`: the processor time (seconds) the program may use before a wait gives up.
    // `what`: what the test waits for, named when the wait gives up ("the main menu's frame").
    // `stall`: how long (seconds of its own time) it may use none before the wait takes it for
    // hung. `wall`: the wall-clock seconds a wait may last where the test has no time limit of its
    // own. `scope`: whose time counts (the process and its descendants, or a process group).
    ProgramProgress(pid_t pid, double budget, std::string what, double stall = kStallSeconds,
                    double wall = kWaitWallSeconds,
                    ProgramClock::Scope scope = ProgramClock::Scope::descendants)
        : pid_(pid),
          budget_(budget),
          stall_(stall),
          wall_(wall),
          scope_(scope),
          what_(std::move(what)),
          clock_(pid, scope) {
        restart();
    }
    explicit ProgramProgress(pid_t pid, double budget) : ProgramProgress(pid, budget, "the program") {}

    // Starts a new wait: the budget, the stall and the wall-clock limit count from now.
    void restart() {
        clock_ = ProgramClock(pid_, scope_);
        began_ = std::chrono::steady_clock::now();
    }

    // Names what the next waits are for (their reports name it).
    void waiting_for(std::string what) { what_ = std::move(what); }

    // Limits the waits on the program's own time too: they give up once it has had `seconds` of
    // it since the wait began (it takes longer than it may, working or not).
    ProgramProgress& limit_own_time(double seconds) {
        own_limit_ = seconds;
        return *this;
    }

    // Sleeps a moment (`moment_ms`); false once the program has ended, used up the budget or hung,
    // or the wait ran out of wall-clock time (why() says which).
    bool wait_a_moment(int moment_ms = 50) {
        std::this_thread::sleep_for(std::chrono::milliseconds(moment_ms));
        clock_.tick();
        if (scope_ == ProgramClock::Scope::descendants ? !process_times(pid_).running
                                                       : processes_of_group(pid_).empty()) {
            why_ = "the program ended";
            return false;
        }
        const double waited =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
        const std::string waiting = "waiting " + std::to_string(static_cast<int>(waited)) + " s for " + what_;
        char had[160];
        std::snprintf(had, sizeof had,
                      "; the program had %.1f s of its own time (it waited for a processor the rest) and "
                      "used %.1f s of processor time",
                      clock_.own_seconds(), clock_.cpu_seconds());
        if (test_time_left() <= 0) {
            why_ = waiting + ": the test's own time limit ran out (CTest's limit for it, " +
                   std::string(std::getenv("VARNWICK_TEST_TIMEOUT")) + " s, less a tenth or at least 30 s)" +
                   had;
            return false;
        }
        if (std::getenv("VARNWICK_TEST_TIMEOUT") == nullptr && waited > wall_) {
            why_ = waiting + ": a wait's limit on the wall clock ran out (" +
                   std::to_string(static_cast<int>(wall_)) + " s)" + had;
            return false;
        }
        if (clock_.own_seconds() > own_limit_) {
            why_ = waiting + ": the program had " + std::to_string(clock_.own_seconds()) +
                   " s of its own time (at most " + std::to_string(own_limit_) + " s)" + had;
            return false;
        }
        if (clock_.cpu_seconds() > budget_) {
            why_ = waiting + ": the program used " + std::to_string(clock_.cpu_seconds()) +
                   " s of processor time";
            return false;
        }
        if (clock_.idle_seconds() > stall_) {
            why_ = waiting + ": the program used no processor time in " +
                   std::to_string(static_cast<int>(clock_.idle_seconds())) + " s of its own time: it hangs";
            return false;
        }
        return true;
    }

    // Why the last wait gave up, naming what it waited for; "the program ended" when it ended.
    const std::string& why() const { return why_; }
    // The program's clock since the wait began.
    const ProgramClock& clock() const { return clock_; }

private:
    pid_t pid_;
    double budget_;
    double stall_;
    double wall_;
    double own_limit_ = 1e9;
    ProgramClock::Scope scope_;
    std::string what_;
    std::string why_;
    ProgramClock clock_;
    std::chrono::steady_clock::time_point began_;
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
    ProgramProgress progress(pid, budget, what, kStallSeconds, wall);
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
    ProgramProgress progress(writer, 1e9, what, kStallSeconds, wall);
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        // The pipe answers at once when the program writes; the program's progress is read four
        // times a second, which costs it little (a reading goes over its processes and threads).
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, 250);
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
