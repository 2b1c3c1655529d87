/*
 * Joins a running level to what the player sees and clicks: an inner object serves the game core
 * as its view, its shop places and its device buttons, and owns the core, the scene, the desk
 * controls and the interface. Preparing a level makes the core call back, first to empty the scene
 * and then to fill it with renderers. Later the core reports sales, moods and selections through
 * the view calls, which turn into messages, coins and markers. Input goes the other way, from the
 * widget's event handler into the core. The public methods mostly forward to that inner object.
 */
#include "game/desktop/game_desktop.h"

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "base/foundation/exception.h"
#include "base/foundation/text.h"
#include "base/properties/config_registry.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/media/sounds.h"
#include "framework/gui/buttons.h"
#include "framework/gui/skin.h"
#include "framework/gui/tooltip.h"
#include "game/controls/item_tooltip.h"
#include "game/controls/tutorial_viewer.h"
#include "game/core/bonuses_settings.h"
#include "game/core/campaign_player.h"
#include "game/core/item_descriptor.h"
#include "game/core/names.h"
#include "game/core/profile.h"
#include "game/core/session.h"
#include "game/desktop/desktop_bonus_controller.h"
#include "game/desktop/desktop_scene.h"
#include "game/desktop/simple_desktop_controls.h"
#include "game/desktop/wave_movers.h"
#include "game/floor/obstacles_grid.h"
#include "game/logic/customer.h"
#include "game/logic/game.h"
#include "game/logic/items.h"
#include "game/logic/subject.h"
#include "game/logic/waves.h"
#include "game/scene/bonuses_renderer.h"
#include "game/scene/coin_renderer.h"
#include "game/scene/desktop_shop_renderer.h"
#include "game/scene/effect_renderers.h"
#include "game/scene/interface.h"
#include "game/scene/item_visual.h"
#include "game/scene/movable_text_renderer.h"
#include "game/scene/selection_renderers.h"
#include "game/scene/subject_renderer.h"

namespace ostra::varnwick::gui {

namespace {

// Layer numbers handed to the scene's renderers. A customer gets 30 plus the place, so place 2
// stands on layer 32; the coffee picture at 300 lies between those and the staff at 500 and 505.
constexpr int kSellerLayer = 500;
constexpr int kAssistantLayer = 505;
constexpr int kCustomerLayer = 30;
constexpr int kCoffeeLayer = 300;
// Size reported for a character that has no picture at all, so that code asking for its rectangle
// still gets a usable area.
constexpr int kStandInWidth = 40;
constexpr int kStandInHeight = 80;
// How far at least the word over goods no order asks for rises.
constexpr int kNotOrderedRise = 60;

ostra::lark::Skin* common_skin() {
    return ostra::lark::Skin::common_skin();
}

// A character drawn as one picture standing on its position, when no animation chooser is given.
class StandInAnimation : public SubjectAnimationActionController {
public:
    // The subject is held weakly, so this animation does not keep a character alive after the game
    // has let go of it.
    StandInAnimation(std::weak_ptr<logic::Subject> subject, boost::shared_ptr<Lark::Image> image)
        : subject_(std::move(subject)), image_(std::move(image)) {}
    void update(float) override {}
    void draw(Lark::Graphics& g) override {
        if (!image_)
            return;
        const IntRect r = get_rect();
        g.DrawImage(image_, r.left, r.top);
    }
    // The subject's position is the middle of the bottom edge. With the subject at (200, 300) and
    // a picture 41 by 80, the rectangle is {180, 220, 221, 300}: the right edge is counted from
    // the left one, so an odd width loses no pixel to the halving. A subject that is gone gives an
    // empty rectangle.
    IntRect get_rect() const override {
        const auto subject = subject_.lock();
        if (!subject)
            return {};
        const int x = static_cast<int>(subject->position().x);
        const int y = static_cast<int>(subject->position().y);
        const int w = image_ ? image_->GetWidth() : kStandInWidth;
        const int h = image_ ? image_->GetHeight() : kStandInHeight;
        return {x - w / 2, y - h, x - w / 2 + w, y};
    }

private:
    std::weak_ptr<logic::Subject> subject_;
    boost::shared_ptr<Lark::Image> image_;
};

// "%shop_id%" of the obstacles maps' paths.
ostra::Substitutions shop_substitution(const std::string& shop_id) {
    ostra::Substitutions subs;
    subs.set("%shop_id%", shop_id);
    return subs;
}

// The 32-bit pixels of an image, row after row; empty when it cannot be read.
std::vector<std::uint32_t> image_pixels(Lark::Image& image) {
    const int width = image.GetWidth(), height = image.GetHeight();
    std::vector<std::uint32_t> pixels;
    if (width < 1 || height < 1)
        return pixels;
    // The lock has to last until the rows are copied; it is released when the function returns,
    // after the pixels have their own storage.
    Lark::Image::Lock lock(image, Lark::Rect(0, 0, width, height), Lark::Image::kLockRead);
    if (!lock.IsLocked())
        return pixels;
    // Widening the width before the multiplication keeps the pixel count from being computed in
    // int.
    pixels.resize(static_cast<std::size_t>(width) * height);
    // Rows are fetched one at a time through the lock, so nothing here depends on how the image
    // lays out its rows in memory; the result is tightly packed, with pixel (x, y) at y * width +
    // x.
    for (int y = 0; y < height; ++y)
        std::copy_n(lock.Row(y), width, pixels.begin() + static_cast<std::ptrdiff_t>(y) * width);
    return pixels;
}

// The assistants' grid: the common skin's map, with the rectangle of the shop's bought
// shop-items-quantity upgrade blocked (its in-game picture stands there on the floor).
void build_assistant_grid(ObstaclesGrid& grid, core::Session& session) {
    // The upgrade's kind number, used both to ask the campaign for its bought level and to build
    // the name of its picture.
    constexpr int kShopItemsQuantity = 10;
    ostra::lark::Skin* skin = common_skin();
    const std::string& shop = session.current_shop();
    const auto map = skin ? skin->image_from_path_attribute("root/game/assistant-obstacles-map",
                                                            shop_substitution(shop), true)
                          : boost::shared_ptr<Lark::Image>();
    // Without a skin the map is null as well, so both cases end here instead of reaching the
    // dereference below.
    if (!map)
        OSTRA_THROW_RUNTIME("Attempt to load non-existent obstacles map");
    // This is a copy of the map's pixels, so blocking the upgrade's rectangle below changes this
    // grid alone and leaves the skin's image as it was.
    std::vector<std::uint32_t> pixels = image_pixels(*map);
    const auto profile = session.profile();
    const auto campaign = profile ? profile->get_property<core::CampaignPlayer>() : nullptr;
    // Stays -1 when there is no profile or no campaign, which reads the same as an upgrade that
    // was not bought: nothing gets stamped.
    const int upgrade = campaign ? campaign->bonus_level(shop, kShopItemsQuantity) : -1;
    ostra::lark::Skin* language = ostra::lark::Skin::language_skin();
    // The pixels must be there before stamping, because the stamp is written straight through
    // their data pointer.
    if (upgrade >= 0 && language && !pixels.empty()) {
        const std::string path =
            std::string("root/bonuses/bonus-images/") + core::bonus_kind_name(kShopItemsQuantity) + "-ingame";
        ostra::Substitutions subs;
        subs.set("%upgrade-number%", upgrade);
        // This key is spelled with a hyphen, while the obstacles maps' paths use "%shop_id%" with
        // an underscore. The two sets of substitutions are not interchangeable.
        subs.set("%shop-id%", shop);
        // The floor's picture of the upgrade, whose absence its renderer tells the player: the
        // grid goes without it.
        if (const auto stamp = language->optional_image_from_path_attribute(path, subs)) {
            // The place is looked up per shop under the picture's own path, and is handed on as
            // the centre of the blocked rectangle, not its corner.
            const auto centre = language->position(path + "/" + shop);
            stamp_obstacle(pixels.data(), map->GetWidth(), map->GetHeight(), stamp->GetWidth(),
                           stamp->GetHeight(), centre.x, centre.y);
        }
    }
    // When the pixels could not be read the builder gets a null pointer along with the map's real
    // dimensions, so it still knows the size of the floor.
    build_obstacles_grid(grid, pixels.empty() ? nullptr : pixels.data(), map->GetWidth(), map->GetHeight(),
                         obstacle_cell_size());
}

// A grid from the image of a skin path as it is.
void build_skin_grid(ObstaclesGrid& grid, ostra::lark::Skin* skin, const std::string& path,
                     const std::string& shop) {
    // Unlike the assistants' grid, a null map raises no error here; the null image is passed on to
    // the grid builder.
    const auto map = skin ? skin->image_from_path_attribute(path, shop_substitution(shop))
                          : boost::shared_ptr<Lark::Image>();
    build_obstacles_grid(grid, map.get(), obstacle_cell_size());
}

// Does nothing when there is no common skin or when the path names no sound, so callers need not
// check first.
void play_skin_sound(const std::string& path) {
    ostra::lark::Skin* skin = common_skin();
    if (!skin)
        return;
    const std::string name = skin->path(path);
    if (!name.empty())
        ostra::lark::play_sound(name, false, false);
}

}  // namespace

// One object plays three roles for the core and the bonus controller, which both receive it by
// reference. The order of the members matters: the grids, the controls and the scene are declared
// before the core, so they exist when it is built and outlive it on destruction, and the bonus
// controller, which refers to the core, comes last of these.
struct GameDesktop::Impl_ : DesktopView, ShopPlaces, DeviceButtons {
    GameDesktop& owner;
    core::Session& session_;
    // Kept for the desktop's whole life, since the places, pictures and animations are asked for
    // later. Its controls member is the exception: the constructor moves it out, so use the
    // controls member below instead.
    GameDesktopSetup setup;
    // The obstacles grids the wave controllers walk over (with `obstacle_maps`).
    ObstaclesGrid assistant_grid;
    ObstaclesGrid customer_grid;
    ObstaclesGrid seller_grid;
    // The controls given in the set-up, or the simple ones over the set-up's floor when none were
    // given.
    std::unique_ptr<DesktopControls> controls;
    Interface hud;
    // The hovered item's description beside it.
    ItemTooltip item_tooltip;
    ostra::lark::ImagePushButton recycle_bin;
    DesktopScene scene;
    DesktopCore core;
    DesktopBonusController bonuses;
    // Keyed by the bonus kind. The button and its centre are stored together by make_button, so a
    // kind found in one map is found in the other.
    std::map<int, std::unique_ptr<ostra::lark::ImagePushButton>> device_buttons;
    std::map<int, IntPoint> device_points;

    // The renderers from here to the shop renderer are null until the first level is prepared,
    // which is why the view calls below test them before use. Each further level replaces them
    // with new ones.
    std::shared_ptr<MovableTextRenderer> messages;
    std::shared_ptr<ParticlesRenderer> particles;
    std::shared_ptr<ActiveAssistantRenderer> active_assistant;
    std::shared_ptr<ActiveCustomerRenderer> active_customer;
    std::shared_ptr<EffectRenderer> effects;
    std::shared_ptr<SubjectTargetsRenderer> targets;
    std::shared_ptr<DesktopShopRenderer> shop_renderer;
    // Finds a character's renderer by the character's address. The key serves for comparison and
    // is not dereferenced; the renderer is held weakly, so every lookup has to lock it and cope
    // with one that has gone.
    std::map<const logic::Subject*, std::weak_ptr<SubjectRenderer>> subjects;
    // The number of shop items at the last pass of give_items_pictures; zero makes the next pass
    // run as soon as the shop holds anything.
    std::size_t shop_items_seen = 0;

    // With obstacle maps on, the movers are made from the addresses of the three grids while these
    // are still empty. The grids must therefore be filled in place later, as the build functions
    // do, and not swapped for other objects. The set-up's own movers are used when the maps are
    // off.
    Impl_(GameDesktop& desktop, core::Session& session, GameDesktopSetup given)
        : owner(desktop),
          session_(session),
          setup(std::move(given)),
          controls(setup.controls ? std::move(setup.controls) : make_simple_desktop_controls(setup.floor)),
          hud(&desktop, session),
          item_tooltip(desktop),
          recycle_bin(&desktop, "root/game/desktop/recycle-bin", ostra::lark::kLangPropertyManagerId),
          scene([this](const std::string& path) { return image(path); }),
          core(session, *this, *this,
               setup.obstacle_maps ? make_wave_movers(&seller_grid, &assistant_grid, &customer_grid)
                                   : setup.movers,
               setup.settings, setup.common_properties, setup.language_properties),
          bonuses(core, *this, *this, *this) {
        // The place queries below dereference this pointer without a test, so its absence has to
        // stop the construction here.
        if (!setup.places)
            OSTRA_THROW_RUNTIME("The game desktop needs the shop's places");
        hud.set_position({0, 0});
        recycle_bin.set_on_click([this] { core.on_recycle_bin_clicked(); });
        // Starts disabled; the core switches it through set_recycle_bin_enabled, and
        // shown_recycle_bin reports no rectangle while it is off.
        recycle_bin.set_enabled(false);
        // The core and the bonus controller need each other. The controller takes the core in its
        // constructor, so the way back is closed here with callbacks, once both exist.
        core.set_bonus_receiver(
            [this](const logic::GameAction* actions, unsigned n) { bonuses.on_game_actions(actions, n); });
        core.set_bonus_update([this](float dt) { bonuses.update(dt); });
        // These two grids are built once, for the shop that is current when the desktop is made.
        // The seller's grid is instead rebuilt for each level in level_preparing.
        if (setup.obstacle_maps) {
            build_assistant_grid(assistant_grid, session_);
            build_skin_grid(customer_grid, common_skin(), "root/game/customer-obstacles-map",
                            session_.current_shop());
        }
    }

    // The seller's grid, built when the level is prepared.
    void build_seller_grid() {
        // The seller's map is taken from the language skin, while the assistants' and customers'
        // maps come from the common one.
        if (setup.obstacle_maps)
            build_skin_grid(seller_grid, ostra::lark::Skin::language_skin(), "root/game/seller-obstacles-map",
                            session_.current_shop());
    }

    // The session's tutorial view follows the level's game; an empty view is left alone.
    void hand_game_to_tutorial(logic::Game* game) {
        if (const auto view = std::dynamic_pointer_cast<TutorialViewerController>(session_.tutorial_view()))
            view->set_current_game(game);
    }
    // The view forgets the game when it is still this level's.
    void take_game_from_tutorial() {
        // Comparing the game's address keeps this desktop from detaching a view that has meanwhile
        // been given another game. It needs the core's game to be still there, so it has to run
        // before the core is torn down.
        if (const auto view = std::dynamic_pointer_cast<TutorialViewerController>(session_.tutorial_view()))
            if (view->current_game() == &core.game())
                view->set_current_game(nullptr);
    }

    // Every shop item without a picture gets one (once per change of the shop's item count).
    void give_items_pictures() {
        const auto shop = core.game().shop();
        // This is called on every update, so the count check keeps the usual frame cheap. When a
        // shop goes from 12 items to 13, all 13 are walked once and the ones that already have a
        // picture are skipped.
        if (!setup.item_visuals || !shop || shop->items().size() == shop_items_seen)
            return;
        shop_items_seen = shop->items().size();
        for (const auto& item : shop->items())
            if (item && !item->property<ItemVisualProperty>())
                setup.item_visuals(*item);
    }

    // The scene gets its sprites through here. A picture source in the set-up replaces the skin
    // completely: its answer is returned even when it is null, with no second try in the skin.
    boost::shared_ptr<Lark::Image> image(const std::string& path) {
        if (setup.images)
            return setup.images(path);
        ostra::lark::Skin* skin = common_skin();
        return skin ? skin->required_image(path, "a sprite of the level") : boost::shared_ptr<Lark::Image>();
    }

    // ---- ShopPlaces: the trade hall's places; the payments' points come from the trade desk.
    IntPoint right_slot_position(unsigned n) override { return setup.places->right_slot_position(n); }
    IntPoint left_slot_position(unsigned n) override { return setup.places->left_slot_position(n); }
    IntPoint recycle_bin_position() override { return setup.places->recycle_bin_position(); }
    IntPoint seller_parking_position() override { return setup.places->seller_parking_position(); }
    IntPoint assistant_parking_position(unsigned i) override {
        return setup.places->assistant_parking_position(i);
    }
    IntPoint slot_position(unsigned n) override { return controls->slot_position(n); }

    // ---- DeviceButtons.
    void make_button(int kind, unsigned upgrade, std::function<void()> on_click) override {
        // Without a common skin the button is still made and registered, but has no pictures and
        // its centre stays at (0, 0).
        auto button =
            std::make_unique<ostra::lark::ImagePushButton>(&owner, "", ostra::lark::kLangPropertyManagerId);
        IntPoint centre{};
        if (ostra::lark::Skin* skin = common_skin()) {
            const DeviceButtonLook look = device_button_look(*skin, kind, upgrade, session_.current_shop());
            const auto& normal = look.normal;
            // The normal picture also serves the active and selected states, so of the four states
            // just the disabled one can look different.
            button->set_normal_image(normal);
            button->set_active_image(normal);
            button->set_selected_image(normal);
            button->set_disabled_image(look.disabled);
            centre = look.centre;
            if (normal) {
                button->set_dimensions({normal->GetWidth(), normal->GetHeight()});
                // The look gives a centre while a control is placed by its corner. A picture 51 by
                // 41 centred on (400, 300) puts the button at (375, 280).
                button->set_position({centre.x - normal->GetWidth() / 2, centre.y - normal->GetHeight() / 2});
            }
        }
        button->set_on_click([f = std::move(on_click)] { f(); });
        device_points[kind] = centre;
        // Making a button for a kind that already has one replaces it, and the earlier button is
        // destroyed by this assignment.
        device_buttons[kind] = std::move(button);
    }
    void set_enabled(int kind, bool enabled) override {
        if (const auto it = device_buttons.find(kind); it != device_buttons.end())
            it->second->set_enabled(enabled);
    }
    // Gives the centre of the button, not its corner, and (0, 0) for a kind that has no button.
    IntPoint device_position(int kind) override {
        const auto it = device_points.find(kind);
        return it == device_points.end() ? IntPoint{} : it->second;
    }

    // ---- DesktopView.
    void play_sound(const std::string& path) override { play_skin_sound(path); }
    void show_message(const std::string& path) override {
        if (messages)
            messages->show_message(path);
    }
    void show_message_at(const std::string& path, IntPoint from, IntPoint to) override {
        if (messages)
            messages->show_message_at(path, from, to);
    }
    void show_text(const std::wstring& text, IntPoint from, IntPoint to) override {
        if (messages)
            messages->show_text(text, from, to);
    }
    void start_effect(const std::string& path) override {
        if (particles)
            particles->start_effect(path);
    }
    bool messages_moving() const override { return messages && !messages->is_idle(); }
    // The skin may set the limit; 10 stands in both for a missing skin and as the default handed
    // to the lookup.
    int max_coins() override {
        ostra::lark::Skin* skin = common_skin();
        return skin ? skin->int_variator_or("root/coin-renderer", "max_coins", 10) : 10;
    }
    void add_coins(unsigned count, IntPoint from, bool finish_sound) override {
        // With effects off the whole call is dropped, and the finish sound goes with the coins
        // since it hangs on the last one.
        if (!effects_enabled())
            return;
        for (unsigned i = 0; i < count; ++i) {
            auto coin = std::make_shared<CoinRenderer>(
                &owner, FloatPoint{static_cast<float>(from.x), static_cast<float>(from.y)});
            // One sound for the whole batch: of 5 coins just the one with i equal to 4 gets the
            // handler. A count of zero makes no coin and so no sound.
            if (finish_sound && i + 1 == count)
                coin->set_arrival_handler([] { play_skin_sound("root/game/sounds/coin-finish"); });
            scene.add_renderer(coin);
        }
    }
    void start_operate(const std::shared_ptr<logic::Customer>& c) override { controls->start_operate(c); }
    void finish_operate(const std::shared_ptr<logic::Customer>& c) override { controls->finish_operate(c); }
    void show_payment(unsigned slot, const logic::Payment& p) override { controls->show_payment(slot, p); }
    void payment_collected(unsigned slot) override { controls->payment_collected(slot); }
    // The marker may not exist yet while the level is being built, but the controls are told in
    // either case. level_prepared catches up by asking the core for its active customer.
    void set_selected_customer(const std::shared_ptr<logic::Customer>& c) override {
        if (active_customer)
            active_customer->set_target(c);
        controls->set_selected_customer(c);
    }
    // The customer passed in is not used: the marker pulses on whatever target
    // set_selected_customer gave it last.
    void customer_chosen(const std::shared_ptr<logic::Customer>&) override {
        if (active_customer)
            active_customer->pulse();
    }
    void set_active_assistant(const std::shared_ptr<logic::Assistant>& a) override {
        if (active_assistant)
            active_assistant->set_target(a);
        // The walking targets follow the movement controller of the chosen assistant. No
        // assistant, no mover or a mover without such a controller all hand over null, which
        // detaches the numbers from the previous assistant.
        if (targets) {
            SubjectMover* mover = a ? core.mover_of(*a) : nullptr;
            targets->set_controller(mover ? mover->movement_controller() : nullptr);
            targets->refresh();
        }
    }
    void set_recycle_bin_enabled(bool enabled) override { recycle_bin.set_enabled(enabled); }
    void customer_placed(const std::shared_ptr<logic::Customer>& customer, unsigned place) override {
        add_subject(customer, kCustomerLayer + static_cast<int>(place), place);
    }
    // A customer without a living renderer is passed over quietly.
    void customer_seated(const std::shared_ptr<logic::Customer>& customer, int layer) override {
        if (const auto it = subjects.find(customer.get()); it != subjects.end())
            if (const auto renderer = it->second.lock())
                renderer->set_layer(layer);
    }
    // Entering with a null item counts as leaving: the interface and the tooltip are cleared. The
    // controls get the arguments unchanged in both cases.
    void item_hovered(const std::shared_ptr<logic::Item>& item, bool entered) override {
        if (entered && item) {
            hud.set_active_item(*item);
            show_item_tooltip(*item);
        } else {
            hud.clear_active_item();
            item_tooltip.hide();
        }
        controls->item_hovered(item, entered);
    }
    // Beside the item's picture as the floor shows it (else beside its place): its description,
    // with what the interface's price is and what a customer pays for the item.
    void item_not_ordered(const std::shared_ptr<logic::Item>& item) override {
        if (!messages || !item)
            return;
        // From the top of the goods' picture up by its own height and a half.
        IntPoint from{static_cast<int>(item->position().x), static_cast<int>(item->position().y)};
        int rise = kNotOrderedRise;
        // The controls answer in absolute coordinates, so the desktop's origin is taken off. With
        // the origin at (100, 20) and a picture 60 by 50 whose corner is (520, 340), the word
        // starts at (450, 320) and rises by 75 to (450, 245). A picture 30 high would give 45, so
        // the minimum of 60 applies.
        if (const std::optional<IntRect> shown = controls->shown_item(*item)) {
            const ostra::lark::Point origin = owner.get_absolute_position();
            from = {shown->left - origin.x + shown->width() / 2, shown->top - origin.y};
            rise = std::max(rise, shown->height() * 3 / 2);
        }
        messages->show_message_at("root/game/messages/goods-not-ordered", from, {from.x, from.y - rise});
    }
    void show_item_tooltip(const logic::Item& item) {
        ostra::lark::Point at{static_cast<int>(item.position().x), static_cast<int>(item.position().y)};
        ostra::lark::Size size{0, 0};
        // The shown picture gives the tooltip an area to stand beside, in the desktop's
        // coordinates. Without it the item's own position is used with a zero size.
        if (const std::optional<IntRect> shown = controls->shown_item(item)) {
            const ostra::lark::Point origin = owner.get_absolute_position();
            at = {shown->left - origin.x, shown->top - origin.y};
            size = {shown->width(), shown->height()};
        }
        const int price = session_.item_descriptor(item.id()).price();
        item_tooltip.show(item_tooltip_text(item.id(), price, item.sale_price()), at, size);
    }
    void customer_mood_improved(const std::shared_ptr<logic::Customer>& customer) override {
        ostra::lark::Skin* skin = common_skin();
        if (!messages || !skin)
            return;
        const std::string path = "root/game/customer-mood-improved";
        const auto offset = skin->offset(path + "/offsets/" + logic::name_of(customer->kind()));
        const auto finish = skin->offset(path + "/finish-offset");
        // The first offset depends on the customer's kind and is counted from the customer; the
        // finish offset is counted from the start. A customer at (300, 400) with offsets (10, -90)
        // and (0, -40) gets a smile moving from (310, 310) to (310, 270).
        const IntPoint start{static_cast<int>(customer->position().x) + offset.x,
                             static_cast<int>(customer->position().y) + offset.y};
        messages->show_smile(L"+", start, {start.x + finish.x, start.y + finish.y});
    }

    void customer_took_coffee(const std::shared_ptr<logic::Customer>& customer) override {
        const std::string path = "root/game/customer-received-coffee";
        ostra::lark::Skin* skin = common_skin();
        const auto animation = skin ? skin->image_at_path(path) : boost::shared_ptr<Lark::Image>();
        if (!animation)
            OSTRA_THROW_RUNTIME("Attempt to load non-existent animated coffee image");
        // The row count must be set on the image before the frame's size is read below. The lower
        // bound keeps a zero or negative setting from becoming the number of rows.
        animation->mNumRows = std::max(1, skin->int_variator(path, "n_rows"));
        const float play_time = skin->float_variator(path, "play_time");
        const auto offset = skin->offset(path + "/offsets/" + logic::name_of(customer->kind()));
        const int frame_width = animation->GetCelWidth();
        const int frame_height = animation->GetCelHeight();
        const int qx = static_cast<int>(customer->position().x);
        const int qy = static_cast<int>(customer->position().y);
        // The offset leads to the frame's centre and half the frame is taken off to reach its
        // corner. For a customer at (300, 400), a frame 64 by 48 and an offset of (5, -60), the
        // picture starts at (273, 316).
        const FloatPoint start{static_cast<float>(qx - frame_width / 2 + offset.x),
                               static_cast<float>(qy + offset.y - frame_height / 2)};
        scene.add_renderer(std::make_shared<AnimationSpotRenderer>(animation, start, 0.0f, FloatPoint{},
                                                                   FloatPoint{}, 0.0f, play_time, false,
                                                                   kCoffeeLayer, false, true));
    }
    // The rectangle comes from the character's animation and is in the scene's coordinates;
    // shown_character moves it to absolute ones. A subject that has no renderer, or whose renderer
    // is gone or has no animation, gives nothing.
    std::optional<IntRect> subject_rect(const logic::Subject& subject) override {
        const auto it = subjects.find(&subject);
        if (it == subjects.end())
            return std::nullopt;
        const auto renderer = it->second.lock();
        if (!renderer || !renderer->animation_controller())
            return std::nullopt;
        return renderer->animation_controller()->get_rect();
    }
    SceneSpriteSink* sprite_sink() override { return &scene; }
    void set_background(const std::string& shop_id) override {
        // The language skin names the hall, as for the shop and bonuses screens; a skin set
        // that gives it only in the common skin still gets its hall.
        const std::string path = "root/game/shop-backgrounds/" + shop_id;
        boost::shared_ptr<Lark::Image> picture;
        if (ostra::lark::Skin* skin = ostra::lark::Skin::language_skin())
            picture = skin->image_at_path(path);
        if (ostra::lark::Skin* skin = common_skin(); !picture && skin)
            picture = skin->image_at_path(path);
        // When neither skin has the picture, the background set before stays.
        if (picture)
            scene.set_background(picture, false);
    }
    void clear_selection() override { controls->clear_selection(); }
    bool show_order(unsigned slot) override { return controls->show_order(slot); }

    // Whoever prepares the level (the level screen prepares the desktop's core), the scene
    // starts empty and the seller's grid is there before the seller's mover is made.
    void level_preparing() override {
        // The map of subjects is emptied together with the scene, so that no lookup during the new
        // level can meet an entry of the previous one.
        scene.clear(core.game().game_time());
        subjects.clear();
        build_seller_grid();
    }

    // The scene's standing renderers, made once the level is built.
    void level_prepared() override {
        hand_game_to_tutorial(&core.game());
        logic::Game& game = core.game();
        bonuses.prepare();
        // The items of the shop, under every character.
        shop_items_seen = 0;
        // The count was set back to zero just above because the new level's shop may hold as many
        // items as the last one did, and the pass would then be skipped.
        give_items_pictures();
        if (const auto shop = game.shop()) {
            // The shop renderer is given a way to order items, not an order. On each call a
            // temporary ranger with no items of its own is made to run put_on_top over the given
            // list, finding each item's picture through its visual property.
            shop_renderer = std::make_shared<DesktopShopRenderer>(
                *shop, [](const std::vector<std::shared_ptr<logic::Item>>& items) {
                    LinearRanger::Items none;
                    LinearRanger ranger(none, [](const logic::Item& item) -> RangerItemVisual* {
                        return item.property<ItemVisualProperty>().get();
                    });
                    ranger.put_on_top(items.data(), static_cast<unsigned>(items.size()));
                });
            scene.add_renderer(shop_renderer);
        }
        // The seller is drawn once more by the widget tree, above everything the layers drew.
        if (game.seller())
            add_subject(game.seller(), kSellerLayer, 0)->attach_to_parent();
        // The assistant chosen while the level was built.
        active_assistant = std::make_shared<ActiveAssistantRenderer>();
        active_assistant->set_target(core.active_assistant());
        scene.add_renderer(active_assistant);
        for (unsigned i = 0; i < game.assistants_number(); ++i)
            add_subject(game.assistant(i), kAssistantLayer, i);
        active_customer = std::make_shared<ActiveCustomerRenderer>();
        active_customer->set_target(core.active_customer());
        scene.add_renderer(active_customer);
        // The effects share the seller's layer and come after it in the list: they draw over it.
        effects = std::make_shared<EffectRenderer>();
        scene.add_renderer(effects);
        // The numbered walking targets of the chosen assistant.
        targets = std::make_shared<SubjectTargetsRenderer>();
        scene.add_renderer(targets);
        // The core may have chosen an assistant before the targets renderer existed, when this
        // call could not reach it. Repeating it here ties the walking targets to that assistant's
        // mover.
        set_active_assistant(core.active_assistant());
        scene.add_renderer(
            std::make_shared<BonusesRenderer>(session_, [this](int kind) { return is_bonus_visible(kind); }));
        // The messages are drawn by the widget tree too: above the interface, and while paused.
        messages = std::make_shared<MovableTextRenderer>(&owner);
        scene.add_renderer(messages);
        messages->attach_to_parent();
        // The rectangles are asked for through a callback, because balloons, tooltip and target
        // numbers change while messages are in flight.
        messages->set_keep_clear([this] { return read_on_the_scene(); });
        particles = std::make_shared<ParticlesRenderer>(&owner);
        scene.add_renderer(particles);
        controls->create(owner, core);
        hud.set_game_settings(game.settings());
    }

    // What a player reads on the scene, in the desktop's coordinates: the order balloons, the
    // characters' balloons, the hovered item's tooltip and the numbers of the chosen assistant's
    // walking targets. The floating messages keep clear of it.
    std::vector<IntRect> read_on_the_scene() const {
        // The work goes in two stages because the sources use different coordinates. Balloons and
        // the tooltip are collected first in absolute ones and then shifted: with the origin at
        // (100, 20), {300, 120, 380, 160} becomes {200, 100, 280, 140}. The target labels are
        // added after that loop, since they are in the desktop's coordinates already and would
        // otherwise be shifted too.
        std::vector<IntRect> out = controls->shown_balloons();
        for (const auto& [subject, weak] : subjects)
            if (const auto renderer = weak.lock(); renderer && renderer->balloon_visible())
                out.push_back(control_rectangle(renderer->balloon()));
        if (item_tooltip.tooltip().is_visible())
            out.push_back(control_rectangle(item_tooltip.tooltip()));
        const ostra::lark::Point origin = owner.get_absolute_position();
        for (IntRect& r : out)
            r = {r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
        if (targets)
            for (const SubjectTargetsRenderer::Label& label : targets->labels())
                out.push_back({label.x, label.y, label.x + label.width, label.y + label.height});
        return out;
    }

    // A bought device or upgrade of the current shop is drawn when its settings say so.
    bool is_bonus_visible(int kind) {
        const auto profile = session_.profile();
        const auto campaign = profile ? profile->get_property<core::CampaignPlayer>() : nullptr;
        const int level = campaign ? campaign->bonus_level(session_.current_shop(), kind) : -1;
        // The sign is tested before the cast, as -1 turned into unsigned would be a huge level.
        // The settings are then asked whether they know this level before its entry is read.
        if (level < 0 || !session_.bonuses_settings().has_bonus(kind, static_cast<unsigned>(level)))
            return false;
        return session_.bonuses_settings().bonus(kind, static_cast<unsigned>(level)).visible_in_game();
    }

    // Gives a character its animation, registers the renderer for lookups and puts it into the
    // scene. The subject must not be null. Its mover should exist by now if the animation is to
    // follow the walk, because the movement controller is fetched once, here, and may be null for
    // the chooser.
    std::shared_ptr<SubjectRenderer> add_subject(const std::shared_ptr<logic::Subject>& subject, int layer,
                                                 unsigned index) {
        SubjectDrawing drawing;
        if (setup.animations) {
            SubjectMover* mover = core.mover_of(*subject);
            drawing = setup.animations(subject, mover ? mover->movement_controller() : nullptr, index);
        }
        // The chooser may be absent or may decline by returning no animation; both lead to the
        // single standing picture. An extra drawing is attached below in either case.
        std::shared_ptr<SubjectAnimationActionController> animation = drawing.animation;
        if (!animation) {
            ostra::lark::Skin* skin = common_skin();
            animation = std::make_shared<StandInAnimation>(
                subject,
                skin ? skin->image_at_path("root/game/subject-frame") : boost::shared_ptr<Lark::Image>());
        }
        auto renderer = std::make_shared<SubjectRenderer>(layer, &owner, subject, animation);
        if (drawing.extra)
            renderer->set_extra_spot(drawing.extra);
        // Adding the same subject again makes later lookups find the newer renderer.
        subjects[subject.get()] = renderer;
        scene.add_renderer(renderer);
        return renderer;
    }

    void update(float dt) override {
        // Pictures come first, so that the controls' update below finds a newly arrived item with
        // its picture already in place.
        give_items_pictures();
        controls->update(dt);
        update_interface(dt);
    }

    // Passes the current figures to the interface on every update. Without a mission, or without a
    // campaign, the matching values are left as they were.
    void update_interface(float dt) {
        logic::Game& game = core.game();
        hud.update(dt);
        if (game.mission())
            hud.set_elapsed_time(game.mission()->elapsed());
        if (const auto profile = session_.profile())
            if (const auto campaign = profile->get_property<core::CampaignPlayer>()) {
                hud.set_money(campaign->money());
                hud.set_respect(campaign->respect());
            }
    }

    void draw(Lark::Graphics& g) {
        logic::Game& game = core.game();
        // The scene is drawn even when no level is prepared and is told so by the flag; the
        // overlays below need a prepared level and are skipped.
        scene.draw(g, core.is_prepared(), game.game_time(), core.is_game_paused());
        if (!core.is_prepared())
            return;
        // The developer overlays of the walks.
        if (core.draw_seller_path())
            if (SubjectMover* seller = core.seller_controller())
                seller->draw_debug(g);
        if (core.draw_assistant_path())
            if (const auto assistant = core.active_assistant())
                if (SubjectMover* mover = core.mover_of(*assistant))
                    mover->draw_debug(g);
        auto& config = ostra::lark::ConfigRegistry::application();
        // The counter needs a frame rate source in the set-up as well as a setting that is both
        // present and on.
        if (setup.frame_rate && config.has("debug/@draw_fps") && config.get_bool("debug/@draw_fps", false)) {
            if (ostra::lark::Skin* language = ostra::lark::Skin::language_skin())
                if (const auto font = language->font("goal")) {
                    // The colour is put back after the text, so that whatever is drawn next with
                    // this graphics object does not inherit it.
                    const Lark::Color before = g.GetColor();
                    std::ostringstream text;
                    text << "Fps: " << setup.frame_rate();
                    g.SetFont(font);
                    g.SetColor(Lark::Color(0xFFFFFFFFu));
                    g.DrawString(text.str(), 20, 20);
                    g.SetColor(before);
                }
        }
    }
};

// The Control base is complete before the inner object is built, which matters because the
// interface, the recycle bin and the tooltip are created on this desktop.
GameDesktop::GameDesktop(ostra::lark::Control* parent, core::Session& session, GameDesktopSetup setup)
    : Control(parent, "", ostra::lark::kLangPropertyManagerId),
      impl_(std::make_unique<Impl_>(*this, session, std::move(setup))) {}

// The order counts. The tutorial view is released first, while the core's game can still be
// compared with the one it shows; the core then drops the game while the view it reports to is
// whole; the inner object goes last, with this desktop still there as the parent of its controls.
GameDesktop::~GameDesktop() {
    impl_->take_game_from_tutorial();
    impl_->core.reset_game();
    impl_.reset();
}

// The core does the work and calls back level_preparing and then level_prepared, which empty and
// refill the scene.
void GameDesktop::prepare_level() {
    impl_->core.prepare_level();
}

bool GameDesktop::is_prepared() const {
    return impl_->core.is_prepared();
}

void GameDesktop::calculate(float dt) {
    impl_->core.calculate(dt);
}

void GameDesktop::pause_game() {
    impl_->core.pause_game();
}

void GameDesktop::resume_game() {
    impl_->core.resume_game();
}

bool GameDesktop::is_game_paused() const {
    return impl_->core.is_game_paused();
}

void GameDesktop::reset_game() {
    impl_->core.reset_game();
}

// The press is kept by the desk controls, so this goes to them and not to the core.
void GameDesktop::reset_press() {
    impl_->controls->reset_press();
}

// The interface's menu and the core share one handler. The interface takes a copy first, because
// the second call moves the handler away.
void GameDesktop::set_on_break(std::function<void()> handler) {
    impl_->hud.set_menu_handler(handler);
    impl_->core.set_on_break(std::move(handler));
}

void GameDesktop::set_on_pause(std::function<void()> handler) {
    impl_->core.set_on_pause(std::move(handler));
}

void GameDesktop::set_on_mission_complete(std::function<void()> handler) {
    impl_->core.set_on_mission_complete(std::move(handler));
}

void GameDesktop::set_background(boost::shared_ptr<Lark::Image> image, bool mirrored) {
    impl_->scene.set_background(std::move(image), mirrored);
}

// The scene is emptied when a level is prepared, so a renderer meant for that level has to be
// added after the preparation.
void GameDesktop::add_renderer(BasicRendererPtr renderer) {
    impl_->scene.add_renderer(std::move(renderer));
}

const RendererList& GameDesktop::renderers() const {
    return impl_->scene.renderers();
}

core::Session& GameDesktop::session() {
    return impl_->session_;
}

DesktopCore& GameDesktop::core() {
    return impl_->core;
}

const ostra::lark::TextTooltip& GameDesktop::item_tooltip() const {
    return impl_->item_tooltip.tooltip();
}

Interface& GameDesktop::interface() {
    return impl_->hud;
}

ostra::lark::Control& GameDesktop::recycle_bin_button() {
    return impl_->recycle_bin;
}

SubjectMover* GameDesktop::seller_controller() {
    return impl_->core.seller_controller();
}

// Returns the inner object and not the set-up's places, so that slot_position is answered by the
// desk controls while the other places come from the set-up. The reference holds as long as the
// desktop does.
ShopPlaces& GameDesktop::navigator() {
    return *impl_;
}

// This grid and the two below are filled when the set-up asks for obstacle maps; otherwise they
// stay as constructed.
const ObstaclesGrid& GameDesktop::assistant_grid() const {
    return impl_->assistant_grid;
}

const ObstaclesGrid& GameDesktop::customer_grid() const {
    return impl_->customer_grid;
}

const ObstaclesGrid& GameDesktop::seller_grid() const {
    return impl_->seller_grid;
}

// Null before the first level is prepared. Each preparation makes a new renderer, so the pointer
// should be fetched again and not kept across levels.
MovableTextRenderer* GameDesktop::message_renderer() const {
    return impl_->messages.get();
}

std::optional<IntRect> GameDesktop::shown_character(const logic::Subject& subject) const {
    const std::optional<IntRect> scene = impl_->subject_rect(subject);
    if (!scene)
        return std::nullopt;
    // The scene is drawn from the desktop's corner.
    const ostra::lark::Point origin = get_absolute_position();
    // With the desktop's corner at (100, 20), a scene rectangle {180, 220, 221, 300} becomes {280,
    // 240, 321, 320}.
    return IntRect{scene->left + origin.x, scene->top + origin.y, scene->right + origin.x,
                   scene->bottom + origin.y};
}

std::optional<IntRect> GameDesktop::shown_part(DeskPart part, unsigned slot) const {
    return impl_->controls->shown_part(part, slot);
}

// Already in absolute coordinates, so no origin is added here, unlike for a character.
std::optional<IntRect> GameDesktop::shown_item(const logic::Item& item) const {
    return impl_->controls->shown_item(item);
}

std::shared_ptr<logic::Item> GameDesktop::item_at(IntPoint point) const {
    return impl_->controls->item_at(point);
}

std::optional<IntRect> GameDesktop::shown_recycle_bin() const {
    const ostra::lark::Control& bin = impl_->recycle_bin;
    if (!bin.is_visible() || !bin.is_enabled())
        return std::nullopt;
    return control_rectangle(bin);
}

// Asks for more kinds of event than handle_event acts on: pointer moves, releases, the wheel and
// characters are accepted here but come back from there as not handled.
ostra::lark::EventInterest GameDesktop::wants_event(const ostra::lark::events::Event& event) {
    namespace l = ostra::lark;
    return dynamic_cast<const l::PositionEvent*>(&event) ||
           dynamic_cast<const l::SelectPressEvent*>(&event) ||
           dynamic_cast<const l::SelectReleaseEvent*>(&event) ||
           dynamic_cast<const l::ContextPressEvent*>(&event) ||
           dynamic_cast<const l::ContextReleaseEvent*>(&event) ||
           dynamic_cast<const l::WheelEvent*>(&event) || dynamic_cast<const l::MiddlePressEvent*>(&event) ||
           dynamic_cast<const l::MiddleReleaseEvent*>(&event) || dynamic_cast<const l::CharEvent*>(&event) ||
           dynamic_cast<const l::KeyPressEvent*>(&event) || dynamic_cast<const l::KeyReleaseEvent*>(&event);
}

ostra::lark::EventHandled GameDesktop::handle_event(const ostra::lark::events::Event& event) {
    namespace l = ostra::lark;
    DesktopCore& core = impl_->core;
    // Until a level is prepared every event is refused, so the core gets no input without a level
    // to apply it to.
    if (!core.is_prepared())
        return false;
    if (const auto* key = dynamic_cast<const l::KeyPressEvent*>(&event)) {
        // A key that another control has already taken must not act a second time in the game. The
        // mouse presses below carry no such test.
        if (event.handled_by() != nullptr)
            return false;
        return core.on_key_press(key->key_code());
    }
    if (const auto* press = dynamic_cast<const l::SelectPressEvent*>(&event)) {
        // The player acts: the hovered item's tooltip gives way to what the click brings (its
        // message, the neighbours it covers) until the pointer comes onto an item again.
        impl_->item_tooltip.hide();
        return core.on_select_press(press->position());
    }
    if (dynamic_cast<const l::ContextPressEvent*>(&event))
        return core.on_context_press();
    return false;
}

void GameDesktop::on_draw(Lark::Graphics* g) {
    if (g)
        impl_->draw(*g);
}

void GameDesktop::on_resized() {
    // The interface is the one part resized along with the desktop here.
    impl_->hud.set_dimensions(get_dimensions());
}

}  // namespace ostra::varnwick::gui
