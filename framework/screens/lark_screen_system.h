// The screen stack bound to the engine: pushed BasicScreens get their root control's widget added
// to the widget manager (removed again when closed), input from the widget manager reaches the
// maker's controls as event objects through the system's input processor (two phases: every
// control that wants an event is offered it, children before parents, upper screens first), hover
// tooltips are shown and hidden, and screens get cursor and display-mode helpers.
//
//     ostra::lark::ScreenSystem screens(&widget_manager, &resources);
//     screens.push(std::make_shared<MenuScreen>());
//     each update step: screens.calculate();
//
// Events are dropped while a screen request is queued. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include <boost/shared_ptr.hpp>

#include "framework/gui/events.h"
#include "framework/screens/screen_system.h"
#include "framework/screens/screen_system_host.h"

namespace Lark {
class ResourceManager;
class WidgetManager;
}  // namespace Lark

namespace ostra::lark {

class ChangeScreenEffect;
class Control;
class Tooltip;
class LarkInputProcessor;
class ScreenEffectHost;

namespace events {
class Event;
}

class ScreenSystem : public screens::ScreenSystem, public WidgetScreenSystem {
public:
    ScreenSystem(Lark::WidgetManager* widget_manager, Lark::ResourceManager* resource_manager);
    ~ScreenSystem() override;

    Lark::WidgetManager* widget_manager() const noexcept override;
    Lark::ResourceManager* resource_manager() const noexcept;
    // The input processor registered with the widget manager, and its input state.
    LarkInputProcessor& input_processor() const noexcept;
    const Input& input() const noexcept;
    // The application's step time in seconds (0 without a host).
    float step_seconds() const;

    // Sets the application's cursor kind when it differs.
    void set_cursor(int kind) override;
    int cursor() const;
    // false remembers the current kind and sets kind 11; true sets the remembered kind again.
    // A second false while overridden keeps the first remembered kind.
    void override_cursor(bool restore);
    void switch_display_mode(bool windowed, bool accelerated);
    void set_custom_cursors(bool on);
    bool acceleration_switchable() const noexcept { return true; }
    bool effects_enabled() const noexcept { return true; }

    // Offers the event to every interested control (see the header comment); dropped while a
    // screen request is queued.
    void dispatch(events::Event& event);
    // The event being dispatched; null outside a dispatch.
    events::Event* current_event() const noexcept;

    // Tooltips: show one as the widget manager's popup near (x, y); close the held one when it
    // contains the point; on hover, find the tooltip under the cursor on the topmost screen.
    void show_tooltip(const boost::shared_ptr<Tooltip>& tooltip, int x, int y);
    void hide_tooltip_at(int x, int y);
    void update_tooltip(int x, int y);
    Control* current_tooltip() const;

    // The application's window procedure hands every message here after the engine handled it.
    void window_message(unsigned message, std::uintptr_t wparam, std::intptr_t lparam);

    // The optional change-screen effect; none by default (changes take effect at once).
    void set_change_effect(const std::shared_ptr<ChangeScreenEffect>& effect);
    const std::shared_ptr<ChangeScreenEffect>& change_effect() const noexcept;

    // Lays out every lark::BasicScreen on the stack again, from the bottom up.
    virtual void relayout_screens();

protected:
    void on_commands_processed() override;
    void on_pushed(screens::Screen* screen) override;
    void on_pushed_modal(screens::Screen* screen) override;
    void on_closed() override;
    void on_calculated() override;
    bool may_process() override;
    virtual void on_window_message(unsigned message, std::uintptr_t wparam, std::intptr_t lparam) {
        (void)message;
        (void)wparam;
        (void)lparam;
    }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::lark
