/*
 * Draws small synthetic images through the sub-pixel, rotated, stretched, matrix and triangle
 * drawing calls, then checks which destination pixels changed and what colours they got. A typical
 * test paints a source, blits it onto a uniform destination and reads single pixels back, or
 * reduces the whole result to one rectangle with Changed. That rectangle is only meaningful when
 * drawn pixels differ from the background, so the colours are chosen for it. Several tests also
 * read the word just behind the last pixel, where a guard word must survive, to notice writes past
 * the end of the buffer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/graphics/Graphics.h"
#include "engine/graphics/Matrix3.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/SwTriImage.h"
#include "tests/support/memory_images.h"

namespace {

using Lark::Color;
using Lark::MemoryImage;
using Lark::Rect;
using test_support::FilledImage;
using test_support::PaintedImage;
using test_support::PixelAt;

// The smallest rectangle holding every pixel that differs from `background`.
Rect Changed(MemoryImage& image, uint32_t background) {
    // The minima start above and the maxima below any real coordinate, so the first differing
    // pixel sets all four. If none differs, x1 stays -1 and the result is the empty Rect().
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            if (PixelAt(image, x, y) != background) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
    }
    // Both ends are inclusive, hence the + 1: changed columns 10 to 14 give a width of 5.
    return x1 < 0 ? Rect() : Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// A clip larger than every destination used here, so that only the image's own border can cut a
// drawing.
const Rect kWide(0, 0, 1000, 1000);
const Color kWhite(255, 255, 255);

// Opaque, with a red value that tells the columns apart: 100, 200, then 300 % 256 = 44, 144 and
// 244. The product wraps before the shift, so it never spills into the alpha byte.
uint32_t RedByColumn(int x, int) {
    return 0xFF000000u | static_cast<uint32_t>(100 * (x + 1) % 256) << 16;
}

TEST(TransformedBlits, FloatPositionSpreadsColumns) {
    auto src = PaintedImage(4, 2, RedByColumn);
    auto dest = FilledImage(20, 4, 0);
    // Column 11 mixes to (100 + 200) / 2 = 150, and the filter's weight of 254 / 256 brings that
    // to 148, or 0x94.
    dest->BltF(src.get(), 10.5f, 0, Rect(0, 0, 4, 2), kWide, kWhite, 0);
    // Destination column 11 takes half of source columns 0 (red 100) and 1 (red 200); the columns
    // at either end take half of an edge column over the transparent frame.
    EXPECT_EQ(PixelAt(*dest, 11, 0), 0xFF940000u);
    // Four columns starting at 10.5 end at 14.5, so they touch the five columns 10 to 14. The
    // faint end columns count too, because their alpha differs from the background 0.
    EXPECT_EQ(Changed(*dest, 0), Rect(10, 0, 5, 2));
    for (int x : {10, 14})
        EXPECT_NEAR(static_cast<int>(PixelAt(*dest, x, 0) >> 24), 127, 2) << x;
}

TEST(TransformedBlits, FloatPositionKeepsTheImagesEdges) {
    // An opaque 4 x 4 image: at a whole-pixel position it covers its 16 pixels, at a half-pixel
    // position one more column or row; a clip or the image's border cuts it.
    struct Case {
        // The covered rectangle follows from the span: x = -1.25 reaches to 2.75, which leaves
        // columns 0 to 2 inside the image, and x = 10.5 leaves columns 10 and 11 of 12. At 1.9999
        // the sliver over column 1 is too small to show, so the result equals that of 2.0.
        const char* name;
        float x, y;
        Rect clip;
        Rect covered;
    } cases[] = {
        {"whole pixels", 2.0f, 2.0f, kWide, Rect(2, 2, 4, 4)},
        {"half a pixel right", 2.5f, 2.0f, kWide, Rect(2, 2, 5, 4)},
        {"half a pixel down", 2.0f, 2.5f, kWide, Rect(2, 2, 4, 5)},
        {"a quarter pixel right", 2.25f, 2.0f, kWide, Rect(2, 2, 5, 4)},
        {"three quarters right", 2.75f, 2.0f, kWide, Rect(2, 2, 5, 4)},
        {"a quarter pixel down", 2.0f, 2.25f, kWide, Rect(2, 2, 4, 5)},
        {"a quarter past the top-left corner", -1.25f, -1.25f, kWide, Rect(0, 0, 3, 3)},
        {"past the top-left corner", -1.5f, -1.5f, kWide, Rect(0, 0, 3, 3)},
        {"past the bottom-right corner", 10.5f, 10.5f, kWide, Rect(10, 10, 2, 2)},
        {"clipped", 2.5f, 2.5f, Rect(0, 0, 4, 4), Rect(2, 2, 2, 2)},
        {"just short of a whole pixel", 1.9999f, 2.0f, kWide, Rect(2, 2, 4, 4)},
    };
    auto src = FilledImage(4, 4, 0xFFC8C8C8);
    for (const Case& c : cases) {
        auto dest = FilledImage(12, 12, 0);
        dest->BltF(src.get(), c.x, c.y, Rect(0, 0, 4, 4), c.clip, kWhite, 0);
        EXPECT_EQ(Changed(*dest, 0), c.covered) << c.name;
        // Index 144 is the first word after the 12 x 12 pixels.
        EXPECT_EQ(dest->GetBits()[144], MemoryImage::kGuardWord) << c.name;
    }
    // At x + 0.25 the last column holds the quarter of the image's right edge that reaches it.
    for (float fx : {2.25f, 2.125f, 2.375f}) {
        auto dest = FilledImage(12, 12, 0);
        dest->BltF(src.get(), fx, 2.0f, Rect(0, 0, 4, 4), kWide, kWhite, 0);
        // At 2.25 the image spans 2.25 to 6.25: column 6 gets a quarter of full alpha, about 64,
        // and column 2 the remaining three quarters, about 191.
        const double share = fx - 2.0f;
        EXPECT_NEAR(static_cast<int>(PixelAt(*dest, 6, 3) >> 24), 255 * share, 3) << fx;
        EXPECT_NEAR(static_cast<int>(PixelAt(*dest, 2, 3) >> 24), 255 * (1 - share), 3) << fx;
    }
    // Through Graphics, every pixel of the whole-pixel case gets the filter's full weight (254 / 256).
    auto dest = FilledImage(12, 12, 0);
    {
        Lark::Graphics g(dest.get());
        g.DrawImageF(src.get(), 2.0f, 2.0f);
    }
    // The source grey 0xC8 is 200, and 200 x 254 / 256 = 198.4 is cut to 198, or 0xC6.
    EXPECT_EQ(Changed(*dest, 0), Rect(2, 2, 4, 4));
    for (int y = 2; y < 6; ++y) {
        for (int x = 2; x < 6; ++x)
            EXPECT_EQ(PixelAt(*dest, x, y), 0xFFC6C6C6u) << x << "," << y;
    }
}

// Even at angle 0 the rotated blit leaves out the first and last source column and the last row.
// Of the 5 x 4 source, 3 x 3 pixels remain, and source column 1 lands on x = 2 + 1 = 3.
TEST(TransformedBlits, RotationByZeroKeepsTheFootprintMargins) {
    auto src = PaintedImage(5, 4, RedByColumn);
    auto dest = FilledImage(12, 12, 0);
    dest->BltRotated(src.get(), 2, 3, Rect(0, 0, 5, 4), kWide, kWhite, 0, 0.0, 0, 0);
    EXPECT_EQ(Changed(*dest, 0), Rect(3, 3, 3, 3));  // source columns 1..3, rows 0..2
    EXPECT_EQ(PixelAt(*dest, 3, 3), 0xFFC60000u);    // red 200 x 254 / 256
    // A source one column wide has nothing left once its edge columns are dropped, so the
    // destination must stay untouched.
    auto narrow = FilledImage(1, 4, 0xFFFFFFFF);
    auto dest2 = FilledImage(12, 12, 0);
    dest2->BltRotated(narrow.get(), 2, 3, Rect(0, 0, 1, 4), kWide, kWhite, 0, 0.0, 0, 0);
    EXPECT_EQ(Changed(*dest2, 0), Rect());
}

TEST(TransformedBlits, RotationStaysInsideBothImages) {
    auto src = FilledImage(40, 40, 0xFF808080);
    for (double angle : {0.3, 1.0, 2.5, -0.7, 3.14159}) {
        auto dest = FilledImage(16, 16, 0);
        // This clip reaches beyond the 16 x 16 destination on every side, so the blit itself has
        // to stop at the image's bounds.
        dest->BltRotated(src.get(), -10, -10, Rect(0, 0, 40, 40), Rect(-100, -100, 500, 500), kWhite, 0,
                         angle, 20, 20);
        // The source rectangle starts at 30 and asks for 40 pixels, but only 10 exist in each
        // direction.
        dest->BltRotated(src.get(), 5, 5, Rect(30, 30, 40, 40), kWide, kWhite, 1, angle, 3,
                         3);  // past the source
        // Index 256 is the first word after the 16 x 16 pixels. The pixel check below shows that
        // the blits drew at all, as a blit that did nothing would also keep the guard word.
        EXPECT_EQ(dest->GetBits()[256], MemoryImage::kGuardWord);
        EXPECT_NE(PixelAt(*dest, 8, 8), 0u) << angle;
    }
}

TEST(TransformedBlits, Stretch) {
    struct Case {
        const char* name;
        uint32_t src;
        Color color;
        int mode;
        bool fast;
        uint32_t expected;  // at the centre of the destination
    };
    // The destination starts as opaque black, so "nothing" and "skips" both mean 0xFF000000, while
    // replace must overwrite even that with 0. Drawing over costs each channel one step here: 0x12
    // becomes 0x11, and 0xFF becomes 0xFE.
    const Case cases[] = {
        {"fast, red colour: nothing", 0xFFFFFFFF, Color(255, 0, 0), 0, true, 0xFF000000},
        {"fast, white: the over rule", 0xFF123456, kWhite, 0, true, 0xFF113355},
        {"filtered ignores the colour", 0xFFFFFFFF, Color(255, 0, 0), 0, false, 0xFFFEFEFE},
        {"filtered, replace copies alpha 0", 0x00000000, kWhite, 3, false, 0x00000000},
        {"filtered, normal skips alpha 0", 0x00000000, kWhite, 0, false, 0xFF000000},
    };
    for (const Case& c : cases) {
        // The source is one flat colour, so the expected value does not depend on which source
        // pixel lands at the centre.
        auto src = FilledImage(2, 2, c.src);
        auto dest = FilledImage(8, 8, 0xFF000000);
        dest->StretchBlt(src.get(), Rect(0, 0, 8, 8), Rect(0, 0, 2, 2), kWide, c.color, c.mode, c.fast);
        EXPECT_EQ(PixelAt(*dest, 4, 4), c.expected) << c.name;
    }
}

TEST(TransformedBlits, FilteredStretchResamples) {
    // One to one: an exact copy of the colours. Reduced by two: neighbouring pairs averaged.
    auto src = PaintedImage(4, 1, RedByColumn);
    auto same = FilledImage(4, 1, 0);
    // Mode 3 replaces the destination, so the colours arrive without the small loss of the over
    // rule and can be compared exactly.
    same->StretchBlt(src.get(), Rect(0, 0, 4, 1), Rect(0, 0, 4, 1), kWide, kWhite, 3, false);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(PixelAt(*same, x, 0), RedByColumn(x, 0)) << x;
    auto half = FilledImage(2, 1, 0);
    half->StretchBlt(src.get(), Rect(0, 0, 2, 1), Rect(0, 0, 4, 1), kWide, kWhite, 3, false);
    EXPECT_EQ(PixelAt(*half, 0, 0) >> 16 & 0xFF, 150u);  // (100 + 200) / 2
    // Clipped and cut to the destination: nothing outside it is written.
    auto dest = FilledImage(8, 8, 0);
    // The target rectangle covers the whole 8 x 8 image and starts outside it. The clip from (2,
    // 2) then leaves columns and rows 2 to 7, which is 6 x 6.
    dest->StretchBlt(src.get(), Rect(-50, -3, 400, 30), Rect(0, 0, 4, 1), Rect(2, 2, 100, 100), kWhite, 0,
                     false);
    EXPECT_EQ(Changed(*dest, 0), Rect(2, 2, 6, 6));
    EXPECT_EQ(dest->GetBits()[64], MemoryImage::kGuardWord);
}

TEST(TransformedBlits, MatrixBlitCentresTheSource) {
    auto src = FilledImage(4, 4, 0xFFFFFFFF);
    auto dest = FilledImage(20, 20, 0xFF000000);
    Lark::Matrix3 identity;
    identity.LoadIdentity();
    dest->BltMatrix(src.get(), 10, 10, identity, kWide, kWhite, 0, Rect(0, 0, 4, 4), false);
    const Rect drawn = Changed(*dest, 0xFF000000);
    EXPECT_EQ(drawn.mWidth, 4);
    EXPECT_EQ(drawn.mHeight, 4);
    // The quad spans 7.5 to 11.5 on both axes.
    EXPECT_GE(drawn.mX, 7);
    // Either 7 or 8 is accepted as the first column, as the edge lies exactly between them, but
    // the size must be 4 whichever way it rounds.
    EXPECT_LE(drawn.mX, 8);
    // Additive covers the same pixels; replace is not a mode of the rasterizer and draws nothing.
    auto additive = FilledImage(20, 20, 0xFF000000);
    additive->BltMatrix(src.get(), 10, 10, identity, kWide, kWhite, 1, Rect(0, 0, 4, 4), false);
    EXPECT_EQ(Changed(*additive, 0xFF000000), drawn);
    EXPECT_EQ(PixelAt(*additive, drawn.mX, drawn.mY), 0xFFFFFFFFu);
    auto other = FilledImage(20, 20, 0xFF000000);
    other->BltMatrix(src.get(), 10, 10, identity, kWide, kWhite, 3, Rect(0, 0, 4, 4), false);
    EXPECT_EQ(Changed(*other, 0xFF000000), Rect());
}

TEST(TransformedBlits, TrianglesMapViewsIntoTheirParent) {
    // release() gives the painted image up to the shared pointer, which owns it from here on and
    // is shared with the view.
    boost::shared_ptr<Lark::Image> parent(
        PaintedImage(8, 8, [](int x, int) { return x < 4 ? 0xFFFF0000u : 0xFF0000FFu; }).release());
    Lark::Image view;
    view.SetParent(parent, Rect(4, 0, 4, 8));  // the blue half
    auto dest = FilledImage(16, 16, 0xFF000000);
    // Each vertex holds a position first and its texture coordinates in the fifth and sixth place.
    // The coordinates run from 0 to 1 over the view, not over the parent.
    const Lark::TriVertex tri[3] = {
        {0, 0, 0, 1, 0, 0, 0, 0, 0},
        {16, 0, 0, 1, 1, 0, 0, 0, 0},
        {0, 16, 0, 1, 0, 1, 0, 0, 0},
    };
    Lark::Graphics g(dest.get());
    // Without filtering no red from the neighbouring half can be mixed into the blue.
    g.SetLinearFilter(false);
    g.DrawTrianglesTex(&view, tri, 1);
    // Pixel 2 has its centre at 2.5 / 16 = 0.156 of the width. Within the view that is parent
    // column 4.6, which is blue; measured over the whole parent it would be column 1.2, which is
    // red.
    EXPECT_EQ(PixelAt(*dest, 2, 2), 0xFF0000FFu);
    // This pixel lies beyond the slanted edge, where x + y = 16, so it keeps the background.
    EXPECT_EQ(PixelAt(*dest, 15, 15), 0xFF000000u);
}

TEST(TransformedBlits, RasterizerFormatFollowsForcedAlphaFlags) {
    struct Case {
        bool forced, trans, alpha;
        int32_t format;
    };
    // The first two rows have the same flags and differ only in whether they were forced. Clear
    // flags alone keep the format with alpha; only flags forced to "neither" select 0x888.
    const Case cases[] = {
        {false, false, false, 0x8888},
        {true, false, false, 0x888},
        {true, true, false, 0x8888},
        {true, false, true, 0x8888},
    };
    for (const Case& c : cases) {
        MemoryImage image(nullptr);
        image.Create(2, 2);
        if (c.forced)
            image.SetAlphaFlags(c.trans, c.alpha);
        else
            image.mHasTrans = image.mHasAlpha = false;
        EXPECT_EQ(swtri::DestinationFormat(image), c.format);
    }
}

}  // namespace
