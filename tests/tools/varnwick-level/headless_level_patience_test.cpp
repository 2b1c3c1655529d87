// A level where customers run out of patience: some leave unserved, and every payment for a single
// item is the payment table's amount for the customer's kind and mood when it paid (an order of
// two requests may be handed over in two moods, each item paying its own amount).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "game/core/session.h"
#include "game/logic/auto_player.h"
#include "game/logic/customer.h"
#include "game/logic/game.h"
#include "game/logic/game_action.h"
#include "game/logic/subject.h"
#include "tools/varnwick-level/headless_level.h"

namespace ostra::varnwick::tools {
namespace {

TEST(HeadlessLevelPatience, ShortWaitingLeavesCustomersUnservedAndPaysByTheTable) {
    for (unsigned seed : {1u, 7u}) {
        SCOPED_TRACE(seed);
        HeadlessLevelOptions o;
        o.data = std::string(VARNWICK_SOURCE_DIR) + "/content/data";
        o.level = "level_040";  // a day with customers enough to lose some: two at a time
        o.seed = seed;
        o.customer_waiting_time = 2.0f;
        HeadlessLevel level(o);
        const core::CustomerBonuses& table = level.session().customer_bonuses();
        int full_payments = 0, paid_total = 0, single_payments = 0, table_mismatches = 0;
        level.player().set_listener([&](float, const logic::GameAction& action) {
            if (action.kind != logic::kActionCustomerMakePayment)
                return;
            const auto& data = static_cast<const logic::GameActionCustomerMakePayment&>(*action.data);
            const logic::Customer& customer = *data.customer;
            if (customer.order().requests_number() == 1) {
                const auto found = table.find({customer.kind(), customer.mood_kind()});
                const int expected = found == table.end() ? 0 : found->second;
                if (data.payment().extra_amount() != expected)
                    ++table_mismatches;
                ++single_payments;
            }
            full_payments += customer.order().unsatisfied_number() == 0;
            paid_total += data.payment().total();
        });
        ASSERT_TRUE(level.play());
        const logic::AutoPlayerSummary& summary = level.player().summary();
        EXPECT_GT(summary.not_served, 0) << "customers ran out of patience";
        EXPECT_GT(summary.served, 0);
        EXPECT_EQ(full_payments, summary.served) << "every customer served whole pays";
        EXPECT_GT(single_payments, 0);
        EXPECT_EQ(table_mismatches, 0) << "payments differ from the table for the kind and mood";
        EXPECT_EQ(summary.money, paid_total);
    }
}

}  // namespace
}  // namespace ostra::varnwick::tools
