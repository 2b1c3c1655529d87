// Textured triangles into 32-bit ARGB: texel addressing, bilinear filtering, modulation, the
// opaque writes (entries 16-23) and the blended writes (entries 24-31).
#include <gtest/gtest.h>

#include "swtri_fixture.h"

namespace swtri_test {
namespace {

constexpr ArgbColor ArgbOf(int32_t a, int32_t r, int32_t g, int32_t b) {
    return {a, r, g, b};
}
constexpr ArgbColor kHalfWhiteArgb{128, 255, 255, 255};

TEST(TexturedArgb, PointSamplingAddressesRowsWithoutWrapOrClamp) {
    // Every texel is unique: alpha 0x80, index + 1 in the colour. Entry 16 writes the texel with
    // alpha 0xFF, so the pixel names the texel that was read; 0xFF000000 is "nothing read".
    struct Case {
        const char* name;
        int32_t width, height;
        int32_t u, v;
        int64_t index;  // -1: outside the texture
    } const cases[] = {
        {"first texel", 4, 4, 0, 0, 0},
        {"u anywhere in [2, 3) reads column 2", 4, 4, 0x20000, 0x10000, 6},
        {"u just below 3", 4, 4, 0x2FFFF, 0x1FFFF, 6},
        {"u = width runs into the next row", 4, 4, 4 << 16, 1 << 16, 8},
        {"u = width on the last row is outside", 4, 4, 4 << 16, 3 << 16, -1},
        {"v = height is outside", 4, 4, 0, 4 << 16, -1},
        {"negative u on a small texture", 4, 4, -0x10000, 0, -1},
        {"u = -1 on the first row of 256 x 256", 256, 256, -0x10000, 0, 256 * 256 - 1},
    };
    for (const Case& c : cases) {
        Texture texture(c.width, c.height);
        for (size_t i = 0; i < texture.texels.size(); ++i)
            texture.texels[i] = 0x80000000u | uint32_t(i + 1);
        const uint32_t expected = c.index < 0 ? 0xFF000000u : 0xFF000000u | uint32_t(c.index + 1);
        EXPECT_EQ(RunPixel(16, 0x12345678, texture.desc(), c.u, c.v), expected) << c.name;
    }
}

TEST(TexturedArgb, BilinearFloorsTheHalfTexelShift) {
    // At the centre of the first texel the shifted position is 0: its floor is 0, so the first
    // texel carries nearly all the weight (filtered alpha 254, white filters to 253).
    const Texture white(2, 2, kOpaqueWhite);
    EXPECT_EQ(RunPixel(17, 0, white.desc(), 0x8000, 0x8000), Argb(255, 253, 253, 253));
    // Halfway between two texels of a row each weighs half.
    Texture split(2, 2, Argb(255, 0, 0, 0));
    split.at(1, 0) = Argb(255, 200, 0, 0);
    split.at(1, 1) = Argb(255, 200, 0, 0);
    EXPECT_EQ(RunPixel(17, 0, split.desc(), 0x10000, 0x8000), Argb(255, 99, 0, 0));
}

TEST(TexturedArgb, OpaqueMembers) {
    const uint32_t texel = Argb(255, 200, 100, 50);
    ExpectPixels({
        {"texel alpha replaced", 16, Argb(0, 18, 52, 86), kFirst, kFirst, kWhite, 0, 0,
         Argb(255, 18, 52, 86)},
        {"out of range is opaque black", 16, kOpaqueWhite, kFirst, kBelow, kWhite, 0, 0x12345678, 0xFF000000},
        {"filtered centre", 17, texel, kCentre, kCentre, kWhite, 0, 0, Argb(255, 198, 99, 49)},
        {"filtered white", 17, kOpaqueWhite, kCentre, kCentre, kWhite, 0, 0, Argb(255, 253, 253, 253)},
        {"colour factors", 18, kOpaqueWhite, kFirst, kFirst, ArgbOf(255, 128, 255, 0), 0, 0,
         Argb(255, 127, 254, 0)},
        {"alpha 241 is opaque", 18, kOpaqueWhite, kFirst, kFirst, ArgbOf(241, 255, 255, 255), 0, 0,
         Argb(255, 254, 254, 254)},
        {"alpha 240 blends", 18, kOpaqueWhite, kFirst, kFirst, ArgbOf(240, 255, 255, 255), 0,
         Argb(255, 0, 0, 0), Argb(255, 237, 237, 237)},
        {"half over opaque black", 18, kOpaqueWhite, kFirst, kFirst, kHalfWhiteArgb, 0, Argb(255, 0, 0, 0),
         Argb(255, 126, 126, 126)},
        {"half over transparent", 18, kOpaqueWhite, kFirst, kFirst, kHalfWhiteArgb, 0, 0,
         Argb(126, 253, 253, 253)},
        {"alpha 0 still rewrites", 18, kOpaqueWhite, kFirst, kFirst, ArgbOf(0, 255, 255, 255), 0,
         Argb(255, 128, 128, 128), Argb(254, 127, 127, 127)},
        {"alpha 1 still rewrites", 18, kOpaqueWhite, kFirst, kFirst, ArgbOf(1, 255, 255, 255), 0,
         Argb(255, 128, 128, 128), Argb(254, 127, 127, 127)},
        {"alpha 0 over no alpha", 18, kOpaqueWhite, kFirst, kFirst, ArgbOf(0, 255, 255, 255), 0,
         Argb(0, 9, 9, 9), 0},
        {"quarter, point", 18, kOpaqueWhite, kFirst, kFirst, ArgbOf(64, 255, 255, 255), 0, 0,
         Argb(62, 251, 251, 251)},
        {"quarter, limited to 255", 19, kOpaqueWhite, kCentre, kCentre, ArgbOf(64, 255, 255, 255), 0, 0,
         Argb(62, 255, 255, 255)},
        {"scaled twice, point", 18, kOpaqueWhite, kFirst, kFirst, kWhite, 0, 0, Argb(255, 254, 254, 254)},
        {"scaled twice, bilinear", 19, kOpaqueWhite, kCentre, kCentre, kWhite, 0, 0,
         Argb(255, 251, 251, 251)},
        {"vertex factors", 20, kOpaqueWhite, kFirst, kFirst, kWhite, Argb(255, 128, 64, 32), 0,
         Argb(255, 127, 63, 31)},
        {"vertex factors times colour", 22, kOpaqueWhite, kFirst, kFirst, ArgbOf(255, 128, 255, 255),
         kOpaqueWhite, 0, Argb(255, 126, 253, 253)},
        {"vertex, out of range", 20, kOpaqueWhite, kFirst, kBelow, kWhite, kOpaqueWhite, 0x12345678,
         0xFF000000},
    });
}

TEST(TexturedArgb, BlendedMembers) {
    const uint32_t half = Argb(128, 200, 100, 50);
    const uint32_t dest = Argb(255, 16, 32, 48);
    ExpectPixels({
        {"over opaque black", 24, half, kFirst, kFirst, kWhite, 0, Argb(255, 0, 0, 0),
         Argb(255, 100, 50, 25)},
        {"over transparent", 24, half, kFirst, kFirst, kWhite, 0, 0, Argb(127, 200, 100, 50)},
        {"over opaque white", 24, half, kFirst, kFirst, kWhite, 0, kOpaqueWhite, Argb(255, 227, 177, 152)},
        {"over half white", 24, half, kFirst, kFirst, kWhite, 0, Argb(128, 255, 255, 255),
         Argb(191, 218, 151, 118)},
        {"alpha 8 is skipped", 24, Argb(8, 200, 100, 50), kFirst, kFirst, kWhite, 0, dest, dest},
        {"alpha 9 blends", 24, Argb(9, 200, 100, 50), kFirst, kFirst, kWhite, 0, dest, Argb(255, 21, 32, 46)},
        {"alpha 239 blends", 24, Argb(239, 200, 100, 50), kFirst, kFirst, kWhite, 0, dest,
         Argb(255, 186, 95, 49)},
        {"alpha 240 is copied", 24, Argb(240, 200, 100, 50), kFirst, kFirst, kWhite, 0, dest,
         Argb(255, 200, 100, 50)},
        {"low alpha loses precision", 24, Argb(16, 255, 255, 255), kFirst, kFirst, kWhite, 0, 0,
         Argb(15, 240, 240, 240)},
        {"colour halves", 26, Argb(255, 200, 100, 50), kFirst, kFirst, kHalfWhiteArgb, 0, Argb(255, 0, 0, 0),
         Argb(255, 98, 49, 24)},
        {"modulated to 0 passes the skip", 26, Argb(255, 200, 100, 50), kFirst, kFirst,
         ArgbOf(0, 255, 255, 255), 0, Argb(255, 128, 128, 128), Argb(254, 127, 127, 127)},
        {"no alpha at all", 26, Argb(255, 200, 100, 50), kFirst, kFirst, ArgbOf(0, 255, 255, 255), 0, 0, 0},
        {"filtered white is copied", 25, kOpaqueWhite, kCentre, kCentre, kWhite, 0, Argb(3, 1, 2, 3),
         Argb(255, 253, 253, 253)},
        {"filtered half over black", 25, Argb(128, 255, 255, 255), kCentre, kCentre, kWhite, 0,
         Argb(255, 0, 0, 0), Argb(255, 126, 126, 126)},
        {"filtered half over transparent", 25, Argb(128, 255, 255, 255), kCentre, kCentre, kWhite, 0, 0,
         Argb(126, 253, 253, 253)},
        {"filtered, colour half, over black", 27, kOpaqueWhite, kCentre, kCentre, kHalfWhiteArgb, 0,
         Argb(255, 0, 0, 0), Argb(255, 126, 126, 126)},
        {"filtered, colour half, over transparent", 27, kOpaqueWhite, kCentre, kCentre, kHalfWhiteArgb, 0, 0,
         Argb(126, 253, 253, 253)},
        {"filtered quarter, limited to 255", 27, kOpaqueWhite, kCentre, kCentre, ArgbOf(64, 255, 255, 255), 0,
         0, Argb(62, 255, 255, 255)},
        {"point quarter", 26, kOpaqueWhite, kFirst, kFirst, ArgbOf(64, 255, 255, 255), 0, 0,
         Argb(62, 251, 251, 251)},
        {"vertex alpha halves", 28, Argb(255, 200, 100, 50), kFirst, kFirst, kWhite, Argb(128, 255, 255, 255),
         Argb(255, 0, 0, 0), Argb(255, 98, 49, 24)},
    });
    // Nothing is read outside the texture, so the pixel keeps its value in every blended member.
    for (int entry = 24; entry < 32; ++entry) {
        const Texture texture(4, 4, kOpaqueWhite);
        EXPECT_EQ(RunPixel(entry, dest, texture.desc(), kCentre, kBelow, kWhite, kOpaqueWhite), dest)
            << "entry " << entry;
    }
}

TEST(VertexChannels, ChannelsJustOutsideTheirRangeAreHeldToIt) {
    // Truncated slopes can leave an interpolated channel a little below 0 near a vertex whose
    // channel is 0. It counts as 0: no stray opaque pixel among translucent ones, and no factor
    // far above 255 that would carry into the neighbouring channel.
    const Texture white(4, 4, kOpaqueWhite);
    const TextureDesc none{};
    const uint32_t grey = Argb(255, 128, 128, 128);
    FixedVertex v = At(0, 0, 0, 0, kOpaqueWhite);
    v.a = -1;  // textured, vertex factors: translucent with write alpha 0, not opaque
    EXPECT_EQ(RunVertexPixel(20, grey, white.desc(), v), Argb(254, 127, 127, 127));
    EXPECT_EQ(RunVertexPixel(52, grey, white.desc(), v), Argb(255, 127, 127, 127));
    EXPECT_EQ(RunVertexPixel(4, grey, none, v), grey);  // untextured: alpha 0 leaves the pixel
    v = At(0, 0, 0, 0, kOpaqueWhite);
    v.r = -1;  // red factor 0, green and blue untouched
    EXPECT_EQ(RunVertexPixel(20, 0, white.desc(), v), Argb(255, 0, 254, 254));
    EXPECT_EQ(RunVertexPixel(4, 0, none, v), Argb(255, 0, 255, 255));
    v.r = 0x1000000;  // just past 255.99: red 255
    EXPECT_EQ(RunVertexPixel(20, 0, white.desc(), v), Argb(255, 254, 254, 254));
    EXPECT_EQ(RunVertexPixel(4, 0, none, v), kOpaqueWhite);
}

}  // namespace
}  // namespace swtri_test
