/*
 * Builds each input event on the stack around one shared Input and hands it to the sink before the
 * call returns. Handlers read cursor and key state through that Input, so the moment a method
 * updates it decides what they see: moves update it before delivery, keys after. The modifier
 * tests read the same key bytes.
 */
#include "framework/gui/events.h"

namespace ostra::lark {

namespace {

constexpr int kShift = 16, kCtrl = 17, kAlt = 18, kLeftWindows = 91, kRightWindows = 92;
// One wheel notch in the units wheel events carry.
constexpr int kWheelDelta = 120;

}  // namespace

bool KeyboardEvent::any_modifier_down() const noexcept {
    return is_key_down(kShift) || is_key_down(kCtrl) || is_key_down(kAlt) || is_key_down(kLeftWindows) ||
           is_key_down(kRightWindows);
}

// One selected modifier is enough: a mask of shift and control passes with only Ctrl down. An
// empty mask gives false.
bool KeyboardEvent::modifiers_down(const ModifierMask& mask) const noexcept {
    return (mask.shift && is_key_down(kShift)) || (mask.control && is_key_down(kCtrl)) ||
           (mask.alt && is_key_down(kAlt)) ||
           (mask.windows && (is_key_down(kLeftWindows) || is_key_down(kRightWindows)));
}

void EventBuilder::mouse_moved(int x, int y, const EventSink& sink) {
    // Read before the overwrite, or the delta would be zero. From (10, 20) to (13, 18) the event
    // carries (3, -2).
    const Point old = input_->position();
    input_->set_position(Point{x, y});
    PositionEvent event(input_, Point{x - old.x, y - old.y});
    sink(event);
}

void EventBuilder::mouse_pressed(int click_code, const EventSink& sink) {
    switch (click_code) {
        case 1: {
            SelectPressEvent event(input_);
            sink(event);
            break;
        }
        case 2: {
            // A quick second click at the same place is a click as well as a double click.
            SelectPressEvent press(input_);
            sink(press);
            // A separate event, so a control recorded as handler of the press is not carried over
            // to it.
            OpenEventA open(input_);
            sink(open);
            break;
        }
        case -1: {
            ContextPressEvent event(input_);
            sink(event);
            break;
        }
        case -2: {
            ContextPressEvent press(input_);
            sink(press);
            ContextOpenEvent open(input_);
            sink(open);
            break;
        }
        case 3: {
            MiddlePressEvent event(input_);
            sink(event);
            break;
        }
        default:
            break;
    }
}

void EventBuilder::mouse_released(int click_code, const EventSink& sink) {
    switch (click_code) {
        case 1: {
            SelectReleaseEvent event(input_);
            sink(event);
            break;
        }
        case -1: {
            ContextReleaseEvent event(input_);
            sink(event);
            break;
        }
        case 3: {
            MiddleReleaseEvent event(input_);
            sink(event);
            break;
        }
        default:
            break;
    }
}

void EventBuilder::wheel(int notches, const EventSink& sink) {
    // The sign is kept: -2 notches give a delta of -240.
    WheelEvent event(input_, notches * kWheelDelta);
    sink(event);
}

void EventBuilder::key_pressed(int key, const EventSink& sink) {
    KeyPressEvent event(input_, key, 1);
    sink(event);
    input_->set_key(key, 1);
}

void EventBuilder::key_released(int key, const EventSink& sink) {
    KeyReleaseEvent event(input_, key);
    sink(event);
    // Cleared last, so while Ctrl's own release is delivered the modifier tests still count Ctrl
    // as down.
    input_->set_key(key, 0);
}

void EventBuilder::character(char character, const EventSink& sink) {
    CharEvent event(input_, character, 1);
    sink(event);
}

}  // namespace ostra::lark
