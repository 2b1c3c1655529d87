// Moving, timed animations and still images.
#include "game/scene/effect_renderers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "tests/game/scene/scene_fixture.h"

namespace {

using ostra::varnwick::gui::AnimationSpotRenderer;
using ostra::varnwick::gui::FloatPoint;
using ostra::varnwick::gui::ImageRenderer;

// Checks how long animations live, where they move, what they draw, and how a still image is
// mirrored. Most tests build a renderer directly, step it with fixed updates and draw it into a
// small in-memory target, whose pixels are then read row by row and compared with a small
// tolerance. Whether effects are enabled comes from a source set outside the renderers, so the
// test that changes it must clear it again.
std::uint32_t pixel(Lark::MemoryImage& image, int x, int y) {
    return image.GetBits()[y * image.GetWidth() + x];
}

// Equal within 2 in every channel (blending onto a cleared image rounds).
bool close_to(std::uint32_t a, std::uint32_t b) {
    // Goes through blue, green, red and alpha in turn, since a difference of the whole packed
    // values would let one channel hide another.
    for (int shift = 0; shift < 32; shift += 8) {
        // Signed values are needed here: an unsigned 3 - 5 would wrap to a huge number instead of
        // giving -2.
        const int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > 2)
            return false;
    }
    return true;
}

TEST(AnimationSpotRenderer, LivesToMinusFromSecondsOfPlayingTime) {
    struct Case {
        float from, to;
        bool loop;
        float steps;  // updates of 0.25 s
        float time_left;
        bool finished;
    };
    // The life is `to` minus `from`, and only playing time is taken from it. In the fourth case it
    // is 1 - (-1) = 2 seconds; five updates of 0.25 use 1.25 and leave 0.75, and the last three
    // change nothing because the animation has stopped.
    const Case cases[] = {
        {0.0f, 1.0f, false, 2, 0.5f, false},
        {0.0f, 1.0f, false, 4, 0.0f, true},
        {0.5f, 1.0f, false, 2, 0.0f, true},  // from shortens the life, the animation starts at 0
        // A negative from: the animation stops after `to` seconds with time still left. It still
        // plays at exactly `to` and stops in the update that passes it (the fifth).
        {-1.0f, 1.0f, false, 8, 0.75f, false},
        {0.0f, 1.0f, true, 40, std::numeric_limits<float>::infinity(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.to << " " << c.loop);
        AnimationSpotRenderer r(scene_test::solid(4, 8, 0xFFFFFFFF, 2), {10, 10}, 0, {}, {}, c.from, c.to,
                                false, 7, c.loop, true);
        EXPECT_EQ(r.layer(), 7);
        for (int i = 0; i < c.steps; ++i)
            r.update(0.25f);
        // The looping case compares two infinities, which count as equal here.
        EXPECT_FLOAT_EQ(r.time_left(), c.time_left);
        EXPECT_EQ(r.is_finished(), c.finished);
    }
}

TEST(AnimationSpotRenderer, OutlivingItsAnimationItShowsTheLastFrameUnlessHidden) {
    // Two 4 x 4 frames stacked: red, then blue.
    std::vector<std::uint32_t> bits(32, 0xFFFF0000u);
    // The first 16 pixels stay red as the upper frame; the other 16 become the blue lower one.
    std::fill(bits.begin() + 16, bits.end(), 0xFF0000FFu);
    auto frames = boost::make_shared<Lark::MemoryImage>();
    frames->SetBits(bits.data(), 4, 8);
    frames->mNumRows = 2;
    for (const bool hide : {false, true}) {
        SCOPED_TRACE(hide);
        // From -1 to 1: the animation ends after 1 s with a second still left.
        AnimationSpotRenderer r(frames, {4, 4}, 0, {}, {}, -1.0f, 1.0f, false, 0, false, true);
        if (hide)
            r.set_hide_when_stopped(true);
        // Five updates make 1.25 seconds. Four would reach exactly 1 second, where the animation
        // still plays and hiding would not yet apply.
        for (int i = 0; i < 5; ++i)
            r.update(0.25f);
        EXPECT_FALSE(r.is_finished());
        Lark::MemoryImage target;
        target.Create(8, 8);
        Lark::Graphics g(&target);
        r.draw(g);
        if (hide) {
            // The picture centred on (4, 4) covers 2 to 5 both ways, so (3, 3) would be coloured
            // if anything had been drawn.
            EXPECT_EQ(pixel(target, 3, 3) >> 24, 0u);
        } else {
            EXPECT_TRUE(close_to(pixel(target, 3, 3), 0xFF0000FFu)) << std::hex << pixel(target, 3, 3);
        }
    }
}

TEST(AnimationSpotRenderer, FinishConditionEndsEvenALoopingOne) {
    AnimationSpotRenderer r(scene_test::solid(2, 2, 0xFFFFFFFF), {0, 0}, 0, {}, {}, 0, 1, false, 0, true,
                            true);
    bool done = false;
    // The condition is asked on each is_finished call, with no update in between, and sees `done`
    // by reference.
    r.set_finish_condition([&] { return done; });
    EXPECT_FALSE(r.is_finished());
    done = true;
    EXPECT_TRUE(r.is_finished());
    // Without the condition only the time counts again, and a looping animation has no end.
    r.set_finish_condition(nullptr);
    EXPECT_FALSE(r.is_finished());
}

TEST(AnimationSpotRenderer, MovesWithTheNewVelocityAndDrawsCentred) {
    // The velocity is (10, 0) and the acceleration (0, 20).
    AnimationSpotRenderer r(scene_test::solid(4, 4, 0xFFFF0000), {10, 10}, 0, {10, 0}, {0, 20}, 0, 5, false,
                            0, false, true);
    // The velocity changes first, to (10, 10), and then moves the position by half of it, to (15,
    // 15). Moving with the old velocity would leave y at 10.
    r.update(0.5f);
    EXPECT_FLOAT_EQ(r.position().x, 15.0f);
    EXPECT_FLOAT_EQ(r.position().y, 15.0f);

    Lark::MemoryImage target;
    target.Create(32, 32);
    Lark::Graphics g(&target);
    r.draw(g);
    // Centred on (15, 15): the 4x4 picture covers 13..16 (the float blit softens its edges).
    EXPECT_TRUE(close_to(pixel(target, 14, 14), 0xFFFF0000u));
    EXPECT_TRUE(close_to(pixel(target, 15, 15), 0xFFFF0000u));
    EXPECT_EQ(pixel(target, 12, 12) >> 24, 0u);
    EXPECT_EQ(pixel(target, 17, 17) >> 24, 0u);
}

TEST(AnimationSpotRenderer, DrawsWithoutEffectsOnlyWhenAlwaysDrawn) {
    ostra::varnwick::gui::set_effects_enabled_source([] { return false; });
    for (const bool always : {false, true}) {
        AnimationSpotRenderer r(scene_test::solid(4, 4, 0xFF00FF00), {4, 4}, 0, {}, {}, 0, 1, false, 0, false,
                                always);
        Lark::MemoryImage target;
        target.Create(8, 8);
        Lark::Graphics g(&target);
        r.draw(g);
        EXPECT_EQ(close_to(pixel(target, 4, 4), 0xFF00FF00u), always);
    }
    // The source outlives the renderers, so leaving it set would switch effects off for tests that
    // run later in the same process.
    ostra::varnwick::gui::set_effects_enabled_source(nullptr);
}

TEST(ImageRenderer, MirroredDrawsFlippedAtTheSameTopLeft) {
    auto image = boost::make_shared<Lark::MemoryImage>();
    const std::uint32_t bits[2] = {0xFFFF0000, 0xFF0000FF};
    image->SetBits(bits, 2, 1);
    for (const bool mirrored : {false, true}) {
        ImageRenderer r(image, 0, 1, 1);
        r.set_mirrored(mirrored);
        Lark::MemoryImage target;
        target.Create(4, 3);
        Lark::Graphics g(&target);
        r.draw(g);
        // Red and blue swap places within x = 1 and 2; a flip about the left edge would move the
        // picture off these pixels.
        EXPECT_TRUE(close_to(pixel(target, 1, 1), mirrored ? 0xFF0000FFu : 0xFFFF0000u));
        EXPECT_TRUE(close_to(pixel(target, 2, 1), mirrored ? 0xFFFF0000u : 0xFF0000FFu));
    }
}

}  // namespace
