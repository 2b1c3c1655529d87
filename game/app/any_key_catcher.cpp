/*
 * Narrows events in two steps: wants_event accepts by event type alone, and handle_event then
 * checks the key code before running the stored callback.
 */
#include "game/app/any_key_catcher.h"

#include "framework/gui/events.h"

namespace ostra::varnwick::gui::detail {

AnyKeyCatcher::AnyKeyCatcher(lark::Control* parent) : lark::Control(parent, "", "") {}

lark::EventInterest AnyKeyCatcher::wants_event(const lark::events::Event& event) {
    return dynamic_cast<const lark::SelectPressEvent*>(&event) ||
           dynamic_cast<const lark::KeyPressEvent*>(&event);
}

lark::EventHandled AnyKeyCatcher::handle_event(const lark::events::Event& event) {
    if (event.handled_by())
        return false;
    bool fire = dynamic_cast<const lark::SelectPressEvent*>(&event) != nullptr;
    if (const auto* key = dynamic_cast<const lark::KeyPressEvent*>(&event)) {
        const int code = key->key_code();
        fire = code == lark::kKeySpace || code == lark::kKeyEnter || code == lark::kKeyEscape;
    }
    if (fire && callback_) {
        // The copy keeps the function alive if the callback replaces callback_ or destroys this
        // catcher.
        std::function<void()> callback = callback_;
        callback();
    }
    // The event counts as consumed even when no callback is set.
    return fire;
}

}  // namespace ostra::varnwick::gui::detail
