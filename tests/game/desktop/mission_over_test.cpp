/*
 * Checks the end of a working day: customer counts become a change of respect, which
 * close_working_day applies to the campaign while moving it to the next day and level. The change
 * is tested alone first, then through the whole closing, with a completed campaign and an empty
 * level set as edge cases. The last test covers where the thresholds are read from and which
 * message and particles a result maps to.
 */
#include "game/desktop/mission_over.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/properties/property_holder.h"
#include "base/properties/property_manager.h"
#include "game/core/campaign_player.h"

namespace ostra::varnwick::gui {
namespace {

TEST(MissionOver, RespectDelta) {
    struct Case {
        const char* name;
        DayCounts counts;
        RespectThresholds thresholds;
        float delta;
    };
    // Counts are customers in total, satisfied and dissatisfied. 6 / 10 passes 0.5, but 5 / 10 and
    // 3 / 10 merely equal their thresholds and do not pass. With no customers the change is 0.
    const Case cases[] = {
        {"satisfied share passes", {10, 6, 2}, {0.5f, 0.3f}, 0.2f},
        {"dissatisfied share passes too: the decrease wins", {10, 6, 4}, {0.5f, 0.3f}, -0.2f},
        {"neither passes", {10, 5, 3}, {0.5f, 0.3f}, 0.0f},
        {"default thresholds: one satisfied customer", {10, 1, 0}, {}, 0.2f},
        {"default thresholds: one dissatisfied customer", {10, 9, 1}, {}, -0.2f},
        {"nobody left", {0, 0, 0}, {}, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(respect_delta(c.counts, c.thresholds), c.delta) << c.name;
}

TEST(MissionOver, ClosingTheDay) {
    struct Case {
        const char* name;
        float respect, limit;
        int level, levels;
        DayCounts counts;
        DayResult result;
        float respect_after;
        int level_after;
    };
    const RespectThresholds thresholds{0.5f, 0.3f};
    // The limit is tested against the respect before the change: 1.9 is under 2, so the full 0.2
    // is added and gives 2.1. A decrease ignores the limit. Levels are numbered from 1, so level 4
    // of 4 goes on to 1.
    const Case cases[] = {
        {"increase below the limit", 1.0f, 2.0f, 1, 4, {10, 6, 2}, DayResult::increase, 1.2f, 2},
        {"increase just below the limit passes it",
         1.9f,
         2.0f,
         1,
         4,
         {10, 6, 2},
         DayResult::increase,
         2.1f,
         2},
        // A day that would raise the respect says that it stands at the shop's limit.
        {"increase held at the limit", 2.0f, 2.0f, 2, 4, {10, 6, 2}, DayResult::at_limit, 2.0f, 3},
        {"increase held above the limit", 2.1f, 2.0f, 2, 4, {10, 6, 2}, DayResult::at_limit, 2.1f, 3},
        {"decrease at the limit", 2.0f, 2.0f, 2, 4, {10, 6, 4}, DayResult::decrease, 1.8f, 3},
        {"decrease", 1.0f, 2.0f, 3, 4, {10, 6, 4}, DayResult::decrease, 0.8f, 4},
        {"nobody left: not changed, the level set wraps",
         1.0f,
         2.0f,
         4,
         4,
         {},
         DayResult::not_changed,
         1.0f,
         1},
    };
    for (const Case& c : cases) {
        core::CampaignPlayer campaign;
        campaign.add_respect(c.respect);
        campaign.set_level(c.level);
        const int day = campaign.day();
        EXPECT_EQ(close_working_day(campaign, c.counts, thresholds, c.levels, c.limit), c.result) << c.name;
        EXPECT_NEAR(campaign.respect(), c.respect_after, 1e-5) << c.name;
        EXPECT_EQ(campaign.level(), c.level_after) << c.name;
        EXPECT_EQ(campaign.day(), day + 1) << c.name;
    }

    // A finished campaign stays as it is, even with ten of ten customers satisfied: day, level and
    // respect keep their values.
    core::CampaignPlayer completed;
    completed.set_game_over();
    completed.set_level(2);
    const int day = completed.day();
    EXPECT_EQ(close_working_day(completed, {10, 10, 0}, thresholds, 4, 7.0f), DayResult::none);
    EXPECT_EQ(completed.day(), day);
    EXPECT_EQ(completed.level(), 2);
    EXPECT_FLOAT_EQ(completed.respect(), 0.0f);

    // With no levels there is nothing to wrap the next level into, so closing throws.
    core::CampaignPlayer campaign;
    EXPECT_THROW(close_working_day(campaign, {}, thresholds, 0, 7.0f), std::runtime_error);
}

TEST(MissionOver, ThresholdsAndPaths) {
    properties::PropertyManager manager;
    {
        // The holder is gone before the thresholds are read, so the value has to stay in the
        // manager.
        properties::PropertyHolder holder(&manager, "root/game/mission");
        holder.add_property("satisfied_customers_threshold_precent", "0.5");
    }
    const RespectThresholds read = respect_thresholds(&manager);
    EXPECT_FLOAT_EQ(read.satisfied, 0.5f);
    EXPECT_FLOAT_EQ(read.dissatisfied, 0.0f);  // absent: registered with 0
    EXPECT_NE(manager.find_properties("root/game/mission"), nullptr);
    EXPECT_FLOAT_EQ(respect_thresholds(nullptr).dissatisfied, 0.0f);
    EXPECT_EQ(day_result_message_path(DayResult::decrease), "root/game/messages/respect-decrease");
    EXPECT_EQ(day_result_particles_path(DayResult::not_changed), "root/particles/respect-not-changed");
    EXPECT_EQ(day_result_message_path(DayResult::none), "");
    EXPECT_EQ(day_result_message_path(DayResult::at_limit), "root/game/messages/respect-at-limit");
    // The limit has its own message but shares the particles of an unchanged day.
    EXPECT_EQ(day_result_particles_path(DayResult::at_limit), "root/particles/respect-not-changed");
}

}  // namespace
}  // namespace ostra::varnwick::gui
