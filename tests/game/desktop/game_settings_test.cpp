/*
 * Checks how level, shop and bonus data become the settings of a game. Weights turn into a map
 * from running share to kind, and make_game_settings joins that map with slot limits, waiting
 * times and mood thresholds. The earlier tests fill a GameSettingsSources by hand; the last one
 * loads descriptors from XML and passes them through settings_sources first. Tests share no state,
 * since sources() builds a fresh value per call.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "game/core/bonuses_settings.h"
#include "game/core/level_descriptor.h"
#include "game/core/shop_descriptor.h"
#include "game/desktop/game_settings.h"

namespace ostra::varnwick::gui {
namespace {

TEST(CustomerKindDistribution, AvailableKindsWithPositiveWeights) {
    using Weights = std::vector<std::pair<float, int>>;
    struct Case {
        const char* name;
        Weights weights;
        std::vector<int> available;
        std::map<float, int> expected;
    };
    // Keys are running sums divided by the total weight of the available kinds. In the first case
    // the total is 0.2 + 0 + 0.3 = 0.5, giving 0.4 and 1; in the second, kinds 1 and 3 total 1 + 4
    // = 5, giving 0.2 and 1. A zero weight would repeat the previous key, so it gets no entry.
    const Case cases[] = {
        {"zero weights get no key", {{0.2f, 0}, {0.0f, 1}, {0.3f, 2}}, {0, 1, 2}, {{0.4f, 0}, {1.0f, 2}}},
        {"unavailable kinds are left out before normalising",
         {{1.0f, 0}, {1.0f, 1}, {2.0f, 2}, {4.0f, 3}},
         {3, 1},
         {{0.2f, 1}, {1.0f, 3}}},
        {"no available kind with a weight", {{0.0f, 0}, {5.0f, 1}}, {0, 7}, {}},
        {"nothing available", {{1.0f, 0}}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = customer_kind_distribution(c.weights, c.available);
        // Stops the test on a size mismatch, because the loop below advances want in step with got
        // and could run past its end.
        ASSERT_EQ(got.size(), c.expected.size());
        auto want = c.expected.begin();
        for (const auto& [key, kind] : got) {
            EXPECT_FLOAT_EQ(key, want->first);
            EXPECT_EQ(kind, want->second);
            ++want;
        }
        // The last key is compared without tolerance: a float sum ending slightly under 1 would
        // leave a gap at the top of the range.
        if (!got.empty()) {
            EXPECT_EQ(got.rbegin()->first, 1.0f);  // exactly 1
        }
    }
}

GameSettingsSources sources() {
    GameSettingsSources s;
    s.level_time = 120.0f;
    s.level_slots = 4;
    s.shop_slots = 3;
    s.max_requests_per_order = 2;
    s.customer_weights = {{1.0f, 0}, {3.0f, 5}};
    s.available_customers = {0, 5};
    s.order_kind_distribution = {{0.5f, 1}, {1.0f, 4}};
    s.same_customers_n = 3;
    s.same_customers_increment_min = 5;
    s.same_customers_increment_max = 9;
    s.waiting_time_k = 1.5f;
    s.pay_attention_k = 0.8f;
    s.waiting_times.assign(16, 40.0f);
    // One time differs from the rest so that a mixed-up index would show: 10 * 1.5 is 15, against
    // 40 * 1.5 = 60 elsewhere.
    s.waiting_times[5] = 10.0f;
    // The first two thresholds are equal, which is accepted; a fall from one value to the next is
    // not.
    s.mood_thresholds = {0.1f, 0.1f, 0.5f, 0.7f, 0.9f};
    return s;
}

TEST(MakeGameSettings, FillsEveryFieldFromItsSource) {
    const auto settings = make_game_settings(sources());
    EXPECT_EQ(settings.level_time, 120.0f);
    EXPECT_EQ(settings.slots_number, 3);  // the smaller of level and shop
    EXPECT_EQ(settings.max_requests_per_order, 2);
    // Weights 1 and 3 total 4, so the first key is 1 / 4. The order kinds arrive as finished keys
    // and pass through unchanged.
    EXPECT_EQ(settings.customer_kind_probabilities, (std::map<float, int>{{0.25f, 0}, {1.0f, 5}}));
    EXPECT_EQ(settings.order_kind_probabilities, (std::map<float, int>{{0.5f, 1}, {1.0f, 4}}));
    ASSERT_EQ(settings.waiting_times.size(), 16u);
    EXPECT_FLOAT_EQ(settings.waiting_times[0], 60.0f);
    EXPECT_FLOAT_EQ(settings.waiting_times[5], 15.0f);
    EXPECT_EQ(settings.mood_thresholds, (std::vector<float>{0.1f, 0.1f, 0.5f, 0.7f, 0.9f}));
    EXPECT_FLOAT_EQ(settings.desk_waiting_factor, 0.8f);
    EXPECT_EQ(settings.same_customers_served_bonus_n_customers, 3);
    EXPECT_EQ(settings.same_customers_served_bonus_increment_min, 5);
    EXPECT_EQ(settings.same_customers_served_bonus_increment_max, 9);

    auto zero = sources();
    zero.waiting_time_k = 0.0f;
    for (float time : make_game_settings(zero).waiting_times)
        EXPECT_EQ(time, 0.0f);
}

TEST(MakeGameSettings, FallingMoodThresholdsAreRefused) {
    auto s = sources();
    s.mood_thresholds = {0.1f, 0.3f, 0.2f, 0.7f, 0.9f};
    try {
        make_game_settings(s);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Customer's mood kind percents is not adjacent");
    }
}

}  // namespace
}  // namespace ostra::varnwick::gui

namespace ostra::varnwick::gui {
namespace {

TEST(MakeGameSettings, FromALevelAndAShopDescriptor) {
    const std::string folder = std::string(VARNWICK_SOURCE_DIR) + "/tests/game/desktop/data/";
    core::LevelDescriptor level;
    core::ShopDescriptor shop;
    ASSERT_TRUE(level.load(folder + "level.xml"));
    ASSERT_TRUE(shop.load(folder + "shop.xml"));
    // Default effects leave the inputs unscaled: the waiting time stays 30 and the desk factor
    // comes out as 1.
    const core::BonusEffects shop_state;  // a shop without bought upgrades

    const auto settings = make_game_settings(settings_sources(
        level, shop, shop_state, std::vector<float>(16, 30.0f), {0.2f, 0.4f, 0.6f, 0.8f, 1.0f}));
    EXPECT_EQ(settings.level_time, 95.0f);
    EXPECT_EQ(settings.slots_number, 2);
    EXPECT_EQ(settings.max_requests_per_order, 3);
    // The lady is not available; the aged has no weight: 0.2 / 0.5 and 1.
    ASSERT_EQ(settings.customer_kind_probabilities.size(), 2u);
    EXPECT_FLOAT_EQ(settings.customer_kind_probabilities.begin()->first, 0.4f);
    EXPECT_EQ(settings.customer_kind_probabilities.begin()->second, 0);
    EXPECT_EQ(settings.customer_kind_probabilities.rbegin()->first, 1.0f);
    EXPECT_EQ(settings.customer_kind_probabilities.rbegin()->second, 2);
    EXPECT_EQ(settings.order_kind_probabilities, (std::map<float, int>{{0.25f, 1}, {0.5f, 3}, {1.0f, 4}}));
    EXPECT_EQ(settings.same_customers_served_bonus_n_customers, 4);
    EXPECT_EQ(settings.same_customers_served_bonus_increment_max, 11);
    EXPECT_FLOAT_EQ(settings.waiting_times[15], 30.0f);
    EXPECT_FLOAT_EQ(settings.desk_waiting_factor, 1.0f);
}

}  // namespace
}  // namespace ostra::varnwick::gui
