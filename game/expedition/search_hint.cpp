// The search game's hint: what a press of the hint button points at and what it costs, its
// recharge, and the reminder to use it after a while without a click.
#include "game/expedition/expedition_game_control_internal.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "game/core/campaign_player.h"
#include "game/core/expedition_descriptor.h"
#include "game/expedition/search_rules.h"
#include "game/logic/items.h"
#include "platform/crt.h"

namespace ostra::varnwick::gui {

namespace {

const std::string kUseHintBalloon = "use-hint";
const std::string kNoHintBalloon = "no-hint-now";

}  // namespace

void ExpeditionGameControl::Impl::refresh_hint_button() {
    if (recharge == 0.0f)
        hint->set_enabled(records.campaign().money() >= records.descriptor().hint_cost());
}

void ExpeditionGameControl::Impl::update_hint(float dt) {
    if (recharge > 0.0f) {
        recharge -= dt;
        if (recharge <= 0.0f) {
            recharge = 0.0f;
            refresh_hint_button();
        }
    }
    if (reminder > 0.0f) {
        reminder -= dt;
        if (reminder <= 0.0f) {
            reminder = detail::use_hint_time_value.value();
            balloons.show(kUseHintBalloon);
        }
    }
}

// Items may share an id (a request may ask for two cups): an id is visible while any of
// its items is.
bool ExpeditionGameControl::Impl::any_visible(const std::string& id) const {
    return std::any_of(items.begin(), items.end(),
                       [&](const ItemPtr& item) { return item->id() == id && detail::item_visible(*item); });
}

// The first item of the id in the scene, else the one on the toolbar; none while the id is
// neither (a hidden or used item has no place the player could be shown).
detail::ItemPtr ExpeditionGameControl::Impl::shown_item(const std::string& id) const {
    for (const ItemPtr& item : items)
        if (item->id() == id && detail::item_visible(*item))
            return item;
    return toolbar->item_on_toolbar(id);
}

bool ExpeditionGameControl::Impl::condition_holds(const core::ExpeditionItemHelpCondition& condition,
                                                  const std::string& taken) const {
    for (unsigned i = 0; i < condition.n_invisible_items(); ++i)
        if (any_visible(condition.invisible_item(i)))
            return false;
    for (unsigned i = 0; i < condition.n_visible_items(); ++i) {
        const std::string& id = condition.visible_item(i);
        if (!any_visible(id) && !(id == taken && toolbar->is_on_toolbar(id)))
            return false;
    }
    for (const std::string& id : condition.active_items_on_toolbar())
        if (!toolbar->is_on_toolbar(id))
            return false;
    for (const std::string& id : condition.used_active_items())
        if (!toolbar->used.count(id))
            return false;
    return true;
}

bool ExpeditionGameControl::Impl::in_play(const std::string& id) const {
    return find_item(id) && (toolbar->is_on_toolbar(id) || any_visible(id));
}

// A goal that a current order asks for keeps its hint conditions while it is still hidden:
// they point at what brings it out (the place to use an item, the parts to combine).
const core::ExpeditionItemHelpCondition* ExpeditionGameControl::Impl::matching_hint_condition(
    const std::string& id) const {
    if (!in_play(id) && !(find_item(id) && orders->find_order_of_item(id) >= 0))
        return nullptr;
    const core::ExpeditionDescriptor& d = records.descriptor();
    for (unsigned i = 0; i < d.n_hint_conditions(id); ++i)
        if (condition_holds(d.hint_condition(id, i)))
            return &d.hint_condition(id, i);
    return nullptr;
}

void ExpeditionGameControl::Impl::use_hint() {
    // The player has just done what the reminder asks: it waits its whole time again.
    reminder = detail::use_hint_time_value.value();
    balloons.clear();
    const core::ExpeditionDescriptor& d = records.descriptor();
    std::multimap<std::string, core::ExpeditionItemHelpCondition> candidates;
    std::vector<std::string> hinted(d.n_hint_items());
    d.hint_items(hinted.data(), static_cast<unsigned>(hinted.size()));
    for (const std::string& id : hinted) {
        const core::ExpeditionItemHelpCondition* condition = matching_hint_condition(id);
        if (!condition)
            continue;
        if (orders->is_requested(id) && orders->find_order_of_item(id) < 0)
            continue;
        candidates.emplace(id, *condition);
    }
    for (const auto& [index, button] : orders->orders)
        for (const std::string& id : orders->remaining[index]) {
            if (!in_play(id))
                continue;
            core::ExpeditionItemHelpCondition made(id);
            made.set_highlight_items(core::ExpeditionItemHelpCondition::Names{id});
            made.set_recharge_time(detail::default_hint_recharge_value.value());
            candidates.emplace(id, std::move(made));
        }
    if (candidates.empty()) {
        detail::log_search.record() << "Conditions is empty. No one condition used" << std::endl;
        say_no_hint();
        return;
    }
    const int index = hint_candidate_index(platform::rand(), static_cast<int>(candidates.size()));
    const core::ExpeditionItemHelpCondition& chosen = std::next(candidates.begin(), index)->second;
    detail::log_search.record() << "Using condition: " << chosen << std::endl;
    bool hint_used = false;
    if (!chosen.help_id().empty() && find_item(chosen.item_id())) {
        balloons.show(chosen.help_id());
        hint_used = true;
    }
    for (const std::string& id : chosen.highlight_items())
        if (ItemPtr item = shown_item(id)) {
            if (!toolbar->highlight(item))
                effects.hint_sparkle(item);
            hint_used = true;
        }
    if (!hint_used) {
        say_no_hint();
        return;
    }
    hint->set_enabled(false);
    recharge = chosen.recharge_time();
    records.campaign().change_money(-d.hint_cost());
    update_money();
}

// A press that finds nothing to show costs nothing; the balloon tells the player so.
void ExpeditionGameControl::Impl::say_no_hint() {
    balloons.show(kNoHintBalloon);
}

}  // namespace ostra::varnwick::gui
