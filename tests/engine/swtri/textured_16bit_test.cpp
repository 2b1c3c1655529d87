// Textured triangles into 16-bit 5-6-5 (entries 80-95) and 5-5-5 (entries 112-127), with their
// packing and weighted write.
#include <gtest/gtest.h>

#include "swtri_fixture.h"

namespace swtri_test {
namespace {

// Checks how 16-bit pixels are stored, at three levels: the packing and blending functions called
// directly, single table entries run over one pixel, and one entry filling a small triangle in a
// byte buffer. The blended values follow one pattern. The source, already scaled by its alpha, is
// cut to the field width, and the destination field is multiplied by k / 32 and truncated, where k
// = (255 - alpha) >> 3; the two are then added. The entry tests probe both ends of the alpha
// range, where a pixel is skipped or stored without blending.
constexpr ArgbColor Argb16(int32_t a, int32_t r, int32_t g, int32_t b) {
    return {a, r, g, b};
}
// Modulation takes the alpha of 128 down to 127, so k is 16. White over a white 5-6-5 pixel then
// gives 15 + 15 = 30 in red and 31 + 31 = 62 in green.
constexpr ArgbColor kHalfWhite16{128, 255, 255, 255};

// The arguments are field values, not eight-bit channels: red and blue go up to 31, green up to
// 63. A larger value would spill into the field above.
uint32_t W565(uint32_t r, uint32_t g, uint32_t b) {
    return (r << 11) | (g << 5) | b;
}

// Alpha plays no part in packing. 0x56 is 86, which gives 86 >> 2 = 21 in the six-bit green of
// 5-6-5 but 86 >> 3 = 10 in 5-5-5. For the same reason a channel of 7 survives only as a green of
// 1 in 5-6-5.
TEST(Pixels16, PackingDropsLowBits) {
    struct Case {
        uint32_t colour;
        uint16_t p565, p555;
    } const cases[] = {
        {0xFFFFFFFF, 0xFFFF, 0x7FFF},
        {Argb(0, 7, 3, 7), 0, 0},
        {Argb(0, 7, 7, 7), 0x0020, 0},
        {Argb(0, 0x34, 0x56, 0x78), uint16_t(W565(6, 21, 15)), 0x194F},
        {Argb(0xFF, 0x34, 0x56, 0x78), uint16_t(W565(6, 21, 15)), 0x194F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Pack565(c.colour), c.p565) << std::hex << c.colour;
        EXPECT_EQ(Pack555(c.colour), c.p555) << std::hex << c.colour;
    }
}

// The arguments are the destination word, the source colour and the weight. At weight 239 a full
// green of 63 keeps 63 x 2 / 32 = 3, while red and blue keep 31 x 2 / 32 = 1. The source has to
// arrive already scaled by its alpha: 127 at weight 127 still gives 127 >> 3 = 15.
TEST(Pixels16, WeightedWriteKeepsThirtySecondsOfTheDestination) {
    // Weight 239: the destination keeps 2/32 of each field.
    EXPECT_EQ(Blend565(0xFFFF, 0, 239), W565(1, 3, 1));
    EXPECT_EQ(Blend555(0x7FFF, 0, 239), Word555(1, 1, 1));
    // Weight 0: 31/32, truncated; bit 15 of 5-5-5 is dropped.
    EXPECT_EQ(Blend565(0xFFFF, 0, 0), W565(30, 61, 30));
    EXPECT_EQ(Blend555(0xFFFF, 0, 0), Word555(30, 30, 30));
    EXPECT_EQ(Blend555(0x8000, 0, 0), 0);
    // The source part is added as it comes.
    EXPECT_EQ(Blend565(0, Argb(0, 127, 127, 127), 127), W565(15, 31, 15));
}

// The texel's alpha is ignored here; blending depends on the constant or vertex alpha. Modulation
// lowers that alpha by one before it is compared with 240, so 241 is stored outright while 240
// becomes 239 and blends: 29 + 1 = 30 in red, 59 + 3 = 62 in green. Alpha 0 is not skipped: it
// rewrites the pixel with k = 31, and white drops to (30, 61, 30).
TEST(Pixels16, Opaque565Members) {
    ExpectPixels({
        {"texel packed", 80, Argb(0, 0x34, 0x56, 0x78), kFirst, kFirst, kWhite, 0, 0xFFFF, W565(6, 21, 15)},
        {"out of range stores black", 80, kOpaqueWhite, kFirst, kBelow, kWhite, 0, 0x1234, 0},
        {"filtered white", 81, kOpaqueWhite, kCentre, kCentre, kWhite, 0, 0x1234, W565(31, 63, 31)},
        {"colour half over black", 82, kOpaqueWhite, kFirst, kFirst, kHalfWhite16, 0, 0, W565(15, 31, 15)},
        {"colour half over white", 82, kOpaqueWhite, kFirst, kFirst, kHalfWhite16, 0, 0xFFFF,
         W565(30, 62, 30)},
        {"colour alpha 0", 82, kOpaqueWhite, kFirst, kFirst, Argb16(0, 255, 255, 255), 0, 0xFFFF,
         W565(30, 61, 30)},
        {"colour alpha 1", 82, kOpaqueWhite, kFirst, kFirst, Argb16(1, 255, 255, 255), 0, 0xFFFF,
         W565(30, 61, 30)},
        {"colour alpha 0 over black", 82, kOpaqueWhite, kFirst, kFirst, Argb16(0, 255, 255, 255), 0, 0, 0},
        {"colour alpha 241 is opaque", 82, kOpaqueWhite, kFirst, kFirst, Argb16(241, 255, 255, 255), 0,
         0x1234, 0xFFFF},
        {"colour alpha 240 blends with k = 2", 82, kOpaqueWhite, kFirst, kFirst, Argb16(240, 255, 255, 255),
         0, 0xFFFF, W565(30, 62, 30)},
        {"filtered, colour half", 83, kOpaqueWhite, kCentre, kCentre, kHalfWhite16, 0, 0, W565(15, 31, 15)},
        {"vertex half", 84, kOpaqueWhite, kFirst, kFirst, kWhite, Argb(128, 255, 255, 255), 0,
         W565(15, 31, 15)},
    });
}

// Texel alpha 8 leaves the pixel alone, 9 blends and 240 is copied without weighting: green 0x34
// gives 52 >> 2 = 13, where scaling by 240 / 256 first would give 12. Black at alpha 9 has k = 30,
// so white keeps 29, 59 and 29, which is 0xEF7D. Coordinates out of range leave the destination as
// it is, unlike in the opaque entries, which store black.
TEST(Pixels16, Blended565Members) {
    ExpectPixels({
        {"alpha 8 is skipped", 88, Argb(8, 0, 0, 0), kFirst, kFirst, kWhite, 0, 0xFFFF, 0xFFFF},
        {"black alpha 9 over white", 88, Argb(9, 0, 0, 0), kFirst, kFirst, kWhite, 0, 0xFFFF, 0xEF7D},
        {"black alpha 128 over white", 88, Argb(128, 0, 0, 0), kFirst, kFirst, kWhite, 0, 0xFFFF, 0x73AE},
        {"white alpha 239 over white", 88, Argb(239, 255, 255, 255), kFirst, kFirst, kWhite, 0, 0xFFFF,
         0xF7DE},
        {"white alpha 128 over black", 88, Argb(128, 255, 255, 255), kFirst, kFirst, kWhite, 0, 0, 0x7BEF},
        {"alpha 240 is copied", 88, Argb(240, 0x12, 0x34, 0x56), kFirst, kFirst, kWhite, 0, 0x5555, 0x11AA},
        {"out of range is skipped", 88, kOpaqueWhite, kFirst, kBelow, kWhite, 0, 0x1234, 0x1234},
        {"colour half over black", 90, kOpaqueWhite, kFirst, kFirst, kHalfWhite16, 0, 0, 0x7BEF},
        {"colour half over white", 90, kOpaqueWhite, kFirst, kFirst, kHalfWhite16, 0, 0xFFFF, 0xF7DE},
        {"colour alpha 0 still dims", 90, kOpaqueWhite, kFirst, kFirst, Argb16(0, 255, 255, 255), 0, 0xFFFF,
         0xF7BE},
        {"colour alpha 0 over black", 90, kOpaqueWhite, kFirst, kFirst, Argb16(0, 255, 255, 255), 0, 0, 0},
        {"filtered half over black", 89, Argb(128, 255, 255, 255), kCentre, kCentre, kWhite, 0, 0, 0x7BEF},
        {"filtered half over white", 89, Argb(128, 255, 255, 255), kCentre, kCentre, kWhite, 0, 0xFFFF,
         0xF7DE},
        {"filtered white is copied", 89, kOpaqueWhite, kCentre, kCentre, kWhite, 0, 0x1234, 0xFFFF},
        {"filtered, colour half, over black", 91, kOpaqueWhite, kCentre, kCentre, kHalfWhite16, 0, 0, 0x7BEF},
        {"filtered, colour half, over white", 91, kOpaqueWhite, kCentre, kCentre, kHalfWhite16, 0, 0xFFFF,
         0xF7DE},
    });
}

// These entries clear bit 15 whether they store or blend. Vertex alpha follows the same limit as
// constant alpha: 241 becomes 240 and stores white, 240 becomes 239 and leaves 239 >> 3 = 29 over
// black.
TEST(Pixels16, Opaque555Members) {
    ExpectPixels({
        {"texel packed", 112, Argb(0x80, 0x34, 0x56, 0x78), kFirst, kFirst, kWhite, 0, 0, 0x194F},
        {"bit 15 cleared", 112, kOpaqueWhite, kFirst, kFirst, kWhite, 0, 0xFFFF, 0x7FFF},
        {"out of range stores black", 112, kOpaqueWhite, kFirst, kBelow, kWhite, 0, 0x1234, 0},
        {"vertex alpha 240 blends", 116, kOpaqueWhite, kFirst, kFirst, kWhite, Argb(240, 255, 255, 255), 0,
         Word555(29, 29, 29)},
        {"vertex alpha 241 is opaque", 116, kOpaqueWhite, kFirst, kFirst, kWhite, Argb(241, 255, 255, 255), 0,
         0x7FFF},
        {"colour half over black", 114, kOpaqueWhite, kFirst, kFirst, kHalfWhite16, 0, 0, 0x3DEF},
        {"colour half over white", 114, kOpaqueWhite, kFirst, kFirst, kHalfWhite16, 0, 0x7FFF, 0x7BDE},
        {"colour alpha 0 over white", 114, kOpaqueWhite, kFirst, kFirst, Argb16(0, 255, 255, 255), 0, 0x7FFF,
         0x7BDE},
        {"colour alpha 0 over all bits", 114, kOpaqueWhite, kFirst, kFirst, Argb16(0, 255, 255, 255), 0,
         0xFFFF, 0x7BDE},
        {"colour alpha 0 over black", 114, kOpaqueWhite, kFirst, kFirst, Argb16(0, 255, 255, 255), 0, 0, 0},
        {"filtered white", 113, kOpaqueWhite, kCentre, kCentre, kWhite, 0, 0x8000, 0x7FFF},
    });
}

// A skipped pixel keeps bit 15 because nothing is written, while a blended one loses it even where
// the source adds nothing, so 0x8000 becomes 0. White at alpha 9 scales to 8, a field of 1, and
// the destination keeps 29, giving 30. With a vertex colour the copy limit applies after
// modulation: texel alpha 240 becomes 239 and blends.
TEST(Pixels16, Blended555Members) {
    ExpectPixels({
        {"alpha 8 is skipped", 120, Argb(8, 0, 0, 0), kFirst, kFirst, kWhite, 0, 0x7FFF, 0x7FFF},
        {"alpha 8 keeps bit 15", 120, Argb(8, 255, 255, 255), kFirst, kFirst, kWhite, 0, 0xFFFF, 0xFFFF},
        {"black alpha 9 over white", 120, Argb(9, 0, 0, 0), kFirst, kFirst, kWhite, 0, 0x7FFF,
         Word555(29, 29, 29)},
        {"black alpha 128 over white", 120, Argb(128, 0, 0, 0), kFirst, kFirst, kWhite, 0, 0x7FFF,
         Word555(14, 14, 14)},
        {"white alpha 239 over white", 120, Argb(239, 255, 255, 255), kFirst, kFirst, kWhite, 0, 0x7FFF,
         Word555(30, 30, 30)},
        {"white alpha 9 over all bits", 120, Argb(9, 255, 255, 255), kFirst, kFirst, kWhite, 0, 0xFFFF,
         Word555(30, 30, 30)},
        {"white alpha 128 over black", 120, Argb(128, 255, 255, 255), kFirst, kFirst, kWhite, 0, 0,
         Word555(15, 15, 15)},
        {"alpha 240 is copied", 120, Argb(240, 0x12, 0x34, 0x56), kFirst, kFirst, kWhite, 0, 0x5555,
         Word555(2, 6, 10)},
        {"out of range is skipped", 120, kOpaqueWhite, kFirst, kBelow, kWhite, 0, 0x1234, 0x1234},
        {"colour half over black", 122, kOpaqueWhite, kFirst, kFirst, kHalfWhite16, 0, 0,
         Word555(15, 15, 15)},
        {"colour half over white", 122, kOpaqueWhite, kFirst, kFirst, kHalfWhite16, 0, 0x7FFF,
         Word555(30, 30, 30)},
        {"colour alpha 0 over white", 122, Argb(9, 255, 255, 255), kFirst, kFirst, Argb16(0, 255, 255, 255),
         0, 0x7FFF, Word555(30, 30, 30)},
        {"colour alpha 0 over all bits", 122, Argb(9, 255, 255, 255), kFirst, kFirst,
         Argb16(0, 255, 255, 255), 0, 0xFFFF, Word555(30, 30, 30)},
        {"colour alpha 0 over bit 15", 122, Argb(9, 255, 255, 255), kFirst, kFirst, Argb16(0, 255, 255, 255),
         0, 0x8000, 0},
        {"vertex white, texel alpha 240, blends", 124, Argb(240, 255, 255, 255), kFirst, kFirst, kWhite,
         kOpaqueWhite, 0, Word555(29, 29, 29)},
        {"filtered white is copied", 121, kOpaqueWhite, kCentre, kCentre, kWhite, 0, 0x8000, 0x7FFF},
    });
}

TEST(Pixels16, OddPitchActsAsOneLess) {
    // Pitch 2 x 3 + 1: rows lie 6 bytes apart.
    EnsureTable();
    // Three rows of 6 bytes and 2 spare. A step of 7 would start the rows at bytes 0, 7 and 14,
    // still inside the buffer, so it would show as a mismatch.
    std::vector<uint8_t> bytes(6 * 3 + 2, 0);
    // One texel is enough, since u and v are 0 at every vertex. The descriptor points into this
    // texture's storage, so the texture has to outlive the call.
    const Texture white(1, 1, kOpaqueWhite);
    const TextureDesc desc = white.desc();
    const FixedVertex triangle[3] = {At(0, 0), At(3, 0), At(0, 3)};
    const SpanBounds bounds{0, 0, 3, 3};
    // The table is called directly, so it must have been filled first. Pixels on the long edge are
    // left out, which gives rows of 3, 2 and 1 pixels.
    RoutineTable[80](triangle, bytes.data(), 7, &desc, &kWhite, &bounds);
    const std::vector<uint8_t> expected = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // 3 pixels
                                           0xFF, 0xFF, 0xFF, 0xFF, 0,    0,     // 2
                                           0xFF, 0xFF, 0,    0,    0,    0,     // 1
                                           0,    0};
    // Comparing the whole buffer also checks that the uncovered pixels and the spare bytes are
    // still 0.
    EXPECT_EQ(bytes, expected);
}

}  // namespace
}  // namespace swtri_test
