// The expedition's cursor: an animation that follows the pointer instead of the system cursor and
// shows what a click would do ("hand-normal", "hand-take", "hand-put") or the toolbar item the
// player holds (its id). The animation of a name is the common-skin image at
// "root/expedition/cursors/<name>" with its "n_rows" and "play-time", looping, drawn with its
// "hot-spot" (a frame's pixel, the frame's centre when none is given) on the pointer. The pointer
// passes through the control; it never consumes an event. Main thread only.
//
//     ExpeditionCursorControl cursor(&game);
//     cursor.set_cursor("hand-take");      // the same name again does not restart it
//     cursor.set_position(pointer);        // the hot spot on the pointer
//     cursor.update(dt);
#pragma once

#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "framework/gui/statics.h"

namespace ostra::lark {
class AnimationSpot;
}

namespace ostra::varnwick::gui {

// The cursors of what a click would do: nothing in particular, take the item under the pointer,
// put the item held there.
inline const std::string kCursorNormal = "hand-normal";
inline const std::string kCursorTake = "hand-take";
inline const std::string kCursorPut = "hand-put";

class ExpeditionCursorControl : public ostra::lark::BasicStatic {
public:
    explicit ExpeditionCursorControl(ostra::lark::Control* parent);
    ~ExpeditionCursorControl() override;

    // Pointer moves only; the event is never consumed.
    ostra::lark::EventInterest wants_event(const ostra::lark::events::Event& event) override;
    ostra::lark::EventHandled handle_event(const ostra::lark::events::Event& event) override;
    void on_draw(Lark::Graphics* g) override;

    // A new looping animation from time 0 unless the name is the current one. A name without an
    // image leaves no animation (nothing is drawn) but still becomes current.
    void set_cursor(const std::string& name);
    void update(float dt);
    // Places the animation's hot spot on the point.
    void set_cursor_position(const ostra::lark::Point& point);

    const std::string& cursor_name() const noexcept;
    // Null before the first set_cursor or for a name without an image.
    const boost::shared_ptr<ostra::lark::AnimationSpot>& animation() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::gui
