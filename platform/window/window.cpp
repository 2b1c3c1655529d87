// The window layer's front end: classes, windows, their data and placement, the message queue,
// timers, painting and the default window procedure. It builds on the window table
// (window_table.cpp); input becomes messages in translate.cpp, cursors are cursor.cpp's, and the
// native windows are the driver's (driver.h).

#include "platform/window.h"

#include <algorithm>
#include <cwctype>
#include <utility>

#include "platform/driver_choice.h"
#include "platform/headless.h"
#include "platform/internal.h"
#include "platform/signals.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "platform/time.h"
#include "platform/window/internal.h"

using platform::detail::checked_window;
using platform::detail::find_window;
using platform::detail::Window;
using platform::detail::window_state;
using platform::detail::WindowClass;

namespace {

// Pulls the driver's pending input into the raw queue.
void pump_input() {
    // Events are gathered in a local list and appended at the end, so they queue behind input that
    // has not been translated yet and keep their order.
    std::vector<platform::detail::InputEvent> events;
    platform::detail::window_driver().poll(events);
    platform::detail::forget_keys_let_go();
    // The cursor position other threads read follows the pointer outside our windows too.
    int x = 0;
    int y = 0;
    if (platform::detail::window_driver().pointer_position(x, y))
        platform::detail::set_cursor_screen_position(x, y);
    auto& raw = platform::detail::window_state().raw_input;
    for (platform::detail::InputEvent& event : events)
        raw.push_back(std::move(event));
}

// Translates the oldest raw event; false when there is none.
bool translate_next_input() {
    // Translating may send messages, and a window procedure may run a message loop of its own. The
    // event is therefore taken off the queue first, or that inner loop would translate it again.
    auto& raw = platform::detail::window_state().raw_input;
    if (raw.empty())
        return false;
    const platform::detail::InputEvent event = std::move(raw.front());
    raw.pop_front();
    platform::detail::translate(event);
    return true;
}

// Ignores case, so "Button" and "BUTTON" name the same class.
bool same_name(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
            return false;
    }
    return true;
}

// A class is named by text or by its atom given as a number below 0x10000.
std::shared_ptr<WindowClass> find_class(LPCWSTR name) {
    // The value of the pointer decides: below 0x10000 it is compared with the atoms and never read
    // as text.
    auto& classes = window_state().classes;
    const auto number = reinterpret_cast<std::uintptr_t>(name);
    for (auto& c : classes) {
        if (number < 0x10000 ? c->atom == number : same_name(c->name, name))
            return c;
    }
    return nullptr;
}

// Narrow text is taken as code page 1251, and null gives an empty string.
std::wstring wide_of(LPCSTR text) {
    return text ? platform::wide_from_cp1251(text) : std::wstring();
}

// Class and window names given as numbers pass through unchanged.
LPCWSTR name_arg(LPCSTR name, std::wstring& storage) {
    // The result may point into storage, so the caller has to keep that string alive and unchanged
    // for as long as it uses the name.
    const auto number = reinterpret_cast<std::uintptr_t>(name);
    if (number < 0x10000)
        return reinterpret_cast<LPCWSTR>(name);
    storage = wide_of(name);
    return storage.c_str();
}

LPARAM pack_point(int x, int y) {
    return MAKELPARAM(x, y);
}

int width_of(const RECT& r) {
    return r.right - r.left;
}
int height_of(const RECT& r) {
    return r.bottom - r.top;
}

// The driver is given the client area, not the outer rectangle. Child windows have no native
// window and are skipped.
void native_client_rect(const Window& w) {
    if (!w.native)
        return;
    const RECT client = platform::detail::client_rect_on_screen(w);
    platform::detail::window_driver().set_client_rect(w.handle, client.left, client.top, width_of(client),
                                                      height_of(client));
}

// The rectangle is in client coordinates and so starts at 0, 0 wherever the window is.
void invalidate_all(Window& w) {
    const RECT client = platform::detail::client_rect_on_screen(w);
    w.invalid = true;
    w.invalid_rect = RECT{0, 0, width_of(client), height_of(client)};
}

// Moves or sizes the window and tells its procedure, as the window system does.
void apply_outer(const std::shared_ptr<Window>& w, const RECT& outer) {
    // The old rectangle decides which messages follow: a pure move sends WM_MOVE, a pure resize
    // WM_SIZE, and no change sends nothing.
    const RECT before = w->outer;
    if (before.left == outer.left && before.top == outer.top && before.right == outer.right &&
        before.bottom == outer.bottom) {
        return;
    }
    // Stored before the driver is told, so that the move or resize it reports back matches and
    // translate drops it.
    w->outer = outer;
    // The normal rectangle keeps the place to return to, so it must not pick up a minimised or
    // maximised one. Callers set those flags before they come here.
    if (!w->minimised && !w->maximised)
        w->normal = outer;
    native_client_rect(*w);
    const RECT client = platform::detail::client_rect_on_screen(*w);
    const RECT frame = platform::detail::frame_of(w->style, w->ex_style);
    if (before.left != outer.left || before.top != outer.top) {
        // WM_MOVE carries the client origin (for a child: in its parent's client coordinates).
        const int x = w->parent ? outer.left + frame.left : client.left;
        const int y = w->parent ? outer.top + frame.top : client.top;
        platform::detail::send(w->handle, WM_MOVE, 0, pack_point(x, y));
    }
    if (width_of(before) != width_of(outer) || height_of(before) != height_of(outer)) {
        platform::detail::send(w->handle, WM_SIZE, w->maximised ? SIZE_MAXIMIZED : SIZE_RESTORED,
                               pack_point(width_of(client), height_of(client)));
        // A new size repaints the whole client area, while a plain move leaves the painting state
        // alone.
        invalidate_all(*w);
    }
}

bool message_matches(const MSG& msg, HWND filter, UINT first, UINT last) {
    // A filter of -1 asks for messages that belong to no window, and null takes messages of every
    // window and of none.
    if (filter == reinterpret_cast<HWND>(-1)) {
        if (msg.hwnd != nullptr)
            return false;
    } else if (filter != nullptr && msg.hwnd != filter) {
        return false;
    }
    // Zero for both ends means no range at all, not message number 0.
    if (first == 0 && last == 0)
        return true;
    return msg.message >= first && msg.message <= last;
}

// The same range rule for messages that never stand in the queue: WM_QUIT, WM_PAINT and WM_TIMER
// are made up on demand by peek.
bool range_holds(UINT message, UINT first, UINT last) {
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

// `ask_input`: the back-end is asked for new input first; without it only the input it gave
// before is looked at.
bool peek(LPMSG msg, HWND filter, UINT first, UINT last, UINT remove, bool ask_input = true) {
    if (msg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // The order of sources is the order of priority: queued messages, then raw input turned into
    // messages, then WM_QUIT, then painting, then timers.
    auto& s = window_state();
    // A wait that has just found the window system quiet answers for the first look after it;
    // input that comes in between is taken at the next look.
    if (ask_input && !std::exchange(s.input_just_asked, false))
        pump_input();
    platform::detail::poll_notify_socket();
    const DWORD now = GetTickCount();
    // Checked before the queue is searched, so a hover that has just come due can be returned by
    // this very call.
    platform::detail::check_hover(now);
    // Raw input becomes messages one event at a time, only when nothing queued matches: a click
    // that moves the focus decides where the keys typed after it go.
    do {
        // Held for one search only. It is released at the end of the loop body, before
        // translate_next_input sends messages from the loop condition.
        std::lock_guard hold(s.mutex);
        for (auto it = s.queue.begin(); it != s.queue.end();) {
            // Messages for windows destroyed since they were queued are dropped.
            if (it->hwnd != nullptr && s.windows.find(it->hwnd) == s.windows.end()) {
                it = s.queue.erase(it);
                continue;
            }
            if (message_matches(*it, filter, first, last)) {
                *msg = *it;
                // Without PM_REMOVE the message stays where it is, and the next look finds it
                // again.
                if (remove & PM_REMOVE)
                    s.queue.erase(it);
                s.message_time = msg->time;
                return true;
            }
            ++it;
        }
    } while (translate_next_input());
    // WM_QUIT, WM_PAINT and WM_TIMER messages made below carry the cursor position and time of
    // this look.
    const POINT at = platform::detail::cursor_screen_position();
    // Reached once no queued message or raw input matches, so messages posted before
    // PostQuitMessage are still delivered ahead of WM_QUIT.
    if (s.quit && range_holds(WM_QUIT, first, last) &&
        (filter == nullptr || filter == reinterpret_cast<HWND>(-1))) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(s.quit_code), 0, now, at};
        if (remove & PM_REMOVE)
            s.quit = false;
        return true;
    }
    // PM_REMOVE has no effect on WM_PAINT. It comes back at each look until BeginPaint or
    // ValidateRect clears the invalid flag, and it is offered to top-level windows alone.
    if (range_holds(WM_PAINT, first, last)) {
        for (auto& w : platform::detail::top_level_windows()) {
            if (w->invalid && w->visible && !w->minimised && (filter == nullptr || filter == w->handle)) {
                *msg = MSG{w->handle, WM_PAINT, 0, 0, now, at};
                s.message_time = now;
                return true;
            }
        }
    }
    if (range_holds(WM_TIMER, first, last)) {
        for (auto& timer : s.timers) {
            if (filter == reinterpret_cast<HWND>(-1) ? timer.window != nullptr
                                                     : (filter != nullptr && timer.window != filter)) {
                continue;
            }
            // The unsigned difference stays right when the tick count wraps round. The first due
            // timer in the list is taken, and the others wait for later looks.
            if (now - timer.last >= timer.elapse) {
                *msg =
                    MSG{timer.window, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.procedure), now, at};
                // However many periods passed, one message stands for them.
                if (remove & PM_REMOVE)
                    timer.last = now;
                s.message_time = now;
                return true;
            }
        }
    }
    return false;
}

// How long until the next timer or hover is due; false when none is.
bool next_deadline(DWORD& wait_ms) {
    // Takes the smallest time left over the pending hover and all timers. A timer of 400 ms set
    // 150 ms ago leaves 250, and an overdue one leaves 0.
    const DWORD now = GetTickCount();
    bool any = platform::detail::next_hover_deadline(now, wait_ms);
    for (const auto& timer : window_state().timers) {
        const DWORD passed = now - timer.last;
        const DWORD left = passed >= timer.elapse ? 0 : timer.elapse - passed;
        // Until something has been found wait_ms holds no usable value, so the first timer is
        // taken without comparing.
        if (!any || left < wait_ms)
            wait_ms = left;
        any = true;
    }
    return any;
}

// Returns TRUE for a message, FALSE for WM_QUIT and -1 for a failure, so a loop that tests only
// for nonzero would run on after an error.
BOOL get_message(LPMSG msg, HWND filter, UINT first, UINT last) {
    if (msg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    for (;;) {
        if (peek(msg, filter, first, last, PM_REMOVE))
            return msg->message == WM_QUIT ? FALSE : TRUE;
        DWORD wait_ms = 0;
        // The slice lies between 1 and 10 ms: something due in 3 ms waits 3, an overdue one waits
        // 1 and one 400 ms away waits 10 and looks again.
        const bool deadline = next_deadline(wait_ms);
        // Short waits, so that messages posted by other threads are seen soon.
        const DWORD slice = deadline ? std::min<DWORD>(std::max<DWORD>(wait_ms, 1), 10) : 10;
        // A driver that can never deliver input would leave this loop waiting for good. With the
        // queue empty too, the call fails instead.
        if (platform::detail::window_driver().wait(deadline ? slice : INFINITE) ==
            platform::detail::WindowDriver::Waited::never) {
            std::lock_guard hold(window_state().mutex);
            if (window_state().queue.empty()) {
                SetLastError(ERROR_TIMEOUT);
                return -1;
            }
        }
    }
}

ATOM register_class(const WNDCLASSW& wc) {
    // A new class must be named by text. A number below 0x10000 is good for finding a class but
    // not for registering one.
    if (wc.lpszClassName == nullptr || wc.lpfnWndProc == nullptr ||
        reinterpret_cast<std::uintptr_t>(wc.lpszClassName) < 0x10000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& s = window_state();
    if (find_class(wc.lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto c = std::make_shared<WindowClass>();
    // The name is copied into the class, so the caller's buffer may go after the call.
    // RegisterClassA relies on this.
    c->name = wc.lpszClassName;
    c->atom = s.next_atom++;
    c->style = wc.style;
    c->procedure = wc.lpfnWndProc;
    c->instance = wc.hInstance;
    c->icon = wc.hIcon;
    c->cursor = wc.hCursor;
    s.classes.push_back(c);
    return c->atom;
}

BOOL unregister_class(LPCWSTR name) {
    auto& classes = window_state().classes;
    auto c = find_class(name);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // create_window raises this count and remove_window lowers it. A class in use stays
    // registered.
    if (c->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    classes.erase(std::find(classes.begin(), classes.end(), c));
    return TRUE;
}

// Removes a window and its descendants from every list that names them, without sending messages.
// DestroyWindow does the telling, and a failed creation comes straight here.
void remove_window(const std::shared_ptr<Window>& w) {
    auto& s = window_state();
    // Children still there (their parent's procedure threw before they were destroyed) go with it.
    std::vector<std::shared_ptr<Window>> children;
    {
        // The children are collected first because each recursive call takes the lock and erases
        // from this table.
        std::lock_guard hold(s.mutex);
        for (auto& [handle, child] : s.windows) {
            if (child->parent == w->handle)
                children.push_back(child);
        }
    }
    for (auto& child : children)
        remove_window(child);
    {
        std::lock_guard hold(s.mutex);
        s.windows.erase(w->handle);
    }
    // Otherwise peek would go on making WM_TIMER messages for a window that no longer exists.
    s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(),
                                  [&](const platform::detail::Timer& t) { return t.window == w->handle; }),
                   s.timers.end());
    // create_window clears native when the driver refuses the window, so the driver is never asked
    // to destroy one it did not make.
    if (w->native)
        platform::detail::window_driver().destroy_window(w->handle);
    platform::detail::forget_presented_frame(w->handle);
    if (w->window_class)
        --w->window_class->windows;
    // Runs after the window has left the table, so code that looks the handle up meanwhile finds
    // nothing.
    platform::detail::forget_window_input(w->handle);
}

LONG_PTR set_long(HWND window, int index, LONG_PTR value) {
    auto w = checked_window(window);
    if (!w)
        return 0;
    LONG_PTR old = 0;
    switch (index) {
        case GWLP_WNDPROC:
            // A window must keep a procedure to call, so zero is refused and the old one stays.
            if (value == 0) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            old = reinterpret_cast<LONG_PTR>(w->procedure);
            w->procedure = reinterpret_cast<WNDPROC>(value);
            break;
        case GWLP_USERDATA:
            old = w->user_data;
            w->user_data = value;
            break;
        case GWLP_ID:
            old = w->id;
            w->id = value;
            break;
        case GWLP_HINSTANCE:
            old = reinterpret_cast<LONG_PTR>(w->instance);
            w->instance = reinterpret_cast<HINSTANCE>(value);
            break;
        // Only the stored style changes here. The visible, minimised and maximised states live in
        // their own fields and are not affected by their bits in the value.
        case GWL_STYLE:
            old = static_cast<LONG_PTR>(w->style);
            w->style = static_cast<DWORD>(value);
            break;
        case GWL_EXSTYLE:
            old = static_cast<LONG_PTR>(w->ex_style);
            w->ex_style = static_cast<DWORD>(value);
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
    }
    // Zero can be a true earlier value. The last error is cleared so that the caller can tell it
    // from a failure.
    if (old == 0)
        SetLastError(ERROR_SUCCESS);
    return old;
}

LONG_PTR get_long(HWND window, int index) {
    auto w = checked_window(window);
    if (!w)
        return 0;
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w->procedure);
        case GWLP_USERDATA:
            return w->user_data;
        case GWLP_ID:
            return w->id;
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(w->instance);
        case GWL_STYLE:
            // The three state bits are rebuilt from the fields. A window created with WS_VISIBLE
            // has it stripped from the stored style, and the bit appears here once the window is
            // shown.
            return static_cast<LONG_PTR>((w->style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE)) |
                                         (w->visible ? WS_VISIBLE : 0) | (w->minimised ? WS_MINIMIZE : 0) |
                                         (w->maximised ? WS_MAXIMIZE : 0));
        case GWL_EXSTYLE:
            return static_cast<LONG_PTR>(w->ex_style);
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
    }
}

LRESULT default_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        // The answer has to be TRUE, since create_window takes FALSE as a refusal and destroys the
        // window. A name below 0x10000 is a number, not text, and is not read.
        case WM_NCCREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
            if (create && create->lpszName && reinterpret_cast<std::uintptr_t>(create->lpszName) >= 0x10000) {
                if (auto w = find_window(window))
                    w->text = create->lpszName;
            }
            return TRUE;
        }
        case WM_SYSKEYDOWN:
            // Alt+F4 closes; every other system key is swallowed (there is no window menu).
            if (wparam == VK_F4 && (lparam & (1 << 29))) {
                // Takes the same path as a click on the close button, so CS_NOCLOSE blocks Alt+F4
                // too.
                platform::detail::send(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            }
            return 0;
        case WM_SYSKEYUP:
        case WM_SYSCHAR:
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits of a system command are reserved for the window system and must be
            // masked off before comparing.
            switch (wparam & 0xFFF0) {
                case SC_CLOSE: {
                    auto w = find_window(window);
                    if (w && w->window_class && (w->window_class->style & CS_NOCLOSE))
                        return 0;
                    platform::detail::send(window, WM_CLOSE, 0, 0);
                    return 0;
                }
                case SC_MINIMIZE:
                    ShowWindow(window, SW_MINIMIZE);
                    return 0;
                case SC_MAXIMIZE:
                    ShowWindow(window, SW_MAXIMIZE);
                    return 0;
                case SC_RESTORE:
                    ShowWindow(window, SW_RESTORE);
                    return 0;
                default:
                    return 0;
            }
        // A program that wants to ask before closing handles WM_CLOSE itself and does not pass it
        // on to here.
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        // The empty paint clears the invalid flag. Without it a window that ignores WM_PAINT would
        // be offered the message again at every look.
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            return 0;
        }
        // Nonzero says the background needs no further erasing.
        case WM_ERASEBKGND:
            return 1;
        case WM_SETCURSOR:
            // The low word is the hit-test code, and mouse_event sends HTCLIENT. Other areas are
            // left to the caller.
            if (LOWORD(static_cast<DWORD_PTR>(lparam)) == HTCLIENT) {
                platform::detail::apply_class_cursor(window);
                return TRUE;
            }
            return FALSE;
        // TRUE is the consenting answer to each of these three.
        case WM_NCACTIVATE:
        case WM_QUERYOPEN:
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_SETTEXT:
            if (lparam != 0)
                return SetWindowTextW(window, reinterpret_cast<LPCWSTR>(lparam));
            return TRUE;
        case WM_GETTEXT: {
            auto w = find_window(window);
            auto* buffer = reinterpret_cast<wchar_t*>(lparam);
            if (!w || buffer == nullptr || wparam == 0)
                return 0;
            // wparam counts the terminator: a text of 10 characters with wparam 5 copies 4 and
            // ends with a null. The return value leaves the terminator out.
            const std::size_t count = std::min<std::size_t>(w->text.size(), wparam - 1);
            std::copy_n(w->text.begin(), count, buffer);
            buffer[count] = L'\0';
            return static_cast<LRESULT>(count);
        }
        case WM_GETTEXTLENGTH: {
            auto w = find_window(window);
            return w ? static_cast<LRESULT>(w->text.size()) : 0;
        }
        case WM_SETFONT:
        case WM_GETFONT:
            return 0;
        case WM_SETICON: {
            auto w = find_window(window);
            if (!w)
                return 0;
            // The previous icon goes back to the sender, and the window keeps the new handle as it
            // is.
            HICON old = w->icon;
            w->icon = reinterpret_cast<HICON>(lparam);
            return reinterpret_cast<LRESULT>(old);
        }
        default:
            return 0;
    }
}

HWND create_window(DWORD ex_style, LPCWSTR class_name, LPCWSTR title, DWORD style, int x, int y, int width,
                   int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    auto& s = window_state();
    // Registered classes are searched before the built-in ones, so a program's own class of the
    // same name wins.
    auto c = class_name ? find_class(class_name) : nullptr;
    if (!c && class_name)
        c = platform::detail::builtin_class(class_name);
    if (!c) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    if (parent != nullptr && !find_window(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // A child is placed in its parent's client coordinates, which have no meaning without a
    // parent.
    if ((style & WS_CHILD) && parent == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // CW_USEDEFAULT is the most negative int and has to be replaced before it enters any sum. A
    // default x also replaces a negative y.
    if (x == CW_USEDEFAULT) {
        x = 64;
        if (y == CW_USEDEFAULT || y < 0)
            y = 64;
    }
    if (y == CW_USEDEFAULT)
        y = 64;
    // A default width sets both sizes, and the height passed in is ignored.
    if (width == CW_USEDEFAULT) {
        width = 640;
        height = 480;
    }
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;

    auto w = std::make_shared<Window>();
    // Handles are numbers handed out in steps of 0x10 by a counter that create_window only moves
    // forward, so it does not give a destroyed window's handle to a new one.
    w->handle = reinterpret_cast<HWND>(s.next_handle);
    s.next_handle += 0x10;
    w->window_class = c;
    w->procedure = c->procedure;
    w->instance = instance;
    // Visibility is kept in its own field, and the window starts hidden. The ShowWindow call at
    // the end acts on the WS_VISIBLE asked for.
    w->style = style & ~WS_VISIBLE;
    w->ex_style = ex_style;
    // A parent given for a window without WS_CHILD is checked above but not stored, so GetParent
    // returns null for it.
    w->parent = (style & WS_CHILD) ? parent : nullptr;
    // For a child the menu argument carries the control's number, the one GetDlgItem looks for.
    w->id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
    w->outer = RECT{x, y, x + width, y + height};
    w->normal = w->outer;
    w->icon = c->icon;
    if (title && reinterpret_cast<std::uintptr_t>(title) >= 0x10000)
        w->text = title;
    w->native = !(style & WS_CHILD);
    {
        std::lock_guard hold(s.mutex);
        // In the table before the driver and the procedure hear of it, since both may lead back to
        // code that looks the handle up.
        s.windows[w->handle] = w;
    }
    // Raised before the first step that can fail, because remove_window lowers it on each way out.
    ++c->windows;
    if (w->native) {
        platform::detail::NativeWindowSpec spec;
        const RECT client = platform::detail::client_rect_on_screen(*w);
        spec.window = w->handle;
        spec.title = platform::utf8_from_wide(w->text);
        spec.x = client.left;
        spec.y = client.top;
        spec.width = width_of(client);
        spec.height = height_of(client);
        // WS_CAPTION is made of two bits, so the whole mask is compared. A window with just a thin
        // border has one of them and does not count as decorated.
        spec.decorated = (style & WS_CAPTION) == WS_CAPTION || (style & WS_THICKFRAME);
        int sw = 0;
        int sh = 0;
        platform::detail::window_driver().screen_size(sw, sh);
        // A bare popup that covers the whole screen is taken as fullscreen: on a 1920 x 1080
        // screen, one at 0, 0 of that size is, and one of 1919 x 1080 is not.
        spec.fullscreen =
            (style & WS_POPUP) && !spec.decorated && x <= 0 && y <= 0 && x + width >= sw && y + height >= sh;
        spec.topmost = (ex_style & WS_EX_TOPMOST) != 0;
        if (!platform::detail::window_driver().create_window(spec)) {
            // Cleared first, so that remove_window does not ask the driver to destroy a window it
            // never created.
            w->native = false;
            remove_window(w);
            SetLastError(ERROR_CREATE_FAILED);
            return nullptr;
        }
        platform::note_backend_in_use();  // a window of this back-end exists now
        // set_window_icon may have been called before this window existed, so the stored picture
        // is applied now.
        if (!s.icon.argb.empty())
            platform::detail::window_driver().set_icon(w->handle, s.icon);
    }
    // The fields follow the order of CREATESTRUCTW, where height comes before width and y before
    // x.
    CREATESTRUCTW create{param, instance,   menu,    parent, height, width, y, x, static_cast<LONG>(style),
                         title, class_name, ex_style};
    // FALSE from WM_NCCREATE or -1 from WM_CREATE refuses the window. After a refusal at the first
    // message the second is not sent.
    if (platform::detail::send(w->handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == FALSE ||
        platform::detail::send(w->handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        // The procedure may have destroyed the window already while it was refusing.
        if (find_window(w->handle))
            DestroyWindow(w->handle);
        SetLastError(ERROR_CREATE_FAILED);
        return nullptr;
    }
    // Covers a procedure that destroyed its window during creation and still reported success.
    if (!find_window(w->handle)) {
        SetLastError(ERROR_CREATE_FAILED);
        return nullptr;
    }
    const RECT client = platform::detail::client_rect_on_screen(*w);
    // The rectangle was stored directly and not through apply_outer, so the first size and
    // position have to be announced here.
    platform::detail::send(w->handle, WM_SIZE, SIZE_RESTORED,
                           pack_point(width_of(client), height_of(client)));
    platform::detail::send(w->handle, WM_MOVE, 0, pack_point(client.left, client.top));
    if (style & WS_VISIBLE)
        ShowWindow(w->handle, SW_SHOW);
    return w->handle;
}

}  // namespace

// ---- Classes and windows ---------------------------------------------------------------------

ATOM RegisterClassW(const WNDCLASSW* window_class) {
    if (window_class == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return register_class(*window_class);
}

ATOM RegisterClassA(const WNDCLASSA* window_class) {
    if (window_class == nullptr || window_class->lpszClassName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Has to outlive the call below, because the wide structure holds a pointer into it.
    const std::wstring name = wide_of(window_class->lpszClassName);
    WNDCLASSW wide{window_class->style,
                   window_class->lpfnWndProc,
                   window_class->cbClsExtra,
                   window_class->cbWndExtra,
                   window_class->hInstance,
                   window_class->hIcon,
                   window_class->hCursor,
                   window_class->hbrBackground,
                   nullptr,
                   name.c_str()};
    return register_class(wide);
}

// The instance is ignored: classes share one list, and the name alone finds one.
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE) {
    if (class_name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return unregister_class(class_name);
}

BOOL UnregisterClassA(LPCSTR class_name, HINSTANCE instance) {
    if (class_name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::wstring storage;
    return UnregisterClassW(name_arg(class_name, storage), instance);
}

HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    return create_window(ex_style, class_name, title, style, x, y, width, height, parent, menu, instance,
                         param);
}

HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    // Two separate strings, since both names must stay valid until create_window returns.
    std::wstring class_storage;
    std::wstring title_storage;
    LPCWSTR wide_class = class_name ? name_arg(class_name, class_storage) : nullptr;
    LPCWSTR wide_title = title ? name_arg(title, title_storage) : nullptr;
    return create_window(ex_style, wide_class, wide_title, style, x, y, width, height, parent, menu, instance,
                         param);
}

// The order is fixed: give up input, hide, WM_DESTROY, then the children, then WM_NCDESTROY, and
// last the removal from the table. A parent thus hears WM_DESTROY before its children and
// WM_NCDESTROY after them.
BOOL DestroyWindow(HWND window) {
    auto w = checked_window(window);
    if (!w)
        return FALSE;
    // A procedure that calls DestroyWindow again from one of the messages below gets TRUE, and
    // nothing runs twice.
    if (w->destroying)
        return TRUE;
    w->destroying = true;
    auto& s = window_state();
    // Capture and activation are given up while the window can still receive the messages about
    // it.
    if (s.capture == window)
        platform::detail::release_capture_silently();
    if (s.active == window)
        platform::detail::deactivate_window(window);
    // Deactivation already clears the focus. This catches a window that held the focus without
    // being the active one, such as a control, and sends no WM_KILLFOCUS.
    if (s.focus == window)
        s.focus = nullptr;
    if (w->visible && w->native)
        platform::detail::window_driver().show(window, platform::detail::NativeShow::hide);
    w->visible = false;
    // The window is removed even when its procedure throws on the way.
    struct Remove {
        // Holds its own reference, so the window object lives until the destructor has finished
        // removing it.
        std::shared_ptr<Window> window;
        ~Remove() { remove_window(window); }
    } remove{w};
    platform::detail::send(window, WM_DESTROY, 0, 0);
    std::vector<HWND> children;
    {
        // Handles are copied out because each DestroyWindow below erases from the table and takes
        // the lock.
        std::lock_guard hold(s.mutex);
        for (auto& [handle, child] : s.windows) {
            if (child->parent == window)
                children.push_back(handle);
        }
    }
    for (HWND child : children)
        DestroyWindow(child);
    // The window is still in the table at this point, so the message reaches its procedure.
    platform::detail::send(window, WM_NCDESTROY, 0, 0);
    return TRUE;
}

BOOL IsWindow(HWND window) {
    return find_window(window) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
    auto w = find_window(window);
    // Looks at the window's own flag alone, so a shown child of a hidden parent counts as visible.
    return w && w->visible ? TRUE : FALSE;
}

BOOL IsIconic(HWND window) {
    auto w = find_window(window);
    return w && w->minimised ? TRUE : FALSE;
}

BOOL IsZoomed(HWND window) {
    auto w = find_window(window);
    return w && w->maximised ? TRUE : FALSE;
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
    return set_long(window, index, value);
}
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
    return set_long(window, index, value);
}
LONG_PTR GetWindowLongPtrW(HWND window, int index) {
    return get_long(window, index);
}
LONG_PTR GetWindowLongPtrA(HWND window, int index) {
    return get_long(window, index);
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // A null procedure gives 0 and is not called.
    return procedure ? procedure(window, message, wparam, lparam) : 0;
}

LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return CallWindowProcW(procedure, window, message, wparam, lparam);
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return default_procedure(window, message, wparam, lparam);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Here lParam points to narrow text, which the shared procedure would read as wide. Other
    // messages are passed on unchanged.
    if (message == WM_SETTEXT && lparam != 0) {
        return SetWindowTextA(window, reinterpret_cast<LPCSTR>(lparam));
    }
    return default_procedure(window, message, wparam, lparam);
}

// ---- Showing and activation ------------------------------------------------------------------

BOOL platform::set_window_scale(HWND window, int scale) {
    const auto w = checked_window(window);
    if (!w)
        return FALSE;
    // A child is drawn inside its parent and has no native window whose scale could be set.
    if (!w->native || w->parent) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (scale < 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!platform::detail::window_driver().set_scale(window, scale)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL platform::set_window_icon(int width, int height, const std::uint32_t* argb) {
    // A bound on each side also bounds the copy below to 256 x 256, or 65536 pixels.
    constexpr int kLargestSide = 256;
    if (argb == nullptr || width < 1 || height < 1 || width > kLargestSide || height > kLargestSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto& s = window_state();
    s.icon.width = width;
    s.icon.height = height;
    // The pixels are copied, so the caller's array may go after the call. It must hold width times
    // height values.
    s.icon.argb.assign(argb, argb + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Windows that exist now get the picture here, and create_window gives it to those made later.
    for (const auto& w : platform::detail::top_level_windows())
        if (w->native)
            platform::detail::window_driver().set_icon(w->handle, s.icon);
    return TRUE;
}

BOOL ShowWindow(HWND window, int command) {
    using platform::detail::NativeShow;
    auto w = checked_window(window);
    if (!w)
        return FALSE;
    auto& driver = platform::detail::window_driver();
    // Taken before anything changes, because the return value tells whether the window was visible
    // before the call, not whether the call worked.
    const bool was_visible = w->visible;
    const auto native_show = [&](NativeShow how) {
        if (w->native)
            driver.show(window, how);
    };
    // WM_SHOWWINDOW is sent only on the change from hidden to visible, and the flag is set first
    // so that the procedure sees itself as visible.
    const auto becomes_visible = [&] {
        if (!w->visible) {
            w->visible = true;
            platform::detail::send(window, WM_SHOWWINDOW, TRUE, 0);
            invalidate_all(*w);
        }
    };
    const auto client_size = [&] {
        const RECT client = platform::detail::client_rect_on_screen(*w);
        return pack_point(width_of(client), height_of(client));
    };
    switch (command) {
        case SW_HIDE:
            if (!w->visible)
                return FALSE;
            native_show(NativeShow::hide);
            // Cleared before the messages, so an activation report that comes late is recognised
            // as stale by activate_window.
            w->visible = false;
            platform::detail::send(window, WM_SHOWWINDOW, FALSE, 0);
            if (window_state().active == window)
                platform::detail::deactivate_window(window);
            return TRUE;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
            becomes_visible();
            if (!w->minimised) {
                // The outer rectangle stays as it was. SetWindowPos works on the normal one while
                // this flag is set.
                w->minimised = true;
                native_show(NativeShow::minimise);
                platform::detail::send(window, WM_SIZE, SIZE_MINIMIZED, 0);
            }
            // The other two minimising commands leave the activation as it is.
            if (command == SW_MINIMIZE && window_state().active == window) {
                platform::detail::deactivate_window(window);
            }
            return was_visible;
        case SW_SHOWMAXIMIZED:
            becomes_visible();
            if (!w->maximised) {
                w->minimised = false;
                // Set before apply_outer, which would otherwise store the work area as the
                // rectangle to return to.
                w->maximised = true;
                native_show(NativeShow::maximise);
                const RECT area = driver.work_area();
                apply_outer(w, area);
                // apply_outer sends WM_SIZE only for a changed size, so this one makes sure that a
                // window already as large as the work area hears it is maximised.
                platform::detail::send(window, WM_SIZE, SIZE_MAXIMIZED, client_size());
            }
            if (w->native)
                driver.activate(window);
            return was_visible;
        case SW_SHOWNOACTIVATE:
        case SW_SHOWNA:
        case SW_SHOW:
        case SW_SHOWNORMAL:
        case SW_RESTORE:
        case SW_SHOWDEFAULT:
        default: {
            // A plain SW_SHOW is not in the list, so it shows a minimised window without restoring
            // it. SW_SHOWNOACTIVATE restores a minimised window but leaves a maximised one so.
            const bool restore = command == SW_RESTORE || command == SW_SHOWNORMAL ||
                                 command == SW_SHOWDEFAULT || (command == SW_SHOWNOACTIVATE && w->minimised);
            const bool activate = command != SW_SHOWNOACTIVATE && command != SW_SHOWNA;
            native_show(activate ? NativeShow::show : NativeShow::show_inactive);
            becomes_visible();
            if (restore && (w->minimised || w->maximised)) {
                const bool was_maximised = w->maximised;
                // Both flags are cleared before the rectangle is put back, so that WM_SIZE reports
                // a restored window and not a maximised one.
                w->minimised = false;
                w->maximised = false;
                native_show(NativeShow::restore);
                if (was_maximised)
                    apply_outer(w, w->normal);
                platform::detail::send(window, WM_SIZE, SIZE_RESTORED, client_size());
                invalidate_all(*w);
            }
            if (activate && w->native)
                driver.activate(window);
            return was_visible;
        }
    }
}

BOOL UpdateWindow(HWND window) {
    auto w = checked_window(window);
    if (!w)
        return FALSE;
    // Sends WM_PAINT at once instead of waiting for a quiet queue, and does nothing when there is
    // nothing to paint.
    if (w->invalid && w->visible)
        platform::detail::send(window, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL SetForegroundWindow(HWND window) {
    auto w = checked_window(window);
    if (!w)
        return FALSE;
    // For a child nothing is asked of the driver, and the call still succeeds.
    if (w->native)
        platform::detail::window_driver().activate(window);
    return TRUE;
}

HWND GetForegroundWindow() {
    return window_state().active;
}
HWND GetActiveWindow() {
    return window_state().active;
}

HWND SetActiveWindow(HWND window) {
    // Read before the request, so the result is the window active until now. Null means either
    // that there was none or that the handle was bad.
    HWND old = window_state().active;
    if (!SetForegroundWindow(window))
        return nullptr;
    return old;
}

HWND SetFocus(HWND window) {
    // Null is allowed and takes the focus from every window. Keys then go to the active window as
    // system keys.
    if (window != nullptr && !checked_window(window))
        return nullptr;
    HWND old = window_state().focus;
    platform::detail::change_focus(window);
    return old;
}

HWND GetFocus() {
    return window_state().focus;
}

BOOL EnableWindow(HWND window, BOOL enable) {
    auto w = checked_window(window);
    if (!w)
        return FALSE;
    // The result is the earlier state, TRUE for a window that was disabled, so enabling an enabled
    // window gives FALSE.
    const bool was_disabled = !w->enabled;
    if (w->enabled != (enable != FALSE)) {
        // Stored before the message. From here on child_at passes over a disabled control and
        // gives its clicks to the window behind.
        w->enabled = enable != FALSE;
        platform::detail::send(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
    }
    return was_disabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
    auto w = find_window(window);
    return w && w->enabled ? TRUE : FALSE;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    auto w = checked_window(window);
    if (!w)
        return FALSE;
    // Null clears the text. No WM_SETTEXT is sent from here; the default procedure calls this
    // function for that message, and sending it again would loop.
    w->text = text ? text : L"";
    if (w->native)
        platform::detail::window_driver().set_title(window, platform::utf8_from_wide(w->text));
    return TRUE;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
    return SetWindowTextW(window, wide_of(text).c_str());
}

int GetWindowTextW(HWND window, LPWSTR buffer, int capacity) {
    auto w = checked_window(window);
    if (!w || buffer == nullptr || capacity <= 0)
        return 0;
    // capacity counts the terminator: a text of 10 characters with capacity 5 copies 4 and a null.
    // The result leaves the terminator out.
    const int count = std::min<int>(static_cast<int>(w->text.size()), capacity - 1);
    std::copy_n(w->text.begin(), count, buffer);
    buffer[count] = L'\0';
    return count;
}

int GetWindowTextA(HWND window, LPSTR buffer, int capacity) {
    auto w = checked_window(window);
    if (!w || buffer == nullptr || capacity <= 0)
        return 0;
    // Converted before counting, so the limit and the result are in bytes of the narrow text.
    const std::string text = platform::cp1251_from_wide(w->text);
    const int count = std::min<int>(static_cast<int>(text.size()), capacity - 1);
    std::copy_n(text.begin(), count, buffer);
    buffer[count] = '\0';
    return count;
}

int GetWindowTextLengthW(HWND window) {
    auto w = checked_window(window);
    return w ? static_cast<int>(w->text.size()) : 0;
}

HWND GetDlgItem(HWND parent, int id) {
    if (!checked_window(parent))
        return nullptr;
    auto& s = window_state();
    std::lock_guard hold(s.mutex);
    // Direct children only, and the first match in the table is returned.
    for (auto& [handle, w] : s.windows) {
        if (w->parent == parent && w->id == id)
            return handle;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
}

// No icon resources are linked into the program: a named icon is a token the window keeps, and
// the desktop entry gives the picture the window manager shows.
HICON LoadIconW(HINSTANCE, LPCWSTR name) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Kept for the whole run, so the same name gives the same token each time.
    static std::map<std::wstring, std::uintptr_t> icons;
    const auto number = reinterpret_cast<std::uintptr_t>(name);
    // A number is turned into text such as "#101", so numbers and names share one map.
    const std::wstring key = number < 0x10000 ? L"#" + std::to_wstring(number) : std::wstring(name);
    // The size is read before the new entry goes in: the first icon gets 0x20000, the second
    // 0x20010. For a known name emplace changes nothing and returns the existing entry.
    auto [it, added] = icons.emplace(key, 0x20000 + icons.size() * 0x10);
    return reinterpret_cast<HICON>(it->second);
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    std::wstring storage;
    return LoadIconW(instance, name ? name_arg(name, storage) : nullptr);
}

// ---- Placement -------------------------------------------------------------------------------

BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
    auto w = checked_window(window);
    if (!w)
        return FALSE;
    // Only the style bit changes; the driver is not told here. create_window passes the topmost
    // state on when the window is made.
    if (insert_after == HWND_TOPMOST)
        w->ex_style |= WS_EX_TOPMOST;
    if (insert_after == HWND_NOTOPMOST)
        w->ex_style &= ~WS_EX_TOPMOST;
    // A minimised window is changed at the place it will return to.
    RECT outer = w->minimised ? w->normal : w->outer;
    if (!(flags & SWP_NOMOVE)) {
        const int width = width_of(outer);
        const int height = height_of(outer);
        // The old size is carried along, so a move without SWP_NOSIZE has its far edges set again
        // just below.
        outer = RECT{x, y, x + width, y + height};
    }
    if (!(flags & SWP_NOSIZE)) {
        // Counts from the left and top edges that the move has just set. With SWP_NOMOVE, a left
        // edge of 10 and cx of 200 give a right edge of 210. Negative sizes become 0.
        outer.right = outer.left + std::max(cx, 0);
        outer.bottom = outer.top + std::max(cy, 0);
    }
    if (w->minimised) {
        // Nothing is sent while minimised; the new rectangle is only stored.
        w->normal = outer;
    } else {
        apply_outer(w, outer);
    }
    // Showing comes after the new placement, so the window appears at its new place and does not
    // jump there.
    if (flags & SWP_HIDEWINDOW)
        ShowWindow(window, SW_HIDE);
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    // A visible window is activated unless the call forbids activation or keeps the stacking
    // order, or has already gone through ShowWindow above.
    if (!(flags & (SWP_NOACTIVATE | SWP_HIDEWINDOW | SWP_SHOWWINDOW)) && w->visible && w->native &&
        !(flags & SWP_NOZORDER)) {
        platform::detail::window_driver().activate(window);
    }
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
    // The repaint argument is ignored, since apply_outer marks a resized window for painting by
    // itself.
    return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL, DWORD ex_style) {
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Goes from a client rectangle to the outer one, so each edge moves outwards. The menu
    // argument has no effect on the result.
    const RECT frame = platform::detail::frame_of(style, ex_style);
    rect->left -= frame.left;
    rect->top -= frame.top;
    rect->right += frame.right;
    rect->bottom += frame.bottom;
    return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) {
    return AdjustWindowRectEx(rect, style, menu, 0);
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
    auto w = checked_window(window);
    if (!w)
        return FALSE;
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *rect = w->outer;
    if (w->parent) {
        // A child's rectangle counts from its parent's client origin: a child at left 10 in a
        // parent whose client area starts at 200 is reported at 210.
        const RECT base = platform::detail::client_rect_on_screen(*find_window(w->parent));
        rect->left += base.left;
        rect->right += base.left;
        rect->top += base.top;
        rect->bottom += base.top;
    }
    return TRUE;
}

BOOL GetClientRect(HWND window, LPRECT rect) {
    auto w = checked_window(window);
    if (!w)
        return FALSE;
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A minimised window has no client area to draw in, so its size is reported as zero while the
    // stored rectangle keeps the old one.
    if (w->minimised) {
        *rect = RECT{0, 0, 0, 0};
        return TRUE;
    }
    const RECT client = platform::detail::client_rect_on_screen(*w);
    *rect = RECT{0, 0, width_of(client), height_of(client)};
    return TRUE;
}

BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement) {
    auto w = checked_window(window);
    if (!w)
        return FALSE;
    if (placement == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    placement->length = sizeof(WINDOWPLACEMENT);
    placement->flags = 0;
    // Minimised is tested first, so a window that is both minimised and maximised is reported as
    // minimised.
    placement->showCmd = w->minimised ? SW_SHOWMINIMIZED : w->maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    placement->ptMinPosition = POINT{-1, -1};
    placement->ptMaxPosition = POINT{-1, -1};
    // The rectangle the window returns to, which stays the same while it is minimised or
    // maximised.
    placement->rcNormalPosition = w->normal;
    return TRUE;
}

BOOL ClientToScreen(HWND window, LPPOINT point) {
    auto w = checked_window(window);
    if (!w || point == nullptr)
        return FALSE;
    // Works for a child too, because its client rectangle is asked for in screen coordinates.
    const RECT client = platform::detail::client_rect_on_screen(*w);
    point->x += client.left;
    point->y += client.top;
    return TRUE;
}

BOOL ScreenToClient(HWND window, LPPOINT point) {
    auto w = checked_window(window);
    if (!w || point == nullptr)
        return FALSE;
    const RECT client = platform::detail::client_rect_on_screen(*w);
    // The reverse of ClientToScreen. A point to the left of or above the client area comes out
    // negative.
    point->x -= client.left;
    point->y -= client.top;
    return TRUE;
}

HWND WindowFromPoint(POINT point) {
    auto& s = window_state();
    const POINT cursor = platform::detail::cursor_screen_position();
    // Where the point is the cursor's, the window system told us whether it is over our window.
    if (point.x == cursor.x && point.y == cursor.y) {
        // No window under the cursor means that something else may cover ours at this point, so
        // the rectangles are not consulted.
        if (s.mouse_window == nullptr)
            return nullptr;
        auto w = find_window(s.mouse_window);
        if (w && w->visible && !w->minimised)
            return w->handle;
        return nullptr;
    }
    // For other points the outer rectangles of top-level windows decide. Where several hold the
    // point, the active window wins, otherwise the first in the list, and no child is ever
    // returned.
    HWND found = nullptr;
    for (auto& w : platform::detail::top_level_windows()) {
        if (!w->visible || w->minimised)
            continue;
        if (point.x >= w->outer.left && point.x < w->outer.right && point.y >= w->outer.top &&
            point.y < w->outer.bottom) {
            if (found == nullptr || w->handle == s.active)
                found = w->handle;
        }
    }
    return found;
}

HWND GetParent(HWND window) {
    auto w = checked_window(window);
    // Null stands both for a window without a parent and for a bad handle, and the last error
    // tells them apart only for the latter.
    return w ? w->parent : nullptr;
}

HWND GetDesktopWindow() {
    return reinterpret_cast<HWND>(0x10);
}

int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXSCREEN:
        case SM_CYSCREEN: {
            int width = 0;
            int height = 0;
            platform::detail::window_driver().screen_size(width, height);
            return index == SM_CXSCREEN ? width : height;
        }
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return 3;
        case SM_CYCAPTION:
            return 19;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CXFRAME:
        case SM_CYFRAME:
            return 4;
        // The full width of the double-click rectangle, twice the kDoubleClickHalf that
        // mouse_event compares with.
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK:
            return 4;
        case SM_CMONITORS: {
            // None where the window system shows no screen (no display to reach).
            int width = 0;
            int height = 0;
            platform::detail::window_driver().screen_size(width, height);
            return width > 0 && height > 0 ? 1 : 0;
        }
        case SM_TABLETPC:
            return 0;
        // An unknown index gives 0 and sets no error.
        default:
            return 0;
    }
}

BOOL SystemParametersInfoW(UINT action, UINT, PVOID param, UINT) {
    // Each action handled below writes through param, so null is refused before the action is
    // looked at.
    if (param == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    switch (action) {
        case SPI_GETWORKAREA:
            *static_cast<RECT*>(param) = platform::detail::window_driver().work_area();
            return TRUE;
        case SPI_GETMOUSEHOVERTIME:
            *static_cast<UINT*>(param) = 400;
            return TRUE;
        // The full side of the hover rectangle, twice the kHoverHalf that mouse_event compares
        // with.
        case SPI_GETMOUSEHOVERWIDTH:
        case SPI_GETMOUSEHOVERHEIGHT:
            *static_cast<UINT*>(param) = 4;
            return TRUE;
        default:
            SetLastError(ERROR_INVALID_SPI_VALUE);
            return FALSE;
    }
}

BOOL SystemParametersInfoA(UINT action, UINT uint_param, PVOID param, UINT flags) {
    return SystemParametersInfoW(action, uint_param, param, flags);
}

UINT GetDoubleClickTime() {
    return 500;
}

// ---- Painting --------------------------------------------------------------------------------

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL) {
    // A null window marks every top-level window, and a bad handle fails without marking any.
    std::vector<std::shared_ptr<Window>> targets;
    if (window == nullptr) {
        targets = platform::detail::top_level_windows();
    } else if (auto w = checked_window(window)) {
        targets.push_back(w);
    } else {
        return FALSE;
    }
    for (auto& w : targets)
        platform::detail::invalidate(*w, rect);
    return TRUE;
}

// The rectangle is ignored: validating any part clears the request for the whole window.
BOOL ValidateRect(HWND window, const RECT*) {
    auto w = checked_window(window);
    if (!w)
        return FALSE;
    w->invalid = false;
    return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    auto w = checked_window(window);
    if (!w)
        return nullptr;
    if (paint == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    *paint = PAINTSTRUCT{};
    // The window handle doubles as the device context, so there is nothing to release in EndPaint.
    paint->hdc = reinterpret_cast<HDC>(window);
    // Read before the flag is cleared. A window with nothing to paint gets an empty rectangle.
    paint->rcPaint = w->invalid ? w->invalid_rect : RECT{0, 0, 0, 0};
    // Cleared at the start of painting, so an InvalidateRect made while the window paints leads to
    // another WM_PAINT.
    w->invalid = false;
    return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT*) {
    return checked_window(window) ? TRUE : FALSE;
}

// ---- Messages --------------------------------------------------------------------------------

BOOL PeekMessageW(LPMSG msg, HWND window, UINT first, UINT last, UINT remove) {
    return peek(msg, window, first, last, remove) ? TRUE : FALSE;
}

BOOL PeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT remove) {
    return PeekMessageW(msg, window, first, last, remove);
}

BOOL GetMessageW(LPMSG msg, HWND window, UINT first, UINT last) {
    return get_message(msg, window, first, last);
}
BOOL GetMessageA(LPMSG msg, HWND window, UINT first, UINT last) {
    return get_message(msg, window, first, last);
}

BOOL TranslateMessage(const MSG* msg) {
    if (msg == nullptr)
        return FALSE;
    // Posts nothing. The characters were made together with the key messages in key_event and
    // text_event, and a second translation here would double them.
    return (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) ? TRUE : FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (msg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A timer with a procedure calls it directly, so the window procedure does not see the
    // message. The window may be null here.
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        auto procedure = reinterpret_cast<TIMERPROC>(msg->lParam);
        procedure(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    // A message without a window has no procedure to go to, so the program's loop must pick it out
    // before dispatching.
    if (msg->hwnd == nullptr)
        return 0;
    return platform::detail::send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT DispatchMessageA(const MSG* msg) {
    return DispatchMessageW(msg);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (window == HWND_BROADCAST) {
        for (auto& w : platform::detail::top_level_windows())
            platform::detail::post(w->handle, message, wparam, lparam);
        // Numbers from 0xC000 up belong to registered messages, whose meaning programs can share.
        // Lower ones stay within this program.
        if (message >= 0xC000)
            platform::detail::send_notify_to_other_instance(message, wparam, lparam);
        return TRUE;
    }
    // Null is allowed and posts a message without a window, while a handle that names no window
    // fails.
    if (window != nullptr && !checked_window(window))
        return FALSE;
    platform::detail::post(window, message, wparam, lparam);
    return TRUE;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return PostMessageW(window, message, wparam, lparam);
}

BOOL PostThreadMessageW(DWORD, UINT message, WPARAM wparam, LPARAM lparam) {
    // The thread number is ignored: there is one queue, and the message goes into it without a
    // window.
    platform::detail::post(nullptr, message, wparam, lparam);
    return TRUE;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // A broadcast reaches the top-level windows one after another and returns 0, as there is no
    // single answer to give.
    if (window == HWND_BROADCAST) {
        for (auto& w : platform::detail::top_level_windows())
            platform::detail::send(w->handle, message, wparam, lparam);
        return 0;
    }
    return platform::detail::send(window, message, wparam, lparam);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return SendMessageW(window, message, wparam, lparam);
}

void PostQuitMessage(int exit_code) {
    // A flag, not a queued message, so peek can hold WM_QUIT back until everything queued has been
    // taken.
    window_state().quit = true;
    window_state().quit_code = exit_code;
}

DWORD GetMessageTime() {
    // Set by peek whenever it returns a queued, paint or timer message, even when that message is
    // left in place.
    return window_state().message_time;
}

DWORD GetQueueStatus(UINT) {
    auto& s = window_state();
    std::lock_guard hold(s.mutex);
    // Counts posted messages alone. Raw input, timers and windows to be painted do not show here,
    // and the mask is ignored.
    return s.queue.empty() ? 0 : 1;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE*, BOOL, DWORD milliseconds, DWORD wake_mask) {
    // Waiting for handles is not supported, so any count but zero fails.
    if (count != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    const DWORD start = GetTickCount();
    // The back-end's wait takes the input that came before it as well, so the back-end is asked
    // again only when that wait found some: a wait that passes quietly costs one sleep, not a
    // full round of the window system's queue before and after it.
    bool ask_input = false;
    for (;;) {
        // Input and messages first: a stop is taken with them.
        MSG msg;
        const bool timers = (wake_mask & QS_TIMER) != 0;
        // The message stays for the caller to fetch. A due timer ends the wait only when QS_TIMER
        // was asked for.
        if (peek(&msg, nullptr, 0, 0, PM_NOREMOVE, ask_input) && (timers || msg.message != WM_TIMER))
            return WAIT_OBJECT_0;
        if (platform::stop_requested())
            return WAIT_OBJECT_0;
        // Tested after the look for messages, so a wait of 0 ms still finds what is already there.
        const DWORD passed = GetTickCount() - start;
        if (milliseconds != INFINITE && passed >= milliseconds)
            return WAIT_TIMEOUT;
        DWORD left = milliseconds == INFINITE ? INFINITE : milliseconds - passed;
        DWORD timer_due = 0;
        // Wakes in time for the next timer or hover. An overdue one gives a wait of 1 ms, not 0,
        // so the loop does not spin.
        if (timers && next_deadline(timer_due))
            left = std::min(left, std::max<DWORD>(timer_due, 1));
        // A back-end that can never get input (headless without a script) just sleeps.
        const auto waited = platform::detail::window_driver().wait(left);
        if (waited == platform::detail::WindowDriver::Waited::never && !platform::sleep_unless_stopped(left))
            return WAIT_TIMEOUT;
        ask_input = waited == platform::detail::WindowDriver::Waited::input;
        // Tells the next peek, here or in the program's own loop, to skip one round of asking the
        // driver, since this wait has just found it quiet.
        window_state().input_just_asked = waited == platform::detail::WindowDriver::Waited::timeout;
    }
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse_ms, TIMERPROC procedure) {
    if (window != nullptr && !checked_window(window))
        return 0;
    auto& s = window_state();
    // Without a window the number passed in is ignored and a fresh one is given, so each such call
    // makes a new timer. The caller needs the result to stop it.
    if (window == nullptr)
        id = s.next_timer_id++;
    // A period of 0 becomes 10 ms, and the upper bound keeps the period within a signed 32-bit
    // range.
    elapse_ms = std::clamp<UINT>(elapse_ms, 10, 0x7FFFFFFF);
    for (auto& timer : s.timers) {
        if (timer.window == window && timer.id == id) {
            // The same window and number restart the existing timer with the new period and
            // procedure, so no second one is added.
            timer.elapse = elapse_ms;
            timer.procedure = procedure;
            timer.last = GetTickCount();
            return id == 0 ? 1 : id;
        }
    }
    s.timers.push_back(platform::detail::Timer{window, id, elapse_ms, procedure, GetTickCount()});
    return id == 0 ? 1 : id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    auto& s = window_state();
    // Both window and number must match. Timer messages are made on demand by peek, so none is
    // left waiting in the queue after the timer is gone.
    auto found = std::find_if(s.timers.begin(), s.timers.end(), [&](const platform::detail::Timer& t) {
        return t.window == window && t.id == id;
    });
    if (found == s.timers.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    s.timers.erase(found);
    return TRUE;
}
