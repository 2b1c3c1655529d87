// The longest sample level played by the automatic player: the simulation's speed as a
// multiple of real time (simulated seconds per second of the thread's CPU time; the goal is
// 10,000 or more), with every log record of the level written to the program's log file (no
// settings file here: every channel is on). Every run plays the same seed, so the runs do the same work and
// the fastest one, the one other load disturbed least, counts.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_support.h"
#include "game/logic/game.h"
#include "tools/varnwick-level/headless_level.h"

namespace {

const std::string kData = std::string(VARNWICK_SOURCE_DIR) + "/content/data";

void BM_LongestLevel(benchmark::State& state) {
    using namespace ostra::varnwick;
    static const std::string level_id = tools::longest_level(kData);
    bench::Best best;
    double simulated = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        tools::HeadlessLevelOptions options;
        options.data = kData;
        options.level = level_id;
        options.seed = 1;
        tools::HeadlessLevel level(options);
        state.ResumeTiming();

        best.add(bench::cpu_seconds_of([&] { benchmark::DoNotOptimize(level.play()); }));
        simulated = level.game().game_time();
    }
    state.SetLabel(level_id);
    state.counters["times_real_time"] = simulated / best.seconds;
    state.counters["best_ms"] = best.seconds * 1e3;
    bench::report_load(state);
    bench::goal_at_least(state, "times_real_time", simulated / best.seconds, 10000, "x");
}
BENCHMARK(BM_LongestLevel)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(10));

}  // namespace

BENCHMARK_MAIN();
