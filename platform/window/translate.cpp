// The one translation of raw input into window messages, used by both back-ends: key messages
// with their repeat and previous-state bits and the characters behind them, mouse messages with
// client coordinates and MK_ flags, double clicks, hover and leave tracking, activation and
// focus, and the window-system notices (move, size, minimise, close, display change).

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "platform/time.h"
#include "platform/window.h"
#include "platform/window/internal.h"

namespace platform::detail {
namespace {

// GetDoubleClickTime returns its own literal 500, so a change here has to be made there as well.
constexpr DWORD kDoubleClickMs = 500;
// Compared with <=, so a second click 2 pixels away on an axis still pairs with the first and one
// 3 pixels away does not.
constexpr int kDoubleClickHalf = 2;  // the 4 x 4 double-click rectangle around the first click
// Compared with >, so a drift of 2 pixels keeps the hover time running and a drift of 3 starts it
// again.
constexpr int kHoverHalf = 2;        // the 4 x 4 hover rectangle
// Stands in for HOVER_DEFAULT in TrackMouseEvent. SystemParametersInfoW reports the same 400 from
// a literal of its own.
constexpr DWORD kHoverDefaultMs = 400;

// Files dropped on a window, gathered until the back-end says the drop is complete.
struct PendingDrop {
    // A file that arrives for a different window empties the list first, so one drop never mixes
    // the files of two windows.
    HWND window = nullptr;
    POINT point{};
    std::vector<std::string> files;
};

// Returned by reference so that the drop_complete case can move the gathered files out and put a
// fresh, empty drop in their place.
PendingDrop& pending_drop() {
    static PendingDrop drop;
    return drop;
}

// Empty until set_file_drop_handler fills it. A drop that completes while it is empty is
// discarded.
FileDropHandler& file_drop_handler() {
    static FileDropHandler handler;
    return handler;
}

// Bit 0x80 of a table entry means held and bit 0x01 is the toggle. The mask keeps the index within
// 0 to 255 whatever code comes in.
bool key_held(UINT vk) {
    return (window_state().keys[vk & 0xFF].load() & 0x80) != 0;
}

// The load and the store are two separate steps, so this relies on a single thread writing the
// table. Readers on other threads see either the old or the new value.
void set_key(UINT vk, bool down) {
    auto& key = window_state().keys[vk & 0xFF];
    std::uint8_t value = key.load();
    // The toggle flips on the change from up to down alone. Starting at 0x00, a press gives 0x81,
    // a repeat leaves 0x81, the release gives 0x01 and the next press 0x80.
    if (down && !(value & 0x80))
        value ^= 0x01;
    value = down ? (value | 0x80) : (value & ~0x80);
    key.store(value);
}

// The left or right key of a pair (the event's extended flag marks the right one).
UINT sided(UINT vk, bool right) {
    // Zero means the key has no left and right form, and the callers use that as their test for a
    // pair.
    switch (vk) {
        case VK_SHIFT:
            return right ? VK_RSHIFT : VK_LSHIFT;
        case VK_CONTROL:
            return right ? VK_RCONTROL : VK_LCONTROL;
        case VK_MENU:
            return right ? VK_RMENU : VK_LMENU;
        default:
            return 0;
    }
}

// Shift, Control and Alt each have three entries: left, right and the plain one, which is worked
// out from the other two.
void update_key_table(UINT vk, bool right, bool down) {
    const UINT side = sided(vk, right);
    if (side == 0) {
        set_key(vk, down);
        return;
    }
    set_key(side, down);
    const UINT left = sided(vk, false);
    const UINT other = sided(vk, true);
    // Must follow the update of the side key. With both Shift keys down, letting go of the left
    // one leaves VK_SHIFT held because VK_RSHIFT still is.
    set_key(vk, key_held(left) || key_held(other));
}

struct Scan {
    // Zero for a key without an entry in scan_of.
    unsigned code;
    bool extended;
};

// The keyboard scan code a key reports in bits 16-23 of its lParam, and whether bit 24 is set.
Scan scan_of(UINT vk, bool right) {
    // Indexed by the digit, and 0 sits after 9 on the keyboard, so '0' takes 0x0B while '1' takes
    // 0x02.
    static const unsigned digits[] = {0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
    // In alphabetical order, not keyboard order: 'A' is 0x1E, 'B' is 0x30.
    static const unsigned letters[] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                       0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                       0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    // These codes are shared with the navigation keys, and the extended flag alone tells them
    // apart: VK_NUMPAD7 and VK_HOME are both 0x47, the first without the flag and the second with
    // it.
    static const unsigned numpad[] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    if (vk >= '0' && vk <= '9')
        return {digits[vk - '0'], false};
    if (vk >= 'A' && vk <= 'Z')
        return {letters[vk - 'A'], false};
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return {numpad[vk - VK_NUMPAD0], false};
    // F1 to F10 have consecutive codes, 0x3B to 0x44. F11 and F12 do not continue the run and have
    // their own cases below.
    if (vk >= VK_F1 && vk <= VK_F1 + 9)
        return {0x3B + (vk - VK_F1), false};
    switch (vk) {
        case VK_BACK:
            return {0x0E, false};
        case VK_TAB:
            return {0x0F, false};
        // Both Enter keys share a virtual key and a scan code, so the event's extended flag is
        // passed on to keep the keypad one distinguishable.
        case VK_RETURN:
            return {0x1C, right};
        // The right Shift is told by a code of its own and not by the extended flag, unlike the
        // right Control and Alt.
        case VK_SHIFT:
            return {right ? 0x36u : 0x2Au, false};
        case VK_CONTROL:
            return {0x1D, right};
        case VK_MENU:
            return {0x38, right};
        // Pause and Num Lock share 0x45, and here it is Num Lock that carries the extended flag.
        case VK_PAUSE:
            return {0x45, false};
        case VK_CAPITAL:
            return {0x3A, false};
        case VK_ESCAPE:
            return {0x01, false};
        case VK_SPACE:
            return {0x39, false};
        case VK_PRIOR:
            return {0x49, true};
        case VK_NEXT:
            return {0x51, true};
        case VK_END:
            return {0x4F, true};
        case VK_HOME:
            return {0x47, true};
        case VK_LEFT:
            return {0x4B, true};
        case VK_UP:
            return {0x48, true};
        case VK_RIGHT:
            return {0x4D, true};
        case VK_DOWN:
            return {0x50, true};
        case VK_SNAPSHOT:
            return {0x37, true};
        case VK_INSERT:
            return {0x52, true};
        case VK_DELETE:
            return {0x53, true};
        case VK_LWIN:
            return {0x5B, true};
        case VK_RWIN:
            return {0x5C, true};
        case VK_APPS:
            return {0x5D, true};
        case VK_MULTIPLY:
            return {0x37, false};
        case VK_ADD:
            return {0x4E, false};
        case VK_SUBTRACT:
            return {0x4A, false};
        case VK_DECIMAL:
            return {0x53, false};
        case VK_DIVIDE:
            return {0x35, true};
        case 0x7A:
            return {0x57, false};  // F11
        case 0x7B:
            return {0x58, false};  // F12
        case VK_NUMLOCK:
            return {0x45, true};
        case VK_SCROLL:
            return {0x46, false};
        case VK_OEM_1:
            return {0x27, false};
        case VK_OEM_PLUS:
            return {0x0D, false};
        case VK_OEM_COMMA:
            return {0x33, false};
        case VK_OEM_MINUS:
            return {0x0C, false};
        case VK_OEM_PERIOD:
            return {0x34, false};
        case VK_OEM_2:
            return {0x35, false};
        case VK_OEM_3:
            return {0x29, false};
        case VK_OEM_4:
            return {0x1A, false};
        case VK_OEM_5:
            return {0x2B, false};
        case VK_OEM_6:
            return {0x1B, false};
        case VK_OEM_7:
            return {0x28, false};
        // An unlisted key still gets its message, with zero in the scan code bits.
        default:
            return {0, false};
    }
}

// The character a key-down gives that text input does not report: Backspace, Tab, Enter,
// Escape and Ctrl+letter. 0 when the key gives none (or gives text instead).
WCHAR control_character(UINT vk, bool ctrl) {
    // The caller passes ctrl as false when Alt is held too, so Ctrl+Alt+letter yields no control
    // code here.
    switch (vk) {
        case VK_BACK:
            return ctrl ? 0x7F : 0x08;
        case VK_TAB:
            return ctrl ? 0 : 0x09;
        case VK_RETURN:
            return ctrl ? 0x0A : 0x0D;
        case VK_ESCAPE:
            return 0x1B;
        default:
            break;
    }
    // Ctrl+A gives 1 and Ctrl+Z gives 26.
    if (ctrl && vk >= 'A' && vk <= 'Z')
        return static_cast<WCHAR>(vk - 'A' + 1);
    return 0;
}

// Key messages go to the focus window; with none, to the active window as system keys.
HWND key_target(bool& as_system) {
    // as_system is set to true but never cleared, so a caller that has already decided on a system
    // key keeps that decision. The find_window tests pass over a handle whose window is gone.
    auto& s = window_state();
    if (s.focus && find_window(s.focus))
        return s.focus;
    as_system = true;
    if (s.active && find_window(s.active))
        return s.active;
    // With neither window alive, key_event may keep the message for later, while text_event drops
    // its text.
    return nullptr;
}

WPARAM modifier_flags() {
    auto& s = window_state();
    // The held buttons are stored as MK_ flags already and go straight into the result.
    WPARAM flags = s.buttons;
    if (key_held(VK_SHIFT))
        flags |= MK_SHIFT;
    if (key_held(VK_CONTROL))
        flags |= MK_CONTROL;
    return flags;
}

// Updates the key table, then builds lParam, then posts or keeps the message. Everything about the
// earlier state has to be read before update_key_table overwrites it.
void key_event(const InputEvent& e, bool down) {
    auto& s = window_state();
    const UINT vk = e.vk & 0xFF;
    // Asks about the side key where there is one. With the left Shift held, a press of the right
    // Shift is a new press, though VK_SHIFT reads as held.
    const bool was_down = key_held(sided(vk, e.extended) ? sided(vk, e.extended) : vk);
    const bool alt_before = key_held(VK_MENU);
    update_key_table(vk, e.extended, down);
    // For a release the state before the update counts, so that letting go of Alt itself still
    // comes out as WM_SYSKEYUP.
    const bool alt = down ? key_held(VK_MENU) : alt_before;
    const bool ctrl = key_held(VK_CONTROL);
    // Ctrl together with Alt is how AltGr shows itself, so that pair gives ordinary key messages.
    // F10 is a system key without Alt.
    bool system = vk == VK_F10 || (alt && !ctrl);
    const HWND target = key_target(system);
    const Scan scan = scan_of(vk, e.extended);
    // The low word is a repeat count of 1. Pressing A gives 0x001E0001, and its release, with bits
    // 30 and 31 added below, 0xC01E0001.
    LPARAM lparam = 1 | (static_cast<LPARAM>(scan.code) << 16);
    if (scan.extended)
        lparam |= LPARAM{1} << 24;
    // Bit 29 says Alt was down. The default window procedure tests it before it takes F4 as a
    // request to close.
    if (alt && !ctrl)
        lparam |= LPARAM{1} << 29;
    // Bit 30: the key was down before. A repeat the window system reports counts too, and so does
    // a key-down that follows a key-up that came for no window while the keyboard held the key on:
    // the window was taken away under it (a mode switch makes the window again), and the key is
    // held still. A key the keyboard lets go of meanwhile is forgotten at the next pump
    // (forget_keys_let_go): a tap that ended while the window was made again, whose next press is
    // a new one.
    bool& released_with_window = s.released_with_window[vk];
    if (down ? was_down || e.repeat || released_with_window : true)
        lparam |= LPARAM{1} << 30;
    // Set after bit 30 has been decided, since that test reads the old mark. A release that finds
    // no window sets the mark, and a press or a delivered release clears it.
    released_with_window = !down && target == nullptr;
    if (!down)
        lparam |= LPARAM{1} << 31;
    lparam &= 0xFFFFFFFF;
    // With no window to take it, a new press is kept for the next window given the focus, and so
    // is the release of a press kept so: a tap while the window is made again still arrives. A
    // repeat, or a key-up of a key pressed before the window went, tells the new window nothing.
    const bool keep = target == nullptr && (down ? (lparam & (LPARAM{1} << 30)) == 0 : s.press_kept[vk]);
    // Nothing is posted or kept, but the key table has been updated, so GetKeyState stays right.
    if (target == nullptr && !keep)
        return;
    // Kept messages carry their finished wParam and lParam, and change_focus posts them without
    // working them out again.
    const auto deliver = [&](UINT message, WPARAM wparam) {
        if (keep)
            s.kept_keys.push_back(WindowState::KeptKeyMessage{message, wparam, lparam});
        else
            post(target, message, wparam, lparam);
    };
    // A kept press marks the key and its kept release clears the mark, so a second release without
    // a press between is not kept.
    if (keep)
        s.press_kept[vk] = down;
    if (!down) {
        deliver(system ? WM_SYSKEYUP : WM_KEYUP, vk);
        return;
    }
    // Remembered for the characters that text_event posts afterwards, which carry the lParam of
    // the key-down before them.
    s.last_key_lparam = lparam;
    deliver(system ? WM_SYSKEYDOWN : WM_KEYDOWN, vk);
    // Alt alone gives no character here. With Ctrl and Alt together the second argument is false,
    // so Backspace still gives 0x08 and not 0x7F.
    if (!alt || ctrl) {
        if (const WCHAR c = control_character(vk, ctrl && !alt))
            deliver(WM_CHAR, c);
    }
}

// Posts one message for each UTF-16 unit, so a character outside the basic plane arrives as two
// messages, high surrogate first.
void text_event(const InputEvent& e) {
    bool system = false;
    const HWND target = key_target(system);
    if (target == nullptr)
        return;
    // Text typed with AltGr has Control held as well and so stays an ordinary WM_CHAR.
    const bool alt = key_held(VK_MENU) && !key_held(VK_CONTROL);
    const std::u16string units = utf16_from_wide(wide_from_utf8(e.text));
    for (char16_t unit : units) {
        post(target, alt ? WM_SYSCHAR : WM_CHAR, unit, window_state().last_key_lparam);
    }
}

void leave_window(HWND window) {
    auto& s = window_state();
    // Leaving a window leaves the control of it the cursor was over.
    for (auto inner = find_window(s.mouse_window); inner && inner->handle != window;) {
        // Climbs from the control under the cursor towards the top. When the climb reaches the
        // window being left, the control takes its place as the one to be told; when it runs out
        // of parents, nothing is replaced.
        inner = inner->parent ? find_window(inner->parent) : nullptr;
        if (inner && inner->handle == window)
            window = s.mouse_window;
    }
    // A leave for a window the cursor is not in changes nothing.
    if (s.mouse_window != window)
        return;
    s.mouse_window = nullptr;
    if (auto w = find_window(window)) {
        // A pending hover ends with the leave, whether or not WM_MOUSELEAVE was asked for.
        w->track_hover = false;
        if (w->track_leave) {
            // One request gives one WM_MOUSELEAVE, and the program has to call TrackMouseEvent
            // again for the next.
            w->track_leave = false;
            post(window, WM_MOUSELEAVE, 0, 0);
        }
    }
}

UINT button_message(int button, int which) {  // which: 0 down, 1 up, 2 double
    // Relies on the down, up and double-click messages of a button being numbered in a row: button
    // 3 with which 1 gives WM_RBUTTONDOWN + 1, which is WM_RBUTTONUP.
    const UINT base = button == 1 ? WM_LBUTTONDOWN : button == 3 ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
    return base + static_cast<UINT>(which);
}

WPARAM button_flag(int button) {
    return button == 1 ? MK_LBUTTON : button == 3 ? MK_RBUTTON : MK_MBUTTON;
}

// The deepest visible, enabled child window under a screen point, or the window itself: mouse
// messages go to the control under the cursor.
// The window's whole client area is to be painted again, as InvalidateRect(window, nullptr)
// asks: nothing (but the last error) for a window that is gone.
void invalidate_whole(HWND window) {
    if (auto w = checked_window(window))
        invalidate(*w, nullptr);
}

// Descends one level per call, and the first child that holds the point wins. A disabled or hidden
// child is passed over, so a click on it goes to the window behind.
HWND child_at(HWND window, POINT screen) {
    std::vector<std::shared_ptr<Window>> children;
    {
        // The lock covers the gathering alone, because the recursion below takes it again.
        auto& s = window_state();
        std::lock_guard hold(s.mutex);
        for (auto& [handle, w] : s.windows) {
            if (w->parent == window && w->visible && w->enabled && !w->destroying)
                children.push_back(w);
        }
    }
    for (auto& child : children) {
        const RECT client = client_rect_on_screen(*child);
        // Left and top edges belong to the child, right and bottom do not, so two controls side by
        // side never both claim a point.
        if (screen.x >= client.left && screen.x < client.right && screen.y >= client.top &&
            screen.y < client.bottom) {
            return child_at(child->handle, screen);
        }
    }
    return window;
}

void mouse_event(const InputEvent& e) {
    auto& s = window_state();
    auto source = find_window(e.window);
    if (!source)
        return;
    const RECT source_client = client_rect_on_screen(*source);
    // The event counts from the client origin of the window it came from, while the target may be
    // another window, so the point passes through screen coordinates.
    const POINT screen{source_client.left + e.x, source_client.top + e.y};
    set_cursor_screen_position(screen.x, screen.y);

    // A live capture window takes the mouse wherever the cursor is. A capture handle whose window
    // is gone is ignored.
    HWND target = s.capture && find_window(s.capture) ? s.capture : e.window;
    if (target == e.window && e.kind != InputEvent::Kind::wheel)
        target = child_at(target, screen);
    auto w = find_window(target);
    if (!w)
        return;
    const RECT client = client_rect_on_screen(*w);
    // Relative to the target now. Under a capture these may be negative or lie beyond the client
    // area.
    const int x = screen.x - client.left;
    const int y = screen.y - client.top;
    const bool inside = x >= 0 && y >= 0 && x < client.right - client.left && y < client.bottom - client.top;
    const bool captured = s.capture == target;

    if (e.kind == InputEvent::Kind::wheel) {
        // The wheel goes to the focus window, with screen coordinates.
        const HWND wheel_target = s.focus ? s.focus : target;
        // The high word is signed: one notch backwards arrives as -WHEEL_DELTA.
        post(wheel_target, WM_MOUSEWHEEL,
             MAKEWPARAM(static_cast<int>(modifier_flags()), e.notches * WHEEL_DELTA),
             MAKELPARAM(screen.x, screen.y));
        return;
    }
    if (!inside && !captured) {
        // The button flag is dropped even though no message goes out, otherwise later mouse
        // messages would go on reporting the button as held.
        leave_window(target);
        if (e.kind == InputEvent::Kind::button_up)
            s.buttons &= ~button_flag(e.button);
        return;
    }
    // The window left is told first, and only then does the new one become the window under the
    // cursor.
    if (inside && s.mouse_window != target) {
        if (s.mouse_window)
            leave_window(s.mouse_window);
        s.mouse_window = target;
    }
    const LPARAM position = MAKELPARAM(x, y);
    switch (e.kind) {
        case InputEvent::Kind::mouse_move: {
            if (inside)
                send(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
            // check_hover reports this position later, and TrackMouseEvent takes it as the origin
            // of a new hover.
            s.mouse_client = POINT{x, y};
            if (w->track_hover && (std::abs(x - w->hover_origin.x) > kHoverHalf ||
                                   std::abs(y - w->hover_origin.y) > kHoverHalf)) {
                // The origin moves only when the limit is passed, so slow drift adds up. From
                // (100, 50), a move to (102, 50) leaves the timer alone and a further one to (103,
                // 50) restarts it.
                w->hover_origin = POINT{x, y};
                w->hover_start = GetTickCount();
            }
            post(target, WM_MOUSEMOVE, modifier_flags(), position);
            return;
        }
        case InputEvent::Kind::button_down: {
            const UINT down = button_message(e.button, 0);
            if (inside)
                send(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, down));
            s.mouse_client = POINT{x, y};
            const DWORD now = GetTickCount();
            // A double click never starts another. Clicks at 1000, 1300 and 1500 ms on one spot
            // give single, double, single. The unsigned subtraction stays right when the tick
            // count wraps round.
            const bool dbl = w->window_class && (w->window_class->style & CS_DBLCLKS) &&
                             !s.click_was_double && s.click_window == target && s.click_button == e.button &&
                             now - s.click_time <= kDoubleClickMs &&
                             std::abs(x - s.click_point.x) <= kDoubleClickHalf &&
                             std::abs(y - s.click_point.y) <= kDoubleClickHalf;
            // Recorded after the comparison above, which needs the previous click.
            s.click_window = target;
            s.click_button = e.button;
            s.click_time = now;
            s.click_point = POINT{x, y};
            s.click_was_double = dbl;
            // Set before the flags are read, so a button-down message lists its own button. The
            // button-up case clears it first and does not.
            s.buttons |= button_flag(e.button);
            post(target, dbl ? button_message(e.button, 2) : down, modifier_flags(), position);
            return;
        }
        case InputEvent::Kind::button_up:
            s.buttons &= ~button_flag(e.button);
            s.mouse_client = POINT{x, y};
            post(target, button_message(e.button, 1), modifier_flags(), position);
            return;
        default:
            return;
    }
}

}  // namespace

void forget_keys_let_go() {
    auto& s = window_state();
    // The driver is asked about marked keys only, so with no marks this costs one pass over the
    // table.
    for (UINT vk = 0; vk < s.released_with_window.size(); ++vk)
        if (s.released_with_window[vk] && window_driver().key_up_now(vk))
            s.released_with_window[vk] = false;
}

void change_focus(HWND window) {
    auto& s = window_state();
    const HWND old = s.focus;
    if (old == window)
        return;
    // Stored before the messages go out, so a procedure that calls GetFocus during WM_KILLFOCUS
    // sees the new window.
    s.focus = window;
    if (old && find_window(old))
        send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    if (window && find_window(window)) {
        send(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
        // The keys pressed while no window had the keyboard, in the order they came.
        if (s.focus == window) {
            // Reached only if the WM_SETFOCUS handler left the focus here. The list is emptied
            // before posting, so each kept message is delivered once.
            for (const auto& kept : std::exchange(s.kept_keys, {}))
                post(window, kept.message, kept.wparam, kept.lparam);
            s.press_kept.fill(false);
        }
    }
}

void release_capture_silently() {
    auto& s = window_state();
    const HWND old = s.capture;
    if (old == nullptr)
        return;
    // Cleared before the message is sent, so a handler that calls ReleaseCapture finds nothing
    // left to release.
    s.capture = nullptr;
    window_driver().capture_mouse(false);
    if (find_window(old))
        send(old, WM_CAPTURECHANGED, 0, 0);
}

// The old window is told first, then the state changes, then the new window hears of it and gets
// the focus. An already active window is left alone, so a repeated report sends nothing.
void activate_window(HWND window) {
    auto& s = window_state();
    auto w = find_window(window);
    // An activation that arrives after the window was hidden again is stale.
    if (!w || !w->visible || s.active == window)
        return;
    const HWND old = s.active;
    if (old && find_window(old)) {
        send(old, WM_NCACTIVATE, FALSE, 0);
        send(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(window));
    }
    s.active = window;
    // WM_ACTIVATEAPP marks the step from no active window to one, not a change between two windows
    // of the program.
    if (old == nullptr) {
        for (auto& top : top_level_windows())
            send(top->handle, WM_ACTIVATEAPP, TRUE, 0);
    }
    send(window, WM_NCACTIVATE, TRUE, 0);
    send(window, WM_ACTIVATE, MAKEWPARAM(static_cast<int>(WA_ACTIVE), w->minimised ? 1 : 0),
         reinterpret_cast<LPARAM>(old));
    // A handler may have activated another window meanwhile, and the focus must not be pulled back
    // from it.
    if (s.active == window)
        change_focus(window);
}

void deactivate_window(HWND window) {
    auto& s = window_state();
    // Also swallows the driver's later report when DestroyWindow or ShowWindow has already
    // deactivated the window.
    if (s.active != window)
        return;
    if (find_window(window)) {
        send(window, WM_NCACTIVATE, FALSE, 0);
        send(window, WM_ACTIVATE, WA_INACTIVE, 0);
    }
    // Cleared before the focus is dropped, so a WM_KILLFOCUS handler finds no active window.
    s.active = nullptr;
    for (auto& top : top_level_windows())
        send(top->handle, WM_ACTIVATEAPP, FALSE, 0);
    change_focus(nullptr);
    // Losing the activation ends a capture and forgets held buttons, which the other program gets.
    release_capture_silently();
    s.buttons = 0;
}

void translate(const InputEvent& e) {
    using Kind = InputEvent::Kind;
    // Input and activation events end here. What falls through is a display change, which needs no
    // window, or news about the window the event names.
    switch (e.kind) {
        case Kind::key_down:
            key_event(e, true);
            return;
        case Kind::key_up:
            key_event(e, false);
            return;
        case Kind::text:
            text_event(e);
            return;
        case Kind::mouse_move:
        case Kind::button_down:
        case Kind::button_up:
        case Kind::wheel:
            mouse_event(e);
            return;
        case Kind::mouse_left:
            leave_window(e.window);
            return;
        case Kind::focus_gained:
            activate_window(e.window);
            return;
        case Kind::focus_lost:
            deactivate_window(e.window);
            return;
        default:
            break;
    }
    auto w = find_window(e.window);
    if (e.kind == Kind::display_changed) {
        for (auto& top : top_level_windows()) {
            // The wParam is a fixed colour depth of 32 bits, and the new size is packed as width
            // and height.
            send(top->handle, WM_DISPLAYCHANGE, 32, MAKELPARAM(e.width, e.height));
        }
        return;
    }
    if (!w)
        return;
    const RECT frame = frame_of(w->style, w->ex_style);
    switch (e.kind) {
        case Kind::moved: {
            // The event gives the client origin. A move the program made itself is already in
            // w->outer, so its echo matches and sends no second WM_MOVE.
            const RECT client = client_rect_on_screen(*w);
            if (w->minimised || (client.left == e.x && client.top == e.y))
                return;
            const int dx = e.x - client.left;
            const int dy = e.y - client.top;
            // The whole outer rectangle shifts by the difference: a client left of 100 reported at
            // 130 moves both sides by 30 and keeps the width.
            w->outer = RECT{w->outer.left + dx, w->outer.top + dy, w->outer.right + dx, w->outer.bottom + dy};
            if (!w->maximised)
                w->normal = w->outer;
            send(e.window, WM_MOVE, 0, MAKELPARAM(e.x, e.y));
            return;
        }
        case Kind::resized: {
            const RECT client = client_rect_on_screen(*w);
            if (w->minimised ||
                (client.right - client.left == e.width && client.bottom - client.top == e.height)) {
                return;
            }
            // The event gives the client size, so the frame is added back. With 4 pixels on each
            // side, a client width of 640 makes an outer width of 648. The top left corner stays.
            w->outer.right = w->outer.left + frame.left + e.width + frame.right;
            w->outer.bottom = w->outer.top + frame.top + e.height + frame.bottom;
            if (!w->maximised)
                w->normal = w->outer;
            send(e.window, WM_SIZE, w->maximised ? SIZE_MAXIMIZED : SIZE_RESTORED,
                 MAKELPARAM(e.width, e.height));
            invalidate_whole(e.window);
            return;
        }
        case Kind::minimised:
            if (w->minimised)
                return;
            w->minimised = true;
            send(e.window, WM_SIZE, SIZE_MINIMIZED, 0);
            return;
        case Kind::restored: {
            if (!w->minimised && !w->maximised)
                return;
            // Both flags go together, so a restore from either state ends in the normal one. The
            // size sent is read after that.
            w->minimised = false;
            w->maximised = false;
            const RECT client = client_rect_on_screen(*w);
            send(e.window, WM_SIZE, SIZE_RESTORED,
                 MAKELPARAM(client.right - client.left, client.bottom - client.top));
            invalidate_whole(e.window);
            return;
        }
        case Kind::exposed:
            invalidate_whole(e.window);
            return;
        // Goes by way of WM_SYSCOMMAND, so the program can catch it there and the CS_NOCLOSE test
        // of the default procedure applies.
        case Kind::close:
            send(e.window, WM_SYSCOMMAND, SC_CLOSE, 0);
            return;
        case Kind::file_dropped: {
            PendingDrop& drop = pending_drop();
            if (drop.window != e.window)
                drop.files.clear();
            drop.window = e.window;
            // The latest file decides the drop point.
            drop.point = POINT{e.x, e.y};
            drop.files.push_back(e.text);
            return;
        }
        case Kind::drop_complete: {
            PendingDrop drop = std::move(pending_drop());
            // Reset before the handler runs, so files dropped while it is working start a new
            // list.
            pending_drop() = PendingDrop();
            // A copy: the handler may replace itself.
            const FileDropHandler handler = file_drop_handler();
            if (drop.window == e.window && !drop.files.empty() && handler)
                handler(e.window, drop.point, drop.files);
            return;
        }
        default:
            return;
    }
}

void check_hover(DWORD now) {
    auto& s = window_state();
    if (s.mouse_window == nullptr)
        return;
    auto w = find_window(s.mouse_window);
    if (!w || !w->track_hover)
        return;
    if (now - w->hover_start >= w->hover_time) {
        // Switched off before posting, so one request gives one WM_MOUSEHOVER.
        w->track_hover = false;
        post(w->handle, WM_MOUSEHOVER, modifier_flags(), MAKELPARAM(s.mouse_client.x, s.mouse_client.y));
    }
}

bool next_hover_deadline(DWORD now, DWORD& wait_ms) {
    auto& s = window_state();
    if (s.mouse_window == nullptr)
        return false;
    auto w = find_window(s.mouse_window);
    if (!w || !w->track_hover)
        return false;
    // With a hover time of 400 and 150 ms passed the wait is 250, and an overdue hover gives 0.
    // When the function returns false, wait_ms is left as it was.
    const DWORD passed = now - w->hover_start;
    wait_ms = passed >= w->hover_time ? 0 : w->hover_time - passed;
    return true;
}

// Drops each reference to the window without sending a message, since remove_window calls this
// once the window has left the table.
void forget_window_input(HWND window) {
    auto& s = window_state();
    if (s.mouse_window == window)
        s.mouse_window = nullptr;
    if (s.click_window == window)
        s.click_window = nullptr;
    if (s.focus == window)
        s.focus = nullptr;
    if (s.active == window)
        s.active = nullptr;
    if (s.capture == window) {
        s.capture = nullptr;
        window_driver().capture_mouse(false);
    }
}

// Clears the toggles with the held bits and sends no message. Queued messages and raw input are
// not touched.
void reset_input_state() {
    auto& s = window_state();
    for (auto& key : s.keys)
        key.store(0);
    s.last_key_lparam = 0;
    s.released_with_window.fill(false);
    s.kept_keys.clear();
    s.press_kept.fill(false);
    s.buttons = 0;
    s.mouse_window = nullptr;
    s.mouse_client = POINT{};
    s.click_window = nullptr;
    s.click_button = 0;
    s.click_time = 0;
    s.click_was_double = false;
    s.active = nullptr;
    s.focus = nullptr;
    s.capture = nullptr;
}

}  // namespace platform::detail

namespace platform {

void set_file_drop_handler(FileDropHandler handler) {
    detail::file_drop_handler() = std::move(handler);
}

}  // namespace platform

using platform::detail::window_state;

// A held key makes the result negative, since 0x8000 is the sign bit of a SHORT. Caps Lock pressed
// once and released gives 0x0001.
SHORT GetKeyState(int virtual_key) {
    const std::uint8_t value = window_state().keys[static_cast<unsigned>(virtual_key) & 0xFF].load();
    return static_cast<SHORT>(((value & 0x80) ? 0x8000 : 0) | (value & 0x01));
}

// Reads the same event-fed table as GetKeyState and leaves out the toggle bit.
SHORT GetAsyncKeyState(int virtual_key) {
    const std::uint8_t value = window_state().keys[static_cast<unsigned>(virtual_key) & 0xFF].load();
    return static_cast<SHORT>((value & 0x80) ? 0x8000 : 0);
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
    if (track == nullptr || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto& s = window_state();
    if (track->dwFlags & TME_QUERY) {
        // A query is answered for the window under the cursor, whatever hwndTrack names. With none
        // there, dwFlags comes back as zero.
        auto w = s.mouse_window ? platform::detail::find_window(s.mouse_window) : nullptr;
        track->dwFlags = 0;
        if (w) {
            track->dwFlags = (w->track_hover ? TME_HOVER : 0) | (w->track_leave ? TME_LEAVE : 0);
            track->hwndTrack = w->handle;
            track->dwHoverTime = w->hover_time;
        }
        return TRUE;
    }
    auto w = platform::detail::checked_window(track->hwndTrack);
    if (!w)
        return FALSE;
    const bool cancel = (track->dwFlags & TME_CANCEL) != 0;
    if (track->dwFlags & TME_HOVER) {
        w->track_hover = !cancel;
        w->hover_time =
            track->dwHoverTime == HOVER_DEFAULT ? platform::detail::kHoverDefaultMs : track->dwHoverTime;
        // Time and origin start afresh with each request, so asking again while hovering puts the
        // hover off.
        w->hover_start = GetTickCount();
        w->hover_origin = s.mouse_client;
    }
    if (track->dwFlags & TME_LEAVE) {
        w->track_leave = !cancel;
        // Asking while the cursor is elsewhere answers at once, as the window system does.
        if (!cancel && s.mouse_window != w->handle) {
            // Both requests end here, since a window without the cursor can neither hover nor be
            // left later.
            w->track_leave = false;
            w->track_hover = false;
            platform::detail::post(w->handle, WM_MOUSELEAVE, 0, 0);
        }
    }
    return TRUE;
}

HWND SetCapture(HWND window) {
    auto& s = window_state();
    if (!platform::detail::checked_window(window))
        return nullptr;
    const HWND old = s.capture;
    if (old == window)
        return old;
    // The previous holder is released and told before the new handle is stored, because
    // release_capture_silently clears s.capture.
    if (old)
        platform::detail::release_capture_silently();
    s.capture = window;
    platform::detail::window_driver().capture_mouse(true);
    return old;
}

BOOL ReleaseCapture() {
    platform::detail::release_capture_silently();
    return TRUE;
}

HWND GetCapture() {
    return window_state().capture;
}
