// The story screen's full-screen input catcher: a press, Space, Enter or Escape that no other
// control took is consumed and then calls its callback. Its buttons are its children, so a
// press on one of them is the button's.
#pragma once

#include <functional>

#include "framework/gui/control.h"

namespace ostra::varnwick::gui::detail {

class AnyKeyCatcher : public lark::Control {
public:
    explicit AnyKeyCatcher(lark::Control* parent);
    void set_callback(std::function<void()> callback) { callback_ = std::move(callback); }
    lark::EventInterest wants_event(const lark::events::Event& event) override;
    lark::EventHandled handle_event(const lark::events::Event& event) override;

private:
    std::function<void()> callback_;
};

}  // namespace ostra::varnwick::gui::detail
