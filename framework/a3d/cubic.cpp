/*
 * Samples Hermite curves through timed keys and runs two clocked helpers. A track takes keys in
 * any order; the first value_at after add_key sorts them and computes their tangents, and the
 * prepared flag keeps that result. write stores the tangents with the flag, so a track read back
 * can skip the step. InterpolatorsManager loads three tracks in set_keys and samples them at its
 * clock in update. DelayedRendererList uses no tracks and holds each entry back until its own
 * clock reaches the entry's start.
 */
#include "framework/a3d/cubic.h"

#include <algorithm>

#include "base/foundation/io_stream.h"
#include "base/foundation/profiler.h"

namespace ostra::g {

namespace {

math::Vector2F operator+(math::Vector2F a, math::Vector2F b) {
    return {a.x + b.x, a.y + b.y};
}
math::Vector2F operator-(math::Vector2F a, math::Vector2F b) {
    return {a.x - b.x, a.y - b.y};
}
math::Vector2F operator*(float k, math::Vector2F a) {
    return {k * a.x, k * a.y};
}

void write_value(io::OStream& out, float v) {
    out.write_raw(&v, 4);
}
void write_value(io::OStream& out, const math::Vector2F& v) {
    out.write_raw(&v.x, 4);
    out.write_raw(&v.y, 4);
}
void read_value(io::IStream& in, float& v) {
    in.read_raw(&v, 4);
}
void read_value(io::IStream& in, math::Vector2F& v) {
    in.read_raw(&v.x, 4);
    in.read_raw(&v.y, 4);
}

}  // namespace

template <class V>
void CubicInterpolator<V>::prepare_() {
    // The stable sort leaves keys of equal time in the order they were added; value_at then takes
    // the last of them from that time on.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    const std::size_t n = keys.size();
    for (std::size_t i = 0; i < n && n > 1; ++i) {
        CubicKey<V>& k = keys[i];
        if (i == 0) {
            k.out_tangent = use_start_tangent ? start_tangent : keys[1].value - keys[0].value;
        } else if (i == n - 1) {
            k.in_tangent = use_end_tangent ? end_tangent : k.value - keys[i - 1].value;
        } else {
            const V d0 = k.value - keys[i - 1].value;
            const V d1 = keys[i + 1].value - k.value;
            const float b = bias, t = tension, c = continuity;
            // With bias, tension and continuity 0 both tangents are the mean of the neighbouring
            // differences: values 0, 10, 30 give d0 = 10, d1 = 20, h = 5 and tangents of 15.
            // Tension 1 makes both zero.
            const V h = 0.5f * ((1 - b) * d1 - (1 + b) * d0);
            k.out_tangent = (1 - t) * ((1 + b) * d0 + (1 + c) * h);
            k.in_tangent = (1 - t) * ((1 + b) * d0 + (1 - c) * h);
        }
    }
    prepared = true;
}

template <class V>
V CubicInterpolator<V>::value_at(float t) {
    if (keys.empty())
        return V{};
    if (!prepared)
        prepare_();
    if (t < keys.front().time)
        return keys.front().value;
    // The first key later than t closes the segment, so a.time <= t < b.time and the divisor is
    // above zero even among keys of equal time. Halfway, the four weights are 0.5, 0.125, 0.5 and
    // -0.125.
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (keys[i].time > t) {
            const CubicKey<V>& a = keys[i - 1];
            const CubicKey<V>& b = keys[i];
            const float s = (t - a.time) / (b.time - a.time);
            const float s2 = s * s, s3 = s2 * s;
            return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * a.out_tangent +
                   (-2 * s3 + 3 * s2) * b.value + (s3 - s2) * b.in_tangent;
        }
    }
    return keys.back().value;
}

template <class V>
void CubicInterpolator<V>::write(io::OStream& out) const {
    out.write_int32(std::uint32_t{1});
    for (float f : {bias, tension, continuity})
        write_value(out, f);
    out.write_int32(static_cast<std::uint32_t>(keys.size()));
    for (const auto& k : keys) {
        write_value(out, k.value);
        write_value(out, k.time);
        write_value(out, k.out_tangent);
        write_value(out, k.in_tangent);
    }
    io::write_byte(out, prepared ? 1 : 0);
    io::write_byte(out, use_start_tangent ? 1 : 0);
    io::write_byte(out, use_end_tangent ? 1 : 0);
    write_value(out, start_tangent);
    write_value(out, end_tangent);
}

template <class V>
void CubicInterpolator<V>::read(io::IStream& in) {
    std::uint32_t version = 0;
    in.read_int32(version);
    read_value(in, bias);
    read_value(in, tension);
    read_value(in, continuity);
    keys.clear();
    std::uint32_t count = 0;
    in.read_int32(count);
    // The marker -2 means that the real count follows in the next int32.
    if (in && count == 0xFFFFFFFEu)
        in.read_int32(count);
    for (std::uint32_t i = 0; i < count && in; ++i) {
        CubicKey<V> k;
        read_value(in, k.value);
        read_value(in, k.time);
        read_value(in, k.out_tangent);
        read_value(in, k.in_tangent);
        // A key cut short by a failing stream is dropped whole, and the loop condition then ends
        // the reading whatever the count says.
        if (in)
            keys.push_back(k);
    }
    // The first flag becomes prepared: when set, value_at uses the stored key order and tangents
    // as they are; otherwise prepare_ runs on first use.
    std::uint8_t flags[3] = {0, 0, 0};
    for (auto& flag : flags)
        io::read_byte(in, flag);
    read_value(in, start_tangent);
    read_value(in, end_tangent);
    // The stored tangents are trusted only when the whole record was read.
    prepared = in && flags[0] != 0;
    use_start_tangent = flags[1] != 0;
    use_end_tangent = flags[2] != 0;
}

// The member templates are defined in this source file, so another value type needs its own
// instantiation here, along with the operators and the read and write overloads.
template class CubicInterpolator<float>;
template class CubicInterpolator<math::Vector2F>;

InterpolatorsManager::InterpolatorsManager() {
    for (CubicFloat* track : {&first_track_, &second_track_}) {
        // The fixed tangents stay zero, so movement eases in and out: between two keys of 0 and
        // 10, a quarter of the way gives 1.5625 instead of 2.5.
        track->use_start_tangent = track->use_end_tangent = true;
    }
    position_track_.use_start_tangent = position_track_.use_end_tangent = true;
}

void InterpolatorsManager::set_keys(const Keys& keys) {
    position_track_.keys.clear();
    first_track_.keys.clear();
    second_track_.keys.clear();
    keys_ = keys;
    // A first time above the last marks an empty range, which is_finished also tests; the first
    // widen call replaces both ends.
    first_time_ = 1;
    last_time_ = -1;
    auto widen = [this](float a, float b) {
        const float lo = std::min(a, b), hi = std::max(a, b);
        if (last_time_ < first_time_) {
            first_time_ = lo;
            last_time_ = hi;
        } else {
            first_time_ = std::min(first_time_, lo);
            last_time_ = std::max(last_time_, hi);
        }
    };
    if (!keys.position.empty())
        widen(keys.position.front().time, keys.position.back().time);
    if (!keys.first.empty())
        widen(keys.first.front().time, keys.first.back().time);
    if (!keys.second.empty())
        widen(keys.second.front().time, keys.second.back().time);
    clock_ = 0;
    for (const auto& k : keys.position)
        position_track_.add_key({k.x, k.y}, k.time);
    for (const auto& k : keys.first)
        first_track_.add_key(k.value, k.time);
    for (const auto& k : keys.second)
        second_track_.add_key(k.value, k.time);
    evaluate_();
}

void InterpolatorsManager::update(float dt) {
    ProfileScope scope("InterpolatorsManager::update");
    clock_ += dt;
    // A step beyond the last key leaves the values of the previous evaluation: with the last key
    // at 1, going from 0.95 to 1.05 keeps those of 0.95.
    if (last_time_ >= clock_)
        evaluate_();
}

void InterpolatorsManager::evaluate_() {
    // A track without keys leaves its value as it was, where value_at would give zero.
    if (!position_track_.keys.empty())
        position_ = position_track_.value_at(clock_);
    if (!first_track_.keys.empty())
        first_value_ = first_track_.value_at(clock_);
    if (!second_track_.keys.empty())
        second_value_ = second_track_.value_at(clock_);
}

DelayedRendererList::Renderer::~Renderer() = default;

void DelayedRendererList::add(float start, std::shared_ptr<Renderer> renderer) {
    if (renderer)
        entries_.emplace_back(start, std::move(renderer));
}

void DelayedRendererList::update(float dt) {
    clock_ += dt;
    for (auto it = entries_.begin(); it != entries_.end();) {
        // The start is a time on the list's clock, not a delay counted from add. The step that
        // reaches it passes the full dt: with start 1, going from 0.9 to 1.1 hands over 0.2.
        if (it->first <= clock_) {
            it->second->update(dt);
            if (it->second->is_finished()) {
                it = entries_.erase(it);
                continue;
            }
        }
        ++it;
    }
}

void DelayedRendererList::draw(Lark::Graphics& g) {
    for (const auto& [start, renderer] : entries_)
        if (start <= clock_)
            renderer->draw(g);
}

}  // namespace ostra::g
