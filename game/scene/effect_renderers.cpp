/*
 * Plays a moving animation for a limited time and draws still images, both as renderers of a
 * layer. AnimationSpotRenderer sets up its spot once in the constructor; update then moves the
 * centre, places the spot around it and advances the frames, while is_finished watches the time
 * left and the finish condition. Drawing also depends on a process-wide switch that is asked anew
 * on each draw.
 */
#include "game/scene/effect_renderers.h"

#include <limits>

#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "framework/gui/animation_spot.h"

namespace ostra::varnwick::gui {

namespace {
// Being local to the function, the source is built on first use, so it can be set or asked even
// during static initialisation.
std::function<bool()>& effects_source() {
    static std::function<bool()> source;
    return source;
}
}  // namespace

void set_effects_enabled_source(std::function<bool()> source) {
    effects_source() = std::move(source);
}
bool effects_enabled() {
    return effects_source() ? effects_source()() : true;
}

// The position is the animation's centre; the spot wants the top-left, hence the half size taken
// off wherever it is placed.
struct AnimationSpotRenderer::Impl {
    boost::shared_ptr<Lark::Image> animation;
    ostra::lark::AnimationSpot spot;
    FloatPoint position, half_size, velocity, acceleration;
    float time_left = 0.0f;
    bool always_drawn = false;
    float from = 0.0f, to = 0.0f;
};

AnimationSpotRenderer::AnimationSpotRenderer(boost::shared_ptr<Lark::Image> animation, FloatPoint start,
                                             float rotation, FloatPoint velocity, FloatPoint acceleration,
                                             float from, float to, bool additive, int layer, bool loop,
                                             bool always_drawn)
    : BasicRenderer(layer), impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.animation = std::move(animation);
    d.position = start;
    d.velocity = velocity;
    d.acceleration = acceleration;
    d.always_drawn = always_drawn;
    d.from = from;
    d.to = to;
    // From 0.5 to 2 gives 1.5 seconds; a negative start lengthens the life, as -1 to 2 gives 3.
    d.time_left = to - from;
    d.spot.set_animation(d.animation);
    d.spot.set_loop(false);
    d.spot.set_play_time(to);
    d.spot.seek(from);
    d.spot.set_angle(rotation);
    // A renderer outliving its animation (a negative `from`, or an owner waiting for its finish
    // condition) keeps showing the last frame unless the owner asks to hide it.
    d.spot.set_hide_when_stopped(false);
    if (loop) {
        d.spot.set_loop(true);
        // Taking dt off infinity leaves infinity, so only the finish condition can end a looping
        // renderer.
        d.time_left = std::numeric_limits<float>::infinity();
    }
    if (additive)
        d.spot.set_additive(true);
    // Playing starts over at time 0: `from` only shortens the renderer's life.
    d.spot.play();
    if (d.animation)
        d.half_size = {d.animation->GetCelWidth() * 0.5f, d.animation->GetCelHeight() * 0.5f};
    d.spot.set_exact_position(d.position.x - d.half_size.x, d.position.y - d.half_size.y);
}

AnimationSpotRenderer::~AnimationSpotRenderer() = default;

bool AnimationSpotRenderer::is_finished() {
    return impl_->time_left <= 0.0f || finish_condition_met();
}

void AnimationSpotRenderer::draw(Lark::Graphics& g) {
    // Only drawing is skipped when effects are off; update keeps counting, so the renderer ends at
    // the same time either way.
    if (impl_->always_drawn || effects_enabled())
        impl_->spot.draw(&g);
}

void AnimationSpotRenderer::update(float dt) {
    Impl& d = *impl_;
    // Once the spot has stopped, movement and countdown both stand still; a renderer with time
    // left then ends only through its finish condition.
    if (!d.spot.is_playing())
        return;
    d.time_left -= dt;
    // Velocity changes before position: from rest, an acceleration of 100 over 0.1 seconds gives a
    // velocity of 10 and a move of 1 in the same step.
    d.velocity.x += d.acceleration.x * dt;
    d.velocity.y += d.acceleration.y * dt;
    d.position.x += d.velocity.x * dt;
    d.position.y += d.velocity.y * dt;
    d.spot.set_exact_position(d.position.x - d.half_size.x, d.position.y - d.half_size.y);
    d.spot.update(dt);
}

void AnimationSpotRenderer::set_hide_when_stopped(bool hide) {
    impl_->spot.set_hide_when_stopped(hide);
}
FloatPoint AnimationSpotRenderer::position() const {
    return impl_->position;
}
float AnimationSpotRenderer::time_left() const {
    return impl_->time_left;
}

ImageRenderer::ImageRenderer(boost::shared_ptr<Lark::Image> image, int layer, int x, int y)
    : BasicRenderer(layer), image_(std::move(image)), x_(x), y_(y) {}

ImageRenderer::~ImageRenderer() = default;

void ImageRenderer::draw(Lark::Graphics& g) {
    if (!image_)
        return;
    if (mirrored_)
        g.DrawImageMirror(image_.get(), x_, y_);
    else
        g.DrawImage(image_.get(), x_, y_);
}

}  // namespace ostra::varnwick::gui
