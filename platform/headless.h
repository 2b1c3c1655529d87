// Controls of the headless back-end (VARNWICK_HEADLESS=1): scripted input, the virtual screen and
// what the back-end recorded. Main thread only; time passes on the platform's virtual clock.
//
//     platform::headless::focus(window);
//     platform::headless::key_down(VK_CONTROL); platform::headless::key_down('A');
//     MSG msg; while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
#pragma once

#include <string>

#include "platform/window.h"

namespace platform::headless {

// ---- window ----

// Forgets every window, class, queued message, timer, input state, cursor, clipboard content and
// notify socket, and the scripted input; the screen goes back to 1920 x 1080.
void reset_window();

// The virtual screen and its work area (by default the whole screen).
void set_screen_size(int width, int height);
void set_work_area(const RECT& area);

// Keys by virtual-key code; `right` picks the right-hand Shift, Ctrl or Alt (and marks keypad
// Enter and Divide). A repeat is a key-down while the key is held.
void key_down(UINT vk, bool right = false);
void key_repeat(UINT vk, bool right = false);
void key_up(UINT vk, bool right = false);
// Typed text (UTF-8), as text input reports it after the key-down.
void type_text(const std::string& utf8);

enum class Button { left = 1, middle = 2, right = 3 };
// Mouse input in `window`'s client coordinates; negative or outside coordinates are outside it.
void mouse_move(HWND window, int x, int y);
void mouse_down(HWND window, Button button, int x, int y);
void mouse_up(HWND window, Button button, int x, int y);
void wheel(HWND window, int notches, int x, int y);
void mouse_leave(HWND window);

// Window-system notices: activation, the close button, the window manager moving (client origin)
// or sizing (client size) it, minimising and restoring it, a display change.
void focus(HWND window);
void unfocus(HWND window);
void close(HWND window);
void move(HWND window, int x, int y);
void resize(HWND window, int width, int height);
void minimise(HWND window);
void restore(HWND window);
void display_change(int width, int height);

// The next window made fails, as when the system refuses one.
void fail_next_window();

// What the back-end shows.
struct WindowRecord {
    bool exists = false;
    bool visible = false;
    bool minimised = false;
    bool fullscreen = false;
    bool decorated = false;
    std::string title;  // UTF-8
    RECT client{};      // screen coordinates
};
WindowRecord window_record(HWND window);
// The shown cursor: visible or not, and its system number (0 for an image cursor).
bool cursor_visible();
unsigned cursor_system_id();
bool mouse_captured();
// The system clipboard (UTF-8), as another program would see and set it.
std::string system_clipboard();
void set_system_clipboard(const std::string& utf8);

}  // namespace platform::headless
