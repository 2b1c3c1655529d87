// Profiler: the cost of opening and closing one profiling scope inside an enclosing one, the
// way every per-frame function of the program does it.
//
// Counter "vs_clock_reads": the cost of one scope as a ratio to four readings of the profiling
// clock (what a scope reads at the least), measured in the same process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "ostra/profiler.h"

namespace {

constexpr int kRounds = 1'000'000;

// Nanoseconds for four clock readings (best of five runs).
double ClockReadsNanoseconds() {
    static const double nanoseconds = [] {
        double best = 1e12;
        for (int run = 0; run < 5; ++run) {
            const auto start = std::chrono::steady_clock::now();
            std::int64_t sum = 0;
            for (int i = 0; i < kRounds; ++i) {
                sum += ostra::profile_clock();
                sum += ostra::profile_clock();
                sum += ostra::profile_clock();
                sum += ostra::profile_clock();
            }
            benchmark::DoNotOptimize(sum);
            const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
            best = std::min(best, took.count() / kRounds);
        }
        return best;
    }();
    return nanoseconds;
}

void BM_ProfileScope(benchmark::State& state) {
    const double baseline = ClockReadsNanoseconds();
    ostra::ProfileScope frame("BM_ProfileScope");
    std::int64_t scopes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ostra::ProfileScope scope("GameDesktop::Impl_::calculate");
        ++scopes;
    }
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    state.counters["vs_clock_reads"] = took.count() / static_cast<double>(scopes) / baseline;
}
BENCHMARK(BM_ProfileScope);

}  // namespace

BENCHMARK_MAIN();
