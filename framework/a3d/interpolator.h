// Key tracks of the animation files: linear interpolators (blending between the two keys
// around a time, spherically for rotations) and discrete ones (the key in force). Each is an
// archived object; its begin and end times keep what the record stored.
//
//     ostra::g::LinearInterpolator<ostra::g::LinearKey<float>> track;
//     track.add_key({10.0f, 0.0f});
//     track.add_key({20.0f, 2.0f});
//     track.value_at(1.0f);  // 15
//
// Main thread only. Reading stops at the first key the stream cannot give; the keys read before
// stay. A key whose time is already held is dropped: the first key of a time wins.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "base/foundation/io_object.h"
#include "base/foundation/io_stream.h"
#include "framework/a3d/math3d.h"

namespace ostra::g {

// The version tags of interpolator and transformation records.
inline constexpr std::uint32_t kTag0 = 0xFFFFFF00u;
inline constexpr std::uint32_t kTag1 = 0xFFFFFF01u;
inline constexpr std::uint32_t kTag2 = 0xFFFFFF02u;

inline constexpr float kLargestFloat = 3.4028235e38f;
inline constexpr float kSmallestNormal = 1.17549435e-38f;

template <class V>
struct LinearKey {
    V value{};
    float time = 0;
};
template <class V>
struct DiscreteKey {
    V value{};
    float time = 0;
};
struct LinearFloatKey {
    float value = 0;
    float time = 0;
};
struct DiscreteFloatKey {
    float value = 0;
    float time = 0;
};

struct KeyByTime {
    template <class K>
    bool operator()(const K& a, const K& b) const noexcept {
        return a.time < b.time;
    }
};

namespace detail {

// Steps the read position back by count bytes while the stream is good; nothing otherwise.
void step_back(io::IStream& in, int count);

inline void read_value(io::IStream& in, std::int32_t& v) {
    in.read_int32(v);
}
inline void read_value(io::IStream& in, float& v) {
    in.read_raw(&v, 4);
}
inline void read_value(io::IStream& in, math::Vector3F& v) {
    float f[3] = {v.x, v.y, v.z};
    in.read_raw(f, 12);
    if (in)
        v = {f[0], f[1], f[2]};
}
inline void read_value(io::IStream& in, math::QuaternionF& v) {
    float f[4] = {v.x, v.y, v.z, v.w};
    in.read_raw(f, 16);
    if (in)
        v = {f[0], f[1], f[2], f[3]};
}
inline void read_value(io::IStream& in, lark::a3d::RgbaF& v) {
    float f[4] = {v.r, v.g, v.b, v.a};
    in.read_raw(f, 16);
    if (in)
        v = {f[0], f[1], f[2], f[3]};
}
inline void read_value(io::IStream& in, std::string& v) {
    in.read_string(v);
}
inline void write_value(io::OStream& out, std::int32_t v) {
    out.write_int32(v);
}
inline void write_value(io::OStream& out, float v) {
    out.write_raw(&v, 4);
}
inline void write_value(io::OStream& out, const math::Vector3F& v) {
    const float f[3] = {v.x, v.y, v.z};
    out.write_raw(f, 12);
}
inline void write_value(io::OStream& out, const math::QuaternionF& v) {
    const float f[4] = {v.x, v.y, v.z, v.w};
    out.write_raw(f, 16);
}
inline void write_value(io::OStream& out, const lark::a3d::RgbaF& v) {
    const float f[4] = {v.r, v.g, v.b, v.a};
    out.write_raw(f, 16);
}
inline void write_value(io::OStream& out, const std::string& v) {
    out.write_string(v);
}

// The spherical blend along the shorter arc; not normalised.
math::QuaternionF slerp(const math::QuaternionF& a, math::QuaternionF b, float f);

template <class V>
V lerp(const V& a, const V& b, float f) {
    if constexpr (std::is_same_v<V, float>) {
        return a + (b - a) * f;
    } else if constexpr (std::is_same_v<V, math::Vector3F>) {
        return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
    } else if constexpr (std::is_same_v<V, lark::a3d::RgbaF>) {
        return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f};
    } else {
        static_assert(std::is_same_v<V, math::QuaternionF>);
        return slerp(a, b, f);
    }
}

// Reads the keys (value, then time) into the set; stops at the first failed read.
template <class K, class Set>
void read_keys(io::IStream& in, Set& keys, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count && in; ++i) {
        K key;
        read_value(in, key.value);
        float time = 0;
        in.read_raw(&time, 4);
        if (!in)
            return;
        key.time = time;
        keys.insert(std::move(key));
    }
}

template <class Set>
void write_keys(io::OStream& out, const Set& keys) {
    out.write_int32(static_cast<std::uint32_t>(keys.size()));
    for (const auto& key : keys) {
        write_value(out, key.value);
        out.write_raw(&key.time, 4);
    }
}

}  // namespace detail

// The fields and key handling both interpolator kinds share.
template <class K>
class KeyTrack : public io::Object {
public:
    using Key = K;
    using Value = decltype(K{}.value);
    using Keys = std::set<K, KeyByTime>;

    float begin_time = kLargestFloat;
    float end_time = kSmallestNormal;
    Keys keys;

    // Adds a key; false (nothing changed) when a key of that time is held already.
    bool add_key(K key) { return keys.insert(std::move(key)).second; }
    // The begin and end times from the keys held (run-time builders; readers keep the stored
    // ones).
    void update_times() {
        if (!keys.empty()) {
            begin_time = keys.begin()->time;
            end_time = keys.rbegin()->time;
        }
    }

protected:
    // The first key whose time is above t.
    typename Keys::const_iterator upper(float t) const {
        K probe;
        probe.time = t;
        return keys.upper_bound(probe);
    }
};

template <class K>
class LinearInterpolator : public KeyTrack<K> {
public:
    using typename KeyTrack<K>::Value;

    // The blend of the two keys around t; the first key's value before it, the last key's at and
    // after it; the value type's zero without keys.
    Value value_at(float t) const {
        if (this->keys.empty())
            return Value{};
        auto u = this->upper(t);
        if (u == this->keys.begin())
            return u->value;
        if (u == this->keys.end())
            return this->keys.rbegin()->value;
        auto a = std::prev(u);
        const float f = (t - a->time) / (u->time - a->time);
        return detail::lerp(a->value, u->value, f);
    }

    // (key at or before t, key after t); the second is absent before the first key and at or
    // after the last. Both absent without keys.
    std::pair<const K*, const K*> keys_around(float t) const {
        if (this->keys.empty())
            return {nullptr, nullptr};
        auto u = this->upper(t);
        if (u == this->keys.begin())
            return {&*u, nullptr};
        if (u == this->keys.end())
            return {&*this->keys.rbegin(), nullptr};
        return {&*std::prev(u), &*u};
    }

    void write(io::OStream& out) const override {
        out.write_int32(kTag1);
        out.write_raw(&this->begin_time, 4);
        out.write_raw(&this->end_time, 4);
        detail::write_keys(out, this->keys);
    }
    void read(io::IStream& in) override {
        std::uint32_t tag = 0;
        in.read_int32(tag);
        if (!in)
            return;
        if (tag != kTag0 && tag != kTag1) {
            detail::step_back(in, 4);
            tag = kTag0;
        }
        in.read_raw(&this->begin_time, 4);
        in.read_raw(&this->end_time, 4);
        if (tag == kTag1)
            this->keys.clear();
        std::uint32_t count = 0;
        in.read_int32(count);
        if (!in)
            return;
        detail::read_keys<K>(in, this->keys, count);
    }
};

template <class K>
class DiscreteInterpolator : public KeyTrack<K> {
public:
    using typename KeyTrack<K>::Value;

    // The value of the last key at or before t; the first key's before it; zero without keys.
    Value value_at(float t) const {
        if (this->keys.empty())
            return Value{};
        auto u = this->upper(t);
        if (u == this->keys.begin())
            return u->value;
        return std::prev(u)->value;
    }

    // The key at position n in time order (a negative n gives the first); none past the end.
    std::optional<std::pair<Value, float>> key_at(int n) const {
        if (this->keys.empty())
            return std::nullopt;
        if (n < 0)
            n = 0;
        if (static_cast<std::size_t>(n) >= this->keys.size())
            return std::nullopt;
        auto it = std::next(this->keys.begin(), n);
        return std::make_pair(it->value, it->time);
    }

    void write(io::OStream& out) const override {
        io::write_byte(out, 0);
        out.write_raw(&this->begin_time, 4);
        out.write_raw(&this->end_time, 4);
        detail::write_keys(out, this->keys);
    }
    void read(io::IStream& in) override {
        std::uint8_t reserved = 0;
        io::read_byte(in, reserved);
        in.read_raw(&this->begin_time, 4);
        in.read_raw(&this->end_time, 4);
        if (!in)
            return;
        this->keys.clear();
        std::uint32_t count = 0;
        in.read_int32(count);
        if (!in)
            return;
        detail::read_keys<K>(in, this->keys, count);
    }
};

using LinearFloatTrack = LinearInterpolator<LinearKey<float>>;
using LinearIntTrack = LinearInterpolator<LinearKey<std::int32_t>>;
using LinearVectorTrack = LinearInterpolator<LinearKey<math::Vector3F>>;
using LinearRotationTrack = LinearInterpolator<LinearKey<math::QuaternionF>>;
using LinearColorTrack = LinearInterpolator<LinearKey<lark::a3d::RgbaF>>;
using LinearVisibilityTrack = LinearInterpolator<LinearFloatKey>;
using DiscreteIntTrack = DiscreteInterpolator<DiscreteKey<std::int32_t>>;
using DiscreteFloatTrack = DiscreteInterpolator<DiscreteKey<float>>;
using DiscreteVectorTrack = DiscreteInterpolator<DiscreteKey<math::Vector3F>>;
using DiscreteRotationTrack = DiscreteInterpolator<DiscreteKey<math::QuaternionF>>;
using DiscreteStringTrack = DiscreteInterpolator<DiscreteKey<std::string>>;
using DiscreteVisibilityTrack = DiscreteInterpolator<DiscreteFloatKey>;

}  // namespace ostra::g
