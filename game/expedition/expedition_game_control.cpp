/*
 * Runs the hidden-object search as one control: it builds the interface parts, lays out a game,
 * and routes presses, pointer moves and frames to them. The constructor fixes the expedition index
 * before the controls are built, because the background path and the hint price depend on it;
 * start() then fills the scene, the orders and the clock. Events and frames act only while the
 * state is kRunning, and both work on the shared item list, toolbar and effects held in Impl. A
 * press looks up the item under the pointer and passes it to the turn of play, while each frame
 * advances the parts and checks the clock last. Results leave through the complete, failed and
 * menu functions, which may be empty.
 */
#include "game/expedition/expedition_game_control.h"

#include <iterator>
#include <sstream>

#include "engine/graphics/Color.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "framework/gui/events.h"
#include "game/app/game_screen_system.h"
#include "game/app/game_screens_context.h"
#include "game/campaign/campaign_actions.h"
#include "game/campaign/random_sounds_player.h"
#include "game/campaign/screen_skin.h"
#include "game/core/campaign_player.h"
#include "game/core/expedition_descriptor.h"
#include "game/core/session.h"
#include "game/core/tutorial_manager.h"
#include "game/expedition/expedition_cursor_control.h"
#include "game/expedition/expedition_game_control_internal.h"
#include "game/expedition/search_rules.h"
#include "game/logic/items.h"
#include "game/scene/item_visual.h"
#include "game/scene/scene_spots.h"

namespace ostra::varnwick::gui {

namespace {

namespace lark = ostra::lark;
using ItemPtr = detail::ItemPtr;

// -1 stands for the campaign's own level set, so it cannot be used as an index; other values are
// taken as they are.
ostra::lark::ConfigValueReadOnly<int> expedition_number_value("debug/@expedition_number", -1);
ostra::lark::ConfigValueReadOnly<bool> draw_fps_value("debug/@draw_fps", false);
ostra::lark::ConfigValueReadOnly<bool> debug_keys_value("debug/@debug_keys", false);

}  // namespace

namespace detail {
// These have external linkage, unlike the settings above, because the internal header declares
// them for the other units of the search.
ostra::lark::ConfigValueReadOnly<float> default_hint_recharge_value("expeditions/@default_hint_recharge_time",
                                                                    5.0f);
ostra::lark::ConfigValueReadOnly<float> use_hint_time_value("expeditions/@use_hint_time", 20.0f);
ostra::LogChannel log_search("Varnwick.ExpeditionGameControl", ostra::kLogInfoFlag, 0);
}  // namespace detail

namespace {

// Compared with the key code of a press; only the debug completion key uses it.
constexpr int kKeyS = 83;
// The system cursor's kind while the expedition cursor replaces it. show_cursor() and
// hide_cursor() compare against it so that they override only when the kind has to change.
constexpr int kCursorKindNone = 11;

// Null when the event is of another type, which lets handle_event() test and convert in one step.
template <class T>
const T* as(const lark::events::Event& event) {
    return dynamic_cast<const T*>(&event);
}

}  // namespace

namespace detail {
// Gives other units the value without exposing the setting itself, which is private to this file.
int expedition_number_setting() {
    return expedition_number_value.value();
}
}  // namespace detail

// Only stores references and the balloons' callback; the controls stay null until
// build_controls(). The callback captures this, so Impl must stay at one address, which holding it
// by unique_ptr ensures.
ExpeditionGameControl::Impl::Impl(ExpeditionGameControl& o, lark::Control* p, GameScreensContext& c,
                                  const std::string& skin_path)
    : owner(o), parent(p), context(c), records{*c.session}, path(skin_path), balloons(*c.host, [this] {
          cursor_on_top();
      }) {}

// Defined here because the unique_ptr members point to types the internal header only
// forward-declares, and destroying them needs the complete types.
ExpeditionGameControl::Impl::~Impl() = default;

ScreenSystem& ExpeditionGameControl::Impl::screens() const {
    return context.host->game_screens();
}

// Asks the screen system for the current position, so callers need no pointer event to have
// arrived first.
lark::Point ExpeditionGameControl::Impl::mouse_position() const {
    return screens().get_mouse_position();
}

// A linear search in list order: when two items share an id the first one wins, and an unknown id
// gives an empty pointer that callers must test.
ItemPtr ExpeditionGameControl::Impl::find_item(const std::string& id) const {
    for (const ItemPtr& item : items)
        if (item->id() == id)
            return item;
    return {};
}

// Detaching and adding again makes the cursor the parent's last child, above what was added before
// it. The test matters because the balloons can hold this callback before the cursor exists, and
// the control may have no parent. The unique_ptr in Impl keeps ownership; the parent gets a plain
// pointer.
void ExpeditionGameControl::Impl::cursor_on_top() {
    if (parent && cursor) {
        cursor->detach();
        parent->add_child(cursor.get());
    }
}

void ExpeditionGameControl::Impl::tutorial_action(const std::string& name) {
    records.session.tutorial_manager().add_action(name);
}

// The order of creation matters: the clock is a child of the panel's control and the orders keep
// the panel's target, so the panel comes first. The expedition index must already be set.
void ExpeditionGameControl::Impl::build_controls() {
    panel = std::make_unique<detail::SearchPanel>(owner, path);
    menu = std::make_unique<lark::ImagePushButton>(&owner, path + "/menu", lark::kLangPropertyManagerId);
    clock = std::make_unique<detail::SearchClock>(panel->panel.get());
    hint = std::make_unique<lark::StringButton>(&owner, path + "/hint", std::wstring());
    sounds = std::make_unique<RandomSoundsPlayer>(detail::data_path(""));
    cursor = std::make_unique<ExpeditionCursorControl>(&owner);
    orders = std::make_unique<detail::SearchOrders>(owner, path, records, *panel->target);
    toolbar = std::make_unique<detail::SearchToolbar>(
        owner, path, [this](const ItemPtr& item) { on_toolbar_button(item); });
    // The reminder starts with its full waiting time, the same value a press on the scene
    // restores.
    reminder = detail::use_hint_time_value.value();

    // The index is appended directly to the name: index 3 under path "a/b" reads
    // "a/b/background-image3". Without an image the spot keeps no picture, but its position is
    // still set.
    const std::string background_path = path + "/background-image" + std::to_string(records.expedition_index);
    if (auto image = detail::skin_image(background_path)) {
        background.set_image(image);
        background.set_dimensions({image->GetWidth(), image->GetHeight()});
    }
    background.set_position(detail::skin_position(background_path));

    panel->lay_out();

    // The function is looked up at click time, so set_on_menu() may be called after construction
    // and a later call takes effect at once.
    menu->set_on_click([this] {
        if (on_menu)
            on_menu();
    });
    create_tooltip(*menu, detail::skin_text(path + "/back"));
    // Goes through the owner's use_hint() rather than Impl's, so that a click after the game has
    // ended is ignored.
    hint->set_on_click([this] { owner.use_hint(); });
    // The player sees what a hint costs before asking for one.
    create_tooltip(*hint, detail::skin_formatted_text(
                              path + "/hint-tooltip",
                              {{L"%price%", detail::decimal(records.descriptor().hint_cost())}}));

    // The cursor was created as a child of this control; cursor_on_top() moves it to the parent
    // once the other controls exist.
    cursor->set_dimensions(owner.get_dimensions());
    cursor_on_top();
    cursor->set_cursor(kCursorNormal);
}

// One frame of a running game. Hint and combination come first, then finished moves turn back into
// scene items, then the animations advance, and the clock is judged at the end with this frame's
// time already added.
void ExpeditionGameControl::Impl::update(float dt) {
    if (state != kRunning)
        return;
    update_hint(dt);
    if (toolbar->combination_ready())
        combine();
    balloons.close_balloons_without_cause();
    // Each pair is an item whose move has just ended and the centre it reached. The centre is
    // converted to the item's own position using the picture size, with 0 by 0 when there is no
    // picture. Making the item visible hands its drawing from draw_moving() back to the item loop
    // in draw(). An id no longer in the list is skipped.
    for (const auto& [id, centre] : effects.update(dt)) {
        ItemPtr item = find_item(id);
        if (!item)
            continue;
        const ItemVisualProperty* visual = detail::visual_of(*item);
        const boost::shared_ptr<Lark::Image> picture = visual ? visual->picture() : nullptr;
        const auto [x, y] = moved_item_position(centre.x, centre.y, picture ? picture->GetWidth() : 0,
                                                picture ? picture->GetHeight() : 0);
        item->set_position({static_cast<float>(x), static_cast<float>(y)});
        detail::set_item_visible(*item, true);
    }
    toolbar->update(dt);
    effects.particles.update(dt);
    clock->update(dt);
    sounds->update(dt);
    // Polled every frame instead of taken from move events, so the cursor keeps up even when
    // another control consumed the move.
    cursor->set_cursor_position(mouse_position());
    cursor->update(dt);
    // Erasing returns the next element, so the iterator advances exactly once on either branch and
    // no info text is skipped.
    for (auto it = infos.begin(); it != infos.end();) {
        (*it)->update(dt);
        it = (*it)->phase() == AlphaAnimatedStringSpot::kFinished ? infos.erase(it) : std::next(it);
    }
    owner.mark_dirty();
    // A level time of 0 or less sets no limit: such a game ends only by its orders.
    if (!clock->ran_out())
        return;
    // Last in the frame, so nothing here touches the parts after the game has been ended.
    end_game(false);
}

// Paints back to front: background, items in list order, effects, info texts, then the frame rate.
// It does not look at the state, so the scene stays drawn after the game has ended.
void ExpeditionGameControl::Impl::draw(Lark::Graphics* g) {
    background.draw(g);
    for (const ItemPtr& item : items) {
        if (detail::item_visible(*item)) {
            const ItemVisualProperty* visual = detail::visual_of(*item);
            if (visual && visual->picture()) {
                // The position is the picture's top-left corner, and the cast drops the fraction:
                // 12.7 is drawn at 12.
                const logic::Point2f at = item->position();
                g->DrawImage(visual->picture().get(), static_cast<int>(at.x), static_cast<int>(at.y));
            }
        } else {
            // An item on its way is hidden in the scene, so it is drawn here by id, keeping its
            // place in the stacking order.
            effects.draw_moving(item->id(), *g);
        }
    }
    effects.draw(*g);
    for (const auto& info : infos)
        info->draw(g);
    if (draw_fps_value.value()) {
        if (auto font = detail::skin_font("goal"))
            g->SetFont(font);
        g->SetColor(Lark::Color(255, 255, 255, 255));
        std::ostringstream text;
        text << "Fps: " << screens().get_app_fps();
        // Widened character by character, which is enough because the text is plain ASCII.
        const std::string narrow = text.str();
        g->DrawString(std::wstring(narrow.begin(), narrow.end()), 20, 20);
    }
}

ExpeditionGameControl::ExpeditionGameControl(GameScreensContext& context, ostra::lark::Control* parent,
                                             const std::string& skin_path)
    : Control(parent, std::string(), std::string()),
      impl_(std::make_unique<Impl>(*this, parent, context, skin_path)) {
    Impl& d = *impl_;
    const int number = detail::expedition_number_setting();
    // With the setting at -1 the campaign's level set is the index; a setting of 4 gives index 4
    // whatever the campaign says. This has to precede build_controls(), which reads the index.
    d.records.expedition_index = number == -1 ? campaign_of(*context.session).levelset() : number;
    d.build_controls();
    d.clock->set_up(d.path);
}

ExpeditionGameControl::~ExpeditionGameControl() = default;

void ExpeditionGameControl::set_on_complete(std::function<void()> f) {
    impl_->on_complete = std::move(f);
}
void ExpeditionGameControl::set_on_failed(std::function<void()> f) {
    impl_->on_failed = std::move(f);
}
void ExpeditionGameControl::set_on_menu(std::function<void()> f) {
    impl_->on_menu = std::move(f);
}

// Clears the previous game before filling the new one: placing the party's items also fills the
// toolbar, so clearing afterwards would lose them. It can throw on an invalid configuration, and
// the steps after the throw are then not done.
void ExpeditionGameControl::start() {
    Impl& d = *impl_;
    // Without its parties' items the expedition has nothing to find and cannot be won.
    d.records.descriptor().require_parties();
    // A new game starts from an empty toolbar and an empty scene of effects.
    d.toolbar->clear();
    d.effects.clear();
    d.infos.clear();
    // The used ids are emptied as a step of their own, so that used_items() reports only this
    // game.
    d.toolbar->used.clear();
    d.balloons.forget_help();
    d.cursor->set_dimensions(get_dimensions());
    d.place_party_items();
    d.orders->build_requests();
    d.clock->set_up(d.path);
    d.orders->rebuild_current_orders();
    d.clock->start(d.records.descriptor().level_time());
    d.update_money();
    d.orders->layout_order_slots();
    const std::string& sounds = d.records.descriptor().sounds_file();
    if (!sounds.empty())
        d.sounds->load(detail::data_path(sounds));
    // Repeated after the orders and items are laid out, so that the cursor lies above whatever was
    // added to the parent meanwhile.
    d.cursor_on_top();
    const std::string& effect = d.records.descriptor().visible_effect_id();
    if (!effect.empty())
        d.effects.show_effect(effect);
}

void ExpeditionGameControl::update(float dt) {
    impl_->update(dt);
}

// Makes the expedition cursor visible and switches the system cursor off unless its kind already
// is the replaced one, so calling it on every pointer move is cheap.
void ExpeditionGameControl::show_cursor() {
    Impl& d = *impl_;
    d.cursor->set_visible(true);
    d.cursor_shown = true;
    if (d.screens().cursor() != kCursorKindNone)
        d.screens().override_cursor(false);
}

// The reverse of show_cursor(): the system cursor is given back only if it is currently replaced.
void ExpeditionGameControl::hide_cursor() {
    Impl& d = *impl_;
    d.cursor->set_visible(false);
    d.cursor_shown = false;
    if (d.screens().cursor() == kCursorKindNone)
        d.screens().override_cursor(true);
}

void ExpeditionGameControl::stop_sounds() {
    impl_->sounds->stop_looped();
}

ostra::lark::EventInterest ExpeditionGameControl::wants_event(const ostra::lark::events::Event& event) {
    return as<lark::KeyPressEvent>(event) || as<lark::SelectPressEvent>(event) ||
           as<lark::PositionEvent>(event);
}

// Returning true consumes the event. After the end of the game nothing is consumed, and presses
// another control has handled are left alone, while moves are still examined because they decide
// which cursor shows.
ostra::lark::EventHandled ExpeditionGameControl::handle_event(const ostra::lark::events::Event& event) {
    Impl& d = *impl_;
    if (d.state != kRunning)
        return false;
    if (const auto* key = as<lark::KeyPressEvent>(event)) {
        if (event.handled_by() || !debug_keys_value.value() || key->key_code() != kKeyS)
            return false;
        // Calls the complete function directly instead of going through end_game(), so this branch
        // itself does not change the game state.
        if (d.on_complete)
            d.on_complete();
        return true;
    }
    if (const auto* press = as<lark::SelectPressEvent>(event)) {
        if (event.handled_by())
            return false;
        const lark::Point point = press->position();
        // A press on the panel returns before anything is reset: the reminder keeps running down
        // and a held toolbar item stays in hand.
        if (d.panel->contains(point))
            return false;
        // Any press on the scene restarts the reminder, a wrong pick included.
        d.reminder = detail::use_hint_time_value.value();
        bool handled = false;
        // The picker may not exist yet; that counts as finding no item. The item is clicked before
        // the hand is emptied below, so click_item() can still see what the player holds.
        if (ItemPtr item = d.picker ? d.picker->items_at(point.x, point.y) : nullptr) {
            d.click_item(item, point);
            handled = true;
        } else {
            d.effects.show_wrong_pick(point);
        }
        // Whatever the press did, it ends the holding: a toolbar item used in the wrong place is
        // let go too, and the cursor returns to normal.
        d.set_cursor(kCursorNormal);
        d.toolbar->taken.reset();
        return handled;
    }
    if (const auto* move = as<lark::PositionEvent>(event)) {
        bool handled = false;
        // While an item is held the cursor shows that item, so hovering must not replace it with
        // the take or put cursor.
        if (!d.toolbar->taken) {
            const lark::Point point = move->position();
            if (ItemPtr item = d.picker ? d.picker->items_at(point.x, point.y) : nullptr) {
                d.hover_item(*item);
                handled = true;
            } else {
                d.set_cursor(kCursorNormal);
            }
        }
        // A move nobody consumed is over the scene, so the expedition cursor shows. A consumed one
        // is over another control and brings back the system cursor, except with an item in hand:
        // then neither branch runs and the held item stays visible over buttons.
        if (!event.handled_by())
            show_cursor();
        else if (!d.toolbar->taken)
            hide_cursor();
        return handled;
    }
    return false;
}

void ExpeditionGameControl::on_draw(Lark::Graphics* g) {
    impl_->draw(g);
}

void ExpeditionGameControl::use_hint() {
    if (impl_->state == kRunning)
        impl_->use_hint();
}

// Shares end_game() with the normal endings, and the state test keeps a second call from ending
// the game twice.
void ExpeditionGameControl::finish(bool complete) {
    if (impl_->state == kRunning)
        impl_->end_game(complete);
}

void ExpeditionGameControl::open_menu() {
    if (impl_->on_menu)
        impl_->on_menu();
}

int ExpeditionGameControl::game_state() const noexcept {
    return impl_->state;
}
int ExpeditionGameControl::expedition_index() const noexcept {
    return impl_->records.expedition_index;
}

std::vector<std::string> ExpeditionGameControl::toolbar() const {
    return impl_->toolbar->ids();
}

ostra::lark::BasicButton* ExpeditionGameControl::toolbar_button(int slot) const {
    return impl_->toolbar->button(slot);
}

// The pointer is tested first because it is empty whenever nothing is held.
std::string ExpeditionGameControl::taken_item() const {
    return impl_->toolbar->taken ? impl_->toolbar->taken->id() : std::string();
}

std::map<int, std::vector<std::string>> ExpeditionGameControl::remaining_requests() const {
    return impl_->orders->remaining;
}

std::vector<int> ExpeditionGameControl::current_orders() const {
    std::vector<int> out;
    for (const auto& [index, button] : impl_->orders->orders)
        out.push_back(index);
    return out;
}

// Uses find() so that asking for an unknown request gives an empty label and adds no entry.
std::wstring ExpeditionGameControl::order_label(int request) const {
    const std::map<int, std::wstring>& labels = impl_->orders->order_labels;
    auto it = labels.find(request);
    return it == labels.end() ? std::wstring() : it->second;
}

bool ExpeditionGameControl::is_item_visible(const std::string& id) const {
    ItemPtr item = impl_->find_item(id);
    return item && detail::item_visible(*item);
}

// Fractions are dropped as in draw(), so the result matches where the picture appears. An unknown
// id also gives (0, 0), which an item at the corner shares; is_item_visible() does not separate
// hidden from unknown either.
ostra::lark::Point ExpeditionGameControl::item_position(const std::string& id) const {
    ItemPtr item = impl_->find_item(id);
    if (!item)
        return {0, 0};
    const logic::Point2f at = item->position();
    return {static_cast<int>(at.x), static_cast<int>(at.y)};
}

std::size_t ExpeditionGameControl::sparkle_count() const {
    return impl_->effects.renderers.size();
}

int ExpeditionGameControl::particle_effect_count() const noexcept {
    return impl_->effects.particles.emitter_count();
}

std::vector<std::string> ExpeditionGameControl::effect_ids() const {
    std::vector<std::string> out;
    for (const auto& [id, effect] : impl_->effects.effects)
        out.push_back(id);
    return out;
}

std::vector<std::string> ExpeditionGameControl::moving_items() const {
    std::vector<std::string> out;
    for (const auto& [id, move] : impl_->effects.moving)
        out.push_back(id);
    return out;
}

const std::string& ExpeditionGameControl::cursor_name() const {
    return impl_->cursor->cursor_name();
}

bool ExpeditionGameControl::is_cursor_shown() const {
    return impl_->cursor_shown;
}

std::wstring ExpeditionGameControl::money_text() const {
    return impl_->panel->money->text();
}

// Safe to dereference after construction, since build_controls() creates the button in the
// constructor.
ostra::lark::BasicButton& ExpeditionGameControl::hint_button() const {
    return *impl_->hint;
}

float ExpeditionGameControl::hint_recharge_time() const noexcept {
    return impl_->recharge;
}
float ExpeditionGameControl::hint_reminder_time() const noexcept {
    return impl_->reminder;
}
float ExpeditionGameControl::clock_time() const {
    return impl_->clock->elapsed;
}
float ExpeditionGameControl::clock_play_time() const {
    return impl_->clock->total;
}

// Returns a copy, so the list stays valid when the toolbar's own record is cleared by the next
// start().
std::vector<std::string> ExpeditionGameControl::used_items() const {
    return {impl_->toolbar->used.begin(), impl_->toolbar->used.end()};
}

}  // namespace ostra::varnwick::gui
