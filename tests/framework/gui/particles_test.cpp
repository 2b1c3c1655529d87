// The particle system: fixed steps on the simulation clock, emission residue, timed emitters, the
// emitter table's limit, and the definition file reader.
#include "framework/gui/particles.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "base/properties/property_manager_selecter.h"
#include "controls_fixture.h"
#include "framework/gui/skin.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace ostra::lark;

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
    for (int step = 0; step < 50; ++step)
        system.update(0.01f);
    EXPECT_NE(e->age(), -2.0f) << "still emitting after 50 steps";
    system.update(0.01f);
    ASSERT_TRUE(system.has_emitters());
    EXPECT_EQ(e->age(), -2.0f);
    EXPECT_FALSE(e->is_alive());
    for (int step = 0; step < 5; ++step)
        system.update(0.01f);
    EXPECT_FALSE(system.has_emitters());
}

TEST(ParticleSystemTest, TheTableHoldsAHundredEmitters) {
    ParticleSystem system(0);
    for (int i = 0; i < ParticleSystem::kMaxEmitters; ++i)
        ASSERT_NE(system.add_emitter(info(0, -1, 1), 0, 0), nullptr);
    EXPECT_EQ(system.add_emitter(info(0, -1, 1), 0, 0), nullptr);
    ParticleEmitter* first = system.emitter(0);
    ParticleEmitter* last = system.emitter(99);
    system.remove_emitter(first);
    EXPECT_EQ(system.emitter_count(), 99);
    EXPECT_EQ(system.find_emitter(last), 0) << "the last one moves into the freed slot";
    system.remove_all();
    EXPECT_FALSE(system.has_emitters());
}

TEST(ParticleSystemTest, ParticlesAreCappedAndDrawnAdditively) {
    ParticleSystem system(0);
    ParticleEmitterInfo many = info(100000, -1, 100);
    many.image = controls_test::filled_image(2, 2, 0xFFFFFFFFu);
    ParticleEmitter* e = system.add_emitter(many, 50, 50);
    system.update(0.02f);
    EXPECT_EQ(e->particle_count(), ParticleEmitter::kMaxParticles);
    EXPECT_TRUE(e->is_additive());
    Lark::MemoryImage target;
    target.Create(100, 100);
    Lark::Graphics g(&target);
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
    e->set_position(110, 10, true);
    EXPECT_FLOAT_EQ(e->particle(0).x, x + 100);
    e->stop(true);
    EXPECT_EQ(e->particle_count(), 0);
}

// ---- The definition file ---------------------------------------------------------------------

void put_f32(std::vector<std::uint8_t>& bytes, std::size_t at, float value) {
    std::memcpy(bytes.data() + at, &value, 4);
}

TEST(ParticleDefinitionTest, ReadsTheRecordAndRejectsShortOrDamagedOnes) {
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
        ParticleEmitterInfo out = read;
        EXPECT_FALSE(parse_particle_definition(copy.data(), c.size, out)) << c.what;
        EXPECT_EQ(out.emission, 0) << c.what;
        EXPECT_EQ(out.color_start[0], 0.0f) << c.what << ": zero colours";
        EXPECT_EQ(out.color_end[3], 0.0f) << c.what;
    }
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
    EXPECT_FALSE(read_particle_definition(folder.path("short.psi"), read));
    EXPECT_EQ(read.emission, 0);
    EXPECT_FALSE(read_particle_definition(folder.path("missing.psi"), read));
    ParticleEmitter emitter(folder.path("full.psi"), boost::shared_ptr<Lark::Image>(), 0);
    EXPECT_EQ(emitter.info().emission, 12);
}

TEST(ParticleSystemTest, EffectsStartFromTheCommonSkin) {
    test_support::TempFolder folder{"varnwick-particle-skin"};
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
    source.image_by_path = [](const std::string&) {
        return boost::shared_ptr<Lark::Image>(new Lark::MemoryImage());
    };
    set_skin_image_source(source);
    Skin::set_common_skin_file(folder.path("skin.xml").c_str());
    Skin::create_common_skin(nullptr);

    ParticleSystem system(0);
    system.start_effect("root/particles/spark");
    ASSERT_EQ(system.emitter_count(), 1);
    EXPECT_EQ(system.emitter(0)->info().emission, 100);
    EXPECT_TRUE(system.emitter(0)->is_additive());
    system.update(0.01f);
    EXPECT_NEAR(system.emitter(0)->particle(0).x, 40, 2.01);
    const float points[] = {1, 2, 3, 4};
    system.start_effect_at_points("root/particles/spark", points, 2);
    EXPECT_EQ(system.emitter_count(), 3);
    // Without "psi" the effect is empty: its emitter emits nothing.
    system.start_effect_at("root/particles/bare", 5, 5);
    ASSERT_EQ(system.emitter_count(), 4);
    EXPECT_EQ(system.emitter(3)->info().emission, 0);

    Skin::destroy_common_skin();
    set_skin_image_source({});
    set_property_manager_selecter(nullptr);
    ASSERT_EQ(::chdir("/"), 0);
}

}  // namespace
