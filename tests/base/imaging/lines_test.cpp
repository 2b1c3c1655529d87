// Horizontal and vertical patterned runs and general lines.

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "base/imaging/operations.h"
#include "pixels.h"

namespace ostra::g {
namespace {

using Pixels = std::set<std::pair<int, int>>;

// The pixels of `image` that hold `value`.
Pixels drawn(const ImageRow& image, std::uint32_t value) {
    Pixels out;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (test::value_at(image, x, y) == value)
                out.insert({x, y});
    return out;
}

// Applies the op to the image (rect null: the whole image), then releases it.
void draw(UOp* op, Image& image, const Rect* rect = nullptr) {
    op->image = &image;
    op->rect = rect;
    image.apply(*op);
    ImageContext::instance()->release(op);
}

Pixels h_line(int x, int y, int length, std::uint32_t pattern, const Rect* rect = nullptr) {
    ImageRow image(24, 24, PelFmt(pel_rgb565));
    const LinePoint start{x, y};
    draw(ImageContext::instance()->create_h_line(0x1234, &start, length, pattern), image, rect);
    return drawn(image, 0x1234);
}

Pixels v_line(int x, int y, int length, std::uint32_t pattern, const Rect* rect = nullptr) {
    ImageRow image(24, 24, PelFmt(pel_rgb888));
    const LinePoint start{x, y};
    draw(ImageContext::instance()->create_v_line(0x123456, &start, length, pattern), image, rect);
    return drawn(image, 0x123456);
}

Pixels line(float x0, float y0, float x1, float y1, const Rect* rect = nullptr, int size = 24) {
    ImageRow image(size, size, PelFmt(pel_rgbx8888));
    const float ends[4] = {x0, y0, x1, y1};
    draw(ImageContext::instance()->create_line(0xFF00FF00, ends, 0), image, rect);
    return drawn(image, 0xFF00FF00);
}

Pixels row(int y, int from, int to) {
    Pixels p;
    for (int x = from; x <= to; ++x)
        p.insert({x, y});
    return p;
}
Pixels column(int x, int from, int to) {
    Pixels p;
    for (int y = from; y <= to; ++y)
        p.insert({x, y});
    return p;
}

TEST(HLine, LengthAndPattern) {
    EXPECT_EQ(h_line(3, 4, 0, 1), (Pixels{{3, 4}}));
    EXPECT_EQ(h_line(3, 4, 0, 0xFFFFFFFE), Pixels{});
    EXPECT_EQ(h_line(2, 1, 5, 0xFFFFFFFF), row(1, 2, 7));
    EXPECT_EQ(h_line(2, 1, 5, 0), Pixels{});
    // Negative length runs left; columns left of the start use the top bits.
    EXPECT_EQ(h_line(10, 5, -3, 0xFFFFFFFF), row(5, 7, 10));
    EXPECT_EQ(h_line(10, 5, -3, 1), (Pixels{{10, 5}}));
    EXPECT_EQ(h_line(10, 5, -3, 0x80000000), (Pixels{{9, 5}}));
    // The pattern repeats every 32 pixels.
    ImageRow wide(80, 1, PelFmt(pel_rgba4444));
    const LinePoint start{0, 0};
    draw(ImageContext::instance()->create_h_line(0xF00F, &start, 79, 0x3), wide);
    EXPECT_EQ(drawn(wide, 0xF00F), (Pixels{{0, 0}, {1, 0}, {32, 0}, {33, 0}, {64, 0}, {65, 0}}));
}

TEST(HLine, ClippingKeepsThePatternInPlace) {
    const Rect r{5, 0, 20, 20};
    // Starting 5 columns left of the rectangle: the first drawn pixel uses bit 5.
    EXPECT_EQ(h_line(0, 3, 10, 1u << 5, &r), (Pixels{{5, 3}}));
    EXPECT_EQ(h_line(0, 3, 30, 0xFFFFFFFF, &r), row(3, 5, 19));
    // Outside the rectangle, or in a row outside it: nothing.
    EXPECT_EQ(h_line(0, 3, 4, 0xFFFFFFFF, &r), Pixels{});
    const Rect narrow{0, 5, 24, 6};
    EXPECT_EQ(h_line(0, 3, 20, 0xFFFFFFFF, &narrow), Pixels{});
    // Past the image: cut to it.
    EXPECT_EQ(h_line(-100, 23, 1000, 0xFFFFFFFF), row(23, 0, 23));
}

TEST(VLine, RunsAndPatternAnchoredAtTheStart) {
    EXPECT_EQ(v_line(4, 2, 3, 0xFFFFFFFF), column(4, 2, 5));
    // From (x, 20) with length -10: row 20 uses bit 0, row 10 bit 22, wherever the rectangle cuts.
    EXPECT_EQ(v_line(4, 20, -10, 1), (Pixels{{4, 20}}));
    EXPECT_EQ(v_line(4, 20, -10, 1u << 22), (Pixels{{4, 10}}));
    const Rect cut{0, 8, 24, 15};
    EXPECT_EQ(v_line(4, 20, -10, 1u << 22, &cut), (Pixels{{4, 10}}));
    // In the rectangle's last column, starting above it and ending inside.
    const Rect r{2, 5, 9, 20};
    EXPECT_EQ(v_line(8, 0, 10, 0xFFFFFFFF, &r), column(8, 5, 10));
    EXPECT_EQ(v_line(9, 0, 10, 0xFFFFFFFF, &r), Pixels{});
}

TEST(Lines, NothingOutsideTakesALock) {
    test::PaddedImage image(8, 8, pel_rgb565, 2);
    const LinePoint start{20, 3};
    draw(ImageContext::instance()->create_h_line(0x1, &start, 5, ~0u), image);
    draw(ImageContext::instance()->create_v_line(0x1, &start, 5, ~0u), image);
    const float ends[4] = {-10, -10, -1, -3};
    draw(ImageContext::instance()->create_line(0x1, ends, 0), image);
    EXPECT_EQ(image.locks, 0);
}

TEST(GeneralLine, IntegerEndPoints) {
    EXPECT_EQ(line(0, 0, 4, 2), (Pixels{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}));
    EXPECT_EQ(line(0, 0, 2, 4), (Pixels{{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}));
    EXPECT_EQ(line(0, 0, 3, 3), (Pixels{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
    EXPECT_EQ(line(4, 2, 0, 0), line(0, 0, 4, 2));
    EXPECT_EQ(line(2, 4, 0, 0), line(0, 0, 2, 4));
    EXPECT_EQ(line(5, 6, 5, 6), (Pixels{{5, 6}}));
    EXPECT_EQ(line(3, 9, 3, 2), column(3, 2, 9));
    // Cut at the border: from (-3, 0) to (10, 5) the first drawn column is 0.
    const Pixels cut = line(-3, 0, 10, 5);
    ASSERT_FALSE(cut.empty());
    EXPECT_EQ(cut.begin()->first, 0);
    EXPECT_EQ(cut.rbegin()->first, 10);
}

TEST(GeneralLine, StaysInsideTheRectangleAndTheImage) {
    // Fractional end points near the right and bottom borders: the loop may reach past the end
    // point, but nothing lands outside the rectangle or the image.
    const Rect r{2, 2, 6, 6};
    for (float x1 : {5.2f, 5.7f, 5.99f, 7.5f})
        for (float y1 : {4.5f, 5.5f, 5.99f, 9.0f}) {
            for (const auto& [x, y] : line(2.3f, 2.6f, x1, y1, &r)) {
                EXPECT_TRUE(x >= 2 && x < 6 && y >= 2 && y < 6) << x << "," << y;
            }
            for (const auto& [x, y] : line(0.5f, 0.5f, x1 + 10, y1 + 10, nullptr, 8)) {
                EXPECT_TRUE(x >= 0 && x < 8 && y >= 0 && y < 8) << x << "," << y;
            }
        }
    // Same x, less than a pixel apart in y: one pixel, no division by zero.
    EXPECT_EQ(line(3.5f, 3.2f, 3.5f, 3.9f), (Pixels{{3, 3}}));
}

TEST(GeneralLine, EmptySettledRectangleDrawsNothing) {
    ImageRow image(10, 10, PelFmt(pel_rgb565));
    image.clip_on = 1;
    image.clip = Rect{0, 0, 10, 10};
    const Rect outside{4, 12, 6, 14};  // below the clip rectangle
    const float ends[4] = {5, 0, 5, 9};
    UOpLineStd* op = ImageContext::instance()->create_line(0x1, ends, 0);
    op->image = &image;
    op->rect = &outside;
    image.apply(*op);
    ImageContext::instance()->release(op);
    EXPECT_EQ(drawn(image, 0x1), Pixels{});
}

}  // namespace
}  // namespace ostra::g
