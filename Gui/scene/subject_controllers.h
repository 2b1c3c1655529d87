// What the scene's renderers ask of a character's animation chooser (draws the current frame of
// the character) and of its movement controller (the places it will still walk to). The
// characters' own controllers implement these.
#pragma once

#include "Gui/scene/movable_text_renderer.h"

namespace Lark {
class Graphics;
}

namespace ostra::varnwick::gui {

struct SceneRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

class SubjectAnimationActionController {
public:
    virtual ~SubjectAnimationActionController();
    virtual void update(float dt) = 0;
    virtual void draw(Lark::Graphics& g) = 0;
    // The rectangle of the current frame.
    virtual SceneRect get_rect() const = 0;
};

class SubjectAnimationControllerBase {
public:
    virtual ~SubjectAnimationControllerBase();
    // The places still to walk to, the one being walked to first.
    virtual unsigned targets_count() const = 0;
    virtual SceneIntPoint target(unsigned i) const = 0;
};

}  // namespace ostra::varnwick::gui
