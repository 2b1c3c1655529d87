// The main menu: play, options, best results, exit and a log-off button that names the current
// player, the game's title, the billet picture and the version text over a particle cursor.
// Whenever it becomes the active screen it makes sure a player is logged in: the last player is
// logged in again, a first player's name is asked (a dialog that cannot be cancelled) when no
// player is stored, or the player list is shown. Building it starts the music. Every screen it
// opens (the campaign map, the greeting, the player dialogs, the options, the best results, the
// exit question) comes from the screen table; play with a table that has no campaign throws,
// naming it.
#pragma once

#include <memory>
#include <string>

#include "game/app/game_basic_screen.h"

namespace Lark {
class Font;
}
namespace ostra::lark {
class StringButton;
class StringSpot;
}  // namespace ostra::lark

namespace ostra::varnwick::gui {

// "debug/@greeting_enabled" (default false).
bool greeting_enabled_setting();

// The log-off label: every "%name%" of the template replaced by the name in one pass, so a
// name that itself holds "%name%" is written as it is.
std::wstring substitute_name(const std::wstring& text, const std::wstring& name);

// The log-off label for the name, one line no wider than `width` pixels of the font: where the
// whole label is wider, the name keeps as many of its first characters as leave room for an
// ellipsis ("\u2026" where the font draws it, else "...") and the rest of the label, which so
// always shows whole. A character of the name below the space (a damaged profiles file can hold
// any) shows as a space. Without a font or a width the name is only cleaned.
std::wstring fitted_logoff_label(const std::wstring& text, const std::wstring& name, Lark::Font* font,
                                 int width);

class MainMenuScreen : public gui::BasicScreen {
public:
    explicit MainMenuScreen(gui::ScreenSystem& screens);
    ~MainMenuScreen() override;

    void on_activate() override;
    void on_deactivate() override;
    void calculate() override;
    void on_draw(Lark::Graphics& g) override;

    void ensure_player();
    void on_play();
    void on_options();
    void on_results();
    void on_exit();
    void on_logoff();
    void on_exit_answer(int result);
    void on_new_player_name(const std::string& name);
    void on_greeting_closed();

    // The game's title over the menu.
    const lark::StringSpot& title() const;
    lark::StringButton& play_button() const;
    lark::StringButton& options_button() const;
    lark::StringButton& results_button() const;
    lark::StringButton& exit_button() const;
    lark::StringButton& logoff_button() const;

private:
    struct Impl;
    void bind_title_properties_(Impl& d, const std::string& path);
    std::unique_ptr<Impl> impl_;
};

std::shared_ptr<MainMenuScreen> create_main_menu_screen(gui::ScreenSystem& screens);

}  // namespace ostra::varnwick::gui
