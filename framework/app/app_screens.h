// The GUI screen system joined to the maker's application: the application's screen-system hook
// (calculation, window messages, window remade, clearing) over an ostra::lark::ScreenSystem, and
// the screen system's host (cursor, display mode, step time, letterbox, hover reports, resource
// groups, loading pause) over the application.
//
//     std::unique_ptr<ostra::lark::ScreenSystemHook> Game::create_screen_system() {
//         return ostra::lark::make_screen_system_hook(*this, std::make_unique<GameScreens>(...));
//     }
//
// Main thread only.
#pragma once

#include <memory>

#include "framework/app/App.h"
#include "framework/screens/lark_screen_system.h"

namespace ostra::lark {

class AppScreenSystemHost : public ScreenSystemHost {
public:
    explicit AppScreenSystemHost(App& app) : app_(app) {}

    int cursor() const override;
    void set_cursor(int kind) override;
    bool is_windowed() const override;
    void switch_screen_mode(bool windowed, bool accelerated) override;
    void set_custom_cursors(bool on) override;
    std::uint64_t step_time_ms() const override;
    int width() const override;
    int height() const override;
    int offset_x() const override;
    int offset_y() const override;
    // One hover report after "app/@mouse_hover_time" milliseconds (the system's default when
    // the value is negative).
    void rearm_hover() override;
    bool wireframe() const override;
    resources::GroupResourceManager* group_resource_manager() override;
    void enter_loading_pause() override;
    void leave_loading_pause() override;

private:
    App& app_;
};

// Owns the screen system and installs the host for its lifetime.
class AppScreenSystemHook : public ScreenSystemHook {
public:
    AppScreenSystemHook(App& app, std::unique_ptr<lark::ScreenSystem> screens);
    ~AppScreenSystemHook() override;

    void calculate() override;
    void window_message(UINT message, WPARAM wparam, LPARAM lparam) override;
    void window_recreated() override;
    void clear() override;

    lark::ScreenSystem& screens() const noexcept { return *screens_; }

private:
    AppScreenSystemHost host_;
    std::unique_ptr<lark::ScreenSystem> screens_;
};

std::unique_ptr<ScreenSystemHook> make_screen_system_hook(App& app,
                                                          std::unique_ptr<lark::ScreenSystem> screens);

}  // namespace ostra::lark
