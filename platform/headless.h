// Every control of the headless back-end, for tests and tools: the virtual clock, scripted
// message-box answers and the record of boxes shown, the documents the program asked to open, the
// captured sound, windows with their scripted input, and the software Direct3D device. Each subsystem keeps
// its own section below. `reset()` puts all of them back to how a fresh process has them; tests call it
// between cases. Thread-safe.
//
//     platform::headless::reset();
//     platform::headless::push_message_box_answer(IDRETRY);
//     ... code that shows a box ...
//     EXPECT_EQ(platform::headless::shown_message_boxes().back().answer, IDRETRY);
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/present.h"
#include "platform/types.h"
#include "platform/window.h"

struct D3DCAPS9;

namespace platform::headless {

// Puts every section back: the virtual clock off, no scripted answers, no records. Subsystems
// add their own part through detail::add_headless_reset (platform/internal.h).
void reset();

// ---- Virtual clock ---------------------------------------------------------------------------
// While it is on, timeGetTime, GetTickCount, QueryPerformanceCounter and Sleep read and move
// this clock instead of the real ones; it moves only when told to (or by Sleep). Process-wide.

// Switches the virtual clock on, starting at the given tick, or off (back to the real clocks).
void use_virtual_clock(bool on, DWORD start_tick_ms = 0);
bool virtual_clock_on();

// Moves the virtual clock forward; no effect while it is off.
void advance_virtual_clock_us(std::uint64_t microseconds);
inline void advance_virtual_clock(DWORD milliseconds) {
    advance_virtual_clock_us(std::uint64_t{milliseconds} * 1000);
}

// ---- Message boxes ---------------------------------------------------------------------------
// A headless box is written to the diagnostics and stderr, takes the next scripted answer (an
// ID* value) or, when the script is empty, its default button, and is recorded.

void push_message_box_answer(int answer);

struct ShownMessageBox {
    std::string text;     // UTF-8
    std::string caption;  // UTF-8
    unsigned type = 0;    // the MB_* flags
    int answer = 0;
};
// Every box shown headless since the last reset, oldest first.
std::vector<ShownMessageBox> shown_message_boxes();

// ---- Opened documents ------------------------------------------------------------------------
// Headless runs launch nothing: documents and URLs the program asked to open are kept here,
// oldest first, as they would have been handed to the desktop.

std::vector<std::string> opened_documents();

// ---- Sound output ------------------------------------------------------------------------
// The mix as it leaves the software mixer (44100 Hz, interleaved 16-bit stereo), kept from
// start_sound_capture on, up to the given length; on the SDL back-end too. Headless, time passes
// with the (virtual) clock and the mix is made whenever a sound or music call looks at it.
void start_sound_capture(double max_seconds);
std::vector<std::int16_t> captured_sound();
// Frames mixed since the output opened.
std::uint64_t mixed_sound_frames();
// Stops the capture and sets the mixer volume back to full; part of reset().
void reset_sound();

// ---- Windows and input ---------------------------------------------------------------------

// Scripted input goes through the same translation as the SDL back-end's events, and so becomes
// exactly the messages a player's input would. Main thread only.
//
//     platform::headless::focus(window);
//     platform::headless::key_down(VK_CONTROL); platform::headless::key_down('A');
//     MSG msg; while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);

// Forgets every window, class, queued message, timer, input state, cursor, clipboard content,
// notify socket and the program's icon, and the scripted input; the screen goes back to
// 1920 x 1080. Part of reset().
void reset_window();

// The virtual screen and its work area (by default the whole screen).
void set_screen_size(int width, int height);
void set_work_area(const RECT& area);

// Keys by virtual-key code; `right` picks the right-hand Shift, Ctrl or Alt (and marks keypad
// Enter and Divide). A repeat is a key-down while the key is held. A key is held on the keyboard
// from its key-down to its key-up: a window with the keyboard that goes meanwhile lets go of it
// (a key-up for no window), as a window system does, and the keyboard still holds it.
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

// Files dropped on the window at the client point, delivered together by the message pump.
void drop_files(HWND window, int x, int y, const std::vector<std::string>& files);

// The next window made fails, as when the system refuses one.
void fail_next_window();

// What the back-end shows.
struct WindowRecord {
    bool exists = false;
    bool visible = false;
    bool minimised = false;
    bool fullscreen = false;
    bool decorated = false;
    std::string title;   // UTF-8
    RECT client{};       // screen coordinates
    int scale = 0;       // the scale platform::set_window_scale set; 0 when never set
    int icon_width = 0;  // the icon platform::set_window_icon gave it (0 x 0 and no pixels: none)
    int icon_height = 0;
    std::vector<std::uint32_t> icon;
};
WindowRecord window_record(HWND window);
// The shown cursor: visible or not, and its system number (0 for an image cursor).
bool cursor_visible();
unsigned cursor_system_id();
bool mouse_captured();
// How many threads sleep in platform::wait_for_cursor_move now.
int cursor_waiters();
// How many times the message pump has asked the back-end for input.
std::uint64_t input_polls();
// The system clipboard (UTF-8), as another program would see and set it.
std::string system_clipboard();
void set_system_clipboard(const std::string& utf8);

// ---- Direct3D device ------------------------------------------------------------------------
// Makes the software Direct3D device lose itself, as a display change would: its next Present
// answers D3DERR_DEVICELOST, TestCooperativeLevel then answers D3DERR_DEVICELOST for
// `lost_answers` calls and D3DERR_DEVICENOTRESET after them, until a Reset succeeds. Reset
// answers D3DERR_INVALIDCALL while any default-pool texture or vertex buffer is alive.
void lose_device(int lost_answers);

// Writes a frame as an 8-bit RGB PNG file (alpha dropped); false, with the file and the reason
// in `error`, when it cannot. Every Present also writes "frame_NNNNNN.png" (counted per device
// from 1) into the folder VARNWICK_SCREENSHOT_DIR names, when it is set.
bool write_png(const std::string& path, const FrameView& frame, std::string* error = nullptr);

// Lets a test play a device unlike the software one. The hook edits every capability record the
// Direct3D object and its devices hand out from now on (null: none); the padding (0 to 4096,
// rounded up to a multiple of 4 bytes) is added to the row pitch of every texture level made
// from now on, as devices whose rows are wider than their pixels have it.
void set_d3d9_caps_hook(std::function<void(D3DCAPS9&)> hook);
void set_d3d9_texture_row_padding(int bytes);

// Forgets a loss not yet taken by a device, the capability hook and the row padding; part of
// reset().
void reset_d3d9();

}  // namespace platform::headless
