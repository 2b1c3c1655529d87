// The additive and multiplicative draw modes: the source (texel or vertex colour, modulated by
// the constant colour) added to or multiplied into the destination, whose alpha stays.
#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/swtri/swtri_fixture.h"

namespace {

using namespace swtri_test;

// Checks the additive and multiplicative modes end to end, by drawing a small quad through
// DrawTriangles and comparing single pixels with worked values. Each case gets a fresh guarded
// image, filled with a known destination first because the result depends on what was there. One
// test varies texel alpha, constant colour and filtering on a 32-bit target with alpha; the other
// varies the source and the pixel format. The guard bytes then show whether a draw wrote outside
// its rows.
constexpr uint32_t kDest = 0x806496C8;  // alpha 128, (100, 150, 200)

// A 4 x 4 quad over the whole 4 x 4 destination, the whole texture (or vertex colour) on it.
std::vector<InputVertex> Quad(uint32_t vertexColor = 0) {
    // The corners are in strip order, so the two triangles share the diagonal from (4, 0) to (0,
    // 4). One colour on all four keeps the interpolated colour the same across the quad.
    return {{0, 0, 0, 0, vertexColor},
            {4, 0, 1, 0, vertexColor},
            {0, 4, 0, 1, vertexColor},
            {4, 4, 1, 1, vertexColor}};
}

TEST(DrawModes, TexturedAndColouredPixels) {
    struct Case {
        const char* name;
        int32_t mode;
        uint32_t texel;
        ArgbColor color;
        bool linear;
        uint32_t expected;
    };
    // In additive mode the alpha halves red to 40 x 128 / 256 = 20, green is halved twice to 12
    // and blue adds nothing. In multiplicative mode the alpha has no effect: red still ends at 16.
    const ArgbColor tint{128, 255, 128, 0};
    const Case cases[] = {
        {"additive, opaque white saturates", 1, kOpaqueWhite, kWhite, false, 0x80FFFFFF},
        {"additive, opaque", 1, Argb(255, 40, 50, 60), kWhite, false, Argb(128, 140, 200, 255)},
        {"additive, half alpha", 1, Argb(128, 40, 50, 60), kWhite, false, Argb(128, 120, 175, 230)},
        {"additive, tinted", 1, Argb(255, 40, 50, 60), tint, false, Argb(128, 120, 162, 200)},
        {"additive, alpha 0 adds nothing", 1, Argb(0, 40, 50, 60), kWhite, false, kDest},
        {"additive, filtered", 1, Argb(255, 40, 50, 60), kWhite, true, Argb(128, 139, 199, 255)},
        {"multiplicative, opaque white keeps", 2, kOpaqueWhite, kWhite, false, kDest},
        {"multiplicative, opaque", 2, Argb(255, 40, 50, 60), kWhite, false, Argb(128, 16, 29, 47)},
        {"multiplicative, half alpha", 2, Argb(128, 40, 50, 60), kWhite, false, Argb(128, 16, 29, 47)},
        {"multiplicative, tinted", 2, Argb(255, 40, 50, 60), tint, false, Argb(128, 16, 15, 0)},
        {"multiplicative, filtered", 2, Argb(255, 40, 50, 60), kWhite, true, Argb(128, 16, 29, 47)},
    };
    for (const Case& c : cases) {
        const Texture texture(4, 4, c.texel);
        const SourceTexture source = texture.source(false, (c.texel >> 24) != 255);
        GuardedImage image(4, 4, 4);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x)
                image.set(x, y, kDest);
        }
        const std::vector<InputVertex> quad = Quad();
        DrawTriangles(quad.data(), 4, &source, c.color, c.mode, {0, 0, 4, 4}, image.destination(kFormat8888),
                      c.linear, false);
        // Pixel (1, 1) lies in the first triangle, (2, 2) on the shared diagonal. A diagonal pixel
        // drawn by both triangles would take the source twice: 100 + 40 + 40 = 180 instead of 140.
        EXPECT_EQ(image.pixel(1, 1), c.expected) << c.name;
        EXPECT_EQ(image.pixel(2, 2), c.expected) << c.name;
        EXPECT_TRUE(image.GuardsIntact()) << c.name;
    }
}

TEST(DrawModes, VertexColoursAndOtherFormats) {
    struct Case {
        const char* name;
        int32_t mode;
        int32_t format;
        bool textured;
        uint32_t dest;
        uint32_t expected;
    };
    // The fields are 8, 24 and 16, and widening repeats their top bits at the bottom: 8 x 8 + 2 =
    // 66.
    const uint32_t dest565 = Pack565(0x406080);  // reads back as (66, 97, 132)
    const Case cases[] = {
        // Untextured: the vertex colour is the source; its channels pass the constant white as
        // 255 / 256 of themselves.
        {"additive vertex colour", 1, kFormat8888, false, kDest, Argb(128, 119, 174, 229)},
        {"multiplicative vertex colour", 2, kFormat8888, false, kDest, Argb(128, 15, 29, 46)},
        // 32-bit RGB writes alpha 255.
        {"additive into RGB", 1, kFormat888, true, kDest, Argb(255, 140, 200, 255)},
        {"multiplicative into RGB", 2, kFormat888, true, kDest, Argb(255, 16, 29, 47)},
        // 16-bit: the destination widened to eight bits per channel, the sum cut back.
        {"additive into 5-6-5", 1, kFormat565, true, dest565, Pack565(Argb(0, 106, 147, 192))},
        {"multiplicative into 5-6-5", 2, kFormat565, true, dest565, Pack565(Argb(0, 10, 19, 31))},
    };
    const Texture texture(4, 4, Argb(255, 40, 50, 60));
    const SourceTexture source = texture.source();
    for (const Case& c : cases) {
        const int32_t size = c.format == kFormat565 ? 2 : 4;
        GuardedImage image(4, 4, size);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x)
                image.set(x, y, c.dest);
        }
        const std::vector<InputVertex> quad = Quad(c.textured ? 0 : Argb(128, 40, 50, 60));
        // With alpha 128 the additive case adds half of 39, so red goes from 100 to 119.
        const uint32_t vertexAlpha = c.mode == 2 && !c.textured ? 255 : 128;
        std::vector<InputVertex> strip = quad;
        if (!c.textured) {
            for (InputVertex& v : strip)
                v.color = Argb(vertexAlpha, 40, 50, 60);
        }
        // A null texture goes together with the vertex colour flag, so each case has exactly one
        // source.
        DrawTriangles(strip.data(), 4, c.textured ? &source : nullptr, kWhite, c.mode, {0, 0, 4, 4},
                      image.destination(c.format), false, !c.textured);
        EXPECT_EQ(image.pixel(1, 1), c.expected) << c.name;
        EXPECT_TRUE(image.GuardsIntact()) << c.name;
    }
}

}  // namespace
