// A screen of the stack shown through a root control: what the root control (ScreenControl), the
// inactive-screen drawer, the change effect and the pictures of screens ask of a screen. It adds
// to the stack's screen the root control, the skin path and the hooks the root control hands its
// unhandled input and its drawing to. lark::BasicScreen (lark_basic_screen.h) is the skin-built one.
//
// Failures: control() throws std::logic_error when there is no root control. Main thread only.
#pragma once

#include <string>

#include "framework/screens/screen_system.h"

namespace Lark {
class Graphics;
}

namespace ostra::lark {

class Control;

class RootedScreen : public screens::Screen {
public:
    // The root control; throws std::logic_error "There is no control installed." without one.
    virtual Control& control() const = 0;
    virtual bool has_control() const noexcept = 0;
    virtual const std::string& skin_path() const noexcept = 0;

    // Called by the root control for unhandled Escape, Enter and background clicks on the
    // active top screen, after it drew the background, and when the cursor moves over it.
    virtual void on_escape() {}
    virtual void on_enter() {}
    virtual void on_background_click() {}
    virtual void on_draw(Lark::Graphics& g) { (void)g; }
    // Called by the root control after on_draw while the draw record is on (DrawRecord.h): the
    // screen adds to the record what its controls' and texts' entries leave out.
    virtual void record_drawing(Lark::Graphics& g) { (void)g; }
    virtual void on_cursor_move(int x, int y) {
        (void)x;
        (void)y;
    }
};

}  // namespace ostra::lark
