// The property window's back-end interface: what the list and its editing
// (property_wnd_library.cpp) need of a native window, so that only the SDL driver (sdl/) includes
// SDL. A driver holds at most one window and reports that window's events only, on the thread that
// delivers them to the window system's queue.
//
//     std::unique_ptr<WindowDriver> driver = make_sdl_driver();
//     if (driver->open("Properties", 420, 480, events))   // hidden; events reported from now on
//         driver->show();
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ostra::prop_wnd::detail {

// What the window reports, in its client coordinates.
class WindowEvents {
public:
    enum class Key { backspace, enter, escape, other };

    virtual ~WindowEvents() = default;
    // The left button went down at height y.
    virtual void on_click(int y) = 0;
    // The wheel turned; positive notches away from the user.
    virtual void on_wheel(int notches) = 0;
    // Typed text (UTF-8), while text input is on.
    virtual void on_text(const std::string& text) = 0;
    virtual void on_key(Key key) = 0;
    // The user asked to close the window.
    virtual void on_close() = 0;
    // The window's contents need drawing again.
    virtual void on_exposed() = 0;
};

class WindowDriver {
public:
    virtual ~WindowDriver() = default;
    // Makes the window hidden (starting the window system when needed) and reports its events to
    // `events` until close; false when it cannot be made. True at once when it is open.
    virtual bool open(const std::string& title, int width, int height, WindowEvents& events) = 0;
    // Ends the reports and destroys the window; does nothing when none is open.
    virtual void close() = 0;
    virtual bool is_open() const = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void set_title(const std::string& title) = 0;
    // The window system's id of the window; 0 when none is open.
    virtual unsigned window_id() const = 0;
    // The size of the client area; the arguments stay as they are when it cannot be read.
    virtual void size(int& width, int& height) const = 0;
    // Shows width × height 32-bit ARGB pixels, row after row.
    virtual void present(const std::uint32_t* pixels, int width, int height) = 0;
    // Typed text reported (on_text) or not; stopping is harmless before the window system started.
    virtual void start_text_input() = 0;
    virtual void stop_text_input() = 0;
};

// The SDL driver (sdl/sdl_driver.cpp).
std::unique_ptr<WindowDriver> make_sdl_driver();

}  // namespace ostra::prop_wnd::detail
