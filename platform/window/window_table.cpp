// The window layer's shared state: the table of windows behind their handles, the message
// queue's post and send, window frames, client rectangles and the areas to paint again, and the
// cursor's screen position, which the pump keeps for every thread. The front end's other files
// (window.cpp, translate.cpp, cursor.cpp, ...) build on it; it calls none of them (the headless
// back-end's reset of them is handed to the headless controls, not called from here).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/headless.h"
#include "platform/internal.h"
#include "platform/time.h"
#include "platform/window/internal.h"

namespace platform::detail {
namespace {

// Packed x and y, so that readers on other threads see one consistent position.
std::atomic<std::uint64_t> g_cursor_position{0};

// Threads waiting for the position to change; the count of changes and wakes is kept under the
// mutex, so that a change between a waiter's look and its sleep is not lost.
struct CursorWaiters {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t events = 0;
    int sleeping = 0;
};

CursorWaiters& cursor_waiters() {
    static auto* waiters = new CursorWaiters;
    return *waiters;
}

std::uint64_t packed_point(int x, int y) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) | static_cast<std::uint32_t>(y);
}

}  // namespace

WindowState& window_state() {
    static auto* state = [] {
        auto* made = new WindowState;
        add_headless_reset(&platform::headless::reset_window);
        return made;
    }();
    return *state;
}

std::shared_ptr<Window> find_window(HWND window) {
    WindowState& s = window_state();
    std::lock_guard hold(s.mutex);
    auto found = s.windows.find(window);
    return found == s.windows.end() ? nullptr : found->second;
}

std::shared_ptr<Window> checked_window(HWND window) {
    std::shared_ptr<Window> found = find_window(window);
    if (!found)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return found;
}

std::vector<std::shared_ptr<Window>> top_level_windows() {
    WindowState& s = window_state();
    std::lock_guard hold(s.mutex);
    std::vector<std::shared_ptr<Window>> result;
    for (auto& [handle, window] : s.windows) {
        if (!(window->style & WS_CHILD) && !window->destroying)
            result.push_back(window);
    }
    return result;
}

void post(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    WindowState& s = window_state();
    const POINT at = cursor_screen_position();
    std::lock_guard hold(s.mutex);
    s.queue.push_back(MSG{window, message, wparam, lparam, GetTickCount(), at});
}

LRESULT send(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    std::shared_ptr<Window> target = checked_window(window);
    if (!target || target->procedure == nullptr)
        return 0;
    return target->procedure(window, message, wparam, lparam);
}

RECT frame_of(DWORD style, DWORD ex_style) {
    int side = 0;
    if (style & WS_THICKFRAME) {
        side = 4;
    } else if (style & WS_DLGFRAME) {
        side = 3;
    } else if (style & WS_BORDER) {
        side = 1;
    }
    if ((ex_style & WS_EX_DLGMODALFRAME) && side < 3)
        side = 3;
    int top = side;
    if ((style & WS_CAPTION) == WS_CAPTION)
        top += 19;
    if (ex_style & WS_EX_CLIENTEDGE) {
        side += 2;
        top += 2;
    }
    return RECT{side, top, side, side};
}

RECT client_rect_on_screen(const Window& window) {
    const RECT frame = frame_of(window.style, window.ex_style);
    RECT client{window.outer.left + frame.left, window.outer.top + frame.top,
                window.outer.right - frame.right, window.outer.bottom - frame.bottom};
    if (client.right < client.left)
        client.right = client.left;
    if (client.bottom < client.top)
        client.bottom = client.top;
    if (window.parent != nullptr) {
        if (auto parent = find_window(window.parent)) {
            const RECT base = client_rect_on_screen(*parent);
            client.left += base.left;
            client.right += base.left;
            client.top += base.top;
            client.bottom += base.top;
        }
    }
    return client;
}

void invalidate(Window& window, const RECT* rect) {
    const RECT client = client_rect_on_screen(window);
    RECT area = rect ? *rect : RECT{0, 0, client.right - client.left, client.bottom - client.top};
    if (window.invalid) {
        area.left = std::min(area.left, window.invalid_rect.left);
        area.top = std::min(area.top, window.invalid_rect.top);
        area.right = std::max(area.right, window.invalid_rect.right);
        area.bottom = std::max(area.bottom, window.invalid_rect.bottom);
    }
    if (area.right > area.left && area.bottom > area.top) {
        window.invalid = true;
        window.invalid_rect = area;
    }
}

void set_cursor_screen_position(int x, int y) {
    // The pump stores the position at every pass; only a move wakes the waiters.
    const std::uint64_t packed = packed_point(x, y);
    if (g_cursor_position.exchange(packed) != packed)
        wake_cursor_waiters();
}

POINT cursor_screen_position() {
    const std::uint64_t packed = g_cursor_position.load();
    return POINT{static_cast<LONG>(static_cast<std::int32_t>(packed >> 32)),
                 static_cast<LONG>(static_cast<std::int32_t>(packed & 0xFFFFFFFF))};
}

}  // namespace platform::detail

namespace platform {

bool wait_for_cursor_move(POINT seen, DWORD ms) {
    const std::uint64_t before = detail::packed_point(seen.x, seen.y);
    detail::CursorWaiters& w = detail::cursor_waiters();
    std::unique_lock hold(w.mutex);
    const std::uint64_t events = w.events;
    ++w.sleeping;
    w.changed.wait_for(hold, std::chrono::milliseconds(ms),
                       [&] { return w.events != events || detail::g_cursor_position.load() != before; });
    --w.sleeping;
    return detail::g_cursor_position.load() != before;
}

int headless::cursor_waiters() {
    detail::CursorWaiters& w = detail::cursor_waiters();
    std::lock_guard hold(w.mutex);
    return w.sleeping;
}

void wake_cursor_waiters() {
    detail::CursorWaiters& w = detail::cursor_waiters();
    {
        std::lock_guard hold(w.mutex);
        ++w.events;
    }
    w.changed.notify_all();
}

}  // namespace platform
