// The orders of a working day as its customers grow: the first shop's first level of the sample
// content, its order generator over the session and the logged-in campaign, one customer's order
// at a time as the level asks for them, from order counts of nought. Every order raises the
// campaign's counts of the items that could satisfy it, so a long day ends with large counts.
// The subject is a day of sixteen times the customers of the baseline day, both measured in the
// same loop; its cost per customer over the baseline's is the growth, which stays near 1 when a
// day costs in proportion to its customers (the goal is at most 2). The same growth is judged on
// the generator's counted work (its lookups of the items of an order count), which reads the same
// on any machine and at any load: a generator whose call does more as the campaign's counts grow
// misses that goal in every run, the short one of ./test (days of 40 and 640 customers) too. The
// timed growth is judged in full runs only: short days under the sanitizers hide much of a slow
// call's time, and on a busy machine it moves with the load though both days are timed on the
// thread's processor clock (short runs read 1.34 at load 21 and 2.06 beside starve's loops, where
// a Release run at load 62 read 1.01).
#include <benchmark/benchmark.h>

#include <cstdint>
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
    // Beside its time, a day counts the generator's lookups of the items of an order count: its
    // work, which no other work on the machine changes.
    unsigned orders = 0;
    std::uint64_t lookups = 0;
    const auto day = [&](unsigned customers) {
        campaign->reset_order_counts();
        draws.seed(1);
        orders = 0;
        lookups = 0;
        logic::CustomerOrder order;
        for (unsigned i = 0; i < customers; ++i) {
            orders += generator.generate(&order, 1);
            lookups += generator.last_pass_lookups();
        }
    };
    const unsigned small = bench::short_mode() ? 40 : 620;
    const unsigned large = small * 16;
    bench::Best baseline, subject;
    std::uint64_t small_lookups = 0;
    for (auto _ : state) {
        baseline.add(bench::cpu_seconds_of([&] { day(small); }));
        small_lookups = lookups;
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
    bench::goal_at_most(state, "day_cost_per_customer_x_small_day", growth, 2.0, "x");
    // The same growth in counted work: a generator that walks the order counts no item has does
    // more work a customer as the counts grow, whatever the machine's load hides of its time.
    const double work_growth =
        (static_cast<double>(lookups) / large) / (static_cast<double>(small_lookups) / small);
    state.counters["lookups_per_customer_x_small_day"] = work_growth;
    bench::goal_at_most(state, "day_work_per_customer_x_small_day", work_growth, 2.0, "x",
                        bench::Judged::every_run);
}
BENCHMARK(BM_OrdersOfADay)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(5, 5));

}  // namespace

BENCHMARK_MAIN();
