// The session controllers: which screen follows which. Every push of a game screen reaches the
// controller through push_screen and push_modal_screen of the game's screen system
// (game_screen_system.h), normal or modal; the controller keeps every screen it pushed alive until
// the screen system reports it closed. SingleSessionController owns the game's session and runs the start
// of the program: the optional logo, the loading screen, then the main menu, each made by the
// screen table's entry (gui::ScreenSystem::screen_table). The screen system's creator builds the
// controllers and installs them:
//
//     screens.install_session_controllers(make_single_session_controllers(screens, profiles));
//     push_modal_screen(screens,
//         screens.screen_table().message_box(screens, "root/x", MessageBoxScreen::kOk, L"", ...));
//
// Main thread only. Errors thrown by continuations reach the application's update.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "game/app/session_control.h"

namespace ostra::varnwick::core {
class ProfilesStore;
class Session;
class SingleSession;
}  // namespace ostra::varnwick::core

namespace ostra::varnwick::gui {

class ScreenSystem;

// "screen/@show_logo" (default true) and "best-results/@max_results" (default 10).
bool show_logo_setting();
unsigned max_results_setting();

class SessionControllerBase : public SessionControl {
public:
    SessionControllerBase(gui::ScreenSystem& screens, core::ProfilesStore& profiles);
    ~SessionControllerBase() override;
    SessionControllerBase(const SessionControllerBase&) = delete;
    SessionControllerBase& operator=(const SessionControllerBase&) = delete;

    gui::ScreenSystem& get_screen_system() const noexcept;
    core::ProfilesStore& profiles() const noexcept;
    // The session updated every frame; null in the base.
    core::Session* session() const noexcept override;

    // Keeps the screen until it has left the stack and queues its push (normal or modal).
    void push_screen(const std::shared_ptr<screens::Screen>& screen) override;
    void push_modal_screen(const std::shared_ptr<screens::Screen>& screen) override;

    void start() override {}
    // on_update, then releases the screens that closed since the last update, then the session's
    // update with the step time.
    void update(std::uint64_t step_ms) override;
    void on_screen_closed(const screens::Screen* screen) override;
    // Releases every held screen, then on_clear.
    void clear() override;

    // The screens pushed through the controller and not yet released, oldest first.
    const std::list<std::shared_ptr<screens::Screen>>& screens() const noexcept;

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
    // Loads every game data folder and the profiles through the session.
    SingleSessionController(gui::ScreenSystem& screens, core::ProfilesStore& profiles);
    ~SingleSessionController() override;

    // Logo (when "screen/@show_logo"), then the loading screen. Throws std::logic_error when
    // the screen table has no logo although the setting asks for it.
    void start() override;
    // Closes the logo, raises the main thread's priority and pushes the loading screen.
    void to_loading();
    // Restores the priority, makes the default best results when there are none, installs the
    // cursors and pushes the main menu.
    void loading_done();

protected:
    void on_clear() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The controllers by their class, made on first request.
class SessionControllersRegistry {
public:
    SessionControllersRegistry(gui::ScreenSystem& screens, core::ProfilesStore& profiles);
    ~SessionControllersRegistry();
    std::shared_ptr<SingleSessionController> single_session_controller();
    void clear();

private:
    gui::ScreenSystem& screens_;
    core::ProfilesStore& profiles_;
    std::map<std::string, std::shared_ptr<SessionControllerBase>> controllers_;
};

// A registry over the screen system and the profiles, and its single-session controller: what
// the screen system's creator installs in it (gui::ScreenSystem::install_session_controllers). The
// controller's session loads every game data folder and the profiles here.
SessionControllers make_single_session_controllers(gui::ScreenSystem& screens, core::ProfilesStore& profiles);

// The default best-results rows: when the session's list is empty, "best-results/@max_results"
// rows from "root/best-results/defaults/row-<i>" (name text, common skin "money" then "n_days"),
// then the results file is saved; a non-empty list is left alone and not written.
void make_default_best_results(core::Session& session);

}  // namespace ostra::varnwick::gui
