// The session controllers: which screen follows which. Screens reach the controller through
// BasicScreen::get_session_controller (as a SessionControl) and ask it to push their successors,
// normally or modally; the controller keeps every screen it pushed alive until the screen
// system reports it closed. SingleSessionController owns the game's session and runs the start
// of the program: the optional logo, then the start screens it is given (the game's: the
// loading screen, then the main menu), which it knows only through their factories.
//
//     controller->push_modal_screen(create_message_box_screen(screens, "root/x", 1, L""));
//
// Main thread only. Errors thrown by continuations reach the application's update.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "game/app/session_control.h"
#include "game/app/start_screens.h"

namespace ostra::varnwick::core {
class ProfilesStore;
class Session;
class SingleSession;
}  // namespace ostra::varnwick::core

namespace ostra::varnwick::gui {

// The logo screen shown first when "screen/@show_logo" is on: the factory makes a screen that
// calls `finished` once its sequence ends. Without a factory the loading screen comes first.
using LogoScreenFactory = std::shared_ptr<screens::Screen> (*)(ScreenSystem& screens,
                                                               std::function<void()> finished);
void set_logo_screen_factory(LogoScreenFactory factory);

// "screen/@show_logo" (default true) and "best-results/@max_results" (default 10).
bool show_logo_setting();
unsigned max_results_setting();

class SessionControllerBase : public SessionControl {
public:
    SessionControllerBase(ScreenSystem& screens, core::ProfilesStore& profiles);
    ~SessionControllerBase() override;
    SessionControllerBase(const SessionControllerBase&) = delete;
    SessionControllerBase& operator=(const SessionControllerBase&) = delete;

    ScreenSystem& get_screen_system() const noexcept;
    core::ProfilesStore& profiles() const noexcept;
    // The session updated every frame; null in the base.
    core::Session* session() const noexcept override;

    // Keeps the screen and queues its push (normal or modal).
    void push_screen(const std::shared_ptr<BasicScreen>& screen) override;
    void push_modal_screen(const std::shared_ptr<BasicScreen>& screen) override;

    void start() override {}
    // on_update, then releases the screens that closed since the last update, then the session's
    // update with the step time.
    void update(std::uint64_t step_ms) override;
    void on_screen_closed(const screens::Screen* screen) override;
    // Releases every held screen, then on_clear.
    void clear() override;

    // The screens pushed through the controller and not yet released, oldest first.
    const std::list<std::shared_ptr<BasicScreen>>& screens() const noexcept;

protected:
    virtual void on_update() {}
    virtual void on_clear() {}
    void set_session(core::Session* session) noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class SingleSessionController : public SessionControllerBase {
public:
    // Loads every game data folder and the profiles through the session; the start screens
    // follow the logo.
    SingleSessionController(ScreenSystem& screens, core::ProfilesStore& profiles, StartScreens start_screens);
    ~SingleSessionController() override;

    core::SingleSession& single_session() noexcept;

    // Logo (when "screen/@show_logo"), then the loading screen.
    void start() override;
    // Closes the logo, raises the main thread's priority and pushes the start screens' loading
    // screen.
    void to_loading();
    // Restores the priority, makes the default best results when there are none, installs the
    // cursors and pushes the start screens' main menu.
    void loading_done();

protected:
    void on_clear() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The controllers by their class, made on first request (the single-session controller with the
// start screens given here).
class SessionControllersRegistry {
public:
    SessionControllersRegistry(ScreenSystem& screens, core::ProfilesStore& profiles,
                               StartScreens start_screens);
    ~SessionControllersRegistry();
    std::shared_ptr<SingleSessionController> single_session_controller();
    void clear();

private:
    ScreenSystem& screens_;
    core::ProfilesStore& profiles_;
    StartScreens start_screens_;
    std::map<std::string, std::shared_ptr<SessionControllerBase>> controllers_;
};

// The default best-results rows: when the session's list is empty, "best-results/@max_results"
// rows from "root/best-results/defaults/row-<i>" (name text, common skin "money" then "n_days"),
// then the results file is saved; a non-empty list is left alone and not written.
void make_default_best_results(core::Session& session);

}  // namespace ostra::varnwick::gui
