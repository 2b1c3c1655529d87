// Where the logical screen lies in the window, and the bars around it.
#include "engine/d3d/Letterbox.h"

#include <gtest/gtest.h>

namespace {

using namespace Lark;

// A screen whose shape is within 0.2 of 4:3 in width / height (5:4 at 1280 x 1024, 3:2 at 1440 x
// 960) is filled, the picture stretched a little; one further off (16:10, 16:9) gets black bars.
TEST(Letterbox, DrawnRectangle) {
    const struct {
        int cw, ch;
        bool stretch;
        EdgeRect expected;
    } cases[] = {
        {800, 600, false, {0, 0, 800, 600}},     {1024, 768, false, {0, 0, 1024, 768}},
        {1280, 1024, false, {0, 0, 1280, 1024}}, {1920, 1080, false, {240, 0, 1680, 1080}},
        {1920, 1080, true, {0, 0, 1920, 1080}},  {800, 1200, false, {0, 300, 800, 900}},
        {1366, 768, false, {171, 0, 1195, 768}}, {0, 0, false, {0, 0, 0, 0}},
        {1440, 960, false, {0, 0, 1440, 960}},   {1680, 1050, false, {140, 0, 1540, 1050}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComputeDrawnRect(c.cw, c.ch, 800, 600, c.stretch), c.expected) << c.cw << "x" << c.ch;
}

TEST(Letterbox, BorderBars) {
    EXPECT_TRUE(BorderBars(800, 600, 0, 0, 800, 600).empty());
    const auto sides = BorderBars(1920, 1080, 240, 0, 1440, 1080);
    ASSERT_EQ(sides.size(), 2u);
    EXPECT_EQ(sides[0], (EdgeRect{0, 0, 240, 1080}));
    EXPECT_EQ(sides[1], (EdgeRect{1680, 0, 1920, 1080}));
    const auto topBottom = BorderBars(800, 1200, 0, 300, 800, 600);
    ASSERT_EQ(topBottom.size(), 2u);
    EXPECT_EQ(topBottom[0], (EdgeRect{0, 0, 800, 300}));
    EXPECT_EQ(topBottom[1], (EdgeRect{0, 900, 800, 1200}));
}

}  // namespace
