/*
 * Builds the shop offer from skin entries under one root, most of them picked by the shop's id,
 * and passes clicks on to handlers its creator installs. The constructor does the lookup, layout
 * and price check; after that only the handlers can change. Buttons, Escape and the click methods
 * all go through the same guarded call, so a dialog without handlers simply does not react.
 */
#include "game/screens/shop_information_screen.h"

#include "framework/gui/spots.h"
#include "framework/gui/string_button.h"
#include "framework/screens/lark_basic_screen.h"
#include "game/app/game_screens_context.h"
#include "game/campaign/campaign_actions.h"
#include "game/campaign/screen_skin.h"
#include "game/core/campaign_player.h"
#include "game/core/session.h"
#include "game/core/shop_descriptor.h"

namespace ostra::varnwick::gui {

namespace {

constexpr char kInformationRoot[] = "root/shop-information";

// The argument must begin with a slash, as nothing is put between it and the root.
std::string information_at(const std::string& relative) {
    return std::string(kInformationRoot) + relative;
}

}  // namespace

struct ShopInformationScreen::Impl {
    std::string shop_id;
    std::function<void()> on_buy;
    std::function<void()> on_cancel;
    std::unique_ptr<ostra::lark::StringButton> cancel;
    std::unique_ptr<ostra::lark::StringButton> buy;
    ostra::lark::ImageSpot picture;
    ostra::lark::TextSpot description;
    ostra::lark::StringSpot price;

    // Calling an empty std::function throws, so a handler that was not installed is skipped.
    void call(const std::function<void()>& f) const {
        if (f)
            f();
    }
};

ShopInformationScreen::ShopInformationScreen(GameScreensContext& context, const std::string& shop_id)
    : BasicModalScreen(context.host->game_screens(), kInformationRoot), impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.shop_id = shop_id;
    // The descriptor first: an unknown shop fails before anything is shown.
    const int price = static_cast<int>(context.session->shop_descriptor(shop_id).price());
    d.cancel =
        std::make_unique<ostra::lark::StringButton>(&control(), information_at("/cancel"), std::wstring());
    d.buy = std::make_unique<ostra::lark::StringButton>(&control(), information_at("/buy"), std::wstring());
    // The handler is looked up at the click, not copied now. That is why the setters may be called
    // after construction, and why a later one replaces the earlier.
    d.cancel->set_on_click([this] { impl_->call(impl_->on_cancel); });
    d.buy->set_on_click([this] { impl_->call(impl_->on_buy); });

    // Every shop's picture stands at the same place.
    d.picture.set_image(detail::skin_image(information_at("/shop-images/" + shop_id)));
    // The size is read from the picture, so the picture must be set first.
    d.picture.set_dimensions(d.picture.get_image_dimensions());
    d.picture.set_position(detail::skin_position(information_at("/shop-images")));

    detail::style_text_spot(d.description, information_at("/description"));
    d.description.set_text(detail::skin_text(information_at("/description/" + shop_id + "/@label")));
    detail::style_string_spot(d.price, information_at("/price"));
    detail::set_fitted_text(d.price, detail::skin_formatted_text(information_at("/price"),
                                                                 {{L"%price%", detail::decimal(price)}}));

    // Compared once: the button does not come back while the dialog is open.
    if (campaign_of(*context.session).money() < price)
        d.buy->disable();
}

// Defined here because unique_ptr needs the complete Impl to delete it. The members, buttons
// included, are destroyed before the base class part they were built on.
ShopInformationScreen::~ShopInformationScreen() = default;

void ShopInformationScreen::set_on_buy(std::function<void()> on_buy) {
    impl_->on_buy = std::move(on_buy);
}
void ShopInformationScreen::set_on_cancel(std::function<void()> on_cancel) {
    impl_->on_cancel = std::move(on_cancel);
}

std::shared_ptr<ostra::lark::GrmLoadingScreen> ShopInformationScreen::make_loading_screen() {
    return nullptr;
}

void ShopInformationScreen::on_escape() {
    impl_->call(impl_->on_cancel);
}

void ShopInformationScreen::on_draw(Lark::Graphics& g) {
    impl_->picture.draw(&g);
    impl_->description.draw(&g);
    impl_->price.draw(&g);
}

bool ShopInformationScreen::buy_enabled() const {
    return impl_->buy->is_enabled();
}
std::wstring ShopInformationScreen::price_text() const {
    return impl_->price.text();
}
// Follows the button's state, fixed at construction: with a price of 300, money of 300 lets the
// call through and 299 makes it do nothing.
void ShopInformationScreen::click_buy() {
    if (impl_->buy->is_enabled())
        impl_->call(impl_->on_buy);
}
// Needs no such check, as cancel is not disabled here.
void ShopInformationScreen::click_cancel() {
    impl_->call(impl_->on_cancel);
}

std::shared_ptr<ShopInformationScreen> create_shop_information_screen(GameScreensContext& context,
                                                                      const std::string& shop_id) {
    return std::make_shared<ShopInformationScreen>(context, shop_id);
}

}  // namespace ostra::varnwick::gui
