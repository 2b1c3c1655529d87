// What a message-box back-end provides: show one box and wait for the button chosen. The front
// end (messagebox.cpp) works out the buttons, the default and the closing answer, converts the
// texts to UTF-8 and handles a box that cannot be shown.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform::detail {

struct MessageBoxButton {
    int answer;  // the ID* value the button answers
    const char* label;
};

struct MessageBoxRequest {
    std::string text;                       // UTF-8
    std::string caption;                    // UTF-8
    HWND owner = nullptr;                   // the window the box sits over, modal to it; or none
    UINT type = 0;                          // the MB_* flags as the caller gave them
    std::vector<MessageBoxButton> buttons;  // in the order shown, never empty
    std::size_t default_button = 0;         // index into buttons: Enter
    int closing_answer = 0;                 // Escape or the window's close button
};

class MessageBoxDriver {
public:
    virtual ~MessageBoxDriver() = default;
    // Shows the box and waits. Answers true with the ID* value chosen, or false with the reason
    // when the box cannot be shown at all.
    virtual bool show(const MessageBoxRequest& box, int& answer, std::string& reason) = 0;
};

MessageBoxDriver& sdl_message_box_driver();
MessageBoxDriver& headless_message_box_driver();

// Writes a box that nobody saw, with the answer it was given, to the diagnostics and stderr.
void log_unseen_message_box(const MessageBoxRequest& box, int answer);

// The UTF-8 text with its lines broken at spaces so that none is longer than `columns`
// characters, for a back-end whose box is as wide as its longest line; a word longer than a line
// (a path) breaks after a "/", "\" or "-" where it has one, else at the column. The text's own
// line breaks stay; runs of spaces become one. 0 columns: the text as it is.
std::string wrap_message_text(const std::string& text, std::size_t columns);

}  // namespace platform::detail
