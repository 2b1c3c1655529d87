// The animation spot: frames from time, the end of a pass, looping and backward play, alpha,
// sub-pixel positions, what drawing leaves on the context, and clones.
#include "ostra/lark/gui/animation_spot.h"

#include <gtest/gtest.h>

#include "controls_fixture.h"
#include "ostra/exception.h"

namespace {

using namespace ostra::lark;

// A 100 x 10 sheet of ten 10 x 10 frames.
boost::shared_ptr<Lark::Image> sheet() {
    auto image = controls_test::filled_image(100, 10, 0xFF00FF00u);
    image->mNumCols = 10;
    return image;
}

struct AnimationSpotTest : ::testing::Test {
    AnimationSpot spot;
    void SetUp() override {
        spot.set_animation(sheet());
        spot.set_play_time(1.0f);
    }
};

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
    EXPECT_EQ(spot.current_frame(), 0);

    Lark::MemoryImage target;
    target.Create(20, 20);
    Lark::Graphics g(&target);
    spot.draw(&g);
    EXPECT_EQ(target.GetBits()[0] >> 24, 0u) << "hidden when stopped";
    spot.set_hide_when_stopped(false);
    spot.draw(&g);
    EXPECT_EQ(target.GetBits()[0] >> 24, 0xFFu);
    EXPECT_GE((target.GetBits()[0] >> 8) & 0xFF, 250u);
}

TEST_F(AnimationSpotTest, LoopingAndBackwardPlay) {
    spot.set_loop(true);
    spot.play();
    spot.update(1.05f);
    EXPECT_EQ(spot.time_ms(), 0) << "the overshoot is dropped";
    EXPECT_TRUE(spot.is_playing());

    spot.set_direction(AnimationSpot::kBackward);
    spot.seek(0.3f);
    spot.update(0.1f);
    EXPECT_EQ(spot.time_ms(), 200);
    spot.update(0.25f);
    EXPECT_EQ(spot.time_ms(), 1000) << "looping backward restarts at the play time";
    spot.set_loop(false);
    spot.update(1.1f);
    EXPECT_FALSE(spot.is_playing());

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
    spot.set_exact_position(10.75f, 3.5f);
    EXPECT_EQ(spot.get_position().left, 10);
    EXPECT_EQ(spot.get_position().top, 3);
    EXPECT_FLOAT_EQ(spot.exact_position().first, 10.75f);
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
    spot.set_scale(2.0f);
    b = spot.bounds();
    EXPECT_FLOAT_EQ(b.left, 15);
    EXPECT_FLOAT_EQ(b.right, 35);
}

}  // namespace
