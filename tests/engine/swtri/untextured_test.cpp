// Untextured triangles with vertex colours (Gouraud routines, entries 4-7 and 12-15 of every
// block): replaced above alpha 240.0, blended above 8.0, left alone at or below it.
#include <gtest/gtest.h>

#include "swtri_fixture.h"

namespace swtri_test {
namespace {

// The Gouraud entry of each block.
constexpr int k8888 = 4, k888 = 36, k565 = 68, k555 = 100;

TEST(Untextured, GouraudPixels) {
    struct Case {
        const char* name;
        int entry;
        uint32_t vertex;
        uint32_t dest;
        uint32_t expected;
    } const cases[] = {
        {"opaque", k8888, Argb(255, 200, 100, 50), 0x12345678, Argb(255, 200, 100, 50)},
        {"half over transparent", k8888, Argb(128, 200, 100, 50), 0, Argb(127, 200, 100, 50)},
        {"white half over opaque black", k8888, Argb(128, 255, 255, 255), Argb(255, 0, 0, 0),
         Argb(255, 127, 127, 127)},
        {"alpha 200 over half white", k8888, Argb(200, 10, 20, 30), Argb(128, 255, 255, 255),
         Argb(227, 39, 48, 57)},
        {"rgb: white half over black", k888, Argb(128, 255, 255, 255), 0, 0xFF7F7F7F},
        {"rgb: top byte ignored", k888, Argb(128, 255, 255, 255), 0x55000000, 0xFF7F7F7F},
        {"565: white half over black", k565, Argb(128, 255, 255, 255), 0, 0x7BEF},
        {"565: black half over white", k565, Argb(128, 0, 0, 0), 0xFFFF, 0x73AE},
        {"565: opaque white", k565, kOpaqueWhite, 0, 0xFFFF},
        {"555: white half over black", k555, Argb(128, 255, 255, 255), 0, 0x3DEF},
        {"555: black half over all bits", k555, Argb(128, 0, 0, 0), 0xFFFF, 0x39CE},
        {"555: opaque white clears bit 15", k555, kOpaqueWhite, 0x8000, 0x7FFF},
    };
    const TextureDesc none{};
    for (const Case& c : cases) {
        EXPECT_EQ(RunPixel(c.entry, c.dest, none, 0, 0, kWhite, c.vertex), c.expected) << c.name;
        // Bits 0 and 3 make no difference without a texture.
        EXPECT_EQ(RunPixel(c.entry + 9, c.dest, none, 0, 0, kWhite, c.vertex), c.expected) << c.name;
    }
}

TEST(Untextured, AlphaThresholds) {
    // Alpha as a 16.16 value: 8.0 and below leaves the pixel, up to 240.0 blends, above is opaque.
    struct Case {
        int32_t alpha;
        uint32_t expected;  // white over a transparent black 32-bit ARGB pixel
    } const cases[] = {
        {0x80000, 0},
        {0x80001, Argb(7, 224, 224, 224)},
        {0xF00000, Argb(239, 254, 254, 254)},
        {0xF00001, kOpaqueWhite},
    };
    const TextureDesc none{};
    for (const Case& c : cases) {
        FixedVertex v = At(0, 0, 0, 0, kOpaqueWhite);
        v.a = c.alpha;
        EXPECT_EQ(RunVertexPixel(k8888, 0, none, v), c.expected) << std::hex << c.alpha;
    }
    // Low alpha leaves every format alone.
    for (int entry : {k8888, k888, k565, k555}) {
        EXPECT_EQ(RunPixel(entry, 0x1234, none, 0, 0, kWhite, Argb(8, 255, 255, 255)), 0x1234u)
            << "entry " << entry;
    }
}

TEST(Untextured, WithoutVertexColoursNothingIsDrawn) {
    const TextureDesc none{};
    for (int block = 0; block < 128; block += 32) {
        for (int entry : {0, 1, 2, 3, 8, 9, 10, 11}) {
            EXPECT_EQ(RunPixel(block + entry, 0x1234, none, 0, 0, ArgbColor{255, 1, 2, 3}, kOpaqueWhite),
                      0x1234u);
        }
    }
}

}  // namespace
}  // namespace swtri_test
