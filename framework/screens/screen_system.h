// The window-less screen stack: screens held by shared pointers, requests (push, push as modal,
// close) queued until the system processes them, and a per-frame pass that calculates every
// visible screen once. The top screen is active; a screen pushed as modal leaves the screens
// beneath it visible. Requests are queued so that a screen may push or close screens, itself
// included, from inside its own hooks without the stack changing under the caller.
//
//     ostra::screens::ScreenSystem screens;
//     screens.push(std::make_shared<MenuScreen>());
//     each update step: screens.calculate();   // runs the queue, then the visible screens
//
// No request fails: a close naming a screen that is not on top is ignored, a push of a screen
// already on the stack moves it to the top. Main thread only.
#pragma once

#include <memory>
#include <vector>

namespace ostra::screens {

class ScreenSystem;

class Screen {
public:
    Screen();
    virtual ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Called once, the first time the screen comes to the top part of the stack.
    virtual void load() {}
    // Counterpart of load; the stack never calls it.
    virtual void unload() {}
    virtual void on_attached() {}
    virtual void on_detached() {}
    virtual void on_show() {}
    virtual void on_hide() {}
    virtual void on_activate() {}
    virtual void on_deactivate() {}
    // The per-frame step; called only while the screen is visible.
    virtual void calculate() {}

    bool is_attached() const noexcept;
    bool is_visible() const noexcept;
    bool is_active() const noexcept;
    bool is_modal() const noexcept;
    bool is_loaded() const noexcept;
    // Attached and the system's top screen.
    bool is_top() const noexcept;
    // True once the system set the screen aside after a failure in it (ScreenSystem::set_aside).
    bool is_set_aside() const noexcept;
    // The system the screen is attached to; null while detached.
    ScreenSystem* system() const noexcept;
    // Asks the system to close this screen (queued; ignored unless it is on top when executed).
    void close();

    // State changes used by the stack; each calls its hook only when the state changes.
    void activate();
    void deactivate();
    void ensure_loaded();
    void set_visible(bool visible);
    void hide();

private:
    friend class ScreenSystem;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class ScreenSystem {
public:
    using ScreenPtr = std::shared_ptr<Screen>;

    ScreenSystem();
    virtual ~ScreenSystem();
    ScreenSystem(const ScreenSystem&) = delete;
    ScreenSystem& operator=(const ScreenSystem&) = delete;

    // ---- Requests: queued, executed by process_commands ---------------------------------------
    // Attaches the screen to this system at once and queues a full-screen push.
    void push(const ScreenPtr& screen);
    // The same as a modal push: the screens below stay visible.
    void push_modal(const ScreenPtr& screen);
    // Queues the close of the top screen when it is `screen` (null: whatever is on top).
    void close(Screen* screen);
    void close_top() { close(nullptr); }

    // ---- Processing ---------------------------------------------------------------------------
    // Runs the queue in batches until it is empty or may_process answers false.
    void process_commands();
    // The per-frame entry: processes the queue and calculates every visible screen at most once.
    void calculate();
    // Closes the top screen now; commands queued before are put back afterwards, those queued
    // meanwhile are dropped.
    void close_top_now();
    // Empties the stack and the queue without calling any screen hook, then on_cleared.
    void clear();
    // Sets a screen of the stack aside after a failure in it, so that the failure does not come
    // again at every step: the screen is deactivated and hidden at once and is never loaded,
    // shown, activated or calculated again; it stays on the stack until it is closed. Nothing
    // for a screen that is not on the stack. What the screen's hooks throw meanwhile reaches
    // the caller, the screen set aside all the same.
    void set_aside(Screen& screen);
    // While suspended, calculate does nothing; suspend deactivates the top screen, resume
    // activates it.
    void suspend();
    void resume();
    bool is_suspended() const noexcept;

    // ---- Queries ------------------------------------------------------------------------------
    ScreenPtr top_screen() const;
    bool contains(const Screen* screen) const;
    bool stack_empty() const noexcept;
    // True when no request is queued.
    bool nothing_pending() const noexcept;
    // Whether the queued commands, replayed on a copy of the stack, push a full screen or close
    // a screen that is not modal.
    bool changes_main_screen() const;
    // The stack as it will be after the queued commands: pushes append their screen, a close
    // removes the top entry.
    std::vector<ScreenPtr> pending_stack() const;
    // The stack, bottom first.
    const std::vector<ScreenPtr>& stack() const noexcept;

protected:
    virtual void on_push_requested(Screen* screen) { (void)screen; }
    virtual void on_push_modal_requested(Screen* screen) { (void)screen; }
    virtual void on_close_requested() {}
    // After a processing run that had something to do.
    virtual void on_commands_processed() {}
    virtual void on_pushed(Screen* screen) { (void)screen; }
    virtual void on_pushed_modal(Screen* screen) { (void)screen; }
    // The closing screen is still the top of the stack.
    virtual void on_closed() {}
    virtual void on_calculated() {}
    // While false, no command is executed.
    virtual bool may_process() { return true; }
    virtual void on_cleared() {}

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::screens
