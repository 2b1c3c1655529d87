// The sample campaign played on the game's own screens by the players of human speed (novice,
// casual, expert), one run each with the same seed: per day and player the customers served and
// lost, the money earned and the day's respect, printed as a table, and the campaign's goals
// checked on the figures: the novice serves at least 80 % of the customers of each of days 1-3
// and 60 % of every later day and can afford the first upgrade by the end of day 3, the casual
// player finishes the campaign, the expert earns at least 1.5 times what the novice earns, and
// days 1-2 bring at least 4 customers each and last 2 to 3 minutes. Each goal is a counter (1 met,
// 0 missed) and a line of the output.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "game/desktop/human_timing.h"
#include "tools/varnwick-level/campaign_run.h"

namespace {

using namespace ostra::varnwick;

const std::string kContent = std::string(VARNWICK_SOURCE_DIR) + "/content";
constexpr unsigned kSeed = 1;
// Every tenth frame is drawn: the screen's animations run on, the three campaigns take minutes
// instead of an hour.
constexpr unsigned kDrawEvery = 10;

std::map<std::string, tools::CampaignRun>& runs() {
    static std::map<std::string, tools::CampaignRun> played;
    return played;
}

void report(benchmark::State& state, const char* goal, bool met) {
    state.counters[goal] = met ? 1 : 0;
    std::printf("goal %-40s %s\n", goal, met ? "met" : "MISSED");
}

// The share of a day's customers served, 1 for a day without customers.
double served_share(const tools::DayFigures& day) {
    const int customers = day.served + day.lost;
    return customers ? static_cast<double>(day.served) / customers : 1.0;
}

void BM_HumanCampaign(benchmark::State& state, const std::string& profile) {
    tools::CampaignRun run;
    for (auto _ : state) {
        tools::ScreenGameOptions options{kContent};
        options.draw_every = kDrawEvery;
        tools::ScreenGame game(options);
        std::printf("%s, seed %u\n%s\n", profile.c_str(), kSeed, tools::campaign_table_header().c_str());
        run =
            tools::play_campaign(game, gui::human_profile(profile), kSeed, [](const tools::CampaignDay& day) {
                std::printf("%s\n", tools::campaign_table_line(day).c_str());
                std::fflush(stdout);
            });
    }
    std::printf("%s: earned %d, %s%s%s\n", profile.c_str(), tools::campaign_earnings(run),
                run.finished ? "finished" : "not finished", run.stopped.empty() ? "" : ": ",
                run.stopped.c_str());
    state.SetLabel(profile);
    state.counters["days"] = static_cast<double>(run.days.size());
    state.counters["earned"] = tools::campaign_earnings(run);
    state.counters["finished"] = run.finished ? 1 : 0;
    runs()[profile] = run;

    if (profile == "novice") {
        bool early = run.days.size() >= 3, later = true, first_days = run.days.size() >= 2;
        for (const tools::CampaignDay& day : run.days) {
            (day.day <= 3 ? early : later) &= served_share(day.figures) >= (day.day <= 3 ? 0.8 : 0.6);
            if (day.day <= 2)
                first_days &= day.figures.served + day.figures.lost >= 4 && day.figures.seconds >= 120.0f &&
                              day.figures.seconds <= 180.0f;
        }
        report(state, "novice_serves_80pct_days_1_3", early);
        report(state, "novice_serves_60pct_later_days", later);
        report(state, "days_1_2_bring_4_customers_in_2_3_minutes", first_days);
        // Affording it: the money after day 3, or an upgrade already bought by then.
        bool affords = run.days.size() >= 3 && run.days[2].earned_money >= run.first_upgrade_price;
        for (std::size_t i = 0; i < run.days.size() && i < 3; ++i)
            affords |= !run.days[i].bought.empty();
        report(state, "novice_affords_first_upgrade_by_day_3", affords);
    } else if (profile == "casual") {
        report(state, "casual_finishes_the_campaign", run.finished);
    } else if (profile == "expert" && runs().count("novice")) {
        const int novice = tools::campaign_earnings(runs()["novice"]);
        report(state, "expert_earns_1_5x_the_novice", tools::campaign_earnings(run) >= 1.5 * novice);
    }
}

BENCHMARK_CAPTURE(BM_HumanCampaign, novice, std::string("novice"))->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_HumanCampaign, casual, std::string("casual"))->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_HumanCampaign, expert, std::string("expert"))->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
