/*
 * Implements controllers that change an object over time, the lists that hold them, and their
 * binary form. apply_controllers hands a time to each live controller; a transformation controller
 * maps it to its local time, evaluates its tracks and leaves the result in matrix. The readers
 * accept several layouts, stepping back when the value read proves to be data and not a tag.
 * Controllers read from one stream are recorded in a side table of that stream, so lists that
 * refer to the same object share one owner.
 */
#include "framework/a3d/controller.h"

#include <cmath>
#include <map>

#include "base/foundation/factory.h"
#include "framework/a3d/type_names.h"

namespace ostra::g {

namespace detail {

// Gives back bytes that were read as a possible tag, so that they can be read again as data.
// Nothing moves when the stream has failed, has no buffer or stands fewer than count bytes from
// its start.
void step_back(io::IStream& in, int count) {
    if (!in.good() || !in.buffer())
        return;
    const std::int64_t at = in.tell();
    if (at >= count)
        in.seek(at - count);
}

// Interpolates between two unit quaternions along the shorter arc. A quaternion and its negative
// are the same rotation, so b is negated when the dot product is below 0. For perpendicular inputs
// and f = 0.5, theta is a quarter turn and both weights are about 0.707.
math::QuaternionF slerp(const math::QuaternionF& a, math::QuaternionF b, float f) {
    float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (c < 0) {
        c = -c;
        b = {-b.x, -b.y, -b.z, -b.w};
    }
    float ka, kb;
    // For nearly equal inputs the sine approaches 0 and the division would lose precision or fail.
    // From a cosine of about 0.99 upwards linear weights are used, which leave the result slightly
    // shorter than unit length between the ends.
    if (1.0f - c > 0.01f) {
        const float theta = std::acos(std::fmin(c, 1.0f));
        const float s = std::sin(theta);
        ka = std::sin((1 - f) * theta) / s;
        kb = std::sin(f * theta) / s;
    } else {
        ka = 1 - f;
        kb = f;
    }
    return {ka * a.x + kb * b.x, ka * a.y + kb * b.y, ka * a.z + kb * b.z, ka * a.w + kb * b.w};
}

void read_float(io::IStream& in, float& value) {
    in.read_raw(&value, 4);
}
void write_float(io::OStream& out, float value) {
    out.write_raw(&value, 4);
}
void read_matrix(io::IStream& in, math::Matrix4& m) {
    // The copy takes a partial read, so m changes only when the whole matrix has arrived.
    math::Matrix4 read = m;
    in.read_raw(read.m, sizeof read.m);
    if (in)
        m = read;
}
void write_matrix(io::OStream& out, const math::Matrix4& m) {
    out.write_raw(m.m, sizeof m.m);
}

// Reads a count that may be preceded by the marker -2. Stored values of 5, or of -2 and then 5,
// both give 5, while any other negative value, or a second -2, fails. On failure count is left
// untouched.
bool read_vector_count(io::IStream& in, std::uint32_t& count) {
    std::int32_t stored = 0;
    in.read_int32(stored);
    if (!in)
        return false;
    if (stored == -2) {
        in.read_int32(stored);
        if (!in)
            return false;
    }
    if (stored < 0)
        return false;
    count = static_cast<std::uint32_t>(stored);
    return true;
}

}  // namespace detail

// The copy starts without a target because it is not yet in any object's list; add_controller sets
// the target.
Controller::Controller(const Controller& other)
    : io::Object(),
      target(nullptr),
      enabled(other.enabled),
      expired(other.expired),
      mode(other.mode),
      range_start(other.range_start),
      range_end(other.range_end),
      time_offset(other.time_offset),
      speed(other.speed),
      local_time(other.local_time) {}

// The target is deliberately not assigned, so a controller keeps the owner it is attached to while
// taking over the other's settings.
Controller& Controller::operator=(const Controller& other) {
    enabled = other.enabled;
    expired = other.expired;
    mode = other.mode;
    range_start = other.range_start;
    range_end = other.range_end;
    time_offset = other.time_offset;
    speed = other.speed;
    local_time = other.local_time;
    return *this;
}

// The kControllerTag2 layout is the only one written; read also accepts the shorter ones.
void Controller::write(io::OStream& out) const {
    io::write_int16(out, static_cast<std::int16_t>(kControllerTag2));
    io::write_byte(out, enabled ? 1 : 0);
    io::write_byte(out, expired ? 1 : 0);
    out.write_int32(std::int32_t{0});  // the reserved object reference, empty
    out.write_int32(mode);
    detail::write_float(out, range_start);
    detail::write_float(out, range_end);
    detail::write_float(out, time_offset);
    detail::write_float(out, speed);
}

void Controller::read(io::IStream& in) {
    target = nullptr;
    std::uint16_t version = 0;
    io::read_int16(in, version);
    if (!in)
        return;
    // A value below the lowest tag is the first half of an untagged record's 32-bit flag. The two
    // bytes go back, and the record is read in the kControllerTag0 layout.
    if (version < kControllerTag0) {
        detail::step_back(in, 2);
        version = kControllerTag0;
    }
    if (version == kControllerTag0) {
        // This layout ends after the flag and the object reference, so range, mode, speed and
        // offset keep the values they had.
        std::int32_t flag = 0;
        in.read_int32(flag);
        if (!in)
            return;
        enabled = flag != 0;
        bool created = false;
        // The reference has to be read to reach whatever follows it. Nothing here uses the object,
        // so a newly created one is handed to the registry, which then keeps it.
        io::Object* reserved = in.read_object(nullptr, created);
        if (reserved && created)
            in.boost_registry().keep_orphan(reserved);
        return;
    }
    std::uint8_t byte = 0;
    io::read_byte(in, byte);
    if (!in)
        return;
    enabled = byte != 0;
    if (version == kControllerTag1) {
        // This layout has no expired byte, so the flag is set explicitly.
        expired = false;
    } else {
        io::read_byte(in, byte);
        if (!in)
            return;
        expired = byte != 0;
    }
    bool created = false;
    io::Object* reserved = in.read_object(nullptr, created);
    if (reserved && created)
        in.boost_registry().keep_orphan(reserved);
    in.read_int32(mode);
    detail::read_float(in, range_start);
    detail::read_float(in, range_end);
    detail::read_float(in, time_offset);
    detail::read_float(in, speed);
}

// Scales and shifts an outer time, then brings it into the range. Mode 1 repeats the range, other
// non-zero modes run it forwards and backwards in turn, and mode 0 clamps, as does any mode when
// the range end is infinite. A disabled controller returns the last local time unchanged.
float Controller::compute_local_time(float t) {
    if (!enabled)
        return local_time;
    const float l = t * speed + time_offset;
    local_time = l;
    if (mode != 0 && range_end != kInfinity) {
        const float length = range_end - range_start;
        // Written as a negation so that a NaN length is caught along with an empty or reversed
        // range, before the division below.
        if (!(length > 0)) {
            local_time = range_start;
        } else {
            // With range 0 to 10 and l = 13, k is 1 and f is 0.3: mode 1 gives 3 and the
            // alternating modes give 7. Because floor rounds down, l = -3 gives k = -1 and f =
            // 0.7, hence 7 and 3.
            const float c = (l - range_start) / length;
            const float k = std::floor(c);
            const float f = c - k;
            bool odd = false;
            if (mode != 1 && std::isfinite(k))
                odd = std::fmod(std::fabs(k), 2.0f) == 1.0f;
            if (mode == 1 || !odd)
                local_time = range_start + f * length;
            else
                local_time = range_end - f * length;
        }
    } else {
        if (l < range_start)
            local_time = range_start;
        if (local_time > range_end)
            local_time = range_end;
    }
    return local_time;
}

// ---- controller lists

namespace {

// Per stream: the controllers read as list entries, so that a later reference to the same object
// shares the owner instead of taking it a second time, and every handle read, so that nothing the
// stream made is freed while the stream may still hand it out.
struct ReadState {
    std::map<const io::Object*, std::shared_ptr<Controller>> controllers;
    std::vector<std::shared_ptr<void>> kept;
};

// Creates the state at first use and leaves it with the stream. The cast holds only while slot 1
// of the side table is used for nothing but ReadState.
ReadState& read_state(io::IStream& in) {
    std::shared_ptr<void>& slot = in.side_table(1);
    if (!slot)
        slot = std::make_shared<ReadState>();
    return *static_cast<ReadState*>(slot.get());
}

}  // namespace

void detail::keep_until_stream_ends(io::IStream& in, std::shared_ptr<void> holder) {
    read_state(in).kept.push_back(std::move(holder));
}

namespace {

// Copies a controller through the factory registered for its type name, which preserves the
// concrete type behind the base pointer. If the copy constructor throws, the raw storage is
// released before the exception goes on.
std::shared_ptr<Controller> duplicate(const std::shared_ptr<Controller>& source) {
    const char* name = source->type_name();
    AbstractFactory* factory = name ? find_factory(name) : nullptr;
    if (!factory)
        return source;  // nothing can copy it: the copy shares it
    void* storage = factory->allocate_obj();
    if (!storage)
        return source;
    try {
        factory->uninitialized_copy(storage, source.get());
    } catch (...) {
        ::operator delete(storage);
        throw;
    }
    // The cast relies on the Controller part lying at the very start of the allocated object.
    return std::shared_ptr<Controller>(static_cast<Controller*>(storage));
}

}  // namespace

// Each distinct controller is duplicated once and then reused, so sharing within the list
// survives: A, B, A becomes A', B', A'. Empty entries keep their places.
ControlledObjMixin::ControlledObjMixin(const ControlledObjMixin& other, ControlledObj* owner) {
    std::map<const Controller*, std::shared_ptr<Controller>> copied;
    for (const auto& entry : other.controllers_) {
        if (!entry) {
            controllers_.emplace_back();
            continue;
        }
        auto& copy = copied[entry.get()];
        if (!copy)
            copy = duplicate(entry);
        add_controller(copy, owner);
    }
}

ControlledObjMixin::~ControlledObjMixin() = default;

// Removes the first match only, so a controller listed twice needs two calls. An unknown pointer
// changes nothing.
void ControlledObjMixin::remove_controller(const Controller* controller) {
    for (auto it = controllers_.begin(); it != controllers_.end(); ++it) {
        if (it->get() == controller) {
            controllers_.erase(it);
            return;
        }
    }
}

ControllerList::iterator ControlledObjMixin::add_controller(std::shared_ptr<Controller> controller,
                                                            ControlledObj* owner) {
    if (controller)
        controller->target = owner;
    return controllers_.insert(controllers_.end(), std::move(controller));
}

void ControlledObjMixin::apply_controllers(float time, ControlledObj* owner) {
    // erase already returns the following entry, so the iterator advances only for entries that
    // stay.
    for (auto it = controllers_.begin(); it != controllers_.end();) {
        Controller* controller = it->get();
        if (!controller) {
            ++it;
            continue;
        }
        // Expiry is tested before apply, so a controller that expires during its own apply remains
        // listed until the next call.
        if (controller->expired) {
            it = controllers_.erase(it);
            continue;
        }
        // Set again on each pass because a controller shared by several lists has a single target,
        // which another list may have changed since.
        controller->target = owner;
        controller->apply(time);
        ++it;
    }
}

void ControlledObjMixin::write_controllers(io::OStream& out) const {
    out.write_int32(static_cast<std::uint32_t>(controllers_.size()));
    for (const auto& entry : controllers_) {
        // An empty entry, or one without a type name, is written as a null object, so the number
        // of entries matches the count written above.
        const char* name = entry ? entry->type_name() : nullptr;
        if (entry && name)
            out.write_object(entry.get(), name);
        else
            out.write_object(nullptr, std::string());
    }
}

// Appends to the list without clearing it first. Targets are not set here; apply_controllers sets
// them before a controller is used.
void ControlledObjMixin::read_controllers(io::IStream& in) {
    std::uint32_t count = 0;
    in.read_int32(count);
    if (!in)
        return;
    detail::ensure_factories();
    auto& table = read_state(in).controllers;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!in) {
            // Entries after a failure stay empty; a damaged count adds no more than one.
            controllers_.emplace_back();
            break;
        }
        bool created = false;
        io::Object* object = in.read_object(nullptr, created);
        std::shared_ptr<Controller> controller;
        // A new object gets its one owning pointer here, and the table remembers it. A later
        // reference must copy that pointer, since a second independent owner would delete the
        // object again. A reference that the table does not know gives an empty entry.
        if (object && created) {
            if (auto* typed = dynamic_cast<Controller*>(object)) {
                controller.reset(typed);
                table[object] = controller;
            } else {
                // Not a controller: the stream's tables keep it until the stream is done.
                in.boost_registry().keep_orphan(object);
            }
        } else if (object) {
            auto found = table.find(object);
            if (found != table.end())
                controller = found->second;
        }
        controllers_.push_back(std::move(controller));
    }
}

// ---- transformation controllers

template <class V, class R>
math::Matrix4 TransformationBase<V, R>::compose(const math::Vector3F& p, math::QuaternionF q, bool normalise,
                                                const math::Vector3F& s) const {
    if (normalise) {
        // A quaternion of length 0 is passed on as it is, which avoids a division by zero.
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        if (length > 0)
            q = {q.x / length, q.y / length, q.z / length, q.w / length};
    }
    // The order is inverse base, scale, rotation, translation. These steps do not commute, so
    // moving one changes the result.
    math::Matrix4 m = base_inverse;
    m.scale(s.x, s.y, s.z, 1.0f);
    const math::Matrix4 r = lark::a3d::rotation_quaternion(q);
    // Takes the upper 3 by 3 part, leaving out the fourth element of each row.
    float r3[9] = {r.m[0], r.m[1], r.m[2], r.m[4], r.m[5], r.m[6], r.m[8], r.m[9], r.m[10]};
    m.rotate(r3);
    const float t[3] = {p.x, p.y, p.z};
    m.translate(t);
    return m;
}

// compose is defined only in this source file, so each pair of tracks that uses it needs an
// instantiation here.
template class TransformationBase<LinearVectorTrack, LinearRotationTrack>;
template class TransformationBase<DiscreteVectorTrack, DiscreteRotationTrack>;

namespace {

// Writes the three track handles, then the defaults, then the base. The inverse is not stored,
// because reading derives it from the base.
template <class C>
void write_transformation_body(io::OStream& out, const C& c, const char* vector_name,
                               const char* rotation_name) {
    detail::write_handle(out, c.position, vector_name);
    detail::write_handle(out, c.rotation, rotation_name);
    detail::write_handle(out, c.scale, vector_name);
    const float p[3] = {c.default_position.x, c.default_position.y, c.default_position.z};
    const float q[4] = {c.default_rotation.x, c.default_rotation.y, c.default_rotation.z,
                        c.default_rotation.w};
    const float s[3] = {c.default_scale.x, c.default_scale.y, c.default_scale.z};
    out.write_raw(p, 12);
    out.write_raw(q, 16);
    out.write_raw(s, 12);
    detail::write_matrix(out, c.base);
}

// Expects the track handles to have been read already, as the defaults come directly after them in
// the stream.
template <class C>
void read_defaults_and_base(io::IStream& in, C& c) {
    detail::read_value(in, c.default_position);
    detail::read_value(in, c.default_rotation);
    detail::read_value(in, c.default_scale);
    detail::read_matrix(in, c.base);
    c.base_inverse = lark::a3d::inverse(c.base);
    c.update_range();
}

}  // namespace

TransformationController::TransformationController(const TransformationController& other)
    : LinearTransformationBase(other) {
    base_inverse = lark::a3d::inverse(base);
}

void TransformationController::apply(float time) {
    // While disabled, the controller keeps the matrix of its last evaluation.
    if (enabled)
        matrix = evaluate(compute_local_time(time));
}

void DiscreteTransformationController::apply(float time) {
    if (enabled)
        matrix = evaluate(compute_local_time(time));
}

// Uses the time as given: apply maps it first, while Camera::set_time passes its own time
// directly. A missing track falls back to its default, and only a rotation taken from a track is
// normalised.
math::Matrix4 TransformationController::evaluate(float local) const {
    const math::Vector3F p = position ? position->value_at(local) : default_position;
    const bool rotated = static_cast<bool>(rotation);
    const math::QuaternionF q = rotated ? rotation->value_at(local) : default_rotation;
    const math::Vector3F s = scale ? scale->value_at(local) : default_scale;
    return compose(p, q, rotated, s);
}

void TransformationController::write(io::OStream& out) const {
    Controller::write(out);
    out.write_int32(kTag2);
    write_transformation_body(out, *this, lark::a3d::names::kLinearVector, lark::a3d::names::kLinearRotation);
}

void TransformationController::read(io::IStream& in) {
    Controller::read(in);
    std::uint32_t tag = 0;
    in.read_int32(tag);
    if (!in)
        return;
    // A value outside the tag range belongs to the first handle of an untagged record, so its four
    // bytes go back.
    if (tag < kTag0 || tag > kTag2) {
        detail::step_back(in, 4);
        tag = kTag0;
    }
    detail::read_handle(in, position);
    detail::read_handle(in, rotation);
    detail::read_handle(in, scale);
    if (tag == kTag1) {
        // This layout carries a second, discrete set of tracks. They are read to reach the
        // defaults behind them and then dropped.
        Ptr<DiscreteVectorTrack> p, s;
        Ptr<DiscreteRotationTrack> r;
        detail::read_handle(in, p);
        detail::read_handle(in, r);
        detail::read_handle(in, s);
    }
    read_defaults_and_base(in, *this);
}

DiscreteTransformationController::DiscreteTransformationController(
    const DiscreteTransformationController& other)
    : DiscreteTransformationBase(other) {
    base_inverse = lark::a3d::inverse(base);
}

math::Matrix4 DiscreteTransformationController::evaluate(float local) const {
    const math::Vector3F p = position ? position->value_at(local) : default_position;
    const bool rotated = static_cast<bool>(rotation);
    const math::QuaternionF q = rotated ? rotation->value_at(local) : default_rotation;
    const math::Vector3F s = scale ? scale->value_at(local) : default_scale;
    // Unlike the linear version, this one multiplies by the base at the end. With no movement, no
    // rotation and a scale of 1, base and inverse cancel to the identity.
    return lark::a3d::product(compose(p, q, rotated, s), base);
}

void DiscreteTransformationController::write(io::OStream& out) const {
    Controller::write(out);
    out.write_int32(std::uint32_t{0});
    write_transformation_body(out, *this, lark::a3d::names::kDiscreteVector,
                              lark::a3d::names::kDiscreteRotation);
}

void DiscreteTransformationController::read(io::IStream& in) {
    Controller::read(in);
    // The writer puts a 0 here; the reader consumes it without checking it or stepping back.
    std::uint32_t ignored = 0;
    in.read_int32(ignored);
    detail::read_handle(in, position);
    detail::read_handle(in, rotation);
    detail::read_handle(in, scale);
    read_defaults_and_base(in, *this);
}

}  // namespace ostra::g
