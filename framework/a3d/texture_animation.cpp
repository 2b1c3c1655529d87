#include "framework/a3d/texture_animation.h"

#include <cmath>

#include "framework/a3d/material.h"
#include "framework/a3d/object.h"

namespace ostra::lark::a3d {

std::int32_t TextureSequence::frame_at(float time) const {
    if (frame_count <= 1)
        return 0;
    const float quotient = std::trunc((time - start) / frame_time);
    if (!(std::fabs(quotient) < 2147483648.0f))
        return 0;
    std::int32_t i = static_cast<std::int32_t>(quotient);
    if (i < 0)
        i = -i;
    return i >= frame_count ? frame_count - 1 : i;
}

void TextureSequence::write(io::OStream& out) const {
    out.write_int32(std::uint32_t{0});
    g::detail::write_float(out, frame_time);
    g::detail::write_float(out, start);
    out.write_int32(frame_count);
}

void TextureSequence::read(io::IStream& in) {
    std::uint32_t version = 0;
    in.read_int32(version);
    g::detail::read_float(in, frame_time);
    g::detail::read_float(in, start);
    in.read_int32(frame_count);
}

std::int32_t TextureSwitcher::frame_at(float time) const {
    if (switch_keys.keys.empty() || frame_count <= 0)
        return 0;
    const std::int32_t value = switch_keys.value_at(time);
    if (value < 0)
        return 0;
    return value > frame_count - 1 ? frame_count - 1 : value;
}

void TextureSwitcher::write(io::OStream& out) const {
    io::write_byte(out, 1);
    g::detail::write_float(out, end);
    out.write_int32(static_cast<std::uint32_t>(names.size()));
    for (const std::string& n : names)
        out.write_string(n);
    switch_keys.write(out);
    out.write_int32(frame_count);
    g::detail::write_float(out, start);
}

void TextureSwitcher::read(io::IStream& in) {
    std::uint8_t version = 0;
    io::read_byte(in, version);
    g::detail::read_float(in, end);
    names.clear();
    std::uint32_t count = 0;
    if (!g::detail::read_vector_count(in, count))
        return;
    for (std::uint32_t i = 0; i < count && in; ++i) {
        std::string n;
        in.read_string(n);
        if (in)
            names.push_back(std::move(n));
    }
    switch_keys.read(in);
    in.read_int32(frame_count);
    if (version != 0)
        g::detail::read_float(in, start);
    else
        start = 0.0f;
}

void TextureAnimationController::apply(float time) {
    if (!enabled || !animation)
        return;
    const float local = compute_local_time(time);
    if (auto* map = dynamic_cast<Map*>(target))
        map->set_frame(animation->frame_at(local));
}

void TextureAnimationController::write(io::OStream& out) const {
    Controller::write(out);
    const char* name = animation ? animation->type_name() : names::kTextureSequence;
    g::detail::write_handle(out, animation, name);
}

void TextureAnimationController::read(io::IStream& in) {
    Controller::read(in);
    g::detail::read_handle(in, animation);
    if (animation) {
        range_start = animation->start_time();
        range_end = animation->end_time();
    }
}

template <class Track>
math::Matrix4 TextureTransformationBase<Track>::matrix_at(float t) const {
    auto value = [t](const Track& track, float fallback) {
        return track.keys.empty() ? fallback : track.value_at(t);
    };
    const float ou = value(u_offset, default_u_offset);
    const float ov = value(v_offset, default_v_offset);
    const float su = value(u_scale, default_u_scale);
    const float sv = value(v_scale, default_v_scale);
    const float a = value(angle, default_angle);
    math::Matrix4 m = identity_matrix();
    m.m[8] = -ou - 0.5f;
    m.m[9] = -ov - 0.5f;
    if (a != 0.0f) {
        const float c = std::cos(-a), s = std::sin(-a);
        for (int r = 0; r < 4; ++r) {
            const float m0 = m.m[4 * r], m1 = m.m[4 * r + 1];
            m.m[4 * r] = c * m0 - s * m1;
            m.m[4 * r + 1] = s * m0 + c * m1;
        }
    }
    if (su != 1.0f || sv != 1.0f) {
        for (int r = 0; r < 4; ++r) {
            m.m[4 * r] *= su;
            m.m[4 * r + 1] *= sv;
        }
    }
    m.m[8] += 0.5f;
    m.m[9] += 0.5f;
    return m;
}

template <class Track>
void TextureTransformationBase<Track>::apply(float time) {
    if (!enabled)
        return;
    texture_matrix = matrix_at(compute_local_time(time));
    if (auto* map = dynamic_cast<Map*>(target))
        map->set_matrix(texture_matrix);
}

template <class Track>
void TextureTransformationBase<Track>::write(io::OStream& out) const {
    Controller::write(out);
    for (const Track* track : {&u_offset, &v_offset, &u_scale, &v_scale, &angle})
        track->write(out);
    for (float value : {default_u_offset, default_v_offset, default_u_scale, default_v_scale, default_angle})
        g::detail::write_float(out, value);
}

template <class Track>
void TextureTransformationBase<Track>::read(io::IStream& in) {
    Controller::read(in);
    for (Track* track : {&u_offset, &v_offset, &u_scale, &v_scale, &angle})
        track->read(in);
    for (float* value :
         {&default_u_offset, &default_v_offset, &default_u_scale, &default_v_scale, &default_angle})
        g::detail::read_float(in, *value);
    constexpr bool linear = std::is_same_v<Track, g::LinearFloatTrack>;
    float start = 100000.0f, end = 0.0f;
    for (const Track* track : {&u_offset, &v_offset, &u_scale, &v_scale, &angle}) {
        if (linear && track->keys.empty())
            continue;
        start = std::fmin(start, track->begin_time);
        end = std::fmax(end, track->end_time);
    }
    track_start = range_start = start;
    track_end = range_end = end;
}

template class TextureTransformationBase<g::LinearFloatTrack>;
template class TextureTransformationBase<g::DiscreteFloatTrack>;

namespace {

int trunc_to_int(float value) {
    const float t = std::trunc(value);
    if (!(std::fabs(t) < 2147483648.0f))
        return 0;
    return static_cast<int>(t);
}

}  // namespace

void convert_old_sprite(Object& object, const g::DiscreteTransformationController& old) {
    object.type = 2;
    float min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    bool first = true;
    for (const MeshVertex& v : object.mesh.vertices) {
        if (first) {
            min_x = max_x = v.x;
            min_y = max_y = v.y;
            first = false;
        }
        min_x = std::fmin(min_x, v.x), max_x = std::fmax(max_x, v.x);
        min_y = std::fmin(min_y, v.y), max_y = std::fmax(max_y, v.y);
    }
    Map& map = object.material.map;
    std::shared_ptr<TextureAnimationController> c;
    std::shared_ptr<DiscreteTextureTransformationController> d;
    for (auto& entry : map.controllers()) {
        if (!c)
            c = std::dynamic_pointer_cast<TextureAnimationController>(entry);
        if (!d)
            d = std::dynamic_pointer_cast<DiscreteTextureTransformationController>(entry);
    }
    TextureSwitcher* s = c && c->animation ? dynamic_cast<TextureSwitcher*>(c->animation.get()) : nullptr;

    g::TransformationController& t = object.transformation;
    const math::Vector3F scale = t.default_scale;
    const float tx = t.base.m[12], ty = t.base.m[13];
    const float w = max_x - min_x, h = max_y - min_y;
    const float a = tx - min_x, b = ty - min_y;
    const float sign = scale.y > 0 ? 1.0f : (scale.y < 0 ? -1.0f : 0.0f);

    std::vector<TextureFrame> frames;
    std::vector<float> times;
    if (old.position) {
        const auto& positions = old.position->keys;
        auto scale_it = old.scale ? old.scale->keys.begin() : decltype(old.scale->keys.begin()){};
        const bool has_scales = static_cast<bool>(old.scale);
        for (const auto& key : positions) {
            math::Vector3F k{1, 1, 1};
            if (has_scales && scale_it != old.scale->keys.end()) {
                k = scale_it->value;
                ++scale_it;
            }
            TextureFrame frame;
            frame.width = trunc_to_int(k.x * w + 0.5f);
            frame.height = trunc_to_int(k.y * h + 0.5f);
            frame.x = -trunc_to_int(a - static_cast<float>(frame.width / 2) - key.value.x + 0.5f);
            frame.y = trunc_to_int((b - static_cast<float>(frame.height / 2) - key.value.y) * sign + 0.5f);
            if (c) {
                const std::int32_t index = s ? s->frame_at(key.time) : 0;
                if (index >= 0 && static_cast<std::size_t>(index) < map.frames.size())
                    frame.texture = map.frames[static_cast<std::size_t>(index)].texture;
            } else {
                frame.texture = map.name;
            }
            const math::Matrix4 m = d ? d->matrix_at(key.time) : identity_matrix();
            float corner0[4] = {0, 0, 1, 1}, corner1[4] = {1, 1, 1, 1};
            transform_vector4(corner0, m);
            transform_vector4(corner1, m);
            frame.left = corner0[0], frame.top = corner0[1];
            frame.right = corner1[0], frame.bottom = corner1[1];
            frames.push_back(std::move(frame));
            times.push_back(key.time);
        }
    }
    t.default_scale = {scale.x, scale.y, std::fabs(scale.y)};
    if (!c) {
        c = std::make_shared<TextureAnimationController>();
        map.add_controller(c);
    }
    if (!s) {
        s = new TextureSwitcher();
        c->animation = Ptr<TextureAnimation>(s);
    }
    c->range_start = old.range_start;
    c->range_end = old.range_end;
    c->mode = old.mode;
    s->switch_keys.keys.clear();
    for (std::size_t i = 0; i < times.size(); ++i)
        s->switch_keys.add_key({static_cast<std::int32_t>(i), times[i]});
    s->frame_count = static_cast<std::int32_t>(frames.size());
    map.frames = std::move(frames);
    if (d)
        map.remove_controller(d.get());
    const float half = 0.70710677f;  // sin and cos of a quarter of pi
    t.default_rotation = {half, 0, 0, half};
}

}  // namespace ostra::lark::a3d
