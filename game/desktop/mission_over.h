// The end of a working day in the campaign: when the mission is over, the day counter advances,
// the next level of the level set is chosen (after the last one the set starts again) and the
// respect rises or falls by one step depending on the shares of satisfied and dissatisfied
// customers among those who left. Everything is changed inside the campaign transaction the
// level opened.
#pragma once

#include <string>

namespace ostra::varnwick::core {
class CampaignPlayer;
}
namespace ostra::properties {
class PropertyManager;
}

namespace ostra::varnwick::gui {

struct DayCounts {
    unsigned left = 0;          // customers who wanted to leave
    unsigned satisfied = 0;     // of them, in the best mood
    unsigned dissatisfied = 0;  // of them, in the worst mood
};

// The fractions above which the day counts as good or bad ("root/game/mission":
// "satisfied_customers_threshold_precent", "dissatisfied_customers_threshold_precent").
struct RespectThresholds {
    float satisfied = 0.0f;
    float dissatisfied = 0.0f;
};

// at_limit: the day would have raised the respect, which stands at the shop's limit already.
enum class DayResult { none, increase, not_changed, decrease, at_limit };

// One respect step up when the satisfied share passes its threshold, one down when the
// dissatisfied share passes its own (the decrease wins); 0 when nobody left.
float respect_delta(const DayCounts& counts, const RespectThresholds& thresholds);

// Closes the day on the campaign: nothing (DayResult::none) once the campaign is completed;
// else the day advances, the level becomes the next one (levels_in_levelset 4 and level 4 give
// 1; a count below 1 is a runtime error naming "game/@levels_in_levelset") and the respect
// changes: a decrease always, an increase only while the respect is below the shop's limit.
// The result names the message to show: an increase held back by the limit is at_limit.
DayResult close_working_day(core::CampaignPlayer& campaign, const DayCounts& counts,
                            const RespectThresholds& thresholds, int levels_in_levelset,
                            float shop_respect_limit);

// The thresholds from the property holder "root/game/mission" (0 when absent, and then
// registered with 0); a null manager gives both 0.
RespectThresholds respect_thresholds(properties::PropertyManager* manager);

// "game/@levels_in_levelset" from the application configuration as it stands (the campaign
// screens have their own reading with a default, levels_in_levelset).
int levels_in_levelset_setting();

// The skin paths of the result's floating message and particle effect; empty for none.
std::string day_result_message_path(DayResult result);
std::string day_result_particles_path(DayResult result);

}  // namespace ostra::varnwick::gui
