// The screen on which a level is played ("root/game"): one GameDesktop filling the screen. The
// first frame prepares the level and starts the next music track; every later frame checks the
// application's focus and drives the desktop. Escape and the interface's menu button open one
// break menu, Space and a focus loss the pause screen; while another screen covers it the game
// stays paused, and it resumes once when the screen is on top again. The mission-complete
// message commits the level's campaign changes, leaving from the break menu rolls them back;
// both close the screen. The pause, break, options and message screens come from the host (the
// game's screen system and session controller), which pushes them as modal screens. Main
// thread only.
//
//     auto screen = create_game_screen(host, std::move(setup));
//     push_screen(screens, screen);  // the game screen system's one push
#pragma once

#include <memory>

#include "framework/screens/lark_basic_screen.h"
#include "game/desktop/game_desktop.h"
#include "game/desktop/level_screen_flow.h"

namespace ostra::varnwick::gui {

// What the level screen asks of the game's screen system and session controller.
class GameScreenHost : public LevelScreenHost {
public:
    virtual core::Session& session() = 0;
    // The duration of the application's last update step in seconds; by default the step time
    // of the screen system the screen is attached to.
    virtual float step_seconds(const ostra::lark::BasicScreen& screen);
};

class GameScreen : public ostra::lark::BasicScreen {
public:
    // The host outlives the screen.
    GameScreen(GameScreenHost& host, GameDesktopSetup setup);
    ~GameScreen() override;

    void on_activate() override;
    void on_deactivate() override;
    void calculate() override;
    // The desktop fills the screen.
    void layout() override;

    GameDesktop& desktop();
    LevelScreenFlow& flow();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

std::shared_ptr<GameScreen> create_game_screen(GameScreenHost& host, GameDesktopSetup setup);

}  // namespace ostra::varnwick::gui
