// The input processor the GUI screen system registers with the widget manager: every input call
// the widgets got is turned into the maker's event objects (left press, double click, wheel,
// cursor move, key press, character...) and handed to its receiver, the GUI screen system, which
// dispatches them over the controls of the screens; a resting cursor shows the tooltip under it,
// a moving one closes a tooltip it moves onto.
//
// While the visual property-holders overlay is editing, the processor does nothing. Main thread
// only.
#pragma once

#include "engine/widgets/WidgetManager.h"
#include "framework/gui/events.h"

namespace ostra::lark {

// What the processor hands on: the events it built and the cursor positions for the tooltips.
// The GUI screen system (lark_screen_system.h) implements it.
class InputReceiver {
public:
    // Offers the event to the interested controls.
    virtual void dispatch(events::Event& event) = 0;
    // Closes the tooltip shown when it contains the point.
    virtual void hide_tooltip_at(int x, int y) = 0;
    // The cursor rests at the point: shows the tooltip under it, or none.
    virtual void update_tooltip(int x, int y) = 0;

protected:
    ~InputReceiver() = default;
};

class LarkInputProcessor : public Lark::InputProcessorBase {
public:
    explicit LarkInputProcessor(InputReceiver* receiver);

    void MouseMoved(int x, int y) override;
    void MousePressed(int x, int y, int click_code) override;
    void MouseReleased(int x, int y, int click_code) override;
    void MouseWheel(int notches) override;
    void MouseHover(int x, int y) override;
    void MouseLeftWindow() override;
    void KeyReleased(int key) override;
    void KeyPressed(int key) override;
    void KeyChar(wchar_t c) override;

    const Input& input() const noexcept { return input_; }
    Input& input() noexcept { return input_; }

private:
    InputReceiver* receiver_;
    Input input_;
    EventBuilder builder_{&input_};
};

}  // namespace ostra::lark
