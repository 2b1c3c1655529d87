// The predefined control classes: "BUTTON", "EDIT" and "STATIC". They keep their text (the window
// text), edits take the focus on a click and type characters into their text unless read-only,
// and buttons report a click (press and release inside, BM_CLICK, or Space while focused) to their
// parent as WM_COMMAND with BN_CLICKED. Nothing is drawn: this platform has no system drawing.

#include <cwctype>

#include "platform/window.h"
#include "platform/window/internal.h"

namespace platform::detail {
namespace {

// Gives the three predefined classes their window procedures and builds the class record that ties
// a name to one. builtin_class matches the name, picks the procedure and appends a fresh record to
// the shared window state. Afterwards messages drive everything: a button press takes focus and
// capture, the release gives the capture back, and a release inside ends in notify_click, as do
// Space and BM_CLICK. The edit procedure works directly on the text and style kept in the window
// record.
void notify_click(HWND button) {
    auto w = find_window(button);
    if (!w || !w->enabled || w->parent == nullptr)
        return;
    // The id goes in the low word and BN_CLICKED, which is 0, in the high word, so a button with
    // id 7 sends wparam 7.
    send(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<int>(w->id), BN_CLICKED),
         reinterpret_cast<LPARAM>(button));
}

// With the capture held, a release can arrive from outside the window, so the coordinates are read
// as signed. Right and bottom are exclusive: an 80 by 20 client area accepts x 0 to 79 and y 0 to
// 19.
bool inside_client(HWND window, LPARAM position) {
    RECT client{};
    GetClientRect(window, &client);
    const int x = GET_X_LPARAM(position);
    const int y = GET_Y_LPARAM(position);
    return x >= 0 && y >= 0 && x < client.right && y < client.bottom;
}

LRESULT CALLBACK button_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_LBUTTONDOWN:
        // The second press of a quick pair arrives as a double click because the class has
        // CS_DBLCLKS; handling it as a press lets both clicks count.
        case WM_LBUTTONDBLCLK:
            SetFocus(window);
            SetCapture(window);
            return 0;
        case WM_LBUTTONUP:
            if (GetCapture() == window) {
                // Released before the parent is told, so its handler runs without the button
                // holding the mouse.
                ReleaseCapture();
                if (inside_client(window, lparam))
                    notify_click(window);
            }
            return 0;
        case WM_KEYUP:
            if (wparam == VK_SPACE)
                notify_click(window);
            return 0;
        case BM_CLICK:
            notify_click(window);
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

LRESULT CALLBACK edit_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto w = find_window(window);
    if (!w)
        return 0;
    switch (message) {
        case WM_LBUTTONDOWN:
            SetFocus(window);
            return 0;
        case EM_SETREADONLY:
            w->style = wparam ? (w->style | ES_READONLY) : (w->style & ~ES_READONLY);
            return TRUE;
        case WM_CHAR: {
            if (w->style & ES_READONLY)
                return 0;
            const auto c = static_cast<wchar_t>(wparam);
            // There is no insertion point: typing appends, and Backspace takes the last character
            // or does nothing on empty text.
            if (c == 0x08) {
                if (!w->text.empty())
                    w->text.pop_back();
            } else if (c == 0x0D) {
                if (w->style & ES_MULTILINE)
                    w->text += L"\r\n";
            } else if (c >= 0x20 && c != 0x7F) {
                // Other control characters, such as Tab (0x09), are dropped.
                w->text += c;
            }
            return 0;
        }
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

LRESULT CALLBACK static_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(window, message, wparam, lparam);
}

// Only `name` is folded, so `expected` must already be upper case. Both strings must end together:
// "edit" matches "EDIT", but "EDI" and "EDITS" do not.
bool named(LPCWSTR name, const wchar_t* expected) {
    for (; *name && *expected; ++name, ++expected) {
        if (std::towupper(static_cast<wint_t>(*name)) != static_cast<wint_t>(*expected))
            return false;
    }
    return *name == *expected;
}

}  // namespace

std::shared_ptr<WindowClass> builtin_class(LPCWSTR name) {
    // Values this small are class atoms or null, not pointers, and must not be read as text.
    if (reinterpret_cast<std::uintptr_t>(name) < 0x10000)
        return nullptr;
    WNDPROC procedure = nullptr;
    const wchar_t* canonical = nullptr;
    if (named(name, L"BUTTON")) {
        procedure = button_procedure;
        canonical = L"BUTTON";
    } else if (named(name, L"EDIT")) {
        procedure = edit_procedure;
        canonical = L"EDIT";
    } else if (named(name, L"STATIC")) {
        procedure = static_procedure;
        canonical = L"STATIC";
    } else {
        return nullptr;
    }
    auto& s = window_state();
    auto c = std::make_shared<WindowClass>();
    c->name = canonical;
    c->atom = s.next_atom++;
    c->procedure = procedure;
    c->style = named(name, L"BUTTON") ? CS_DBLCLKS : 0;
    s.classes.push_back(c);
    return c;
}

}  // namespace platform::detail
