// The headless message-box driver: nobody sees the box. It is written to the diagnostics and
// stderr, takes the next scripted answer (platform/headless.h) or its default button, and is
// recorded. Supports every box type; never fails.

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/internal.h"
#include "platform/messagebox/driver.h"

namespace {

struct BoxScript {
    std::mutex mutex;
    std::deque<int> answers;
    std::vector<platform::headless::ShownMessageBox> shown;
};

void clear_script();

BoxScript& script() {
    static auto* s = [] {
        platform::detail::add_headless_reset(&clear_script);
        return new BoxScript;
    }();
    return *s;
}

void clear_script() {
    BoxScript& s = script();
    std::lock_guard lock(s.mutex);
    s.answers.clear();
    s.shown.clear();
}

class HeadlessMessageBoxDriver final : public platform::detail::MessageBoxDriver {
public:
    bool show(const platform::detail::MessageBoxRequest& box, int& answer, std::string&) override {
        {
            BoxScript& s = script();
            std::lock_guard lock(s.mutex);
            answer = box.buttons[box.default_button].answer;
            if (!s.answers.empty()) {
                answer = s.answers.front();
                s.answers.pop_front();
            }
            s.shown.push_back(platform::headless::ShownMessageBox{box.text, box.caption, box.type, answer});
        }
        platform::detail::log_unseen_message_box(box, answer);
        return true;
    }
};

}  // namespace

namespace platform::detail {

MessageBoxDriver& headless_message_box_driver() {
    // Never destroyed: a box may still be shown while the program exits.
    static auto* driver = new HeadlessMessageBoxDriver;
    return *driver;
}

}  // namespace platform::detail

namespace platform::headless {

void push_message_box_answer(int answer) {
    BoxScript& s = script();
    std::lock_guard lock(s.mutex);
    s.answers.push_back(answer);
}

std::vector<ShownMessageBox> shown_message_boxes() {
    BoxScript& s = script();
    std::lock_guard lock(s.mutex);
    return s.shown;
}

}  // namespace platform::headless
