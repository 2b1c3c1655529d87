#pragma once
// The back-end: headless (tests, VARNWICK_HEADLESS=1) or SDL (a screen). Headless runs show no
// window and take the answers of modal questions from a script.

#include <string>
#include <vector>

namespace platform {

enum class Backend { headless, sdl };

// Decided once from the environment: headless when VARNWICK_HEADLESS is "1".
Backend backend();
bool headless();
// For tests and tools: choose the back-end explicitly.
void set_backend(Backend backend);

// Scripted answers for message boxes on the headless back-end: each box takes the next answer
// (an ID* value); when the script is empty the box answers its default button.
void push_message_box_answer(int answer);
void clear_message_box_answers();

// Every box shown headless, oldest first, for tests to inspect.
struct ShownMessageBox {
    std::string text;     // UTF-8
    std::string caption;  // UTF-8
    unsigned type = 0;    // the MB_* flags
    int answer = 0;
};
std::vector<ShownMessageBox> shown_message_boxes();
void clear_shown_message_boxes();

// Documents and URLs the program asked to open: on the headless back-end nothing is launched
// and the requests are kept here instead, oldest first.
std::vector<std::string> opened_documents();
void clear_opened_documents();

}  // namespace platform
