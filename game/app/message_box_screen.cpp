/*
 * Shows a text with up to three buttons and reports the choice as a number to one handler. Each
 * button's click goes through the same method as the matching screen event, on_enter for OK and
 * on_escape for cancel, so both ways give the same result. The box never closes itself: the
 * handler has to do that, and without one a choice has no effect.
 */
#include "game/app/message_box_screen.h"

#include "framework/gui/buttons.h"
#include "framework/gui/skin.h"
#include "framework/gui/spots.h"
#include "game/app/game_screen_system.h"

namespace ostra::varnwick::gui {

struct MessageBoxScreen::Impl {
    // Receives kOk, kCancel or kCustom, the same constants that choose the buttons.
    std::function<void(int)> handler;
    lark::TextSpot text;
    std::unique_ptr<lark::StringPushButton> ok;
    std::unique_ptr<lark::StringPushButton> cancel;
    std::unique_ptr<lark::StringPushButton> custom;
};

MessageBoxScreen::MessageBoxScreen(gui::ScreenSystem& screens, const std::string& root_path, unsigned kind,
                                   const std::wstring& text)
    : BasicModalScreen(screens, root_path), impl_(new Impl) {
    Impl& d = *impl_;
    d.ok = std::make_unique<lark::StringPushButton>(&control(), root_path + "/ok", kMenuButtonStyle);
    d.cancel = std::make_unique<lark::StringPushButton>(&control(), root_path + "/cancel", kMenuButtonStyle);
    d.custom = std::make_unique<lark::StringPushButton>(&control(), root_path + "/custom", kMenuButtonStyle);
    d.ok->set_on_click([this] { on_enter(); });
    d.cancel->set_on_click([this] { on_escape(); });
    d.custom->set_on_click([this] { on_custom(); });
    lark::Skin* skin = lark::Skin::language_skin();
    const std::string text_path = root_path + "/text";
    if (skin) {
        d.text.set_position(skin->position(text_path));
        d.text.set_dimensions(skin->dimensions(text_path));
        // The font has one name for every message box, while place, size and colour come from this
        // box's own root.
        d.text.set_font(skin->font("message-box-font"));
        d.text.set_color(skin->color(text_path));
    }
    d.text.set_align(1);
    // An empty text asks for the language text of this root. A text from the caller is set as
    // plain text, so it is shown as it was given.
    if (text.empty())
        d.text.set_text(lark::Skin::text(text_path));
    else
        d.text.set_plain_text(text);
    // All three buttons exist in every box and kind, a set of bits, only hides some: kOk | kCancel
    // shows two and hides the custom one. The button accessors are therefore valid for any kind.
    d.ok->set_visible((kind & kOk) != 0);
    d.cancel->set_visible((kind & kCancel) != 0);
    d.custom->set_visible((kind & kCustom) != 0);
}

MessageBoxScreen::~MessageBoxScreen() = default;

void MessageBoxScreen::set_on_close(std::function<void(int)> handler) {
    impl_->handler = std::move(handler);
}

void MessageBoxScreen::on_enter() {
    // Works on a copy, because the handler usually closes this box and may replace the stored one
    // while it is still running.
    if (auto handler = impl_->handler)
        handler(kOk);
}

void MessageBoxScreen::on_escape() {
    if (auto handler = impl_->handler)
        handler(kCancel);
}

void MessageBoxScreen::on_custom() {
    if (auto handler = impl_->handler)
        handler(kCustom);
}

void MessageBoxScreen::on_draw(Lark::Graphics& g) {
    // The text is drawn first, so whatever the base class draws lies over it.
    impl_->text.draw(&g);
    BasicModalScreen::on_draw(g);
}

const std::wstring& MessageBoxScreen::text() const {
    return impl_->text.text();
}

lark::StringPushButton& MessageBoxScreen::ok_button() const {
    return *impl_->ok;
}

lark::StringPushButton& MessageBoxScreen::cancel_button() const {
    return *impl_->cancel;
}

lark::StringPushButton& MessageBoxScreen::custom_button() const {
    return *impl_->custom;
}

std::shared_ptr<MessageBoxScreen> create_message_box_screen(gui::ScreenSystem& screens,
                                                            const std::string& root_path, unsigned kind,
                                                            const std::wstring& text) {
    return std::make_shared<MessageBoxScreen>(screens, root_path, kind, text);
}

}  // namespace ostra::varnwick::gui
