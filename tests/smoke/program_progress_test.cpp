// The waits on a program a test started (tests/support/program_progress.h) judge it by the time
// it had: a program starved of a processor is waited for, one that sleeps or spins is given up, the
// work of the processes it started counts as its own, and a wait that runs out of wall-clock time
// names the time the program had. A wait for work of this process's own threads
// (tests/support/wait_on_progress.h) judges it by this process's own time alike. The starved programs share
// one processor with threads of this test that spin beside them, so that they get a small part of it whatever
// the rest of the machine does.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/program_progress.h"
#include "tests/support/wait_on_progress.h"

namespace {

// The last processor this test may run on: the starved programs and the threads that starve them
// share it.
int shared_processor() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    int last = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            last = cpu;
    return last;
}

void pin_to(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
}

// Threads spinning on the processor until dropped: a program beside them there gets a part of it
// in as many (kHogs + 1 parts at most, less on a busy machine).
constexpr int kHogs = 7;
class Hogs {
public:
    explicit Hogs(int cpu) {
        for (int i = 0; i < kHogs; ++i)
            threads_.emplace_back([this, cpu] {
                pin_to(cpu);
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~Hogs() {
        stop_ = true;
        for (std::thread& t : threads_)
            t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

double process_cpu_seconds() {
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

// What a child does. Only calls that are safe in the child of a process with threads.
enum class Child {
    works,        // uses kWork seconds of processor time and ends
    sleeps,       // sleeps for ever
    spins,        // uses processor time for ever
    has_it_done,  // starts a process that works as `works` does, and waits for its end
    has_it_spin,  // starts a process that spins, and waits for its end
};
constexpr double kWork = 0.25;

[[noreturn]] void behave(Child kind) {
    switch (kind) {
        case Child::works:
            while (process_cpu_seconds() < kWork) {
            }
            _exit(0);
        case Child::sleeps:
            for (;;)
                pause();
        case Child::spins:
            for (;;) {
            }
        case Child::has_it_done:
        case Child::has_it_spin: {
            const pid_t worker = fork();
            if (worker == 0)
                behave(kind == Child::has_it_done ? Child::works : Child::spins);
            int status = 0;
            waitpid(worker, &status, 0);
            _exit(0);
        }
    }
    _exit(1);
}

// Starts a child on the processor that does `kind`, in a process group of its own.
pid_t start_child(Child kind, int cpu) {
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        pin_to(cpu);
        behave(kind);
    }
    // Also here, so that the group exists once this answers.
    setpgid(pid, pid);
    return pid;
}

// The variable that gives a test its own time limit, taken away while one lives (a wait then
// has its own limit on the wall clock).
class WithoutTestLimit {
public:
    WithoutTestLimit() {
        if (const char* limit = std::getenv("VARNWICK_TEST_TIMEOUT"))
            saved_ = limit;
        unsetenv("VARNWICK_TEST_TIMEOUT");
    }
    ~WithoutTestLimit() {
        if (!saved_.empty())
            setenv("VARNWICK_TEST_TIMEOUT", saved_.c_str(), 1);
    }

private:
    std::string saved_;
};

TEST(ProgramProgress, AWaitJudgesTheProgramByTheTimeItHad) {
    const struct Case {
        const char* name;
        Child child;
        bool starved;
        double budget, own, stall, wall;
        const char* gives_up;  // in why() of a wait that must give up; null: the program ends
    } cases[] = {
        // Starved, it takes several times its own time on the wall clock, and ends.
        {"a starved program that works to its end", Child::works, true, 100, 1.0, 1.0, 600, nullptr},
        // Its helper is starved, and it waits for it.
        {"a program whose starved helper works", Child::has_it_done, true, 100, 1.0, 1.0, 600, nullptr},
        {"a program that sleeps", Child::sleeps, false, 100, 1e9, 1.0, 600, "s of its own time: it hangs"},
        {"a program that takes longer than its own time allows", Child::spins, false, 1e9, 1.0, 1e9, 600,
         "s of its own time (at most 1.0"},
        {"a program that spins past its budget", Child::spins, false, 0.5, 1e9, 5.0, 600,
         "s of processor time"},
        {"a program whose helper spins past its budget", Child::has_it_spin, false, 0.5, 1e9, 5.0, 600,
         "s of processor time"},
        // A starved program that spins for ever meets the wall's limit, which says how little of
        // its own time it had.
        {"a starved program that spins for ever", Child::spins, true, 1e9, 1e9, 1e9, 3.0,
         "a wait's limit on the wall clock ran out (3 s); the program had 0."},
    };
    const int cpu = shared_processor();
    const WithoutTestLimit no_test_limit;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Hogs> hogs;
        if (c.starved)
            hogs.emplace(cpu);
        const pid_t pid = start_child(c.child, cpu);
        ASSERT_GT(pid, 0);
        test_support::ProgramProgress progress(pid, c.budget, c.name, c.stall, c.wall);
        progress.limit_own_time(c.own);
        const auto began = std::chrono::steady_clock::now();
        while (progress.wait_a_moment()) {
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        const double own = progress.clock().own_seconds();
        hogs.reset();
        kill(-pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!c.gives_up) {
            EXPECT_EQ(progress.why(), "the program ended");
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            // Starved beside the spinning threads: the wall clock ran well past the time it had.
            EXPECT_GT(wall, 2 * own) << "own time " << own << " s";
        } else {
            EXPECT_NE(progress.why().find(c.gives_up), std::string::npos) << progress.why();
            EXPECT_NE(progress.why().find(c.name), std::string::npos) << "names what it waited for";
        }
    }
}

// What stays of a process group after its leader: processes that end in their time (however
// starved) are waited for; one that waits for ever is named.
TEST(ProgramProgress, WhatIsLeftOfAGroupIsWhatDoesNotEnd) {
    const int cpu = shared_processor();
    const WithoutTestLimit no_test_limit;
    {
        Hogs hogs(cpu);
        const pid_t pid = start_child(Child::works, cpu);
        ASSERT_GT(pid, 0);
        // Reaped here as soon as it ends, so that it leaves the group.
        std::thread reaper([pid] { waitpid(pid, nullptr, 0); });
        EXPECT_TRUE(test_support::processes_left_in_group(pid, 1.0).empty());
        reaper.join();
    }
    const pid_t pid = start_child(Child::sleeps, cpu);
    ASSERT_GT(pid, 0);
    const auto left = test_support::processes_left_in_group(pid, 1.0);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front().first, pid);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Work of this process's own threads is waited for while it moves, however starved (it moves a
// step for each twentieth of a processor-second its thread has had), and given up once it stands
// still for the stall's seconds of this process's own time.
TEST(WaitOnProgress, AWaitJudgesTheWorkByTheTimeThisProcessHad) {
    const struct Case {
        const char* name;
        bool moves;
        bool starved;
        bool waited_for;  // the wait sees the work done
    } cases[] = {
        {"starved work that moves", true, true, true},
        {"work that stands still", false, false, false},
    };
    constexpr int kSteps = 6;
    constexpr double kStepSeconds = 0.05;
    const int cpu = shared_processor();
    const WithoutTestLimit no_test_limit;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Hogs> hogs;
        if (c.starved)
            hogs.emplace(cpu);
        std::atomic<int> steps{0};
        std::atomic<bool> stop{false};
        std::thread worker([&] {
            pin_to(cpu);
            while (c.moves && !stop && steps < kSteps) {
                timespec used{};
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
                steps =
                    static_cast<int>((static_cast<double>(used.tv_sec) + used.tv_nsec / 1e9) / kStepSeconds);
            }
        });
        // A still stretch of the starved work (the wall time of a step, eight times that of its
        // processor time or more) is far longer than the stall.
        const bool done = test_support::wait_on_progress([&] { return steps >= kSteps; },
                                                         [&] { return steps.load(); }, kStepSeconds * 4);
        stop = true;
        worker.join();
        hogs.reset();
        EXPECT_EQ(done, c.waited_for) << steps << " steps";
    }
}

}  // namespace
