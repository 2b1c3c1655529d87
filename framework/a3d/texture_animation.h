// Texture animation and texture transformation of maps: which frame a map shows (a sequence at a
// fixed frame rate or a table of switch times) and the texture matrix from offset, scale and
// rotation tracks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/a3d/controller.h"
#include "framework/a3d/type_names.h"

namespace ostra::lark::a3d {

class TextureAnimation : public io::Object {
public:
    void write(io::OStream&) const override {}
    void read(io::IStream&) override {}
    virtual std::int32_t frame_at(float time) const = 0;
    virtual float start_time() const = 0;
    virtual float end_time() const = 0;
    virtual const char* type_name() const = 0;
};

class TextureSequence : public TextureAnimation {
public:
    std::int32_t frame_count = 0;
    float frame_time = 0.033f;
    float start = 0.0f;

    // Frames run from the start at the frame rate and stop at the last; a time before the start
    // runs them backwards from frame 0; a quotient no int holds gives frame 0.
    std::int32_t frame_at(float time) const override;
    float start_time() const override { return start; }
    float end_time() const override { return static_cast<float>(frame_count) * frame_time + start; }
    const char* type_name() const override { return names::kTextureSequence; }
    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;
};

class TextureSwitcher : public TextureAnimation {
public:
    std::vector<std::string> names;
    std::int32_t frame_count = 0;
    g::DiscreteIntTrack switch_keys;
    float end = 1.0e12f;
    float start = 0.0f;

    // The key in force, held to 0 .. frame count - 1; 0 without keys or frames.
    std::int32_t frame_at(float time) const override;
    float start_time() const override { return start; }
    float end_time() const override { return end; }
    const char* type_name() const override { return names::kTextureSwitcher; }
    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;
};

class TextureAnimationController : public g::Controller {
public:
    Ptr<TextureAnimation> animation;

    // Shows the animation's frame at the local time on the target map.
    void apply(float time) override;
    const char* type_name() const override { return names::kTextureAnimationController; }
    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;
};

template <class Track>
class TextureTransformationBase : public g::Controller {
public:
    Track u_offset, v_offset, u_scale, v_scale, angle;
    float default_u_offset = 0, default_v_offset = 0, default_u_scale = 1, default_v_scale = 1,
          default_angle = 0;
    float track_start = 0.0f;
    float track_end = 1.0f;
    math::Matrix4 texture_matrix = identity_matrix();

    // The texture matrix at the local time: move by -offset, rotate by -angle and scale about
    // the texture centre (0.5, 0.5).
    math::Matrix4 matrix_at(float local) const;
    void apply(float time) override;
    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;
};

class TextureTransformationController : public TextureTransformationBase<g::LinearFloatTrack> {
public:
    const char* type_name() const override { return names::kTextureTransformation; }
};
class DiscreteTextureTransformationController : public TextureTransformationBase<g::DiscreteFloatTrack> {
public:
    const char* type_name() const override { return names::kDiscreteTextureTransformation; }
};

}  // namespace ostra::lark::a3d
