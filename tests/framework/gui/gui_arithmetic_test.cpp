// The GUI layer's random floats, drawn from the engine's generator in float arithmetic, and its
// bounding box.
#include "framework/gui/gui_arithmetic.h"

#include <vector>

#include <gtest/gtest.h>

#include "platform/crt.h"

namespace {

using namespace ostra::lark;

// The particles' values repeat from build to build: each is a + (b - a) times the draw over 32767
// in float arithmetic, never reaching b (doing the sum in double moves some results by one step).
TEST(GuiArithmetic, RandomFloatIsTheDrawOverItsRangeInFloats) {
    struct Range {
        float a, b;
    };
    const Range ranges[] = {{0.1f, 0.7f}, {-2.0f, 2.0f}, {1.0f, 1.3f}, {5.0f, 5.0f}, {3.0f, -1.5f}};
    for (const Range& range : ranges) {
        platform::srand(7);
        std::vector<float> expected;
        for (int i = 0; i < 200; ++i) {
            const float t = static_cast<float>(platform::rand() % 32767) / 32767.0f;
            expected.push_back(range.a + (range.b - range.a) * t);
        }
        platform::srand(7);
        std::vector<float> drawn;
        for (int i = 0; i < 200; ++i) {
            drawn.push_back(random_float(range.a, range.b));
            if (range.a != range.b)
                EXPECT_NE(drawn.back(), range.b) << range.a << " " << range.b;
        }
        EXPECT_EQ(drawn, expected) << range.a << " " << range.b;
    }
}

TEST(GuiArithmetic, BoundingBoxGrowsToItsPointsAndKeepsItsRightAndBottomEdgesOutside) {
    BoundingBox box;
    EXPECT_TRUE(box.empty);
    box.add(2, 3);
    EXPECT_FALSE(box.empty);
    box.add(6, 1);
    box.add(4, 5);
    EXPECT_EQ((std::vector<float>{box.left, box.top, box.right, box.bottom}),
              (std::vector<float>{2, 1, 6, 5}));
    struct Point {
        float x, y;
        bool inside;
    };
    for (const Point& p : {Point{2, 1, true}, Point{5.9f, 4.9f, true}, Point{6, 3, false}, Point{3, 5, false},
                           Point{1.9f, 3, false}}) {
        EXPECT_EQ(box.contains(p.x, p.y), p.inside) << p.x << "," << p.y;
    }
    BoundingBox touching;
    touching.add(6, 1);
    touching.add(8, 5);
    BoundingBox overlapping;
    overlapping.add(5.5f, 4);
    overlapping.add(7, 9);
    EXPECT_FALSE(box.intersects(touching));
    EXPECT_TRUE(box.intersects(overlapping));
}

}  // namespace
