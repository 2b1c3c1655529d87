/*
 * Decides whether a condition passes by counting the listed ids that the player has completed.
 */
#include "game/core/opening_condition.h"

#include "game/core/campaign_player.h"

namespace ostra::varnwick::core {

OpeningCondition::~OpeningCondition() = default;

unsigned OpeningConditionByLevelId::completed_(const CampaignPlayer& player) const {
    unsigned completed = 0;
    for (const std::string& id : ids_)
        if (player.expedition_state(id) == LevelState::completed)
            ++completed;
    return completed;
}

bool OpeningConditionLogicalAnd::is_passed(const CampaignPlayer& player) const {
    // Duplicates count on both sides, so a list naming one completed id twice gives 2 == 2 and
    // passes.
    return completed_(player) == count();
}

bool OpeningConditionLogicalOr::is_passed(const CampaignPlayer& player) const {
    return completed_(player) >= 1;
}

}  // namespace ostra::varnwick::core
