/*
 * Sells the active items of the current expedition and opens the way to the expedition itself. A
 * purchase only sets a refresh flag; the next calculate rebuilds the sale buttons, riddles and
 * icons from the campaign's state, so the controls follow that state and are not patched one by
 * one. The buttons draw as controls, while prices, names and flying messages go through an overlay
 * made after them, and riddles, icons and respect through on_draw. The expedition button starts
 * disabled and is enabled when the bought items suffice. From there control passes through a
 * confirmation to the expedition screen, whose end closes the stacked screens again.
 */
#include "game/screens/active_items_screen.h"

#include <map>
#include <vector>

#include "base/foundation/log.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "framework/gui/buttons.h"
#include "framework/gui/skin.h"
#include "framework/gui/spots.h"
#include "framework/gui/statics.h"
#include "game/app/game_screens_context.h"
#include "game/app/message_box_screen.h"
#include "game/app/screen_table.h"
#include "game/campaign/campaign_actions.h"
#include "game/campaign/campaign_rules.h"
#include "game/campaign/screen_skin.h"
#include "game/controls/game_buttons.h"
#include "game/core/campaign_player.h"
#include "game/core/expedition_descriptor.h"
#include "game/core/session.h"
#include "game/logic/items.h"
#include "game/scene/movable_text_renderer.h"
#include "game/scene/scene_spots.h"
#include "game/screens/confirm_expedition_screen.h"

namespace ostra::varnwick::gui {

namespace {

constexpr char kActiveItemsRoot[] = "root/active-items";
ostra::LogChannel log_active_items("Varnwick.ActiveItemsScreen", ostra::kLogInfoFlag, 0);

std::string active_items_at(const std::string& relative) {
    return std::string(kActiveItemsRoot) + relative;
}

// The image must be set first, since the spot's size is read from it and the corner is worked out
// from that size. The point passed in is the middle of the picture, so pictures of different sizes
// stay centred on the same slot.
void centre_image_spot(ostra::lark::ImageSpot& spot, const boost::shared_ptr<Lark::Image>& image,
                       const ostra::lark::Point& centre) {
    spot.set_image(image);
    const ostra::lark::Size size = spot.get_image_dimensions();
    spot.set_dimensions(size);
    const Corner corner = centred_corner(centre.x, centre.y, size.width, size.height);
    spot.set_position({corner.x, corner.y});
}

}  // namespace

// Holds the widgets and the purchase logic. Everything that depends on what has been bought is
// rebuilt by the three refresh methods; the menu, expedition, money and message objects are made
// once in the screen's constructor and live as long as the screen.
struct ActiveItemsScreen::Impl {
    ActiveItemsScreen& screen;
    GameScreensContext& context;
    core::Session& session;
    // Pairs in the order of the expedition's descriptor, with bought items left out. The id is
    // kept beside the button so that items_on_sale can report it.
    std::vector<std::pair<std::string, std::unique_ptr<ShopItemButton>>> item_buttons;
    // Filled once in the constructor and not changed by purchases. The map's sorted order fixes
    // which riddle gets which slot, so a riddle keeps its slot after it is solved.
    std::map<std::string, std::string> riddles;  // item id -> riddle id, by item id
    std::vector<std::unique_ptr<ostra::lark::TextSpot>> riddle_texts;
    std::vector<std::unique_ptr<ostra::lark::ImageSpot>> riddle_statuses;
    std::vector<std::pair<std::string, std::unique_ptr<ostra::lark::ImageSpot>>> icons;
    // Top-left corners for the billet picture, one for each item on sale. The same point also
    // places the clickable tag when there is a billet.
    std::vector<ostra::lark::Point> billet_positions;
    std::vector<std::unique_ptr<ostra::lark::StringSpot>> prices;
    // Under each item on sale: its name, and its price tag, which buys it as the picture does.
    std::vector<std::unique_ptr<ostra::lark::StringSpot>> names;
    std::vector<std::unique_ptr<ostra::lark::BasicButton>> price_tags;
    std::unique_ptr<ostra::lark::FakeDrawingControl> overlay;
    boost::shared_ptr<Lark::Image> billet;
    std::unique_ptr<ostra::lark::ImagePushButton> menu;
    std::unique_ptr<ostra::lark::ImagePushButton> expedition;
    // Asks the next calculate for a rebuild. Click handlers set it instead of rebuilding
    // themselves.
    bool refresh = false;
    std::unique_ptr<ostra::lark::StaticString> money;
    // Initialised from the address of session, so session has to stay declared above it.
    RespectSpot respect{&session, active_items_at("/respect-spot")};
    std::unique_ptr<MovableTextRenderer> messages;

    // The context's session is dereferenced here, so it must be set before the screen is created.
    // The widgets are not made here but in the screen's constructor body, which runs once this
    // object exists.
    Impl(ActiveItemsScreen& owner, GameScreensContext& c) : screen(owner), context(c), session(*c.session) {}

    ostra::lark::Control& root() const { return screen.control(); }
    core::CampaignPlayer& campaign() const { return campaign_of(session); }
    const core::ExpeditionDescriptor& current() const { return session.current_expedition(); }

    void update_money() { money->set_text(detail::decimal(campaign().money())); }

    // Can enable the button but does not disable it again; the disabled state comes from the
    // constructor. The gui:: prefix is needed because this method hides the free function of the
    // same name, and without it the call would not reach that function.
    void check_all_bought() {
        if (gui::check_all_bought(session))
            expedition->set_enabled(true);
    }

    // Throws away the sale controls and builds them anew from the descriptor and the campaign. It
    // destroys the buttons and tags whose click handlers call buy_item, so it must not run inside
    // such a handler; calculate calls it instead.
    void refresh_item_buttons() {
        item_buttons.clear();
        billet_positions.clear();
        prices.clear();
        names.clear();
        price_tags.clear();
        const core::ExpeditionDescriptor& descriptor = current();
        const std::string& exp = descriptor.descriptor_id();
        for (unsigned i = 0; i < descriptor.n_active_items(); ++i) {
            const core::ExpeditionActiveItem& item = descriptor.get_active_item(i);
            // An item leaves the sale in either of two ways: it became active for this expedition,
            // or the campaign holds it as a dummy item. Both have to be tested, or a bought dummy
            // item would be offered again.
            if (campaign().is_item_active(exp, item.id) || campaign().has_dummy_item(item.id))
                continue;
            // The active item's own picture, at its size.
            auto button = std::make_unique<ShopItemButton>(&root(), active_items_at("/item-button"), session,
                                                           std::make_shared<logic::Item>(item.id),
                                                           ItemPictures::kActiveItems);
            // A copy of the id, which the click handler captures by value, so the handler does not
            // depend on the descriptor's item.
            const std::string id = item.id;
            // The size has to be set before the corner is computed, because the skin gives the
            // middle of the slot and not its corner.
            button->set_dimensions(button->image_size());
            const ostra::lark::Point centre =
                detail::skin_position(active_items_at("/item-slots/" + exp + "/" + id), true);
            const ostra::lark::Size size = button->get_dimensions();
            const Corner corner = centred_corner(centre.x, centre.y, size.width, size.height);
            button->set_position({corner.x, corner.y});
            button->set_on_click([this, id] { buy_item(id); });
            item_buttons.emplace_back(id, std::move(button));
            const ostra::lark::Point billet_at =
                detail::skin_position(active_items_at("/price-billet-positions/" + exp + "/" + id), true);
            billet_positions.push_back(billet_at);
            auto price = std::make_unique<ostra::lark::StringSpot>();
            if (auto font = detail::skin_font(active_items_at("/item-price")))
                price->set_font(font);
            price->set_color(detail::skin_color(active_items_at("/item-price")));
            detail::set_fitted_text(*price, detail::decimal(item.price));
            price->set_position(
                detail::skin_position(active_items_at("/price-positions/" + exp + "/" + id), true));
            // Called while this function still owns the price and after its text and position are
            // set: without a billet the tag takes both its place and its size from the price.
            // After the move on the next line the local pointer would be null.
            add_price_tag(id, billet_at, *price);
            prices.push_back(std::move(price));
            add_name(id, detail::skin_position(active_items_at("/name-positions/" + exp + "/" + id), true));
        }
        // Made last, the overlay lies above the item buttons.
        overlay.reset();
        overlay = std::make_unique<ostra::lark::FakeDrawingControl>(&root());
        // The handler reads the price, name and message objects at each draw instead of keeping
        // copies. It therefore relies on them outliving the overlay.
        overlay->set_draw_handler([this](Lark::Graphics* g) { draw_prices(*g); });
        overlay->set_position(ostra::lark::Point{0, 0});
        // Covers the whole screen from its origin, so the skin positions of prices and names can
        // be used in the overlay unchanged.
        overlay->set_dimensions(root().get_dimensions());
    }

    // The billet (or, without one, the price itself) takes the clicks that buy the item.
    void add_price_tag(const std::string& id, const ostra::lark::Point& billet_at,
                       const ostra::lark::StringSpot& price) {
        auto tag = std::make_unique<ostra::lark::BasicButton>(&root(), std::string(),
                                                              ostra::lark::kLangPropertyManagerId);
        // The click area follows what is drawn: the billet picture where the skin has one,
        // otherwise just the extent of the price's text.
        if (billet) {
            tag->set_position(billet_at);
            tag->set_dimensions({billet->GetWidth(), billet->GetHeight()});
        } else {
            tag->set_position(price.position());
            tag->set_dimensions(price.get_text_size());
        }
        // The same handler as on the item's picture, so both ways of buying share the checks and
        // messages of buy_item.
        tag->set_on_click([this, id] { buy_item(id); });
        price_tags.push_back(std::move(tag));
    }

    // The item's name, centred under its price tag.
    void add_name(const std::string& id, const ostra::lark::Point& top_centre) {
        auto name = std::make_unique<ostra::lark::StringSpot>();
        if (auto font = detail::skin_font(active_items_at("/item-name")))
            name->set_font(font);
        name->set_color(detail::skin_color(active_items_at("/item-name")));
        // The name comes from the expedition toolbar's texts, so an item is called the same here
        // as there. An item on sale needs a text under its id at that path.
        detail::set_fitted_text(*name, detail::skin_text("root/expedition/toolbar/" + id));
        name->set_position(top_centre);
        // Turns the position just set into the middle of the line instead of its left end.
        name->set_centered();
        names.push_back(std::move(name));
    }

    // Runs as the overlay's draw handler. The order is the stacking order: billets first, then the
    // prices on them, then the names, and the messages last so that they fly above everything else
    // drawn here.
    void draw_prices(Lark::Graphics& g) {
        if (billet)
            for (const ostra::lark::Point& p : billet_positions)
                g.DrawImage(billet.get(), p.x, p.y);
        for (const auto& price : prices)
            price->draw(&g);
        for (const auto& name : names)
            name->draw(&g);
        messages->draw(g);
    }

    // True only for an item active in the current expedition. An item bought as a dummy does not
    // count, so the riddle lines that ask this stay unsolved for it.
    bool bought(const std::string& item_id) const {
        return campaign().is_item_active(current().descriptor_id(), item_id);
    }

    // Rebuilds a text and a status picture for each riddle. The slot number is the riddle's place
    // in the map sorted by item id: with the item ids "b" and "a", "a" takes slot-0 and "b"
    // slot-1, whatever the order in the descriptor.
    void refresh_riddles() {
        riddle_texts.clear();
        riddle_statuses.clear();
        int i = 0;
        for (const auto& [item_id, riddle_id] : riddles) {
            auto text = std::make_unique<ostra::lark::TextSpot>();
            detail::style_text_spot(*text, active_items_at("/riddle"));
            // Each riddle has two texts in the skin, and the purchase state picks one. The status
            // picture below is chosen by the same test, so text and mark agree.
            text->set_text(detail::skin_text(active_items_at(
                "/riddles/" + riddle_id + (bought(item_id) ? "/@guessed" : "/@not-guessed"))));
            text->set_position(
                detail::skin_position(active_items_at("/riddle-slots/slot-" + std::to_string(i)), true));
            riddle_texts.push_back(std::move(text));
            auto status = std::make_unique<ostra::lark::ImageSpot>();
            centre_image_spot(*status,
                              detail::skin_image(active_items_at(bought(item_id) ? "/riddle-complete"
                                                                                 : "/riddle-not-complete")),
                              detail::skin_position(
                                  active_items_at("/riddle-status-slots/slot-" + std::to_string(i)), true));
            riddle_statuses.push_back(std::move(status));
            ++i;
        }
    }

    // Shows the active items in the order in which the campaign hands them out, the first in
    // slot-0. Unlike the riddle slots, these are numbered by the bought items alone, so there are
    // no gaps.
    void refresh_active_item_icons() {
        icons.clear();
        const std::string& exp = current().descriptor_id();
        // The copy below writes into this buffer, so it is sized from the campaign's count first,
        // and both calls must name the same expedition.
        std::vector<std::string> ids(campaign().active_items_count(exp));
        campaign().copy_active_items(exp, ids.data(), static_cast<unsigned>(ids.size()));
        for (std::size_t i = 0; i < ids.size(); ++i) {
            auto icon = std::make_unique<ostra::lark::ImageSpot>();
            boost::shared_ptr<Lark::Image> image;
            // The picture is found by a file path built from the item id and not through a skin
            // entry, so each item that can become active needs an icon file named after its id.
            if (ostra::lark::Skin* skin = ostra::lark::Skin::language_skin())
                image = skin->required_image(detail::data_path("Gui/Expedition-Active-Items/Icons/" + ids[i]),
                                             "the icon of " + ids[i]);
            centre_image_spot(
                *icon, image,
                detail::skin_position(active_items_at("/active-item-slots/slot-" + std::to_string(i)), true));
            icons.emplace_back(ids[i], std::move(icon));
        }
    }

    // The one path for purchases, shared by the pictures, the price tags and scripted runs. The
    // purchase itself is made by buy_active_item; this method only shows its outcome.
    void buy_item(const std::string& id) {
        const ActiveItemPurchase outcome = buy_active_item(session, id);
        switch (outcome) {
            case ActiveItemPurchase::no_money:
                // A refused purchase ends here without asking for a refresh. The box has just the
                // OK button, and its answer closes the box whatever the value is.
                push_modal_screen(
                    context.host->screen_stack(),
                    screen.screen_table().message_box(screen.get_screen_system(), "root/no-money-to-buy-item",
                                                      MessageBoxScreen::kOk, std::wstring(),
                                                      [this](int) { context.close_top(); }));
                return;
            case ActiveItemPurchase::riddle_item:
            case ActiveItemPurchase::dummy_item:
                // The message of the latest purchase replaces one still on show: both fly to
                // the same place and would be drawn over each other.
                messages->clear();
                // The two outcomes differ only in the message shown. Both then go on to the
                // refresh, because in both cases the item leaves the sale.
                messages->show_message(outcome == ActiveItemPurchase::riddle_item
                                           ? "root/game/messages/active-item-bought"
                                           : "root/game/messages/dummy-item-bought");
                break;
        }
        // The rebuild waits for calculate: the button or tag whose handler may be running right
        // now would otherwise be destroyed in the middle of its own click.
        refresh = true;
        update_money();
        check_all_bought();
    }

    // Asks for confirmation before the expedition starts. Cancelling closes the confirmation and
    // leaves this screen as it was.
    void on_expedition() {
        const core::ExpeditionDescriptor& descriptor =
            session.expedition_descriptor_at(static_cast<unsigned>(campaign().levelset()));
        push_confirm_expedition(
            context, descriptor, [this] { on_expedition_confirmed(); }, [this] { context.close_top(); });
    }

    void on_expedition_confirmed() {
        // The confirmation has to go before the expedition is pushed. on_expedition_over closes a
        // fixed number of screens and counts on the expedition lying directly above this one.
        context.close_top();
        push_screen(
            context.host->screen_stack(),
            screen.screen_table().expedition(screen.get_screen_system(), [this] { on_expedition_over(); }));
    }

    // Expects the expedition on top of the stack. Whether a shop lies below is read before the
    // first close, because the closing may bring up the campaign, which clears that very value.
    void on_expedition_over() {
        // Opened from a shop, three screens close (expedition, this one, the shop); from the
        // campaign, two. The campaign clears the current shop whenever it shows.
        const bool from_shop = !session.current_shop().empty();
        context.close_top();
        context.close_top();
        if (from_shop)
            context.close_top();
    }
};

ActiveItemsScreen::ActiveItemsScreen(GameScreensContext& context)
    : gui::BasicScreen(context.host->game_screens(), kActiveItemsRoot),
      impl_(std::make_unique<Impl>(*this, context)) {
    Impl& d = *impl_;
    const auto pm = ostra::lark::kLangPropertyManagerId;
    d.menu = std::make_unique<ostra::lark::ImagePushButton>(&control(), active_items_at("/menu"), pm);
    d.expedition =
        std::make_unique<ostra::lark::ImagePushButton>(&control(), active_items_at("/expedition"), pm);
    d.money = std::make_unique<ostra::lark::StaticString>(&control(), active_items_at("/money"));
    d.messages = std::make_unique<MovableTextRenderer>(&control());
    const core::ExpeditionDescriptor& descriptor = d.current();
    // Collects the riddles once. Items without a riddle id are skipped, so they are sold but take
    // no riddle slot.
    for (unsigned i = 0; i < descriptor.n_active_items(); ++i) {
        const std::string id = descriptor.get_active_item(i).id;
        const std::string riddle = descriptor.active_item_riddle_id(id);
        if (!riddle.empty())
            d.riddles[id] = riddle;
    }
    d.menu->set_on_click([this] { impl_->context.close_top(); });
    d.expedition->set_on_click([this] { impl_->on_expedition(); });
    create_tooltip(*d.menu, detail::skin_text(active_items_at("/back")));
    create_tooltip(*d.expedition, detail::skin_text(active_items_at("/expedition")));
    // Disabled until check_all_bought finds the condition met, which is first tested when the
    // screen is shown.
    d.expedition->disable();
    d.money->set_centered();
    // Kept for the life of the screen. It may be null, and then draw_prices draws no billets and
    // the prices themselves become clickable.
    d.billet = detail::skin_image(active_items_at("/price-billet"), true);
}

// The overlay goes first because its draw handler reads messages, prices and names. Members are
// destroyed in reverse order of declaration, so the messages would otherwise go before the
// overlay.
ActiveItemsScreen::~ActiveItemsScreen() {
    impl_->overlay.reset();
}

std::shared_ptr<ostra::lark::GrmLoadingScreen> ActiveItemsScreen::make_loading_screen() {
    return nullptr;
}

void ActiveItemsScreen::on_show() {
    gui::BasicScreen::on_show();
    // Without its file the expedition's active items (its riddles among them) cannot be bought.
    impl_->current().require_active_items();
    // Items may have been bought on an earlier visit, so the button's state is worked out on
    // showing and not just after a purchase.
    impl_->check_all_bought();
    // The sale buttons, riddles and icons do not exist until the first calculate after this.
    impl_->refresh = true;
    impl_->session.tutorial_manager().add_action("active-items-activated");
}

void ActiveItemsScreen::on_activate() {
    gui::BasicScreen::on_activate();
    // Apart from this, the money text is written only after a purchase, so a sum that changed
    // while another screen was on top is picked up here.
    impl_->update_money();
}

void ActiveItemsScreen::calculate() {
    gui::BasicScreen::calculate();
    Impl& d = *impl_;
    const float dt = d.context.step_seconds();
    // Runs outside the click handlers, which is what makes it possible to destroy and recreate the
    // buttons here.
    if (d.refresh) {
        d.refresh_item_buttons();
        d.refresh_riddles();
        d.refresh_active_item_icons();
        d.respect.update(dt);
        d.refresh = false;
    }
    // The messages glide, stay and go: the screen draws them.
    const bool messages_shown = !d.messages->is_idle();
    d.messages->update(dt);
    // Idleness is tested both before and after the update. The step in which the last message ends
    // still needs one more draw to remove it, and a test after the update alone would leave it on
    // the screen.
    if (messages_shown || !d.messages->is_idle())
        control().mark_dirty();
}

void ActiveItemsScreen::on_escape() {
    impl_->context.close_top();
}

// Draws the parts that are plain spots and not controls. Prices, names and messages are missing
// here because the overlay draws them above the item buttons.
void ActiveItemsScreen::on_draw(Lark::Graphics& g) {
    for (const auto& text : impl_->riddle_texts)
        text->draw(&g);
    for (const auto& status : impl_->riddle_statuses)
        status->draw(&g);
    for (const auto& [id, icon] : impl_->icons)
        icon->draw(&g);
    impl_->respect.draw(&g);
}

void ActiveItemsScreen::buy_item(const std::string& item_id) {
    impl_->buy_item(item_id);
}
void ActiveItemsScreen::click_expedition() {
    // Keeps the rule of the real button: a scripted click does nothing while the riddle items are
    // not all bought.
    if (impl_->expedition->is_enabled())
        impl_->on_expedition();
}
void ActiveItemsScreen::on_expedition_over() {
    impl_->on_expedition_over();
}
bool ActiveItemsScreen::expedition_enabled() const {
    return impl_->expedition->is_enabled();
}

std::vector<std::string> ActiveItemsScreen::riddle_items() const {
    std::vector<std::string> out;
    for (const auto& [id, riddle] : impl_->riddles)
        out.push_back(id);
    return out;
}
// Reports the buttons as last built, so an item just bought stays in the list until the next
// calculate.
std::vector<std::string> ActiveItemsScreen::items_on_sale() const {
    std::vector<std::string> out;
    for (const auto& [id, button] : impl_->item_buttons)
        out.push_back(id);
    return out;
}
// Like the sale list, this changes at the next calculate after a purchase and not at the purchase
// itself.
std::vector<std::string> ActiveItemsScreen::icon_items() const {
    std::vector<std::string> out;
    for (const auto& [id, icon] : impl_->icons)
        out.push_back(id);
    return out;
}

// Returns the lines as last built, so a riddle solved a moment ago still gives its unsolved text
// until the refresh.
std::vector<std::wstring> ActiveItemsScreen::riddle_texts() const {
    std::vector<std::wstring> out;
    for (const auto& text : impl_->riddle_texts)
        out.push_back(text->text());
    return out;
}

std::shared_ptr<ActiveItemsScreen> create_active_items_screen(GameScreensContext& context) {
    return std::make_shared<ActiveItemsScreen>(context);
}

}  // namespace ostra::varnwick::gui
