// The drawing helpers into memory images (exact pixels and one golden picture), and the vector,
// random and colour-space arithmetic.
#include "framework/app/drawing.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "platform/crt.h"
#include "tests/support/golden_png.h"

namespace {

using namespace ostra::lark;

// Pixels are packed as alpha, red, green, blue from the top byte down, so both colours are opaque.
// A pixel of 0 is transparent and doubles as the mark of an untouched canvas.
constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;

// A 4x4 picture: red, with a blue right column and a transparent bottom-right pixel.
Lark::MemoryImage* make_sprite() {
    // The caller owns the returned image; the tests wrap it in a unique_ptr at once.
    auto* image = new Lark::MemoryImage();
    image->Create(4, 4);
    std::uint32_t* bits = image->GetBits();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            bits[y * 4 + x] = x == 3 ? kBlue : kRed;
    // Index 15 is y 3, x 3. This has to follow the loop, which has just made that pixel blue.
    bits[15] = 0;
    image->BitsChanged();
    return image;
}

// Channel by channel within a few steps: the blitters modulate by the white colour and may lose one.
bool close_to(std::uint32_t pixel, std::uint32_t expected, int steps = 6) {
    // Each channel is compared on its own, alpha included. With 6 steps allowed, a red of 250
    // against 255 passes and 248 fails.
    for (int shift : {24, 16, 8, 0}) {
        // The casts to int matter: an unsigned difference would wrap to a huge value when the
        // pixel is the darker one.
        const int a = static_cast<int>((pixel >> shift) & 0xFF);
        const int b = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - b) > steps)
            return false;
    }
    return true;
}

// A cleared image to draw into. The tests rely on untouched pixels reading as 0.
struct Canvas {
    explicit Canvas(int width, int height) {
        image.Create(width, height);
        image.Clear();
    }
    // Rows are stored one after another, so (7, 7) on an 8 wide canvas is index 63. Coordinates
    // are not checked and must lie inside the image.
    std::uint32_t at(int x, int y) { return image.GetBits()[y * image.GetWidth() + x]; }
    // Returns a copy, so a snapshot keeps its values when the canvas is drawn on later.
    std::vector<std::uint32_t> pixels() {
        const std::uint32_t* bits = image.GetBits();
        return std::vector<std::uint32_t>(bits, bits + image.GetWidth() * image.GetHeight());
    }
    Lark::MemoryImage image;
};

TEST(DrawingHelpers, DrawAtClipsToTheDestinationAndTheClipRectangle) {
    std::unique_ptr<Lark::MemoryImage> sprite(make_sprite());
    Canvas canvas(8, 8);
    {
        Lark::Graphics g(&canvas.image);
        // The sprite would cover x 5 to 8 and y 6 to 9, but the canvas ends at 7. The blue column
        // falls at x 8, which is why (7, 7) is expected to be red.
        draw_image_at(sprite.get(), &g, 5, 6, Lark::Color(255, 255, 255), 0);  // its top-left 3x2 only
    }
    EXPECT_TRUE(close_to(canvas.at(5, 6), kRed));
    EXPECT_TRUE(close_to(canvas.at(7, 7), kRed));
    EXPECT_EQ(canvas.at(4, 6), 0u);
    // Without clipping, the blue pixel meant for (8, 6) would be written at index 6 * 8 + 8 = 56,
    // which is exactly (0, 7).
    EXPECT_EQ(canvas.at(0, 7), 0u);  // nothing wraps to the next row

    // Positions are rounded by adding 0.5 and truncating toward zero: -2 lands at -1.
    Canvas left(8, 8);
    {
        Lark::Graphics g(&left.image);
        // -2 + 0.5 is -1.5, which truncates to -1. Sprite column 2 (red) then shows at x 1 and
        // column 3 (blue) at x 2. Rounding down instead would put blue at x 1.
        draw_image_at(sprite.get(), &g, -2, 0, Lark::Color(255, 255, 255), 0);
    }
    EXPECT_TRUE(close_to(left.at(1, 0), kRed));
    EXPECT_TRUE(close_to(left.at(2, 0), kBlue));
    EXPECT_EQ(left.at(3, 0), 0u);

    Canvas clipped(8, 8);
    {
        Lark::Graphics g(&clipped.image);
        // The clip is set before the translation and stays where it was: x 0 to 2 remain drawable.
        // The sprite then starts at x 1, so only its first two columns show.
        g.ClipRect(0, 0, 3, 8);
        g.Translate(1, 0);
        draw_image_at(sprite.get(), &g, 0, 0, Lark::Color(255, 255, 255), 0);
    }
    EXPECT_EQ(clipped.at(0, 0), 0u);
    EXPECT_TRUE(close_to(clipped.at(1, 0), kRed));
    EXPECT_TRUE(close_to(clipped.at(2, 0), kRed));
    EXPECT_EQ(clipped.at(3, 0), 0u);  // outside the clip rectangle
}

// Four helpers draw the same sprite at the same place on separate canvases, and the plain draw
// serves as the reference for the other three.
TEST(DrawingHelpers, ScaleOneAndFullAlphaDrawLikeDrawAt) {
    std::unique_ptr<Lark::MemoryImage> sprite(make_sprite());
    Canvas plain(8, 8), scaled(8, 8), faded(8, 8), over_one(8, 8);
    {
        Lark::Graphics g(&plain.image);
        draw_image_at(sprite.get(), &g, 2, 1, Lark::Color(255, 255, 255), 1);
    }
    {
        Lark::Graphics g(&scaled.image);
        draw_image_scaled(sprite.get(), &g, 2, 1, Lark::Color(255, 255, 255), 1.0f, 1);
    }
    {
        Lark::Graphics g(&faded.image);
        draw_image_faded(sprite.get(), &g, 2, 1, 1.0f, 1);
    }
    {
        Lark::Graphics g(&over_one.image);
        // An alpha of 7 has to be cut down to 1 for this canvas to match the plain one.
        draw_image_scaled_faded(sprite.get(), &g, 2, 1, 7.0f, 1.0f, 1);
    }
    // Whole canvases are compared exactly, without the tolerance of close_to, so a single channel
    // that is off by one fails here.
    EXPECT_EQ(scaled.pixels(), plain.pixels());
    EXPECT_EQ(faded.pixels(), plain.pixels());
    EXPECT_EQ(over_one.pixels(), plain.pixels());
}

// All the calls share one canvas and one comparison at the end. A failure shows that some call
// drew, not which one.
TEST(DrawingHelpers, NothingIsDrawnWithoutAlphaScaleImageOrGraphics) {
    std::unique_ptr<Lark::MemoryImage> sprite(make_sprite());
    Canvas canvas(8, 8);
    const std::vector<std::uint32_t> empty = canvas.pixels();
    Lark::Graphics g(&canvas.image);
    draw_image_faded(sprite.get(), &g, 0, 0, 0.0f, 0);
    draw_image_scaled(sprite.get(), &g, 0, 0, Lark::Color(255, 255, 255), 0.0f, 0);
    draw_image_scaled_faded(sprite.get(), &g, 0, 0, 1.0f, -1.0f, 0);
    draw_image_rotated_faded(sprite.get(), &g, 0, 0, -0.5f, 1.0f, 2, 2, 0);
    draw_image_quad_faded(sprite.get(), &g, {0, 0}, {4, 0}, {4, 4}, {0, 4}, -3.0f, 0);
    // The width is 0 while the height is 4, so one empty dimension is enough to draw nothing.
    draw_image_stretched(sprite.get(), &g, 0, 0, 0, 4);
    // The cast gives the null pointer an image type; a bare nullptr has none from which to pick an
    // overload.
    draw_image(static_cast<Lark::Image*>(nullptr), &g, 0, 0);
    draw_image(sprite.get(), nullptr, 0, 0);
    EXPECT_EQ(canvas.pixels(), empty);
}

// The quad stretches the 4x4 sprite over the whole 8x8 canvas, and an alpha of 3 must give the
// same pixels as 1.
TEST(DrawingHelpers, QuadAlphaIsClampedLikeTheOtherFadedHelpers) {
    std::unique_ptr<Lark::MemoryImage> sprite(make_sprite());
    Canvas opaque(8, 8), over(8, 8);
    {
        Lark::Graphics g(&opaque.image);
        draw_image_quad_faded(sprite.get(), &g, {0, 0}, {8, 0}, {8, 8}, {0, 8}, 1.0f, 0);
    }
    {
        Lark::Graphics g(&over.image);
        draw_image_quad_faded(sprite.get(), &g, {0, 0}, {8, 0}, {8, 8}, {0, 8}, 3.0f, 0);
    }
    EXPECT_EQ(over.pixels(), opaque.pixels());
    // Two blank canvases would also be equal, so this proves that something was drawn. (1, 1) lies
    // in the doubled top-left red pixel.
    EXPECT_TRUE(close_to(opaque.at(1, 1), kRed));
}

// Scaled, faded, rotated, transformed, quad and matrix drawing side by side.
TEST(DrawingHelpers, GoldenPicture) {
    std::unique_ptr<Lark::MemoryImage> sprite(make_sprite());
    // The size must agree with the 48 and 24 handed to expect_golden below.
    Canvas canvas(48, 24);
    {
        Lark::Graphics g(&canvas.image);
        draw_image_scaled(sprite.get(), &g, 1, 1, Lark::Color(255, 255, 255), 2.0f, 0);
        draw_image_faded(sprite.get(), &g, 11, 1, 0.5f, 0);
        draw_image_rotated_about_centre(sprite.get(), &g, 18.0f, 2.0f, Lark::Color(255, 255, 255), 0.785398f,
                                        0);
        draw_image_transformed(sprite.get(), &g, 26.0f, 1.0f, 1.5f, 1.5f, Lark::Color(255, 255, 255), 0);
        // Corners go round the outline from the top left. No two sides are parallel, so the
        // picture covers a real distortion and not just a stretch.
        draw_image_quad(sprite.get(), &g, {2, 13}, {12, 12}, {10, 22}, {1, 20}, Lark::Color(255, 255, 255),
                        0);
        // The diagonal doubles x and y, and the last row holds the move. Applied to a row vector,
        // (4, 4) becomes (4 * 2 + 16.5, 4 * 2 + 12.5) = (24.5, 20.5), off the pixel grid.
        const float shift[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}, {16.5f, 12.5f, 0, 1}};
        DrawImageTransform3F(&g, sprite.get(), 0, 0, 4, 4, shift);
        draw_image_at_float(sprite.get(), &g, 30.5f, 14.0f, Lark::Color(255, 255, 255), 0);
    }
    // The macro is joined to the path as a string literal, so the golden file is found whatever
    // the working directory is.
    test_support::expect_golden(VARNWICK_SOURCE_DIR "/tests/framework/app/golden/drawing_helpers.png",
                                canvas.image.GetBits(), 48, 24);
}

TEST(DrawingHelpers, RandomNumbersStayInTheirRange) {
    // The fixed seed keeps the sequence the same from run to run.
    platform::srand(11);
    for (int i = 0; i < 2000; ++i) {
        EXPECT_EQ(random_int(3, 3), 3);
        const float f = random_float(1.0f, 2.0f);
        EXPECT_GE(f, 1.0f);
        // The float range excludes its upper bound, while the integer range below includes it: -2
        // to 2 allows five values.
        EXPECT_LT(f, 2.0f);
        const int n = random_int(-2, 2);
        EXPECT_GE(n, -2);
        EXPECT_LE(n, 2);
    }
}

TEST(DrawingHelpers, Vectors) {
    ostra::math::Vector2F v{1, 0};
    EXPECT_FLOAT_EQ(vector_angle(v), 0.0f);
    // Rotation changes v in place. The float quarter turn is not exact, so the results are
    // compared with a tolerance.
    rotate(v, 1.5707964f);
    EXPECT_NEAR(v.x, 0.0f, 1e-6f);
    EXPECT_NEAR(v.y, 1.0f, 1e-6f);
    const ostra::math::Vector2F diagonal{3, 3};
    // With a second vector the result is the angle between the two, here an eighth of a turn. The
    // vectors differ in length, which must not affect it.
    EXPECT_NEAR(vector_angle(ostra::math::Vector2F{1, 0}, &diagonal), 0.785398f, 2e-3f);
}

TEST(DrawingHelpers, HsiConversions) {
    struct Case {
        double r, g, b;
        double h, s, i;
    };
    // Intensity is the mean of the channels, so pure red gives 255 / 3 = 85. Hue is a fraction of
    // a full turn, with blue at two thirds. Greys have no hue and are expected to report 0.
    const Case cases[] = {
        {255, 0, 0, 0.0, 1.0, 85.0},
        {0, 0, 255, 2.0 / 3.0, 1.0, 85.0},
        {0, 0, 0, 0.0, 0.0, 0.0},  // black: no division by zero
        {90, 90, 90, 0.0, 0.0, 90.0},
    };
    for (const Case& c : cases) {
        const Hsi hsi = rgb_to_hsi(c.r, c.g, c.b);
        EXPECT_NEAR(hsi.h, c.h, 1e-6) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(hsi.s, c.s, 1e-6);
        EXPECT_NEAR(hsi.i, c.i, 1e-6);
    }
    // Every colour of a coarse grid converts to a finite hue in [0, 1] and back.
    for (int r = 0; r < 256; r += 51)
        for (int g = 0; g < 256; g += 51)
            for (int b = 0; b < 256; b += 51) {
                Hsi hsi = rgb_to_hsi(r, g, b);
                // ASSERT ends the test here, so a hue that is not finite never reaches the
                // conversion back.
                ASSERT_TRUE(std::isfinite(hsi.h) && hsi.h >= 0.0 && hsi.h <= 1.0)
                    << r << " " << g << " " << b;
                double rr = 0, gg = 0, bb = 0;
                hsi_to_rgb(hsi.h, hsi.s, hsi.i, rr, gg, bb);
                EXPECT_NEAR(rr, r, 0.01);
                EXPECT_NEAR(gg, g, 0.01);
                EXPECT_NEAR(bb, b, 0.01);
            }
}

TEST(DrawingHelpers, ShiftHsiWithoutShiftsKeepsThePicture) {
    Lark::MemoryImage image;
    image.Create(3, 1);
    std::uint32_t* bits = image.GetBits();
    // Alpha 128 with red 200, green 100 and blue 50. The trip through HSI may round a channel,
    // hence the tolerance of 1 below.
    bits[0] = 0x80C86432u;  // half transparent colour
    bits[1] = 0x00123456u;  // fully transparent: copied as it is
    bits[2] = 0xFF000000u;  // black
    image.BitsChanged();
    const auto shifted = shift_hsi(&image, 0, 0, 0);
    // The result is dereferenced next, so an empty one has to stop the test.
    ASSERT_TRUE(shifted);
    const std::uint32_t* out = shifted->GetBits();
    for (int shift : {24, 16, 8, 0})
        EXPECT_NEAR(static_cast<int>((out[0] >> shift) & 0xFF), static_cast<int>((bits[0] >> shift) & 0xFF),
                    1);
    EXPECT_EQ(out[1], 0x00123456u);
    EXPECT_EQ(out[2], 0xFF000000u);
    EXPECT_FALSE(shift_hsi(nullptr, 0, 0, 0));
}

}  // namespace
