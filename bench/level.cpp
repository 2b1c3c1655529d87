// The longest sample level played by the automatic player: the simulation's speed as a
// multiple of real time (simulated seconds per wall-clock second; the goal is 10,000 or more).
#include <benchmark/benchmark.h>

#include <string>

#include "logic/game.h"
#include "tools/varnwick-level/headless_level.h"

namespace {

const std::string kData = std::string(VARNWICK_SOURCE_DIR) + "/content/data";

void BM_LongestLevel(benchmark::State& state) {
    using namespace ostra::varnwick;
    static const std::string level_id = tools::longest_level(kData);
    double simulated = 0.0;
    unsigned seed = 1;
    for (auto _ : state) {
        state.PauseTiming();
        tools::HeadlessLevelOptions options;
        options.data = kData;
        options.level = level_id;
        options.seed = seed++;
        tools::HeadlessLevel level(options);
        state.ResumeTiming();

        benchmark::DoNotOptimize(level.play());
        simulated += level.game().game_time();
    }
    state.SetLabel(level_id);
    state.counters["times_real_time"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LongestLevel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
