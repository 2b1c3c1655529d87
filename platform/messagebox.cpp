// Message boxes: SDL's message box on a screen (over its owner window when it has one), the log
// and a scripted answer without one.

#include "platform/messagebox.h"

#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/internal.h"
#include "platform/text.h"
#include "platform/window.h"
#include "platform/window/driver.h"
#include "platform/window/internal.h"

namespace {

// Turns a Win32-style box type into a button list, a default button and a closing answer, then
// gets an ID* value back from SDL or from the headless path. Every entry point ends in
// owned_message_box, which takes UTF-8 text, so the A and W forms convert theirs first. The button
// list is rebuilt from the type bits wherever it is needed, and the helpers here keep no state
// between calls.
struct Button {
    int answer;
    // Points at a string literal, so SDL's button data can hold the same pointer without owning
    // it.
    const char* label;
};

// The order here is the order that MB_DEFBUTTON* counts in. Unknown types fall back to a lone OK,
// so the list is never empty and index 0 is always valid for the callers.
std::vector<Button> buttons_of(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
        case MB_ABORTRETRYIGNORE: return {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}};
        case MB_YESNOCANCEL: return {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
        case MB_YESNO: return {{IDYES, "Yes"}, {IDNO, "No"}};
        case MB_RETRYCANCEL: return {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}};
        case MB_CANCELTRYCONTINUE: return {{IDCANCEL, "Cancel"}, {IDTRYAGAIN, "Try Again"}, {IDCONTINUE, "Continue"}};
        default: return {{IDOK, "OK"}};
    }
}

std::size_t default_index(UINT type, std::size_t count) {
    // MB_YESNO | MB_DEFBUTTON2 is 0x104: masked to 0x100 and shifted to 1, it picks No. A number
    // past the last button, such as MB_DEFBUTTON3 on the same box, falls back to the first.
    const std::size_t index = (type & MB_DEFMASK) >> 8;
    return index < count ? index : 0;
}

// Closing the box (Escape, the window's close button): Cancel when there is one, OK for a lone
// OK, else the default button.
int closing_answer(UINT type) {
    const std::vector<Button> buttons = buttons_of(type);
    for (const Button& b : buttons) {
        if (b.answer == IDCANCEL) return IDCANCEL;
    }
    return buttons[default_index(type, buttons.size())].answer;
}

// Also the fallback when SDL fails, so both cases leave the same log record. The default answer is
// handed over for the script lookup to use.
int show_headless(const std::string& text, const std::string& caption, UINT type) {
    const int answer = platform::detail::headless_message_box(text, caption, type, platform::message_box_default_answer(type));
    const std::string record = "message box \"" + caption + "\": " + text + " -> answer " + std::to_string(answer);
    platform::detail::log_and_stderr(record.c_str());
    return answer;
}

Uint32 sdl_flags(UINT type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONERROR: return SDL_MESSAGEBOX_ERROR;
        case MB_ICONWARNING: return SDL_MESSAGEBOX_WARNING;
        default: return SDL_MESSAGEBOX_INFORMATION;
    }
}

}  // namespace

namespace platform {

int message_box_default_answer(UINT type) {
    const std::vector<Button> buttons = buttons_of(type);
    return buttons[default_index(type, buttons.size())].answer;
}

int message_box_utf8(const std::string& text, const std::string& caption, UINT type) {
    return detail::owned_message_box(nullptr, text, caption, type);
}

namespace detail {

int owned_message_box(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    // Checked before the back-end is chosen, so a bad owner fails the same way with or without a
    // screen. No button has the value 0, which lets callers tell this failure from an answer.
    if (owner != nullptr && !find_window(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (headless()) return show_headless(text, caption, type);
    const std::vector<Button> buttons = buttons_of(type);
    const std::size_t default_button = default_index(type, buttons.size());
    const int on_close = closing_answer(type);
    std::vector<SDL_MessageBoxButtonData> data;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        Uint32 flags = 0;
        if (i == default_button) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        // Both flags can land on one button, as for a lone OK; with MB_OKCANCEL and no default
        // bits, Enter goes to OK and Escape to Cancel.
        if (buttons[i].answer == on_close) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        // The ID* value serves as SDL's button id, so the chosen id is the answer with no mapping
        // back.
        data.push_back(SDL_MessageBoxButtonData{flags, buttons[i].answer, buttons[i].label});
    }
    // The box sits over its owner window, modal to it.
    auto* parent = owner ? static_cast<SDL_Window*>(window_driver().native_handle(owner)) : nullptr;
    // Holds only borrowed pointers: caption, text and data must stay alive and unchanged until
    // SDL_ShowMessageBox returns.
    const SDL_MessageBoxData box{sdl_flags(type), parent, caption.c_str(), text.c_str(),
                                 static_cast<int>(data.size()), data.data(), nullptr};
    int chosen = -1;
    if (SDL_ShowMessageBox(&box, &chosen) != 0) {
        // No screen to show it on: fall back to the log and the default answer.
        diagnostic((std::string("message box could not be shown: ") + SDL_GetError()).c_str());
        return show_headless(text, caption, type);
    }
    // SDL reports -1 when the box was closed without a button; every real answer is positive.
    return chosen < 0 ? on_close : chosen;
}

}  // namespace detail
}  // namespace platform

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    // A null text shows as empty and a null caption as "Error", replaced before the conversion.
    return platform::detail::owned_message_box(owner, platform::utf8_from_cp1251(text ? text : ""),
                                      platform::utf8_from_cp1251(caption ? caption : "Error"), type);
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    return platform::detail::owned_message_box(owner, platform::utf8_from_wide(text ? text : L""),
                                      platform::utf8_from_wide(caption ? caption : L"Error"), type);
}
