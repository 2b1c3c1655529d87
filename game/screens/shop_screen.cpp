#include "game/screens/shop_screen.h"

#include <algorithm>
#include <map>
#include <vector>

#include "engine/graphics/Image.h"
#include "framework/gui/buttons.h"
#include "framework/gui/spots.h"
#include "framework/gui/statics.h"
#include "framework/gui/string_button.h"
#include "framework/gui/tooltip.h"
#include "game/app/game_screens_context.h"
#include "game/app/message_box_screen.h"
#include "game/app/screen_table.h"
#include "game/campaign/campaign_actions.h"
#include "game/campaign/campaign_rules.h"
#include "game/campaign/screen_skin.h"
#include "game/controls/game_buttons.h"
#include "game/controls/item_tooltip.h"
#include "game/controls/items_ranger_control.h"
#include "game/controls/order_balloons.h"
#include "game/controls/screen_controls.h"
#include "game/core/bonuses_settings.h"
#include "game/core/campaign_player.h"
#include "game/core/item_descriptor.h"
#include "game/core/session.h"
#include "game/core/shop_descriptor.h"
#include "game/logic/items.h"
#include "game/scene/desktop_shop_renderer.h"
#include "game/scene/effect_renderers.h"
#include "game/scene/item_visual.h"
#include "game/scene/scene_spots.h"

namespace ostra::varnwick::gui {

namespace {

constexpr char kRoot[] = "root/shop";
// The system balloon that says where the player's goods stand.
constexpr char kGoodsOnTheFloorShelf[] = "goods-stand-on-the-floor-shelf";

std::string at(const std::string& relative) {
    return std::string(kRoot) + relative;
}

void show_image(ostra::lark::ImageSpot& spot, const std::string& path) {
    spot.set_image(detail::skin_image(path));
    spot.set_dimensions(spot.get_image_dimensions());
    spot.set_position(detail::skin_position(path));
}

// Every item without a picture gets the one its shop button shows, with its hit mask, so that
// the floor draws it and the ranger can place, hover and drag it. An item whose picture is
// missing stays without one (it is neither drawn nor movable).
void give_pictures(const logic::ItemSystem& items) {
    const ItemPictureSource& source = item_picture_source();
    for (const logic::ItemPtr& item : items) {
        if (item->property<ItemVisualProperty>())
            continue;
        const std::string path = "Gui/Items/" + item->id();
        const boost::shared_ptr<Lark::Image> picture = source.by_path(path);
        if (!picture)
            continue;
        auto visual = std::make_shared<ItemVisualProperty>(picture);
        visual->set_mask(source.by_path(path + "-mask"));
        visual->set_depth(0);
        item->set_property(visual);
    }
}

}  // namespace

struct ShopScreen::Impl {
    ShopScreen& screen;
    GameScreensContext& context;
    core::Session& session;
    std::unique_ptr<ostra::lark::StringButton> start_game;
    std::unique_ptr<ostra::lark::ImagePushButton> menu;
    std::unique_ptr<ostra::lark::ImagePushButton> bonuses;
    std::unique_ptr<ostra::lark::ImagePushButton> expedition;
    // The description of the item pointed at (a button's) or clicked (on the floor), beside it,
    // with what its numbers are; hidden while there is none.
    std::unique_ptr<ItemTooltip> item_tooltip;
    // The floor item whose description shows (it was clicked); null for none or a button's.
    const logic::Item* described_on_floor = nullptr;
    ostra::lark::StringSpot item_value;
    std::unique_ptr<ostra::lark::StaticString> day_caption;
    std::unique_ptr<ostra::lark::StaticString> day_value;
    std::unique_ptr<ostra::lark::StaticString> money;
    RespectSpot respect{&session, at("/respect-spot")};
    ostra::lark::ImageSpot shop_background;
    ostra::lark::ImageSpot background;
    ostra::lark::ImageSpot bottom;
    // The owned items; the session shares the system for the level.
    std::shared_ptr<logic::Shop> shop = std::make_shared<logic::Shop>();
    std::shared_ptr<logic::ItemSystem> items{shop, &shop->items()};
    std::unique_ptr<DesktopShopRenderer> shop_renderer;
    // The upgrades bought for the shop, drawn where the hall has them; made again on every show,
    // after a purchase on the upgrades screen above this one.
    std::shared_ptr<BonusesRenderer> bought_upgrades;
    std::map<std::string, std::unique_ptr<ShopItemButton>> item_buttons;
    std::map<std::string, std::unique_ptr<ostra::lark::StringSpot>> price_labels;
    std::vector<std::string> offered;
    // The owned items as the ranger sees them (the list object stays the same), and the ranger
    // over the shop floor: hover, click and dragging, each position kept in the campaign.
    ItemsRangerControl::Items floor_items;
    std::unique_ptr<ItemsRangerControl> ranger;
    std::vector<std::shared_ptr<AnimationSpotRenderer>> sparkles;
    std::shared_ptr<logic::Item> pending;
    // Ctrl+F10 and Ctrl+F11: money and respect for the current player.
    std::unique_ptr<CheatsControl> cheats;

    Impl(ShopScreen& owner, GameScreensContext& c) : screen(owner), context(c), session(*c.session) {}

    ostra::lark::Control& root() const { return screen.control(); }
    core::CampaignPlayer& campaign() const { return campaign_of(session); }
    const std::string& shop_id() const { return session.current_shop(); }

    void update_money() { money->set_text(detail::decimal(campaign().money())); }

    // Keeps the ranger's list in step with the item system; the ranger places what is new at
    // its next update.
    void refresh_floor_items() { floor_items.assign(items->begin(), items->end()); }

    // The item's description beside its rectangle (at, size: screen pixels) with its price when
    // it is for sale (the number under its button; negative: not for sale), and its value; both
    // go when `shown` is false. The value stands in the tooltip where the language names it
    // there: the screen's value spot, at a place of its own, stays empty then, since a number
    // there would stand by no item.
    void show_item_info(bool shown, const logic::Item* item, int price = -1, ostra::lark::Point at = {},
                        ostra::lark::Size size = {}) {
        const bool value_apart = shown && item && !item_tooltip_names_value(item->id());
        detail::set_fitted_text(item_value,
                                value_apart ? detail::decimal(item->sale_price()) : std::wstring());
        described_on_floor = nullptr;
        if (!shown || !item) {
            item_tooltip->hide();
            return;
        }
        item_tooltip->show(item_tooltip_text(item->id(), price, item->sale_price()), at, size);
    }

    // An owned item clicked on the floor: its picture's rectangle.
    void show_floor_item_info(const logic::Item& item) {
        ostra::lark::Size size{0, 0};
        if (const auto visual = item.property<ItemVisualProperty>(); visual && visual->picture())
            size = {visual->picture()->GetWidth(), visual->picture()->GetHeight()};
        show_item_info(true, &item, -1,
                       {static_cast<int>(item.position().x), static_cast<int>(item.position().y)}, size);
        described_on_floor = &item;
    }

    void create_item_buttons(unsigned free) {
        item_buttons.clear();
        price_labels.clear();
        offered.clear();
        const unsigned places = static_cast<unsigned>(session.shop_descriptor(shop_id()).n_items_for_buy());
        const unsigned n = std::min(places, free);
        const std::vector<std::string> for_sale = campaign().items_available_for_buy(shop_id());
        const std::size_t count = std::min<std::size_t>(for_sale.size(), n);
        for (std::size_t i = 0; i < count; ++i) {
            const std::string& id = for_sale[i];
            item_buttons[id] = create_item_button(id, static_cast<int>(i));
            price_labels[id] = create_price_label(id, static_cast<int>(i));
            offered.push_back(id);
        }
    }

    // The item's own picture, shrunk into the skin's box when it is larger.
    std::unique_ptr<ShopItemButton> create_item_button(const std::string& id, int slot) {
        auto button =
            std::make_unique<ShopItemButton>(&root(), at("/item-button"), session, make_item(session, id));
        const ostra::lark::Size box = detail::skin_dimensions(at("/item-button"));
        ostra::lark::Size size = button->image_size();
        if (box.width > 0 && box.height > 0) {
            const ButtonSize fitted = fit_item_button(box.width, box.height, size.width, size.height);
            size = {fitted.width, fitted.height};
        }
        button->set_dimensions(size);
        const ostra::lark::Point centre =
            detail::skin_position(at("/item-slots/slot-" + std::to_string(slot)));
        const Corner corner = centred_corner(centre.x, centre.y, size.width, size.height);
        button->set_position({corner.x, corner.y});
        button->set_on_click([this, id] { on_item_button(id); });
        ShopItemButton* shown = button.get();
        button->set_on_hover([this, id, shown](bool entered) {
            const auto item = make_item(session, id);
            show_item_info(entered, item.get(), session.item_descriptor(id).price(), shown->get_position(),
                           shown->get_dimensions());
        });
        return button;
    }

    std::unique_ptr<ostra::lark::StringSpot> create_price_label(const std::string& id, int slot) {
        auto label = std::make_unique<ostra::lark::StringSpot>();
        detail::style_string_spot(*label, at("/item-price"));
        detail::set_fitted_text(*label, detail::decimal(session.item_descriptor(id).price()));
        const ostra::lark::Point centre =
            detail::skin_position(at("/price-slots/slot-" + std::to_string(slot)));
        const ostra::lark::Size size = label->get_dimensions();
        const Corner corner = centred_corner(centre.x, centre.y, size.width, size.height);
        label->set_position({corner.x, corner.y});
        return label;
    }

    void on_item_button(const std::string& id) {
        const int price = session.item_descriptor(id).price();
        const ScreenTable& table = screen.screen_table();
        if (campaign().money() >= price) {
            push_modal_screen(
                context.host->screen_stack(),
                table.message_box(screen.get_screen_system(), "root/confirm-buy-item",
                                  MessageBoxScreen::kOk | MessageBoxScreen::kCancel, std::wstring(),
                                  [this, id](int answer) { on_buy_item_answer(id, answer); }));
        } else {
            push_modal_screen(context.host->screen_stack(),
                              table.message_box(screen.get_screen_system(), "root/no-money-to-buy-item",
                                                MessageBoxScreen::kOk, std::wstring(),
                                                [this](int) { context.close_top(); }));
        }
    }

    void on_buy_item_answer(const std::string& id, int answer) {
        context.close_top();
        if (answer != MessageBoxScreen::kOk)
            return;
        item_tooltip->hide();
        if (auto it = item_buttons.find(id); it != item_buttons.end())
            it->second->set_visible(false);
        if (auto it = price_labels.find(id); it != price_labels.end())
            it->second->set_visible(false);
        pending = buy_shop_item(session, *items, id);
        give_pictures(*items);
        start_game->set_enabled(!campaign().items_available_for_game(shop_id()).empty());
        update_money();
    }

    // Sparkles around the outline of the new item's picture (its rectangle), about 80 of them,
    // never closer than 2 pixels.
    void start_appearing_effect(const logic::Item& item) {
        const auto visual = item.property<ItemVisualProperty>();
        auto effect = detail::skin_image(at("/appearing-effect"), true);
        if (!visual || !visual->picture() || !effect)
            return;
        effect->mNumRows = std::max(1, detail::skin_int(at("/appearing-effect"), "n_rows", 1));
        const float w = static_cast<float>(visual->picture()->GetWidth());
        const float h = static_cast<float>(visual->picture()->GetHeight());
        const float total = 2.0f * (w + h);
        const float step = sparkle_step(total);
        const auto origin = item.position();
        for (float t = 0.0f; t < total; t += step) {
            float x = 0.0f, y = 0.0f;
            if (t < w) {
                x = t;
            } else if (t < w + h) {
                x = w, y = t - w;
            } else if (t < 2.0f * w + h) {
                x = 2.0f * w + h - t, y = h;
            } else {
                y = total - t;
            }
            sparkles.push_back(std::make_shared<AnimationSpotRenderer>(
                effect, FloatPoint{origin.x + x, origin.y + y}, 0.0f, FloatPoint{}, FloatPoint{}, 0.0f, 1.5f,
                true, 300, false, true));
        }
    }

    void update_sparkles(float dt) {
        for (auto it = sparkles.begin(); it != sparkles.end();) {
            if (!(*it)->is_finished())
                (*it)->update(dt);
            it = (*it)->is_finished() ? sparkles.erase(it) : std::next(it);
        }
    }

    // An upgrade shows here when one is bought of its kind and that upgrade is not kept off the
    // shop's screens by its settings.
    bool is_bonus_visible(int kind) {
        const int level = campaign().bonus_level(shop_id(), kind);
        const core::BonusesSettings& settings = session.bonuses_settings();
        if (level < 0 || !settings.has_bonus(kind, static_cast<unsigned>(level)))
            return false;
        return settings.bonus(kind, static_cast<unsigned>(level)).visible_in_shop();
    }

    void refresh() {
        core::CampaignPlayer& player = campaign();
        const core::BonusEffects& state = player.bonus_effects(shop_id());
        const core::BoundsRect& area = state.items_ranger_bounds();
        ranger->set_position({area.left, area.top});
        ranger->set_dimensions({area.right - area.left, area.bottom - area.top});
        if (state.max_shop_items() > 0)
            items->set_capacity(state.max_shop_items());
        const unsigned capacity = items->capacity();
        create_item_buttons(capacity > items->size() ? capacity - items->size() : 0);
        day_value->set_text(detail::decimal(player.day()));
        start_game->set_enabled(!player.items_available_for_game(shop_id()).empty());
        bought_upgrades =
            std::make_shared<BonusesRenderer>(session, [this](int kind) { return is_bonus_visible(kind); });
        if (new_bonuses_available(session.bonuses_settings(), player, shop_id()))
            context.host->show_system_balloon("new-bonuses-available");
    }
};

ShopScreen::ShopScreen(GameScreensContext& context)
    : gui::BasicScreen(context.host->game_screens(), kRoot), impl_(std::make_unique<Impl>(*this, context)) {
    Impl& d = *impl_;
    const auto pm = ostra::lark::kLangPropertyManagerId;
    d.start_game = std::make_unique<ostra::lark::StringButton>(&control(), at("/start-game"), std::wstring());
    d.menu = std::make_unique<ostra::lark::ImagePushButton>(&control(), at("/menu"), pm);
    d.bonuses = std::make_unique<ostra::lark::ImagePushButton>(&control(), at("/bonuses"), pm);
    d.expedition = std::make_unique<ostra::lark::ImagePushButton>(&control(), at("/expedition"), pm);
    d.day_caption = std::make_unique<ostra::lark::StaticString>(&control(), at("/day-string"));
    d.day_value = std::make_unique<ostra::lark::StaticString>(&control(), at("/day-value"));
    d.money = std::make_unique<ostra::lark::StaticString>(&control(), at("/money"));
    d.ranger = std::make_unique<ItemsRangerControl>(&control(), d.session, d.floor_items);
    d.ranger->set_drag_enabled(1);
    d.ranger->set_item_clicked_handler(
        [this](const std::shared_ptr<logic::Item>& item) { impl_->show_floor_item_info(*item); });
    // Goods let go of above the floor shelf (on the wall's shelves, where the goods for sale
    // stand) stay at its edge: a notice says where the player's goods go. A notice stands only
    // on the game's own screens: while the shop's hint lies over the shop (the drag went on
    // through it) the goods stay without one.
    d.ranger->set_dropped_outside_handler([this](const std::shared_ptr<logic::Item>&) {
        const GameScreensContext& context = impl_->context;
        if (context.host->screen_stack().top_screen().get() == this)
            context.host->show_system_balloon(kGoodsOnTheFloorShelf);
    });
    // A floor item's description and value go with the pointer: they give way as soon as the
    // pointer leaves the item clicked, for the floor or another item (whose neighbours the
    // description would otherwise cover while the player works on).
    d.ranger->set_item_hover_handler([this](const std::shared_ptr<logic::Item>& item, bool entered) {
        if (!entered || item.get() != impl_->described_on_floor)
            impl_->show_item_info(false, nullptr);
    });
    d.start_game->set_on_click([this] { start_game(); });
    d.menu->set_on_click([this] { on_escape(); });
    d.bonuses->set_on_click([this] {
        push_screen(impl_->context.host->screen_stack(), screen_table().bonuses(get_screen_system()));
    });
    d.expedition->set_on_click([this] {
        push_screen(impl_->context.host->screen_stack(), screen_table().active_items(get_screen_system()));
    });
    create_tooltip(*d.bonuses, detail::skin_text(at("/tooltips/bonuses")));
    create_tooltip(*d.expedition, detail::skin_text(at("/tooltips/expedition")));
    create_tooltip(*d.start_game, detail::skin_text(at("/tooltips/start-game")));
    create_tooltip(*d.menu, detail::skin_text(at("/tooltips/back")));
    d.expedition->set_enabled(!d.campaign().is_game_over());
    d.item_tooltip = std::make_unique<ItemTooltip>(control());
    d.day_caption->set_text(detail::skin_text(at("/day")));
    d.day_caption->set_centered();
    d.money->set_centered();
    show_image(d.shop_background, "root/game/shop-backgrounds/" + d.shop_id());
    show_image(d.background, at("/background-image"));
    fill_item_system(d.session, *d.items);
    give_pictures(*d.items);
    d.shop_renderer = std::make_unique<DesktopShopRenderer>(*d.shop, nullptr);
    show_image(d.bottom, at("/bottom-image"));
    detail::style_string_spot(d.item_value, at("/active-item-price"));
    d.item_value.set_centered();
    d.cheats = std::make_unique<CheatsControl>(&control(), d.session);
    d.cheats->set_money_handler([this] { impl_->update_money(); });
}

ShopScreen::~ShopScreen() = default;

std::shared_ptr<ostra::lark::GrmLoadingScreen> ShopScreen::make_loading_screen() {
    return nullptr;
}

void ShopScreen::on_show() {
    gui::BasicScreen::on_show();
    impl_->refresh();
    core::Session& session = impl_->session;
    session.tutorial_manager().add_action("shop-activated");
    impl_->campaign().reset_order_counts();
    for (const std::string& action : day_tutorial_actions(impl_->campaign().day()))
        session.tutorial_manager().add_action(action);
}

void ShopScreen::on_activate() {
    gui::BasicScreen::on_activate();
    impl_->update_money();
}

void ShopScreen::calculate() {
    gui::BasicScreen::calculate();
    const float dt = impl_->context.step_seconds();
    impl_->respect.update(dt);
    impl_->refresh_floor_items();
    impl_->ranger->update(dt);
    // A dragged item leaves its description behind.
    if (impl_->ranger->is_dragging())
        impl_->item_tooltip->hide();
    impl_->shop_renderer->update(dt);
    if (impl_->bought_upgrades)
        impl_->bought_upgrades->update(dt);
    if (impl_->pending) {
        impl_->start_appearing_effect(*impl_->pending);
        impl_->pending.reset();
    }
    impl_->update_sparkles(dt);
}

void ShopScreen::on_escape() {
    impl_->context.close_top();
}

void ShopScreen::on_draw(Lark::Graphics& g) {
    Impl& d = *impl_;
    d.shop_background.draw(&g);
    if (d.bought_upgrades)
        d.bought_upgrades->draw(g);
    d.background.draw(&g);
    d.item_value.draw(&g);
    d.respect.draw(&g);
    for (const auto& [id, label] : d.price_labels)
        label->draw(&g);
    d.shop_renderer->draw(g);
    d.bottom.draw(&g);
    for (const auto& sparkle : d.sparkles)
        sparkle->draw(g);
}

void ShopScreen::click_item(const std::string& item_id) {
    if (auto it = impl_->item_buttons.find(item_id);
        it != impl_->item_buttons.end() && it->second->is_visible())
        impl_->on_item_button(item_id);
}

void ShopScreen::start_game() {
    Impl& d = *impl_;
    if (!d.start_game->is_enabled())
        return;
    gui::start_level(d.session, d.items);
    push_screen(d.context.host->screen_stack(), screen_table().level(get_screen_system()));
}

std::vector<BonusesRenderer::Entry> ShopScreen::bought_upgrades() const {
    return impl_->bought_upgrades ? impl_->bought_upgrades->entries() : std::vector<BonusesRenderer::Entry>();
}

std::vector<std::string> ShopScreen::offered_items() const {
    return impl_->offered;
}
const std::shared_ptr<logic::ItemSystem>& ShopScreen::item_system() const {
    return impl_->items;
}
bool ShopScreen::start_game_enabled() const {
    return impl_->start_game->is_enabled();
}
unsigned ShopScreen::sparkle_count() const {
    return static_cast<unsigned>(impl_->sparkles.size());
}
const RespectSpot& ShopScreen::respect_spot() const {
    return impl_->respect;
}
ItemsRangerControl& ShopScreen::items_ranger() const {
    return *impl_->ranger;
}
const std::wstring& ShopScreen::shown_item_value() const {
    return impl_->item_value.text();
}
const ostra::lark::TextTooltip& ShopScreen::item_tooltip() const {
    return impl_->item_tooltip->tooltip();
}

std::shared_ptr<ShopScreen> create_shop_screen(GameScreensContext& context) {
    return std::make_shared<ShopScreen>(context);
}

}  // namespace ostra::varnwick::gui
