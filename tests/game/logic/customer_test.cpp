#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <vector>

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

// Where a customer is when his patience runs out.
enum class Place { hall, counter, served, closing };

struct EndOfPatienceCase {
    const char* name;
    Place place;
    std::vector<int> last_tick;  // the actions of his last tick, without the mood's
};

// A level of one customer of the kind, let in at the first tick, with the sample's waiting time of
// his kind and its moods, the desk's waiting factor of a bought upgrade and a day of `level_time`.
struct OneCustomerDay {
    Game game;
    Level level;
    CustomerPtr customer;

    OneCustomerDay(int kind, float level_time) {
        static const float kSampleWaitingTimes[kCustomerKindsNumber] = {48,  80, 60,  66, 40, 44, 36, 90,
                                                                        300, 60, 300, 90, 60, 60, 48, 42};
        level.settings.level_time = level_time;
        level.settings.customer_kind_probabilities = {{1.0f, kind}};
        level.settings.waiting_times.assign(std::begin(kSampleWaitingTimes), std::end(kSampleWaitingTimes));
        level.settings.desk_waiting_factor = 1.1f;
        level.waves = {{1, 1, 1000.0f}};
        game.set_order_generator([](CustomerOrder* orders, unsigned) {
            orders[0] = CustomerOrder(kOrderByRequest);
            orders[0].add_request(CustomerRequest("pack-0", 0, Tags{"book"}));
            orders[0].add_request(CustomerRequest("pack-0", 1, Tags{"book", "green"}));
            return 1u;
        });
        testing::start(game, level);
        game.update(kFrame);
        customer = game.waves_manager().present_customers().at(0);
        testing::drain(game);
    }

    // The player's part before the patience runs out.
    void place(Place where) {
        if (where == Place::hall)
            return;
        game.slots_manager().assign(game.slots_manager().slot(0), customer);
        customer->set_walking_to_desk();
        customer->set_state(kCustomerAtDesk);
        if (where == Place::counter)
            return;
        // The seller takes the order, and an assistant hands over one of the two books.
        game.slots_manager().slot(0)->scale_customer_waiting_time();
        customer->generate_order();
        game.seller()->items().add(testing::item("atlas", 14, {"book", "blue"}));
        game.serve_customer(game.seller(), customer);
    }

    // Ticks of the level screen's length at the end, actions taken before each, until the customer leaves;
    // the tick before his last leaves him a sliver of waiting time (the frames' lengths in a window
    // can: each is the time it took), too small to lower his patience level below 1. Answers the
    // actions of his last tick.
    std::vector<int> play_out_his_patience() {
        std::vector<int> last;
        for (int tick = 0; tick < 100000 && customer->state() != kCustomerLeaving; ++tick) {
            testing::drain(game);
            const float left = customer->remaining_waiting_time();
            // Whole seconds while more than a second is left, to keep the test short.
            float dt = left > 1.0f + 2.0f * kFrame ? 1.0f : kFrame;
            if (left > kFrame && left <= 2.0f * kFrame)
                dt = left - customer->total_waiting_time() * kSliver;
            game.update(dt);
            last = testing::peek(game);
        }
        return last;
    }

    static constexpr float kFrame = 0.02f;
    static constexpr float kSliver = 1.0f / (1 << 26);
};

TEST(CustomerPatience, EveryKindPlaysToTheEndOfHisPatienceInEveryPlace) {
    const EndOfPatienceCase cases[] = {
        {"waiting in the hall", Place::hall, {kActionCustomerWantsToLeave}},
        {"at the counter, the order not taken",
         Place::counter,
         {kActionCustomerFinishOperate, kActionCustomerWantsToLeave}},
        {"being served, one of two books handed over",
         Place::served,
         {kActionCustomerMakePayment, kActionCustomerFinishOperate, kActionCustomerWantsToLeave}},
        {"at the counter when the shop closes",
         Place::closing,
         {kActionCustomerMakePayment, kActionCustomerFinishOperate, kActionCustomerWantsToLeave}},
    };
    for (int kind = 0; kind < kCustomerKindsNumber; ++kind) {
        for (const auto& c : cases) {
            SCOPED_TRACE(name_of(kind) + ", " + c.name);
            OneCustomerDay day(kind, c.place == Place::closing ? 5.0f : 1000.0f);
            day.place(c.place == Place::closing ? Place::served : c.place);
            std::vector<int> last;
            ASSERT_NO_THROW(last = day.play_out_his_patience());
            ASSERT_EQ(day.customer->state(), kCustomerLeaving);
            EXPECT_EQ(day.customer->patience_level(), 1.0f) << "his patience is spent to the full";
            EXPECT_EQ(day.customer->mood_kind(), kMoodDissatisfied);
            last.erase(std::remove(last.begin(), last.end(), kActionCustomerMoodWorsened), last.end());
            last.erase(std::remove(last.begin(), last.end(), kActionMissionAlmostOver), last.end());
            EXPECT_EQ(last, c.last_tick);

            // He walks out; the day ends once he has gone, counted dissatisfied.
            testing::drain(day.game);
            day.customer->set_gone();
            std::vector<int> after;
            for (int tick = 0; tick < 10 && !day.game.mission()->is_over(); ++tick) {
                ASSERT_NO_THROW(day.game.update(OneCustomerDay::kFrame));
                const std::vector<int> kinds = testing::drain(day.game);
                after.insert(after.end(), kinds.begin(), kinds.end());
            }
            if (c.place == Place::closing) {
                EXPECT_EQ(testing::count(after, kActionMissionOver), 1);
                EXPECT_EQ(day.game.mission()->left_number(), 1);
                EXPECT_EQ(day.game.mission()->dissatisfied_number(), 1);
            } else {
                EXPECT_EQ(testing::count(after, kActionMissionOver), 0) << "the day goes on";
                EXPECT_EQ(day.game.mission()->dissatisfied_number(), 1);
            }
        }
    }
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
