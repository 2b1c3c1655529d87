// The search game's turn of play: the items laid out, a click on the scene or on the toolbar, the
// item actions it sets off, and the game's end.
#include "game/expedition/expedition_game_control_internal.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "engine/media/sounds.h"
#include "framework/gui/skin.h"
#include "framework/screens/screen_system_host.h"
#include "game/campaign/screen_skin.h"
#include "game/core/campaign_player.h"
#include "game/core/expedition_descriptor.h"
#include "game/expedition/expedition_cursor_control.h"
#include "game/expedition/search_rules.h"
#include "game/logic/items.h"
#include "game/scene/item_visual.h"
#include "game/scene/scene_spots.h"

namespace ostra::varnwick::gui {

namespace {

// Turns a click on an item into one of a few outcomes: it fulfils a current order, goes to the
// toolbar, receives the held item, is removed for its actions, or is answered as a wrong pick.
// place_party_items comes first, since it fills the items and builds the picker over them. A click
// that succeeds hides the item or moves it to the toolbar, runs its record's actions and then
// refreshes the money. When an order loses its last item the orders are rebuilt, and if none can
// be shown the game ends through end_game, which handles both outcomes.
const std::string kTakeSound = "root/game/sounds/expedition-take-item";
const std::string kNoSlotsBalloon = "expedition-no-toolbar-slots-available";

}  // namespace

// Makes an item that has no place in the scene, hence the position far off it. It is not yet in
// items or on the toolbar: both callers add it to items and then call put_to_toolbar.
detail::ItemPtr ExpeditionGameControl::Impl::make_toolbar_item(const std::string& id) {
    auto item = std::make_shared<logic::Item>(id);
    item->set_position({static_cast<float>(INT_MIN), static_cast<float>(INT_MIN)});
    item->set_property(party_item_visual(core::ExpeditionItem::make(id, INT_MIN, INT_MIN, true), true));
    item->set_property(ExpeditionItemProperty::create());
    return item;
}

// An item without its picture could never be found: a missing picture is an error naming it.
std::shared_ptr<ItemVisualProperty> ExpeditionGameControl::Impl::party_item_visual(
    const core::ExpeditionItem& record, bool toolbar) {
    return toolbar ? load_toolbar_item_visual(record)
                   : load_expedition_item_visual(records.descriptor(), record);
}

void ExpeditionGameControl::Impl::place_party_items() {
    items.clear();
    // Dropped here and built again at the end, once items holds both the party's items and the
    // bought ones.
    picker.reset();
    if (const core::ExpeditionParty* p = records.party())
        for (unsigned i = 0; i < p->n_items(); ++i) {
            const core::ExpeditionItem& record = p->item(i);
            // The record's file name becomes the item's id, by which orders, conditions and
            // actions refer to it; several items may share it.
            auto item = std::make_shared<logic::Item>(record.file_name());
            item->set_position({static_cast<float>(record.x()), static_cast<float>(record.y())});
            item->set_property(party_item_visual(record, false));
            item->set_property(ExpeditionItemProperty::create(record));
            items.push_back(item);
        }
    const std::string& id = records.descriptor().descriptor_id();
    // Sized before the copy, because copy_active_items gets only a pointer and a length and cannot
    // grow the vector.
    std::vector<std::string> bought(records.campaign().active_items_count(id));
    records.campaign().copy_active_items(id, bought.data(), static_cast<unsigned>(bought.size()));
    for (const std::string& active : bought) {
        ItemPtr item = make_toolbar_item(active);
        items.push_back(item);
        // Without effects, as a bought item never was in the scene: no sound, sparkle or floating
        // text.
        put_to_toolbar(item, false);
    }
    picker = std::make_unique<LinearRanger>(
        items, [](const logic::Item& item) -> RangerItemVisual* { return detail::visual_of(item); });
}

void ExpeditionGameControl::Impl::set_cursor(const std::string& name) {
    cursor->set_cursor(name);
}

// An item that waits for another one shows the put cursor even if it is active too, in line with
// try_take, which refuses such an item to an empty hand.
void ExpeditionGameControl::Impl::hover_item(const logic::Item& item) {
    const core::ExpeditionItem record = records.record_of(item.id());
    set_cursor(!record.fit_item().empty() ? kCursorPut : record.is_active() ? kCursorTake : kCursorNormal);
}

// A current order has the first say on the item; only without one does the click become a put,
// when an item is held, or a take.
void ExpeditionGameControl::Impl::click_item(const ItemPtr& item, lark::Point point) {
    const int order = orders->find_order_of_item(item->id());
    const core::ExpeditionItem record = records.record_of(item->id());
    if (order >= 0) {
        // An ordered item is picked with an empty hand only; while something is held the click
        // counts as wrong and the order stays as it is.
        if (toolbar->taken)
            effects.show_wrong_pick(point);
        else
            fulfil_order(item, record, order);
        return;
    }
    // A pick refused only because the toolbar is full has shown its balloon: it changes
    // nothing, so the item's rewards cannot be collected again and again.
    bool toolbar_full = false;
    const bool done = toolbar->taken ? try_put(item, record) : try_take(item, record, point, toolbar_full);
    if (done) {
        // The actions run before the money is shown, since one of them may change it.
        run_item_actions(record);
        update_money();
    } else if (!toolbar_full) {
        // A held item that does not go there gets the answer a click on the item gets: what
        // the item needs, where it has a help balloon.
        if (toolbar->taken)
            show_help(item, point);
        effects.show_wrong_pick(point);
    }
}

// Succeeds only when the held item's id is the one the clicked item waits for: with a fit item of
// "key", holding "rope" changes nothing and returns false.
bool ExpeditionGameControl::Impl::try_put(const ItemPtr& item, const core::ExpeditionItem& record) {
    if (record.fit_item() != toolbar->taken->id())
        return false;
    // The held item is used up before put_to_toolbar looks for a free slot for the clicked one.
    toolbar->consume_toolbar_item(toolbar->taken);
    if (record.is_active()) {
        tutorial_action("active-item-took");
        put_to_toolbar(item, true);
    } else {
        remove_from_scene(item);
    }
    return true;
}

// The first condition that holds decides: if its help id is empty, the search still ends there,
// without a balloon.
void ExpeditionGameControl::Impl::show_help(const ItemPtr& item, lark::Point point) {
    const core::ExpeditionDescriptor& d = records.descriptor();
    for (unsigned i = 0; i < d.n_help_conditions(item->id()); ++i) {
        const core::ExpeditionItemHelpCondition& condition = d.help_condition(item->id(), i);
        if (!condition_holds(condition))
            continue;
        // The balloon speaks of the clicked item, which the same click may take onto the
        // toolbar: there it still counts as the item the condition wants to see, so the
        // balloon is not taken away by the click that showed it.
        if (!condition.help_id().empty())
            balloons.show_help(condition.help_id(), point, [this, condition, taken = item->id()] {
                // The lambda owns copies of the condition and the id, so it can be asked again
                // after this call has returned.
                return condition_holds(condition, taken);
            });
        return;
    }
}

// Returns true only when the item has left its place, either for the toolbar or for its actions.
// toolbar_full is set only for an active item, and tells the caller that the refusal was for want
// of a slot.
bool ExpeditionGameControl::Impl::try_take(const ItemPtr& item, const core::ExpeditionItem& record,
                                           lark::Point point, bool& toolbar_full) {
    // Help goes first: its conditions are tested here without a taken id, so an item already
    // hidden by the take would no longer count as visible.
    show_help(item, point);
    if (!record.fit_item().empty())
        return false;
    if (record.is_active()) {
        toolbar_full = !put_to_toolbar(item, true);
        return !toolbar_full;
    }
    // An item that any open request wants stays in the scene, even if that request has no button
    // yet; removed now, it would be missing when its order comes up. An item without actions is
    // not taken either.
    if (!orders->is_requested(item->id()) && record.n_actions() > 0) {
        remove_from_scene(item);
        return true;
    }
    return false;
}

// The order must come from find_order_of_item for this same item, which ensures that the id is
// found in the list below.
void ExpeditionGameControl::Impl::fulfil_order(const ItemPtr& item, const core::ExpeditionItem& record,
                                               int order) {
    // Runs while the id is still in remaining, because remove_from_scene looks up the order to
    // choose its floating text.
    remove_from_scene(item);
    std::vector<std::string>& ids = orders->remaining[order];
    // Erases one entry only: an order for two cups goes from {cup, cup} to {cup} and stays open.
    ids.erase(std::find(ids.begin(), ids.end(), item->id()));
    run_item_actions(record);
    update_money();
    orders->layout_order_slots();
    if (!ids.empty())
        return;
    // This destroys the list that ids refers to, so ids must not be used below.
    orders->remaining.erase(order);
    // The freed place may bring up a waiting request, or a separate one once no other order is
    // shown.
    orders->rebuild_current_orders();
    orders->layout_order_slots();
    if (orders->orders.empty())
        end_game(true);
}

// Hides the item and plays its leaving: sparkles, sound and a text at its place. The item is not
// erased from items, so it can still be found by id.
void ExpeditionGameControl::Impl::remove_from_scene(const ItemPtr& item) {
    detail::set_item_visible(*item, false);
    effects.drop_hint_sparkles_of_gone_items();
    sparkle_item(item);
    if (lark::Skin* skin = lark::Skin::common_skin()) {
        const std::string sound = skin->string_attribute(kTakeSound, "path", std::string());
        if (!sound.empty())
            lark::play_sound(detail::data_path(sound), false, false);
    }
    // An item of a current order floats that order's line with its number left blank; any other
    // item floats its own description.
    const int order = orders->find_order_of_item(item->id());
    std::wstring text;
    if (order < 0) {
        text = detail::skin_text(detail::kExpeditionsTexts + "/item-descriptions/" + item->id() + "/@text");
    } else {
        text = detail::skin_formatted_text(records.request_path(order), {{L"%number%", std::wstring()}});
    }
    auto info = std::make_shared<AlphaAnimatedStringSpot>(path + "/taken-item-info");
    info->set_text(text);
    const lark::Size size = info->get_text_size();
    info->set_dimensions(size);
    // The text starts at the item's position, and keep_on_screen gets the text's size and the
    // screen's to correct it near an edge.
    const logic::Point2f at = item->position();
    const lark::Size screen = screen_size();
    const auto [x, y] = keep_on_screen(static_cast<int>(at.x), static_cast<int>(at.y), size.width,
                                       size.height, screen.width, screen.height);
    info->set_position({x, y});
    infos.push_back(std::move(info));
}

// The toolbar is asked first; when it has nothing to highlight for the item, the sparkles are
// shown in the scene.
void ExpeditionGameControl::Impl::sparkle_item(const ItemPtr& item) {
    if (!toolbar->highlight(item))
        effects.sparkle_item(item);
}

// Both sides must be positive for the owner's size to count: 0 by 600 falls back to the host's
// size.
lark::Size ExpeditionGameControl::Impl::screen_size() const {
    const lark::Size size = owner.get_dimensions();
    return size.width > 0 && size.height > 0 ? size : lark::Size{lark::host_width(), lark::host_height()};
}

// Returns false, with nothing changed but a balloon, when no slot is free.
bool ExpeditionGameControl::Impl::put_to_toolbar(const ItemPtr& item, bool with_effects) {
    const int slot = toolbar->free_slot();
    if (slot < 0) {
        // The balloon's condition holds for as long as the toolbar has no free slot.
        balloons.show_at(kNoSlotsBalloon, mouse_position(), [this] { return toolbar->free_slot() < 0; });
        return false;
    }
    // Done before the button is created, so sparkle_item asks the toolbar about an item that has
    // no button there yet.
    if (with_effects)
        remove_from_scene(item);
    toolbar->create_toolbar_button(item, slot);
    cursor_on_top();
    return true;
}

void ExpeditionGameControl::Impl::on_toolbar_button(const ItemPtr& item) {
    if (state != kRunning)
        return;
    // An empty result means that the cursor stays as it is.
    if (const std::optional<std::string> shown = toolbar->on_toolbar_button(item, records.descriptor()))
        set_cursor(*shown);
}

// An empty id from the toolbar means that nothing was combined. Otherwise the result is a new
// item, added to items so that lookups by id find it.
void ExpeditionGameControl::Impl::combine() {
    const std::string result = toolbar->combine(records.descriptor());
    if (result.empty())
        return;
    ItemPtr item = make_toolbar_item(result);
    items.push_back(item);
    put_to_toolbar(item, false);
}

// Runs the actions in the record's order. The id alone decides what type the data is cast to, with
// no check, so each action must carry the data that belongs to its id.
void ExpeditionGameControl::Impl::run_item_actions(const core::ExpeditionItem& record) {
    for (unsigned i = 0; i < record.n_actions(); ++i) {
        const core::ExpeditionItemAction& action = record.action(i);
        const core::ExpeditionItemActionData* data = action.data.get();
        switch (action.id) {
            case core::kActionIncTime:
                shift_clock(static_cast<const core::ExpeditionItemActionIncTime*>(data)->value);
                break;
            case core::kActionIncMoney:
                add_money(static_cast<const core::ExpeditionItemActionIncMoney*>(data)->value);
                break;
            case core::kActionAnimationToXY: {
                const auto& move = *static_cast<const core::ExpeditionItemActionAnimationToXY*>(data);
                if (ItemPtr item = find_item(move.item_id))
                    effects.animate_to_xy(*item, move);
                break;
            }
            case core::kActionShowItems:
                for_each_item(static_cast<const core::ExpeditionItemActionShowItems*>(data)->item_ids,
                              [](ExpeditionItemProperty& flags) { flags.set_enabled(true); });
                break;
            case core::kActionHideItems:
                for_each_item(static_cast<const core::ExpeditionItemActionHideItems*>(data)->item_ids,
                              [](ExpeditionItemProperty& flags) { flags.set_enabled(false); });
                break;
            case core::kActionShowEffect:
                effects.show_effect(
                    static_cast<const core::ExpeditionItemActionShowEffect*>(data)->effect_id);
                break;
            case core::kActionHideEffect:
                effects.hide_effect(
                    static_cast<const core::ExpeditionItemActionHideEffect*>(data)->effect_id);
                break;
            case core::kActionSetTransparent:
            case core::kActionResetTransparent: {
                const bool on = action.id == core::kActionSetTransparent;
                // Both ids use this one cast, so the data of the set action must be of this type
                // or derived from it.
                for_each_item(static_cast<const core::ExpeditionItemActionResetTransparent*>(data)->item_ids,
                              [on](ExpeditionItemProperty& flags) { flags.set_transparent(on); });
                break;
            }
            case core::kActionHelp:
                break;
        }
    }
}

// Every item of the collection with one of the ids; ids that name no item are passed over.
template <class F>
void ExpeditionGameControl::Impl::for_each_item(const std::vector<std::string>& ids, F change) {
    // An id shared by two items changes both. The change must not add or remove items, as the loop
    // is walking that vector.
    for (const std::string& id : ids)
        for (const ItemPtr& item : items)
            if (item->id() == id)
                if (ExpeditionItemProperty* flags = detail::flags_of(*item))
                    change(*flags);
}

// A positive value gives time back, as the clock subtracts it from the elapsed time: at 50 of 120
// seconds, 20 leads to 30, -20 to 70 and 60 to 0. A value of 0 is reported as a decrease.
void ExpeditionGameControl::Impl::shift_clock(float value) {
    clock->shift(value);
    tutorial_action(value > 0 ? "expedition-inc-time" : "expedition-dec-time");
}

void ExpeditionGameControl::Impl::add_money(float value) {
    // The cast drops the fraction: 2.9 adds 2 and -2.9 takes 2. The panel is not touched here; the
    // callers of run_item_actions call update_money afterwards.
    records.campaign().change_money(static_cast<std::int32_t>(value));
    if (value > 0)
        tutorial_action("expedition-inc-money");
}

// The hint button depends on the money too, so every change of the sum has to end here; while the
// hint recharges, the refresh leaves the button alone.
void ExpeditionGameControl::Impl::update_money() {
    panel->show_money(records.campaign().money());
    refresh_hint_button();
}

void ExpeditionGameControl::Impl::end_game(bool complete) {
    detail::log_search.record() << (complete ? "Expedition is over (complete)"
                                             : "Expedition is over (failed)")
                                << std::endl;
    // From here on_toolbar_button ignores clicks, as it acts only while the game is running.
    state = complete ? kComplete : kFailed;
    // The game's balloons (the use-hint reminder, an item's help) speak of a search that is
    // over: they would stay on, half hidden by the result dialog. So would the answers to the
    // last clicks, a wrong pick's puff and an item's sparkles of leaving, frozen there, as the
    // game is no longer updated.
    balloons.clear();
    effects.drop_answers();
    toolbar->drop_sparkles();
    // The callback runs last, when the state is set and the balloons and sparkles are gone. It may
    // be unset, and calling an empty std::function would throw.
    const std::function<void()>& done = complete ? on_complete : on_failed;
    if (done)
        done();
}

}  // namespace ostra::varnwick::gui
