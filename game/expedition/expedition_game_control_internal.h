// The expedition's search game (ExpeditionGameControl) inside: the parts it is made of, each with
// its own state and unit (the records it reads, search_records; the interface panel and the clock,
// search_panel; the orders, search_orders; the toolbar, search_toolbar; the balloons and their
// causes, search_balloons; the sparkles, effects, moving items and particles, search_effects), and
// the control's own state that ties them together: set-up, frame and drawing in
// expedition_game_control.cpp, the turn of play in search_play.cpp, the hint in search_hint.cpp.
// Main thread only.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/foundation/log.h"
#include "base/properties/config_value.h"
#include "framework/gui/buttons.h"
#include "framework/gui/spots.h"
#include "framework/gui/string_button.h"
#include "game/expedition/expedition_game_control.h"
#include "game/expedition/search_balloons_internal.h"
#include "game/expedition/search_effects_internal.h"
#include "game/expedition/search_orders_internal.h"
#include "game/expedition/search_panel_internal.h"
#include "game/expedition/search_records_internal.h"
#include "game/expedition/search_toolbar_internal.h"

namespace Lark {
class Graphics;
}
namespace ostra::varnwick::core {
class ExpeditionItem;
class ExpeditionItemHelpCondition;
}  // namespace ostra::varnwick::core
namespace ostra::varnwick::logic {
class Item;
}

namespace ostra::varnwick::gui {

class AlphaAnimatedStringSpot;
class ExpeditionCursorControl;
class ItemVisualProperty;
class LinearRanger;
class RandomSoundsPlayer;
class ScreenSystem;

namespace detail {

// The search's log ("Varnwick.ExpeditionGameControl") and its configuration values.
extern ostra::LogChannel log_search;
extern ostra::lark::ConfigValueReadOnly<float> default_hint_recharge_value;
extern ostra::lark::ConfigValueReadOnly<float> use_hint_time_value;

}  // namespace detail

struct ExpeditionGameControl::Impl {
    using ItemPtr = detail::ItemPtr;

    Impl(ExpeditionGameControl& o, ostra::lark::Control* p, GameScreensContext& c,
         const std::string& skin_path);
    ~Impl();

    ExpeditionGameControl& owner;
    ostra::lark::Control* parent;
    GameScreensContext& context;
    detail::ExpeditionRecords records;
    std::string path;
    std::function<void()> on_complete, on_failed, on_menu;

    ostra::lark::ImageSpot background;
    std::unique_ptr<detail::SearchPanel> panel;
    std::unique_ptr<ostra::lark::ImagePushButton> menu;
    std::unique_ptr<detail::SearchClock> clock;
    std::unique_ptr<ostra::lark::StringButton> hint;
    std::unique_ptr<RandomSoundsPlayer> sounds;
    std::unique_ptr<ExpeditionCursorControl> cursor;
    std::unique_ptr<detail::SearchOrders> orders;
    std::unique_ptr<detail::SearchToolbar> toolbar;
    detail::SearchEffects effects;
    detail::SearchBalloons balloons;
    std::vector<ItemPtr> items;
    std::unique_ptr<LinearRanger> picker;
    std::list<std::shared_ptr<AlphaAnimatedStringSpot>> infos;
    int state = kRunning;
    float recharge = 0.0f;
    float reminder = 0.0f;
    bool cursor_shown = false;

    // ---- Set-up, frame and drawing (expedition_game_control.cpp) ----------------------------------
    ScreenSystem& screens() const;
    ostra::lark::Point mouse_position() const;
    ItemPtr find_item(const std::string& id) const;
    // The expedition's cursor over every other child of the screen (balloons, buttons).
    void cursor_on_top();
    void tutorial_action(const std::string& name);
    void build_controls();
    void update(float dt);
    void draw(Lark::Graphics* g);

    // ---- The turn of play (search_play.cpp) --------------------------------------------------------
    // The party's items in the scene and the active items bought for the expedition on the toolbar.
    void place_party_items();
    ItemPtr make_toolbar_item(const std::string& id);
    void set_cursor(const std::string& name);
    // The cursor of what a click on the item would do.
    void hover_item(const logic::Item& item);
    void click_item(const ItemPtr& item, ostra::lark::Point point);
    // The balloon of the first help condition of the clicked item that holds, at the point; it
    // replaces the help of the item clicked before.
    void show_help(const ItemPtr& item, ostra::lark::Point point);
    // The item leaves the scene with its sparkles, its sound and its info text.
    void remove_from_scene(const ItemPtr& item);
    // Sparkles along the item: a toolbar item's button plays them, a scene item's are the scene's.
    void sparkle_item(const ItemPtr& item);
    // False when every slot is taken (the balloon is shown and the item stays where it is).
    bool put_to_toolbar(const ItemPtr& item, bool with_effects);
    void on_toolbar_button(const ItemPtr& item);
    void combine();
    void update_money();
    void end_game(bool complete);

    // ---- The hint (search_hint.cpp) ----------------------------------------------------------------
    void use_hint();
    // The hint button is enabled while the player can pay for a hint, once it has recharged.
    void refresh_hint_button();
    // The hint's recharge and the reminder to use it.
    void update_hint(float dt);
    // Whether the scene is as the condition asks; `taken` names an item that counts as visible
    // while it lies on the toolbar.
    bool condition_holds(const core::ExpeditionItemHelpCondition& condition,
                         const std::string& taken = std::string()) const;

    // ---- Helpers of the turn of play and the hint ---------------------------------------------------
    std::shared_ptr<ItemVisualProperty> party_item_visual(const core::ExpeditionItem& record, bool toolbar);
    bool try_put(const ItemPtr& item, const core::ExpeditionItem& record);
    bool try_take(const ItemPtr& item, const core::ExpeditionItem& record, ostra::lark::Point point,
                  bool& toolbar_full);
    void fulfil_order(const ItemPtr& item, const core::ExpeditionItem& record, int order);
    ostra::lark::Size screen_size() const;
    void run_item_actions(const core::ExpeditionItem& record);
    template <class F>
    void for_each_item(const std::vector<std::string>& ids, F change);
    void shift_clock(float value);
    void add_money(float value);

    bool any_visible(const std::string& id) const;
    ItemPtr shown_item(const std::string& id) const;
    bool in_play(const std::string& id) const;
    const core::ExpeditionItemHelpCondition* matching_hint_condition(const std::string& id) const;
    void say_no_hint();
};

}  // namespace ostra::varnwick::gui
