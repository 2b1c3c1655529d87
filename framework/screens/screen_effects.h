// Effects that cover a change of screen. A ScreenEffect belongs to one skin-built screen (made by
// its make_appear_effect or make_disappear_effect) and is shown through a ScreenEffectControl
// that forwards updates and drawing to it and swallows all input. A ChangeScreenEffect belongs to
// the GUI screen system: when queued commands are about to replace the main screen it holds them
// back, plays a 3D animation forward over the old screen (state 1), lets the commands run (2),
// and plays the animation backwards over the new screen (3) before going idle (0).
//
// The change effect suspends the screen system from the start of its covering half to the end
// of its uncovering half, and a suspended system runs neither its commands nor its calculation
// hooks, so an installed change effect needs its update and the held commands driven from
// outside the suspended calculation; no screen or application installs one.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/graphics/Color.h"
#include "framework/gui/control.h"

namespace ostra::screens {
class Screen;
class ScreenSystem;
}  // namespace ostra::screens

namespace ostra::lark {

class ScreenEffectControl;

class ScreenEffect {
public:
    explicit ScreenEffect(std::uint32_t owner = 0) : owner_(owner) {}
    virtual ~ScreenEffect() = default;
    virtual void stop() {}
    virtual void start() {}
    // The screen drops the effect at its next calculation once this answers false.
    virtual bool is_running() { return false; }
    virtual void update(float dt) { (void)dt; }
    virtual void draw(Lark::Graphics& g) { (void)g; }

    std::uint32_t owner() const noexcept { return owner_; }
    void set_overlay(ScreenEffectControl* overlay) noexcept { overlay_ = overlay; }
    ScreenEffectControl* overlay() const noexcept { return overlay_; }
    void set_active(bool active) noexcept { active_ = active; }
    bool is_active() const noexcept { return active_; }

private:
    std::uint32_t owner_;
    ScreenEffectControl* overlay_ = nullptr;
    bool active_ = false;
};

// The empty effect: finished at the screen's next calculation.
class PushScreenEffect : public ScreenEffect {
public:
    using ScreenEffect::ScreenEffect;
};

class ScreenEffectControl : public Control {
public:
    explicit ScreenEffectControl(ScreenEffect* effect = nullptr) : effect_(effect) {}
    void set_effect(ScreenEffect* effect) noexcept { effect_ = effect; }
    ScreenEffect* effect() const noexcept { return effect_; }

    EventInterest wants_event(const events::Event&) override { return true; }
    EventHandled handle_event(const events::Event&) override { return true; }
    void on_update(float dt) override;
    void on_draw(Lark::Graphics* g) override;

private:
    ScreenEffect* effect_;
};

class ChangeScreenEffect {
public:
    enum State { idle = 0, covering = 1, changing = 2, uncovering = 3 };

    // The animation comes from the resource manager (none: a play time of 0).
    ChangeScreenEffect(screens::ScreenSystem* system, const std::string& animation_path);
    ~ChangeScreenEffect();
    ChangeScreenEffect(const ChangeScreenEffect&) = delete;
    ChangeScreenEffect& operator=(const ChangeScreenEffect&) = delete;

    bool is_enabled() const noexcept;
    void set_enabled(bool enabled) noexcept;
    // One-shot overrides: with restore_after_run the old value comes back after the next run.
    void set_animate_first_half(bool animate, bool restore_after_run);
    void set_colour_once(const Lark::Color& colour, bool restore_after_run);
    bool is_running() const noexcept;
    bool is_change_pending() const;
    int state() const noexcept;
    // 0..1 through the covering half, 1 while changing, 1..0 through the uncovering half.
    float progress() const;
    void set_before_complete_callback(const std::function<void()>& callback);

    // The GUI screen system's hooks, when the effect is installed.
    void on_commands_processed();
    void on_screen_closed(screens::Screen* screen);
    void update(float dt);
    bool may_process() const;

    // The control that draws the animation over the top screen.
    Control& control() const noexcept;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::lark
