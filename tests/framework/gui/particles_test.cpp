// The particle system: fixed steps on the simulation clock, emission residue, timed and held
// emitters, the emitter table's limit, and the definition file reader.
#include "framework/gui/particles.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "base/properties/property_manager_selecter.h"
#include "controls_fixture.h"
#include "framework/gui/skin.h"
#include "tests/support/captured_log.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace ostra::lark;

// Builds the plain emitter the tests start from: emission is in particles per second, and a
// lifetime of -1 never runs out. Equal minimum and maximum life take the chance out of when
// particles die, and equal start and end values keep size and alpha constant. Tests set the other
// fields themselves where they matter.
ParticleEmitterInfo info(int emission, float lifetime, float life) {
    ParticleEmitterInfo i;
    i.emission = emission;
    i.lifetime = lifetime;
    i.life_min = i.life_max = life;
    i.size_start = i.size_end = 1;
    i.color_start[3] = i.color_end[3] = 1;
    return i;
}

TEST(ParticleSystemTest, UpdatesRunInFixedStepsOfOneHundredth) {
    // At 100 particles a second each step of 0.01 s spawns one, so the particle count is the
    // number of steps run. Half a step is kept for the next call: 0.005 twice makes one step. A
    // call with 5 seconds runs 100 steps and not 500. The life of 100 seconds keeps particles from
    // dying and spoiling the count.
    struct Case {
        std::vector<float> updates;
        int particles;
    } cases[] = {
        {{0.005f}, 0}, {{0.005f, 0.005f}, 1}, {{5.0f}, 100},  // at most one second a call
    };
    for (const Case& c : cases) {
        ParticleSystem system(0);
        ParticleEmitter* e = system.add_emitter(info(100, -1, 100), 0, 0);
        ASSERT_NE(e, nullptr);
        for (float dt : c.updates)
            system.update(dt);
        EXPECT_EQ(e->particle_count(), c.particles) << c.updates.size() << " " << c.updates[0];
    }
}

TEST(ParticleSystemTest, EmissionCarriesItsResidue) {
    ParticleSystem system(0);
    ParticleEmitter* e = system.add_emitter(info(30, -1, 100), 0, 0);
    // Each step adds 30 x 0.01 = 0.3 of a particle, and only whole ones are spawned. The sum
    // reaches 1.2 at step 4, which spawns one and keeps 0.2; it reaches 1.1 at step 7, which
    // spawns the second and keeps the 0.1 checked at the end.
    const int expected[] = {0, 0, 0, 1, 1, 1, 2};
    for (int step = 0; step < 7; ++step) {
        system.update(0.01f);
        EXPECT_EQ(e->particle_count(), expected[step]) << "step " << step + 1;
    }
    EXPECT_NEAR(e->residue(), 0.1f, 1e-4f);
}

TEST(ParticleSystemTest, TimedEmitterStopsAfterItsLifetimeAndGoesWithItsLastParticle) {
    ParticleSystem system(0);
    ParticleEmitter* e = system.add_emitter(info(100, 0.5f, 0.025f), 0, 0);
    // Fifty steps make up the 0.5 s lifetime exactly, and the emitter ends only once it has passed
    // it, so the 51st step is the one that stops it. The age of -2 marks an emitter that has
    // stopped.
    for (int step = 0; step < 50; ++step)
        system.update(0.01f);
    EXPECT_NE(e->age(), -2.0f) << "still emitting after 50 steps";
    system.update(0.01f);
    // The stopped emitter stays in the system while it still has particles. This is checked before
    // e is read again.
    ASSERT_TRUE(system.has_emitters());
    EXPECT_EQ(e->age(), -2.0f);
    EXPECT_FALSE(e->is_alive());
    // Five steps are 0.05 s, longer than the 0.025 s a particle lives, so the last one dies and
    // the system drops the emitter. From here on only the system is asked, not e.
    for (int step = 0; step < 5; ++step)
        system.update(0.01f);
    EXPECT_FALSE(system.has_emitters());
}

// A held emitter spawns nothing and its lifetime stands still, however long it is held; its
// particles live on, it stays in its system with none left, and let go it goes on where it stopped.
TEST(ParticleSystemTest, AHeldEmitterSpawnsNothingAndStaysUntilLetGo) {
    const struct {
        const char* what;
        float lifetime;
    } cases[] = {{"endless", -1}, {"timed", 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ParticleSystem system(0);
        ParticleEmitter* e = system.add_emitter(info(100, c.lifetime, 0.05f), 0, 0);
        // Ten steps are 0.1 s, well inside the timed emitter's 0.5 s, so both emitters are still
        // emitting when they are held.
        for (int step = 0; step < 10; ++step)
            system.update(0.01f);
        EXPECT_GT(e->particle_count(), 0);
        const float age = e->age();
        e->hold_emission(true);
        EXPECT_TRUE(e->emission_held());
        // Two seconds is longer than both the 0.05 s life of the particles and the 0.5 s lifetime
        // of the timed emitter. An emitter that aged while held would have ended and left the
        // system.
        for (int step = 0; step < 200; ++step)
            system.update(0.01f);
        ASSERT_EQ(system.find_emitter(e), 0) << "a held emitter stays in its system";
        EXPECT_EQ(e->particle_count(), 0) << "its particles lived their life";
        EXPECT_EQ(e->age(), age) << "its lifetime stood still";
        e->hold_emission(false);
        // One step at 100 a second gives exactly one particle. Emission does not pile up during
        // the hold, or the particles of 200 steps would come out at once.
        system.update(0.01f);
        EXPECT_EQ(e->particle_count(), 1) << "let go, it spawns again";
    }
}

TEST(ParticleSystemTest, TheTableHoldsAHundredEmitters) {
    ParticleSystem system(0);
    // The emission of 0 keeps the emitters empty, and the lifetime of -1 keeps them in the table.
    for (int i = 0; i < ParticleSystem::kMaxEmitters; ++i)
        ASSERT_NE(system.add_emitter(info(0, -1, 1), 0, 0), nullptr);
    // A full table refuses the new emitter with a null pointer, so callers of add_emitter have to
    // check the result.
    EXPECT_EQ(system.add_emitter(info(0, -1, 1), 0, 0), nullptr);
    ParticleEmitter* first = system.emitter(0);
    ParticleEmitter* last = system.emitter(99);
    // Removal fills the gap with the last emitter instead of moving the others down. An index is
    // therefore good only until the next removal, and the order of the emitters is not kept.
    system.remove_emitter(first);
    EXPECT_EQ(system.emitter_count(), 99);
    EXPECT_EQ(system.find_emitter(last), 0) << "the last one moves into the freed slot";
    system.remove_all();
    EXPECT_FALSE(system.has_emitters());
}

TEST(ParticleSystemTest, ParticlesAreCappedAndDrawnAdditively) {
    ParticleSystem system(0);
    // Each step asks for 100000 x 0.01 = 1000 particles, so the update of two steps runs into the
    // cap.
    ParticleEmitterInfo many = info(100000, -1, 100);
    many.image = controls_test::filled_image(2, 2, 0xFFFFFFFFu);
    ParticleEmitter* e = system.add_emitter(many, 50, 50);
    system.update(0.02f);
    EXPECT_EQ(e->particle_count(), ParticleEmitter::kMaxParticles);
    EXPECT_TRUE(e->is_additive());
    Lark::MemoryImage target;
    target.Create(100, 100);
    Lark::Graphics g(&target);
    // Sets a known mode first, so that the check after drawing shows that draw puts the mode back.
    // Colourizing has to be off again as well, or later drawing with the same graphics would be
    // tinted.
    g.SetDrawMode(0);
    system.draw(g);
    EXPECT_EQ(g.GetDrawMode(), 0);
    EXPECT_FALSE(g.GetColorizeImages());
}

TEST(ParticleSystemTest, MovingAnEmitterShiftsItsParticlesOnRequest) {
    ParticleSystem system(0);
    ParticleEmitter* e = system.add_emitter(info(100, -1, 100), 10, 10);
    system.update(0.01f);
    const float x = e->particle(0).x;
    // With true as the last argument the particles move by the same distance as the emitter, here
    // 110 - 10 = 100. With false they stay where they are.
    e->set_position(110, 10, true);
    EXPECT_FLOAT_EQ(e->particle(0).x, x + 100);
    // With true the particles are removed at once; with false the emitter only stops spawning and
    // its particles live on.
    e->stop(true);
    EXPECT_EQ(e->particle_count(), 0);
}

TEST(ParticleSystemTest, TrackingKeepsTheBoxOfTheParticlesOfTheLastStep) {
    ParticleEmitterInfo moving = info(300, -1, 100);
    moving.direction = 1.5707964f;  // along +x, 2 pixels a step
    moving.speed_min = moving.speed_max = 2;
    // The emitter is used without a system, so the test calls update itself, and each call with
    // 0.01 s is one step. At 300 a second a step spawns three particles.
    ParticleEmitter e(moving, 0);
    e.fire_at(50, 50);
    e.update(0.01f);
    // The emitter has particles by now, but the box is kept only while tracking is on.
    EXPECT_TRUE(e.bounds().empty) << "no box without tracking";
    e.set_tracking(true);
    for (int step = 0; step < 6; ++step) {
        if (step == 2)
            e.stop(false);  // no new particles: the box moves on with the others, leaving x = 50
        e.update(0.01f);
        // The expected box is built again from the particles themselves at every step. A box that
        // only grew would fail once spawning stops and the particles leave x = 50 behind. The
        // edges are particle coordinates taken over unchanged, so they can be compared exactly.
        BoundingBox expected;
        for (int i = 0; i < e.particle_count(); ++i)
            expected.add(e.particle(i).x, e.particle(i).y);
        const BoundingBox& box = e.bounds();
        ASSERT_FALSE(box.empty);
        EXPECT_EQ((std::vector<float>{box.left, box.top, box.right, box.bottom}),
                  (std::vector<float>{expected.left, expected.top, expected.right, expected.bottom}))
            << "step " << step;
    }
    e.stop(true);
    // Removing the particles empties the box at once, without waiting for the next step.
    EXPECT_TRUE(e.bounds().empty);
}

// ---- Motion ------------------------------------------------------------------------------------

constexpr float kHalfPi = 1.5707964f;

// An emitter at (50, 50) whose first step of 0.01 s spawns exactly one long-lived particle and
// that emits no more after it.
ParticleEmitter one_particle(const ParticleEmitterInfo& info) {
    // Rate 0 makes the emitter step once for each update. It is placed before the first update
    // because that step already spawns the particle.
    ParticleEmitter e(info, 0);
    e.fire_at(50, 50);
    e.update(0.01f);
    return e;
}

ParticleEmitterInfo still_particle() {
    // The first step spawns 100 x 0.01 = 1 particle. The second brings the age to 0.02, past the
    // lifetime of 0.015, so no other follows. The life of 10 seconds outlasts every case and is
    // also the divisor of the size, spin and colour rates.
    ParticleEmitterInfo i = info(100, 0.015f, 10);
    i.direction = kHalfPi;  // angle 0: along +x
    return i;
}

// Velocities are pixels per step; gravity, accelerations and the size, spin and colour rates are
// per second, so a step of 0.01 s adds a hundredth of them.
TEST(ParticleMotionTest, StepsMoveByTheVelocityAndRatesTimesTheStep) {
    struct Case {
        const char* name;
        std::function<void(ParticleEmitterInfo&)> setup;
        int steps;  // after the spawning one
        std::function<void(const Particle& born, const Particle& now)> check;
    } cases[] = {
        {"speed along the direction", [](ParticleEmitterInfo& i) { i.speed_min = i.speed_max = 3; }, 4,
         [](const Particle& a, const Particle& b) {
             // Four steps of 3 pixels. The checks compare with the particle as it was born, since
             // its place of birth is random.
             EXPECT_NEAR(b.x - a.x, 12, 1e-4);
             EXPECT_NEAR(b.y - a.y, 0, 1e-4);
         }},
        {"the direction turns the velocity",
         [](ParticleEmitterInfo& i) {
             i.speed_min = i.speed_max = 3;
             i.direction = 2 * kHalfPi;  // angle pi/2: along +y
         },
         4,
         [](const Particle& a, const Particle& b) {
             EXPECT_NEAR(b.x - a.x, 0, 1e-4);
             EXPECT_NEAR(b.y - a.y, 12, 1e-4);
         }},
        {"gravity adds to the velocity every step",
         [](ParticleEmitterInfo& i) { i.gravity_min = i.gravity_max = 200; }, 4,
         [](const Particle& a, const Particle& b) {
             // Each step adds 200 x 0.01 = 2 to the velocity, which makes 8 after four steps.
             EXPECT_NEAR(b.vy, 8, 1e-4);
             // The velocity changes before the particle moves, so the first step already covers 2
             // pixels. Moving first would give 0 + 2 + 4 + 6.
             EXPECT_NEAR(b.y - a.y, 2 + 4 + 6 + 8, 1e-4);
             EXPECT_FLOAT_EQ(b.x, a.x);
         }},
        {"size towards its end over the life", [](ParticleEmitterInfo& i) { i.size_end = 3; }, 4,
         [](const Particle& a, const Particle& b) {
             EXPECT_FLOAT_EQ(a.size, 1);
             // The rate is (3 - 1) / 10 s = 0.2 a second. Four steps are 0.04 s and add 0.008.
             EXPECT_FLOAT_EQ(a.size_change, 0.2f);
             EXPECT_NEAR(b.size, 1.008f, 1e-6);
         }},
        {"spin towards its end over the life", [](ParticleEmitterInfo& i) { i.spin_end = 10; }, 4,
         [](const Particle& a, const Particle& b) {
             EXPECT_FLOAT_EQ(a.spin, 0);
             // The rate is 10 / 10 s = 1 a second, over 0.04 s.
             EXPECT_NEAR(b.spin, 0.04f, 1e-6);
         }},
        {"colour towards its end over the life",
         [](ParticleEmitterInfo& i) {
             // info() starts alpha at 1, the same as its end, so it is lowered here to give alpha
             // a way to go.
             i.color_start[3] = 0;
             i.color_end[0] = 1, i.color_end[1] = 0.5f, i.color_end[3] = 1;
         },
         4,
         [](const Particle& a, const Particle& b) {
             EXPECT_FLOAT_EQ(a.red, 0);
             // Red goes from 0 to 1 in 10 s, which is 0.1 a second and 0.004 after 0.04 s. Green
             // has half that way to go, and blue starts and ends at 0.
             EXPECT_NEAR(b.red, 0.004f, 1e-6);
             EXPECT_NEAR(b.green, 0.002f, 1e-6);
             EXPECT_FLOAT_EQ(b.blue, 0);
             EXPECT_NEAR(b.alpha, 0.004f, 1e-6);
         }},
        {"radial acceleration pushes away from the emitter",
         [](ParticleEmitterInfo& i) { i.radial_min = i.radial_max = 100; }, 4,
         [](const Particle& a, const Particle& b) {
             // Each step adds 0.01 x 100 = 1 along the way out, which the particle keeps.
             const float dx = a.x - 50, dy = a.y - 50, d = std::sqrt(dx * dx + dy * dy);
             // The first check takes the length of the velocity, the second its part along the way
             // out. Both being 4 means that the whole velocity points away from the emitter.
             EXPECT_NEAR(std::sqrt(b.vx * b.vx + b.vy * b.vy), 4, 0.02);
             EXPECT_NEAR((b.vx * dx + b.vy * dy) / d, 4, 0.02);
         }},
        {"tangential acceleration pushes a quarter turn from the way out",
         [](ParticleEmitterInfo& i) { i.tangential_min = i.tangential_max = 100; }, 1,
         [](const Particle& a, const Particle& b) {
             const float dx = a.x - 50, dy = a.y - 50, d = std::sqrt(dx * dx + dy * dy);
             // One step adds 100 x 0.01 = 1 along the way out turned by a quarter, from (dx, dy)
             // to (-dy, dx). The case stops after that step because the direction of the push
             // changes as the particle moves.
             EXPECT_NEAR(b.vx, -dy / d, 0.01);
             EXPECT_NEAR(b.vy, dx / d, 0.01);
             EXPECT_NEAR(b.x - a.x, b.vx, 1e-4);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleEmitterInfo i = still_particle();
        c.setup(i);
        ParticleEmitter e = one_particle(i);
        ASSERT_EQ(e.particle_count(), 1);
        // A copy, because the particle in the emitter changes with the updates that follow.
        const Particle born = e.particle(0);
        // A particle is born up to 2 pixels from the emitter on each axis.
        EXPECT_NEAR(born.x, 50, 2);
        EXPECT_NEAR(born.y, 50, 2);
        for (int step = 0; step < c.steps; ++step)
            e.update(0.01f);
        // Still exactly one: nothing was spawned after the first step and the particle has not
        // died, so index 0 is the particle that was copied.
        ASSERT_EQ(e.particle_count(), 1);
        c.check(born, e.particle(0));
    }
}

// A relative direction turns with the emitter's last movement; a still emitter counts as moving
// along +x.
TEST(ParticleMotionTest, ARelativeDirectionFollowsTheEmittersMovement) {
    struct Case {
        float to_x, to_y;  // where the emitter moves from (0, 0) before the spawning step
        float vx, vy;
    } cases[] = {{0, 0, 0, 3}, {10, 0, 0, -3}, {0, 10, 3, 0}, {0, -10, -3, 0}};
    for (const Case& c : cases) {
        ParticleEmitterInfo i = still_particle();
        i.relative = true;
        i.speed_min = i.speed_max = 3;
        ParticleEmitter e(i, 0);
        e.fire_at(0, 0);
        // The move has to come before the update, since a particle takes its direction when it is
        // spawned and is not turned afterwards. There are no particles yet, so none need to be
        // shifted.
        e.set_position(c.to_x, c.to_y, false);
        e.update(0.01f);
        ASSERT_EQ(e.particle_count(), 1);
        EXPECT_NEAR(e.particle(0).vx, c.vx, 1e-4) << c.to_x << "," << c.to_y;
        EXPECT_NEAR(e.particle(0).vy, c.vy, 1e-4) << c.to_x << "," << c.to_y;
    }
}

// With an emitter rate the emitter steps by its own interval: emission and motion follow its
// steps, not the system's.
TEST(ParticleMotionTest, AnEmitterRateStepsByItsOwnInterval) {
    // Rate 0 steps with the system: one particle each time, and the first one moves 5 x 3 = 15
    // pixels after its birth. Rate 50 steps every 0.02 s, so every second system step spawns two,
    // and only two more steps follow the birth: 2 x 3 = 6 pixels. Velocity is counted per emitter
    // step, so a lower rate also makes particles slower.
    struct Case {
        float rate;
        std::vector<int> counts;  // particles after each system step of 0.01 s
        float moved;              // by the first particle over the six steps
    } cases[] = {{0, {1, 2, 3, 4, 5, 6}, 15}, {50, {0, 2, 2, 4, 4, 6}, 6}};
    for (const Case& c : cases) {
        ParticleSystem system(c.rate);
        ParticleEmitterInfo i = info(100, -1, 10);
        i.direction = kHalfPi;
        i.speed_min = i.speed_max = 3;
        ParticleEmitter* e = system.add_emitter(i, 50, 50);
        std::vector<int> counts;
        float first_x = 0;
        for (int step = 0; step < 6; ++step) {
            system.update(0.01f);
            counts.push_back(e->particle_count());
            // Zero means not recorded yet, which works because particles are born near x = 50. The
            // life of 10 seconds keeps the first particle alive, so index 0 is the same one at the
            // end.
            if (e->particle_count() > 0 && first_x == 0)
                first_x = e->particle(0).x;
        }
        EXPECT_EQ(counts, c.counts) << c.rate;
        EXPECT_FLOAT_EQ(e->particle(0).x - first_x, c.moved) << c.rate;
    }
}

// ---- The definition file ---------------------------------------------------------------------

void put_f32(std::vector<std::uint8_t>& bytes, std::size_t at, float value) {
    // Writes the four bytes in the machine's own byte order. There is no bounds check, so the
    // caller has to keep at + 4 within the vector.
    std::memcpy(bytes.data() + at, &value, 4);
}

TEST(ParticleDefinitionTest, ReadsTheRecordAndRejectsShortOrDamagedOnes) {
    // A full record is 128 bytes. Fields that are not written stay zero, which the reader accepts.
    std::vector<std::uint8_t> bytes(128, 0);
    const std::int32_t emission = 40;
    std::memcpy(bytes.data() + 4, &emission, 4);
    put_f32(bytes, 8, -1.0f);
    put_f32(bytes, 16, 2.0f);
    bytes[28] = 1;
    put_f32(bytes, 32, 250.0f);  // speed min x 100
    put_f32(bytes, 88, 0.5f);    // start red
    put_f32(bytes, 116, 1.0f);   // end alpha
    ParticleEmitterInfo read;
    ASSERT_TRUE(parse_particle_definition(bytes.data(), bytes.size(), read));
    EXPECT_EQ(read.emission, 40);
    EXPECT_EQ(read.lifetime, -1.0f);
    EXPECT_EQ(read.life_max, 2.0f);
    EXPECT_TRUE(read.relative);
    EXPECT_FLOAT_EQ(read.speed_min, 2.5f);
    EXPECT_EQ(read.color_start[0], 0.5f);
    EXPECT_EQ(read.color_end[3], 1.0f);

    // Each row spoils one thing in the good record. An offset of 0 means that no value is written,
    // so the first row differs only in the size passed on. A value of 1e30 is finite but still
    // rejected, and so is a lifetime of -3, although -1 is valid.
    struct Case {
        const char* what;
        std::size_t size;
        std::size_t at;
        float value;
    } damaged[] = {
        {"40 bytes", 40, 0, 0},
        {"not a number", 128, 64, std::numeric_limits<float>::quiet_NaN()},
        {"infinite", 128, 12, std::numeric_limits<float>::infinity()},
        {"huge", 128, 40, 1e30f},
        {"negative lifetime", 128, 8, -3.0f},
    };
    for (const Case& c : damaged) {
        std::vector<std::uint8_t> copy = bytes;
        if (c.at)
            put_f32(copy, c.at, c.value);
        // Starts from a filled result, so the zeros checked below show that a failed read clears
        // what was there before instead of leaving it.
        ParticleEmitterInfo out = read;
        EXPECT_FALSE(parse_particle_definition(copy.data(), c.size, out)) << c.what;
        EXPECT_EQ(out.emission, 0) << c.what;
        EXPECT_EQ(out.color_start[0], 0.0f) << c.what << ": zero colours";
        EXPECT_EQ(out.color_end[3], 0.0f) << c.what;
    }
    // A negative emission count makes the record invalid too, even at full size.
    std::vector<std::uint8_t> negative = bytes;
    const std::int32_t minus = -5;
    std::memcpy(negative.data() + 4, &minus, 4);
    ParticleEmitterInfo out;
    EXPECT_FALSE(parse_particle_definition(negative.data(), negative.size(), out));
}

TEST(ParticleDefinitionTest, FilesThroughThePackLayer) {
    test_support::TempFolder folder{"varnwick-particles"};
    std::vector<std::uint8_t> bytes(128, 0);
    const std::int32_t emission = 12;
    std::memcpy(bytes.data() + 4, &emission, 4);
    folder.write("full.psi", std::string(bytes.begin(), bytes.end()));
    folder.write("short.psi", std::string(bytes.begin(), bytes.begin() + 40));
    ParticleEmitterInfo read;
    EXPECT_TRUE(read_particle_definition(folder.path("full.psi"), read));
    EXPECT_EQ(read.emission, 12);
    // The same result is used again on purpose: it still holds 12 from the good file, and the
    // failed read has to set it back to 0.
    EXPECT_FALSE(read_particle_definition(folder.path("short.psi"), read));
    EXPECT_EQ(read.emission, 0);
    EXPECT_FALSE(read_particle_definition(folder.path("missing.psi"), read));
    // The constructor reads the definition file itself. The image pointer is empty, which does not
    // stop it from taking over the definition.
    ParticleEmitter emitter(folder.path("full.psi"), boost::shared_ptr<Lark::Image>(), 0);
    EXPECT_EQ(emitter.info().emission, 12);
}

// An effect whose file is missing or damaged is started at every click: the log names each file
// the first time only, as it lies on disk.
TEST(ParticleDefinitionTest, AFileThatCannotBeReadIsLoggedOnce) {
    test_support::TempFolder folder{"varnwick-particles"};
    // Stored with a capital letter and asked for below as "cut.psi": the file is found whatever
    // the case, and the log has to use the spelling on disk.
    folder.write("Cut.psi", std::string(40, '\0'));
    // The capture has to exist before the first read, since only that one writes to the log.
    test_support::CapturedLog log(folder.path("run.log"));
    ParticleEmitterInfo read;
    for (int started = 0; started < 3; ++started) {
        EXPECT_FALSE(read_particle_definition(folder.path("gone.psi"), read));
        EXPECT_FALSE(read_particle_definition(folder.path("cut.psi"), read));
    }
    const std::string text = log.text();
    // Each text starts at the file name, so the folder in front of it does not matter. The wording
    // also tells a file that is missing from one that is found but too short.
    for (const char* name : {"gone.psi' cannot be opened", "Cut.psi' is damaged"}) {
        SCOPED_TRACE(name);
        const std::size_t first = text.find(name);
        ASSERT_NE(first, std::string::npos) << text;
        EXPECT_EQ(text.find(name, first + 1), std::string::npos) << "logged again:\n" << text;
    }
}

TEST(ParticleSystemTest, EffectsStartFromTheCommonSkin) {
    test_support::TempFolder folder{"varnwick-particle-skin"};
    // The effect's files are found relative to the working directory: "spark.psi" in the skin
    // stands for data/spark.psi here. The change applies to the whole process and is undone at the
    // end.
    ASSERT_EQ(::chdir(folder.path("").c_str()), 0);
    set_property_manager_selecter(boost::shared_ptr<PropertyManagerSelecter>(new PropertyManagerSelecter()));
    property_manager_selecter()->register_property_manager(kCommonPropertyManagerId, "properties.xml");
    std::vector<std::uint8_t> bytes(128, 0);
    const std::int32_t emission = 100;
    std::memcpy(bytes.data() + 4, &emission, 4);
    put_f32(bytes, 8, -1.0f);
    put_f32(bytes, 12, 5.0f);
    put_f32(bytes, 16, 5.0f);
    folder.write("data/spark.psi", std::string(bytes.begin(), bytes.end()));
    folder.write("skin.xml",
                 "<root><particles><spark psi=\"spark.psi\" path=\"spark.png\" position=\"40;50\"/>"
                 "<bare path=\"spark.png\"/></particles></root>");
    SkinImageSource source;
    // Every path gives a blank image, so spark.png does not have to exist. The source is installed
    // before the skin is created.
    source.image_by_path = [](const std::string&) {
        return boost::shared_ptr<Lark::Image>(new Lark::MemoryImage());
    };
    set_skin_image_source(source);
    Skin::set_common_skin_file(folder.path("skin.xml").c_str());
    Skin::create_common_skin(nullptr);

    ParticleSystem system(0);
    // Takes the place from the skin's "position", so the emitter stands at (40, 50).
    system.start_effect("root/particles/spark");
    ASSERT_EQ(system.emitter_count(), 1);
    EXPECT_EQ(system.emitter(0)->info().emission, 100);
    EXPECT_TRUE(system.emitter(0)->is_additive());
    system.update(0.01f);
    // The 2 pixels are the random offset at birth, and the hundredth leaves room for rounding.
    EXPECT_NEAR(system.emitter(0)->particle(0).x, 40, 2.01);
    const float points[] = {1, 2, 3, 4};
    // The last argument counts points, not floats: four floats are the two points (1, 2) and (3,
    // 4), and each gets an emitter of its own.
    system.start_effect_at_points("root/particles/spark", points, 2);
    EXPECT_EQ(system.emitter_count(), 3);
    // Without "psi" the effect is empty: its emitter emits nothing.
    system.start_effect_at("root/particles/bare", 5, 5);
    ASSERT_EQ(system.emitter_count(), 4);
    EXPECT_EQ(system.emitter(3)->info().emission, 0);

    // The skin, the image source and the selecter are reached through global functions and outlive
    // the test, so they are taken down here. Otherwise a later test would start with this one's
    // skin.
    Skin::destroy_common_skin();
    set_skin_image_source({});
    set_property_manager_selecter(nullptr);
    ASSERT_EQ(::chdir("/"), 0);
}

}  // namespace
