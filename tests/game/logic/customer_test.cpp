#include <gtest/gtest.h>

#include <stdexcept>

#include "level_fixture.h"

namespace ostra::varnwick::logic {
namespace {

using testing::Level;

TEST(CustomerNames, KindAndMoodTablesAndTheirErrors) {
    EXPECT_EQ(name_of(kCustomerBusinessman), "businessman");
    EXPECT_EQ(name_of(kCustomerPunk), "punk");
    EXPECT_EQ(name_of(kCustomerNightlady), "nightlady");
    for (int kind = 0; kind < kCustomerKindsNumber; ++kind)
        EXPECT_EQ(type_of(name_of(kind)), kind);
    EXPECT_EQ(customer_mood_kind_name_of(kMoodSoSo), "so_so");
    EXPECT_EQ(customer_mood_kind_name_of(kMoodDissatisfied), "dissatisfied");

    try {
        name_of(16);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Attempt to take non-existent customer name by customer id: '16'");
    }
    // Case-sensitive whole names only.
    for (const char* name : {"Boy", "bo", "boys", ""})
        EXPECT_THROW(type_of(name), std::runtime_error) << name;
    EXPECT_THROW(customer_mood_kind_name_of(5), std::runtime_error);
    EXPECT_THROW(customer_mood_kind_name_of(-1), std::runtime_error);
}

struct PatienceCase {
    const char* name;
    bool at_desk;
    int items_amount;
    std::vector<int> last_tick;  // actions of the tick on which patience runs out
};

TEST(CustomerPatience, RunningOutInTheHallAndAtTheDesk) {
    const PatienceCase cases[] = {
        {"hall", false, 0, {kActionCustomerWantsToLeave, kActionCustomerMoodWorsened}},
        {"desk, nothing handed",
         true,
         0,
         {kActionCustomerFinishOperate, kActionCustomerWantsToLeave, kActionCustomerMoodWorsened}},
        {"desk, priced items handed",
         true,
         12,
         {kActionCustomerMakePayment, kActionCustomerFinishOperate, kActionCustomerWantsToLeave,
          kActionCustomerMoodWorsened}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Game game;
        Level level;
        testing::start(game, level);
        auto customer = testing::attached_customer(game, kCustomerLady, 2.0f);
        if (c.at_desk) {
            customer->set_walking_to_desk();
            customer->set_state(kCustomerAtDesk);
            EXPECT_EQ(testing::drain(game), std::vector<int>{kActionCustomerStartOperate});
        }
        customer->payment().add_items_amount(c.items_amount);

        customer->update_object(1.0f);  // level 0, remaining 1
        EXPECT_TRUE(testing::drain(game).empty());
        EXPECT_EQ(customer->mood_kind(), kMoodSatisfied);
        customer->update_object(1.0f);  // level 0.5, remaining 0: leaves in mood so-so
        EXPECT_EQ(testing::drain(game), c.last_tick);
        EXPECT_EQ(customer->state(), kCustomerLeaving);
        EXPECT_EQ(customer->mood_kind(), kMoodSoSo);

        // Leaving: patience frozen, nothing more is posted.
        customer->update_object(5.0f);
        EXPECT_TRUE(testing::drain(game).empty());
        EXPECT_FLOAT_EQ(customer->patience_level(), 0.5f);
    }
}

TEST(CustomerPatience, FrozenWhileWalkingAndOneMoodActionPerTick) {
    Game game;
    Level level;
    testing::start(game, level);
    auto customer = testing::attached_customer(game, kCustomerBoy, 10.0f);
    customer->set_walking_to_desk();
    for (int i = 0; i < 20; ++i)
        customer->update_object(1.0f);
    EXPECT_FLOAT_EQ(customer->remaining_waiting_time(), 10.0f);
    EXPECT_TRUE(testing::drain(game).empty());

    // At the desk: one tick takes 9 s, the next evaluates level 0.9: a jump over three
    // thresholds posts one action.
    customer->set_state(kCustomerAtDesk);
    testing::drain(game);
    customer->update_object(9.0f);
    EXPECT_TRUE(testing::drain(game).empty());
    customer->update_object(0.5f);
    EXPECT_EQ(testing::drain(game), std::vector<int>{kActionCustomerMoodWorsened});
    EXPECT_EQ(customer->mood_kind(), kMoodDissatisfied);

    // A full refill improves the mood at the next tick.
    customer->add_waiting_time(1000.0f);
    EXPECT_FLOAT_EQ(customer->remaining_waiting_time(), 10.0f);
    customer->update_object(0.0f);
    EXPECT_EQ(testing::drain(game), std::vector<int>{kActionCustomerMoodImproved});
}

TEST(CustomerPatience, WaitingTimeBoundsAndErrors) {
    Game game;
    Level level;
    level.settings.desk_waiting_factor = 3.0f;
    testing::start(game, level);
    auto customer = testing::attached_customer(game, kCustomerBoy, 10.0f);

    customer->add_waiting_time(-25.0f);
    EXPECT_FLOAT_EQ(customer->remaining_waiting_time(), 0.0f);
    customer->add_waiting_time(4.0f);
    customer->scale_waiting_time();  // 12 capped at the total
    EXPECT_FLOAT_EQ(customer->remaining_waiting_time(), 10.0f);
    customer->add_waiting_time(-8.0f);
    customer->scale_waiting_time();
    EXPECT_FLOAT_EQ(customer->remaining_waiting_time(), 6.0f);

    EXPECT_THROW(customer->set_waiting_time(0.0f), std::runtime_error);
    EXPECT_FLOAT_EQ(customer->total_waiting_time(), 10.0f);

    // A patience level at or above the last threshold has no mood.
    game.settings().mood_thresholds.assign(5, 0.0f);
    EXPECT_THROW(customer->mood_kind(), std::runtime_error);
}

TEST(CustomerOrderGeneration, TakesTheGeneratedOrderOnlyWhenOneIsMade) {
    Game game;
    Level level;
    unsigned answer = 0;
    game.set_order_generator([&answer](CustomerOrder* orders, unsigned count) {
        EXPECT_EQ(count, 1u);
        orders[0] = CustomerOrder(kOrderByTag);
        orders[0].add_request(CustomerRequest("pack-0", 1, Tags{"tea"}), 2);
        return answer;
    });
    testing::start(game, level);
    auto customer = testing::attached_customer(game, kCustomerBoy, 10.0f);
    customer->generate_order();
    EXPECT_EQ(customer->order().kind(), kOrderNone);
    answer = 1;
    customer->generate_order();
    EXPECT_EQ(customer->order().kind(), kOrderByTag);
    EXPECT_EQ(customer->order().requests_number(), 2u);
    EXPECT_EQ(customer->order().unsatisfied_number(), 2u);
}

}  // namespace
}  // namespace ostra::varnwick::logic
