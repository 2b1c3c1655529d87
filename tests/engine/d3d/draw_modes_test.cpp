// The draw modes of matrix and triangle blits: into an image held in memory (the software
// rasterizer) they give the pixels the device gives on the screen, to within rounding.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/d3d/D3dScreenImage.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Matrix3.h"
#include "tests/engine/d3d/d3d_fixture.h"

namespace {

using namespace Lark;
using d3d_test::D3DFixture;

constexpr std::uint32_t kBackground = 0xFF6496C8;  // (100, 150, 200)

class DrawModes : public D3DFixture {};

// Draws the 8 x 8 sprite through the identity matrix centred on (16, 16) over the background.
void DrawSprite(Graphics& g, Image* sprite, int mode, bool tinted, bool linear) {
    g.SetColor(Color(100, 150, 200));
    g.FillRect(0, 0, 32, 32);
    g.SetDrawMode(mode);
    g.SetLinearFilter(linear);
    if (tinted) {
        g.SetColorizeImages(true);
        g.SetColor(Color(255, 128, 0, 128));
    }
    Matrix3 identity;
    identity.LoadIdentity();
    g.DrawImageMatrix(sprite, identity, 16, 16);
}

std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", v & 0xFFFFFF);
    return text;
}

// Whether every channel of the two colours differs by at most `tolerance`.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    }
    return true;
}

TEST_F(DrawModes, MemoryImagesMatchTheDevice) {
    app.width = app.height = 32;
    Open(32, 32);
    // Texels whose channels survive the device's 16-bit textures unchanged.
    struct Case {
        const char* name;
        int mode;
        std::uint32_t texel;
        bool tinted;
        std::uint32_t expected;  // point-sampled, in the memory image
    };
    const Case cases[] = {
        {"normal, opaque", 0, 0xFF426184, false, 0x426184},
        {"normal, half alpha", 0, 0x80426184, false, 0x527AA5},
        {"normal, tinted", 0, 0xFF426184, true, 0x516264},
        {"additive, opaque", 1, 0xFF426184, false, 0xA6F7FF},
        {"additive, half alpha", 1, 0x80426184, false, 0x85C6FF},
        {"additive, tinted", 1, 0xFF426184, true, 0x85AEC8},
        {"multiplicative, opaque", 2, 0xFF426184, false, 0x1A3967},
        {"multiplicative, half alpha", 2, 0x80426184, false, 0x1A3967},
        {"multiplicative, tinted", 2, 0xFF426184, true, 0x1A1C00},
    };
    for (const Case& c : cases) {
        MemoryImage* sprite = MakeImage(8, 8, std::vector<std::uint32_t>(64, c.texel));
        for (bool linear : {false, true}) {
            const std::string name = std::string(c.name) + (linear ? ", filtered" : ", point");
            MemoryImage* memory = MakeImage(32, 32, std::vector<std::uint32_t>(32 * 32, kBackground));
            {
                Graphics g(memory);
                DrawSprite(g, sprite, c.mode, c.tinted, linear);
            }
            {
                Graphics g(d3d->GetScreenImage());
                DrawSprite(g, sprite, c.mode, c.tinted, linear);
            }
            d3d->Redraw(nullptr);
            const std::vector<std::uint32_t> frame = Frame();
            ASSERT_EQ(frame.size(), 32u * 32u);
            // The sprite's inside (the edges depend on each sampler's placement) and a pixel
            // outside it.
            for (int y = 14; y < 18; ++y) {
                for (int x = 14; x < 18; ++x) {
                    const std::uint32_t soft = memory->GetBits()[y * 32 + x];
                    const std::uint32_t device = frame[std::size_t(y) * 32 + x];
                    EXPECT_TRUE(Near(soft, device, 2))
                        << name << " at (" << x << ", " << y << "): " << Hex(soft) << " drawn, the device "
                        << Hex(device);
                    if (!linear) {
                        EXPECT_EQ(soft & 0xFFFFFF, c.expected) << name << ": " << Hex(soft);
                    }
                }
            }
            EXPECT_EQ(memory->GetBits()[2 * 32 + 2], kBackground) << name;
            EXPECT_EQ(frame[2 * 32 + 2], kBackground & 0xFFFFFF) << name;
        }
    }
}

}  // namespace
