/*
 * Simulates and draws particle effects. A system collects frame time, spends it in fixed steps of
 * 0.01 s, and in each step lets its emitters age, move their particles and emit new ones; drawing
 * is a separate pass that changes no particle. An emitter's age_ is its state: 0 and up counts
 * seconds of emission, -1 emits without end, -2 emits nothing. The system destroys an emitter in
 * the step that finds it at -2 with no particles left. Emitters and particles lie packed at the
 * front of their arrays, and removal moves the last one into the gap, so indexes do not last.
 */
#include "framework/gui/particles.h"

#include <cmath>

#include "base/foundation/fast_inverse_sqrt.h"
#include "base/foundation/log.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/Transform.h"
#include "framework/gui/skin.h"

namespace ostra::lark {

namespace {

// The fixed simulation step of a system, in seconds.
constexpr float kStep = 0.01f;
constexpr float kHalfPi = 1.5707964f;

// A channel value times 255 truncated toward zero; values outside the int range are cut to it.
std::int64_t channel_255(float value) {
    const double scaled = static_cast<double>(value) * 255.0;
    // Negated so that NaN, which fails every comparison, ends here too instead of reaching the
    // cast, where it would be undefined.
    if (!(scaled > -2147483648.0))
        return -2147483648LL;
    if (scaled > 2147483647.0)
        return 2147483647LL;
    return static_cast<std::int64_t>(scaled);
}

}  // namespace

// ---- ParticleEmitter -----------------------------------------------------------------------------

ParticleEmitter::ParticleEmitter(const ParticleEmitterInfo& info, float rate)
    : info_(info), interval_(rate > 0 ? 1.0f / rate : 0.0f) {}

ParticleEmitter::ParticleEmitter(const std::string& file_name, const boost::shared_ptr<Lark::Image>& image,
                                 float rate)
    : interval_(rate > 0 ? 1.0f / rate : 0.0f) {
    // Set before the read, which clears the whole description except the image.
    info_.image = image;
    read_particle_definition(file_name, info_);
}

void ParticleEmitter::fire_at(float x, float y) {
    prev_x_ = x_ = x;
    prev_y_ = y_ = y;
    restart();
}

// Live particles and the fraction of a particle still owed in residue_ are kept; only the emission
// clock starts anew.
void ParticleEmitter::restart() {
    age_ = info_.lifetime == -1.0f ? -1.0f : 0.0f;
    accumulator_ = 0;
}

void ParticleEmitter::stop(bool kill_particles) {
    age_ = -2;
    if (kill_particles) {
        count_ = 0;
        bounds_.empty = true;
    }
}

// With move_particles the whole effect shifts rigidly, the previous position included, so no trail
// appears. Otherwise the particles stay where they are, and a running emitter remembers where it
// came from, so that step_() spreads the next births along the way. A stopped one just jumps.
void ParticleEmitter::set_position(float x, float y, bool move_particles) {
    if (move_particles) {
        const float dx = x - x_, dy = y - y_;
        for (int i = 0; i < count_; ++i) {
            particles_[i].x += dx;
            particles_[i].y += dy;
        }
        prev_x_ += dx;
        prev_y_ += dy;
        x_ += dx;
        y_ += dy;
        return;
    }
    if (age_ == -2.0f) {
        prev_x_ = x_ = x;
        prev_y_ = y_ = y;
    } else {
        prev_x_ = x_;
        prev_y_ = y_;
        x_ = x;
        y_ = y;
    }
}

bool ParticleEmitter::is_alive() const noexcept {
    return info_.lifetime == -1.0f || age_ != -2.0f;
}

// Without an interval every call is one step of dt. With one, a call makes at most one step, and
// further whole intervals are dropped: at 0.02, a dt of 0.05 gives one step and leaves about 0.01.
void ParticleEmitter::update(float dt) {
    if (interval_ == 0) {
        step_(dt);
        return;
    }
    accumulator_ += dt;
    if (accumulator_ >= interval_) {
        step_(interval_);
        while (accumulator_ >= interval_)
            accumulator_ -= interval_;
    }
}

void ParticleEmitter::step_(float dt) {
    // A held emitter neither ages nor emits, but its particles go on. Reaching the lifetime sets
    // -2 before the births below, so a lifetime of 0 emits nothing at all.
    if (age_ >= 0 && !held_) {
        age_ += dt;
        if (age_ >= info_.lifetime)
            age_ = -2;
    }
    if (tracking_)
        bounds_.empty = true;
    // The index stays put after a removal, because the particle moved into the gap has not been
    // stepped yet.
    for (int i = 0; i < count_;) {
        Particle& p = particles_[i];
        p.age += dt;
        if (p.age >= p.life) {
            --count_;
            p = particles_[count_];
            continue;
        }
        float dx = p.x - x_, dy = p.y - y_;
        const float inverse = fast_inverse_sqrt(dx * dx + dy * dy);
        dx *= inverse;
        dy *= inverse;
        // Radial acceleration pushes away from the emitter, tangential at a right angle to that.
        // For a particle level with the emitter at larger x (dx 1, dy 0), 10 of each over 0.01 s
        // adds 0.1 to vx and 0.1 to vy.
        p.vx += dt * (p.radial * dx - p.tangential * dy);
        p.vy += dt * (p.radial * dy + p.tangential * dx);
        p.vy += p.gravity * dt;
        // Velocity is in pixels per step and is not scaled by dt, so the number of steps a second
        // sets the speed on the screen: 2 means 200 pixels a second at 0.01 s steps.
        p.x += p.vx;
        p.y += p.vy;
        p.spin += p.spin_change * dt;
        p.size += p.size_change * dt;
        p.red += p.red_change * dt;
        p.green += p.green_change * dt;
        p.blue += p.blue_change * dt;
        p.alpha += p.alpha_change * dt;
        if (tracking_)
            bounds_.add(p.x, p.y);
        ++i;
    }
    if (age_ != -2.0f && !held_) {
        // The fraction is carried over: 150 a second at 0.01 s gives 1.5, so one particle now and
        // two in the next step. Births refused by a full array are not made up later.
        const float n = dt * static_cast<float>(info_.emission) + residue_;
        const int count = static_cast<int>(n);
        residue_ = n - static_cast<float>(count);
        const ParticleEmitterInfo& e = info_;
        for (int k = 0; k < count && count_ < kMaxParticles; ++k) {
            Particle& p = particles_[count_];
            p.age = 0;
            p.life = random_float(e.life_min, e.life_max);
            const float t = random_float(0, 1);
            p.x = prev_x_ + t * (x_ - prev_x_) + random_float(-2, 2);
            p.y = prev_y_ + t * (y_ - prev_y_) + random_float(-2, 2);
            // Direction 0 gives an angle of minus a quarter turn, that is a negative vy; the
            // spread lies half to each side.
            float angle = e.direction - kHalfPi + random_float(0, e.spread) - e.spread / 2;
            // The angle from the new position back to the previous one; the added quarter turn
            // cancels the one taken off above, so direction 0 throws particles back along the
            // path.
            if (e.relative)
                angle += std::atan2(prev_y_ - y_, prev_x_ - x_) + kHalfPi;
            const float speed = random_float(e.speed_min, e.speed_max);
            p.vx = std::cos(angle) * speed;
            p.vy = std::sin(angle) * speed;
            p.gravity = random_float(e.gravity_min, e.gravity_max);
            p.radial = random_float(e.radial_min, e.radial_max);
            p.tangential = random_float(e.tangential_min, e.tangential_max);
            // The variation says how far towards the end value a start may lie: 10 to 20 with 0.5
            // starts between 10 and 15. The change rate then reaches the end value just as the
            // life runs out; spin and colours work alike.
            p.size =
                random_float(e.size_start, e.size_start + (e.size_end - e.size_start) * e.size_variation);
            p.size_change = (e.size_end - p.size) / p.life;
            p.spin =
                random_float(e.spin_start, e.spin_start + (e.spin_end - e.spin_start) * e.spin_variation);
            p.spin_change = (e.spin_end - p.spin) / p.life;
            float* value[] = {&p.red, &p.green, &p.blue, &p.alpha};
            float* change[] = {&p.red_change, &p.green_change, &p.blue_change, &p.alpha_change};
            for (int c = 0; c < 4; ++c) {
                const float variation = c < 3 ? e.color_variation : e.alpha_variation;
                *value[c] = random_float(e.color_start[c],
                                         e.color_start[c] + (e.color_end[c] - e.color_start[c]) * variation);
                *change[c] = (e.color_end[c] - *value[c]) / p.life;
            }
            if (tracking_)
                bounds_.add(p.x, p.y);
            ++count_;
        }
    }
    prev_x_ = x_;
    prev_y_ = y_;
}

void ParticleEmitter::draw(Lark::Graphics& g) {
    Lark::Image* image = info_.image.get();
    const int saved_mode = g.GetDrawMode();
    if (additive_ && saved_mode == 0)
        g.SetDrawMode(1);
    else if (!additive_ && saved_mode == 1)
        g.SetDrawMode(0);
    g.SetColorizeImages(true);
    const Lark::Color saved_color = g.GetColor();
    if (image) {
        for (int i = 0; i < count_; ++i) {
            const Particle& p = particles_[i];
            // Alpha is the top byte, blue the lowest. Channels are added, not clamped, so one
            // above 255 carries into its neighbour: a blue of 300 leaves 44 and adds 1 to green.
            // The sum needs 64 bits.
            const std::uint32_t packed = static_cast<std::uint32_t>(
                ((channel_255(p.alpha) * 256 + channel_255(p.red)) * 256 + channel_255(p.green)) * 256 +
                channel_255(p.blue));
            g.SetColor(Lark::Color(static_cast<int>((packed >> 16) & 0xFF),
                                   static_cast<int>((packed >> 8) & 0xFF), static_cast<int>(packed & 0xFF),
                                   static_cast<int>(packed >> 24)));
            Lark::Transform transform;
            transform.Rotate(p.spin * p.age);
            transform.Scale(p.size, p.size);
            g.DrawImageTransform(image, transform, p.x + offset_x_, p.y + offset_y_);
        }
    }
    g.SetColor(saved_color);
    g.SetColorizeImages(false);
    g.SetDrawMode(saved_mode);
}

// ---- ParticleSystem ------------------------------------------------------------------------------

ParticleSystem::ParticleSystem(float rate) : rate_(rate) {}
ParticleSystem::~ParticleSystem() {
    clear();
}

// Answers whether there were particles before or after the steps, so the call in which the last
// one vanishes still answers true. A remainder below one step waits for the next call, and the cap
// of one second limits the steps after a long pause.
bool ParticleSystem::update(float dt) {
    const bool had_particles = has_particles_();
    time_ += dt;
    if (time_ > 1.0f)
        time_ = 1.0f;
    else if (time_ < kStep)
        return had_particles;
    while (time_ >= kStep) {
        time_ -= kStep;
        for (int i = 0; i < count_;) {
            ParticleEmitter& emitter = *emitters_[i];
            emitter.update(kStep);
            if (emitter.age() == -2.0f && emitter.particle_count() == 0) {
                remove_at_(i);
                continue;
            }
            ++i;
        }
    }
    return had_particles || has_particles_();
}

bool ParticleSystem::has_particles_() const noexcept {
    for (int i = 0; i < count_; ++i)
        if (emitters_[i]->particle_count() > 0)
            return true;
    return false;
}

void ParticleSystem::draw(Lark::Graphics& g) {
    for (int i = 0; i < count_; ++i)
        emitters_[i]->draw(g);
}

void ParticleSystem::remove_at_(int index) {
    --count_;
    emitters_[index].swap(emitters_[count_]);
    emitters_[count_].reset();
}

bool ParticleSystem::effect_definition(const std::string& skin_path, ParticleEmitterInfo& info) {
    Skin* skin = Skin::common_skin();
    const std::string name = skin ? skin->string_attribute(skin_path, "psi", std::string()) : std::string();
    if (name.empty()) {
        // Clears everything but the image, leaving a description that emits nothing.
        parse_particle_definition(nullptr, 0, info);
        particle_log().record(kLogError)
            << "No particle definition (\"psi\") for '" << skin_path << "'" << std::endl;
        return false;
    }
    return read_particle_definition("data/" + name, info);
}

void ParticleSystem::start_effect(const std::string& skin_path) {
    Skin* skin = Skin::common_skin();
    if (!skin)
        return;
    const Point at = skin->position(skin_path);
    start_effect_at(skin_path, at.x, at.y);
}

void ParticleSystem::start_effect_at(const std::string& skin_path, int x, int y) {
    start_effect_at(skin_path, static_cast<float>(x), static_cast<float>(y));
}

void ParticleSystem::start_effect_at(const std::string& skin_path, float x, float y) {
    const float point[2] = {x, y};
    start_effect_at_points(skin_path, point, 1);
}

// The points are x, y pairs, so the array must hold 2 * count floats. The definition is read once
// and copied into each emitter. A failed read still adds emitters, which end in their first step
// without a particle.
void ParticleSystem::start_effect_at_points(const std::string& skin_path, const float* points, int count) {
    Skin* skin = Skin::common_skin();
    if (!skin || !points || count <= 0)
        return;
    ParticleEmitterInfo info;
    info.image = skin->image_at_path(skin_path);
    if (!info.image)
        return;
    effect_definition(skin_path, info);
    for (int i = 0; i < count; ++i)
        add_emitter(info, points[2 * i], points[2 * i + 1]);
}

// The system owns the emitter; the pointer is valid only until the emitter is removed, which
// update() does by itself once it has run out. Null when all slots are taken.
ParticleEmitter* ParticleSystem::add_emitter(const ParticleEmitterInfo& info, float x, float y) {
    if (count_ >= kMaxEmitters)
        return nullptr;
    auto emitter = std::make_unique<ParticleEmitter>(info, rate_);
    emitter->set_additive(true);
    emitter->fire_at(x, y);
    emitter->set_draw_offset(offset_x_, offset_y_);
    emitters_[count_] = std::move(emitter);
    return emitters_[count_++].get();
}

void ParticleSystem::remove_emitter(ParticleEmitter* emitter) {
    const int index = find_emitter(emitter);
    if (index >= 0)
        remove_at_(index);
}

int ParticleSystem::find_emitter(const ParticleEmitter* emitter) const noexcept {
    for (int i = 0; i < count_; ++i) {
        if (emitters_[i].get() == emitter)
            return i;
    }
    return -1;
}

// Kept for emitters added later as well. It shifts the drawing only, not the simulated positions.
void ParticleSystem::set_offset(float x, float y) {
    offset_x_ = x;
    offset_y_ = y;
    for (int i = 0; i < count_; ++i)
        emitters_[i]->set_draw_offset(x, y);
}

void ParticleSystem::remove_all() {
    clear();
    count_ = 0;
}

void ParticleSystem::clear() {
    for (auto& emitter : emitters_)
        emitter.reset();
    count_ = 0;
}

}  // namespace ostra::lark
