// State shared by the window layer's front-end files: windows, classes, the message queue,
// timers, input state. Main thread, except what `WindowState::mutex` guards (the window table
// and the queue, which PostMessage reaches from any thread).
//
// The files call one way: window.cpp (the Win32-shaped windows, queue and painting) calls the
// input translation (translate.cpp) and the cursors (cursor.cpp); all of them call the window
// table (window_table.cpp), which calls none of them.
#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window.h"
#include "platform/window/driver.h"

namespace platform::detail {

struct WindowClass {
    std::wstring name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC procedure = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    int windows = 0;
};

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> window_class;
    WNDPROC procedure = nullptr;
    LONG_PTR user_data = 0;
    LONG_PTR id = 0;
    HINSTANCE instance = nullptr;
    DWORD style = 0;
    DWORD ex_style = 0;
    HWND parent = nullptr;
    RECT outer{};   // screen coordinates (for a child: its parent's client coordinates)
    RECT normal{};  // the outer rectangle while neither minimised nor maximised
    std::wstring text;
    HICON icon = nullptr;
    bool visible = false;
    bool minimised = false;
    bool maximised = false;
    bool enabled = true;
    bool native = false;  // has a driver window (top-level windows)
    bool destroying = false;
    bool invalid = false;
    RECT invalid_rect{};
    // Mouse tracking requested through TrackMouseEvent.
    bool track_hover = false;
    bool track_leave = false;
    DWORD hover_time = 0;
    DWORD hover_start = 0;
    POINT hover_origin{};
};

struct Timer {
    HWND window = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    TIMERPROC procedure = nullptr;
    DWORD last = 0;
};

struct WindowState {
    std::mutex mutex;  // guards `windows` and `queue`
    std::map<HWND, std::shared_ptr<Window>> windows;
    std::deque<MSG> queue;
    std::deque<InputEvent> raw_input;  // from the driver, not yet translated (main thread)
    // The back-end's last wait for input ended finding none: the look at the messages that
    // follows it need not ask the back-end again (main thread).
    bool input_just_asked = false;
    IconImage icon;  // every top-level window's icon; none while empty

    bool quit = false;
    int quit_code = 0;
    std::vector<std::shared_ptr<WindowClass>> classes;
    ATOM next_atom = 0xC000;
    std::uintptr_t next_handle = 0x10000;
    std::vector<Timer> timers;
    UINT_PTR next_timer_id = 1;
    DWORD message_time = 0;

    HWND active = nullptr;
    HWND focus = nullptr;
    HWND capture = nullptr;

    // Keyboard: bit 0x80 pressed, bit 0x01 toggled; read from any thread by GetAsyncKeyState.
    std::array<std::atomic<std::uint8_t>, 256> keys{};
    LPARAM last_key_lparam = 0;
    // Keys whose key-up came for no window while the keyboard still held them (the window system
    // lets go of every key of a window it takes away, as a mode switch does): their next
    // key-down, the key held still as the next window gets the keyboard, is no new press. A key
    // found up on the keyboard at a later pump of input is forgotten here (forget_keys_let_go):
    // the player let go of it while there was no window to tell, and the next press is a new
    // one. Message thread only.
    std::array<bool, 256> released_with_window{};
    // The messages of new presses that came while no window had the keyboard (a mode switch
    // makes the window again; the player's Alt+Enter may fall in between), with the release of
    // such a press when it came as well: the next window given the focus receives them, so that
    // no tap is lost. `press_kept` marks the keys whose press waits there. Message thread only.
    struct KeptKeyMessage {
        UINT message;
        WPARAM wparam;
        LPARAM lparam;
    };
    std::vector<KeptKeyMessage> kept_keys;
    std::array<bool, 256> press_kept{};
    // Mouse: held buttons as MK_ flags, the window the cursor is in, the last click.
    WPARAM buttons = 0;
    HWND mouse_window = nullptr;
    POINT mouse_client{};
    HWND click_window = nullptr;
    int click_button = 0;
    DWORD click_time = 0;
    POINT click_point{};
    bool click_was_double = false;
};

// ---- The window table (window_table.cpp) ----

WindowState& window_state();

// The live window behind a handle, or null (takes the mutex).
std::shared_ptr<Window> find_window(HWND window);
// Like find_window, but sets ERROR_INVALID_WINDOW_HANDLE when there is none.
std::shared_ptr<Window> checked_window(HWND window);
std::vector<std::shared_ptr<Window>> top_level_windows();

// Queues a message (no checks); calls a window's procedure now.
void post(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT send(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The frame a style adds around the client area (left, top, right, bottom thicknesses).
RECT frame_of(DWORD style, DWORD ex_style);
// The client origin and size in screen coordinates.
RECT client_rect_on_screen(const Window& window);
// Adds the rectangle (client coordinates; null: the whole client area) to what the window must
// paint again.
void invalidate(Window& window, const RECT* rect);

// The cursor position on the screen, kept by the pump for any thread.
void set_cursor_screen_position(int x, int y);
POINT cursor_screen_position();

// ---- The input translation (translate.cpp) ----

// One event into messages, and the hover check the pump runs before looking for timers.
void translate(const InputEvent& event);
// Forgets the keys let go of for no window that the keyboard holds no more (the pump runs it after
// each poll of the back-end).
void forget_keys_let_go();
void check_hover(DWORD now);
// Answers the earliest time a hover can fire, or false when none is armed.
bool next_hover_deadline(DWORD now, DWORD& wait_ms);
// Activation and focus changes as the window system would send them.
void activate_window(HWND window);
void deactivate_window(HWND window);
void change_focus(HWND window);
void release_capture_silently();
// Forgets input state that belongs to a window being destroyed.
void forget_window_input(HWND window);
void reset_input_state();

// ---- The cursors (cursor.cpp) ----

// The WM_SETCURSOR default: the class cursor over the client area.
void apply_class_cursor(HWND window);
void reset_cursor_state();

// ---- The other parts ----

// A predefined control class ("BUTTON", "EDIT", "STATIC"), registered on first use; null for
// other names (controls.cpp).
std::shared_ptr<WindowClass> builtin_class(LPCWSTR name);

// Clipboard and notify socket resets (tests).
void reset_clipboard_state();
void reset_notify_state();
// Reads pending notices from other instances into the queue (notify.cpp).
void poll_notify_socket();
// The name of a registered message, empty for other numbers.
std::wstring registered_message_name(UINT message);
// Sends a registered message to the first instance that listens for it; false when none does.
bool send_notify_to_other_instance(UINT message, WPARAM wparam, LPARAM lparam);

// A message box over `owner` (null for none); 0 with ERROR_INVALID_WINDOW_HANDLE for an owner
// that is not a window (messagebox.cpp). A box that cannot be shown is told in the diagnostics and
// on the standard error and answers its default button; without `tell_unseen`, it answers 0 and
// nothing is written.
int owned_message_box(HWND owner, const std::string& text, const std::string& caption, UINT type,
                      bool tell_unseen = true);

}  // namespace platform::detail
