// A small modal prompt that takes one typed text: its own window with a caption, a line of
// explanation and the text field, run by a message loop of its own (the developer dialogs of demo
// playback and the crash reporter's description use it). Enter accepts, Escape or closing the
// window cancels, Backspace deletes the last character; the text it opens with is selected, so
// the first character typed replaces it. While it runs it takes every key and character message
// of the thread (the owner's window is as good as disabled); a close request for another window
// cancels the prompt and is posted again for its owner.
//
// Without a screen (the headless back-end) the prompt reads the scripted input already queued and
// cancels when the queue runs dry, the way a headless message box takes its default answer.
//
//     Lark::TextPromptOptions o;
//     o.caption = "Jump To Time";
//     o.accept = Lark::TextPromptOptions::TimeCharacters;
//     std::string text = "0:05";
//     if (Lark::RunTextPrompt(o, text)) ...
//
// Main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace Lark {

struct TextPromptOptions {
    std::string caption;          // the window's title (UTF-8)
    std::string message;          // shown above the field; may be empty
    std::size_t maxLength = 500;  // characters kept; more are ignored
    int width = 400;              // client size in pixels
    int height = 0;               // 0: fitted to one line of text
    bool multiLine = false;       // Enter inserts a line break; Ctrl+Enter accepts
    // Which typed characters the field takes (all printable ones when empty).
    std::function<bool(wchar_t c)> accept;

    // Digits and ':' (times such as 1:30).
    static bool TimeCharacters(wchar_t c);
};

// Shows the prompt over `text` (its starting value) and answers true with the typed text in
// `text` when accepted; false (text unchanged) when cancelled or when no window can be made.
bool RunTextPrompt(const TextPromptOptions& options, std::string& text);

}  // namespace Lark
