// One character of the shop scene (seller 500, assistants 505, customers 30 + place number): the
// character through its animation chooser, an optional extra spot on top (a customer's mood),
// its shadow ("root/subjects/shadow") under everything of its layer, and a balloon beside it
// listing the items it carries, shown only while it carries any. Finished once the character
// has left the game or no longer exists.
#pragma once

#include <memory>

#include "game/scene/basic_renderer.h"
#include "game/scene/subject_controllers.h"

#include <functional>

#include <boost/shared_ptr.hpp>

namespace ostra::lark {
class Control;
class BasicStatic;
class Tooltip;
}  // namespace ostra::lark
namespace ostra::varnwick::logic {
class Subject;
}

namespace ostra::varnwick::gui {

// Something drawn with a character and advanced with it (a customer's mood spot).
class SubjectExtraSpot {
public:
    virtual ~SubjectExtraSpot();
    virtual void update(float dt) = 0;
    virtual void draw(Lark::Graphics& g) = 0;
};

// The list of carried items shown in a character's balloon: its control and its update. The
// maker of the list calls `changed` after it rebuilt itself because the items changed.
struct SubjectBalloonContent {
    boost::shared_ptr<ostra::lark::Control> control;
    std::function<void(float dt)> update;
};
using SubjectBalloonContentFactory = std::function<SubjectBalloonContent(
    const std::shared_ptr<logic::Subject>& subject, std::function<void()> changed)>;
// Installed by the items balloon's code; without one the balloons stay empty and hidden.
void set_subject_balloon_content_factory(SubjectBalloonContentFactory factory);

// Where a tooltip's tail point lies from its top-left, given the tail length: (-a, 0) mirrored
// both ways, (-a, -h) mirrored horizontally only, (a - w, 0) vertically only, (a - w, -h) not.
IntPoint tooltip_anchor_offset(const ostra::lark::Tooltip& tooltip, int tail_length);

class SubjectRenderer : public BasicRenderer {
public:
    SubjectRenderer(int layer, ostra::lark::Control* parent, const std::shared_ptr<logic::Subject>& subject,
                    std::shared_ptr<SubjectAnimationActionController> controller);
    ~SubjectRenderer() override;

    // Adds the control part to the parent so the widget tree draws the character once more.
    void attach_to_parent();
    void set_extra_spot(std::shared_ptr<SubjectExtraSpot> spot);
    const std::shared_ptr<SubjectAnimationActionController>& animation_controller() const;
    IntRect frame_rect() const;

    // The items balloon: shown while the character carries items; its top-left and tail offset.
    ostra::lark::Tooltip& balloon() const;
    bool balloon_visible() const;
    IntPoint balloon_position() const;
    IntPoint tail_offset() const;
    // Called when the carried items changed (the balloon's content rebuilt itself).
    void on_balloon_content_changed();
    IntPoint shadow_position() const;

    bool is_finished() override;
    void draw(Lark::Graphics& g) override;
    void draw_underlay(Lark::Graphics& g) override;
    void update(float dt) override;
    bool visible_when_paused() override { return true; }

    void draw_control(Lark::Graphics& g) { draw(g); }
    ostra::lark::BasicStatic* control() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::gui
