// Controllers and controlled objects of the keyframe animations. A controlled object (scene
// object, material, map, morph mesh, camera, fog) holds an ordered list of controllers; setting
// it to a time applies each. A controller maps the global time to its local time (speed, offset,
// a range and a clamp, loop or ping-pong mode) and drives one property of its target.
//
// Records: a controller starts with the 16-bit tag 0xFF02 (older files: 0xFF00, 0xFF01, or no
// tag); transformation controllers add the 32-bit tag 0xFFFFFF02. Writers write the newest form.
// Readers never check values; a failing stream leaves the fields not yet read as they were.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "base/foundation/io_object.h"
#include "base/foundation/io_shared.h"
#include "base/foundation/io_stream.h"
#include "base/foundation/ptr.h"
#include "framework/a3d/interpolator.h"
#include "framework/a3d/math3d.h"

namespace ostra::g {

class ControlledObj;

inline constexpr std::uint16_t kControllerTag0 = 0xFF00;
inline constexpr std::uint16_t kControllerTag1 = 0xFF01;
inline constexpr std::uint16_t kControllerTag2 = 0xFF02;
inline constexpr float kInfinity = __builtin_huge_valf();

class Controller : public io::Object {
public:
    ControlledObj* target = nullptr;  // not owned; set by the owner's list
    bool enabled = true;
    bool expired = false;
    std::int32_t mode = 1;  // 0 clamp, 1 loop, other ping-pong
    float range_start = 0.0f;
    float range_end = kInfinity;
    float time_offset = 0.0f;
    float speed = 1.0f;
    float local_time = 0.0f;

    Controller() = default;
    // Copies every field but the target, which becomes null.
    Controller(const Controller& other);
    Controller& operator=(const Controller& other);

    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;
    // Drives the target at the global time.
    virtual void apply(float time) = 0;
    // Answers false for every controller of the system.
    virtual bool query() const { return false; }
    // The name the archive stores the controller under; null for classes never stored as
    // objects (the transformation controllers).
    virtual const char* type_name() const { return nullptr; }

    // Maps a global time to the local time and stores it (a disabled controller keeps it).
    float compute_local_time(float time);

    void set_mode(std::int32_t value) { mode = value; }
    void set_range_start(float value) { range_start = value; }
    void set_range_end(float value) { range_end = value; }
};

using ControllerList = std::list<std::shared_ptr<Controller>>;

class ControlledObjMixin {
public:
    ControlledObjMixin() = default;
    // Duplicates every controller through its factory (a controller several lists share is
    // copied once per copy operation); the copies drive the new owner.
    ControlledObjMixin(const ControlledObjMixin& other, ControlledObj* owner);
    // Shares the other list's controllers.
    ControlledObjMixin& operator=(const ControlledObjMixin& other) = default;
    virtual ~ControlledObjMixin();

    // Removes the first entry holding the controller; nothing when none does.
    virtual void remove_controller(const Controller* controller);
    // Appends the controller (its target becomes the owner); the new entry's position.
    ControllerList::iterator add_controller(std::shared_ptr<Controller> controller, ControlledObj* owner);
    // Applies every controller in order; expired ones leave the list unapplied.
    void apply_controllers(float time, ControlledObj* owner);
    void write_controllers(io::OStream& out) const;
    // Appends the stored entries; entries after a failed read are empty.
    void read_controllers(io::IStream& in);

    const ControllerList& controllers() const noexcept { return controllers_; }
    ControllerList& controllers() noexcept { return controllers_; }

protected:
    ControllerList controllers_;
};

class ControlledObj : public io::Object, public ControlledObjMixin {
public:
    ControlledObj() = default;
    ControlledObj(const ControlledObj& other) : io::Object(), ControlledObjMixin(other, this) {}
    ControlledObj& operator=(const ControlledObj& other) {
        ControlledObjMixin::operator=(other);
        return *this;
    }

    void write(io::OStream& out) const override { write_controllers(out); }
    void read(io::IStream& in) override { read_controllers(in); }
    virtual ControllerList::iterator add_controller(std::shared_ptr<Controller> controller) {
        return ControlledObjMixin::add_controller(std::move(controller), this);
    }
    virtual void set_time(float time) { apply_controllers(time, this); }
};

// A transformation from position, rotation and scale tracks (each may be empty and then
// replaced by its default), relative to a base matrix B: B^-1 x S x R x T.
template <class Vector, class Rotation>
class TransformationBase : public Controller {
public:
    Ptr<Vector> position;
    Ptr<Rotation> rotation;
    Ptr<Vector> scale;
    math::Vector3F default_position{};
    math::QuaternionF default_rotation{};
    math::Vector3F default_scale{1, 1, 1};
    float key_begin = 0.0f;
    float key_end = 1.0f;
    math::Matrix4 matrix = lark::a3d::identity_matrix();
    math::Matrix4 base = lark::a3d::identity_matrix();
    math::Matrix4 base_inverse = lark::a3d::identity_matrix();

    TransformationBase() = default;
    TransformationBase(const TransformationBase& other) = default;
    TransformationBase& operator=(const TransformationBase& other) = default;

    void set_base(const math::Matrix4& b) {
        base = b;
        base_inverse = lark::a3d::inverse(b);
    }
    // The range from the key times of the tracks held; [100000, 0] without tracks.
    void update_range() {
        float begin = 100000.0f, end = 0.0f;
        auto take = [&](const auto& track) {
            if (track) {
                begin = std::fmin(begin, track->begin_time);
                end = std::fmax(end, track->end_time);
            }
        };
        take(position);
        take(rotation);
        take(scale);
        key_begin = range_start = begin;
        key_end = range_end = end;
    }

protected:
    math::Matrix4 compose(const math::Vector3F& p, math::QuaternionF q, bool normalise,
                          const math::Vector3F& s) const;
};

using LinearTransformationBase = TransformationBase<LinearVectorTrack, LinearRotationTrack>;
using DiscreteTransformationBase = TransformationBase<DiscreteVectorTrack, DiscreteRotationTrack>;

class TransformationController : public LinearTransformationBase {
public:
    TransformationController() = default;
    TransformationController(const TransformationController& other);
    TransformationController& operator=(const TransformationController& other) = default;

    // matrix = evaluate(local time), when enabled.
    void apply(float time) override;
    // B^-1 x diag(s) x R(q) x T(p) at the local time.
    math::Matrix4 evaluate(float local) const;
    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;
};

class DiscreteTransformationController : public DiscreteTransformationBase {
public:
    DiscreteTransformationController() = default;
    DiscreteTransformationController(const DiscreteTransformationController& other);
    DiscreteTransformationController& operator=(const DiscreteTransformationController& other) = default;

    void apply(float time) override;
    // As the linear controller, then x B.
    math::Matrix4 evaluate(float local) const;
    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;
};

namespace detail {
// Registers the animation factories when they are not yet (readers call it first).
void ensure_factories();
// Keeps the holder alive until the stream is destroyed: an object the stream made stays valid
// for later references to it in the same stream, whatever becomes of the member that read it.
void keep_until_stream_ends(io::IStream& in, std::shared_ptr<void> holder);
// Reads and writes a handle (the object record, then its counter block record).
template <class T>
void read_handle(io::IStream& in, Ptr<T>& handle) {
    ensure_factories();
    io::read_ptr(in, handle);
    if (handle)
        keep_until_stream_ends(in, std::make_shared<Ptr<T>>(handle));
}
template <class T>
void write_handle(io::OStream& out, const Ptr<T>& handle, const char* name) {
    io::write_ptr(out, handle, name);
}
void read_float(io::IStream& in, float& value);
void write_float(io::OStream& out, float value);
void read_matrix(io::IStream& in, math::Matrix4& m);
void write_matrix(io::OStream& out, const math::Matrix4& m);
// A vector count: int32, where -2 announces a further int32 holding the count. False when the
// stream failed or the count is negative.
bool read_vector_count(io::IStream& in, std::uint32_t& count);
}  // namespace detail

}  // namespace ostra::g
