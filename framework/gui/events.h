// The input events of the maker's controls: a class per user action (left press, double click,
// wheel, cursor move, key press, typed character...), the shared input state they read, the two
// one-byte answers of a control, and the translation of the widget manager's input calls into
// events (delivered to controls in two phases by deliver_event, control.h).
//
//     ostra::lark::Input input;
//     ostra::lark::EventBuilder builder(&input);
//     builder.mouse_pressed(2, [&](ostra::lark::events::Event& e) { deliver_event(e, candidates); });
//
// A control tells the events apart by their dynamic type (dynamic_cast to SelectPressEvent,
// PositionEvent, ostra::lark::CursorEvent ...). Events live for one delivery on the caller's stack.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "framework/gui/lark_property_holder.h"

namespace ostra::lark {

class Control;

// Virtual-key codes the controls compare with.
enum KeyCode { kKeyEnter = 13, kKeyEscape = 27, kKeySpace = 32 };

// The input state every event refers to: the cursor position in widget-manager coordinates and
// 256 key bytes indexed by virtual-key code (1 down, 0 up).
class Input {
public:
    Point position() const noexcept { return position_; }
    void set_position(const Point& position) noexcept { position_ = position; }
    // Codes outside 0..255 read as up and are not stored.
    bool is_key_down(int code) const noexcept { return code >= 0 && code < 256 && keys_[code] == 1; }
    void set_key(int code, std::uint8_t value) noexcept {
        if (code >= 0 && code < 256)
            keys_[code] = value;
    }

private:
    Point position_{0, 0};
    std::uint8_t keys_[256] = {};
};

// One-byte answers, false by default.
class EventHandled;
class EventInterest {
public:
    EventInterest() = default;
    EventInterest(bool value) : value_(value) {}  // NOLINT: converts from bool on purpose
    inline EventInterest(const EventHandled& other);
    bool value() const noexcept { return value_; }
    EventInterest& set(bool value) noexcept {
        value_ = value;
        return *this;
    }
    explicit operator bool() const noexcept { return value_; }

private:
    bool value_ = false;
};

class EventHandled {
public:
    EventHandled() = default;
    EventHandled(bool value) : value_(value) {}  // NOLINT: converts from bool on purpose
    EventHandled(const EventInterest& other) : value_(other.value()) {}
    bool value() const noexcept { return value_; }
    EventHandled& set(bool value) noexcept {
        value_ = value;
        return *this;
    }
    explicit operator bool() const noexcept { return value_; }

private:
    bool value_ = false;
};

inline EventInterest::EventInterest(const EventHandled& other) : value_(other.value()) {}

// Which modifiers a test selects: each byte 1 selects that modifier.
struct ModifierMask {
    std::uint8_t shift = 0, control = 0, alt = 0, windows = 0;
    static ModifierMask all() { return ModifierMask{1, 1, 1, 1}; }
    static ModifierMask none() { return ModifierMask{}; }
};

namespace events {

// The base of every event: the control that handled it, null until one did.
class Event {
public:
    Event() = default;
    Event(const Event& other) : handler_(other.handler_) {}
    Event& operator=(const Event& other) {
        handler_ = other.handler_;
        return *this;
    }
    virtual ~Event() = default;

    Control* handled_by() const noexcept { return handler_; }
    // Records the first control that consumed the event; later calls keep it.
    void set_handled_by(Control* control) noexcept {
        if (!handler_)
            handler_ = control;
    }

private:
    Control* handler_ = nullptr;
};

class CursorEvent : public Event {};
class KeyboardEvent : public Event {};

class ActivatedEvent : public Event {
public:
    explicit ActivatedEvent(int value) : value_(value) {}
    int value() const noexcept { return value_; }

private:
    int value_;
};
class CursorActivatedEvent : public ActivatedEvent {
public:
    using ActivatedEvent::ActivatedEvent;
};
class KeyboardActivatedEvent : public ActivatedEvent {
public:
    using ActivatedEvent::ActivatedEvent;
};

}  // namespace events

// The second base of every concrete event: the input state it reads when asked.
class BasicEvent {
public:
    explicit BasicEvent(const Input* input) : input_(input) {}
    const Input& input() const noexcept { return *input_; }

private:
    const Input* input_;
};

class CursorEvent : public events::CursorEvent, public BasicEvent {
public:
    explicit CursorEvent(const Input* input) : BasicEvent(input) {}
    Point position() const noexcept { return input().position(); }
    bool is_key_down(int code) const noexcept { return input().is_key_down(code); }
};

#define OSTRA_LARK_CURSOR_EVENT(Name)                             \
    class Name : public CursorEvent {                             \
    public:                                                       \
        explicit Name(const Input* input) : CursorEvent(input) {} \
    }
OSTRA_LARK_CURSOR_EVENT(SelectPressEvent);
OSTRA_LARK_CURSOR_EVENT(SelectReleaseEvent);
OSTRA_LARK_CURSOR_EVENT(MiddlePressEvent);
OSTRA_LARK_CURSOR_EVENT(MiddleReleaseEvent);
OSTRA_LARK_CURSOR_EVENT(ContextPressEvent);
OSTRA_LARK_CURSOR_EVENT(ContextReleaseEvent);
OSTRA_LARK_CURSOR_EVENT(OpenEventA);
OSTRA_LARK_CURSOR_EVENT(ContextOpenEvent);
#undef OSTRA_LARK_CURSOR_EVENT

class WheelEvent : public CursorEvent {
public:
    WheelEvent(const Input* input, int delta) : CursorEvent(input), delta_(delta) {}
    int delta() const noexcept { return delta_; }

private:
    int delta_;
};

// The cursor moved by `delta`; position() is already the new position.
class PositionEvent : public CursorEvent {
public:
    PositionEvent(const Input* input, const Point& movement) : CursorEvent(input), delta_(movement) {}
    const Point& delta() const noexcept { return delta_; }

private:
    Point delta_;
};

class KeyboardEvent : public events::KeyboardEvent, public BasicEvent {
public:
    explicit KeyboardEvent(const Input* input) : BasicEvent(input) {}
    bool is_key_down(int code) const noexcept { return input().is_key_down(code); }
    // Shift (16), Control (17), Alt (18) or either Windows key (91, 92).
    bool any_modifier_down() const noexcept;
    // Some modifier selected in the mask is down.
    bool modifiers_down(const ModifierMask& mask) const noexcept;
};

class KeyEvent : public KeyboardEvent {
public:
    KeyEvent(const Input* input, int key_code, int pressed)
        : KeyboardEvent(input), key_code_(key_code), pressed_(pressed) {}
    int key_code() const noexcept { return key_code_; }
    bool is_pressed() const noexcept { return (pressed_ & 0xFF) != 0; }

private:
    int key_code_;
    int pressed_;
};

// During delivery the key still reads as up in the input state.
class KeyPressEvent : public KeyEvent {
public:
    KeyPressEvent(const Input* input, int key_code, int pressed = 1) : KeyEvent(input, key_code, pressed) {}
};
class KeyReleaseEvent : public KeyEvent {
public:
    KeyReleaseEvent(const Input* input, int key_code) : KeyEvent(input, key_code, 0) {}
};

class CharEvent : public KeyboardEvent {
public:
    CharEvent(const Input* input, char character, char flag_byte = 1)
        : KeyboardEvent(input), character_(character), flag_(flag_byte) {}
    char character() const noexcept { return character_; }
    char flag_byte() const noexcept { return flag_; }

private:
    char character_;
    char flag_;
};

// ---- From engine input calls to events -----------------------------------------------------------

using EventSink = std::function<void(events::Event&)>;

// Turns each input call of the widget manager into its events, in order, keeping the input
// state current: the position before a move is delivered, a key byte after its press or release
// is delivered. Click codes: 1 left, 2 left double, -1 right, -2 right double, 3 middle.
class EventBuilder {
public:
    explicit EventBuilder(Input* input) : input_(input) {}

    void mouse_moved(int x, int y, const EventSink& sink);
    // Left: SelectPress; left double: SelectPress then OpenEventA (the window reports a quick
    // second press at the same place as a double click, and a player means it as a click too);
    // right: ContextPress; right double: ContextPress then ContextOpen; middle: MiddlePress;
    // other codes: nothing.
    void mouse_pressed(int click_code, const EventSink& sink);
    // 1, -1 and 3 give the release of that button; the releases of double clicks give nothing.
    void mouse_released(int click_code, const EventSink& sink);
    // A WheelEvent with notches x 120.
    void wheel(int notches, const EventSink& sink);
    void key_pressed(int key, const EventSink& sink);
    void key_released(int key, const EventSink& sink);
    void character(char character, const EventSink& sink);

    Input* input() const noexcept { return input_; }

private:
    Input* input_;
};

}  // namespace ostra::lark
