// The player dialogs. The new-player screen ("root/new-player") asks for a name: OK only for a
// non-empty name no stored profile has (byte for byte); a screen that cannot be cancelled shows
// OK centred and no Cancel. The select-player screen ("root/select-player") lists the stored
// players, selects one (OK, Enter or a double click), makes a new one or removes the selected one
// after a confirmation; removing the logged-in player logs the session out.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "game/app/game_basic_screen.h"

namespace ostra::lark {
class EditBox;
class ListBox;
class StringPushButton;
}  // namespace ostra::lark

namespace ostra::varnwick::gui {

class NewPlayerScreen : public BasicModalScreen {
public:
    NewPlayerScreen(ScreenSystem& screens, bool cancellable);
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

class SelectPlayerScreen : public BasicModalScreen {
public:
    explicit SelectPlayerScreen(ScreenSystem& screens);
    ~SelectPlayerScreen() override;

    void on_activate() override;
    void after_widget_attach() override;
    void on_deactivate() override {}
    void calculate() override;
    void on_escape() override;
    void on_enter() override;
    void select_player(int index);
    void on_new_player();
    void on_new_player_name(const std::string& name);
    void on_remove_player();
    void on_remove_answer(int result);

    lark::ListBox& list_box() const;
    lark::StringPushButton& ok_button() const;
    lark::StringPushButton& new_player_button() const;
    lark::StringPushButton& remove_player_button() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

std::shared_ptr<NewPlayerScreen> create_new_player_screen(ScreenSystem& screens, bool cancellable);
std::shared_ptr<SelectPlayerScreen> create_select_player_screen(ScreenSystem& screens);

}  // namespace ostra::varnwick::gui
