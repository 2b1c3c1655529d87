// What the screens ask of their surroundings: the application's host (cursor, display mode, step
// time, logical size, resource groups, the loading pause), installed once for every screen
// system, and the GUI screen system as a skin-built screen attached to it sees it (the widget
// manager its widgets join, the cursor). Both sit below the screens so that a screen, its root
// control, its effects and the screen system can all reach them.
//
//     struct AppHost : ostra::lark::ScreenSystemHost { ... };
//     ostra::lark::set_screen_system_host(&host);   // before the first screen is made
//
// Nothing here fails; without a host the callers fall back to an 800 x 600 screen, step time 0,
// no resource groups and a cursor kept by the screen system. Main thread only.
#pragma once

#include <cstdint>

namespace Lark {
class WidgetManager;
}

namespace ostra::resources {
class GroupResourceManager;
}

namespace ostra::lark {

// Cursor kinds the screens set (their look belongs to the application).
inline constexpr int kCursorArrow = 0;
inline constexpr int kCursorHand = 1;
inline constexpr int kCursorOverride = 11;

// The application's logical size when no host says otherwise.
inline constexpr int kDefaultScreenWidth = 800;
inline constexpr int kDefaultScreenHeight = 600;

// What the screen system asks of the application; the application installs it. Without one the
// cursor is kept here, the step time is 0 and the display mode never changes.
class ScreenSystemHost {
public:
    virtual ~ScreenSystemHost() = default;
    virtual int cursor() const = 0;
    virtual void set_cursor(int kind) = 0;
    virtual bool is_windowed() const = 0;
    virtual void switch_screen_mode(bool windowed, bool accelerated) = 0;
    virtual void set_custom_cursors(bool on) = 0;
    // The duration of the last update step in milliseconds.
    virtual std::uint64_t step_time_ms() const = 0;
    // The application's logical width and height and its letterbox offset.
    virtual int width() const { return kDefaultScreenWidth; }
    virtual int height() const { return kDefaultScreenHeight; }
    virtual int offset_x() const { return 0; }
    virtual int offset_y() const { return 0; }
    // Asks the window for one hover report after the configured hover time.
    virtual void rearm_hover() {}
    // The application's wireframe developer mode: screens fill their area grey under what they draw.
    virtual bool wireframe() const { return false; }
    // The application's resource-group manager; null when there is none.
    virtual resources::GroupResourceManager* group_resource_manager() { return nullptr; }
    // The loading pause: the random state is kept and the time base reset while a loading
    // screen is attached.
    virtual void enter_loading_pause() {}
    virtual void leave_loading_pause() {}
};
void set_screen_system_host(ScreenSystemHost* host) noexcept;
ScreenSystemHost* screen_system_host() noexcept;
// The installed host's logical width and height; 800 x 600 without a host.
int host_width();
int host_height();

// The GUI screen system (lark_screen_system.h) as a skin-built screen attached to it uses it.
class WidgetScreenSystem {
public:
    // The manager the screens' root controls and effect overlays join; null when there is none.
    virtual Lark::WidgetManager* widget_manager() const noexcept = 0;
    // Sets the application's cursor kind when it differs.
    virtual void set_cursor(int kind) = 0;

protected:
    ~WidgetScreenSystem() = default;
};

}  // namespace ostra::lark
