// The animation spot: frames from time, the end of a pass, looping and backward play, alpha,
// sub-pixel positions, what drawing leaves on the context, and clones.
#include "framework/gui/animation_spot.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "base/foundation/exception.h"
#include "controls_fixture.h"

namespace {

using namespace ostra::lark;

// A 100 x 10 sheet of ten 10 x 10 frames.
boost::shared_ptr<Lark::Image> sheet() {
    auto image = controls_test::filled_image(100, 10, 0xFF00FF00u);
    image->mNumCols = 10;
    return image;
}

// One second spread over ten frames gives 100 ms a frame, the figure behind the times and frame
// numbers in these tests.
struct AnimationSpotTest : ::testing::Test {
    AnimationSpot spot;
    void SetUp() override {
        spot.set_animation(sheet());
        spot.set_play_time(1.0f);
    }
};

// Reaching the play time does not end a pass; the next update does. After 0.95 s the frame is 950
// / 100 = 9. At 1000 ms the division would give 10, but the frame is held at 9 and the spot still
// plays. The return value is true when the frame changes or the pass ends, and false for the step
// from 950 to 1000 ms.
TEST_F(AnimationSpotTest, FramesFollowTimeAndAPassEnds) {
    EXPECT_EQ(spot.frame_count(), 10);
    EXPECT_EQ(spot.frame_duration_ms(), 100);
    EXPECT_EQ(spot.get_dimensions().width, 10);
    spot.play();
    EXPECT_TRUE(spot.update(0.95f));
    EXPECT_EQ(spot.current_frame(), 9);
    EXPECT_FALSE(spot.update(0.05f));
    EXPECT_EQ(spot.time_ms(), 1000);
    EXPECT_EQ(spot.current_frame(), 9);
    EXPECT_TRUE(spot.is_playing());
    EXPECT_TRUE(spot.update(0.001f)) << "the pass ended";
    EXPECT_FALSE(spot.is_playing());
    EXPECT_TRUE(spot.is_finished());
    EXPECT_EQ(spot.current_frame(), 9) << "a finished pass stays on its last frame";

    Lark::MemoryImage target;
    target.Create(20, 20);
    Lark::Graphics g(&target);
    spot.draw(&g);
    // The top byte is alpha, and a newly created image is fully transparent, so 0 here means that
    // nothing was drawn.
    EXPECT_EQ(target.GetBits()[0] >> 24, 0u) << "hidden when stopped";
    spot.set_hide_when_stopped(false);
    spot.draw(&g);
    EXPECT_EQ(target.GetBits()[0] >> 24, 0xFFu);
    EXPECT_GE((target.GetBits()[0] >> 8) & 0xFF, 250u);
}

// A 100 x 10 sheet whose ten frames differ in their blue channel: frame i is 20 i + 10.
boost::shared_ptr<Lark::Image> numbered_sheet() {
    auto image = controls_test::filled_image(100, 10, 0);
    std::uint32_t* bits = image->GetBits();
    for (int y = 0; y < 10; ++y) {
        // Frame 5 covers x = 50 to 59 and gets blue 5 x 20 + 10 = 110, the middle of its band of
        // 20, which lets drawn_frame() turn a slightly rounded channel back into the frame number.
        for (int x = 0; x < 100; ++x)
            bits[y * 100 + x] = 0xFF000000u | static_cast<std::uint32_t>(x / 10 * 20 + 10);
    }
    image->BitsChanged();
    image->mNumCols = 10;
    return image;
}

// The frame a spot at (0, 0) leaves at the target's centre of its first cel, or -1 for none.
int drawn_frame(AnimationSpot& spot) {
    Lark::MemoryImage target;
    target.Create(10, 10);
    Lark::Graphics g(&target);
    spot.draw(&g);
    // The pixel is (5, 5), well inside the cel, so blending at its edges can't disturb the
    // reading.
    const std::uint32_t pixel = target.GetBits()[5 * 10 + 5];
    if ((pixel >> 24) == 0)
        return -1;
    // The rasteriser may round a channel by a step or two.
    return static_cast<int>((pixel & 0xFF) + 5) / 20;
}

TEST_F(AnimationSpotTest, WhatEachStateShows) {
    enum Step { kNone, kMidPass, kPastEnd, kStop };
    // Hiding depends on playing alone, so the finished and stopped rows show nothing until it is
    // switched off. After that a finished pass shows the frame it ended on and a stopped one frame
    // 0. The idle spot draws nothing either way, as it has not been played yet.
    struct Case {
        const char* name;
        bool loop, backward;
        Step step;
        bool playing;
        int frame;
        int shown_hiding;   // drawn frame with hide-when-stopped on, -1 for nothing
        int shown_keeping;  // ... and off
    } cases[] = {
        {"idle", false, false, kNone, false, -1, -1, -1},
        {"running", false, false, kMidPass, true, 5, 5, 5},
        {"looped running", true, false, kMidPass, true, 5, 5, 5},
        {"looped past the end", true, false, kPastEnd, true, 0, 0, 0},
        {"finished pass", false, false, kPastEnd, false, 9, -1, 9},
        {"finished backward pass", false, true, kPastEnd, false, 0, -1, 0},
        {"stopped while running", false, false, kStop, false, 0, -1, 0},
        {"looped, stopped", true, false, kStop, false, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimationSpot spot;  // a fresh spot per case
        spot.set_animation(numbered_sheet());
        spot.set_play_time(1.0f);
        spot.set_loop(c.loop);
        if (c.step != kNone) {
            spot.play();
            // Backward time counts down, so the pass is moved to its end first. From 1000 ms an
            // update of 1.1 s runs past zero and finishes on frame 0.
            if (c.backward) {
                spot.set_direction(AnimationSpot::kBackward);
                spot.seek(1.0f);
            }
            // 0.55 s is 550 ms, the middle of frame 5, so small rounding of the time can't change
            // the frame. The stop rows run this far too before they are stopped.
            spot.update(c.step == kPastEnd ? 1.1f : 0.55f);
            if (c.step == kStop)
                spot.stop();
        }
        EXPECT_EQ(spot.is_playing(), c.playing);
        // A stop counts as finished just as the end of a pass does, while a looped spot past its
        // end does not.
        EXPECT_EQ(spot.is_finished(), c.step == kStop || (c.step == kPastEnd && !c.loop));
        // The idle row's -1 is a filler for the table, so the frame is not compared there.
        if (c.step != kNone) {
            EXPECT_EQ(spot.current_frame(), c.frame);
        }
        EXPECT_EQ(drawn_frame(spot), c.shown_hiding);
        spot.set_hide_when_stopped(false);
        EXPECT_EQ(drawn_frame(spot), c.shown_keeping);
    }
}

TEST_F(AnimationSpotTest, APlayAfterAFinishedPassStartsOver) {
    spot.play();
    spot.update(1.2f);
    ASSERT_EQ(spot.current_frame(), 9);
    // Without the rewind this second play would resume at the end of the old pass and finish at
    // once.
    spot.play();
    EXPECT_EQ(spot.current_frame(), 0);
    EXPECT_EQ(spot.time_ms(), 0);
    EXPECT_TRUE(spot.is_playing());
    EXPECT_FALSE(spot.is_finished());
}

TEST_F(AnimationSpotTest, LoopingAndBackwardPlay) {
    spot.set_loop(true);
    spot.play();
    spot.update(1.05f);
    // 1050 ms is past the end, and the loop goes on from 0 rather than from 50.
    EXPECT_EQ(spot.time_ms(), 0) << "the overshoot is dropped";
    EXPECT_TRUE(spot.is_playing());

    spot.set_direction(AnimationSpot::kBackward);
    spot.seek(0.3f);
    spot.update(0.1f);
    EXPECT_EQ(spot.time_ms(), 200);
    // 200 - 250 is below zero, so the time jumps to 1000 and the missing 50 ms are dropped here as
    // well.
    spot.update(0.25f);
    EXPECT_EQ(spot.time_ms(), 1000) << "looping backward restarts at the play time";
    spot.set_loop(false);
    spot.update(1.1f);
    EXPECT_FALSE(spot.is_playing());

    // The setter accepts a value that is no direction; the error comes from the first update that
    // has to use it.
    spot.set_direction(2);
    spot.play();
    EXPECT_THROW(spot.update(0.1f), ostra::Exception);
}

TEST_F(AnimationSpotTest, AlphaAndExactPosition) {
    struct Case {
        float in;
        int stored;
    } cases[] = {{1.2f, 255}, {-0.1f, 0}, {0.5f, 128}, {1.0f, 255}};
    for (const Case& c : cases) {
        spot.set_alpha(c.in);
        EXPECT_EQ(spot.color().mAlpha, c.stored) << c.in;
    }
    spot.set_alpha(1.0f);
    EXPECT_EQ(spot.alpha(), 1.0f);
    // The whole-number position is the exact one with its fraction cut off: 10.75 gives 10 and 3.5
    // gives 3.
    spot.set_exact_position(10.75f, 3.5f);
    EXPECT_EQ(spot.get_position().left, 10);
    EXPECT_EQ(spot.get_position().top, 3);
    EXPECT_FLOAT_EQ(spot.exact_position().first, 10.75f);
    // Setting a whole-number position replaces the exact one too, so the old .75 must not survive.
    spot.set_position({4, 4});
    EXPECT_FLOAT_EQ(spot.exact_position().first, 4.0f);
}

TEST_F(AnimationSpotTest, PlainDrawingLeavesTheContextAsItWas) {
    spot.play();
    Lark::MemoryImage target;
    target.Create(20, 20);
    Lark::Graphics g(&target);
    g.SetColor(Lark::Color(1, 2, 3, 4));
    g.SetDrawMode(0);
    spot.draw(&g);
    EXPECT_EQ(g.GetColor().mRed, 1);
    EXPECT_FALSE(g.GetColorizeImages());
    // Additive drawing and a tint each need a change to the context, so this second draw has
    // something to put back, unlike the first.
    spot.set_additive(true);
    spot.set_color(Lark::Color(255, 0, 0, 255));
    spot.draw(&g);
    EXPECT_EQ(g.GetDrawMode(), 0);
    EXPECT_EQ(g.GetColor().mRed, 1);
    EXPECT_FALSE(g.GetColorizeImages());
}

TEST_F(AnimationSpotTest, CloneCopiesSettingsButNotPlayState) {
    spot.set_loop(true);
    spot.set_additive(true);
    spot.set_alpha(0.5f);
    // The fractions show that the clone takes the exact position; from the whole-number one the
    // 4.5 checked below would arrive as 4.
    spot.set_exact_position(3.25f, 4.5f);
    spot.set_scale(2.0f);
    spot.play();
    spot.update(0.3f);
    std::unique_ptr<AnimationSpot> copy = spot.clone();
    EXPECT_FALSE(copy->is_playing());
    EXPECT_EQ(copy->time_ms(), 0);
    EXPECT_FLOAT_EQ(copy->play_time(), 1.0f);
    EXPECT_TRUE(copy->is_looped());
    EXPECT_TRUE(copy->is_additive());
    EXPECT_EQ(copy->color().mAlpha, 128);
    EXPECT_FLOAT_EQ(copy->exact_position().second, 4.5f);
    EXPECT_FLOAT_EQ(copy->scale(), 2.0f);
}

TEST_F(AnimationSpotTest, BoundsFollowPositionAndScale) {
    spot.play();
    spot.set_position({20, 30});
    FloatBounds b = spot.bounds();
    EXPECT_FLOAT_EQ(b.left, 20);
    EXPECT_FLOAT_EQ(b.right, 30);
    EXPECT_FLOAT_EQ(b.top, 30);
    // Scaling works about the centre: x runs from 20 to 30 around 25, and twice the width reaches
    // from 15 to 35.
    spot.set_scale(2.0f);
    b = spot.bounds();
    EXPECT_FLOAT_EQ(b.left, 15);
    EXPECT_FLOAT_EQ(b.right, 35);
}

}  // namespace
