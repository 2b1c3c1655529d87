/*
 * Advances the cover animation around a change of main screen as a small state machine: update()
 * starts the run, moves time forward while covering, waits while changing, then counts time back
 * down to zero. The render's time is the one clock both halves share. Leaving the changing state
 * depends on on_commands_processed() having set change_done, so commands must be allowed to run
 * between the halves. Each update ends by placing or detaching the drawing control to match the
 * new state.
 */
#include "framework/screens/screen_effects.h"

#include "base/foundation/log.h"
#include "framework/a3d/animation_render.h"
#include "framework/a3d/resource_a3d.h"
#include "framework/screens/rooted_screen.h"
#include "framework/screens/screen_system_host.h"

namespace ostra::lark {

namespace {

const LogChannel& effects_trace() {
    static const LogChannel channel(static_cast<const char*>(nullptr), kLogInfoFlag, 0);
    return channel;
}

}  // namespace

// The control keeps a plain pointer and does not delete it, so the owner of the effect must clear
// it with set_effect(nullptr) before the effect goes away.
void ScreenEffectControl::on_update(float dt) {
    if (effect_) {
        effect_->update(dt);
        mark_dirty();  // the effect changes what it draws at every step
    }
}

void ScreenEffectControl::on_draw(Lark::Graphics* g) {
    if (effect_ && g)
        effect_->draw(*g);
}

// Both the state machine and the control that is put into the top screen's tree; the unique_ptr in
// ChangeScreenEffect owns it, whichever root it hangs under.
class ChangeScreenEffect::Impl : public Control {
public:
    // The size is read from the host once, here, so a host installed afterwards does not change
    // it.
    Impl(screens::ScreenSystem* system, const std::string& path) : system(system) {
        render.set_animation(get_a3d_animation(path));
        set_position(Point{0, 0});
        set_dimensions(Size{host_width(), host_height()});
    }

    void on_draw(Lark::Graphics* g) override {
        if (enabled && state != idle && g)
            render.draw(*g);
    }

    // With an empty stack there is no old screen to cover, so a first push does not start a run.
    bool main_change_queued() const { return !system->stack_empty() && system->changes_main_screen(); }

    // Suspending deactivates the old top screen before the animation begins. Without a first half
    // the run goes straight to changing within this same call, and the before-complete callback
    // fires at once.
    void before_change_effect_start() {
        effects_trace().write("ChangeScreenEffect::Impl::before_change_effect_start()");
        system->suspend();
        change_done = false;
        if (animate_first_half) {
            render.set_time(0.0f);
            state = covering;
        } else {
            before_change_effect_complete();
        }
    }

    // The state is set before the callback, which therefore already sees state 2 and a progress of
    // 1.
    void before_change_effect_complete() {
        effects_trace().write("ChangeScreenEffect::Impl::before_change_effect_complete()");
        render.set_time(render.time);
        state = changing;
        if (before_complete)
            before_complete();
    }

    void after_change_effect_start() {
        effects_trace().write("ChangeScreenEffect::Impl::after_change_effect_start()");
        state = uncovering;
        render.set_time(render.play_time());
    }

    // The system is resumed while the state is still uncovering, so the new screen's on_activate
    // finds the effect running and any one-shot override still in force.
    void after_change_effect_completed() {
        effects_trace().write("ChangeScreenEffect::Impl::after_change_effect_completed");
        system->resume();
        state = idle;
        if (restore_animate) {
            animate_first_half = saved_animate;
            restore_animate = false;
        }
        if (restore_colour) {
            render.set_color(saved_colour.mRed, saved_colour.mGreen, saved_colour.mBlue, saved_colour.mAlpha);
            restore_colour = false;
        }
    }

    // Over the top screen's root control while running; detached otherwise.
    void place() {
        // An empty stack yields a null pointer, and the cast then gives null as well, which leads
        // to the detach below just like a top screen of another type.
        auto* top =
            enabled && state != idle ? dynamic_cast<RootedScreen*>(system->top_screen().get()) : nullptr;
        if (top && top->has_control()) {
            Control& root = top->control();
            if (parent() != &root) {
                detach();
                root.add_child(this);
                // Cancels the root's own offset: a root at (40, 30) places this control at (-40,
                // -30). It is worked out only when the parent changes.
                const Point at = root.get_position();
                set_position(Point{-at.x, -at.y});
            }
            return;
        }
        detach();
    }

    screens::ScreenSystem* system;
    int state = idle;
    bool change_done = false;
    a3d::AnimationRender render;
    bool enabled = true;
    bool animate_first_half = true;
    bool saved_animate = false;
    bool restore_animate = false;
    Lark::Color saved_colour;
    bool restore_colour = false;
    std::function<void()> before_complete;
};

ChangeScreenEffect::ChangeScreenEffect(screens::ScreenSystem* system, const std::string& animation_path)
    : impl_(new Impl(system, animation_path)) {}

ChangeScreenEffect::~ChangeScreenEffect() = default;

bool ChangeScreenEffect::is_enabled() const noexcept {
    return impl_->enabled;
}

void ChangeScreenEffect::set_enabled(bool enabled) noexcept {
    impl_->enabled = enabled;
}

void ChangeScreenEffect::set_animate_first_half(bool animate, bool restore_after_run) {
    // Asking for the value already in force leaves the saved value and the restore flag as they
    // are.
    if (animate == impl_->animate_first_half)
        return;
    impl_->saved_animate = impl_->animate_first_half;
    impl_->restore_animate = restore_after_run;
    impl_->animate_first_half = animate;
}

void ChangeScreenEffect::set_colour_once(const Lark::Color& colour, bool restore_after_run) {
    const a3d::AnimationRender& r = impl_->render;
    // The old colour has to be copied before set_color overwrites it.
    impl_->saved_colour = Lark::Color(r.red, r.green, r.blue, r.alpha);
    impl_->restore_colour = restore_after_run;
    impl_->render.set_color(colour.mRed, colour.mGreen, colour.mBlue, colour.mAlpha);
}

bool ChangeScreenEffect::is_running() const noexcept {
    return state() != idle;
}

// The same test by which the next update starts a run.
bool ChangeScreenEffect::is_change_pending() const {
    return impl_->enabled && impl_->state == idle && impl_->main_change_queued();
}

int ChangeScreenEffect::state() const noexcept {
    const int s = impl_->state;
    return s >= covering && s <= uncovering ? s : idle;
}

float ChangeScreenEffect::progress() const {
    const float play = impl_->render.play_time();
    switch (state()) {
        case covering:
            // The guard avoids a division by zero: time 0.5 of a play time of 2 gives 0.25, while
            // a play time of 0 counts as fully covered.
            return play > 0.0f ? impl_->render.time / play : 1.0f;
        case changing:
            return 1.0f;
        case uncovering:
            return play > 0.0f ? 1.0f - impl_->render.time / play : 1.0f;
        default:
            return 0.0f;
    }
}

void ChangeScreenEffect::set_before_complete_callback(const std::function<void()>& callback) {
    impl_->before_complete = callback;
}

void ChangeScreenEffect::on_commands_processed() {
    if (impl_->enabled && impl_->state == changing) {
        // Processing the commands has just activated the new top screen; suspending again
        // deactivates it until the uncovering half is over.
        impl_->system->suspend();
        impl_->change_done = true;
    }
}

// Takes the drawing control out of the closing screen's root before that root can be destroyed;
// the next update places it again if a run is still going.
void ChangeScreenEffect::on_screen_closed(screens::Screen* screen) {
    auto* closing = dynamic_cast<RootedScreen*>(screen);
    if (closing && closing->has_control() && impl_->parent() == &closing->control())
        impl_->detach();
}

void ChangeScreenEffect::update(float dt) {
    Impl& e = *impl_;
    if (e.enabled) {
        switch (e.state) {
            case idle:
                if (e.main_change_queued())
                    e.before_change_effect_start();
                break;
            case covering:
                e.render.update(dt);
                if (e.render.is_finished())
                    e.before_change_effect_complete();
                break;
            case changing:
                if (e.change_done)
                    e.after_change_effect_start();
                break;
            case uncovering: {
                const float time = e.render.time - dt;
                // Clamping makes the exact comparison below dependable: time 0.01 with dt 0.016
                // would be -0.006 and becomes 0.
                e.render.set_time(time < 0.0f ? 0.0f : time);
                if (e.render.time == 0.0f)
                    e.after_change_effect_completed();
                break;
            }
            default:
                break;
        }
    }
    // Runs even when disabled, so switching the effect off in mid-run takes its control off the
    // screen while the state stays where it was.
    e.place();
}

bool ChangeScreenEffect::may_process() const {
    const Impl& e = *impl_;
    if (!e.enabled)
        return true;
    if (e.state == covering || e.state == uncovering)
        return false;
    if (e.state == changing)
        return true;
    if (e.system->stack_empty() || !e.system->changes_main_screen())
        return true;
    // Here the effect is idle and a main change is queued. With stack [A], a queued close leaves
    // nothing to uncover and may run at once, whereas a queued push of B is held until update()
    // has covered A.
    return e.system->pending_stack().empty();
}

Control& ChangeScreenEffect::control() const noexcept {
    return *impl_;
}

}  // namespace ostra::lark
