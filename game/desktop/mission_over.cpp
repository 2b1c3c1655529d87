/*
 * Closes a working day on a campaign and names what to show for it. respect_delta turns the counts
 * of departed customers into a step up, a step down or zero; close_working_day moves the day and
 * level on, then applies that step within the shop's limit and answers a DayResult. Both path
 * functions switch on that result, so a new value needs a case in each or it shows nothing.
 */
#include "game/desktop/mission_over.h"

#include "base/foundation/exception.h"
#include "base/properties/config_registry.h"
#include "base/properties/property_holder.h"
#include "game/core/campaign_player.h"

namespace ostra::varnwick::gui {

namespace {

constexpr char kLevelsKey[] = "game/@levels_in_levelset";
constexpr float kRespectStep = core::CampaignPlayer::kRespectStep;

}  // namespace

float respect_delta(const DayCounts& counts, const RespectThresholds& thresholds) {
    if (counts.left == 0)
        return 0.0f;
    // The double makes both divisions below fractional: 3 satisfied of 4 give 0.75, where unsigned
    // division would give 0.
    const double left = counts.left;
    float delta = 0.0f;
    if (thresholds.satisfied < counts.satisfied / left)
        delta = kRespectStep;
    // Tested last, so it overwrites a rise when both shares pass. The comparison is strict: a
    // share equal to its threshold changes nothing.
    if (thresholds.dissatisfied < counts.dissatisfied / left)
        delta = -kRespectStep;
    return delta;
}

DayResult close_working_day(core::CampaignPlayer& campaign, const DayCounts& counts,
                            const RespectThresholds& thresholds, int levels_in_levelset,
                            float shop_respect_limit) {
    if (campaign.is_game_over())
        return DayResult::none;
    // Checked before the first change, so the error leaves day, level and respect as they were.
    if (levels_in_levelset < 1)
        OSTRA_THROW_RUNTIME(std::string("The number of levels in a level set must be positive: ") +
                            kLevelsKey);

    campaign.next_day();
    int level = campaign.level() + 1;
    if (level > levels_in_levelset)
        level = 1;
    campaign.set_level(level);

    const float delta = respect_delta(counts, thresholds);
    if (delta < 0.0f) {
        campaign.add_respect(-kRespectStep);
        return DayResult::decrease;
    }
    if (delta == 0.0f)
        return DayResult::not_changed;
    // Day and level have already moved on here, so standing at the limit holds back only the
    // respect.
    if (shop_respect_limit <= campaign.respect())
        return DayResult::at_limit;
    campaign.add_respect(kRespectStep);
    return DayResult::increase;
}

RespectThresholds respect_thresholds(properties::PropertyManager* manager) {
    if (manager == nullptr)
        return {};
    properties::PropertyHolder holder(manager, "root/game/mission");
    RespectThresholds thresholds;
    thresholds.satisfied = holder.float_property("satisfied_customers_threshold_precent", 0.0f);
    thresholds.dissatisfied = holder.float_property("dissatisfied_customers_threshold_precent", 0.0f);
    return thresholds;
}

int levels_in_levelset_setting() {
    try {
        // The fallback 0 is not a usable count: close_working_day refuses it as below 1.
        return ostra::lark::ConfigRegistry::application().get_int(kLevelsKey, 0);
    } catch (const std::exception&) {
        OSTRA_THROW_RUNTIME(std::string("The number of levels in a level set is not a number: ") +
                            kLevelsKey);
    }
}

std::string day_result_message_path(DayResult result) {
    switch (result) {
        case DayResult::increase:
            return "root/game/messages/respect-increase";
        case DayResult::not_changed:
            return "root/game/messages/respect-not-changed";
        case DayResult::decrease:
            return "root/game/messages/respect-decrease";
        case DayResult::at_limit:
            return "root/game/messages/respect-at-limit";
        default:
            return {};
    }
}

std::string day_result_particles_path(DayResult result) {
    switch (result) {
        case DayResult::increase:
            return "root/particles/respect-increase";
        case DayResult::not_changed:
        case DayResult::at_limit:  // the respect stands as on a steady day
            return "root/particles/respect-not-changed";
        case DayResult::decrease:
            return "root/particles/respect-decrease";
        default:
            return {};
    }
}

}  // namespace ostra::varnwick::gui
