// The screens' small controls: the cheats only behind the developer keys and only for unhandled
// Ctrl+F10 and Ctrl+F11, respect held at 7, the any-key control continuing on releases and the
// space bar only, and the cursor control's sparkles following the pointer while it leaves
// position events to others.
#include "game/controls/screen_controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "framework/gui/particles.h"
#include "game/scene/scene_spots.h"
#include "tests/game/controls/controls_fixture.h"

namespace {

using namespace ostra::varnwick;
using ostra::lark::SelectPressEvent;
using ostra::lark::SelectReleaseEvent;

struct ScreenControlsTest : game_controls_test::ControlsFixture {
    ostra::lark::BasicStatic root;
    int calls = 0;
};

TEST_F(ScreenControlsTest, CheatsAnswerOnlyUnhandledControlF10AndF11) {
    ostra::lark::BasicStatic other;
    gui::CheatsControl cheats(&root, *session);
    cheats.set_money_handler([this] { ++calls; });
    struct Case {
        int key;
        bool control;
        bool taken;
        bool handled;
        int money, calls;
        float respect;
    };
    const Case cases[] = {
        {121, false, false, false, 0, 0, 0.0f},   // F10 alone
        {122, false, false, false, 0, 0, 0.0f},   // F11 alone
        {121, true, true, false, 0, 0, 0.0f},     // handled by another control
        {120, true, false, false, 0, 0, 0.0f},    // another key
        {121, true, false, true, 1000, 1, 0.0f},  //
        {122, true, false, true, 1000, 1, 1.0f},  //
    };
    // The shop's base upgrade already gave some respect.
    const float respect = campaign()->respect();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + (c.control ? " ctrl" : "") + (c.taken ? " taken" : ""));
        EXPECT_TRUE(cheats.wants_event(ostra::lark::KeyPressEvent(&input, c.key)).value());
        EXPECT_EQ(key(cheats, c.key, c.control, c.taken ? &other : nullptr).value(), c.handled);
        EXPECT_EQ(campaign()->money(), c.money);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(campaign()->respect(), respect + c.respect);
    }
    for (int i = 0; i < 8; ++i)
        key(cheats, 122, true);
    EXPECT_EQ(campaign()->respect(), 7.0f) << "respect stays within 0-7";
}

TEST_F(ScreenControlsTest, AnyKeyContinuesOnAReleaseOrTheSpaceBar) {
    gui::DummyAnyKeyScreenControl any(&root);
    any.set_continue_handler([this] { ++calls; });
    EXPECT_TRUE(send<SelectPressEvent>(any).value());
    EXPECT_EQ(calls, 0) << "never on the press";
    EXPECT_TRUE(send<SelectReleaseEvent>(any).value());
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(key(any, 13, false).value());
    EXPECT_TRUE(key(any, 32, false).value());
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(any.wants_event(ostra::lark::PositionEvent(&input, {1, 1})).value());
}

// A particle definition whose particles never move and live ten seconds, a hundred a second
// without end: each stays where its emitter was when it came (give or take the 2 pixels a
// particle is scattered by).
std::string still_particles() {
    std::string bytes(ostra::lark::kParticleDefinitionSize, '\0');
    const auto put = [&bytes](std::size_t at, auto value) { std::memcpy(&bytes[at], &value, sizeof value); };
    put(4, std::int32_t{100});  // emission
    put(8, -1.0f);              // lifetime: endless
    put(12, 10.0f);             // life, least and most
    put(16, 10.0f);
    return bytes;
}

// Whether every particle of the emitter stands within 2 pixels of (x, y), and there are some.
testing::AssertionResult all_at(const ostra::lark::ParticleEmitter& emitter, float x, float y) {
    if (emitter.particle_count() == 0)
        return testing::AssertionFailure() << "no particles";
    for (int i = 0; i < emitter.particle_count(); ++i) {
        const ostra::lark::Particle& p = emitter.particle(i);
        if (std::fabs(p.x - x) > 2.0f || std::fabs(p.y - y) > 2.0f)
            return testing::AssertionFailure() << "a particle at " << p.x << ";" << p.y;
    }
    return testing::AssertionSuccess();
}

TEST_F(ScreenControlsTest, TheCursorFollowsWithoutTakingTheEvent) {
    folder.write("data/still.psi", still_particles());
    images["data/spark.png"] = scene_test::solid(4, 4, 0xFFFFFFFF);
    load_skins("<particles><cursor path=\"spark.png\" psi=\"still.psi\" position=\"10;20\"/></particles>");
    gui::CursorControl cursor;
    ostra::lark::ParticleSystem& particles = cursor.particles();
    ASSERT_EQ(particles.emitter_count(), 1);
    ostra::lark::ParticleEmitter* trail = particles.emitter(0);
    EXPECT_TRUE(cursor.wants_event(ostra::lark::PositionEvent(&input, {1, 1})).value());
    EXPECT_FALSE(cursor.wants_event(SelectPressEvent(&input)).value());
    // The pointer comes to rest at one point (twice there, so that the trail's last stretch
    // ends there too): the sparkles come there, and the event is left to the controls below.
    EXPECT_FALSE(move(cursor, 300, 200).value());
    EXPECT_FALSE(move(cursor, 300, 200).value());
    cursor.update(0.1f);
    EXPECT_TRUE(all_at(*trail, 300, 200));

    // An emitter the system dropped is not touched again: the emitter the system holds then, in
    // its place, stays where it was started.
    ostra::lark::ParticleEmitter* other = particles.add_emitter(trail->info(), 50, 60);
    ASSERT_NE(other, nullptr);
    particles.remove_emitter(trail);
    ASSERT_EQ(particles.emitter_count(), 1);
    EXPECT_FALSE(move(cursor, 310, 210).value());
    EXPECT_FALSE(move(cursor, 310, 210).value());
    cursor.update(0.1f);
    EXPECT_TRUE(all_at(*other, 50, 60)) << "the cursor moved an emitter that is not its own";
}

TEST_F(ScreenControlsTest, TheDummyBonusCentresItsStarsUntilARespectIsSet) {
    images["data/bonus.png"] = scene_test::solid(40, 30, 0xFF808080);
    images["data/star.png"] = scene_test::solid(20, 20, 0xFFFFFF00);
    load_skins(
        "<dummy-bonus><image path=\"bonus.png\" position=\"5;6\"/><respect offset=\"4;30\"/></dummy-bonus>",
        "<dummy-bonus><respect-spot dimensions=\"60;20\" position=\"7;8\"><star-0 path=\"star.png\" "
        "position=\"0;0\"/><star-1 path=\"star.png\" position=\"20;0\"/></respect-spot></dummy-bonus>");
    gui::DummyBonusControl bonus(&root, *session);
    bonus.set_dimensions({200, 100});
    // (200 / 2 + 4 - 60 / 2, 100 / 2 + 30 - 20 / 2)
    EXPECT_EQ(bonus.stars().position(), (ostra::lark::Point{74, 70}));
    bonus.set_respect(2.0f);
    EXPECT_EQ(bonus.stars().stars().size(), 2u);
    EXPECT_EQ(bonus.stars().position(), (ostra::lark::Point{7, 8})) << "back at its own skin position";
}

}  // namespace
