// The human-speed player on the game's own level screen, on the sample's first day, over a table
// of seeds: what each kind of player does (its waits before a click, the reading of every order
// and hint by its words, the hovers while searching for the goods an order names in words, the
// clicks beside their target made again), their misses and searches over the table of seeds, and
// one seed giving one play. The first-time player's looks over the level are checked on its first
// days (first_days_test.cpp). A day at human speed is the dearest thing here: each player's day of
// each seed is played once, by a test of its own (a CTest test of its own, that CTest spreads over
// the processors), and the tests over the table read the days those tests kept.
#include "tools/varnwick-level/human_player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/varnwick-level/played_days.h"
#include "tools/varnwick-level/human_timing.h"

namespace ostra::varnwick::tools {
namespace {

// The first day, whose hints every new player reads, played in the first shop.
constexpr char kFirstDay[] = "level_001";
// The seeds every property is asserted over.
const unsigned kPlayerSeeds[] = {10, 11, 37, 52};

// The kinds of player.
const char* const kPlayers[] = {"novice", "casual", "expert"};

// The day the player of the profile plays with the seed, as the test of that day kept it (or played
// here); a test that needs a day played anew calls play_days().
PlayedDay day_of(const std::string& profile, unsigned seed) {
    return kept_or_played_days(profile, {seed}, kFirstDay).front();
}

struct PlayerSeed {
    const char* profile;
    unsigned seed;
};

std::vector<PlayerSeed> players_and_seeds() {
    std::vector<PlayerSeed> all;
    for (const char* profile : kPlayers)
        for (const unsigned seed : kPlayerSeeds)
            all.push_back({profile, seed});
    return all;
}

class HumanPlayerDay : public ::testing::TestWithParam<PlayerSeed> {};

TEST_P(HumanPlayerDay, WaitsReadsSearchesAndRetriesAsItsProfileSays) {
    const auto [name, seed] = GetParam();
    const HumanProfile profile = human_profile(name);
    const PlayedDay day = play_and_keep_days(name, {seed}, kFirstDay).front();
    const std::string where = std::string(name) + ", seed " + std::to_string(seed);
    ASSERT_TRUE(day.completed) << where;
    // Every customer of the first day served, every hint and every order read.
    EXPECT_EQ(day.served, 5) << where;
    EXPECT_EQ(day.lost, 0) << where;
    EXPECT_GE(day.counts.hints_read, 3u) << where;
    EXPECT_GE(day.counts.orders_read, 5u) << where;
    check_gestures(profile, day, where);
}

INSTANTIATE_TEST_SUITE_P(Seeds, HumanPlayerDay, ::testing::ValuesIn(players_and_seeds()),
                         [](const ::testing::TestParamInfo<PlayerSeed>& day) {
                             return std::string(day.param.profile) + "_seed_" +
                                    std::to_string(day.param.seed);
                         });

TEST(HumanPlayer, OverTheSeedsEachKindOfPlayerMissesAndSearchesAsItsProfileSays) {
    // The first day names few goods in words: one player's days may bring too few such orders
    // for its searches to show, the three players' days together do.
    SearchTally all_searches;
    for (const char* name : kPlayers) {
        SCOPED_TRACE(name);
        const HumanProfile profile = human_profile(name);
        std::vector<PlayedDay> table;
        for (const unsigned seed : kPlayerSeeds) {
            table.push_back(day_of(name, seed));
            ASSERT_TRUE(table.back().completed) << "seed " << seed;
        }
        check_table(profile, table);
        all_searches.add(profile, table);
    }
    all_searches.check();
}

TEST(HumanPlayer, OneSeedGivesOnePlay) {
    const PlayedDay first = day_of("novice", kPlayerSeeds[0]);
    const PlayedDay again = play_days("novice", {kPlayerSeeds[0]}, kFirstDay).front();
    ASSERT_TRUE(first.completed);
    expect_same_play(first, again);
    EXPECT_FALSE(same_play(first, day_of("novice", kPlayerSeeds[1]))) << "another seed played the same day";
}

}  // namespace
}  // namespace ostra::varnwick::tools
