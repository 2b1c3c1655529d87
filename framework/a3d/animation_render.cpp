/*
 * Moves one instance through its animation and keeps its sounds in step. update advances the clock
 * and starts the sounds that the step passes over, while set_time jumps and resumes sounds partway
 * through. Both record handles in playing_sounds, which stop_sounds silences and empties. Drawing
 * and hit testing use the current time without changing it.
 */
#include "framework/a3d/animation_render.h"

#include <cmath>

#include "base/foundation/profiler.h"
#include "platform/crt.h"

namespace ostra::lark::a3d {

namespace {

// Half-open, so a start that falls exactly between two steps belongs to the later step and is not
// triggered twice.
bool in_window(float s, float a, float b) {
    return a <= s && s < b;
}

}  // namespace

AnimationRender::~AnimationRender() {
    stop_sounds(kSoundFadeSpeed);
}

float AnimationRender::play_time() const {
    return animation_ ? animation_->play_time() : 0.0f;
}

bool AnimationRender::is_finished() const {
    // The time is not wrapped for a looped animation, so this also turns true there after the
    // first pass.
    return !animation_ || animation_->play_time() < time;
}

void AnimationRender::update(float dt) {
    ProfileScope scope("AnimationRender::update()");
    const float t0 = time;
    const float t1 = t0 + dt;
    time = t1;
    if (!animation_)
        return;
    // Two windows cover a step that crosses the loop point. With length 100, time 95 and dt 10
    // they are [95, 105) and [-5, 5), so starts at 98 and at 2 are both found. Without a crossing
    // the two windows coincide.
    float w1a = t0, w1b = t1, w2a = t0, w2b = t1;
    if (animation_->is_looped()) {
        const float length = animation_->play_time();
        if (length > 0 && length < t1) {
            const float a = std::fmod(t0, length);
            const float b = std::fmod(t1, length);
            w1a = a, w1b = a + dt;
            w2a = b - dt, w2b = b;
        }
    }
    SoundService& sounds = sound_service();
    for (const auto& info : animation_->sounds) {
        if (!in_window(info->start, w1a, w1b) && !in_window(info->start, w2a, w2b))
            continue;
        // A looping sound already in the list is not started a second time when the animation
        // comes round to its start again.
        bool already = false;
        for (const PlayingSound& playing : playing_sounds) {
            auto other = playing.info.lock();
            if (other && other->name == info->name && other->start == info->start && other->loop) {
                already = true;
                break;
            }
        }
        if (already || info->variants.empty())
            continue;
        const int pick = sounds.engine_random();
        // The random number may be negative, and widening it before negation keeps the smallest
        // int from overflowing. With 3 variants, -7 picks index 1.
        const auto& variant =
            info->variants[static_cast<std::size_t>((pick < 0 ? -static_cast<long long>(pick) : pick) %
                                                    static_cast<long long>(info->variants.size()))];
        const int handle = sounds.play_instance(variant->id, info->loop);
        if (info->fade_in)
            sounds.fade_in(handle, kSoundFadeSpeed);
        playing_sounds.push_back({info, handle});
    }
    for (const PlayingSound& playing : playing_sounds) {
        auto info = playing.info.lock();
        // A stop of 0 means that the sound has no stop time.
        if (info && info->stop != 0.0f &&
            (in_window(info->stop, w1a, w1b) || in_window(info->stop, w2a, w2b)))
            sounds.stop(playing.handle);
    }
}

void AnimationRender::set_time(float t) {
    time = t;
    stop_sounds(0);
    if (!animation_ || !sounds_enabled)
        return;
    SoundService& sounds = sound_service();
    for (const auto& info : animation_->sounds) {
        // A sound starting exactly at t is left to the next update, whose step begins at t.
        if (!(info->start < t) || info->variants.empty())
            continue;
        const auto& variant =
            info->variants[static_cast<std::size_t>(platform::rand()) % info->variants.size()];
        const float duration = sounds.duration(variant->id);
        // With start 1000 and duration 500, a jump to 1200 resumes the sound at position 200,
        // while a jump to 1600 skips it unless it loops.
        if (t < info->start + duration || info->loop) {
            const int handle = sounds.play_instance(variant->id, info->loop);
            sounds.set_position(handle, t - info->start);
            sounds.fade_in(handle, kSoundFadeSpeed);
            playing_sounds.push_back({info, handle});
        }
    }
}

void AnimationRender::stop_sounds(double speed) {
    SoundService& sounds = sound_service();
    for (const PlayingSound& playing : playing_sounds) {
        if (speed > 0)
            sounds.fade_out(playing.handle, true, speed);
        else
            sounds.stop(playing.handle);
    }
    playing_sounds.clear();
}

math::Matrix4 AnimationRender::get_transformation() const {
    ProfileScope scope("AnimationRender::get_transformation");
    math::Matrix4 m = diagonal(mirrored ? -scale : scale, scale, scale, 1);
    if (rotation != 0.0f) {
        // The pivot goes to the origin and back around the rotation. Scaling has already happened,
        // so the pivot is measured in scaled units.
        m = product(m, translation(-pivot_x, -pivot_y, 0));
        m = product(m, rotation_vector(0, 0, rotation));
        m = product(m, translation(pivot_x, pivot_y, 0));
    }
    m = product(m, translation(x, y, 0));
    std::string name = parent_node_name;
    // A chain of attachments ends at the first instance without a parent; a chain that comes
    // back on itself stops after as many steps as it could have distinct members.
    int steps = 0;
    // Each round uses the node name held by the child, evaluated at the parent's own time, and
    // then takes the parent's node name for the next round.
    for (const AnimationRender* node = parent; node && steps < 1024; node = node->parent, ++steps) {
        if (node->animation_)
            m = product(m, node->animation_->node_transformation(name, node->time));
        m = product(m, diagonal(node->scale, node->scale, node->scale, 1));
        m = product(m, translation(node->x, node->y, 0));
        name = node->parent_node_name;
    }
    return m;
}

void AnimationRender::draw(Lark::Graphics& g) {
    if (!animation_)
        return;
    // Other instances may share this animation with different overrides, so these are applied
    // again before each draw.
    for (const auto& [name, image] : texture_overrides)
        animation_->set_texture(name, image);
    animation_->render(g, get_transformation(), time, red, green, blue, alpha, draw_mode_override,
                       draw_mode_filter);
}

std::uint32_t AnimationRender::hit_test(int px, int py) {
    if (!animation_)
        return 0;
    // Only the mirroring is handled here. Position, scale and rotation are not undone, so the
    // caller passes a point relative to the animation.
    const float hx = static_cast<float>(mirrored ? -px : px);
    return animation_->get_pixel(hx, static_cast<float>(py), time, true, 1.0f);
}

}  // namespace ostra::lark::a3d
