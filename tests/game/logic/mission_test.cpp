/*
 * Checks how a level runs in time: when the mission announces its end, what holds that end back,
 * how leaving customers are counted, and how the game starts, pauses, resets and queues its
 * actions. Most tests start a game from a Level, advance it with update and read the outcome from
 * the kinds that drain returns. Draining also applies the actions, so counters and game state are
 * looked at after it. The evaluator supplied with the mission gives the result, and zero means the
 * mission is not finished yet.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "level_fixture.h"

namespace ostra::varnwick::logic {
namespace {

using testing::count;
using testing::Level;

TEST(MissionClock, AlmostOverEveryTickTimeOverOnceOverAfterTheTime) {
    Game game;
    Level level;
    level.settings.level_time = 10.0f;
    level.result = 3;
    // With a level time of 10, tick 18 reads 9.0, one second before the end, and starts the
    // almost-over actions. Tick 20 reads 10.0 and posts time over; tick 21 reads 10.5 and posts
    // mission over together with the last almost-over. Ticks 22 to 24 show that nothing more
    // follows.
    testing::start(game, level);
    // Ticks of 0.5 s: the mission clock reads 0.5 k after tick k.
    for (int k = 1; k <= 24; ++k) {
        game.update(0.5f);
        const auto kinds = testing::drain(game);
        SCOPED_TRACE(k);
        EXPECT_EQ(count(kinds, kActionMissionAlmostOver), k >= 18 && k <= 21 ? 1 : 0);
        EXPECT_EQ(count(kinds, kActionMissionTimeOver), k == 20 ? 1 : 0);
        EXPECT_EQ(count(kinds, kActionMissionOver), k == 21 ? 1 : 0);
    }
    EXPECT_TRUE(game.is_over());
    EXPECT_EQ(game.mission()->result(), 3);
}

TEST(MissionClock, OverWaitsForTheLastCustomerAndEveryPayment) {
    Game game;
    Level level;
    level.settings.level_time = 2.0f;
    level.waves = {{1, 1, 1000.0f}};
    testing::start(game, level);
    // This tick brings in the customer and already reads 1, one second before the end. Its actions
    // are not drained here, so they land in the first batch of the loop, which is how ten loop
    // ticks give eleven almost-over actions.
    game.update(1.0f);
    auto customer = game.waves_manager().present_customers().at(0);
    // The slot has no customer assigned, so the payment holds the mission open independently of
    // the customer, and each obstacle can be removed separately below.
    game.slots_manager().slot(0)->set_payment_pending();

    std::vector<int> kinds;
    for (int k = 0; k < 10; ++k) {
        game.update(1.0f);
        auto batch = testing::drain(game);
        kinds.insert(kinds.end(), batch.begin(), batch.end());
    }
    EXPECT_EQ(count(kinds, kActionMissionTimeOver), 1);
    EXPECT_EQ(count(kinds, kActionMissionOver), 0);
    EXPECT_EQ(count(kinds, kActionMissionAlmostOver), 11);  // every tick from e = T - 1 on

    customer->set_gone();
    game.update(1.0f);
    EXPECT_EQ(count(testing::drain(game), kActionMissionOver), 0);  // payment still waiting
    game.slots_manager().slot(0)->clear_payment_pending();
    game.update(1.0f);
    EXPECT_EQ(count(testing::drain(game), kActionMissionOver), 1);
}

TEST(MissionClock, ResultZeroRepeatsTheEvaluationAndNoEvaluatorIsAnError) {
    Mission mission;
    // Without an evaluator there is no result to take, so the call throws and the mission stays
    // open.
    EXPECT_THROW(mission.set_over(), std::runtime_error);
    EXPECT_FALSE(mission.is_over());
    int calls = 0;
    // The evaluator answers 0, 0, then -1. The first two calls leave the mission open and may be
    // repeated; the third closes it, since a negative result is as final as a positive one.
    mission.set_evaluator([&calls] { return ++calls >= 3 ? -1 : 0; });
    mission.set_over();
    mission.set_over();
    EXPECT_FALSE(mission.is_over());
    mission.set_over();
    EXPECT_EQ(mission.result(), -1);
    mission.set_stopped(true);
    mission.update(5.0f);
    EXPECT_EQ(mission.elapsed(), 0.0f);
}

TEST(MissionCounters, StartedLeavingSatisfiedAndDissatisfied) {
    Game game;
    Level level;
    testing::start(game, level);
    struct LeaveCase {
        float waited;  // of 10 s before leaving
        int satisfied, dissatisfied;
    };
    // The counts are running totals over the three customers. Waiting 5 of 10 seconds gives level
    // 0.5, a middle mood that raises neither count, so the second row equals the first; 9 seconds
    // gives 0.9 and adds one dissatisfied.
    const LeaveCase cases[] = {{0.0f, 1, 0}, {5.0f, 1, 0}, {9.0f, 1, 1}};
    int left = 0;
    for (const auto& c : cases) {
        auto customer = testing::attached_customer(game, kCustomerBoy, 10.0f);
        customer->update_object(c.waited);
        // A tick judges the mood before it takes its own time off, so this empty tick is needed to
        // make the seconds just waited count.
        customer->update_object(0.0f);
        // The customer passes through the desk before leaving, and the three visits are what
        // started_number adds up to at the end.
        customer->set_walking_to_desk();
        customer->set_state(kCustomerAtDesk);
        customer->set_state(kCustomerLeaving);
        testing::drain(game);
        ++left;
        EXPECT_EQ(game.mission()->left_number(), left);
        EXPECT_EQ(game.mission()->satisfied_number(), c.satisfied);
        EXPECT_EQ(game.mission()->dissatisfied_number(), c.dissatisfied);
    }
    EXPECT_EQ(game.mission()->started_number(), 3);
}

TEST(GameLifecycle, NothingMovesBeforeStartOrWhilePaused) {
    Game game;
    Level level;
    level.waves = {{2, 2, 1.0f}};
    game.update(1.0f);
    EXPECT_EQ(game.actions_number(), 0u);
    EXPECT_EQ(game.game_time(), 0.0f);

    testing::start(game, level);
    game.pause();
    // Pauses nest: after two of them a single resume leaves the game standing still, and only the
    // second resume lets the clock move.
    game.pause();
    game.update(1.0f);
    game.resume();
    game.update(1.0f);
    EXPECT_EQ(game.game_time(), 0.0f);
    EXPECT_EQ(game.mission()->elapsed(), 0.0f);
    EXPECT_EQ(game.actions_number(), 0u);
    game.resume();
    game.update(1.0f);
    EXPECT_EQ(game.game_time(), 1.0f);
    EXPECT_EQ(game.actions_number(), 1u);  // the first customer appeared
}

TEST(GameLifecycle, ResetThenStartIsAFreshLevel) {
    Game game;
    Level level;
    level.waves = {{2, 2, 1000.0f}};
    level.items.add(testing::item("tea", 3, {"tea"}));
    level.assistants = {std::make_shared<Assistant>()};
    testing::start(game, level);
    for (int k = 0; k < 3; ++k)
        game.update(1.0f);
    // Kept across the reset so that the restart can be shown to create a new seller and a new slot
    // instead of reusing these.
    auto old_seller = game.seller();
    auto old_slot = game.slots_manager().slot(0);
    // The property yields a live bonus on the next tick, so the reset has a bonus to clear as well
    // as a customer, stock and slots.
    game.seller()->set_property(std::make_shared<CoffeeDeviceBonusProperty>(5.0f));
    game.update(1.0f);
    ASSERT_EQ(game.bonus_manager().live_bonuses().size(), 1u);
    auto customer = game.waves_manager().present_customers().at(0);

    game.reset();
    EXPECT_FALSE(game.is_started());
    EXPECT_EQ(game.actions_number(), 0u);
    EXPECT_EQ(game.mission(), nullptr);
    EXPECT_FALSE(customer->attached());
    EXPECT_FALSE(old_seller->attached());
    EXPECT_TRUE(game.shop()->items().empty());
    EXPECT_EQ(game.slots_manager().slots_number(), 0u);

    // The second level has no assistants, so one left over from the first would show. The stock is
    // unchanged, and a shop size of 1 rather than 2 shows that old items did not stay.
    level.assistants = {};
    testing::start(game, level);
    EXPECT_NE(game.seller(), old_seller);
    EXPECT_NE(game.slots_manager().slot(0), old_slot);
    EXPECT_TRUE(game.bonus_manager().live_bonuses().empty());
    EXPECT_EQ(game.assistants_number(), 0u);
    EXPECT_THROW(game.assistant(0), std::runtime_error);
    EXPECT_EQ(game.shop()->items().size(), 1u);
    EXPECT_EQ(game.waves_manager().present_customers().size(), 0u);
}

TEST(GameLifecycle, AGameWithoutAMissionIsRefused) {
    Game game;
    Level level;
    level.with_mission = false;
    EXPECT_THROW(game.start(level), std::runtime_error);
    game.update(1.0f);  // still not started: nothing happens
    EXPECT_EQ(game.game_time(), 0.0f);
}

TEST(ActionQueue, TakeIsOldestFirstAndNamesCoverEveryKind) {
    Game game;
    game.add_action(make_mission_almost_over());
    game.add_action(make_mission_over(2));
    GameAction out[5];
    // Room for zero actions takes nothing and loses nothing: the next call still finds both, and
    // returns 2 although it offers room for 5.
    EXPECT_EQ(game.take_actions(out, 0), 0u);
    EXPECT_EQ(game.take_actions(out, 5), 2u);
    EXPECT_EQ(out[0].kind, kActionMissionAlmostOver);
    // The cast is unchecked, so the kind has to be known before the data is read as this type.
    EXPECT_EQ(static_cast<GameActionMissionOver&>(*out[1].data).result, 2);
    EXPECT_EQ(game.actions_number(), 0u);

    // The texts are not spelled after the constants: mission over reads "game_over" here, so a
    // name cannot be derived from its constant.
    EXPECT_STREQ(game_action_name(kActionMissionOver), "game_action_game_over");
    EXPECT_STREQ(game_action_name(kActionCustomerWantsToLeave), "game_action_customer_wants_leave");
    EXPECT_STREQ(game_action_name(kActionNewCustomerGenerated), "game_action_new_customer_generated");
    // Numbers outside the table, on either side, get a fixed text instead of an exception, unlike
    // the customer name lookups.
    EXPECT_STREQ(game_action_name(18), "invalid_game_action");
    EXPECT_STREQ(game_action_name(-1), "invalid_game_action");
}

}  // namespace
}  // namespace ostra::varnwick::logic
