// Message boxes: the Win32-shaped entry points, the button layout of each MB_* type, and the
// fall-back for a box that cannot be shown; the chosen driver shows the box.

#include "platform/messagebox.h"

#include <string>
#include <vector>

#include "platform/driver_choice.h"
#include "platform/internal.h"
#include "platform/messagebox/driver.h"
#include "platform/text.h"
#include "platform/window/internal.h"

namespace {

using platform::detail::MessageBoxButton;
using platform::detail::MessageBoxRequest;

std::vector<MessageBoxButton> buttons_of(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
        case MB_ABORTRETRYIGNORE:
            return {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}};
        case MB_YESNOCANCEL:
            return {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
        case MB_YESNO:
            return {{IDYES, "Yes"}, {IDNO, "No"}};
        case MB_RETRYCANCEL:
            return {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}};
        case MB_CANCELTRYCONTINUE:
            return {{IDCANCEL, "Cancel"}, {IDTRYAGAIN, "Try Again"}, {IDCONTINUE, "Continue"}};
        default:
            return {{IDOK, "OK"}};
    }
}

std::size_t default_index(UINT type, std::size_t count) {
    const std::size_t index = (type & MB_DEFMASK) >> 8;
    return index < count ? index : 0;
}

// Closing the box (Escape, the window's close button): Cancel when there is one, OK for a lone
// OK, else the default button.
int closing_answer(const std::vector<MessageBoxButton>& buttons, std::size_t default_button) {
    for (const MessageBoxButton& b : buttons) {
        if (b.answer == IDCANCEL)
            return IDCANCEL;
    }
    return buttons[default_button].answer;
}

platform::detail::MessageBoxDriver& driver() {
    return platform::chosen_backend() == platform::Backend::sdl
               ? platform::detail::sdl_message_box_driver()
               : platform::detail::headless_message_box_driver();
}

}  // namespace

namespace platform {

int message_box_default_answer(UINT type) {
    const std::vector<MessageBoxButton> buttons = buttons_of(type);
    return buttons[default_index(type, buttons.size())].answer;
}

int message_box_utf8(const std::string& text, const std::string& caption, UINT type) {
    return detail::owned_message_box(nullptr, text, caption, type);
}

int message_box_if_seen_utf8(const std::string& text, const std::string& caption, UINT type) {
    return detail::owned_message_box(nullptr, text, caption, type, false);
}

namespace detail {

int owned_message_box(HWND owner, const std::string& text, const std::string& caption, UINT type,
                      bool tell_unseen) {
    if (owner != nullptr && !find_window(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    MessageBoxRequest box;
    box.owner = owner;
    box.text = text;
    box.caption = caption;
    box.type = type;
    box.buttons = buttons_of(type);
    box.default_button = default_index(type, box.buttons.size());
    box.closing_answer = closing_answer(box.buttons, box.default_button);
    int answer = 0;
    std::string reason;
    if (driver().show(box, answer, reason))
        return answer;
    if (!tell_unseen)
        return 0;
    // No screen to show it on: the box goes to the log and takes its default button, so that
    // the program goes on as a player pressing Enter would have it.
    diagnostic(("message box could not be shown: " + reason).c_str());
    answer = box.buttons[box.default_button].answer;
    log_unseen_message_box(box, answer);
    return answer;
}

void log_unseen_message_box(const MessageBoxRequest& box, int answer) {
    const std::string record =
        "message box \"" + box.caption + "\": " + box.text + " -> answer " + std::to_string(answer);
    log_and_stderr(record.c_str());
}

}  // namespace detail
}  // namespace platform

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    return platform::detail::owned_message_box(owner, platform::utf8_from_cp1251(text ? text : ""),
                                               platform::utf8_from_cp1251(caption ? caption : "Error"), type);
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    return platform::detail::owned_message_box(owner, platform::utf8_from_wide(text ? text : L""),
                                               platform::utf8_from_wide(caption ? caption : L"Error"), type);
}
