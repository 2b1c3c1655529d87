// The small renderers of the scene: one moving, timed animation (`AnimationSpotRenderer`), one
// still image (`ImageRenderer`), and the particle renderers (`EffectRenderer` in the layer pass,
// `ParticlesRenderer` as a control over the scene that starts effects by skin path, spread over
// rectangles and delayed one after another).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <boost/shared_ptr.hpp>

#include "game/scene/basic_renderer.h"
#include "game/scene/geometry.h"

namespace Lark {
class Image;
}
namespace ostra::lark {
class Control;
class BasicStatic;
class ParticleSystem;
}  // namespace ostra::lark

namespace ostra::varnwick::gui {

// Tells whether the player wants effects (the application's setting); the renderers draw and
// start effects only while it answers true. Unset: effects are on.
void set_effects_enabled_source(std::function<bool()> source);
bool effects_enabled();

// An animation whose cels are its frames, centred on a point that moves with a velocity and an
// acceleration; it lives to - from seconds of playing time (for ever when looping) or until its
// finish condition holds.
class AnimationSpotRenderer : public BasicRenderer {
public:
    AnimationSpotRenderer(boost::shared_ptr<Lark::Image> animation, FloatPoint start, float rotation,
                          FloatPoint velocity, FloatPoint acceleration, float from, float to, bool additive,
                          int layer, bool loop, bool always_drawn);
    ~AnimationSpotRenderer() override;

    bool is_finished() override;
    void draw(Lark::Graphics& g) override;
    void draw_underlay(Lark::Graphics&) override {}
    void update(float dt) override;
    bool visible_when_paused() override { return false; }

    // Hides the last frame once the animation has stopped; without it the last frame stays until
    // the renderer ends.
    void set_hide_when_stopped(bool hide);
    FloatPoint position() const;
    float time_left() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One still image at a fixed top-left, optionally mirrored left to right.
class ImageRenderer : public BasicRenderer {
public:
    ImageRenderer(boost::shared_ptr<Lark::Image> image, int layer, int x, int y);
    ~ImageRenderer() override;

    void set_mirrored(bool mirrored) noexcept { mirrored_ = mirrored; }
    bool is_finished() override { return false; }
    void draw(Lark::Graphics& g) override;
    void draw_underlay(Lark::Graphics&) override {}
    void update(float) override {}
    bool visible_when_paused() override { return true; }

private:
    boost::shared_ptr<Lark::Image> image_;
    int x_, y_;
    bool mirrored_ = false;
};

// The particle effects of one particle system, drawn in the layer pass (layer 500). It offers no
// way to start an effect of its own.
class EffectRenderer : public BasicRenderer {
public:
    EffectRenderer();
    ~EffectRenderer() override;

    bool is_finished() override { return false; }
    void draw(Lark::Graphics& g) override;
    void draw_underlay(Lark::Graphics&) override {}
    void update(float dt) override;
    bool visible_when_paused() override { return true; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Particle effects started by skin path, drawn as a child control of the parent (layer 40002;
// nothing in the layer pass). A path's "rects" element may spread the effect over rectangles
// ("rect0", "rect1", ... as "x0;y0;x1;y1"), started a "delay" apart, one per update at most.
class ParticlesRenderer : public BasicRenderer {
public:
    // The parent may be null: then nothing shows the particles but draw_control.
    explicit ParticlesRenderer(ostra::lark::Control* parent);
    ~ParticlesRenderer() override;

    // At the language skin's position of the path.
    void start_effect(const std::string& path);
    void start_effect_at(const std::string& path, int x, int y);
    // Effects waiting for their delay.
    std::size_t pending_count() const;

    bool is_finished() override { return false; }
    void draw(Lark::Graphics&) override {}
    void draw_underlay(Lark::Graphics&) override {}
    void update(float dt) override;
    bool visible_when_paused() override { return false; }

    // What the control part draws: the particles.
    void draw_control(Lark::Graphics& g);
    const ostra::lark::ParticleSystem& particles() const;
    ostra::lark::ParticleSystem& particles();
    ostra::lark::BasicStatic* control() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::gui
