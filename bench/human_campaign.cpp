// The sample campaign played on the game's own screens by the players of human speed (novice,
// casual, expert), one run each with the same seed, every hint of the days read as it comes, and
// the first days of a first-time player (the novice who still looks the level over before each
// thing it does): per day and player the customers served and lost, the money earned and the
// day's respect, printed as a table, and the campaign's goals checked on the figures: the
// first-time player serves at least 80 % of the customers of each of days 1-3, each of them
// raises the respect and it buys the first upgrade that asks for respect by the end of day 4;
// the novice serves at least 80 % of the customers of each of days 1-3 and 60 % of those of every
// seven later days in a row, can afford the first upgrade by the end of day 3 and buys the first
// one that asks for respect by the end of day 4, those three players each finish the campaign
// (both expeditions), the expert earns at least 1.5 times what the novice earns, and days 1-2
// bring at least 4 customers each and last 2 to 3 minutes. Each goal is a counter (1 met, 0
// missed) and a line of the output; the program ends with status 1 when a goal was missed or a
// campaign handed back nothing. A short run plays the novice's first day only: what it checks is
// that the play reaches the end of a day and hands its figures back.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "tests/support/program_progress.h"
#include "tools/varnwick-level/campaign_run.h"
#include "tools/varnwick-level/human_timing.h"

namespace {

using namespace ostra::varnwick;

const std::string kContent = std::string(VARNWICK_SOURCE_DIR) + "/content";
constexpr unsigned kSeed = 1;
// Every tenth frame is drawn: the screen's animations run on, the three campaigns take minutes
// instead of an hour.
constexpr unsigned kDrawEvery = 10;
// The player new to the game, and how many of its first days are played: by then it is no longer
// new to the game.
const std::string kFirstTime = "first-time";
constexpr int kFirstTimeDays = 4;

// What a campaign's process hands back: its figures and the goals it could check alone.
struct Outcome {
    bool played = false;
    bool finished = false;
    int days = 0;
    int earned = 0;
    bool early = false, later = false, first_days = false, affords = false, respected = false;
    bool raised = false;  // each of days 1-3 raised the respect
};

std::map<std::string, Outcome>& outcomes() {
    static std::map<std::string, Outcome> played;
    return played;
}

void report(benchmark::State& state, const std::string& goal, bool met) {
    state.counters[goal] = met ? 1 : 0;
    bench::goal(goal, met);
}

// The share of a day's customers served, 1 for a day without customers.
double served_share(const tools::DayFigures& day) {
    const int customers = day.served + day.lost;
    return customers ? static_cast<double>(day.served) / customers : 1.0;
}

// The later days are judged a week at a time. A later day brings seven to eleven customers, drawn
// from the kinds its level names: one impatient customer more or less moves its share by a tenth or
// more, so a bound on each of some fifty days is decided by the unluckiest draw of one seed, while
// seven days in a row hold some seventy customers and show whether the player keeps up.
constexpr std::size_t kLaterDaysJudged = 7;

// Whether the player served at least `share` of the customers of every `span` days in a row of
// `days` (of all of them together when there are fewer).
bool serves_every_span(const std::vector<tools::DayFigures>& days, std::size_t span, double share) {
    const std::size_t spans = days.size() > span ? days.size() - span + 1 : 1;
    for (std::size_t start = 0; start < spans; ++start) {
        tools::DayFigures together;
        for (std::size_t i = start; i < std::min(days.size(), start + span); ++i) {
            together.served += days[i].served;
            together.lost += days[i].lost;
        }
        if (served_share(together) < share)
            return false;
    }
    return true;
}

Outcome play(const std::string& profile, int last_day) {
    tools::ScreenGameOptions options{kContent};
    options.draw_every = kDrawEvery;
    tools::ScreenGame game(options);
    std::printf("%s, seed %u\n%s\n", profile.c_str(), kSeed, tools::campaign_table_header().c_str());
    const tools::CampaignRun run = tools::play_campaign(
        game, tools::human_profile(profile), kSeed,
        [](const tools::CampaignDay& day) {
            std::printf("%s\n", tools::campaign_table_line(day).c_str());
            std::fflush(stdout);
        },
        bench::short_mode() ? 1 : last_day);
    std::printf("%s: earned %d, %s%s%s\n", profile.c_str(), tools::campaign_earnings(run),
                run.finished ? "finished" : "not finished", run.stopped.empty() ? "" : ": ",
                run.stopped.c_str());
    Outcome outcome;
    outcome.played = true;
    outcome.finished = run.finished;
    outcome.days = static_cast<int>(run.days.size());
    outcome.earned = tools::campaign_earnings(run);
    outcome.early = run.days.size() >= 3;
    outcome.first_days = run.days.size() >= 2;
    outcome.raised = run.days.size() >= 3;
    std::vector<tools::DayFigures> later;
    for (const tools::CampaignDay& day : run.days) {
        if (day.day <= 3) {
            outcome.early &= served_share(day.figures) >= 0.8;
            outcome.raised &= day.figures.respect > 0.0f;
        } else {
            later.push_back(day.figures);
        }
        if (day.day <= 2)
            outcome.first_days &= day.figures.served + day.figures.lost >= 4 &&
                                  day.figures.seconds >= 120.0f && day.figures.seconds <= 180.0f;
    }
    outcome.later = serves_every_span(later, kLaterDaysJudged, 0.6);
    // Affording it: the money after day 3, or an upgrade already bought by then.
    outcome.affords = run.days.size() >= 3 && run.days[2].earned_money >= run.first_upgrade_price;
    for (std::size_t i = 0; i < run.days.size() && i < 3; ++i)
        outcome.affords |= !run.days[i].bought.empty();
    outcome.respected = run.first_respect_upgrade_day > 0 && run.first_respect_upgrade_day <= 4;
    std::fflush(stdout);
    return outcome;
}

// The game is made for one session per process, as a player starts it: each campaign is played
// in a process of its own, which hands its outcome back through a pipe.
Outcome play_in_own_process(const std::string& profile, int last_day) {
    int ends[2];
    if (::pipe(ends) != 0)
        return {};
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[0]);
        const Outcome outcome = play(profile, last_day);
        const bool written =
            ::write(ends[1], &outcome, sizeof outcome) == static_cast<ssize_t>(sizeof outcome);
        ::_exit(written ? 0 : 1);
    }
    ::close(ends[1]);
    // A campaign in full takes minutes: the waits give up, saying why, only when its process hangs
    // or runs past the test's time (an hour by hand).
    constexpr double kCampaignWallSeconds = 3600;
    Outcome outcome;
    std::string why;
    if (pid < 0 || !test_support::read_from_program(ends[0], pid, &outcome, sizeof outcome,
                                                    "the " + profile + " campaign's outcome", why,
                                                    kCampaignWallSeconds)) {
        outcome = {};
        std::fprintf(stderr, "%s\n", why.c_str());
    }
    ::close(ends[0]);
    if (pid > 0) {
        const test_support::ProgramEnd end = test_support::wait_for_end(
            pid, "the " + profile + " campaign's process to end", 1e9, kCampaignWallSeconds);
        if (!end.ended)
            std::fprintf(stderr, "%s\n", end.why.c_str());
    }
    return outcome;
}

void BM_HumanCampaign(benchmark::State& state, const std::string& profile) {
    Outcome outcome;
    const bool first_time = profile == kFirstTime;
    for (auto _ : state)
        outcome = play_in_own_process(profile, first_time ? kFirstTimeDays : 0);
    state.SetLabel(profile);
    if (!outcome.played) {
        state.SkipWithError(("the " + profile + " campaign's process handed back no outcome").c_str());
        return;
    }
    if (bench::short_mode() && outcome.days != 1) {
        state.SkipWithError(
            ("the short run played " + std::to_string(outcome.days) + " days, not the first").c_str());
        return;
    }
    state.counters["days"] = outcome.days;
    state.counters["earned"] = outcome.earned;
    state.counters["finished"] = outcome.finished ? 1 : 0;
    outcomes()[profile] = outcome;

    if (first_time) {
        report(state, "first_time_serves_80pct_days_1_3", outcome.early);
        report(state, "first_time_raises_respect_each_day_1_3", outcome.raised);
        report(state, "first_time_buys_first_respect_upgrade_by_day_4", outcome.respected);
        return;
    }
    if (profile == "novice") {
        report(state, "novice_serves_80pct_days_1_3", outcome.early);
        report(state, "novice_serves_60pct_of_every_later_week", outcome.later);
        report(state, "days_1_2_bring_4_customers_in_2_3_minutes", outcome.first_days);
        report(state, "novice_affords_first_upgrade_by_day_3", outcome.affords);
        report(state, "novice_buys_first_respect_upgrade_by_day_4", outcome.respected);
    } else if (profile == "expert" && outcomes().count("novice")) {
        report(state, "expert_earns_1_5x_the_novice", outcome.earned >= 1.5 * outcomes()["novice"].earned);
    }
    report(state, profile + "_finishes_the_campaign", outcome.finished);
}

}  // namespace

// The first-time player's first days and the three players' campaigns; a short run plays the
// novice's first day.
int main(int argc, char** argv) {
    for (const char* profile : {"first-time", "novice", "casual", "expert"}) {
        if (bench::short_mode() && std::string(profile) != "novice")
            continue;
        benchmark::RegisterBenchmark((std::string("BM_HumanCampaign/") + profile).c_str(), BM_HumanCampaign,
                                     std::string(profile))
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    }
    return bench::main(argc, argv);
}
