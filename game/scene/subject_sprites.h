// SubjectSprites: the frame-strip animations of one character of the shop scene (the seller, an
// assistant or a customer kind), each under its animation name ("stand-up", "move-down-left").
// The images come from the common skin's pattern "root/game/subject" "path" with
// "%subject-kind%" and "%action-direction%" substituted; each is a vertical strip of "n_rows"
// frames played at 15 frames per second, drawn at the character's position plus the
// animation's "offset", repeating when "loop" is set (keys under base path + "/" + name).
//
//     SubjectSprites sprites("root/game/seller", "seller");
//     sprites.add_action("stand-down");
//     each frame: sprites.set_position(p); sprites.set_action("stand-down"); sprites.update(dt);
//     sprites.draw(g);
//
// Only the current animation advances and draws; the others keep their time until they are
// current again. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "framework/gui/animation_spot.h"
#include "game/scene/subject_controllers.h"

namespace ostra::varnwick::gui {

// The spot of every character animation.
class CustomerAnimationSpot : public ostra::lark::AnimationSpot {};

class SubjectSprites {
public:
    SubjectSprites(const std::string& base_path, const std::string& subject_kind);
    ~SubjectSprites();
    SubjectSprites(const SubjectSprites&) = delete;
    SubjectSprites& operator=(const SubjectSprites&) = delete;

    // Makes the animation's spot and starts it, replacing an earlier spot of that name. A
    // missing image is a runtime error.
    void add_action(const std::string& name);
    // Restarts the named animation; a name without a spot is a runtime error.
    void play(const std::string& name);
    // Makes the animation current without restarting it.
    void set_action(const std::string& name);
    const std::string& action() const;
    // Truncated toward zero.
    void set_position(ostra::math::Point2<float> position);
    // Moves the current spot to position + its offset and advances it. Nothing when the current
    // name has no spot.
    void update(float dt);
    void draw(Lark::Graphics& g);
    // The current spot's rectangle; empty at the position when the current name has no spot.
    IntRect get_rect() const;

    // The spot of a name, null when there is none.
    CustomerAnimationSpot* spot(const std::string& name) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::gui
