// Textured triangles into 32-bit RGB (entries 48-63): the destination's top byte never enters
// a result and every written pixel gets 0xFF there.
#include <gtest/gtest.h>

#include "swtri_fixture.h"

namespace swtri_test {
namespace {

constexpr ArgbColor Color(int32_t a, int32_t r, int32_t g, int32_t b) {
    return {a, r, g, b};
}

// The expected colour is the same for each top byte because each channel is weighted by the
// texel's alpha alone. Red, for example, is 100 * 128 >> 8 = 50 plus 40 * 127 >> 8 = 19, which
// gives 69. The two products are cut separately, so a result can lie a little below the exact
// blend.
TEST(TexturedRgb, TranslucentWriteIgnoresTheTopByte) {
    const uint32_t texel = Argb(128, 100, 150, 200);
    for (uint32_t top : {0x00u, 0x37u, 0xFFu}) {
        EXPECT_EQ(RunPixel(56, Argb(top, 40, 80, 120), Texture(4, 4, texel).desc(), 0, 0),
                  Argb(255, 69, 114, 159))
            << "top byte " << top;
    }
}

// The columns after the name are entry, texel, u, v, colour factors, vertex colour, old pixel and
// expected pixel. Modulated alphas are products cut to whole numbers: 9 * 28 >> 8 is 0 but 9 * 29
// >> 8 is 1. Likewise 255 * 240 >> 8 is 239, which blends, while 255 * 241 >> 8 is 240, which is
// copied.
TEST(TexturedRgb, Members) {
    const uint32_t half = Argb(128, 200, 100, 50);
    // Even a write alpha of 0 scales the old pixel by 255 / 256, so 255, 128 and 1 become 254, 127
    // and 0. The channels are picked to show that loss.
    const uint32_t dest = Argb(0x12, 255, 128, 1);
    ExpectPixels({
        {"over white", 56, half, kFirst, kFirst, kWhite, 0, 0x00FFFFFF, Argb(255, 226, 176, 151)},
        {"over black", 56, half, kFirst, kFirst, kWhite, 0, 0, Argb(255, 100, 50, 25)},
        {"alpha 239 over black", 56, Argb(239, 100, 150, 200), kFirst, kFirst, kWhite, 0, 0,
         Argb(255, 93, 140, 186)},
        {"alpha 240 is copied", 56, Argb(240, 100, 150, 200), kFirst, kFirst, kWhite, 0, 0x12345678,
         Argb(255, 100, 150, 200)},
        {"skipped pixel keeps its top byte", 56, Argb(8, 100, 150, 200), kFirst, kFirst, kWhite, 0,
         0x12345678, 0x12345678},
        {"white on white, alpha 9", 56, Argb(9, 255, 255, 255), kFirst, kFirst, kWhite, 0, 0x00FFFFFF,
         Argb(255, 253, 253, 253)},
        {"white on white, alpha 128", 56, Argb(128, 255, 255, 255), kFirst, kFirst, kWhite, 0, 0x00FFFFFF,
         Argb(255, 253, 253, 253)},
        {"white on white, alpha 239", 56, Argb(239, 255, 255, 255), kFirst, kFirst, kWhite, 0, 0x00FFFFFF,
         Argb(255, 253, 253, 253)},
        {"write alpha 0 from the colour", 50, kOpaqueWhite, kFirst, kFirst, Color(0, 255, 255, 255), 0, dest,
         Argb(255, 254, 127, 0)},
        {"write alpha 0 from colour alpha 1", 50, kOpaqueWhite, kFirst, kFirst, Color(1, 255, 255, 255), 0,
         dest, Argb(255, 254, 127, 0)},
        {"write alpha 0 from texel and colour", 58, Argb(9, 255, 255, 255), kFirst, kFirst,
         Color(28, 255, 255, 255), 0, dest, Argb(255, 254, 127, 0)},
        {"write alpha 1", 58, Argb(9, 255, 255, 255), kFirst, kFirst, Color(29, 255, 255, 255), 0, dest,
         Argb(255, 253, 127, 0)},
        {"colour alpha 240 blends", 50, kOpaqueWhite, kFirst, kFirst, Color(240, 255, 255, 255), 0, 0,
         Argb(255, 237, 237, 237)},
        {"colour alpha 241 is opaque", 50, kOpaqueWhite, kFirst, kFirst, Color(241, 255, 255, 255), 0, 0,
         Argb(255, 254, 254, 254)},
        {"filtered, premultiplied", 57, Argb(128, 255, 255, 255), kCentre, kCentre, kWhite, 0, 0x00FFFFFF,
         Argb(255, 253, 253, 253)},
        {"filtered, vertex half", 53, kOpaqueWhite, kCentre, kCentre, kWhite, Argb(128, 255, 255, 255),
         0x00FFFFFF, Argb(255, 253, 253, 253)},
    });
}

}  // namespace
}  // namespace swtri_test
