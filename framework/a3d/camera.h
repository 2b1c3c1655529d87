// Cameras and fog of an animation. A camera follows its transformation track and gives a view
// and a projection matrix at every time; the fog is a colour and a density handed to the drawing
// context while the animation draws.
#pragma once

#include "framework/a3d/controller.h"
#include "framework/a3d/type_names.h"

namespace ostra::lark::a3d {

class Camera : public g::ControlledObj {
public:
    g::TransformationController transformation;
    math::Matrix4 combined = identity_matrix();
    math::Matrix4 view = identity_matrix();
    math::Matrix4 projection = identity_matrix();
    float viewport[4] = {0, 0, 0, 0};  // left, top, right, bottom
    float fov = 0;
    float second_fov = 0;
    float near_plane = 0;
    float far_plane = 0;
    bool orthographic = false;

    void set_fov(float value) {
        fov = value;
        second_fov = 0.67f * value;
    }
    // Recomputes the matrices for the time. A degenerate viewport or depth range gives the
    // identity projection rather than a division by zero.
    void set_time(float t) override;
    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;
};

class Fog : public g::ControlledObj {
public:
    float density = 0;
    std::int32_t red = 0, green = 0, blue = 0, alpha = 255;
    bool enabled = false;

    void set_density(float value) { density = value; }
    void set_color(RgbaF color);
    void set_enabled(bool value) { enabled = value; }
    // The fog record (read by the animation for files of version 7 and later).
    void read_record(io::IStream& in);
    void write_record(io::OStream& out) const;
    // 0xAARRGGBB.
    std::uint32_t packed_color() const;
};

}  // namespace ostra::lark::a3d
