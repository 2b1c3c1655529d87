// The session controller as the game's screen system and its screens know it: the session, the
// pushes of screens it keeps alive until they closed, and the calls the screen system makes (the
// start after its first calculation, the update of every calculation, a screen that left the
// stack, the clearing of the stack). The controllers (session_controller.h) implement it; the
// screen system's creator builds them and installs them in it
// (gui::ScreenSystem::install_session_controllers).
//
// Screens do not call its pushes themselves: they push through push_screen and push_modal_screen
// of the game's screen system (game_screen_system.h), which hand the screen to the controller.
//
// Main thread only. Errors thrown by continuations reach the application's update.
#pragma once

#include <cstdint>
#include <memory>

namespace ostra::screens {
class Screen;
}
namespace ostra::varnwick::core {
class Session;
}

namespace ostra::varnwick::gui {

class BasicScreen;
class SessionControllersRegistry;

class SessionControl {
public:
    virtual ~SessionControl() = default;

    // The session updated every frame; null when the controller holds none.
    virtual core::Session* session() const noexcept = 0;
    // Keeps the screen until it has closed and queues its push (normal or modal).
    virtual void push_screen(const std::shared_ptr<screens::Screen>& screen) = 0;
    virtual void push_modal_screen(const std::shared_ptr<screens::Screen>& screen) = 0;

    // The screen system's calls. start: once, after the first calculation.
    virtual void start() = 0;
    // Every calculation, with the step time.
    virtual void update(std::uint64_t step_ms) = 0;
    // A screen of the game left the stack.
    virtual void on_screen_closed(const screens::Screen* screen) = 0;
    // The stack was cleared: every held screen is released.
    virtual void clear() = 0;
};

// The controllers of one screen system: the registry that keeps them as long as the screen
// system lives, and the one the screen system runs.
struct SessionControllers {
    std::shared_ptr<SessionControllersRegistry> registry;
    std::shared_ptr<SessionControl> controller;
};

}  // namespace ostra::varnwick::gui
