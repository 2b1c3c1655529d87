// The two controllers behind every character of the shop scene: the movement controller, which
// walks the character between cells of its obstacles grid, and the animation action controller,
// which picks and draws the character's animation from the movement. The scene's renderers and
// the desktop talk to them through these interfaces; SubjectAnimationWaveController
// (subject_animation_wave_controller.h) and the seller, assistant and customer action controllers
// (subject_animation_actions.h) implement them.
#pragma once

#include <functional>
#include <memory>

#include "game/scene/geometry.h"

namespace Lark {
class Graphics;
}

namespace ostra::varnwick::gui {

class SubjectAnimationControllerBase {
public:
    virtual ~SubjectAnimationControllerBase();
    // Pixels per second; 0 in the base.
    virtual float speed() const;
    virtual void set_speed(float speed);
    // Queues a walk to a scene point; `on_arrival` runs once the character gets there.
    virtual void move_to(IntPoint point, bool force, std::function<void()> on_arrival) = 0;
    // The places still to walk to, the one being walked to first.
    virtual unsigned targets_count() const;
    virtual IntPoint target(unsigned index) const = 0;
    virtual bool targets_empty() const = 0;
    virtual void set_direction(int direction);
    virtual void update(float dt) = 0;
    virtual void reset();
    virtual bool is_standing() const = 0;
    virtual bool is_moving() const = 0;
    // A SubjectAnimationDirectionId, kept from the last movement while standing.
    virtual int direction() const = 0;
    // The character's reference point in scene coordinates.
    virtual FloatPoint position() const = 0;
    virtual void draw_debug(Lark::Graphics& g);
};

class SubjectAnimationActionController {
public:
    SubjectAnimationActionController() = default;
    // The character's movement controller, held for the controller's whole life.
    explicit SubjectAnimationActionController(std::shared_ptr<SubjectAnimationControllerBase> movement)
        : movement_(std::move(movement)) {}
    virtual ~SubjectAnimationActionController();
    // Advances by dt seconds; callers update at least once before draw or get_rect.
    virtual void update(float dt) = 0;
    virtual void draw(Lark::Graphics& g) = 0;
    // The rectangle of the current frame.
    virtual IntRect get_rect() const = 0;

    const std::shared_ptr<SubjectAnimationControllerBase>& movement_controller() const noexcept {
        return movement_;
    }

private:
    std::shared_ptr<SubjectAnimationControllerBase> movement_;
};

}  // namespace ostra::varnwick::gui
