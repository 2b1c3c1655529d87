// What the campaign, shop and expedition screens need of the game program: the session, the
// screen stack, and the program's own screens they open (message boxes, the greeting, the
// level screen, the pause, break and options menus) with the few services of the game's
// screen system. The game program fills one context and hands it to every create_* function
// of these screens; it must outlive them. A factory left empty makes the screen that would use
// it skip that step (tests leave most of them empty).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ostra::screens {
class Screen;
class ScreenSystem;
}  // namespace ostra::screens
namespace ostra::varnwick::core {
class Session;
}

namespace ostra::varnwick::gui {

class ScreenSystem;

using AnyScreenPtr = std::shared_ptr<ostra::screens::Screen>;

struct GameScreensContext {
    core::Session* session = nullptr;
    // The game's screen system the screens are built for, and the stack they are pushed on (the
    // same object in the program).
    ScreenSystem* game_screens = nullptr;
    ostra::screens::ScreenSystem* screens = nullptr;

    // A message box on a skin root with a button kind (1 OK, 3 OK and cancel) and a text; the
    // handler gets the answer (1 for OK) and closes the box itself.
    std::function<AnyScreenPtr(const std::string& root, int buttons, const std::wstring& text,
                               std::function<void(int answer)> on_answer)>
        make_message_box;
    // The greeting on a skin root; on_close runs after its last page.
    std::function<AnyScreenPtr(const std::string& root, std::function<void()> on_close)> make_greeting;
    // The level screen of the session's playing level.
    std::function<AnyScreenPtr()> make_game_screen;
    // The pause menu; on_resume runs once it closed itself.
    std::function<AnyScreenPtr(std::function<void()> on_resume)> make_pause_screen;
    // The break menu; on_close gets 0 exit, 1 continue, 2 options and closes nothing itself.
    std::function<AnyScreenPtr(std::function<void(int button)> on_close)> make_break_screen;
    // The options screen; on_close runs when it is left.
    std::function<AnyScreenPtr(std::function<void()> on_close)> make_options_screen;
    // The tutorial viewer handed to the session while the campaign map is up.
    std::function<void()> install_tutorial_viewer;
    // The screen system's balloon of a name ("new-bonuses-available").
    std::function<void(const std::string& name)> show_system_balloon;
    // The application's music.
    std::function<void()> stop_music;
    std::function<void()> start_music;
    // The last update step in milliseconds (0 when empty) and whether the window is active.
    std::function<std::uint64_t()> step_time_ms;
    std::function<bool()> is_app_active;

    // Normal and modal pushes and the queued close of the top screen.
    void push(const AnyScreenPtr& screen) const;
    void push_modal(const AnyScreenPtr& screen) const;
    void close_top() const;
    // step_time_ms / 1000 as seconds.
    float step_seconds() const;
};

}  // namespace ostra::varnwick::gui
