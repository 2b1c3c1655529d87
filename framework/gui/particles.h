// The particle system: effects described by a 128-byte definition file and an image, both named
// under a skin path. An emitter spawns particles at a rate and moves them with speed, gravity,
// radial and tangential acceleration, spins, scales and fades them; it dies when its lifetime is
// over and its last particle is gone. The system simulates in fixed steps of 0.01 s.
//
//     ostra::lark::ParticleSystem sparkles(0);
//     sparkles.start_effect_at("root/particles/click", x, y);
//     sparkles.update(dt);     // once per update step
//     sparkles.draw(g);        // once per frame
//
// Storage is fixed: 100 emitters per system, 500 particles per emitter; removal moves the last
// entry into the freed slot. The system owns its emitters and frees one as soon as it dies or is
// removed: a holder of an emitter's address asks find_emitter before touching it again. A definition file
// that is missing, short or damaged gives an empty effect (one log record), never a read past its 128 bytes.
// Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "framework/gui/gui_arithmetic.h"
#include "framework/gui/particle_definition.h"

namespace Lark {
class Graphics;
class Image;
}  // namespace Lark

namespace ostra::lark {

struct Particle {
    float x, y, vx, vy, gravity, radial, tangential, spin, spin_change, size, size_change;
    float red, green, blue, alpha, red_change, green_change, blue_change, alpha_change;
    float age, life;
};

class ParticleEmitter {
public:
    static constexpr int kMaxParticles = 500;

    ParticleEmitter(const ParticleEmitterInfo& info, float rate);
    // Reads the definition file itself.
    ParticleEmitter(const std::string& file_name, const boost::shared_ptr<Lark::Image>& image, float rate);

    void fire_at(float x, float y);
    void restart();
    // No more emission; with kill_particles the particles go too.
    void stop(bool kill_particles);
    void set_position(float x, float y, bool move_particles);
    bool is_alive() const noexcept;
    void update(float dt);
    void draw(Lark::Graphics& g);

    void set_additive(bool on) noexcept { additive_ = on; }
    bool is_additive() const noexcept { return additive_; }
    void set_draw_offset(float x, float y) noexcept { offset_x_ = x, offset_y_ = y; }
    void set_tracking(bool on) noexcept { tracking_ = on; }
    // While held the emitter spawns nothing and its lifetime stands still; its particles live on
    // and it stays in its system however long it is held (a trail that follows the pointer only
    // while the pointer moves).
    void hold_emission(bool held) noexcept { held_ = held; }
    bool emission_held() const noexcept { return held_; }
    // The box of the particles' positions while tracking, made afresh at every step; empty when
    // there is none.
    const BoundingBox& bounds() const noexcept { return bounds_; }

    int particle_count() const noexcept { return count_; }
    const Particle& particle(int index) const noexcept { return particles_[index]; }
    float age() const noexcept { return age_; }
    float residue() const noexcept { return residue_; }
    const ParticleEmitterInfo& info() const noexcept { return info_; }

private:
    void step_(float dt);

    ParticleEmitterInfo info_;
    bool additive_ = false;
    float interval_ = 0, accumulator_ = 0;
    float age_ = -2;
    float residue_ = 0;
    float prev_x_ = 0, prev_y_ = 0, x_ = 0, y_ = 0;
    float offset_x_ = 0, offset_y_ = 0;
    int count_ = 0;
    BoundingBox bounds_;
    bool tracking_ = false;
    bool held_ = false;
    std::array<Particle, kMaxParticles> particles_;
};

class ParticleSystem {
public:
    static constexpr int kMaxEmitters = 100;

    // rate: emitter updates per second, 0 = every system step.
    explicit ParticleSystem(float rate = 0);
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;
    ~ParticleSystem();

    // Fixed steps of 0.01 s, at most 100 per call (time beyond one second is dropped). True when
    // the particles may look different afterwards (some were shown before or are now): the owner
    // marks what it draws them in dirty. An emitter without particles draws nothing.
    bool update(float dt);
    void draw(Lark::Graphics& g);

    // At the skin path's position in the common skin.
    void start_effect(const std::string& skin_path);
    void start_effect_at(const std::string& skin_path, int x, int y);
    void start_effect_at(const std::string& skin_path, float x, float y);
    // points: count pairs of floats (x, y).
    void start_effect_at_points(const std::string& skin_path, const float* points, int count);
    // Null when the table is full. Drawn additively.
    ParticleEmitter* add_emitter(const ParticleEmitterInfo& info, float x, float y);
    void remove_emitter(ParticleEmitter* emitter);
    // The index, or -1.
    int find_emitter(const ParticleEmitter* emitter) const noexcept;
    bool has_emitters() const noexcept { return count_ > 0; }
    int emitter_count() const noexcept { return count_; }
    ParticleEmitter* emitter(int index) const noexcept { return emitters_[index].get(); }
    void set_offset(float x, float y);
    void remove_all();
    void clear();
    float pending_time() const noexcept { return time_; }

    // The description named by the skin path: its "psi" names the file "data/" + name.
    static bool effect_definition(const std::string& skin_path, ParticleEmitterInfo& info);

private:
    void remove_at_(int index);
    bool has_particles_() const noexcept;
    float time_ = 0;
    float rate_;
    int count_ = 0;
    float offset_x_ = 0, offset_y_ = 0;
    std::array<std::unique_ptr<ParticleEmitter>, kMaxEmitters> emitters_;
};

}  // namespace ostra::lark
