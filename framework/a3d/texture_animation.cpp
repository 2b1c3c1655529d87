/*
 * Chooses the frame a map shows and builds the matrix that transforms its texture. On apply, an
 * enabled controller converts the given time to local time, evaluates its animation or tracks, and
 * passes the result on if its target is a Map. Fields are stored by position, so each read must
 * follow the order of its write. Reading also sets the controller's time range from the loaded
 * data.
 */
#include "framework/a3d/texture_animation.h"

#include <cmath>

#include "framework/a3d/map.h"

namespace ostra::lark::a3d {

std::int32_t TextureSequence::frame_at(float time) const {
    if (frame_count <= 1)
        return 0;
    // With start 1, frame_time 0.5 and 4 frames, time 2.2 gives 2.4 and frame 2, time 0.2 gives
    // -1.6 and frame 1, and time 9 gives 16, held to frame 3.
    const float quotient = std::trunc((time - start) / frame_time);
    // Written as a negated test so that NaN, as from 0/0 with a zero frame_time, is caught too.
    // The bound keeps the cast defined and excludes the lowest int, whose negation would overflow.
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
    // With 3 frames, a key value of -1 shows frame 0 and a value of 5 shows frame 2.
    if (value < 0)
        return 0;
    return value > frame_count - 1 ? frame_count - 1 : value;
}

void TextureSwitcher::write(io::OStream& out) const {
    // Version 1 means that start follows at the end of the record; read depends on this byte to
    // know whether to look for it.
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
    // On a rejected count the names stay empty, and the keys, frame count and start keep their
    // earlier values.
    if (!g::detail::read_vector_count(in, count))
        return;
    // Testing the stream in the loop ends it early on a cut file, whatever the count says, and a
    // name that failed to read is not added.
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
    // A null animation has no type to ask, so the sequence name is passed in its place.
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
    // A track without keys yields its default, so each of the five values can be animated or
    // constant independently.
    auto value = [t](const Track& track, float fallback) {
        return track.keys.empty() ? fallback : track.value_at(t);
    };
    const float ou = value(u_offset, default_u_offset);
    const float ov = value(v_offset, default_v_offset);
    const float su = value(u_scale, default_u_scale);
    const float sv = value(v_scale, default_v_scale);
    const float a = value(angle, default_angle);
    math::Matrix4 m = identity_matrix();
    // Elements 8 and 9 hold the translation. Subtracting 0.5 puts the texture centre at the origin
    // for the rotation and scale, and the last step moves it back. With u scale 2 and no offset or
    // angle, element 8 goes -0.5, -1, -0.5, so u becomes 2u - 0.5 and 0.5 stays put.
    m.m[8] = -ou - 0.5f;
    m.m[9] = -ov - 0.5f;
    if (a != 0.0f) {
        const float c = std::cos(-a), s = std::sin(-a);
        for (int r = 0; r < 4; ++r) {
            // Both old values are copied first because the second result still needs the first
            // element after it is overwritten.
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
        // Empty linear tracks are left out so their times do not widen the range; discrete tracks
        // count even when empty.
        if (linear && track->keys.empty())
            continue;
        start = std::fmin(start, track->begin_time);
        end = std::fmax(end, track->end_time);
    }
    track_start = range_start = start;
    track_end = range_end = end;
}

// The member templates are defined in this source file, so a further track type needs its own
// instantiation here to link.
template class TextureTransformationBase<g::LinearFloatTrack>;
template class TextureTransformationBase<g::DiscreteFloatTrack>;

}  // namespace ostra::lark::a3d
