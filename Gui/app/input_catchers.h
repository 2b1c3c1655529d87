// Full-screen input catchers of the game's dialogs: the pause screen's (a mouse release or the
// Space key) and the story screen's (a press, Space, Enter or Escape no other control took).
// Each consumes what it reacts to and then calls its callback.
#pragma once

#include <functional>

#include "ostra/lark/gui/control.h"

namespace ostra::varnwick::gui::detail {

class AnyKeyCatcher : public lark::Control {
public:
    enum class Mode { release_or_space, press_or_keys };

    AnyKeyCatcher(lark::Control* parent, Mode mode);
    void set_callback(std::function<void()> callback) { callback_ = std::move(callback); }
    lark::EventInterest wants_event(const lark::events::Event& event) override;
    lark::EventHandled handle_event(const lark::events::Event& event) override;

private:
    Mode mode_;
    std::function<void()> callback_;
};

}  // namespace ostra::varnwick::gui::detail

#include <memory>

#include "ostra/lark/gui/statics.h"

namespace ostra::lark {
class ParticleSystem;
}

namespace ostra::varnwick::gui::detail {

// The menus' particle cursor: a cursor-transparent control over the whole screen that keeps the
// "root/particles/cursor" effect at the pointer while it is attached.
class ParticleCursor : public lark::BasicStatic {
public:
    ParticleCursor();
    ~ParticleCursor() override;
    void update(float seconds);
    void set_cursor_position(lark::Point point);
    lark::EventInterest wants_event(const lark::events::Event& event) override;
    lark::EventHandled handle_event(const lark::events::Event& event) override;
    void on_draw(Lark::Graphics* g) override;
    bool has_effect() const noexcept;

private:
    std::unique_ptr<lark::ParticleSystem> particles_;
};

}  // namespace ostra::varnwick::gui::detail
