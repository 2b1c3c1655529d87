// Steady measurements for the benchmark programs. On a shared machine wall time and the first
// touch of fresh pages swing widely, so every benchmark times with the calling thread's CPU
// clock, keeps the fastest of many runs for both its subject and its baseline (measured in the
// same loop, on the same machine state), and touches its buffers before timing.
//
//   bench::Best subject, baseline;
//   for (auto _ : state) {
//       baseline.add(bench::cpu_seconds_of([&] { std::memcpy(to, from, n); }));
//       subject.add(bench::cpu_seconds_of([&] { convert(...); }));
//   }
//   bench::report_ratio(state, "x_memcpy", subject, baseline);
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace bench {

// CPU seconds the calling thread has used so far.
inline double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Thread CPU seconds of one call of f.
template <class F>
double cpu_seconds_of(F&& f) {
    const double start = thread_seconds();
    f();
    benchmark::ClobberMemory();
    return thread_seconds() - start;
}

// The fastest of the runs added: the one other work disturbed least.
struct Best {
    double seconds = 1e30;
    void add(double run) { seconds = std::min(seconds, run); }
};

// A buffer of `bytes` filled with `fill`, every page already touched.
inline std::vector<std::uint8_t> touched_buffer(std::size_t bytes, std::uint8_t fill = 0) {
    std::vector<std::uint8_t> buffer(bytes, fill);
    benchmark::DoNotOptimize(buffer.data());
    return buffer;
}

// The machine's load: the number of processes running or waiting to run, averaged over the last
// minute (/proc/loadavg); -1 where it cannot be read.
inline double load_average() {
    std::ifstream file("/proc/loadavg");
    double load = -1;
    file >> load;
    return file ? load : -1;
}

// Reports the machine's load beside the figures ("load"): a figure measured on a busy machine
// reads differently from one measured on an idle one.
inline void report_load(benchmark::State& state) {
    state.counters["load"] = load_average();
}

// Reports subject / baseline under `name`, the subject's best time in microseconds and the
// machine's load.
inline void report_ratio(benchmark::State& state, const char* name, const Best& subject,
                         const Best& baseline) {
    state.counters[name] = subject.seconds / baseline.seconds;
    state.counters["best_us"] = subject.seconds * 1e6;
    report_load(state);
}

}  // namespace bench
