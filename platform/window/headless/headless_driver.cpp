// The headless window driver: a virtual screen (1920 x 1080 unless a test sets it), windows that
// exist only as records, input from the test script (platform/headless.h) and frames kept for
// pixel checks. Supports every driver operation; waiting advances the virtual clock when it is on.
// The script's keys are the keyboard: a key it holds is held, and a window with the keyboard that
// goes lets go of them with key-ups for no window, as SDL does; the real release of a key let go of
// so then tells nothing, and its next press is a key-down again. Omits nothing a test can observe,
// except that a window shows no pixels anywhere.

#include <algorithm>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "platform/headless.h"
#include "platform/present.h"
#include "platform/signals.h"
#include "platform/time.h"
#include "platform/window/driver.h"
#include "platform/window/internal.h"
#include "platform/window/window_internal.h"

namespace platform::detail {

// Keeps the frame presented to a window, as the window shows it: only the area of a part handed
// over changes what the window kept before (present.cpp).
void keep_frame(HWND window, const FrameView& frame, const RECT& area);

namespace {

struct Script {
    std::deque<InputEvent> events;
    int screen_width = 1920;
    int screen_height = 1080;
    bool work_area_set = false;
    RECT work_area{};
    bool fail_next = false;
    std::map<HWND, headless::WindowRecord> windows;
    bool cursor_visible = true;
    unsigned cursor_id = kCursorArrow;
    bool captured = false;
    std::string clipboard;
    std::uint64_t polls = 0;
    // The keys the script holds down (the virtual-key code, and whether it is the right one), and
    // those of them whose key-up came already, when their window went.
    std::vector<std::pair<UINT, bool>> held;
    std::vector<std::pair<UINT, bool>> let_go;
    HWND keyboard_window = nullptr;  // the window the keyboard went to last
};

Script& script() {
    static auto* s = new Script;
    return *s;
}

void push(InputEvent event) {
    script().events.push_back(std::move(event));
}

InputEvent event_of(InputEvent::Kind kind, HWND window) {
    InputEvent e;
    e.kind = kind;
    e.window = window;
    return e;
}

class HeadlessWindowDriver final : public WindowDriver {
public:
    const char* name() const override { return "headless"; }

    bool create_window(const NativeWindowSpec& spec) override {
        auto& s = script();
        if (s.fail_next) {
            s.fail_next = false;
            return false;
        }
        headless::WindowRecord record;
        record.exists = true;
        record.title = spec.title;
        record.fullscreen = spec.fullscreen;
        record.decorated = spec.decorated;
        record.client = RECT{spec.x, spec.y, spec.x + spec.width, spec.y + spec.height};
        s.windows[spec.window] = record;
        return true;
    }

    // A window that goes with the keyboard lets go of the keys held: each comes up for no window
    // (the keyboard still holds them).
    void destroy_window(HWND window) override {
        auto& s = script();
        s.windows.erase(window);
        if (s.keyboard_window != window)
            return;
        s.keyboard_window = nullptr;
        for (const auto& key : s.held) {
            if (std::find(s.let_go.begin(), s.let_go.end(), key) != s.let_go.end())
                continue;
            InputEvent e = event_of(InputEvent::Kind::key_up, nullptr);
            e.vk = key.first;
            e.extended = key.second;
            push(e);
            s.let_go.push_back(key);
        }
    }

    void set_title(HWND window, const std::string& utf8) override {
        if (auto* r = find(window))
            r->title = utf8;
    }

    void set_icon(HWND window, const IconImage& icon) override {
        if (auto* r = find(window)) {
            r->icon_width = icon.width;
            r->icon_height = icon.height;
            r->icon = icon.argb;
        }
    }

    void set_client_rect(HWND window, int x, int y, int width, int height) override {
        if (auto* r = find(window))
            r->client = RECT{x, y, x + width, y + height};
    }

    void show(HWND window, NativeShow how) override {
        auto* r = find(window);
        if (!r)
            return;
        switch (how) {
            case NativeShow::hide:
                r->visible = false;
                break;
            case NativeShow::show:
            case NativeShow::show_inactive:
                r->visible = true;
                break;
            case NativeShow::minimise:
                r->minimised = true;
                break;
            case NativeShow::maximise:
            case NativeShow::restore:
                r->minimised = false;
                break;
        }
    }

    // The scale is recorded: a virtual window shows no pixels, and its input is scripted in client
    // coordinates already.
    bool set_scale(HWND window, int scale) override {
        auto* r = find(window);
        if (!r)
            return false;
        r->scale = scale;
        return true;
    }

    // The virtual window manager gives the activation at once: it arrives with the next pump.
    void activate(HWND window) override {
        if (find(window)) {
            script().keyboard_window = window;
            push(event_of(InputEvent::Kind::focus_gained, window));
        }
    }

    void poll(std::vector<InputEvent>& events) override {
        auto& s = script();
        ++s.polls;
        while (!s.events.empty()) {
            events.push_back(std::move(s.events.front()));
            s.events.pop_front();
        }
    }

    bool key_up_now(UINT vk) override {
        const auto& held = script().held;
        return std::none_of(held.begin(), held.end(), [vk](const auto& key) { return key.first == vk; });
    }

    Waited wait(DWORD ms) override {
        if (!script().events.empty())
            return Waited::input;
        if (ms == INFINITE)
            return Waited::never;
        if (headless::virtual_clock_on())
            headless::advance_virtual_clock(ms);
        else
            sleep_unless_stopped(ms);
        return script().events.empty() ? Waited::timeout : Waited::input;
    }

    bool present(HWND window, const FrameView& frame, const RECT& area) override {
        keep_frame(window, frame, area);
        return true;
    }

    void screen_size(int& width, int& height) override {
        width = script().screen_width;
        height = script().screen_height;
    }

    RECT work_area() override {
        auto& s = script();
        return s.work_area_set ? s.work_area : RECT{0, 0, s.screen_width, s.screen_height};
    }

    void set_cursor(const CursorShape* shape) override {
        script().cursor_visible = shape != nullptr;
        script().cursor_id = shape ? shape->system_id : 0;
    }

    void forget_cursor(const CursorShape*) override {}

    bool capture_mouse(bool on) override {
        script().captured = on;
        return true;
    }

    bool pointer_position(int&, int&) override { return false; }

    bool warp_mouse(int, int) override { return true; }

    void* native_handle(HWND) override { return nullptr; }

    bool set_clipboard(const std::string& utf8) override {
        script().clipboard = utf8;
        return true;
    }

    bool get_clipboard(std::string& utf8) override {
        utf8 = script().clipboard;
        return true;
    }

private:
    static headless::WindowRecord* find(HWND window) {
        auto& windows = script().windows;
        auto found = windows.find(window);
        return found == windows.end() ? nullptr : &found->second;
    }
};

}  // namespace

std::unique_ptr<WindowDriver> make_headless_window_driver() {
    return std::make_unique<HeadlessWindowDriver>();
}

void inject_input_event(const InputEvent& event) {
    push(event);
}

}  // namespace platform::detail

namespace platform::headless {

using detail::event_of;
using detail::InputEvent;
using detail::push;
using detail::script;

void reset_window() {
    auto& w = detail::window_state();
    {
        std::lock_guard hold(w.mutex);
        w.windows.clear();
        w.queue.clear();
        w.raw_input.clear();
    }
    w.input_just_asked = false;
    w.quit = false;
    w.quit_code = 0;
    w.icon = {};
    w.classes.clear();
    w.timers.clear();
    w.message_time = 0;
    detail::reset_input_state();
    detail::reset_cursor_state();
    detail::reset_clipboard_state();
    detail::reset_notify_state();
    auto& s = script();
    s.events.clear();
    s.screen_width = 1920;
    s.screen_height = 1080;
    s.work_area_set = false;
    s.fail_next = false;
    s.windows.clear();
    s.cursor_visible = true;
    s.cursor_id = kCursorArrow;
    s.captured = false;
    s.clipboard.clear();
    s.held.clear();
    s.let_go.clear();
    s.keyboard_window = nullptr;
}

void set_screen_size(int width, int height) {
    script().screen_width = width;
    script().screen_height = height;
}

void set_work_area(const RECT& area) {
    script().work_area = area;
    script().work_area_set = true;
}

namespace {

void key(InputEvent::Kind kind, UINT vk, bool right, bool repeat) {
    auto& s = script();
    const std::pair<UINT, bool> pressed(vk, right);
    const auto held = std::find(s.held.begin(), s.held.end(), pressed);
    const auto let_go = std::find(s.let_go.begin(), s.let_go.end(), pressed);
    const bool told = let_go != s.let_go.end();
    if (told)
        s.let_go.erase(let_go);
    if (kind == InputEvent::Kind::key_up) {
        if (held != s.held.end())
            s.held.erase(held);
        if (told)
            return;  // its key-up came when its window went
    } else if (held == s.held.end()) {
        s.held.push_back(pressed);
    }
    InputEvent e = event_of(kind, nullptr);
    e.vk = vk;
    e.extended = right;
    e.repeat = repeat;
    push(e);
}

void mouse(InputEvent::Kind kind, HWND window, int button, int x, int y) {
    InputEvent e = event_of(kind, window);
    e.button = button;
    e.x = x;
    e.y = y;
    push(e);
}

}  // namespace

void key_down(UINT vk, bool right) {
    key(InputEvent::Kind::key_down, vk, right, false);
}
void key_repeat(UINT vk, bool right) {
    key(InputEvent::Kind::key_down, vk, right, true);
}
void key_up(UINT vk, bool right) {
    key(InputEvent::Kind::key_up, vk, right, false);
}

void type_text(const std::string& utf8) {
    InputEvent e = event_of(InputEvent::Kind::text, nullptr);
    e.text = utf8;
    push(e);
}

void mouse_move(HWND window, int x, int y) {
    mouse(InputEvent::Kind::mouse_move, window, 0, x, y);
}
void mouse_down(HWND window, Button button, int x, int y) {
    mouse(InputEvent::Kind::button_down, window, static_cast<int>(button), x, y);
}
void mouse_up(HWND window, Button button, int x, int y) {
    mouse(InputEvent::Kind::button_up, window, static_cast<int>(button), x, y);
}

void wheel(HWND window, int notches, int x, int y) {
    InputEvent e = event_of(InputEvent::Kind::wheel, window);
    e.notches = notches;
    e.x = x;
    e.y = y;
    push(e);
}

void mouse_leave(HWND window) {
    push(event_of(InputEvent::Kind::mouse_left, window));
}
void focus(HWND window) {
    script().keyboard_window = window;
    push(event_of(InputEvent::Kind::focus_gained, window));
}
void unfocus(HWND window) {
    if (script().keyboard_window == window)
        script().keyboard_window = nullptr;
    push(event_of(InputEvent::Kind::focus_lost, window));
}
void drop_files(HWND window, int x, int y, const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        InputEvent e = event_of(InputEvent::Kind::file_dropped, window);
        e.text = file;
        e.x = x;
        e.y = y;
        push(e);
    }
    push(event_of(InputEvent::Kind::drop_complete, window));
}

void close(HWND window) {
    push(event_of(InputEvent::Kind::close, window));
}

void move(HWND window, int x, int y) {
    InputEvent e = event_of(InputEvent::Kind::moved, window);
    e.x = x;
    e.y = y;
    push(e);
}

void resize(HWND window, int width, int height) {
    InputEvent e = event_of(InputEvent::Kind::resized, window);
    e.width = width;
    e.height = height;
    push(e);
}

void minimise(HWND window) {
    push(event_of(InputEvent::Kind::minimised, window));
}
void restore(HWND window) {
    push(event_of(InputEvent::Kind::restored, window));
}

void display_change(int width, int height) {
    set_screen_size(width, height);
    InputEvent e = event_of(InputEvent::Kind::display_changed, nullptr);
    e.width = width;
    e.height = height;
    push(e);
}

void fail_next_window() {
    script().fail_next = true;
}

WindowRecord window_record(HWND window) {
    auto found = script().windows.find(window);
    return found == script().windows.end() ? WindowRecord{} : found->second;
}

bool cursor_visible() {
    return script().cursor_visible;
}
unsigned cursor_system_id() {
    return script().cursor_id;
}
bool mouse_captured() {
    return script().captured;
}
std::uint64_t input_polls() {
    return script().polls;
}
std::string system_clipboard() {
    return script().clipboard;
}
void set_system_clipboard(const std::string& utf8) {
    script().clipboard = utf8;
}

}  // namespace platform::headless
