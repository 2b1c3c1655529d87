// The first days of a player new to the game, as the sample campaign brings them: the first-time
// player (a look of 6 to 8 s over the level before each new thing to do, as a person playing at
// his own pace took) plays days 1-3 in the first shop with nothing bought, over a table of seeds.
// Each day it serves at least four customers in five, the day raises the respect, and the day's
// closing message (the respect's) stands long enough to be read before the day-over box covers
// the level. Its gestures keep the profile on all three days, its misses and searches over the
// table of seeds, and one seed gives one play. The days are played on the game's own screens in a
// process per seed, by a test of that seed's own (each a CTest test of its own, that CTest spreads
// over the processors); the tests over the table read the days those tests kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/campaign_player.h"
#include "tests/tools/varnwick-level/played_days.h"
#include "tools/varnwick-level/human_timing.h"

namespace ostra::varnwick::tools {
namespace {

const char kFirstTime[] = "first-time";
const unsigned kFirstDaysSeeds[] = {1, 2, 3, 4};
constexpr unsigned kFirstDaysCount = 3;
// Game seconds the day's closing message stands, at the least, before the day-over box: twice
// what reading its two or three words takes a slow reader, also when it comes behind the figures
// of the last payment collected, as it does at the end of these days.
constexpr float kClosingReadSeconds = 2.5f;

// Each day's seed, as the campaign's play seeds its days: from the run's seed and the day.
std::vector<unsigned> first_days_seeds(unsigned seed) {
    std::vector<unsigned> seeds;
    for (unsigned day = 1; day <= kFirstDaysCount; ++day)
        seeds.push_back(seed * 1000u + day);
    return seeds;
}

// Days 1-3 of the run with the seed, as the test of that seed kept them (or played here).
std::vector<PlayedDay> first_days_of(unsigned seed) {
    return kept_or_played_days(kFirstTime, first_days_seeds(seed));
}

class FirstDaysOfSeed : public ::testing::TestWithParam<unsigned> {};

TEST_P(FirstDaysOfSeed, AFirstTimePlayerServesFourInFiveAndRaisesTheRespectEveryDay) {
    const HumanProfile profile = human_profile(kFirstTime);
    const unsigned seed = GetParam();
    const std::vector<PlayedDay> days = play_and_keep_days(kFirstTime, first_days_seeds(seed));
    for (unsigned i = 0; i < days.size(); ++i) {
        const PlayedDay& day = days[i];
        const std::string where = "seed " + std::to_string(seed) + ", day " + std::to_string(i + 1);
        ASSERT_TRUE(day.completed) << where;
        EXPECT_GE(5 * day.served, 4 * (day.served + day.lost))
            << where << ": " << day.served << " served, " << day.lost << " lost";
        EXPECT_NEAR(day.respect_after - day.respect_before, core::CampaignPlayer::kRespectStep, 1e-3f)
            << where << ": respect " << day.respect_before << " -> " << day.respect_after;
        EXPECT_GE(day.closing_seconds, kClosingReadSeconds) << where;
        check_gestures(profile, day, where);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, FirstDaysOfSeed, ::testing::ValuesIn(kFirstDaysSeeds),
                         [](const ::testing::TestParamInfo<unsigned>& seed) {
                             return "seed_" + std::to_string(seed.param);
                         });

TEST(FirstDays, OverTheSeedsAFirstTimePlayerMissesAndSearchesAsItsProfileSays) {
    std::vector<PlayedDay> table;
    for (const unsigned seed : kFirstDaysSeeds) {
        const std::vector<PlayedDay> days = first_days_of(seed);
        for (unsigned i = 0; i < days.size(); ++i) {
            ASSERT_TRUE(days[i].completed) << "seed " << seed << ", day " << i + 1;
            table.push_back(days[i]);
        }
    }
    check_table(human_profile(kFirstTime), table);
}

TEST(FirstDays, OneSeedGivesOnePlay) {
    // The first day again, with the first run's seed for it; the next run's first day differs.
    const PlayedDay first = first_days_of(kFirstDaysSeeds[0]).front();
    const PlayedDay again = play_days(kFirstTime, {first_days_seeds(kFirstDaysSeeds[0]).front()}).front();
    ASSERT_TRUE(first.completed);
    expect_same_play(first, again);
    EXPECT_FALSE(same_play(first, first_days_of(kFirstDaysSeeds[1]).front()))
        << "another seed played the same day";
}

}  // namespace
}  // namespace ostra::varnwick::tools
