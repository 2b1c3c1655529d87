/*
 * Lays out the level's display from the language skin and draws the values last pushed into it.
 * The constructor fonts, colours and places the text spots, after which the setters replace their
 * texts and on_draw paints them. The clock runs on its own: set_game_settings gives it the level
 * time and starts it, update advances it and reveals the closed text when it stops. The remaining
 * time is worked out from the same settings, so they have to arrive before set_elapsed_time can
 * give a useful text.
 */
#include "game/scene/interface.h"

#include <charconv>
#include <cstdio>

#include "base/foundation/text.h"
#include "base/properties/property_manager_selecter.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "framework/gui/animation_spot.h"
#include "framework/gui/buttons.h"
#include "framework/gui/skin.h"
#include "framework/gui/spots.h"
#include "game/core/item_descriptor.h"
#include "game/core/session.h"
#include "game/logic/items.h"
#include "game/scene/internal.h"
#include "game/scene/scene_spots.h"
#include "game/scene/skins.h"

namespace ostra::varnwick::gui {

namespace {

const std::string kInterfaceRoot = "root/game/interface";

// A string spot's font from key + "/font", its colour and position from the key.
void style(ostra::lark::StringSpot& spot, ostra::lark::Skin& skin, const std::string& key) {
    spot.set_font(skin.font_at_path(key + "/font"));
    spot.set_color(skin.color(key));
    spot.set_position(skin.position(key));
}

// The text, then the spot sized to it.
void set_text(ostra::lark::StringSpot& spot, const std::wstring& text) {
    // The text goes in first because the size is measured from it; the other order would leave the
    // spot sized for the previous text.
    spot.set_text(text);
    spot.set_dimensions(spot.get_text_size());
}

}  // namespace

std::wstring format_time(unsigned long long milliseconds) {
    // Whole seconds are cut, not rounded, and hours are dropped: 3725900 ms is 3725 seconds, or 62
    // minutes and 5 seconds, and gives "02:05".
    const unsigned long long seconds = milliseconds / 1000;
    wchar_t text[16];
    std::swprintf(text, 16, L"%02llu:%02llu", (seconds / 60) % 60, seconds % 60);
    return text;
}

struct Interface::Impl {
    core::Session* session = nullptr;
    logic::GameSettings settings;
    std::unique_ptr<ostra::lark::ImagePushButton> menu;
    std::function<void()> menu_handler;
    ostra::lark::TextSpot item_info;
    ostra::lark::StringSpot item_price, level_time, money, clock_closed, respect;
    ostra::lark::AnimationSpot clock;
    // Tells a clock that has run out from one that was never started, since neither of them is
    // playing.
    bool clock_started = false;
    std::unique_ptr<RespectSpot> stars;
};

Interface::Interface(ostra::lark::Control* parent, core::Session& session)
    : Control(parent, kInterfaceRoot, ostra::lark::kLangPropertyManagerId), impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.session = &session;
    d.menu = std::make_unique<ostra::lark::ImagePushButton>(this, kInterfaceRoot + "/menu",
                                                            ostra::lark::kLangPropertyManagerId);
    // The handler is looked up at the click, so set_menu_handler may be called long after
    // construction. Capturing this is fine because the button is owned by this object and goes
    // with it.
    d.menu->set_on_click([this] { menu_clicked(); });

    ostra::lark::Skin& skin = language_skin();
    const std::string info = kInterfaceRoot + "/active-item-info";
    d.item_info.set_font(skin.font_at_path(info + "/font"));
    d.item_info.set_color(skin.color(info));
    d.item_info.set_position(skin.position(info));
    d.item_info.set_dimensions(skin.dimensions(info));
    style(d.item_price, skin, kInterfaceRoot + "/active-item-price");
    d.item_price.set_centered();
    style(d.level_time, skin, kInterfaceRoot + "/level-time");
    style(d.money, skin, kInterfaceRoot + "/money");
    d.money.set_centered();
    style(d.respect, skin, kInterfaceRoot + "/respect");
    style(d.clock_closed, skin, kInterfaceRoot + "/clock-closed");
    set_text(d.clock_closed, ostra::lark::Skin::text(kInterfaceRoot + "/clock-closed"));
    // Comes after the styling, as the spot is sized from its text and font. The settings still
    // hold their defaults here, and the spot is hidden right after, though later calls keep its
    // text current for level_time_text.
    set_elapsed_time(0.0f);
    d.level_time.hide();
    d.clock_closed.hide();

    const std::string clock = kInterfaceRoot + "/clock";
    // The strip is read as a single column, with the number of frame rows taken from the skin.
    d.clock.set_animation(detail::strip_image(skin, clock, true));
    d.clock.set_loop(false);
    // The day's last frame stays once the level time is over.
    d.clock.set_hide_when_stopped(false);
    d.clock.set_position(skin.position(clock));
    // The stars show the respect the desktop pushes, as the text does: they read no profile.
    d.stars = std::make_unique<RespectSpot>(nullptr, kInterfaceRoot + "/respect-spot");
}

Interface::~Interface() {
    // Destroys the menu button, a child of this control, while the control itself is still whole.
    impl_.reset();
}

ostra::lark::EventInterest Interface::wants_event(const ostra::lark::events::Event&) {
    return ostra::lark::EventInterest();
}

ostra::lark::EventHandled Interface::handle_event(const ostra::lark::events::Event&) {
    return ostra::lark::EventHandled();
}

void Interface::on_draw(Lark::Graphics* g) {
    if (!g)
        return;
    Impl& d = *impl_;
    // Later spots are painted over earlier ones where they overlap, so the stars end up on top.
    d.item_info.draw(g);
    d.item_price.draw(g);
    d.money.draw(g);
    ostra::lark::note_counter(g, d.money, "money");
    d.clock.draw(g);
    d.level_time.draw(g);
    d.clock_closed.draw(g);
    d.stars->draw(g);
}

void Interface::update(float dt) {
    Impl& d = *impl_;
    // Advancing first lets the closed text appear in the same update in which the clock runs out.
    d.clock.update(dt);
    // Only a clock that ran: before the level's settings arrive nothing has closed yet.
    if (d.clock_started && !d.clock.is_playing() && !d.clock_closed.is_visible())
        d.clock_closed.set_visible(true);
}

void Interface::set_game_settings(const logic::GameSettings& settings) {
    Impl& d = *impl_;
    d.settings = settings;
    // The play time has to be known before play starts the run.
    d.clock.set_play_time(settings.level_time);
    d.clock.play();
    d.clock_started = true;
}

void Interface::set_elapsed_time(float seconds) {
    float remaining = impl_->settings.level_time - seconds;
    // Written as a negated comparison so that a NaN becomes 0 as well; converting a negative or
    // NaN value to unsigned would be undefined. With a level time of 90 and 30.5 seconds gone,
    // 59.5 remain, which shows as "00:59".
    if (!(remaining > 0.0f))
        remaining = 0.0f;
    set_text(impl_->level_time, format_time(static_cast<unsigned long long>(remaining * 1000.0)));
}

void Interface::set_money(int money) {
    set_text(impl_->money, std::to_wstring(money));
}

void Interface::set_respect(float respect) {
    char text[32];
    // The shortest text that reads back as the same float (at most 9 significant digits).
    const auto result = std::to_chars(text, text + sizeof text, respect, std::chars_format::general);
    // to_chars writes no terminator, so the end pointer bounds the text. The characters are plain
    // ASCII and widen one by one: 12.5 gives "12.5" and 3 gives "3".
    set_text(impl_->respect, std::wstring(text, result.ptr));
    // The value is pushed every frame, so the stars are told only when it differs from what they
    // show.
    if (respect != impl_->stars->respect())
        impl_->stars->set_respect(respect);
}

void Interface::set_active_item(const logic::Item& item) {
    const std::string key = "root/item-descriptions/" + item.id() + "/@text";
    std::wstring info;
    if (ostra::lark::Skin::text_exists(key)) {
        info = ostra::lark::Skin::text(key);
    } else {
        // Without a description the item's tags stand in, widened from their narrow text.
        const std::string tags = item.tags().to_string();
        ostra::wide_from_narrow(tags.data(), tags.size(), info);
    }
    // Set directly and not through set_text: this spot keeps the dimensions the skin gave it,
    // whereas the price spot is resized to its text.
    impl_->item_info.set_text(info);
    set_text(impl_->item_price, std::to_wstring(impl_->session->item_descriptor(item.id()).price()));
}

void Interface::clear_active_item() {
    // Empties both texts that set_active_item fills, so no price is left behind without its
    // description.
    impl_->item_info.set_text(std::wstring());
    set_text(impl_->item_price, std::wstring());
}

void Interface::set_menu_handler(std::function<void()> handler) {
    impl_->menu_handler = std::move(handler);
}

void Interface::menu_clicked() {
    // Calling an empty std::function would throw, so a click before a handler is set, or after it
    // is cleared, does nothing.
    if (impl_->menu_handler)
        impl_->menu_handler();
}

// The getters below read the spots themselves, so they return the current text even while a spot
// is hidden.
std::wstring Interface::money_text() const {
    return impl_->money.text();
}
std::wstring Interface::level_time_text() const {
    return impl_->level_time.text();
}
std::wstring Interface::respect_text() const {
    return impl_->respect.text();
}
std::wstring Interface::item_info_text() const {
    return impl_->item_info.text();
}
std::wstring Interface::item_price_text() const {
    return impl_->item_price.text();
}
const RespectSpot& Interface::respect_stars() const {
    return *impl_->stars;
}
bool Interface::clock_closed_visible() const {
    return impl_->clock_closed.is_visible();
}
bool Interface::clock_playing() const {
    return impl_->clock.is_playing();
}
int Interface::clock_frame() const {
    return impl_->clock.current_frame();
}

}  // namespace ostra::varnwick::gui
