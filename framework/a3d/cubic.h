// Cubic tracks: Kochanek-Bartels splines (Hermite segments whose tangents follow from tension,
// continuity and bias) over a float or a 2D vector; the interpolators manager that moves one 2D
// position and two values along such tracks on a clock; and a list of renderers that start after
// a delay.
//
//     ostra::g::InterpolatorsManager path;
//     path.set_keys({{{0, 0, 0}, {1, 100, 50}}, {}, {}});
//     path.update(dt);
//     auto [x, y] = path.position();
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "base/foundation/io_object.h"
#include "base/foundation/matrix.h"

namespace Lark {
class Graphics;
}

namespace ostra::g {

template <class V>
struct CubicKey {
    V value{};
    float time = 0;
    V out_tangent{};
    V in_tangent{};
};

template <class V>
class CubicInterpolator : public io::Object {
public:
    std::vector<CubicKey<V>> keys;
    float bias = 0, tension = 0, continuity = 0;
    bool prepared = false;
    bool use_start_tangent = false, use_end_tangent = false;
    V start_tangent{}, end_tangent{};

    void add_key(const V& value, float time) {
        keys.push_back({value, time, V{}, V{}});
        prepared = false;
    }
    // The curve's value at t; the first key's before it, the last key's after it; zero without
    // keys.
    V value_at(float t);
    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;

private:
    void prepare_();
};

using CubicFloat = CubicInterpolator<float>;
using CubicVector2 = CubicInterpolator<math::Vector2F>;

class InterpolatorsManager {
public:
    struct PositionKey {
        float time = 0, x = 0, y = 0;
    };
    struct ValueKey {
        float time = 0, value = 0;
    };
    struct Keys {
        std::vector<PositionKey> position;
        std::vector<ValueKey> first;
        std::vector<ValueKey> second;
    };

    InterpolatorsManager();
    // Replaces the tracks, restarts the clock and evaluates at 0.
    void set_keys(const Keys& keys);
    // Advances the clock; evaluates while the clock has not passed the last key.
    void update(float dt);
    math::Vector2F position() const { return position_; }
    float first_value() const { return first_value_; }
    float second_value() const { return second_value_; }
    const Keys& keys() const { return keys_; }
    bool is_finished() const { return last_time_ < first_time_ || clock_ > last_time_; }
    bool has_no_position_keys() const { return position_track_.keys.empty(); }

private:
    void evaluate_();

    CubicVector2 position_track_;
    CubicFloat first_track_, second_track_;
    Keys keys_;
    math::Vector2F position_{0, 0};
    float first_value_ = 0, second_value_ = 0;
    float first_time_ = 1, last_time_ = -1;
    float clock_ = 0;
};

// Renderers that start at a time of the list's clock; finished ones leave the list.
class DelayedRendererList {
public:
    // What the list asks of an entry (the scene renderers implement it).
    class Renderer {
    public:
        virtual ~Renderer();
        virtual void update(float dt) = 0;
        virtual bool is_finished() const = 0;
        virtual void draw(Lark::Graphics& g) = 0;
    };

    void add(float start, std::shared_ptr<Renderer> renderer);
    void update(float dt);
    void draw(Lark::Graphics& g);
    float clock() const { return clock_; }
    std::size_t size() const { return entries_.size(); }

private:
    std::list<std::pair<float, std::shared_ptr<Renderer>>> entries_;
    float clock_ = 0;
};

}  // namespace ostra::g
