// One playing instance of a shared animation: its play position, placement (position, uniform
// scale, mirror, rotation about a pivot, attachment to a node of another instance), tint,
// draw-mode parameters, texture overrides and the sound instances it started.
//
//     ostra::lark::a3d::AnimationRender logo;
//     logo.set_animation(animation);
//     logo.set_position(400, 300);
//     logo.update(dt);      // once per update step
//     logo.draw(graphics);  // once per frame
//
// Main thread only; sounds go through the installed sound service.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "framework/a3d/animation.h"

namespace ostra::lark::a3d {

// The fade speed of sounds the instance starts and stops.
inline constexpr double kSoundFadeSpeed = 0.008;

class AnimationRender {
public:
    struct PlayingSound {
        std::weak_ptr<Animation::SoundInfo> info;
        int handle = 0;
    };

    float time = 0.0f;
    float x = 0.0f, y = 0.0f;
    float scale = 1.0f;
    int red = 255, green = 255, blue = 255, alpha = 255;
    bool mirrored = false;
    bool sounds_enabled = true;
    std::shared_ptr<Animation> animation_;
    AnimationRender* parent = nullptr;
    std::string parent_node_name;
    int draw_mode_override = -1;
    int draw_mode_filter = -1;
    float rotation = 0.0f;
    float pivot_x = 0.0f, pivot_y = 0.0f;
    std::vector<PlayingSound> playing_sounds;
    std::map<std::string, boost::shared_ptr<Lark::Image>> texture_overrides;

    AnimationRender() = default;
    AnimationRender(const AnimationRender&) = delete;
    AnimationRender& operator=(const AnimationRender&) = delete;
    // Fades out every sound it started.
    ~AnimationRender();

    const std::shared_ptr<Animation>& animation() const { return animation_; }
    void set_animation(std::shared_ptr<Animation> a) { animation_ = std::move(a); }
    bool has_animation() const { return static_cast<bool>(animation_); }
    void set_position(float px, float py) { x = px, y = py; }
    void set_color(int r, int g, int b, int a) { red = r, green = g, blue = b, alpha = a; }
    // The animation's length; 0 without animation.
    float play_time() const;
    // True without animation or once the time has passed the play time.
    bool is_finished() const;
    // Advances the time and starts and stops the sounds whose times fall in the step (wrapped
    // for a looped animation).
    void update(float dt);
    // Jumps: stops every sound, then restarts those that would be playing at t.
    void set_time(float t);
    // speed > 0 fades the sounds out; otherwise they stop at once. The list is emptied.
    void stop_sounds(double speed);
    // scale (x mirrored) x rotation about the pivot x move, then the parents' node placements.
    math::Matrix4 get_transformation() const;
    // Applies the texture overrides, then draws the animation at the time.
    void draw(Lark::Graphics& g);
    // The colour under the point of the animation (x mirrored with the instance); 0 for none.
    std::uint32_t hit_test(int px, int py);
};

}  // namespace ostra::lark::a3d
