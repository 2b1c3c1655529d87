// The processor time each thread of this process has used, for checks and benchmarks of work that
// a pool of threads shares (the device's band workers): how much of a frame each thread drew,
// whatever pace a loaded machine gives it. A thread's processor time does not grow while it waits
// for a processor, as the wall clock does, so the busiest thread's time is how long the frame would
// take with a processor for each thread, and the calling thread's share is what the others took
// off it. Threads are read from /proc/self/task and their clocks taken by thread id.
//
//     const test_support::ThreadWork work = test_support::thread_work_of([&] { draw_a_frame(); });
//     work.busiest, work.caller, work.share_off_caller()
#pragma once

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace test_support {

// The processor seconds one thread of this process has used, by its thread id; -1 when it has
// ended. The clock is the thread's own CPU clock, named as the system names the clock of a thread
// by its id (pthread_getcpuclockid's encoding, which needs the thread's handle; the pool's threads
// are known here only by id).
inline double thread_cpu_seconds(pid_t thread) {
    const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(thread)) << 3) | 6;
    timespec used{};
    if (clock_gettime(clock, &used) != 0)
        return -1;
    return double(used.tv_sec) + double(used.tv_nsec) * 1e-9;
}

// What the threads did between two readings: the calling thread's processor seconds, the other
// threads' together, and those of the thread that worked longest (the calling one included).
struct ThreadWork {
    double caller = 0;
    double others = 0;
    double busiest = 0;

    double total() const { return caller + others; }
    // The share of the processor time spent on threads other than the calling one; 0 when no
    // time was spent.
    double share_off_caller() const { return total() > 0 ? others / total() : 0; }
};

// The processor seconds of every thread of this process at one moment.
class ThreadTimes {
public:
    // Every thread of the process now. The calling thread's clock is read last before the work
    // measured and first after it (`caller_first`), so that reading the other threads is not
    // counted as its work.
    static ThreadTimes now(bool caller_first) {
        ThreadTimes times;
        times.caller_ = gettid();
        if (caller_first)
            times.seconds_[times.caller_] = thread_cpu_seconds(times.caller_);
        if (DIR* tasks = opendir("/proc/self/task")) {
            while (const dirent* entry = readdir(tasks)) {
                const pid_t thread = static_cast<pid_t>(std::atoi(entry->d_name));
                if (thread > 0 && thread != times.caller_) {
                    const double seconds = thread_cpu_seconds(thread);
                    if (seconds >= 0)
                        times.seconds_[thread] = seconds;
                }
            }
            closedir(tasks);
        }
        if (!caller_first)
            times.seconds_[times.caller_] = thread_cpu_seconds(times.caller_);
        return times;
    }

    // The work of each thread from `before` to this reading, both taken on the same thread. A
    // thread started in between counts from nought; one ended in between is not counted.
    ThreadWork operator-(const ThreadTimes& before) const {
        ThreadWork work;
        for (const auto& [thread, seconds] : seconds_) {
            const auto earlier = before.seconds_.find(thread);
            const double used = seconds - (earlier == before.seconds_.end() ? 0 : earlier->second);
            (thread == caller_ ? work.caller : work.others) += used;
            work.busiest = std::max(work.busiest, used);
        }
        return work;
    }

private:
    pid_t caller_ = 0;
    std::map<pid_t, double> seconds_;
};

// What every thread of the process did while the calling thread ran f().
template <class F>
ThreadWork thread_work_of(F&& f) {
    const ThreadTimes before = ThreadTimes::now(false);
    f();
    return ThreadTimes::now(true) - before;
}

}  // namespace test_support
