// The new-player screen ("root/new-player") asks for a name: OK only for a non-empty name no
// stored profile has (byte for byte); a screen that cannot be cancelled shows OK centred and no
// Cancel. It never closes itself: the name (or "" when the user cancels) goes to the handler its
// creator installs.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "game/app/game_basic_screen.h"

namespace ostra::lark {
class EditBox;
class StringPushButton;
}  // namespace ostra::lark

namespace ostra::varnwick::gui {

class NewPlayerScreen : public BasicModalScreen {
public:
    NewPlayerScreen(gui::ScreenSystem& screens, bool cancellable);
    ~NewPlayerScreen() override;

    // The handler gets the typed name, or "" when the user cancels.
    void set_on_name(std::function<void(const std::string&)> handler);
    void on_activate() override;
    // The root widget joined the widget manager: the edit box can take the focus now.
    void after_widget_attach() override;
    void on_enter() override;
    void on_escape() override;
    void on_text_changed();
    // Whether the text is a name that may be confirmed.
    bool acceptable(const std::wstring& text) const;

    lark::EditBox& edit_box() const;
    lark::StringPushButton& ok_button() const;
    lark::StringPushButton& cancel_button() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

std::shared_ptr<NewPlayerScreen> create_new_player_screen(gui::ScreenSystem& screens, bool cancellable);

}  // namespace ostra::varnwick::gui
