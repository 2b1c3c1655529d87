#include "game/expedition/expedition_game_control.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include <boost/make_shared.hpp>

#include "base/foundation/exception.h"
#include "base/foundation/log.h"
#include "base/properties/config_value.h"
#include "engine/graphics/Color.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/media/sounds.h"
#include "framework/gui/animation_spot.h"
#include "framework/gui/buttons.h"
#include "framework/gui/events.h"
#include "framework/gui/particles.h"
#include "framework/gui/skin.h"
#include "framework/gui/spots.h"
#include "framework/gui/static_controls.h"
#include "framework/gui/string_button.h"
#include "framework/screens/screen_system_host.h"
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
#include "game/expedition/search_rules.h"
#include "game/logic/items.h"
#include "game/scene/effect_renderers.h"
#include "game/scene/item_visual.h"
#include "game/scene/scene_spots.h"
#include "platform/crt.h"

namespace ostra::varnwick::gui {

namespace {

namespace lark = ostra::lark;
using ItemPtr = std::shared_ptr<logic::Item>;

ostra::lark::ConfigValueReadOnly<int> expedition_number_value("debug/@expedition_number", -1);
ostra::lark::ConfigValueReadOnly<bool> draw_fps_value("debug/@draw_fps", false);
ostra::lark::ConfigValueReadOnly<bool> debug_keys_value("debug/@debug_keys", false);
ostra::lark::ConfigValueReadOnly<float> default_hint_recharge_value("expeditions/@default_hint_recharge_time",
                                                                    5.0f);
ostra::lark::ConfigValueReadOnly<float> use_hint_time_value("expeditions/@use_hint_time", 20.0f);
ostra::LogChannel log_game("Varnwick.ExpeditionGameControl", ostra::kLogInfoFlag, 0);

constexpr int kToolbarSlots = 4;
constexpr int kKeyS = 83;
constexpr int kCursorKindNone = 11;
constexpr int kRendererLayer = 300;
// A sparkle lives one second.
constexpr float kSparkleTime = 1.0f;
// Effects play 15 frames per second.
constexpr float kEffectFramesPerSecond = 15.0f;
// A wrong pick's answer emits at most this long, whatever its definition says: one that emitted
// for ever would glow where the click was for the rest of the game, like a hint's sparkle.
constexpr float kWrongPickEmission = 0.5f;

const std::string kExpeditionsTexts = "root/expeditions";
const std::string kToolbarTexts = "root/expedition/toolbar/";
const std::string kCursorsPath = "root/expedition/cursors";
const std::string kEffectsPath = "root/expedition/effects";
const std::string kSparklePath = "root/expedition/disappearing-effect";
const std::string kWrongPickEffect = "root/particles/selected-incorrect-item";
const std::string kTakeSound = "root/game/sounds/expedition-take-item";
const std::string kNoSlotsBalloon = "expedition-no-toolbar-slots-available";
const std::string kUseHintBalloon = "use-hint";
const std::string kNoHintBalloon = "no-hint-now";
const std::string kCursorNormal = "hand-normal";
const std::string kCursorTake = "hand-take";
const std::string kCursorPut = "hand-put";
// The record of a separate request that the interface cannot show; the data must be mended.
const char kSeparateRequestError[] = "Invalid configuration for separated request in expedition. Request: ";

template <class T>
const T* as(const lark::events::Event& event) {
    return dynamic_cast<const T*>(&event);
}

ExpeditionItemProperty* flags_of(const logic::Item& item) {
    return item.property<ExpeditionItemProperty>().get();
}

ItemVisualProperty* visual_of(const logic::Item& item) {
    return item.property<ItemVisualProperty>().get();
}

bool item_visible(const logic::Item& item) {
    const ExpeditionItemProperty* flags = flags_of(item);
    return flags && flags->is_enabled();
}

void set_item_visible(const logic::Item& item, bool visible) {
    if (ExpeditionItemProperty* flags = flags_of(item))
        flags->set_enabled(visible);
}

// The sprite-sheet image of a common-skin path with its row count; empty without one.
boost::shared_ptr<Lark::Image> sheet_at(const std::string& path, bool common = true) {
    boost::shared_ptr<Lark::Image> image = detail::skin_image(path, common);
    if (image) {
        image->mNumCols = 1;
        image->mNumRows = std::max(1, detail::skin_int(path, "n_rows", 1, common));
    }
    return image;
}

// Sparkles of the disappearing effect along the outlines of a picture whose top-left is at
// (x, y): about 200 in all, one per pixel of length for short outlines.
void add_sparkles(Lark::Image& picture, float x, float y,
                  std::list<std::shared_ptr<BasicRenderer>>& renderers) {
    const boost::shared_ptr<Lark::Image> effect = sheet_at(kSparklePath);
    ImageOutline outlines(picture, 0.0f);
    float total = 0.0f;
    for (unsigned i = 0; i < outlines.count(); ++i)
        total += outlines.length(i);
    const float step = outline_sparkle_step(total);
    for (unsigned i = 0; i < outlines.count(); ++i) {
        const float length = outlines.length(i);
        if (length <= 0.0f)
            continue;
        for (float t = 0.0f; t < length; t += step) {
            const auto [px, py] = outlines.point_at(i, t);
            auto sparkle = std::make_shared<AnimationSpotRenderer>(
                effect, FloatPoint{px + x, py + y}, 0.0f, FloatPoint{}, FloatPoint{}, 0.0f, kSparkleTime,
                true, kRendererLayer, false, true);
            sparkle->set_hide_when_stopped(true);
            renderers.push_back(std::move(sparkle));
        }
    }
}

// Updates a renderer as the game's lists do: true when it is finished before or after the step.
bool step_renderer(BasicRenderer& renderer, float dt) {
    if (renderer.is_finished())
        return true;
    renderer.update(dt);
    return renderer.is_finished();
}

// A toolbar slot: the toolbar item's picture as a push button that can sparkle along its
// outline. A missing picture leaves an empty button (logged), so the toolbar keeps working.
class ToolbarSlotButton : public lark::ImagePushButton {
public:
    ToolbarSlotButton(lark::Control* parent, ItemPtr item)
        : ImagePushButton(parent, std::string(), lark::kLangPropertyManagerId), item_(std::move(item)) {
        if (const ItemVisualProperty* visual = visual_of(*item_))
            picture_ = visual->picture();
        if (picture_) {
            set_normal_image(picture_);
            set_active_image(picture_);
            set_selected_image(picture_);
            set_disabled_image(picture_);
            set_dimensions({picture_->GetWidth(), picture_->GetHeight()});
        }
    }

    const ItemPtr& item() const noexcept { return item_; }
    lark::Size image_size() const {
        return picture_ ? lark::Size{picture_->GetWidth(), picture_->GetHeight()} : lark::Size{0, 0};
    }

    void on_draw(Lark::Graphics* g) override {
        ImagePushButton::on_draw(g);
        const lark::Point at = get_absolute_position();
        g->Translate(-at.x, -at.y);
        for (const auto& sparkle : sparkles_)
            sparkle->draw(*g);
        g->Translate(at.x, at.y);
    }

    void highlight() {
        if (!picture_)
            return;
        const lark::Point at = get_absolute_position();
        add_sparkles(*picture_, static_cast<float>(at.x), static_cast<float>(at.y), sparkles_);
        mark_dirty();
    }

    void drop_sparkles() {
        sparkles_.clear();
        mark_dirty();
    }

    void update(float dt) {
        for (auto it = sparkles_.begin(); it != sparkles_.end();)
            it = step_renderer(**it, dt) ? sparkles_.erase(it) : std::next(it);
        if (!sparkles_.empty())
            mark_dirty();
    }

private:
    ItemPtr item_;
    boost::shared_ptr<Lark::Image> picture_;
    std::list<std::shared_ptr<BasicRenderer>> sparkles_;
};

struct MovingItem {
    bool hide_on_stop = false;
    std::shared_ptr<AnimationSpotRenderer> renderer;
    // Where the centre ends: the renderer may step past its end time within a frame.
    FloatPoint end;
};

}  // namespace

namespace detail {
int expedition_number_setting() {
    return expedition_number_value.value();
}
}  // namespace detail

struct ExpeditionGameControl::Impl {
    ExpeditionGameControl& owner;
    lark::Control* parent;
    GameScreensContext& context;
    core::Session& session;
    std::string path;
    int expedition_index = 0;
    int party_index = 0;
    std::function<void()> on_complete, on_failed, on_menu;

    lark::ImageSpot background;
    std::unique_ptr<lark::StaticImage> panel;
    boost::shared_ptr<Lark::Image> panel_mask;
    std::vector<ItemPtr> items;
    std::unique_ptr<LinearRanger> picker;
    std::unique_ptr<lark::StaticString> money;
    lark::Size money_box;  // the skin's box the money is centred in; none: the text's own size
    std::unique_ptr<lark::StaticImage> target;
    std::unique_ptr<lark::ImagePushButton> menu;
    std::map<int, std::vector<std::string>> remaining;
    std::map<int, std::shared_ptr<lark::StringButton>> orders;
    std::map<int, std::wstring> order_labels;
    std::list<std::shared_ptr<BasicRenderer>> renderers;
    // The sparkles a hint started along items in the scene, by item: they show where an item
    // lies, so they go when it leaves the scene (its own sparkles of leaving stay).
    std::map<ItemPtr, std::vector<std::weak_ptr<BasicRenderer>>> hint_sparkles;
    std::map<std::string, std::shared_ptr<AnimationSpotRenderer>> effects;
    std::set<std::string> hidden_effects;
    std::map<std::string, MovingItem> moving;
    lark::ParticleSystem particles;
    std::unique_ptr<lark::StaticAnimation> clock;
    // The clock's own time: the game's limit does not depend on the clock having a picture.
    float clock_elapsed = 0.0f;
    float clock_total = 0.0f;
    std::unique_ptr<lark::StringButton> hint;
    int state = kRunning;
    std::unique_ptr<RandomSoundsPlayer> sounds;
    std::vector<std::shared_ptr<ToolbarSlotButton>> toolbar{kToolbarSlots};
    ItemPtr taken;
    std::unique_ptr<ExpeditionCursorControl> cursor;
    ItemPtr combine_taken, combine_clicked;
    std::list<std::shared_ptr<AlphaAnimatedStringSpot>> infos;
    float recharge = 0.0f;
    float reminder = 0.0f;
    // The balloons that tell of a state of the game (an item's help, the full toolbar), each with
    // the test of that state: a balloon goes as soon as what it tells is no longer true.
    std::map<std::string, std::function<bool()>> balloon_causes;
    // The item's help shown last: the next one replaces it, so that two never lie on each other.
    std::string help_shown;
    std::set<std::string> used;
    bool cursor_shown = false;
    int saved_cursor_kind = 0;

    Impl(ExpeditionGameControl& o, lark::Control* p, GameScreensContext& c, const std::string& skin_path)
        : owner(o), parent(p), context(c), session(*c.session), path(skin_path) {}

    // ---- Data --------------------------------------------------------------------------------
    const core::ExpeditionDescriptor& descriptor() const {
        return session.expedition_descriptor_at(static_cast<unsigned>(expedition_index));
    }
    // Null for an expedition without parties: it has no items and no requests.
    const core::ExpeditionParty* party() const {
        const core::ExpeditionDescriptor& d = descriptor();
        return d.n_parties() > static_cast<unsigned>(party_index) ? &d.get_party(party_index) : nullptr;
    }
    core::ExpeditionItem record_of(const std::string& id) const {
        const core::ExpeditionParty* p = party();
        return p && p->has_item(id) ? p->item(id) : core::ExpeditionItem();
    }
    core::CampaignPlayer& campaign() const { return campaign_of(session); }
    gui::ScreenSystem& screens() const { return context.host->game_screens(); }

    ItemPtr find_item(const std::string& id) const {
        for (const ItemPtr& item : items)
            if (item->id() == id)
                return item;
        return {};
    }
    std::string request_path(int request) const {
        return kExpeditionsTexts + "/" + descriptor().descriptor_id() + "/party-" +
               std::to_string(party_index) + "/request-" + std::to_string(request);
    }
    lark::Point mouse_position() const { return screens().get_mouse_position(); }
    void cursor_on_top() {
        if (parent && cursor) {
            cursor->detach();
            parent->add_child(cursor.get());
        }
    }
    void show_balloon_at(const std::string& name, lark::Point at, std::function<bool()> cause = {}) {
        screens().show_system_balloon_at(name, at);
        if (cause)
            balloon_causes[name] = std::move(cause);
        cursor_on_top();
    }
    // Takes away every balloon whose cause is gone, and forgets the causes of balloons that went
    // by themselves (closed by the player, or with the screen).
    void close_balloons_without_cause() {
        for (auto it = balloon_causes.begin(); it != balloon_causes.end();) {
            const bool shown = screens().system_balloon(it->first) != nullptr;
            if (shown && it->second()) {
                ++it;
                continue;
            }
            if (shown)
                screens().close_system_balloon(it->first);
            it = balloon_causes.erase(it);
        }
    }
    void tutorial_action(const std::string& name) { session.tutorial_manager().add_action(name); }

    // ---- Set-up ------------------------------------------------------------------------------
    void build_controls() {
        panel = std::make_unique<lark::StaticImage>(&owner, path + "/interface-background",
                                                    lark::kLangPropertyManagerId);
        money = std::make_unique<lark::StaticString>(panel.get());
        target = std::make_unique<lark::StaticImage>(panel.get());
        menu = std::make_unique<lark::ImagePushButton>(&owner, path + "/menu", lark::kLangPropertyManagerId);
        clock = std::make_unique<lark::StaticAnimation>(panel.get(), std::string());
        hint = std::make_unique<lark::StringButton>(&owner, path + "/hint", std::wstring());
        sounds = std::make_unique<RandomSoundsPlayer>(detail::data_path(""));
        cursor = std::make_unique<ExpeditionCursorControl>(&owner);
        reminder = use_hint_time_value.value();

        const std::string background_path = path + "/background-image" + std::to_string(expedition_index);
        if (auto image = detail::skin_image(background_path)) {
            background.set_image(image);
            background.set_dimensions({image->GetWidth(), image->GetHeight()});
        }
        background.set_position(detail::skin_position(background_path));

        panel->set_dimensions(panel->image_size());
        panel->set_cursor_transparent(true);
        panel_mask = detail::skin_image(path + "/interface-background/mask");
        if (panel_mask)
            panel->set_hit_mask_from_image(panel_mask.get());

        const std::string money_path = path + "/money";
        if (auto font = detail::skin_font(money_path))
            money->set_font(font);
        money->set_color(detail::skin_color(money_path));
        money->set_position(detail::skin_position(money_path));
        // A control draws only inside its own size: the money is centred in the skin's box,
        // or, without one, takes its text's size whenever it changes.
        money_box = detail::skin_dimensions(money_path);
        if (money_box.width > 0 && money_box.height > 0)
            money->set_dimensions(money_box);
        money->set_centered();

        menu->set_on_click([this] {
            if (on_menu)
                on_menu();
        });
        create_tooltip(*menu, detail::skin_text(path + "/back"));
        hint->set_on_click([this] { owner.use_hint(); });
        // The player sees what a hint costs before asking for one.
        create_tooltip(
            *hint, detail::skin_formatted_text(path + "/hint-tooltip",
                                               {{L"%price%", detail::decimal(descriptor().hint_cost())}}));

        cursor->set_dimensions(owner.get_dimensions());
        cursor_on_top();
        cursor->set_cursor(kCursorNormal);
    }

    ItemPtr make_toolbar_item(const std::string& id) {
        auto item = std::make_shared<logic::Item>(id);
        item->set_position({static_cast<float>(INT_MIN), static_cast<float>(INT_MIN)});
        item->set_property(party_item_visual(core::ExpeditionItem::make(id, INT_MIN, INT_MIN, true), true));
        item->set_property(ExpeditionItemProperty::create());
        return item;
    }

    // An item without its picture could never be found: a missing picture is an error naming it.
    std::shared_ptr<ItemVisualProperty> party_item_visual(const core::ExpeditionItem& record, bool toolbar) {
        return toolbar ? load_toolbar_item_visual(record) : load_expedition_item_visual(descriptor(), record);
    }

    void place_party_items() {
        items.clear();
        picker.reset();
        if (const core::ExpeditionParty* p = party())
            for (unsigned i = 0; i < p->n_items(); ++i) {
                const core::ExpeditionItem& record = p->item(i);
                auto item = std::make_shared<logic::Item>(record.file_name());
                item->set_position({static_cast<float>(record.x()), static_cast<float>(record.y())});
                item->set_property(party_item_visual(record, false));
                item->set_property(ExpeditionItemProperty::create(record));
                items.push_back(item);
            }
        const std::string& id = descriptor().descriptor_id();
        std::vector<std::string> bought(campaign().active_items_count(id));
        campaign().copy_active_items(id, bought.data(), static_cast<unsigned>(bought.size()));
        for (const std::string& active : bought) {
            ItemPtr item = make_toolbar_item(active);
            items.push_back(item);
            put_to_toolbar(item, false);
        }
        picker = std::make_unique<LinearRanger>(
            items, [](const logic::Item& item) -> RangerItemVisual* { return visual_of(item); });
    }

    void build_requests() {
        remaining.clear();
        if (const core::ExpeditionParty* p = party())
            for (unsigned i = 0; i < p->n_requests(); ++i) {
                const core::ExpeditionRequest& request = p->request(i);
                remaining[request.number] = request.item_ids;
            }
    }

    const core::ExpeditionRequest* request_record(int number) const {
        if (const core::ExpeditionParty* p = party())
            for (unsigned i = 0; i < p->n_requests(); ++i)
                if (p->request(i).number == number)
                    return &p->request(i);
        return nullptr;
    }

    void setup_clock() {
        const std::string clock_path = path + "/clock";
        // A control draws only inside its own size: the clock takes one frame's.
        if (auto image = sheet_at(clock_path, false)) {
            clock->set_animation(image);
            clock->set_dimensions({image->GetWidth(), image->GetHeight() / image->mNumRows});
        }
        clock->set_loop(false);
        clock->set_hide_when_stopped(false);
        clock->set_position(detail::skin_position(clock_path));
    }

    void start_clock() {
        clock_total = descriptor().level_time();
        clock_elapsed = 0.0f;
        if (clock->has_animation()) {
            clock->set_play_time(std::max(clock_total, 0.0f));
            clock->play();
        }
    }

    // ---- Orders ------------------------------------------------------------------------------
    void rebuild_current_orders() {
        orders.clear();
        order_labels.clear();
        target->set_image({});
        const std::size_t n =
            std::min<std::size_t>(descriptor().max_simultaneous_requests(), remaining.size());
        int separate = -1;
        std::size_t walked = 0;
        for (auto it = remaining.begin(); it != remaining.end() && walked < n; ++it, ++walked) {
            const core::ExpeditionRequest* record = request_record(it->first);
            if (record && record->separate) {
                separate = it->first;
                break;
            }
            orders[it->first] = make_order_button();
        }
        if (orders.empty() && separate >= 0) {
            orders[separate] = make_order_button();
            const core::ExpeditionRequest* record = request_record(separate);
            if (record && record->visible_in_interface) {
                const std::vector<std::string>& ids = remaining[separate];
                if (ids.size() != 1)
                    OSTRA_THROW_RUNTIME(kSeparateRequestError + std::to_string(separate));
                set_target_picture(ids.front());
            }
        }
        for (auto& [index, button] : orders)
            button->set_enabled(false);
    }

    std::shared_ptr<lark::StringButton> make_order_button() {
        const std::string button_path = path + "/order-button";
        auto button = std::make_shared<lark::StringButton>(&owner, button_path, std::wstring());
        button->set_label(std::wstring());
        const lark::Size size = detail::skin_dimensions(button_path);
        if (size.width > 0 && size.height > 0)
            button->set_dimensions(size);
        return button;
    }

    void layout_order_slots() {
        int k = 0;
        for (auto& [index, button] : orders) {
            std::wstring label = detail::skin_formatted_text(
                request_path(index),
                {{L"%number%", detail::decimal(static_cast<long long>(remaining[index].size()))}});
            // A line that names its items one by one loses each name as its item is found.
            if (const core::ExpeditionRequest* record = request_record(index))
                label = names_left_to_find(label, record->item_ids, remaining[index]);
            button->set_label(label);
            order_labels[index] = std::move(label);
            button->set_position(detail::skin_position(path + "/order-slots/slot-" + std::to_string(k++)));
        }
    }

    void set_target_picture(const std::string& id) {
        lark::Skin* skin = lark::Skin::language_skin();
        boost::shared_ptr<Lark::Image> image;
        if (skin)
            image = skin->required_image(
                detail::data_path("Gui/Expedition-Items/" + descriptor().descriptor_id() + "/" + id),
                "the item " + id);
        target->set_image(image);
        if (!image)
            return;
        const lark::Point centre = detail::skin_position(path + "/target-item");
        target->set_position({centre.x - image->GetWidth() / 2, centre.y - image->GetHeight() / 2});
    }

    int find_order_of_item(const std::string& id) const {
        for (const auto& [index, button] : orders) {
            auto it = remaining.find(index);
            if (it != remaining.end() &&
                std::find(it->second.begin(), it->second.end(), id) != it->second.end())
                return index;
        }
        return -1;
    }
    bool is_requested(const std::string& id) const {
        for (const auto& [index, ids] : remaining)
            if (std::find(ids.begin(), ids.end(), id) != ids.end())
                return true;
        return false;
    }
    bool is_on_toolbar(const std::string& id) const {
        return std::any_of(toolbar.begin(), toolbar.end(),
                           [&](const auto& slot) { return slot && slot->item()->id() == id; });
    }

    // ---- Turn of play ------------------------------------------------------------------------
    void set_cursor(const std::string& name) { cursor->set_cursor(name); }

    void hover_item(const logic::Item& item) {
        const core::ExpeditionItem record = record_of(item.id());
        set_cursor(!record.fit_item().empty() ? kCursorPut
                   : record.is_active()       ? kCursorTake
                                              : kCursorNormal);
    }

    void click_item(const ItemPtr& item, lark::Point point) {
        const int order = find_order_of_item(item->id());
        const core::ExpeditionItem record = record_of(item->id());
        if (order >= 0) {
            if (taken)
                show_wrong_pick(point);
            else
                fulfil_order(item, record, order);
            return;
        }
        // A pick refused only because the toolbar is full has shown its balloon: it changes
        // nothing, so the item's rewards cannot be collected again and again.
        bool toolbar_full = false;
        const bool done = taken ? try_put(item, record) : try_take(item, record, point, toolbar_full);
        if (done) {
            run_item_actions(record);
            update_money();
        } else if (!toolbar_full) {
            // A held item that does not go there gets the answer a click on the item gets: what
            // the item needs, where it has a help balloon.
            if (taken)
                show_help(item, point);
            show_wrong_pick(point);
        }
    }

    bool try_put(const ItemPtr& item, const core::ExpeditionItem& record) {
        if (record.fit_item() != taken->id())
            return false;
        consume_toolbar_item(taken);
        if (record.is_active()) {
            tutorial_action("active-item-took");
            put_to_toolbar(item, true);
        } else {
            remove_from_scene(item);
        }
        return true;
    }

    // Takes away the item's help shown before, unless it is the one about to be shown again.
    void close_help_balloon(const std::string& next) {
        if (help_shown.empty() || help_shown == next)
            return;
        if (screens().system_balloon(help_shown))
            screens().close_system_balloon(help_shown);
        balloon_causes.erase(help_shown);
        help_shown.clear();
    }

    // The balloon of the first help condition of the clicked item that holds, at the point; it
    // replaces the help of the item clicked before.
    void show_help(const ItemPtr& item, lark::Point point) {
        const core::ExpeditionDescriptor& d = descriptor();
        for (unsigned i = 0; i < d.n_help_conditions(item->id()); ++i) {
            const core::ExpeditionItemHelpCondition& condition = d.help_condition(item->id(), i);
            if (!condition_holds(condition))
                continue;
            // The balloon speaks of the clicked item, which the same click may take onto the
            // toolbar: there it still counts as the item the condition wants to see, so the
            // balloon is not taken away by the click that showed it.
            if (!condition.help_id().empty()) {
                close_help_balloon(condition.help_id());
                show_balloon_at(condition.help_id(), point, [this, condition, taken = item->id()] {
                    return condition_holds(condition, taken);
                });
                help_shown = condition.help_id();
            }
            return;
        }
    }

    bool try_take(const ItemPtr& item, const core::ExpeditionItem& record, lark::Point point,
                  bool& toolbar_full) {
        show_help(item, point);
        if (!record.fit_item().empty())
            return false;
        if (record.is_active()) {
            toolbar_full = !put_to_toolbar(item, true);
            return !toolbar_full;
        }
        if (!is_requested(item->id()) && record.n_actions() > 0) {
            remove_from_scene(item);
            return true;
        }
        return false;
    }

    void fulfil_order(const ItemPtr& item, const core::ExpeditionItem& record, int order) {
        remove_from_scene(item);
        std::vector<std::string>& ids = remaining[order];
        ids.erase(std::find(ids.begin(), ids.end(), item->id()));
        run_item_actions(record);
        update_money();
        layout_order_slots();
        if (!ids.empty())
            return;
        remaining.erase(order);
        rebuild_current_orders();
        layout_order_slots();
        if (orders.empty())
            end_game(true);
    }

    void show_wrong_pick(lark::Point point) {
        lark::Skin* skin = lark::Skin::common_skin();
        lark::ParticleEmitterInfo info;
        info.image = skin ? skin->image_at_path(kWrongPickEffect) : nullptr;
        if (!info.image)
            return;
        lark::ParticleSystem::effect_definition(kWrongPickEffect, info);
        if (info.lifetime < 0.0f || info.lifetime > kWrongPickEmission)
            info.lifetime = kWrongPickEmission;
        particles.add_emitter(info, static_cast<float>(point.x), static_cast<float>(point.y));
    }

    void remove_from_scene(const ItemPtr& item) {
        set_item_visible(*item, false);
        drop_hint_sparkles_of_gone_items();
        sparkle_item(item);
        if (lark::Skin* skin = lark::Skin::common_skin()) {
            const std::string sound = skin->string_attribute(kTakeSound, "path", std::string());
            if (!sound.empty())
                lark::play_sound(detail::data_path(sound), false, false);
        }
        const int order = find_order_of_item(item->id());
        std::wstring text;
        if (order < 0) {
            text = detail::skin_text(kExpeditionsTexts + "/item-descriptions/" + item->id() + "/@text");
        } else {
            text = detail::skin_formatted_text(request_path(order), {{L"%number%", std::wstring()}});
        }
        auto info = std::make_shared<AlphaAnimatedStringSpot>(path + "/taken-item-info");
        info->set_text(text);
        const lark::Size size = info->get_text_size();
        info->set_dimensions(size);
        const logic::Point2f at = item->position();
        const lark::Size screen = screen_size();
        const auto [x, y] = keep_on_screen(static_cast<int>(at.x), static_cast<int>(at.y), size.width,
                                           size.height, screen.width, screen.height);
        info->set_position({x, y});
        infos.push_back(std::move(info));
    }

    // Inside the panel and, when it has a mask, on a mask pixel that is not fully transparent.
    bool on_panel(lark::Point point) const {
        if (!panel->is_visible())
            return false;
        const lark::Point at = panel->get_absolute_position();
        const lark::Size size = panel->get_dimensions();
        const int x = point.x - at.x, y = point.y - at.y;
        if (x < 0 || y < 0 || x >= size.width || y >= size.height)
            return false;
        if (!panel_mask)
            return true;
        return x < panel_mask->GetWidth() && y < panel_mask->GetHeight() &&
               panel_mask->GetPixel(x, y).mAlpha != 0;
    }

    lark::Size screen_size() const {
        const lark::Size size = owner.get_dimensions();
        return size.width > 0 && size.height > 0 ? size : lark::Size{lark::host_width(), lark::host_height()};
    }

    // ---- Toolbar -----------------------------------------------------------------------------
    // False when every slot is taken (the balloon is shown and the item stays where it is).
    bool put_to_toolbar(const ItemPtr& item, bool with_effects) {
        auto slot = std::find(toolbar.begin(), toolbar.end(), nullptr);
        if (slot == toolbar.end()) {
            show_balloon_at(kNoSlotsBalloon, mouse_position(), [this] {
                return std::find(toolbar.begin(), toolbar.end(), nullptr) == toolbar.end();
            });
            return false;
        }
        if (with_effects)
            remove_from_scene(item);
        create_toolbar_button(item, static_cast<int>(slot - toolbar.begin()));
        cursor_on_top();
        return true;
    }

    void create_toolbar_button(const ItemPtr& item, int slot) {
        auto button = std::make_shared<ToolbarSlotButton>(&owner, item);
        const lark::Size size = button->image_size();
        const lark::Point centre =
            detail::skin_position(path + "/toolbar/slots/slot-" + std::to_string(slot), true);
        button->set_position({centre.x - size.width / 2, centre.y - size.height / 2});
        button->set_on_click([this, item] { on_toolbar_button(item); });
        create_tooltip(*button, detail::skin_text(kToolbarTexts + item->id()));
        toolbar[slot] = std::move(button);
        set_item_visible(*item, false);
    }

    void consume_toolbar_item(const ItemPtr& item) {
        for (auto& slot : toolbar)
            if (slot && slot->item()->id() == item->id())
                slot.reset();
        used.insert(item->id());
        set_item_visible(*item, false);
    }

    void on_toolbar_button(const ItemPtr& item) {
        if (state != kRunning)
            return;
        if (!taken) {
            taken = item;
            set_cursor(item->id());
            return;
        }
        if (taken->id() == item->id())
            return;
        if (!descriptor().generated_item(taken->id(), item->id()).empty()) {
            combine_taken = taken;
            combine_clicked = item;
            set_cursor(kCursorNormal);
        }
        taken.reset();
    }

    void combine() {
        const std::string result = descriptor().generated_item(combine_taken->id(), combine_clicked->id());
        consume_toolbar_item(combine_taken);
        consume_toolbar_item(combine_clicked);
        combine_taken.reset();
        combine_clicked.reset();
        if (result.empty())
            return;
        ItemPtr item = make_toolbar_item(result);
        items.push_back(item);
        put_to_toolbar(item, false);
    }

    // ---- Item actions ------------------------------------------------------------------------
    void run_item_actions(const core::ExpeditionItem& record) {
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
                case core::kActionAnimationToXY:
                    animate_to_xy(*static_cast<const core::ExpeditionItemActionAnimationToXY*>(data));
                    break;
                case core::kActionShowItems:
                    for_each_item(static_cast<const core::ExpeditionItemActionShowItems*>(data)->item_ids,
                                  [](ExpeditionItemProperty& flags) { flags.set_enabled(true); });
                    break;
                case core::kActionHideItems:
                    for_each_item(static_cast<const core::ExpeditionItemActionHideItems*>(data)->item_ids,
                                  [](ExpeditionItemProperty& flags) { flags.set_enabled(false); });
                    break;
                case core::kActionShowEffect:
                    show_effect(static_cast<const core::ExpeditionItemActionShowEffect*>(data)->effect_id);
                    break;
                case core::kActionHideEffect:
                    hidden_effects.insert(
                        static_cast<const core::ExpeditionItemActionHideEffect*>(data)->effect_id);
                    break;
                case core::kActionSetTransparent:
                case core::kActionResetTransparent: {
                    const bool on = action.id == core::kActionSetTransparent;
                    for_each_item(
                        static_cast<const core::ExpeditionItemActionResetTransparent*>(data)->item_ids,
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
    void for_each_item(const std::vector<std::string>& ids, F change) {
        for (const std::string& id : ids)
            for (const ItemPtr& item : items)
                if (item->id() == id)
                    if (ExpeditionItemProperty* flags = flags_of(*item))
                        change(*flags);
    }

    void shift_clock(float value) {
        clock_elapsed = std::clamp(clock_elapsed - value, 0.0f, std::max(clock_total, 0.0f));
        if (clock->has_animation())
            clock->seek(clock_elapsed);
        tutorial_action(value > 0 ? "expedition-inc-time" : "expedition-dec-time");
    }

    void add_money(float value) {
        campaign().change_money(static_cast<std::int32_t>(value));
        if (value > 0)
            tutorial_action("expedition-inc-money");
    }

    void animate_to_xy(const core::ExpeditionItemActionAnimationToXY& action) {
        ItemPtr item = find_item(action.item_id);
        if (!item)
            return;
        set_item_visible(*item, false);
        const ItemVisualProperty* visual = visual_of(*item);
        const boost::shared_ptr<Lark::Image> picture = visual ? visual->picture() : nullptr;
        const int w = picture ? picture->GetWidth() : 0, h = picture ? picture->GetHeight() : 0;
        const logic::Point2f at = item->position();
        const FloatPoint start{at.x + w / 2, at.y + h / 2};
        const FloatPoint end{start.x + (action.x - at.x), start.y + (action.y - at.y)};
        // A move without time arrives at once.
        const float time = action.play_time > 0.0f ? action.play_time : 1e-6f;
        const FloatPoint velocity{(action.x - at.x) / time, (action.y - at.y) / time};
        auto renderer = std::make_shared<AnimationSpotRenderer>(
            picture, start, 0.0f, velocity, FloatPoint{}, 0.0f, time, false, kRendererLayer, false, true);
        renderer->set_hide_when_stopped(false);
        moving[action.item_id] = MovingItem{action.hide_on_stop, std::move(renderer), end};
    }

    std::shared_ptr<AnimationSpotRenderer> make_effect_renderer(const std::string& id) {
        const std::string effect_path = kEffectsPath + "/" + id;
        const boost::shared_ptr<Lark::Image> image = sheet_at(effect_path);
        const float time = (image ? image->mNumRows : 1) / kEffectFramesPerSecond;
        const bool loop = detail::skin_bool(effect_path, "loop", false);
        const lark::Point at = detail::skin_position(effect_path, true);
        auto renderer = std::make_shared<AnimationSpotRenderer>(
            image, FloatPoint{static_cast<float>(at.x), static_cast<float>(at.y)}, 0.0f, FloatPoint{},
            FloatPoint{}, 0.0f, time, true, kRendererLayer, loop, true);
        renderer->set_finish_condition([this, id] { return hidden_effects.count(id) != 0; });
        return renderer;
    }

    void show_effect(const std::string& id) { effects[id] = make_effect_renderer(id); }

    // ---- Sparkles and animations -------------------------------------------------------------
    void sparkle_item(const ItemPtr& item) {
        for (const auto& slot : toolbar)
            if (slot && slot->item() == item) {
                slot->highlight();
                return;
            }
        const ItemVisualProperty* visual = visual_of(*item);
        if (!visual || !visual->picture())
            return;
        const logic::Point2f at = item->position();
        add_sparkles(*visual->picture(), at.x, at.y, renderers);
    }

    // A hint's sparkles along an item: a toolbar item's button plays them, a scene item's are
    // kept by item.
    void hint_sparkle(const ItemPtr& item) {
        const std::size_t before = renderers.size();
        sparkle_item(item);
        if (renderers.size() == before)
            return;
        std::vector<std::weak_ptr<BasicRenderer>>& own = hint_sparkles[item];
        for (auto it = std::next(renderers.begin(), static_cast<std::ptrdiff_t>(before));
             it != renderers.end(); ++it)
            own.push_back(*it);
    }

    // Takes away the hint's sparkles of every item no longer in the scene (taken, used, hidden or
    // moving away), and forgets those that have ended.
    void drop_hint_sparkles_of_gone_items() {
        for (auto it = hint_sparkles.begin(); it != hint_sparkles.end();) {
            std::vector<std::weak_ptr<BasicRenderer>>& own = it->second;
            own.erase(
                std::remove_if(own.begin(), own.end(),
                               [](const std::weak_ptr<BasicRenderer>& sparkle) { return sparkle.expired(); }),
                own.end());
            if (!own.empty() && item_visible(*it->first)) {
                ++it;
                continue;
            }
            for (const std::weak_ptr<BasicRenderer>& sparkle : own)
                if (const std::shared_ptr<BasicRenderer> shown = sparkle.lock())
                    renderers.remove(shown);
            it = hint_sparkles.erase(it);
        }
    }

    void update_animations(float dt) {
        drop_hint_sparkles_of_gone_items();
        for (auto it = renderers.begin(); it != renderers.end();)
            it = step_renderer(**it, dt) ? renderers.erase(it) : std::next(it);
        for (auto it = effects.begin(); it != effects.end();)
            it = step_renderer(*it->second, dt) ? effects.erase(it) : std::next(it);
        std::vector<std::pair<std::string, FloatPoint>> arrived;
        for (auto it = moving.begin(); it != moving.end();) {
            if (!step_renderer(*it->second.renderer, dt)) {
                ++it;
                continue;
            }
            if (!it->second.hide_on_stop)
                arrived.emplace_back(it->first, it->second.end);
            it = moving.erase(it);
        }
        for (const auto& [id, centre] : arrived) {
            ItemPtr item = find_item(id);
            if (!item)
                continue;
            const ItemVisualProperty* visual = visual_of(*item);
            const boost::shared_ptr<Lark::Image> picture = visual ? visual->picture() : nullptr;
            const auto [x, y] = moved_item_position(centre.x, centre.y, picture ? picture->GetWidth() : 0,
                                                    picture ? picture->GetHeight() : 0);
            item->set_position({static_cast<float>(x), static_cast<float>(y)});
            set_item_visible(*item, true);
        }
        hidden_effects.clear();
    }

    // ---- Clock, money, hint ------------------------------------------------------------------
    void update_money() {
        money->set_text(detail::decimal(campaign().money()));
        if (money_box.width <= 0 || money_box.height <= 0) {
            money->set_dimensions(money->text_size());
            money->set_centered();
        }
        // The text is drawn as wide as its spot: the spot takes the new text's size.
        money->spot().set_dimensions(money->text_size());
        refresh_hint_button();
    }

    void refresh_hint_button() {
        if (recharge == 0.0f)
            hint->set_enabled(campaign().money() >= descriptor().hint_cost());
    }

    // Items may share an id (a request may ask for two cups): an id is visible while any of
    // its items is.
    bool any_visible(const std::string& id) const {
        return std::any_of(items.begin(), items.end(),
                           [&](const ItemPtr& item) { return item->id() == id && item_visible(*item); });
    }
    // The first item of the id in the scene, else the one on the toolbar; none while the id is
    // neither (a hidden or used item has no place the player could be shown).
    ItemPtr shown_item(const std::string& id) const {
        for (const ItemPtr& item : items)
            if (item->id() == id && item_visible(*item))
                return item;
        for (const auto& slot : toolbar)
            if (slot && slot->item()->id() == id)
                return slot->item();
        return nullptr;
    }

    // Whether the scene is as the condition asks; `taken` names an item that counts as visible
    // while it lies on the toolbar.
    bool condition_holds(const core::ExpeditionItemHelpCondition& condition,
                         const std::string& taken = std::string()) const {
        for (unsigned i = 0; i < condition.n_invisible_items(); ++i)
            if (any_visible(condition.invisible_item(i)))
                return false;
        for (unsigned i = 0; i < condition.n_visible_items(); ++i) {
            const std::string& id = condition.visible_item(i);
            if (!any_visible(id) && !(id == taken && is_on_toolbar(id)))
                return false;
        }
        for (const std::string& id : condition.active_items_on_toolbar())
            if (!is_on_toolbar(id))
                return false;
        for (const std::string& id : condition.used_active_items())
            if (!used.count(id))
                return false;
        return true;
    }

    bool in_play(const std::string& id) const {
        return find_item(id) && (is_on_toolbar(id) || any_visible(id));
    }

    // A goal that a current order asks for keeps its hint conditions while it is still hidden:
    // they point at what brings it out (the place to use an item, the parts to combine).
    const core::ExpeditionItemHelpCondition* matching_hint_condition(const std::string& id) const {
        if (!in_play(id) && !(find_item(id) && find_order_of_item(id) >= 0))
            return nullptr;
        const core::ExpeditionDescriptor& d = descriptor();
        for (unsigned i = 0; i < d.n_hint_conditions(id); ++i)
            if (condition_holds(d.hint_condition(id, i)))
                return &d.hint_condition(id, i);
        return nullptr;
    }

    void use_hint() {
        // The player has just done what the reminder asks: it waits its whole time again.
        reminder = use_hint_time_value.value();
        screens().clear_system_balloons();
        const core::ExpeditionDescriptor& d = descriptor();
        std::multimap<std::string, core::ExpeditionItemHelpCondition> candidates;
        std::vector<std::string> hinted(d.n_hint_items());
        d.hint_items(hinted.data(), static_cast<unsigned>(hinted.size()));
        for (const std::string& id : hinted) {
            const core::ExpeditionItemHelpCondition* condition = matching_hint_condition(id);
            if (!condition)
                continue;
            if (is_requested(id) && find_order_of_item(id) < 0)
                continue;
            candidates.emplace(id, *condition);
        }
        for (const auto& [index, button] : orders)
            for (const std::string& id : remaining[index]) {
                if (!in_play(id))
                    continue;
                core::ExpeditionItemHelpCondition made(id);
                made.set_highlight_items(core::ExpeditionItemHelpCondition::Names{id});
                made.set_recharge_time(default_hint_recharge_value.value());
                candidates.emplace(id, std::move(made));
            }
        if (candidates.empty()) {
            log_game.record() << "Conditions is empty. No one condition used" << std::endl;
            say_no_hint();
            return;
        }
        const int index = hint_candidate_index(platform::rand(), static_cast<int>(candidates.size()));
        const core::ExpeditionItemHelpCondition& chosen = std::next(candidates.begin(), index)->second;
        log_game.record() << "Using condition: " << chosen << std::endl;
        bool hint_used = false;
        if (!chosen.help_id().empty() && find_item(chosen.item_id())) {
            screens().show_system_balloon(chosen.help_id());
            cursor_on_top();
            hint_used = true;
        }
        for (const std::string& id : chosen.highlight_items())
            if (ItemPtr item = shown_item(id)) {
                hint_sparkle(item);
                hint_used = true;
            }
        if (!hint_used) {
            say_no_hint();
            return;
        }
        hint->set_enabled(false);
        recharge = chosen.recharge_time();
        campaign().change_money(-d.hint_cost());
        update_money();
    }

    // A press that finds nothing to show costs nothing; the balloon tells the player so.
    void say_no_hint() {
        screens().show_system_balloon(kNoHintBalloon);
        cursor_on_top();
    }

    void end_game(bool complete) {
        log_game.record() << (complete ? "Expedition is over (complete)" : "Expedition is over (failed)")
                          << std::endl;
        state = complete ? kComplete : kFailed;
        // The game's balloons (the use-hint reminder, an item's help) speak of a search that is
        // over: they would stay on, half hidden by the result dialog. So would the answers to the
        // last clicks, a wrong pick's puff and an item's sparkles of leaving, frozen there, as the
        // game is no longer updated.
        screens().clear_system_balloons();
        particles.clear();
        renderers.clear();
        hint_sparkles.clear();
        for (const auto& slot : toolbar)
            if (slot)
                slot->drop_sparkles();
        const std::function<void()>& done = complete ? on_complete : on_failed;
        if (done)
            done();
    }

    void update(float dt) {
        if (state != kRunning)
            return;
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
                reminder = use_hint_time_value.value();
                screens().show_system_balloon(kUseHintBalloon);
                cursor_on_top();
            }
        }
        if (combine_taken && combine_clicked)
            combine();
        close_balloons_without_cause();
        update_animations(dt);
        for (const auto& slot : toolbar)
            if (slot)
                slot->update(dt);
        particles.update(dt);
        clock->update(dt);
        if (clock_total > 0.0f)
            clock_elapsed = std::min(clock_elapsed + dt, clock_total);
        sounds->update(dt);
        cursor->set_cursor_position(mouse_position());
        cursor->update(dt);
        for (auto it = infos.begin(); it != infos.end();) {
            (*it)->update(dt);
            it = (*it)->phase() == AlphaAnimatedStringSpot::kFinished ? infos.erase(it) : std::next(it);
        }
        owner.mark_dirty();
        // A level time of 0 or less sets no limit: such a game ends only by its orders.
        if (clock_total <= 0.0f || clock_elapsed < clock_total)
            return;
        end_game(false);
    }

    // ---- Drawing -----------------------------------------------------------------------------
    void draw(Lark::Graphics* g) {
        background.draw(g);
        for (const ItemPtr& item : items) {
            if (item_visible(*item)) {
                const ItemVisualProperty* visual = visual_of(*item);
                if (visual && visual->picture()) {
                    const logic::Point2f at = item->position();
                    g->DrawImage(visual->picture().get(), static_cast<int>(at.x), static_cast<int>(at.y));
                }
            } else if (auto it = moving.find(item->id()); it != moving.end()) {
                it->second.renderer->draw(*g);
            }
        }
        for (const auto& renderer : renderers)
            renderer->draw(*g);
        for (const auto& [id, effect] : effects)
            effect->draw(*g);
        particles.draw(*g);
        for (const auto& info : infos)
            info->draw(g);
        if (draw_fps_value.value()) {
            if (auto font = detail::skin_font("goal"))
                g->SetFont(font);
            g->SetColor(Lark::Color(255, 255, 255, 255));
            std::ostringstream text;
            text << "Fps: " << screens().get_app_fps();
            const std::string narrow = text.str();
            g->DrawString(std::wstring(narrow.begin(), narrow.end()), 20, 20);
        }
    }
};

ExpeditionGameControl::ExpeditionGameControl(GameScreensContext& context, ostra::lark::Control* parent,
                                             const std::string& skin_path)
    : Control(parent, std::string(), std::string()),
      impl_(std::make_unique<Impl>(*this, parent, context, skin_path)) {
    Impl& d = *impl_;
    const int number = detail::expedition_number_setting();
    d.expedition_index = number == -1 ? campaign_of(*context.session).levelset() : number;
    d.build_controls();
    d.setup_clock();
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

void ExpeditionGameControl::start() {
    Impl& d = *impl_;
    // Without its parties' items the expedition has nothing to find and cannot be won.
    d.descriptor().require_parties();
    // A new game starts from an empty toolbar and an empty scene of effects.
    for (auto& slot : d.toolbar)
        slot.reset();
    d.taken.reset();
    d.combine_taken.reset();
    d.combine_clicked.reset();
    d.renderers.clear();
    d.hint_sparkles.clear();
    d.effects.clear();
    d.hidden_effects.clear();
    d.moving.clear();
    d.infos.clear();
    d.used.clear();
    d.help_shown.clear();
    d.particles.clear();
    d.cursor->set_dimensions(get_dimensions());
    d.place_party_items();
    d.build_requests();
    d.setup_clock();
    d.rebuild_current_orders();
    d.start_clock();
    d.update_money();
    d.layout_order_slots();
    const std::string& sounds = d.descriptor().sounds_file();
    if (!sounds.empty())
        d.sounds->load(detail::data_path(sounds));
    d.cursor_on_top();
    const std::string& effect = d.descriptor().visible_effect_id();
    if (!effect.empty())
        d.show_effect(effect);
}

void ExpeditionGameControl::update(float dt) {
    impl_->update(dt);
}

void ExpeditionGameControl::show_cursor() {
    Impl& d = *impl_;
    d.cursor->set_visible(true);
    d.cursor_shown = true;
    if (d.screens().cursor() != kCursorKindNone)
        d.screens().override_cursor(false);
}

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

ostra::lark::EventHandled ExpeditionGameControl::handle_event(const ostra::lark::events::Event& event) {
    Impl& d = *impl_;
    if (d.state != kRunning)
        return false;
    if (const auto* key = as<lark::KeyPressEvent>(event)) {
        if (event.handled_by() || !debug_keys_value.value() || key->key_code() != kKeyS)
            return false;
        if (d.on_complete)
            d.on_complete();
        return true;
    }
    if (const auto* press = as<lark::SelectPressEvent>(event)) {
        if (event.handled_by())
            return false;
        const lark::Point point = press->position();
        if (d.on_panel(point))
            return false;
        d.reminder = use_hint_time_value.value();
        bool handled = false;
        if (ItemPtr item = d.picker ? d.picker->items_at(point.x, point.y) : nullptr) {
            d.click_item(item, point);
            handled = true;
        } else {
            d.show_wrong_pick(point);
        }
        d.set_cursor(kCursorNormal);
        d.taken.reset();
        return handled;
    }
    if (const auto* move = as<lark::PositionEvent>(event)) {
        bool handled = false;
        if (!d.taken) {
            const lark::Point point = move->position();
            if (ItemPtr item = d.picker ? d.picker->items_at(point.x, point.y) : nullptr) {
                d.hover_item(*item);
                handled = true;
            } else {
                d.set_cursor(kCursorNormal);
            }
        }
        if (!event.handled_by())
            show_cursor();
        else if (!d.taken)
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
    return impl_->expedition_index;
}

std::vector<std::string> ExpeditionGameControl::toolbar() const {
    std::vector<std::string> out;
    for (const auto& slot : impl_->toolbar)
        out.push_back(slot ? slot->item()->id() : std::string());
    return out;
}

ostra::lark::BasicButton* ExpeditionGameControl::toolbar_button(int slot) const {
    return slot >= 0 && slot < kToolbarSlots ? impl_->toolbar[slot].get() : nullptr;
}

std::string ExpeditionGameControl::taken_item() const {
    return impl_->taken ? impl_->taken->id() : std::string();
}

std::map<int, std::vector<std::string>> ExpeditionGameControl::remaining_requests() const {
    return impl_->remaining;
}

std::vector<int> ExpeditionGameControl::current_orders() const {
    std::vector<int> out;
    for (const auto& [index, button] : impl_->orders)
        out.push_back(index);
    return out;
}

std::wstring ExpeditionGameControl::order_label(int request) const {
    auto it = impl_->order_labels.find(request);
    return it == impl_->order_labels.end() ? std::wstring() : it->second;
}

bool ExpeditionGameControl::is_item_visible(const std::string& id) const {
    ItemPtr item = impl_->find_item(id);
    return item && item_visible(*item);
}

ostra::lark::Point ExpeditionGameControl::item_position(const std::string& id) const {
    ItemPtr item = impl_->find_item(id);
    if (!item)
        return {0, 0};
    const logic::Point2f at = item->position();
    return {static_cast<int>(at.x), static_cast<int>(at.y)};
}

std::size_t ExpeditionGameControl::sparkle_count() const {
    return impl_->renderers.size();
}

int ExpeditionGameControl::particle_effect_count() const noexcept {
    return impl_->particles.emitter_count();
}

std::vector<std::string> ExpeditionGameControl::effect_ids() const {
    std::vector<std::string> out;
    for (const auto& [id, effect] : impl_->effects)
        out.push_back(id);
    return out;
}

std::vector<std::string> ExpeditionGameControl::moving_items() const {
    std::vector<std::string> out;
    for (const auto& [id, move] : impl_->moving)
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
    return impl_->money->text();
}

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
    return impl_->clock_elapsed;
}
float ExpeditionGameControl::clock_play_time() const {
    return impl_->clock_total;
}

std::vector<std::string> ExpeditionGameControl::used_items() const {
    return {impl_->used.begin(), impl_->used.end()};
}

}  // namespace ostra::varnwick::gui
