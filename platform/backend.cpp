// The back-end choice and the headless back-end's scripts and records.

#include "platform/backend.h"

#include <atomic>
#include <deque>
#include <mutex>

#include "platform/internal.h"

namespace {

// Backend's two values cast to 0 and 1, so -1 cannot be mistaken for either. A set_backend call
// made before the first backend() call leaves no -1 here, and the environment is then not
// consulted.
std::atomic<int> g_backend{-1};  // -1: not decided yet

struct HeadlessState {
    std::mutex mutex;
    std::deque<int> answers;
    std::vector<platform::ShownMessageBox> shown;
    std::vector<std::string> opened;
};

// Created on the first call and never deleted, so the records can still be used while other static
// objects are being destroyed at exit.
HeadlessState& state() {
    static auto* s = new HeadlessState;
    return *s;
}

}  // namespace

namespace platform {

Backend backend() {
    int value = g_backend.load();
    if (value < 0) {
        value = detail::env("VARNWICK_HEADLESS") == "1" ? static_cast<int>(Backend::headless) : static_cast<int>(Backend::sdl);
        int expected = -1;
        // Succeeds only while the value is still -1. If another thread or set_backend stored a
        // choice after the load above, that choice stays and the reload returns it, so callers
        // racing here agree.
        g_backend.compare_exchange_strong(expected, value);
        value = g_backend.load();
    }
    return static_cast<Backend>(value);
}

bool headless() { return backend() == Backend::headless; }
void set_backend(Backend b) { g_backend.store(static_cast<int>(b)); }

void push_message_box_answer(int answer) {
    std::lock_guard lock(state().mutex);
    state().answers.push_back(answer);
}

void clear_message_box_answers() {
    std::lock_guard lock(state().mutex);
    state().answers.clear();
}

std::vector<ShownMessageBox> shown_message_boxes() {
    // The lock is held until the returned copy has been made, so the caller can walk its vector
    // while other threads add boxes.
    std::lock_guard lock(state().mutex);
    return state().shown;
}

void clear_shown_message_boxes() {
    std::lock_guard lock(state().mutex);
    state().shown.clear();
}

std::vector<std::string> opened_documents() {
    std::lock_guard lock(state().mutex);
    return state().opened;
}

void clear_opened_documents() {
    std::lock_guard lock(state().mutex);
    state().opened.clear();
}

namespace detail {

// The next scripted answer, or the fallback when the script is empty; the box is recorded.
int headless_message_box(const std::string& text, const std::string& caption, unsigned type, int fallback) {
    std::lock_guard lock(state().mutex);
    int answer = fallback;
    if (!state().answers.empty()) {
        answer = state().answers.front();
        state().answers.pop_front();
    }
    // Recorded with the answer actually given. With answers {6, 7} and fallback 1, three boxes
    // record 6, 7 and 1.
    state().shown.push_back(ShownMessageBox{text, caption, type, answer});
    return answer;
}

void record_opened_document(const std::string& target) {
    std::lock_guard lock(state().mutex);
    state().opened.push_back(target);
}

}  // namespace detail
}  // namespace platform
