// Property controllers: a linear track of floats or colours whose value, at the controller's
// local time, goes to one setter of the target (a material's alpha or colour, the fog's density
// or colour, a morph mesh's morph time, a camera's field of view).
//
// The target's class is checked before the setter is called: a controller that sits in the list
// of an object of another class drives nothing.
#pragma once

#include "framework/a3d/controller.h"
#include "framework/a3d/type_names.h"

namespace ostra::g {

template <class T>
class LinearController : public Controller {
public:
    using Track = LinearInterpolator<LinearKey<T>>;

    Ptr<Track> interpolator;
    T default_value{};
    float key_begin = 0.0f;
    float key_end = 1.0f;

    void apply(float time) override {
        if (!enabled)
            return;
        const float local = compute_local_time(time);
        T value = interpolator ? interpolator->value_at(local) : default_value;
        apply_value(value);
    }
    virtual void apply_value(T& value) = 0;

    void write(io::OStream& out) const override {
        Controller::write(out);
        io::write_byte(out, 0);
        detail::write_handle(out, interpolator, track_name());
        detail::write_value(out, default_value);
    }
    void read(io::IStream& in) override {
        Controller::read(in);
        std::uint8_t reserved = 0;
        io::read_byte(in, reserved);
        detail::read_handle(in, interpolator);
        detail::read_value(in, default_value);
        update_range();
    }
    void update_range() {
        float begin = kLargestFloat, end = 0.0f;
        if (interpolator) {
            if (interpolator->begin_time < begin)
                begin = interpolator->begin_time;
            if (interpolator->end_time > 0.0f)
                end = interpolator->end_time;
        }
        key_begin = range_start = begin;
        key_end = range_end = end;
    }

private:
    static const char* track_name();
};

template <>
inline const char* LinearController<float>::track_name() {
    return lark::a3d::names::kLinearFloat;
}
template <>
inline const char* LinearController<lark::a3d::RgbaF>::track_name() {
    return lark::a3d::names::kLinearColor;
}

// Calls Setter on the target when the target is a C.
template <class C, class T, void (C::*Setter)(T), const char* Name>
class MethodLinearController : public LinearController<T> {
public:
    void apply_value(T& value) override {
        if (auto* object = dynamic_cast<C*>(this->target))
            (object->*Setter)(value);
    }
    const char* type_name() const override { return Name; }
};

}  // namespace ostra::g
