// Profiler: the cost of opening and closing one profiling scope inside an enclosing one, the
// way every per-frame function of the program does it.
//
// Counter "vs_clock_reads": the cost of one scope as a ratio to four readings of the profiling
// clock (what a scope reads at the least). Both are timed in batches on the thread's CPU clock
// in the same loop, and the fastest batch of each counts.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "base/foundation/profiler.h"
#include "bench/bench_support.h"

namespace {

constexpr int kBatch = 20'000;

void BM_ProfileScope(benchmark::State& state) {
    ostra::ProfileScope frame("BM_ProfileScope");
    bench::Best subject, baseline;
    for (auto _ : state) {
        baseline.add(bench::cpu_seconds_of([] {
            // Unsigned: the clock's readings are large, and their sum wraps.
            std::uint64_t sum = 0;
            for (int i = 0; i < kBatch; ++i) {
                sum += static_cast<std::uint64_t>(ostra::profile_clock());
                sum += static_cast<std::uint64_t>(ostra::profile_clock());
                sum += static_cast<std::uint64_t>(ostra::profile_clock());
                sum += static_cast<std::uint64_t>(ostra::profile_clock());
            }
            benchmark::DoNotOptimize(sum);
        }));
        subject.add(bench::cpu_seconds_of([] {
            for (int i = 0; i < kBatch; ++i) {
                ostra::ProfileScope scope("GameDesktop::Impl_::calculate");
                benchmark::ClobberMemory();
            }
        }));
    }
    bench::report_ratio(state, "vs_clock_reads", subject, baseline);
    state.counters["scope_ns"] = subject.seconds / kBatch * 1e9;
}
BENCHMARK(BM_ProfileScope)->Iterations(bench::iterations(200));

}  // namespace

BENCHMARK_MAIN();
