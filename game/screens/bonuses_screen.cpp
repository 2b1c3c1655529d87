/*
 * Lets the player buy upgrades for the current shop and previews them on a picture of its front.
 * For each bonus kind the next offer becomes a button, a padlock or nothing, while the upgrade
 * already owned is drawn in the scene. Pointing at a button swaps the owned picture for the
 * offered one and shows its description; a click leads through a confirmation to the purchase.
 * Activation and purchases set a refresh flag, and calculate then rebuilds buttons, owned pictures
 * and drawing order, in that sequence.
 */
#include "game/screens/bonuses_screen.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "base/foundation/exception.h"
#include "base/foundation/log.h"
#include "engine/graphics/Image.h"
#include "framework/gui/buttons.h"
#include "framework/gui/skin.h"
#include "framework/gui/spots.h"
#include "framework/gui/statics.h"
#include "framework/screens/screen_system.h"
#include "game/app/game_screens_context.h"
#include "game/app/message_box_screen.h"
#include "game/app/screen_table.h"
#include "game/campaign/campaign_actions.h"
#include "game/campaign/campaign_rules.h"
#include "game/campaign/screen_skin.h"
#include "game/controls/item_tooltip.h"
#include "game/controls/screen_controls.h"
#include "game/core/bonuses_settings.h"
#include "game/core/campaign_player.h"
#include "game/core/level_graphics.h"
#include "game/core/missing_data_file.h"
#include "game/core/session.h"
#include "game/core/shop_descriptor.h"
#include "game/logic/bonus.h"
#include "game/scene/scene_spots.h"
#include "game/screens/confirm_expedition_screen.h"

namespace ostra::varnwick::gui {

namespace {

constexpr char kBonusesRoot[] = "root/bonuses";
ostra::LogChannel log_bonuses("Varnwick.BonusesScreen", ostra::kLogInfoFlag, 0);

std::string bonuses_at(const std::string& relative) {
    return std::string(kBonusesRoot) + relative;
}

// Turns the number used as map key on this screen into the name that the skin paths are built
// from. The number must be a valid bonus kind.
std::string kind_name(int kind) {
    return logic::bonus::name_of(static_cast<logic::bonus::BonusKind>(kind));
}

// Each upgrade has its own text, found by kind name and number: upgrade 0 of a kind is read from
// that kind's name followed by "-0".
std::wstring description_of(int kind, int upgrade) {
    return detail::skin_text("root/bonus-descriptions/" + kind_name(kind) + "-" + std::to_string(upgrade));
}

// The text, then on a line of its own the language text at the path with its key replaced by the
// value; the text alone when the language has no such line.
std::wstring with_line(const std::wstring& text, const std::string& path, const wchar_t* key,
                       const std::wstring& value) {
    const std::wstring line = detail::skin_formatted_text(path, {{key, value}});
    // An empty line adds no line break, so a language without the text shows no blank last line.
    return line.empty() ? text : text + L"\n" + line;
}

// A respect requirement as the stars show it: whole stars, or halves and tenths of one.
std::wstring stars_text(float respect) {
    // Rounded and not cut off, since a float such as 0.7 may lie slightly below its decimal value
    // and would otherwise lose a tenth.
    const long tenths = std::lround(respect * 10.0f);
    std::wstring text = detail::decimal(tenths / 10);
    // The fraction appears only when there is one: 0.5 gives 5 tenths and the text "0.5", 2.0
    // gives 20 tenths and "2", and 2.5 gives 25 tenths and "2.5".
    if (tenths % 10 != 0)
        text += L"." + detail::decimal(tenths % 10);
    return text;
}

// The padlock's line for that many stars: the language's line for one star where it has one
// ("1 star"), else its line for any number ("0.5 stars", "2 stars").
std::string locked_line(const std::wstring& stars) {
    const std::string one = bonuses_at("/locked-one");
    // Only the exact text "1" takes the singular line; "1.5" and "0.5" use the general one. The
    // existence test keeps languages without a singular line working.
    return stars == L"1" && detail::skin_text_exists(one) ? one : bonuses_at("/locked");
}

// The spot needs its dimensions before this call, because the corner is derived from them.
void centre_spot(ostra::lark::BasicSpot& spot, const ostra::lark::Point& centre) {
    const ostra::lark::Size size = spot.get_dimensions();
    const Corner corner = centred_corner(centre.x, centre.y, size.width, size.height);
    spot.set_position({corner.x, corner.y});
}

}  // namespace

// Holds the widgets, most of them in maps keyed by bonus kind. After a refresh a kind is in
// buttons or in placeholders or in neither, but not in both, and it has a price exactly when it is
// in one of them.
struct BonusesScreen::Impl {
    BonusesScreen& screen;
    GameScreensContext& context;
    core::Session& session;
    std::unique_ptr<ostra::lark::ImagePushButton> menu;
    ostra::lark::ImageSpot shop_background;
    ostra::lark::ImageSpot background;
    ostra::lark::ImageSpot shop_sprite;
    std::unique_ptr<ostra::lark::StaticString> money;
    // Takes the address of session, which therefore has to be declared before it.
    RespectSpot respect{&session, bonuses_at("/respect-spot")};
    std::map<int, std::unique_ptr<ostra::lark::ImagePushButton>> buttons;
    // The preview of the offered upgrade for each kind that has a button. It stays hidden until
    // the pointer is over that button.
    std::map<int, std::shared_ptr<ostra::lark::ImageSpot>> next_images;
    std::map<int, std::shared_ptr<ostra::lark::ImageSpot>> owned_images;
    // Over each owned image, what the pointer asks it: the bought upgrade it shows.
    std::map<int, std::unique_ptr<ostra::lark::Control>> owned_controls;
    // The pictures of both image maps in the order in which on_draw paints them. The pointers are
    // shared, so hiding a spot through its map also hides it here.
    std::vector<std::pair<int, std::shared_ptr<ostra::lark::ImageSpot>>> drawing_order;
    std::map<int, std::unique_ptr<ostra::lark::StringSpot>> prices;
    // Set on activation and after a purchase, and cleared by calculate once the rebuild is done.
    bool refresh = false;
    ostra::lark::TextSpot description;
    // Locked upgrades: the kind and the respect shown.
    std::map<int, float> placeholders;
    std::map<int, std::unique_ptr<DummyBonusControl>> placeholder_controls;

    Impl(BonusesScreen& owner, GameScreensContext& c) : screen(owner), context(c), session(*c.session) {}

    ostra::lark::Control& root() const { return screen.control(); }
    core::CampaignPlayer& campaign() const { return campaign_of(session); }
    // Bonus levels, pictures and positions are all looked up by this id, so the session must have
    // a current shop while this screen is open.
    const std::string& shop_id() const { return session.current_shop(); }

    void update_money() { money->set_text(detail::decimal(campaign().money())); }

    // Builds the scene picture of one upgrade. The picture varies with upgrade and shop, but the
    // position is read for each kind and shop only, so all upgrades of a kind are centred on the
    // same point.
    std::shared_ptr<ostra::lark::ImageSpot> make_bonus_image(int kind, int upgrade) {
        auto spot = std::make_shared<ostra::lark::ImageSpot>();
        const std::string path = bonuses_at("/bonus-images/" + kind_name(kind));
        spot->set_image(detail::skin_image(
            path, true, {{"%upgrade-number%", std::to_string(upgrade)}, {"%shop-id%", shop_id()}}));
        spot->set_dimensions(spot->get_image_dimensions());
        centre_spot(*spot, detail::skin_position(path + "/" + shop_id(), true));
        return spot;
    }

    // One skin entry serves all states of a button: the image path there is a pattern, and kind,
    // upgrade, state and shop are put into it.
    boost::shared_ptr<Lark::Image> button_image(int kind, int upgrade, const char* state) {
        return detail::skin_image(bonuses_at("/bonus-button/" + kind_name(kind)), true,
                                  {{"%bonus-kind%", kind_name(kind)},
                                   {"%upgrade-number%", std::to_string(upgrade)},
                                   {"%state%", state},
                                   {"%shop-id%", shop_id()}});
    }

    void create_bonus_button(int kind, int upgrade) {
        auto button = std::make_unique<ostra::lark::ImagePushButton>(&root(), bonuses_at("/bonus-button"),
                                                                     ostra::lark::kLangPropertyManagerId);
        const auto normal = button_image(kind, upgrade, "normal");
        button->set_normal_image(normal);
        button->set_active_image(button_image(kind, upgrade, "normal-active"));
        button->set_selected_image(button_image(kind, upgrade, "selected"));
        // The button takes the size of its normal picture. Without that picture it keeps the size
        // it already has, and the centring below works with either.
        if (normal)
            button->set_dimensions({normal->GetWidth(), normal->GetHeight()});
        const ostra::lark::Point centre =
            detail::skin_position(bonuses_at("/button-slots/" + kind_name(kind)), true);
        const ostra::lark::Size size = button->get_dimensions();
        const Corner corner = centred_corner(centre.x, centre.y, size.width, size.height);
        button->set_position({corner.x, corner.y});
        // Kind and upgrade are captured by value, so the handlers describe the offer as it was
        // when the button was built. A purchase replaces the button, and the handlers with it.
        button->set_on_hover([this, kind, upgrade](bool hovered) { on_bonus_hover(hovered, kind, upgrade); });
        button->set_on_click([this, kind, upgrade] { on_bonus_button_open(kind, upgrade); });
        buttons[kind] = std::move(button);
    }

    void create_buttons() {
        // The button a description was shown for may be gone without its pointer leaving it.
        description.set_visible(false);
        // The owned pictures are not cleared here; create_owned_images overwrites them kind by
        // kind.
        buttons.clear();
        prices.clear();
        next_images.clear();
        placeholders.clear();
        placeholder_controls.clear();
        core::CampaignPlayer& player = campaign();
        const core::BonusesSettings& settings = session.bonuses_settings();
        for (int kind = kFirstShopBonusKind; kind <= kLastShopBonusKind; ++kind) {
            // The decision between button, padlock and nothing is made by this call, from the
            // level owned, the level offered before, the respect and the money. The rest of the
            // loop only shows its result.
            const BonusOffer offer = next_bonus_offer(settings, kind, player.bonus_level(shop_id(), kind),
                                                      player.offered_bonus_level(shop_id(), kind),
                                                      player.respect(), player.money());
            // A kind with nothing to offer gets no control and no price.
            if (offer.kind == BonusOffer::Kind::nothing)
                continue;
            if (offer.kind == BonusOffer::Kind::button) {
                create_bonus_button(kind, offer.upgrade);
                // The map was emptied above and the loop visits each kind once, so the insertion
                // must succeed. The check throws if that rule is ever broken.
                if (!next_images.emplace(kind, make_bonus_image(kind, offer.upgrade)).second)
                    OSTRA_THROW_RUNTIME("Duplicated bonus image level appeared");
                // Hidden at first, so the scene shows what the shop owns until a button is pointed
                // at.
                next_images[kind]->hide();
                // Records that this upgrade has been offered in this shop. The next refresh passes
                // the recorded level back into next_bonus_offer, so it must be stored after the
                // offer was worked out.
                player.set_offered_bonus_level(shop_id(), kind, offer.upgrade);
            } else {
                // The locked upgrade shows the respect it needs (at most 3 stars).
                placeholders[kind] = placeholder_respect(offer.required_respect);
                // The padlock gets the limited number of stars, while its tooltip uses the
                // requirement itself. For a requirement of 4 the padlock shows 3 stars and the
                // text says "4".
                placeholder_controls[kind] = make_dummy_bonus(kind, placeholders[kind]);
                // Hovered, the padlock says what it locks and what opens it, beside it: above the
                // pointer the tooltip of a padlock under the top bar would cover the money.
                const std::wstring stars = stars_text(offer.required_respect);
                // The tooltip joins the upgrade's description and the line on what opens it. A
                // requirement of 1 gives the text "1" and the singular line if there is one; 0.5
                // gives "0.5" and the general line.
                create_tooltip_beside(
                    *placeholder_controls[kind],
                    with_line(description_of(kind, offer.upgrade), locked_line(stars), L"%respect%", stars));
            }
            auto price = std::make_unique<ostra::lark::StringSpot>();
            // The price is shown for padlocks as well as buttons, and its style tells whether the
            // money suffices. A button whose price is too high stays clickable, and the click then
            // explains the lack of money.
            detail::style_string_spot(
                *price, bonuses_at(offer.affordable ? "/bonus-price" : "/bonus-price-cannot-buy"));
            detail::set_fitted_text(*price, detail::decimal(offer.price));
            centre_spot(*price, detail::skin_position(bonuses_at("/price-slots/" + kind_name(kind)), true));
            prices[kind] = std::move(price);
        }
    }

    std::unique_ptr<DummyBonusControl> make_dummy_bonus(int kind, float respect) {
        auto dummy = std::make_unique<DummyBonusControl>(&root(), session);
        dummy->set_respect(respect);
        // A padlock has no picture of its own to measure here, so its size comes from the skin's
        // slot. It is centred on the same slot as the kind's button would be.
        dummy->set_dimensions(detail::skin_dimensions(bonuses_at("/slot"), true));
        const ostra::lark::Point centre =
            detail::skin_position(bonuses_at("/button-slots/" + kind_name(kind)), true);
        const ostra::lark::Size size = dummy->get_dimensions();
        const Corner corner = centred_corner(centre.x, centre.y, size.width, size.height);
        dummy->set_position({corner.x, corner.y});
        return dummy;
    }

    void create_owned_images() {
        for (int kind = kFirstShopBonusKind; kind <= kLastShopBonusKind; ++kind) {
            const int level = campaign().bonus_level(shop_id(), kind);
            // A level of -1 means that the shop owns no upgrade of this kind. Levels count from 0,
            // which is why the next upgrade is always the level plus one: -1 + 1 = 0 is the first.
            if (level == -1)
                continue;
            owned_images[kind] = make_bonus_image(kind, level);
            // The picture has to exist first, because the control copies its position and size.
            owned_controls[kind] = make_owned_control(kind, level, *owned_images[kind]);
        }
    }

    // An owned upgrade's picture looks like the offers' buttons but has nothing to pay: pointed
    // at, it names the upgrade and, where the language has the line, says that the shop has it.
    std::unique_ptr<ostra::lark::Control> make_owned_control(int kind, int level,
                                                             const ostra::lark::ImageSpot& image) {
        auto control =
            std::make_unique<ostra::lark::Control>(&root(), "", ostra::lark::kLangPropertyManagerId);
        // The control lies exactly over the picture. It exists because the picture is a plain
        // spot, and the tooltip needs a control to belong to.
        control->set_position({image.get_position().left, image.get_position().top});
        control->set_dimensions(image.get_dimensions());
        std::wstring text = description_of(kind, level);
        const std::wstring owned = detail::skin_text(bonuses_at("/owned"));
        // Either part may be missing: without the line the description stands alone, and without a
        // description the line does, so no empty line appears in the tooltip.
        if (!owned.empty())
            text = text.empty() ? owned : text + L"\n" + owned;
        // Beside the picture, as a padlock's, so that the picture stays in sight.
        create_tooltip_beside(*control, text);
        return control;
    }

    // Merges owned and offered pictures and orders them by the "level" number of their kind in the
    // skin, 0 where none is given. Lower numbers are drawn first and end up behind.
    void sort_bonus_images() {
        drawing_order.clear();
        for (const auto& entry : owned_images)
            drawing_order.push_back(entry);
        for (const auto& entry : next_images)
            drawing_order.push_back(entry);
        const auto level = [](int kind) {
            return detail::skin_int(bonuses_at("/bonus-images/" + kind_name(kind)), "level", 0);
        };
        // The sort does not keep the order of equal levels. Both pictures of one kind compare
        // equal, which does no harm because hovering shows one and hides the other; kinds that
        // overlap need different levels in the skin.
        std::sort(drawing_order.begin(), drawing_order.end(),
                  [&](const auto& a, const auto& b) { return level(a.first) < level(b.first); });
    }

    bool is_top() const { return context.host->screen_stack().top_screen().get() == &screen; }

    void on_bonus_hover(bool hovered, int kind, int upgrade) {
        // While a message box lies on top, hover changes are ignored, so the preview and
        // description behind it stay as they were when the box opened.
        if (!is_top())
            return;
        // The two pictures of a kind take turns: hovered, the offer is visible and the owned one
        // hidden, and the other way round on leaving. Before the first purchase there is no owned
        // picture, and the offer simply appears and disappears.
        if (auto it = next_images.find(kind); it != next_images.end())
            it->second->set_visible(hovered);
        if (auto it = owned_images.find(kind); it != owned_images.end())
            it->second->set_visible(!hovered);
        description.set_text(description_of(kind, upgrade));
        description.set_visible(hovered);
    }

    // Starts the purchase. The upgrade to buy is worked out anew from the level owned, and that
    // number decides the price and is carried into the confirmation; the upgrade passed in is used
    // just for the description.
    void on_bonus_button_open(int kind, int upgrade) {
        const int next = campaign().bonus_level(shop_id(), kind) + 1;
        const core::BonusesSettings& settings = session.bonuses_settings();
        // A shop at its last upgrade has no next one, and reading its price would make no sense,
        // so this stops before the settings are asked for it.
        if (!settings.has_bonus(kind, static_cast<unsigned>(next)))
            OSTRA_THROW_RUNTIME("Bonus upgrade does not exists");
        const int price = settings.bonus(kind, static_cast<unsigned>(next)).price();
        const ScreenTable& table = screen.screen_table();
        // Money equal to the price is enough. With less, the player gets a message instead of the
        // confirmation, and nothing is bought.
        if (campaign().money() < price) {
            push_modal_screen(context.host->screen_stack(),
                              table.message_box(screen.get_screen_system(), "root/no-money-to-upgrade-bonus",
                                                MessageBoxScreen::kOk, std::wstring(),
                                                [this](int) { context.close_top(); }));
            return;
        }
        // The confirmation names the upgrade and what it costs.
        const std::wstring text = ostra::lark::expand_text_escapes(
            with_line(description_of(kind, upgrade), "root/confirm-upgrade-bonus/price", L"%price%",
                      detail::decimal(price)));
        // The answer comes later, through the callback, so kind and number are captured by value
        // and do not depend on this call still running.
        push_modal_screen(
            context.host->screen_stack(),
            table.message_box(screen.get_screen_system(), "root/confirm-upgrade-bonus",
                              MessageBoxScreen::kOk | MessageBoxScreen::kCancel, text,
                              [this, kind, next](int answer) { on_upgrade_answer(answer, kind, next); }));
    }

    void on_upgrade_answer(int answer, int kind, int upgrade) {
        // The box is closed for either answer, before the purchase, so that this screen is on top
        // again.
        context.close_top();
        if (answer != MessageBoxScreen::kOk)
            return;
        buy_bonus_upgrade(session, kind, upgrade);
        // The rebuild happens in the next calculate, which then finds the raised level and shows
        // the new owned picture and the following offer.
        refresh = true;
        update_money();
    }
};

BonusesScreen::BonusesScreen(GameScreensContext& context)
    : gui::BasicScreen(context.host->game_screens(), kBonusesRoot),
      impl_(std::make_unique<Impl>(*this, context)) {
    Impl& d = *impl_;
    d.menu = std::make_unique<ostra::lark::ImagePushButton>(&control(), bonuses_at("/menu"),
                                                            ostra::lark::kLangPropertyManagerId);
    d.money = std::make_unique<ostra::lark::StaticString>(&control(), bonuses_at("/money"));
    d.menu->set_on_click([this] { on_escape(); });
    create_tooltip(*d.menu, detail::skin_text(bonuses_at("/back")));
    // The shop's descriptor id names its background and its graphics file, so the current shop has
    // to be set before the screen is created.
    const std::string shop = d.session.shop_descriptor(d.shop_id()).descriptor_id();
    setup_image_spot(d.shop_background, "root/game/shop-backgrounds/" + shop, {});
    setup_image_spot(d.background, bonuses_at("/background-image"), {});
    // The shop's first sprite; the shop's graphics file is missing only with the game's data
    // damaged, which the player is told.
    core::LevelGraphics graphics;
    const std::string graphics_file = detail::data_path("Shops-Xml/" + shop + "-graphics.xml");
    // Without the graphics the shop's front cannot be placed, so creation stops with an exception
    // that carries the name of the file.
    if (!graphics.load(graphics_file))
        OSTRA_REPORT_AND_THROW(
            core::MissingDataFile("The shop's graphics " + graphics_file + " are missing", graphics_file));
    // Only the first sprite is used, at its own position from the graphics file. A file without
    // sprites is accepted, and the front then gets no picture.
    if (graphics.sprites_count() > 0) {
        const core::SpriteDescription& sprite = graphics.sprite(0);
        if (ostra::lark::Skin* skin = ostra::lark::Skin::language_skin())
            d.shop_sprite.set_image(
                skin->required_image(detail::data_path("Gui/Sprites/" + sprite.id()), "the shop's front"));
        d.shop_sprite.set_dimensions(d.shop_sprite.get_image_dimensions());
        d.shop_sprite.set_position({sprite.x(), sprite.y()});
    }
    d.money->set_centered();
    d.update_money();
    // Gives the description its style once; the text is set at each hover, and create_buttons
    // hides it at each rebuild.
    detail::style_text_spot(d.description, bonuses_at("/bonus-desc"));
}

// Defined here and not in the header because deleting the Impl needs its full definition.
BonusesScreen::~BonusesScreen() = default;

std::shared_ptr<ostra::lark::GrmLoadingScreen> BonusesScreen::make_loading_screen() {
    return nullptr;
}

void BonusesScreen::on_activate() {
    gui::BasicScreen::on_activate();
    // Each return to this screen, a closed message box included, rebuilds the offers, so changed
    // money or respect is taken into account.
    impl_->refresh = true;
}

void BonusesScreen::calculate() {
    gui::BasicScreen::calculate();
    Impl& d = *impl_;
    if (d.refresh) {
        // The order matters: the first two calls fill the image maps, and the sort then collects
        // from both. Until the sort has run, drawing_order still holds the pictures of the
        // previous rebuild.
        d.create_buttons();
        d.create_owned_images();
        d.sort_bonus_images();
        d.refresh = false;
    }
    // Runs in each step, not only after a refresh, so the respect display gets the elapsed time
    // continuously.
    d.respect.update(d.context.step_seconds());
}

void BonusesScreen::on_escape() {
    impl_->context.close_top();
}

// The call order is the stacking order. The shop's backdrop and front come first, then the bonus
// pictures on them; the screen's own background is painted over that scene, and prices,
// description and respect lie on top.
void BonusesScreen::on_draw(Lark::Graphics& g) {
    Impl& d = *impl_;
    d.shop_background.draw(&g);
    d.shop_sprite.draw(&g);
    for (const auto& [kind, spot] : d.drawing_order)
        spot->draw(&g);
    d.background.draw(&g);
    for (const auto& [kind, price] : d.prices)
        price->draw(&g);
    d.description.draw(&g);
    d.respect.draw(&g);
}

void BonusesScreen::click_upgrade(int kind) {
    // A kind without a button, whether locked or fully upgraded, is ignored. Otherwise this takes
    // the same path as a real click, confirmation included.
    if (auto it = impl_->buttons.find(kind); it != impl_->buttons.end())
        impl_->on_bonus_button_open(kind, impl_->campaign().bonus_level(impl_->shop_id(), kind) + 1);
}

// The description keeps its last text while hidden, so visibility is checked first and a hidden
// one reads as empty.
std::wstring BonusesScreen::shown_description() const {
    return impl_->description.is_visible() ? impl_->description.text() : std::wstring();
}

const ostra::lark::Control* BonusesScreen::owned_upgrade(int kind) const {
    const auto found = impl_->owned_controls.find(kind);
    return found == impl_->owned_controls.end() ? nullptr : found->second.get();
}

void BonusesScreen::hover_upgrade(int kind, bool hovered) {
    // Goes through the same handler as the pointer, so it has no effect either while another
    // screen is on top.
    impl_->on_bonus_hover(hovered, kind, impl_->campaign().bonus_level(impl_->shop_id(), kind) + 1);
}

// The kinds come out in ascending order, as the map keeps them, and reflect the last rebuild.
std::vector<int> BonusesScreen::button_kinds() const {
    std::vector<int> out;
    for (const auto& [kind, button] : impl_->buttons)
        out.push_back(kind);
    return out;
}

std::vector<int> BonusesScreen::placeholder_kinds() const {
    std::vector<int> out;
    for (const auto& [kind, respect] : impl_->placeholders)
        out.push_back(kind);
    return out;
}

// The pointer belongs to this screen and ends with the next rebuild, so callers should not keep
// it. It is null for a kind that is not locked.
const DummyBonusControl* BonusesScreen::placeholder(int kind) const {
    const auto found = impl_->placeholder_controls.find(kind);
    return found == impl_->placeholder_controls.end() ? nullptr : found->second.get();
}

std::shared_ptr<BonusesScreen> create_bonuses_screen(GameScreensContext& context) {
    return std::make_shared<BonusesScreen>(context);
}

}  // namespace ostra::varnwick::gui
