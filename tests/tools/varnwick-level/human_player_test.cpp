// The human-speed player on the game's own level screen, on the sample's first day, over a table
// of seeds: what each kind of player does (its waits before a click, the reading of every order
// and hint by its words, the hovers while searching for the goods an order names in words, the
// clicks beside their target made again), and one seed giving one play. The first-time player's
// looks over the level are checked on its first days (first_days_test.cpp). A day at human speed
// is the dearest thing here, so the tests share one suite (one process) and each day is played
// once for all of them.
#include "tools/varnwick-level/human_player.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/tools/varnwick-level/played_days.h"
#include "tools/varnwick-level/human_timing.h"

namespace ostra::varnwick::tools {
namespace {

// The first day, whose hints every new player reads, played in the first shop.
constexpr char kFirstDay[] = "level_001";
// The seeds every property is asserted over.
const unsigned kPlayerSeeds[] = {10, 11, 37, 52};

// The day the player of the profile plays with the seed, played the first time a test asks for it
// and kept for the tests after it; a test that needs a day played anew calls play_days().
const PlayedDay& day_of(const std::string& profile, unsigned seed) {
    static std::map<std::pair<std::string, unsigned>, PlayedDay> days;
    const auto [at, fresh] = days.try_emplace({profile, seed});
    if (fresh)
        at->second = play_days(profile, {seed}, kFirstDay).front();
    return at->second;
}

TEST(HumanPlayer, EachKindOfPlayerWaitsReadsSearchesAndRetriesAsItsProfileSays) {
    // The first day names few goods in words: one player's days may bring too few such orders
    // for its searches to show, the three players' days together do.
    SearchTally all_searches;
    for (const char* name : {"novice", "casual", "expert"}) {
        SCOPED_TRACE(name);
        const HumanProfile profile = human_profile(name);
        std::vector<PlayedDay> table;
        for (const unsigned seed : kPlayerSeeds) {
            const PlayedDay& day = day_of(name, seed);
            const std::string where = "seed " + std::to_string(seed);
            ASSERT_TRUE(day.completed) << where;
            // Every customer of the first day served, every hint and every order read.
            EXPECT_EQ(day.served, 5) << where;
            EXPECT_EQ(day.lost, 0) << where;
            EXPECT_GE(day.counts.hints_read, 3u) << where;
            EXPECT_GE(day.counts.orders_read, 5u) << where;
            check_gestures(profile, day, where);
            table.push_back(day);
        }
        check_table(profile, table);
        all_searches.add(profile, table);
    }
    all_searches.check();
}

TEST(HumanPlayer, OneSeedGivesOnePlay) {
    const PlayedDay& first = day_of("novice", kPlayerSeeds[0]);
    const PlayedDay again = play_days("novice", {kPlayerSeeds[0]}, kFirstDay).front();
    ASSERT_TRUE(first.completed);
    expect_same_play(first, again);
    EXPECT_FALSE(same_play(first, day_of("novice", kPlayerSeeds[1]))) << "another seed played the same day";
}

}  // namespace
}  // namespace ostra::varnwick::tools
