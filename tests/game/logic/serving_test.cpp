/*
 * Plays the serving of a customer at the desk, from the items in a server's hands to the amounts
 * paid and the actions posted. The Desk fixture brings a started game to the point where a
 * customer has an order, and the tests then hand out items, call serve_customer and compare the
 * action queue with the payment. Serving moves the matching items to the customer and adds to the
 * payment directly, while the reward for several assistants comes only when the queue is drained.
 * Tests that expect that reward must therefore drain before they read the final sum.
 */
#include <gtest/gtest.h>

#include "level_fixture.h"

namespace ostra::varnwick::logic {
namespace {

using testing::item;
using testing::Level;

// A started game with a customer of kind boy at slot 0, being served, whose order asks for
// the given requests.
struct Desk {
    // The game is declared before the customer and the level, so it is destroyed after them.
    Game game;
    Level level;
    CustomerPtr customer;

    explicit Desk(std::vector<Tags> requests, unsigned assistants = 0) {
        // Extra amounts by kind and mood. The lady's 99 differs from the boy's 15, so an amount
        // taken from the wrong row shows up in the sums.
        level.payment_table = {{{kCustomerBoy, kMoodSatisfied}, 15}, {{kCustomerLady, kMoodSatisfied}, 99}};
        for (unsigned i = 0; i < assistants; ++i) {
            auto assistant = std::make_shared<Assistant>();
            assistant->set_capacity(3);
            level.assistants.push_back(assistant);
        }
        // The requests are captured by copy because a test may generate another order after this
        // constructor, and its parameter, are gone.
        game.set_order_generator([requests](CustomerOrder* orders, unsigned) {
            orders[0] = CustomerOrder(kOrderByRequest);
            int number = 0;
            for (const auto& tags : requests)
                orders[0].add_request(CustomerRequest("pack-0", number++, tags));
            return 1u;
        });
        // The level must be complete before this call, with its payment table and assistants
        // filled in.
        testing::start(game, level);
        customer = testing::attached_customer(game, kCustomerBoy, 100.0f);
        game.slots_manager().assign(game.slots_manager().slot(0), customer);
        customer->set_walking_to_desk();
        customer->set_state(kCustomerAtDesk);
        customer->generate_order();
        // Empties the queue of what the set-up posted, so that a test sees just the actions of its
        // own servings.
        testing::drain(game);
    }

    void hand(const SubjectPtr& subject, ItemPtr carried) { subject->items().add(std::move(carried)); }
};

TEST(Serving, CompleteOrderPostsServedThenPaymentFinishAndLeave) {
    Desk desk({{"tea"}});
    // The item has one tag more than the request asks for and still matches.
    desk.hand(desk.game.seller(), item("tea-1", 7, {"tea", "green"}));
    desk.game.serve_customer(desk.game.seller(), desk.customer);
    EXPECT_EQ(testing::peek(desk.game),
              (std::vector<int>{kActionCustomerServed, kActionCustomerMakePayment,
                                kActionCustomerFinishOperate, kActionCustomerWantsToLeave}));
    EXPECT_EQ(desk.customer->state(), kCustomerLeaving);
    EXPECT_EQ(desk.customer->payment().items_amount(), 7);
    // 7 is the item's price; 15 is the table's amount for a satisfied boy.
    EXPECT_EQ(desk.customer->payment().extra_amount(), 15);
    EXPECT_TRUE(desk.game.seller()->items().empty());
    EXPECT_EQ(desk.customer->items().size(), 1u);
    // The customer's hands are emptied at its next update.
    desk.customer->update_object(0.1f);
    EXPECT_TRUE(desk.customer->items().empty());
}

TEST(Serving, PartialNothingMatchingAndUnpricedItems) {
    {
        SCOPED_TRACE("one of two requests: served, stays at the desk");
        Desk desk({{"tea"}, {"cup"}});
        desk.hand(desk.game.seller(), item("cup-1", 4, {"cup"}));
        desk.game.serve_customer(desk.game.seller(), desk.customer);
        EXPECT_EQ(testing::drain(desk.game), std::vector<int>{kActionCustomerServed});
        EXPECT_EQ(desk.customer->state(), kCustomerAtDesk);
        EXPECT_EQ(desk.customer->order().unsatisfied_number(), 1u);
        // The extra 15 is added at this serving already, although the tea is still owed.
        EXPECT_EQ(desk.customer->payment().total(), 4 + 15);
    }
    {
        SCOPED_TRACE("nothing matches: not served, the server keeps its item");
        Desk desk({{"tea"}});
        desk.hand(desk.game.seller(), item("cup-1", 4, {"cup"}));
        desk.game.serve_customer(desk.game.seller(), desk.customer);
        EXPECT_EQ(testing::drain(desk.game), std::vector<int>{kActionCustomerNotServed});
        EXPECT_EQ(desk.game.seller()->items().size(), 1u);
        EXPECT_EQ(desk.customer->payment().total(), 0);
        EXPECT_EQ(desk.customer->state(), kCustomerAtDesk);
    }
    {
        SCOPED_TRACE("items priced 0: no payment action even with an extra amount");
        Desk desk({{"tea"}});
        desk.hand(desk.game.seller(), item("tea-free", 0, {"tea"}));
        desk.game.serve_customer(desk.game.seller(), desk.customer);
        EXPECT_EQ(testing::drain(desk.game),
                  (std::vector<int>{kActionCustomerServed, kActionCustomerFinishOperate,
                                    kActionCustomerWantsToLeave}));
        // The extra amount is recorded all the same; it is the item sum of 0 that keeps the
        // payment action away.
        EXPECT_EQ(desk.customer->payment().extra_amount(), 15);
    }
    {
        SCOPED_TRACE("an order without requests ends the visit at once");
        Desk desk({});
        desk.game.serve_customer(desk.game.seller(), desk.customer);
        // Nothing was handed over, hence "not served" first, but no request is open either, so the
        // visit still finishes.
        EXPECT_EQ(testing::drain(desk.game),
                  (std::vector<int>{kActionCustomerNotServed, kActionCustomerFinishOperate,
                                    kActionCustomerWantsToLeave}));
    }
}

TEST(Serving, EachRequestTakesOneItemAndPairsMissingFromTheTableAddNothing) {
    Desk desk({{"tea"}, {"tea"}}, 1);
    // Drops the fixture's pointer to the boy; this test serves the lady, whose order comes from
    // the same generator and asks for two teas.
    desk.customer = nullptr;
    auto lady = testing::attached_customer(desk.game, kCustomerLady, 100.0f);
    lady->set_walking_to_desk();
    lady->set_state(kCustomerAtDesk);
    lady->generate_order();
    desk.game.settings().mood_thresholds = {0.0f, 1.0f, 1.0f, 1.0f, 1.0f};  // mood 1: not in the table
    auto assistant = desk.game.assistant(0);
    for (const char* id : {"t1", "t2", "t3"})
        desk.hand(assistant, item(id, 3, {"tea"}));
    desk.game.serve_customer(assistant, lady);
    // Three teas meet two requests: two change hands for 2 x 3 = 6, and the third stays with the
    // assistant.
    EXPECT_EQ(lady->items().size(), 2u);
    EXPECT_EQ(assistant->items().size(), 1u);
    EXPECT_EQ(lady->payment().items_amount(), 6);
    EXPECT_EQ(lady->payment().extra_amount(), 0);
    // The lady does have a row for the satisfied mood, so the 0 above comes from her mood and not
    // from her kind.
    EXPECT_EQ(desk.game.payment_amount(kCustomerLady, kMoodSatisfied), 99);
}

TEST(Serving, TheCollectedTotalIncludesTheSeveralAssistantsReward) {
    // Two assistants: the seller and one assistant serve; extra 2 x 15 becomes 60.
    Desk desk({{"tea"}, {"cup"}}, 2);
    desk.hand(desk.game.seller(), item("tea-1", 7, {"tea"}));
    desk.hand(desk.game.assistant(0), item("cup-1", 4, {"cup"}));
    desk.game.serve_customer(desk.game.seller(), desk.customer);
    desk.game.serve_customer(desk.game.assistant(0), desk.customer);
    // Each of the two servings added 15; the reward is not in yet.
    EXPECT_EQ(desk.customer->payment().extra_amount(), 30);
    testing::drain(desk.game);
    // Draining handles the posted actions, and that doubles the extra amount from 30 to 60.
    EXPECT_EQ(desk.customer->payment().extra_amount(), 60);
    EXPECT_EQ(desk.customer->payment().total(), 11 + 60);
    desk.game.update(0.1f);
    // The bonus is looked for after an update, which makes it live.
    EXPECT_EQ(desk.game.bonus_manager().live_bonuses().size(), 1u);
    EXPECT_EQ(desk.game.bonus_manager().live_bonuses()[0]->kind(), bonus::kSeveralAssistantsServedCustomer);
}

TEST(Serving, OneAssistantNeverEarnsTheSeveralAssistantsReward) {
    Desk desk({{"tea"}, {"cup"}}, 1);
    desk.hand(desk.game.seller(), item("tea-1", 7, {"tea"}));
    desk.hand(desk.game.assistant(0), item("cup-1", 4, {"cup"}));
    desk.game.serve_customer(desk.game.seller(), desk.customer);
    desk.game.serve_customer(desk.game.assistant(0), desk.customer);
    testing::drain(desk.game);
    // The servings are the same as in the test before, and only the number of assistants in the
    // level differs, so the extra stays at 2 x 15.
    EXPECT_EQ(desk.customer->payment().extra_amount(), 30);
    EXPECT_EQ(desk.game.bonus_manager().pending_number(), 0u);
}

}  // namespace
}  // namespace ostra::varnwick::logic
