// Worked values of the filtered 5-5-5 members: entry 121 (blended, the filtered colour already
// weighted by the filtered alpha) and the alpha scaling of a bilinear member with a colour.
// Sampled at the centre of a texel of a uniform texture, the filtered alpha is the texel's
// alpha less one and each filtered channel is (channel x filtered alpha) >> 8.
#include <gtest/gtest.h>

#include "swtri_fixture.h"

namespace swtri_test {
namespace {

TEST(Filtered555, BlendedEntry121WeighsByTheFilteredAlpha) {
    ExpectPixels({
        // Filtered alpha 8: skipped, nothing read or written.
        {"texel alpha 9 is skipped", 121, Argb(9, 255, 255, 255), kCentre, kCentre, kWhite, 0, 0x7FFF,
         0x7FFF},
        {"texel alpha 9 keeps bit 15", 121, Argb(9, 0, 0, 0), kCentre, kCentre, kWhite, 0, 0xFFFF, 0xFFFF},
        // Filtered alpha 9: white filters to 8 (a field of 1), the destination keeps 30/32.
        {"alpha 10 white over white", 121, Argb(10, 255, 255, 255), kCentre, kCentre, kWhite, 0, 0x7FFF,
         Word555(30, 30, 30)},
        {"alpha 10 white over black", 121, Argb(10, 255, 255, 255), kCentre, kCentre, kWhite, 0, 0,
         Word555(1, 1, 1)},
        // Filtered alpha 128: white filters to 127 (15), k = 15.
        {"alpha 129 white over black", 121, Argb(129, 255, 255, 255), kCentre, kCentre, kWhite, 0, 0,
         Word555(15, 15, 15)},
        {"alpha 129 white over white", 121, Argb(129, 255, 255, 255), kCentre, kCentre, kWhite, 0, 0x7FFF,
         Word555(29, 29, 29)},
        // Filtered alpha 239: translucent, k = 2; bit 15 of the destination is dropped.
        {"alpha 240 white over all bits", 121, Argb(240, 255, 255, 255), kCentre, kCentre, kWhite, 0, 0xFFFF,
         Word555(30, 30, 30)},
        // Filtered alpha 240: stored as the premultiplied colour, 239 -> 29, not 31.
        {"alpha 241 white is stored", 121, Argb(241, 255, 255, 255), kCentre, kCentre, kWhite, 0, 0x5555,
         Word555(29, 29, 29)},
        {"opaque colour is stored", 121, Argb(255, 0x12, 0x34, 0x56), kCentre, kCentre, kWhite, 0, 0x7FFF,
         Word555(2, 6, 10)},
        {"out of range is skipped", 121, kOpaqueWhite, kBelow, kBelow, kWhite, 0, 0x1234, 0x1234},
    });
}

TEST(Filtered555, BilinearMemberScalesTheModulatedColourByItsAlpha) {
    // Entry 115 (bilinear, constant colour): a texel of 251 filters to 249, the white colour
    // modulates it to 248 and the alpha factor 255 scales that to 247: stored as 30, not 31. The
    // point twin modulates a texel of 249 to 248 and stores it unscaled.
    ExpectPixels({
        {"channel 248 stored as 30", 115, Argb(255, 251, 251, 251), kCentre, kCentre, kWhite, 0, 0,
         Word555(30, 30, 30)},
        {"white stays 31", 115, kOpaqueWhite, kCentre, kCentre, kWhite, 0, 0, 0x7FFF},
        {"point twin keeps 248 as 31", 114, Argb(255, 249, 249, 249), kFirst, kFirst, kWhite, 0, 0, 0x7FFF},
    });
}

}  // namespace
}  // namespace swtri_test
