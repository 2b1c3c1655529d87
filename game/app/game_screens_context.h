// What the campaign, shop and expedition screens need of the game program besides the screens
// they open: the session, the screen stack and the few services of the game's screen system. The
// screens they open come from the table of the game's screen system (its screen_table), like
// every game screen's. The game program fills one context and hands it to every create_*
// function of these screens; it must outlive them. A service left empty makes the screen that
// would use it skip that step (tests leave most of them empty).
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
    // The game's screen system the screens are built for, and the stack they push their screens
    // on (through push_screen and push_modal_screen) and check their place in; both must be set.
    // They are the same object in the program; the tests run the screens on a stack of their own.
    gui::ScreenSystem* game_screens = nullptr;
    ostra::screens::ScreenSystem* screens = nullptr;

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

    // The queued close of the top screen.
    void close_top() const;
    // step_time_ms / 1000 as seconds.
    float step_seconds() const;
};

}  // namespace ostra::varnwick::gui
