// The window back-end interface: what differs between showing real windows (SDL) and the headless
// back-end. The front end (window.cpp) keeps every window's state, the queues and the Win32-shaped
// calls; a driver only makes native windows, reports raw input as neutral events and shows frames.
// Main thread only.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/window.h"

namespace platform {
struct FrameView;
}

namespace platform::detail {

// One piece of raw input or one window-system notice, in client coordinates of `window`. Both
// drivers produce these and the one translation (translate.cpp) turns them into messages.
struct InputEvent {
    enum class Kind {
        key_down,         // vk, extended, repeat
        key_up,           // vk, extended
        text,             // text (UTF-8)
        mouse_move,       // window, x, y
        button_down,      // window, button, x, y
        button_up,        // window, button, x, y
        wheel,            // window, notches (positive away from the user), x, y
        mouse_left,       // window: the cursor left the client area
        focus_gained,     // window
        focus_lost,       // window
        moved,            // window, x, y: the client origin on the screen
        resized,          // window, width, height of the client area
        minimised,        // window
        restored,         // window
        exposed,          // window: its contents need drawing again
        close,            // window: the user asked to close it
        display_changed,  // width, height of the screen
        file_dropped,     // window, text (the file's path, UTF-8), x, y: one file dropped on it
        drop_complete,    // window: the files dropped together are all delivered
    };
    Kind kind = Kind::key_down;
    HWND window = nullptr;
    UINT vk = 0;
    bool extended = false;
    bool repeat = false;
    std::string text;
    int x = 0;
    int y = 0;
    int button = 0;  // 1 left, 2 middle, 3 right
    int notches = 0;
    int width = 0;
    int height = 0;
};

// What a native window is made with: the client rectangle in screen coordinates.
struct NativeWindowSpec {
    HWND window = nullptr;
    std::string title;  // UTF-8
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool decorated = true;    // a frame and title bar drawn by the window manager
    bool fullscreen = false;  // a popup covering the whole screen
    bool topmost = false;
};

enum class NativeShow { hide, show, show_inactive, minimise, maximise, restore };

// The program's icon: rows of 0xAARRGGBB pixels, top to bottom.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
};

// A cursor shape: a system one (IDC_* number) or a monochrome image in SDL's bit order (data and
// mask rows of width / 8 bytes, most significant bit first).
struct CursorShape {
    unsigned system_id = 0;
    int width = 0;
    int height = 0;
    int hot_x = 0;
    int hot_y = 0;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> mask;
};

class WindowDriver {
public:
    virtual ~WindowDriver() = default;
    virtual const char* name() const = 0;

    virtual bool create_window(const NativeWindowSpec& spec) = 0;
    virtual void destroy_window(HWND window) = 0;
    virtual void set_title(HWND window, const std::string& utf8) = 0;
    // The picture the desktop shows for the window (its title bar, the task switcher).
    virtual void set_icon(HWND window, const IconImage& icon) = 0;
    virtual void set_client_rect(HWND window, int x, int y, int width, int height) = 0;
    virtual void show(HWND window, NativeShow how) = 0;
    virtual void activate(HWND window) = 0;
    // Shows the window's frames scaled (platform::set_window_scale): the native window becomes
    // resizable and `scale` times its client area; from then on frames fill it with their aspect
    // kept, pointer input comes in client coordinates and its own resizes are not reported.
    virtual bool set_scale(HWND window, int scale) = 0;

    // Appends the input that arrived since the last call.
    virtual void poll(std::vector<InputEvent>& events) = 0;
    // Whether the key (a virtual-key code; VK_SHIFT, VK_CONTROL and VK_MENU stand for both of
    // their keys) is up on the keyboard now, whichever window the keyboard goes to: false while it
    // is held, and where the back-end cannot tell.
    virtual bool key_up_now(UINT vk) = 0;
    // Waits up to `ms` for input, looking for input that came before the call too: answers
    // whether some is there to poll, or `never` when none can ever come (headless with an empty
    // script), so that a blocking wait would never end.
    enum class Waited { input, timeout, never };
    virtual Waited wait(DWORD ms) = 0;

    // Shows the frame; only `area` differs from the frame shown before (a driver may show more).
    virtual bool present(HWND window, const FrameView& frame, const RECT& area) = 0;

    virtual void screen_size(int& width, int& height) = 0;
    virtual RECT work_area() = 0;

    // Shows the shape, or hides the cursor for null.
    virtual void set_cursor(const CursorShape* shape) = 0;
    virtual void forget_cursor(const CursorShape* shape) = 0;
    virtual bool capture_mouse(bool on) = 0;
    // Where the pointer is on the screen, also outside our windows; false when the back-end only
    // learns it from input events.
    virtual bool pointer_position(int& screen_x, int& screen_y) = 0;
    virtual bool warp_mouse(int screen_x, int screen_y) = 0;

    // The back-end's own window object (SDL_Window*), null where there is none.
    virtual void* native_handle(HWND window) = 0;

    virtual bool set_clipboard(const std::string& utf8) = 0;
    virtual bool get_clipboard(std::string& utf8) = 0;
};

// Keeps the window system's library on one side of a fork. SDL shows its message box on X from a
// child process it forks: a lock of the library (Xlib's) that another thread held at that moment
// would stay locked in the child for ever, and the box would never come. The SDL window driver
// enters the gate around each of its calls into the window system; a box closes the gate before
// SDL may fork and opens it again once the child exists (or the box is over), so that no thread of
// this program is inside the library when the fork happens. Any thread.
//
//     { const WindowSystemGate::Use use(window_system_gate()); SDL_PollEvent(&event); }
class WindowSystemGate {
public:
    // Inside the gate for its lifetime: waits while the gate is closed. A thread already inside,
    // or the one that closed it, goes on at once.
    class Use {
    public:
        explicit Use(WindowSystemGate& gate);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        WindowSystemGate& gate_;
    };

    // Waits until no other thread is inside, then keeps them out until open(). Closings nest.
    void close();
    void open();
    // Whether a thread waits to enter or to close; for tests, which must not guess with a clock.
    bool someone_waits() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int inside_ = 0;  // threads inside (each counted once)
    int closed_ = 0;
    int waiting_ = 0;
    std::thread::id closer_;
};

WindowSystemGate& window_system_gate();

// The driver of the back-end chosen for this process, made on first use.
WindowDriver& window_driver();
// Whether the driver was made already (nothing then needs tearing down).
bool window_driver_made();
// Sets the driver aside, so that the next use makes the one of the back-end chosen then; part of
// reset_backend_choice(), only once no window exists.
void forget_window_driver();

std::unique_ptr<WindowDriver> make_sdl_window_driver();
std::unique_ptr<WindowDriver> make_headless_window_driver();

}  // namespace platform::detail
