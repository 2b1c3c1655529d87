// The level screen in the game program: GameScreenHost over the game's screen system and its
// session controller. The pause, break, options and mission-complete screens come from the
// screen system's table, pushed modally through the session controller; the session is the
// controller's. create_level_screen builds the level screen of the session's playing level with
// the game's desktop (make_game_desktop_setup: the shop's places, the obstacles grids from the
// skin maps, the wave walks, the characters' strips, the trade desk and the items ranger) and
// keeps the host with the screen. It is the table's level screen: the shop's start-game pushes
// it; when the level screen closes, the shop below shows again.
//
//     table.level = [](gui::ScreenSystem& screens) { return create_level_screen(screens); };
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "game/desktop/game_screen.h"

namespace ostra::varnwick::gui {

class ScreenSystem;

class ProgramGameScreenHost : public GameScreenHost {
public:
    // The screen system (with its session controller) outlives the host.
    explicit ProgramGameScreenHost(gui::ScreenSystem& screens);
    ~ProgramGameScreenHost() override;

    // The level screen the host serves; `level_screen_on_top` compares with it.
    void set_screen(const ostra::lark::BasicScreen* screen);

    core::Session& session() override;
    float step_seconds(const ostra::lark::BasicScreen& screen) override;
    bool is_app_active() override;
    bool level_screen_on_top() override;
    bool break_menu_on_top() override;
    void push_pause_screen(std::function<void()> on_resume) override;
    void push_break_menu(std::function<void(BreakButton)> on_result) override;
    void push_options(std::function<void()> on_closed) override;
    void push_mission_complete(std::function<void()> on_closed) override;
    void close_top() override;
    void play_next_music() override;
    // Nothing: the level screen's desktop forgets its items ranger's press itself.
    void forget_item_press() override;

private:
    gui::ScreenSystem& screens_;
    const ostra::lark::BasicScreen* screen_ = nullptr;
};

// The level screen of the session's playing level in its current shop, with the program's host.
// A missing obstacles map, strip or skin value fails here with the error naming it.
std::shared_ptr<GameScreen> create_level_screen(gui::ScreenSystem& screens);

}  // namespace ostra::varnwick::gui
