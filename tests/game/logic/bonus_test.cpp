/*
 * Covers the bonuses of a running level: how BonusManager brings pending ones into play and
 * retires them, and how the controllers create them from served customers, from properties set on
 * the seller and from a coffee cup. The tests start a level, then either advance it with update()
 * or feed actions straight in through apply_actions(). After an update, drain() collects the kinds
 * of the actions produced, and the expected order of appearing and disappearing is read from
 * those. Time moves only through update(), so lifetimes can be counted in ticks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "game/logic/bonus_controllers.h"
#include "level_fixture.h"

namespace ostra::varnwick::logic {
namespace {

using testing::count;
using testing::Level;

TEST(BonusNames, TableAndError) {
    EXPECT_EQ(bonus::name_of(bonus::kSameCustomersServed), "same_customers_served");
    EXPECT_EQ(bonus::name_of(bonus::kAdrenalinDevice), "adrenalin_device");
    EXPECT_EQ(bonus::name_of(bonus::kCarpet), "carpet");
    // A number outside the name table must throw and not yield some text.
    EXPECT_THROW(bonus::name_of(12), std::runtime_error);
}

TEST(BonusManagerTest, OneBonusComesIntoPlayPerTickAndRewardsLiveOneSecond) {
    Game game;
    Level level;
    testing::start(game, level);
    BonusManager& manager = game.bonus_manager();
    auto first = std::make_shared<SameCustomersServedBonus>(game.seller(), 0, kCustomerBoy, 5);
    auto second = std::make_shared<CoffeeDeviceBonus>(100.0f);
    // Both are started and queued before the first tick, so only the manager's rule of one per
    // tick can separate their appearances.
    first->start(&manager);
    second->start(&manager);
    manager.add_pending_bonus(first);
    manager.add_pending_bonus(second);

    std::vector<std::vector<int>> ticks;
    for (int k = 0; k < 6; ++k) {
        game.update(0.25f);
        ticks.push_back(testing::drain(game));
    }
    EXPECT_EQ(ticks[0], std::vector<int>{kActionBonusAppeared});
    EXPECT_EQ(ticks[1], std::vector<int>{kActionBonusAppeared});
    EXPECT_TRUE(ticks[2].empty() && ticks[3].empty());
    // The reward has been updated 0.25 s on each tick after the one it appeared on: 1 s
    // after four of them.
    EXPECT_EQ(ticks[4], std::vector<int>{kActionBonusDisappeared});
    EXPECT_TRUE(ticks[5].empty());
    // The coffee bonus was given 100 s and has used little more than 1, so it alone stays live and
    // attached.
    ASSERT_EQ(manager.live_bonuses().size(), 1u);
    EXPECT_EQ(manager.live_bonuses()[0], second);
    EXPECT_FALSE(first->attached());
    EXPECT_TRUE(second->attached());
}

// The same-customers reward: which servings (1-based) of one server earn it.
TEST(SameCustomersController, SeriesOfOneServerAndOfTwo) {
    // The rewarded list holds 1-based positions in kinds. With N of 2 and servers 0, 1, 0, 1, the
    // seller has servings 1 and 3 and the assistant 2 and 4, so each completes a pair at 3 and 4.
    struct SeriesCase {
        const char* name;
        int n;
        std::vector<int> kinds;
        std::vector<int> servers;  // 0 seller, 1 assistant; empty: all by the seller
        std::vector<int> rewarded;
    };
    const SeriesCase cases[] = {
        {"three of a kind", 3, {2, 2, 2}, {}, {3}},
        {"a change restarts the series", 3, {2, 2, 5, 5, 5}, {}, {5}},
        {"a new series after the reward", 3, {2, 2, 2, 2, 2, 2}, {}, {3, 6}},
        {"servers keep their own series", 2, {2, 2, 2, 2}, {0, 1, 0, 1}, {3, 4}},
        {"N of 1 rewards every serving", 1, {1, 4, 7}, {}, {1, 2, 3}},
        {"N of 0 never rewards", 0, {1, 1, 1}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new game for every case keeps series and pending rewards from carrying over.
        Game game;
        Level level;
        level.settings.same_customers_served_bonus_n_customers = c.n;
        level.assistants = {std::make_shared<Assistant>()};
        testing::start(game, level);
        std::vector<int> rewarded;
        for (std::size_t i = 0; i < c.kinds.size(); ++i) {
            auto customer = testing::attached_customer(game, c.kinds[i], 100.0f);
            SubjectPtr server = c.servers.empty() || c.servers[i] == 0 ? SubjectPtr(game.seller())
                                                                       : SubjectPtr(game.assistant(0));
            const GameAction served = make_customer_served(server, customer);
            // Applying the action is what makes the controller count the serving. update() is not
            // called in this loop, so rewards stay pending and never become live, which would stop
            // the counting.
            game.apply_actions(&served, 1);
            const int amount = customer->payment().items_amount();
            // The reward shows up as items in the payment of the customer who completed the
            // series; 0 means none was earned.
            if (amount != 0) {
                rewarded.push_back(static_cast<int>(i) + 1);
                EXPECT_GE(amount, 10);
                EXPECT_LE(amount, 20);
            }
        }
        EXPECT_EQ(rewarded, c.rewarded);
        // One pending bonus per reward, none of them in play yet.
        EXPECT_EQ(game.bonus_manager().pending_number(), c.rewarded.size());
    }
}

TEST(SameCustomersController, ServingsWhileTheServersRewardIsLiveDoNotCount) {
    Game game;
    Level level;
    // With N of 1 each counted serving earns a reward, so a refusal can only come from the live
    // one.
    level.settings.same_customers_served_bonus_n_customers = 1;
    testing::start(game, level);
    auto serve = [&game] {
        auto customer = testing::attached_customer(game, kCustomerBoy, 100.0f);
        const GameAction served = make_customer_served(game.seller(), customer);
        game.apply_actions(&served, 1);
        return customer->payment().items_amount() != 0;
    };
    EXPECT_TRUE(serve());
    game.update(0.5f);  // the reward appears
    testing::drain(game);
    // The seller's reward is in play now, so this serving earns nothing even though N is 1.
    EXPECT_FALSE(serve());
    game.update(0.5f);
    game.update(0.5f);  // 1 s: it goes
    testing::drain(game);
    EXPECT_TRUE(serve());

    // Consistency errors: the same reward appearing twice, a reward disappearing unknown.
    auto twice = std::make_shared<SameCustomersServedBonus>(game.seller(), 0, kCustomerBoy, 1);
    // Fed in directly, without the manager: the first appearance is accepted and the second must
    // throw.
    const GameAction appeared = make_bonus_appeared(twice);
    game.apply_actions(&appeared, 1);
    EXPECT_THROW(game.apply_actions(&appeared, 1), std::runtime_error);
    // This assistant has had no reward appear, so there is nothing that could disappear.
    auto stranger = std::make_shared<Assistant>();
    auto unknown = std::make_shared<SameCustomersServedBonus>(stranger, 0, kCustomerBoy, 1);
    const GameAction disappeared = make_bonus_disappeared(unknown);
    EXPECT_THROW(game.apply_actions(&disappeared, 1), std::runtime_error);
}

TEST(DeviceControllers, ASecondPropertyWaitsUntilTheFirstBonusIsGone) {
    Game game;
    Level level;
    testing::start(game, level);
    auto seller = game.seller();
    seller->set_property(std::make_shared<AdrenalinDeviceBonusProperty>(1.0f, 1.5f));
    game.update(0.5f);
    EXPECT_EQ(testing::drain(game), std::vector<int>{kActionBonusAppeared});
    // The property is a request: it is removed from the seller once the bonus has been made from
    // it.
    EXPECT_EQ(seller->property<AdrenalinDeviceBonusProperty>(), nullptr);
    auto live = std::dynamic_pointer_cast<AdrenalinDeviceBonus>(game.bonus_manager().live_bonuses().at(0));
    ASSERT_NE(live, nullptr);
    EXPECT_FLOAT_EQ(live->factor(), 1.5f);

    // Set while the first bonus still has its full second to run, so it has to wait on the seller.
    seller->set_property(std::make_shared<AdrenalinDeviceBonusProperty>(2.0f, 3.0f));
    std::vector<int> kinds;
    int ticks = 0;
    while (seller->property<AdrenalinDeviceBonusProperty>()) {
        // Ends the loop with a failure if the property is never taken up.
        ASSERT_LT(++ticks, 10);
        game.update(0.5f);
        auto batch = testing::drain(game);
        kinds.insert(kinds.end(), batch.begin(), batch.end());
    }
    // Disappeared at 1 s, applied, then the second bonus is made at the next tick.
    EXPECT_EQ(kinds, (std::vector<int>{kActionBonusDisappeared, kActionBonusAppeared}));
    // Ticks 1 and 2 use up the first bonus's 1 s, and tick 3 makes the second.
    EXPECT_EQ(ticks, 3);

    // The coffee device works the same way, independently.
    seller->set_property(std::make_shared<CoffeeDeviceBonusProperty>(4.0f));
    game.update(0.5f);
    EXPECT_EQ(count(testing::drain(game), kActionBonusAppeared), 1);
    // The second adrenalin bonus lasts 2 s and has run for only one tick, so both kinds are live
    // together.
    EXPECT_EQ(game.bonus_manager().live_bonuses().size(), 2u);
}

TEST(CoffeeCup, RefillsTheCustomersWhoAreNotSatisfied) {
    Game game;
    Level level;
    testing::start(game, level);
    std::vector<CustomerPtr> customers;
    // With 10 s of patience these customers have 10, 5 and 1 s left.
    for (float waited : {0.0f, 5.0f, 9.0f}) {
        auto customer = testing::attached_customer(game, kCustomerBoy, 10.0f);
        customer->update_object(waited);
        customer->update_object(0.0f);
        customers.push_back(customer);
    }
    ASSERT_EQ(customers[1]->mood_kind(), kMoodSoSo);
    // Clears the actions left from the setup, so the next drain shows only what the cup causes.
    testing::drain(game);

    auto seller = game.seller();
    auto cup = testing::item("cup", 0, {});
    // The property ties the item to the coffee bonus by its number.
    cup->set_property(std::make_shared<ItemBonusProperty>(bonus::kCoffeeDevice));
    seller->items().add(cup);
    game.customer_took_bonus(seller, customers.data(), 3);
    // Three customers are passed but only two actions follow: the first has not waited and is left
    // out.
    EXPECT_EQ(testing::drain(game), (std::vector<int>{kActionCustomerTookBonus, kActionCustomerTookBonus}));
    EXPECT_FLOAT_EQ(customers[0]->remaining_waiting_time(), 10.0f);
    EXPECT_FLOAT_EQ(customers[1]->remaining_waiting_time(), 10.0f);
    EXPECT_FLOAT_EQ(customers[2]->remaining_waiting_time(), 10.0f);
    EXPECT_TRUE(seller->items().empty());

    // No customers: the hands are emptied all the same.
    seller->items().add(cup);
    game.customer_took_bonus(seller, nullptr, 0);
    EXPECT_TRUE(seller->items().empty());
    EXPECT_EQ(game.actions_number(), 0u);
}

}  // namespace
}  // namespace ostra::varnwick::logic
