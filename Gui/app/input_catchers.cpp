/*
 * Turns input events into dialog callbacks and moves a particle effect with the pointer. Both
 * controls work in two stages: wants_event names the event types, and handle_event acts on them
 * and answers whether the event is used up. The catcher's mode decides which events fire its
 * callback, while the cursor consumes nothing.
 */
#include "Gui/app/input_catchers.h"

#include "ostra/lark/gui/events.h"

namespace ostra::varnwick::gui::detail {

AnyKeyCatcher::AnyKeyCatcher(lark::Control* parent, Mode mode) : lark::Control(parent, "", ""), mode_(mode) {}

lark::EventInterest AnyKeyCatcher::wants_event(const lark::events::Event& event) {
    // Presses are wanted in both modes, because handle_event consumes them even where they do not
    // fire.
    if (dynamic_cast<const lark::SelectPressEvent*>(&event) ||
        dynamic_cast<const lark::KeyPressEvent*>(&event))
        return true;
    return mode_ == Mode::release_or_space &&
           dynamic_cast<const lark::SelectReleaseEvent*>(&event) != nullptr;
}

lark::EventHandled AnyKeyCatcher::handle_event(const lark::events::Event& event) {
    if (event.handled_by())
        return false;
    bool fire = false;
    bool consume = false;
    if (dynamic_cast<const lark::SelectPressEvent*>(&event)) {
        // In release_or_space mode the press is swallowed without firing; the callback waits for
        // the release.
        consume = true;
        fire = mode_ == Mode::press_or_keys;
    } else if (dynamic_cast<const lark::SelectReleaseEvent*>(&event)) {
        consume = fire = mode_ == Mode::release_or_space;
    } else if (const auto* key = dynamic_cast<const lark::KeyPressEvent*>(&event)) {
        const int code = key->key_code();
        if (mode_ == Mode::release_or_space)
            consume = fire = code == lark::kKeySpace;
        else
            consume = fire = code == lark::kKeySpace || code == lark::kKeyEnter || code == lark::kKeyEscape;
    }
    if (fire && callback_) {
        // Called through a local copy, so the callback may replace callback_ or destroy this
        // control; nothing after the call touches a member.
        std::function<void()> callback = callback_;
        callback();
    }
    return consume;
}

}  // namespace ostra::varnwick::gui::detail

#include "engine/graphics/Graphics.h"
#include "ostra/lark/gui/particles.h"
#include "ostra/lark/gui/skin.h"

namespace ostra::varnwick::gui::detail {

namespace {
constexpr char kCursorEffect[] = "root/particles/cursor";
}

ParticleCursor::ParticleCursor() : particles_(std::make_unique<lark::ParticleSystem>()) {
    set_cursor_transparent(true);
    // Without the skin or its "psi" attribute no effect is started, has_effect answers false and
    // pointer moves change nothing.
    lark::Skin* common = lark::Skin::common_skin();
    if (common && common->has_attribute(kCursorEffect, "psi"))
        particles_->start_effect_at(kCursorEffect, 0, 0);
}

// Defined here because the header only forward-declares ParticleSystem, and unique_ptr needs the
// complete type to delete it.
ParticleCursor::~ParticleCursor() {
    particles_->clear();
}

void ParticleCursor::update(float seconds) {
    particles_->update(seconds);
    // The particles change with time even when the pointer rests, so the control asks for a redraw
    // after each update.
    mark_dirty();
}

void ParticleCursor::set_cursor_position(lark::Point point) {
    if (particles_->has_emitters())
        particles_->emitter(0)->set_position(static_cast<float>(point.x), static_cast<float>(point.y), false);
}

lark::EventInterest ParticleCursor::wants_event(const lark::events::Event& event) {
    return dynamic_cast<const lark::PositionEvent*>(&event) != nullptr;
}

lark::EventHandled ParticleCursor::handle_event(const lark::events::Event& event) {
    if (const auto* moved = dynamic_cast<const lark::PositionEvent*>(&event))
        set_cursor_position(moved->position());
    // Answers false although the move was used, so the event is not reported as taken.
    return false;
}

void ParticleCursor::on_draw(Lark::Graphics* g) {
    particles_->draw(*g);
}

bool ParticleCursor::has_effect() const noexcept {
    return particles_->has_emitters();
}

}  // namespace ostra::varnwick::gui::detail
