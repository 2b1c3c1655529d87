/*
 * Turns a camera's placement and lens values into matrices, and reads and writes cameras and fog
 * as binary records. set_time runs the attached controllers first, since they may change the
 * fields from which the matrices are then built. Each reader takes its fields in the order in
 * which the matching writer puts them, so the two must be changed together.
 */
#include "framework/a3d/camera.h"

namespace ostra::lark::a3d {

void Camera::set_time(float t) {
    apply_controllers(t, this);
    const math::Matrix4 placement = transformation.evaluate(t);
    // The camera sits at its local origin, looks along negative y and has z up. An identity
    // placement gives eye (0, 0, 0), target (0, -1, 0) and up (0, 0, 1).
    const math::Vector3F eye = transform_point({0, 0, 0}, placement);
    const math::Vector3F target = transform_point({0, -1, 0}, placement);
    math::Vector3F up = transform_point({0, 0, 1}, placement);
    // Subtracting the eye removes the translation, which a direction must not carry.
    up = {up.x - eye.x, up.y - eye.y, up.z - eye.z};
    view = look_at(eye, target, up);
    const float width = viewport[2] - viewport[0];
    const float height = viewport[3] - viewport[1];
    if (orthographic) {
        projection = orthographic_matrix(near_plane, far_plane, width, height);
    } else {
        projection =
            height != 0.0f ? perspective(near_plane, far_plane, fov, width / height) : identity_matrix();
    }
    combined =
        product(product(view, projection), viewport_matrix(viewport[0], viewport[1], width, height, 0, 1));
}

void Camera::write(io::OStream& out) const {
    io::write_byte(out, 1);
    write_controllers(out);
    transformation.write(out);
    out.write_raw(viewport, sizeof viewport);
    const float values[4] = {fov, second_fov, near_plane, far_plane};
    out.write_raw(values, sizeof values);
    io::write_byte(out, orthographic ? 1 : 0);
}

void Camera::read(io::IStream& in) {
    std::int8_t version = 0;
    io::read_byte(in, version);
    if (!in)
        return;
    read_controllers(in);
    transformation.read(in);
    // Reading into locals keeps the viewport and lens values intact when the record is cut short,
    // although controllers and transformation may have changed by then.
    float rect[4] = {0, 0, 0, 0};
    in.read_raw(rect, sizeof rect);
    float values[4] = {0, 0, 0, 0};
    in.read_raw(values, sizeof values);
    if (!in)
        return;
    for (int i = 0; i < 4; ++i)
        viewport[i] = rect[i];
    fov = values[0], second_fov = values[1], near_plane = values[2], far_plane = values[3];
    // Version 0 has no projection byte, so the flag keeps its present value.
    if (version > 0) {
        std::uint8_t flag = 0;
        io::read_byte(in, flag);
        if (in)
            orthographic = flag != 0;
    }
}

void Fog::set_color(RgbaF color) {
    red = unit_to_byte(color.r);
    green = unit_to_byte(color.g);
    blue = unit_to_byte(color.b);
    // The alpha of the given colour is ignored.
    alpha = 255;
}

std::uint32_t Fog::packed_color() const {
    // Masking keeps a channel inside its own byte: a red of 256 becomes 0 instead of spilling into
    // alpha.
    return (static_cast<std::uint32_t>(alpha & 0xFF) << 24) | (static_cast<std::uint32_t>(red & 0xFF) << 16) |
           (static_cast<std::uint32_t>(green & 0xFF) << 8) | static_cast<std::uint32_t>(blue & 0xFF);
}

void Fog::read_record(io::IStream& in) {
    // The version is read only to move past it, as its value selects no other layout.
    std::int32_t version = 0;
    in.read_int32(version);
    if (!in)
        return;
    read_controllers(in);
    std::uint8_t flag = 0;
    io::read_byte(in, flag);
    float d = 0;
    g::detail::read_float(in, d);
    std::uint32_t color = 0;
    in.read_int32(color);
    if (!in)
        return;
    enabled = flag != 0;
    density = d;
    alpha = static_cast<std::int32_t>(color >> 24);
    red = static_cast<std::int32_t>((color >> 16) & 0xFF);
    green = static_cast<std::int32_t>((color >> 8) & 0xFF);
    blue = static_cast<std::int32_t>(color & 0xFF);
}

void Fog::write_record(io::OStream& out) const {
    out.write_int32(std::int32_t{0});
    write_controllers(out);
    io::write_byte(out, enabled ? 1 : 0);
    g::detail::write_float(out, density);
    out.write_int32(packed_color());
}

}  // namespace ostra::lark::a3d
