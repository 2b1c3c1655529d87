/*
 * Connects the screen system to the application in both directions. The host half answers the
 * screens' questions and requests by forwarding them to the App, while the hook half owns the
 * screen system and passes the App's calculation, window messages and clearing on to it.
 * Constructing the hook publishes its host through set_screen_system_host, and destroying it
 * withdraws that host.
 */
#include "framework/app/app_screens.h"

#include "base/properties/config_value.h"
#include "platform/window.h"

namespace ostra::lark {

int AppScreenSystemHost::cursor() const {
    return app_.GetCursor();
}

void AppScreenSystemHost::set_cursor(int kind) {
    app_.SetCursor(kind);
}

bool AppScreenSystemHost::is_windowed() const {
    return app_.IsWindowed();
}

void AppScreenSystemHost::switch_screen_mode(bool windowed, bool accelerated) {
    app_.SwitchScreenMode(windowed, accelerated, false);
}

void AppScreenSystemHost::set_custom_cursors(bool on) {
    app_.mCustomCursors = on;
    app_.EnforceCursor();
}

std::uint64_t AppScreenSystemHost::step_time_ms() const {
    const std::int64_t step = app_.step_time_ms();
    // A negative step becomes 0; cast directly, -1 would turn into 18446744073709551615.
    return step > 0 ? static_cast<std::uint64_t>(step) : 0;
}

int AppScreenSystemHost::width() const {
    return app_.GetWidth();
}

int AppScreenSystemHost::height() const {
    return app_.GetHeight();
}

int AppScreenSystemHost::offset_x() const {
    return app_.GetScreenOffset().x;
}

int AppScreenSystemHost::offset_y() const {
    return app_.GetScreenOffset().y;
}

// Windows drops a hover request once it has reported the hover, so each further one needs a new
// call. A negative configured time selects the system's default.
void AppScreenSystemHost::rearm_hover() {
    const int time = app_config::mouse_hover_time();
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_HOVER, app_.GetWindow(),
                          time < 0 ? HOVER_DEFAULT : static_cast<DWORD>(time)};
    TrackMouseEvent(&track);
}

bool AppScreenSystemHost::wireframe() const {
    return app_.IsWireframe();
}

resources::GroupResourceManager* AppScreenSystemHost::group_resource_manager() {
    // The qualified name reaches the free function; unqualified, this method would call itself
    // without end.
    return ostra::lark::group_resource_manager();
}

void AppScreenSystemHost::enter_loading_pause() {
    app_.SetLoadingPause(true);
}

void AppScreenSystemHost::leave_loading_pause() {
    app_.SetLoadingPause(false);
}

AppScreenSystemHook::AppScreenSystemHook(App& app, std::unique_ptr<lark::ScreenSystem> screens)
    : host_(app), screens_(std::move(screens)) {
    set_screen_system_host(&host_);
}

AppScreenSystemHook::~AppScreenSystemHook() {
    // The screens go first, while the host they may still ask is published and alive.
    screens_.reset();
    // A host published since by another hook stays in place.
    if (screen_system_host() == &host_)
        set_screen_system_host(nullptr);
}

void AppScreenSystemHook::calculate() {
    screens_->calculate();
}

void AppScreenSystemHook::window_message(UINT message, WPARAM wparam, LPARAM lparam) {
    screens_->window_message(message, static_cast<std::uintptr_t>(wparam),
                             static_cast<std::intptr_t>(lparam));
}

void AppScreenSystemHook::window_recreated() {
    screens_->relayout_screens();
}

void AppScreenSystemHook::clear() {
    screens_->clear();
}

// Takes ownership of the screens, which must not be null; the App must outlive the hook.
std::unique_ptr<ScreenSystemHook> make_screen_system_hook(App& app,
                                                          std::unique_ptr<lark::ScreenSystem> screens) {
    return std::make_unique<AppScreenSystemHook>(app, std::move(screens));
}

}  // namespace ostra::lark
