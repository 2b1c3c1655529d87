/*
 * Runs a modal name prompt whose single handler receives either the confirmed name or an empty
 * string. Every edit re-evaluates OK through acceptable(), and on_enter() runs the same test again
 * before reporting, so the button state is never the only guard. The name is checked and reported
 * in the form core::stored_player_name() gives it. The prompt holds no result of its own, and the
 * handler has to be installed before a confirmation or a cancel has any effect.
 */
#include "game/app/new_player_screen.h"

#include "engine/widgets/WidgetManager.h"
#include "framework/gui/buttons.h"
#include "framework/gui/edit_box.h"
#include "framework/gui/skin.h"
#include "game/app/game_screen_system.h"
#include "game/core/player_name.h"
#include "game/core/profiles_store.h"
#include "game/core/session.h"

namespace ostra::varnwick::gui {

namespace {

constexpr char kNewPlayerRoot[] = "root/new-player";

}  // namespace

struct NewPlayerScreen::Impl {
    std::unique_ptr<lark::EditBox> edit;
    std::unique_ptr<lark::StringPushButton> ok;
    std::unique_ptr<lark::StringPushButton> cancel;
    std::function<void(const std::string&)> handler;
    bool cancellable = true;
};

NewPlayerScreen::NewPlayerScreen(gui::ScreenSystem& screens, bool cancellable)
    : BasicModalScreen(screens, kNewPlayerRoot), impl_(new Impl) {
    Impl& d = *impl_;
    const std::string root = kNewPlayerRoot;
    d.edit = std::make_unique<lark::EditBox>(control().widget(), root + "/edit");
    d.ok = std::make_unique<lark::StringPushButton>(&control(), root + "/ok", kMenuButtonStyle);
    d.cancel = std::make_unique<lark::StringPushButton>(&control(), root + "/cancel", kMenuButtonStyle);
    d.cancellable = cancellable;
    d.ok->set_on_click([this] { on_enter(); });
    d.cancel->set_on_click([this] { on_escape(); });
    d.edit->set_on_change([this] { on_text_changed(); });
    if (lark::Skin* skin = lark::Skin::language_skin())
        d.edit->set_max_chars(skin->int_variator(root + "/edit", "max_chars"));
    if (!cancellable) {
        // Centred in the dialog it stands in: its position is relative to the dialog, so the
        // screen's width would put it at the dialog's right edge or beyond.
        const lark::Point at = d.ok->get_position();
        const lark::Control* dialog = d.ok->parent();
        const int width = dialog ? dialog->get_dimensions().width : screens.get_screen_width();
        // Half of the leftover width goes to the left: a dialog 400 wide and a button 100 wide
        // give x = 150. The skin's y is kept.
        d.ok->set_position(lark::Point{(width - d.ok->get_dimensions().width) / 2, at.y});
        d.cancel->hide();
    }
    // No text has been judged yet; on_text_changed() enables the button once a name is acceptable.
    d.ok->disable();
}

NewPlayerScreen::~NewPlayerScreen() = default;

void NewPlayerScreen::set_on_name(std::function<void(const std::string&)> handler) {
    impl_->handler = std::move(handler);
}

void NewPlayerScreen::on_activate() {
    BasicModalScreen::on_activate();
    // The manager is null until the widget tree is attached, so the focus is requested here and
    // again in after_widget_attach(), whichever finds it set.
    if (impl_->edit->mManager)
        impl_->edit->mManager->SetFocus(impl_->edit.get());
}

void NewPlayerScreen::after_widget_attach() {
    BasicModalScreen::after_widget_attach();
    if (impl_->edit->mManager)
        impl_->edit->mManager->SetFocus(impl_->edit.get());
}

bool NewPlayerScreen::acceptable(const std::wstring& text) const {
    if (text.empty())
        return false;
    // The lookup uses the converted name, exactly what on_enter() reports, so a duplicate cannot
    // slip through the conversion.
    return !get_session().profiles().contains(core::stored_player_name(text));
}

void NewPlayerScreen::on_text_changed() {
    impl_->ok->set_enabled(acceptable(impl_->edit->text()));
}

void NewPlayerScreen::on_enter() {
    const std::wstring text = impl_->edit->text();
    // The handler is copied first because it is expected to close this screen, and the function
    // object must outlive its own call.
    if (auto handler = impl_->handler; handler && acceptable(text))
        handler(core::stored_player_name(text));
}

void NewPlayerScreen::on_escape() {
    // Without a Cancel option the key is ignored, so the handler never gets an empty cancel name.
    if (auto handler = impl_->handler; handler && impl_->cancellable)
        handler(std::string());
}

lark::EditBox& NewPlayerScreen::edit_box() const {
    return *impl_->edit;
}
lark::StringPushButton& NewPlayerScreen::ok_button() const {
    return *impl_->ok;
}
lark::StringPushButton& NewPlayerScreen::cancel_button() const {
    return *impl_->cancel;
}

std::shared_ptr<NewPlayerScreen> create_new_player_screen(gui::ScreenSystem& screens, bool cancellable) {
    return std::make_shared<NewPlayerScreen>(screens, cancellable);
}

}  // namespace ostra::varnwick::gui
