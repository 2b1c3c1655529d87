// The orders of a working day as its customers grow: the first shop's first level of the sample
// content, its order generator over the session and the logged-in campaign, one customer's order
// at a time as the level asks for them, from order counts of nought. Every order raises the
// campaign's counts of the items that could satisfy it, so a long day ends with large counts.
// The subject is a day of sixteen times the customers of the baseline day, both measured in the
// same loop; its cost per customer over the baseline's is the growth, which stays near 1 when a
// day costs in proportion to its customers (the goal is at most 2). The growth compares the
// generator with itself, so a short run (./test, days of 40 and 640 customers, the fastest of five
// runs each on the thread's processor clock) judges it too: a generator whose call costs more as
// the campaign's counts grow misses it there as well.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "bench/bench_support.h"
#include "game/core/campaign_player.h"
#include "game/core/level_descriptor.h"
#include "game/core/profile.h"
#include "game/core/session.h"
#include "game/desktop/order_generator.h"
#include "game/logic/order.h"
#include "tools/varnwick-level/headless_level.h"

namespace {

const std::string kData = std::string(VARNWICK_SOURCE_DIR) + "/content/data";

void BM_OrdersOfADay(benchmark::State& state) {
    using namespace ostra::varnwick;
    tools::HeadlessLevelOptions options;
    options.data = kData;
    tools::HeadlessLevel level(options);
    core::Session& session = level.session();
    const std::shared_ptr<core::CampaignPlayer> campaign =
        session.profile()->get_property<core::CampaignPlayer>();
    const unsigned max_tags =
        session.level_descriptor(session.playing_level()).settings().max_tags_per_request();
    std::minstd_rand draws;
    gui::OrderGenerator generator(std::make_unique<gui::SessionOrderSource>(level.game(), session, max_tags),
                                  [&draws] { return static_cast<int>(draws() % 32768u); });

    // Every day starts from the same counts and the same draws, so the runs do the same work.
    unsigned orders = 0;
    const auto day = [&](unsigned customers) {
        campaign->reset_order_counts();
        draws.seed(1);
        orders = 0;
        logic::CustomerOrder order;
        for (unsigned i = 0; i < customers; ++i)
            orders += generator.generate(&order, 1);
    };
    const unsigned small = bench::short_mode() ? 40 : 620;
    const unsigned large = small * 16;
    bench::Best baseline, subject;
    for (auto _ : state) {
        baseline.add(bench::cpu_seconds_of([&] { day(small); }));
        subject.add(bench::cpu_seconds_of([&] { day(large); }));
        if (orders < large / 2) {
            state.SkipWithError("the day's customers were given too few orders to measure their cost");
            return;
        }
    }
    const double growth = (subject.seconds / large) / (baseline.seconds / small);
    bench::report_ratio(state, "x_small_day", subject, baseline);
    state.counters["customers"] = large;
    state.counters["per_customer_x_small_day"] = growth;
    state.counters["small_day_us_per_customer"] = baseline.seconds / small * 1e6;
    bench::goal_at_most(state, "day_cost_per_customer_x_small_day", growth, 2.0, "x",
                        bench::Judged::every_run);
}
BENCHMARK(BM_OrdersOfADay)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(5, 5));

}  // namespace

BENCHMARK_MAIN();
