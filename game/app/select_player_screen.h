// The select-player screen ("root/select-player") lists the stored players, selects one (OK,
// Enter or a double click), makes a new one (through the new-player screen) or removes the
// selected one after a confirmation that names the player ("%name%" of its text); removing the
// logged-in player logs the session out. A player chosen or made here is the last player of the
// user configuration, written at once.
#pragma once

#include <memory>
#include <string>

#include "game/app/game_basic_screen.h"

namespace ostra::lark {
class ListBox;
class StringPushButton;
}  // namespace ostra::lark

namespace ostra::varnwick::gui {

class SelectPlayerScreen : public BasicModalScreen {
public:
    explicit SelectPlayerScreen(gui::ScreenSystem& screens);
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

std::shared_ptr<SelectPlayerScreen> create_select_player_screen(gui::ScreenSystem& screens);

}  // namespace ostra::varnwick::gui
