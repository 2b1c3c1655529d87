#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "tests/support/memory_images.h"

namespace {

using Lark::Color;
using Lark::MemoryImage;
using Lark::Rect;
using test_support::FilledImage;
using test_support::PixelAt;

// The over rule: a colour c of alpha s (1-255) composited over the pixel d.
uint32_t Over(uint32_t d, uint32_t c, uint32_t s) {
    const uint32_t dA = d >> 24;
    const uint32_t A = dA + (255 - dA) * s / 255;
    const uint32_t w = A == 0 ? 0 : s * 255 / A;
    auto channel = [&](int shift) {
        return (((c >> shift) & 0xFF) * w + ((d >> shift) & 0xFF) * (256 - w)) >> 8;
    };
    return (A << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

TEST(Blitters, FillRectComposites) {
    struct Case {
        uint32_t dest;
        Color color;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x00000000, Color(255, 0, 0, 128), 0x80FE0000},  // w = 255: red 255 x 255 / 256
        {0xFF000000, Color(255, 0, 0, 128), 0xFF7F0000},  // w = 128
        {0xFF123456, Color(1, 2, 3, 255), 0xFF010203},    // opaque: replaced
        {0xFF123456, Color(1, 2, 3, 0), 0xFF123456},      // alpha 0: unchanged
    };
    for (const Case& c : cases) {
        auto image = FilledImage(3, 3, c.dest);
        image->FillRect(Rect(1, 1, 1, 1), c.color, 0);
        EXPECT_EQ(PixelAt(*image, 1, 1), c.expected) << std::hex << c.dest;
        EXPECT_EQ(PixelAt(*image, 0, 0), c.dest);
        // Additive fills blend like normal ones.
        auto additive = FilledImage(3, 3, c.dest);
        additive->FillRect(Rect(1, 1, 1, 1), c.color, 1);
        EXPECT_EQ(PixelAt(*additive, 1, 1), c.expected);
    }
}

// Translucent fills over whole rows whose pixels are opaque in runs (taken four at a time) and
// translucent between them: every pixel as the over rule defines it.
TEST(Blitters, TranslucentFillsOverRowsOfMixedPixels) {
    const int w = 23, h = 3;
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (int i = 0; i < w * h; ++i) {
        const uint32_t alpha = (i % 11 < 7) ? 255u : static_cast<uint32_t>(i * 37 % 255);
        pixels[i] = (alpha << 24) | (static_cast<uint32_t>(i) * 0x9E3779B1u & 0xFFFFFF);
    }
    for (const Color& color : {Color(0, 0, 0, 127), Color(255, 128, 7, 1), Color(9, 250, 100, 254)}) {
        auto image = std::make_unique<MemoryImage>(nullptr);
        image->SetBits(pixels.data(), w, h, true);
        image->FillRect(Rect(1, 0, w - 1, h), color, 0);
        const uint32_t c = color.ToUInt() & 0xFFFFFF;
        const uint32_t s = static_cast<uint32_t>(color.mAlpha);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint32_t d = pixels[y * w + x];
                EXPECT_EQ(PixelAt(*image, x, y), x == 0 ? d : Over(d, c, s))
                    << x << "," << y << " alpha " << s;
            }
        }
    }
}

TEST(Blitters, FillsAndLinesStayInsideTheImage) {
    auto image = FilledImage(4, 4, 0xFF000000);
    const Color white(255, 255, 255);
    image->FillRect(Rect(-5, -5, INT_MAX, INT_MAX), white, 0);
    EXPECT_EQ(PixelAt(*image, 3, 3), 0xFFFFFFFFu);
    image->FillRect(Rect(INT_MAX - 1, 0, INT_MAX, 3), white, 0);
    image->DrawLine(-10, -7, 30, 20, Color(1, 2, 3), 0);
    image->DrawLineAA(-10.5, -7.25, 30.5, 20.75, Color(1, 2, 3), 0);
    image->ClearRect(Rect(2, 2, 100, 100));
    EXPECT_EQ(PixelAt(*image, 3, 3), 0u);
    EXPECT_EQ(image->GetBits()[16], MemoryImage::kGuardWord);
}

TEST(Blitters, Lines) {
    struct Case {
        double x1, y1, x2, y2;
        Color color;
        int mode;
        int px, py;  // a pixel on the line
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 0, 5, 5, Color(255, 255, 255), 0, 3, 3, 0xFFFEFEFE},   // diagonal: 255 written as 254
        {0, 2, 5, 2, Color(255, 255, 255), 0, 3, 2, 0xFFFFFFFF},   // horizontal: a FillRect
        {1, 0, 1, 5, Color(255, 255, 255), 0, 1, 4, 0xFFFFFFFF},   // vertical: a FillRect
        {0, 0, 6, 3, Color(200, 0, 0, 128), 0, 0, 0, 0xFF6C0808},  // translucent: P 100 + 16 x 128 / 256
        {0, 0, 6, 3, Color(200, 0, 0, 128), 1, 0, 0, 0xFF741010},  // additive: T[16 + 200 x 128 / 255]
        {0, 0, 6, 3, Color(200, 0, 0, 128), 2, 0, 0, 0xFF101010},  // other modes: nothing
    };
    for (const Case& c : cases) {
        auto image = FilledImage(8, 8, 0xFF101010);
        image->DrawLine(c.x1, c.y1, c.x2, c.y2, c.color, c.mode);
        EXPECT_EQ(PixelAt(*image, c.px, c.py), c.expected) << c.x2 << "," << c.y2 << " mode " << c.mode;
    }
    // A Bresenham line from (0, 0) to (6, 3) touches one pixel per column.
    auto image = FilledImage(8, 8, 0xFF000000);
    image->DrawLine(0, 0, 6, 3, Color(255, 255, 255), 0);
    for (int x = 0; x <= 6; ++x) {
        int lit = 0;
        for (int y = 0; y < 8; ++y)
            lit += PixelAt(*image, x, y) != 0xFF000000u;
        EXPECT_EQ(lit, 1) << x;
    }
    EXPECT_EQ(PixelAt(*image, 6, 3), 0xFFFEFEFEu);
}

TEST(Blitters, AntiAliasedLineSplitsCoverage) {
    auto image = FilledImage(12, 12, 0xFF000000);
    image->DrawLineAA(0, 0, 10, 5, Color(255, 255, 255), 0);
    EXPECT_EQ(PixelAt(*image, 0, 0), 0xFFFEFEFEu);  // full coverage at the upper end
    // Column 1: e = 0.5 x 65536, coverage 127 on (1, 0) and 128 on its neighbour (1, 1).
    EXPECT_EQ(PixelAt(*image, 1, 0), 0xFF7E7E7Eu);
    EXPECT_EQ(PixelAt(*image, 1, 1), 0xFF7F7F7Fu);
    // The lower end takes the error left after nine steps: coverage 127.
    EXPECT_EQ(PixelAt(*image, 10, 5), 0xFF7E7E7Eu);
    // Other draw modes draw nothing.
    auto other = FilledImage(12, 12, 0xFF000000);
    other->DrawLineAA(0, 0, 10, 5, Color(255, 255, 255), 1);
    EXPECT_EQ(PixelAt(*other, 0, 0), 0xFF000000u);
}

TEST(Blitters, CoverageSpans) {
    auto image = FilledImage(6, 2, 0x00000000);
    const uint8_t coverage[] = {255, 0, 255, 127, 0, 0};
    const Lark::Span span{1, 1, 4};
    image->FillSpansWithCoverage(&span, 1, Color(0, 0, 255, 255), coverage, 1, 1, 6);
    EXPECT_EQ(PixelAt(*image, 0, 1), 0u);
    // Over transparent pixels w = 255, so 255 is written as 254.
    EXPECT_EQ(PixelAt(*image, 1, 1), 0xFF0000FEu);
    EXPECT_EQ(PixelAt(*image, 2, 1),
              0u);  // zero coverage: unchanged, and the next pixels keep their places
    EXPECT_EQ(PixelAt(*image, 3, 1), 0xFF0000FEu);
    EXPECT_EQ(PixelAt(*image, 4, 1), 0x7F0000FEu);  // alpha 255 x 128 / 256
}

TEST(Blitters, BlitModes) {
    struct Case {
        const char* name;
        uint32_t dest;
        bool opaqueFlags;  // destination flags forced to opaque
        uint32_t src;
        Color color;
        int mode;
        uint32_t expected;
    };
    const Case cases[] = {
        {"half over transparent", 0x00000000, false, 0x80FF0000, Color(255, 255, 255), 0, 0x80FE0000},
        {"half over opaque flags", 0xFF000000, true, 0x80FF0000, Color(255, 255, 255), 0, 0xFF7F0000},
        {"opaque copies", 0xFF000000, true, 0xFF123456, Color(255, 255, 255), 0, 0xFF123456},
        {"transparent skips", 0xFF445566, true, 0x00123456, Color(255, 255, 255), 0, 0xFF445566},
        {"coloured", 0xFF000000, false, 0xFFFFFFFF, Color(255, 0, 0, 255), 0, 0xFFFD0000},
        {"additive saturates, keeps alpha", 0x40F0F0F0, false, 0xFF202020, Color(255, 255, 255), 1,
         0x40FFFFFF},
        {"additive coloured", 0x40000000, false, 0xFF808080, Color(255, 0, 0, 255), 1, 0x407F0000},
        {"mode 2 is a no-op", 0xFF000000, false, 0xFFFFFFFF, Color(255, 255, 255), 2, 0xFF000000},
        {"mode 3 is a no-op", 0xFF000000, false, 0xFFFFFFFF, Color(255, 255, 255), 3, 0xFF000000},
    };
    for (const Case& c : cases) {
        auto dest = FilledImage(4, 4, c.dest);
        if (c.opaqueFlags)
            dest->SetAlphaFlags(false, false);
        auto src = FilledImage(2, 2, c.src);
        dest->Blt(src.get(), 1, 1, Rect(0, 0, 2, 2), c.color, c.mode);
        EXPECT_EQ(PixelAt(*dest, 1, 1), c.expected) << c.name;
        EXPECT_EQ(PixelAt(*dest, 0, 0), c.dest) << c.name;
        EXPECT_EQ(PixelAt(*dest, 3, 3), c.dest) << c.name;
    }
}

TEST(Blitters, BlitsAreCutToBothImages) {
    std::vector<uint32_t> pixels(9);
    for (int i = 0; i < 9; ++i)
        pixels[i] = 0xFF000000u | static_cast<uint32_t>(i + 1);
    auto src = std::make_unique<MemoryImage>(nullptr);
    src->SetBits(pixels.data(), 3, 3, true);
    for (int mode : {0, 1}) {
        auto dest = FilledImage(4, 4, 0xFF000000);
        dest->SetAlphaFlags(false, false);
        // Source rectangle reaching past the source and position past the destination.
        dest->Blt(src.get(), -1, 2, Rect(-1, 1, 10, 10), Color(255, 255, 255), mode);
        EXPECT_EQ(PixelAt(*dest, 0, 2), 0xFF000004u) << mode;  // source (0, 1) lands at (-1 + 1, 2)
        EXPECT_EQ(PixelAt(*dest, 1, 3), 0xFF000008u) << mode;
        dest->Blt(src.get(), INT_MAX - 1, INT_MIN + 1, Rect(0, 0, 3, 3), Color(255, 255, 255), mode);
        EXPECT_EQ(dest->GetBits()[16], MemoryImage::kGuardWord);
    }
}

TEST(Blitters, MirroredBlitKeepsTheRightEndWhenCut) {
    auto src = std::make_unique<MemoryImage>(nullptr);
    const uint32_t row[] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
    src->SetBits(row, 4, 1, true);
    auto dest = FilledImage(4, 1, 0xFF000000);
    dest->SetAlphaFlags(false, false);
    dest->BltMirror(src.get(), 0, 0, Rect(0, 0, 4, 1), Color(255, 255, 255), 0);
    EXPECT_EQ(PixelAt(*dest, 0, 0), 0xFF000004u);
    EXPECT_EQ(PixelAt(*dest, 3, 0), 0xFF000001u);
    // Placed one pixel left of the image: the column that falls off shows source pixel 4.
    dest->BltMirror(src.get(), -1, 0, Rect(0, 0, 4, 1), Color(255, 255, 255), 0);
    EXPECT_EQ(PixelAt(*dest, 0, 0), 0xFF000003u);
    EXPECT_EQ(PixelAt(*dest, 2, 0), 0xFF000001u);
}

TEST(Blitters, PalettisedAndViewSources) {
    std::vector<uint32_t> pixels(16);
    for (int i = 0; i < 16; ++i)
        pixels[i] = 0xFF000000u | static_cast<uint32_t>(i % 3);
    boost::shared_ptr<Lark::Image> parent(new MemoryImage(nullptr));
    auto* memory = static_cast<MemoryImage*>(parent.get());
    memory->SetBits(pixels.data(), 4, 4, true);
    ASSERT_TRUE(memory->Palletize());
    Lark::Image view;
    view.SetParent(parent, Rect(1, 1, 2, 2));
    auto dest = FilledImage(2, 2, 0xFF0000FF);
    Lark::Graphics g(dest.get());
    g.DrawImage(&view, 0, 0);
    EXPECT_EQ(PixelAt(*dest, 0, 0), pixels[5]);
    EXPECT_EQ(PixelAt(*dest, 1, 1), pixels[10]);
    EXPECT_TRUE(parent->mDrawn);
}

TEST(Blitters, NineSliceBoxTiles) {
    // A Graphics that counts the blits reaching its destination.
    struct Counter : Lark::Image {
        Counter() {
            mWidth = 200;
            mHeight = 200;
        }
        void Blt(Lark::Image*, int x, int y, const Rect& src, const Color&, int) override {
            calls.push_back({x, y, src});
        }
        struct Call {
            int x, y;
            Rect src;
        };
        std::vector<Call> calls;
    };
    auto image = FilledImage(30, 30, 0xFF000000);
    struct Case {
        int width;
        size_t calls;
        int lastTopTileWidth;
    };
    for (const Case& c : {Case{100, 4 + 16 + 4 + 16, 10}, Case{105, 4 + 18 + 4 + 18, 5}}) {
        Counter dest;
        Lark::Graphics g(&dest);
        g.DrawNineSliceBox(Rect(0, 0, c.width, 40), image.get());
        EXPECT_EQ(dest.calls.size(), c.calls) << c.width;
        // The top row's last tile ends at the narrowed clip.
        int lastTop = -1;
        for (const auto& call : dest.calls) {
            if (call.y == 0 && call.src.mY == 0 && call.src.mX == 10)
                lastTop = call.src.mWidth;
        }
        EXPECT_EQ(lastTop, c.lastTopTileWidth) << c.width;
        EXPECT_EQ(g.GetClipRect(), Rect(0, 0, 200, 200));
    }
}

}  // namespace

namespace {

// A picture blitted over a destination that holds translucent pixels: where both are opaque the
// pixels go four at a time, and every pixel is what the over rule makes of it, whatever the
// picture's and the destination's alpha around it (runs of opaque pixels of every length, a
// translucent or transparent one between them, rows not a multiple of four long, at an offset).
TEST(Blitters, OpaquePicturesOverDestinationsWithAlphaFollowTheOverRule) {
    const int w = 29, h = 3;
    const auto pixel = [](int i, int every, uint32_t salt) {
        const uint32_t alpha = i % every == every - 1 ? static_cast<uint32_t>(i * 53 % 256) : 255u;
        return alpha << 24 | ((static_cast<uint32_t>(i) + salt) * 0x9E3779B1u & 0xFFFFFF);
    };
    std::vector<uint32_t> source(static_cast<size_t>(w) * h), dest(source.size());
    for (int i = 0; i < w * h; ++i) {
        source[i] = pixel(i, 9, 1);
        dest[i] = pixel(i, 13, 7);
    }
    auto src = std::make_unique<MemoryImage>(nullptr);
    src->SetBits(source.data(), w, h, true);
    auto image = std::make_unique<MemoryImage>(nullptr);
    image->SetBits(dest.data(), w, h, true);
    ASSERT_TRUE(image->mHasAlpha);
    image->Blt(src.get(), 2, 0, Rect(1, 0, w - 1, h), Color(255, 255, 255), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t d = dest[y * w + x];
            const uint32_t p = x >= 2 ? source[y * w + x - 1] : 0;
            const uint32_t expected = (p >> 24) == 0 ? d : Over(d, p & 0xFFFFFF, p >> 24);
            ASSERT_EQ(PixelAt(*image, x, y), expected) << x << "," << y;
        }
    }
}

TEST(Blitters, TranslucentRunsOverOpaqueMatchTheFormulaAtEveryAlpha) {
    // A row of 254 translucent pixels (alpha 1-254) goes through the four-pixel path; each must
    // equal S x a / 256 + D x (256 - a) / 256 per channel with alpha 255.
    std::vector<uint32_t> row(254);
    for (uint32_t i = 0; i < 254; ++i)
        row[i] = (i + 1) << 24 | (i * 37 % 256) << 16 | (255 - i) << 8 | (i * 11 % 256);
    auto src = std::make_unique<MemoryImage>(nullptr);
    src->SetBits(row.data(), 254, 1, true);
    auto dest = FilledImage(254, 1, 0xFF8040C0);
    dest->SetAlphaFlags(false, false);
    dest->Blt(src.get(), 0, 0, Rect(0, 0, 254, 1), Color(255, 255, 255), 0);
    for (int i = 0; i < 254; ++i) {
        const uint32_t p = row[i], a = p >> 24, d = 0xFF8040C0;
        uint32_t expected = 0xFF000000u;
        for (int shift : {16, 8, 0})
            expected |= ((((p >> shift) & 0xFF) * a >> 8) + (((d >> shift) & 0xFF) * (256 - a) >> 8))
                        << shift;
        ASSERT_EQ(PixelAt(*dest, i, 0), expected) << i;
    }
}

}  // namespace
