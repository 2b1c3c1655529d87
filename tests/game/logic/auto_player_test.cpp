/*
 * Lets an AutoPlayer play a whole level and checks that the level ends and that the run depends
 * only on the seed. play() sets up a small level, records each reported action with its time as a
 * line of text, and returns the log with the summary. Comparing the logs of two runs then compares
 * every reported step, not just the final result.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "game/logic/auto_player.h"
#include "level_fixture.h"
#include "platform/crt.h"

namespace ostra::varnwick::logic {
namespace {

using testing::item;
using testing::Level;

struct LevelRun {
    std::string log;
    AutoPlayerSummary summary;
    bool ended = false;
};

LevelRun play(unsigned seed, unsigned assistants) {
    // Seeding comes first, so that random draws made during setup and start already follow the
    // seed.
    platform::srand(seed);
    Game game;
    Level level;
    level.settings.level_time = 90.0f;
    // The numbers are rising limits that end at 1, not separate chances: the orders below get 20,
    // 40, 20 and 20 per cent.
    level.settings.customer_kind_probabilities = {{0.5f, kCustomerBoy}, {1.0f, kCustomerLady}};
    level.settings.order_kind_probabilities = {
        {0.2f, kOrderByPrediction}, {0.6f, kOrderByTag}, {0.8f, kOrderByCount}, {1.0f, kOrderByItemImage}};
    level.settings.waiting_times.assign(kCustomerKindsNumber, 25.0f);
    level.settings.same_customers_served_bonus_n_customers = 2;
    level.waves = {{1, 3, 12.0f}, {2, 4, 20.0f}};
    level.payment_table = {{{kCustomerBoy, kMoodSatisfied}, 10}, {{kCustomerLady, kMoodSoSo}, 4}};
    for (const char* id : {"tea", "cup", "pen", "ink"})
        level.items.add(item(id, 8, {id, "goods"}));
    for (unsigned i = 0; i < assistants; ++i) {
        level.assistants.push_back(std::make_shared<Assistant>());
        level.assistants.back()->set_capacity(2);
    }
    game.set_order_generator(make_simple_order_generator(game));
    game.start(level);

    AutoPlayer player(game);
    std::ostringstream out;
    player.set_listener([&out](float time, const GameAction& action) {
        out << time << ' ' << game_action_name(action.kind) << '\n';
    });
    LevelRun run;
    // The limit of 390 seconds stops a level that never finishes; ended then tells the two
    // outcomes apart.
    run.ended = player.play(level.settings.level_time + 300.0f);
    run.log = out.str();
    run.summary = player.summary();
    return run;
}

TEST(AutoPlayerTest, PlaysALevelToItsEndTheSameWayForOneSeed) {
    for (unsigned assistants : {0u, 2u}) {
        SCOPED_TRACE(assistants);
        const LevelRun first = play(1, assistants);
        ASSERT_TRUE(first.ended);
        EXPECT_EQ(first.summary.result, 1);
        EXPECT_GT(first.summary.served, 0);
        EXPECT_GT(first.summary.money, 0);
        EXPECT_NE(first.log.find("game_action_customer_served"), std::string::npos);
        EXPECT_NE(first.log.find("game_action_mission_time_over"), std::string::npos);
        // The name has 21 characters and its newline makes 22, so game over must be the very last
        // line.
        EXPECT_EQ(first.log.rfind("game_action_game_over"), first.log.size() - 22);

        const LevelRun again = play(1, assistants);
        EXPECT_EQ(again.log, first.log);
        EXPECT_EQ(again.summary.money, first.summary.money);
        EXPECT_NE(play(2, assistants).log, first.log);
    }
}

}  // namespace
}  // namespace ostra::varnwick::logic
