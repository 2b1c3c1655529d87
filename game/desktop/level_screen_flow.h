// What the level screen decides: it prepares the level on its first frame and then drives the
// desktop once per update step; it turns a loss of focus and the Space key into the pause
// screen, the Escape key into one break menu, keeps the game paused while another screen covers
// it, and ends the level with the mission-complete message. The campaign changes of the level
// are committed when the mission is complete and rolled back when the player leaves from the
// break menu. Every pause is matched by one resume on every path. The screens themselves come
// from the host (the game's screen system and session controller). Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "game/desktop/break_button.h"

namespace ostra::varnwick::gui {

class DesktopCore;

// What the level screen asks of the screen system and the session controller. Every push is a
// modal push; the pushed screens call the given function instead of closing themselves. Every
// method is abstract, so that a host (and a host that forwards to another) that leaves one out
// does not compile.
class LevelScreenHost {
public:
    virtual ~LevelScreenHost();
    virtual bool is_app_active() = 0;
    // The level screen is the top screen of the stack.
    virtual bool level_screen_on_top() = 0;
    // The top screen is the break menu.
    virtual bool break_menu_on_top() = 0;
    virtual void push_pause_screen(std::function<void()> on_resume) = 0;
    virtual void push_break_menu(std::function<void(BreakButton button)> on_result) = 0;
    virtual void push_options(std::function<void()> on_closed) = 0;
    // "root/mission-complete", one button.
    virtual void push_mission_complete(std::function<void()> on_closed) = 0;
    virtual void close_top() = 0;
    // The application's music player starts its next track.
    virtual void play_next_music() = 0;
    // The items ranger forgets a press or drag in progress.
    virtual void forget_item_press() = 0;
};

class LevelScreenFlow {
public:
    // Installs itself as the desktop's mission-complete handler.
    LevelScreenFlow(DesktopCore& desktop, LevelScreenHost& host);
    ~LevelScreenFlow();
    LevelScreenFlow(const LevelScreenFlow&) = delete;
    LevelScreenFlow& operator=(const LevelScreenFlow&) = delete;

    // First call: the level is prepared and nothing runs; later calls: the focus check, then
    // the desktop's step.
    void calculate(float dt);
    // The screen became the top screen again / another screen covers it.
    void on_activate();
    void on_deactivate();
    // Escape and the interface's menu button; Space and the focus loss.
    void show_game_break();
    void show_pause_screen();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::gui
