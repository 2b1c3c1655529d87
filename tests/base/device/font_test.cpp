// The glyph texture: sizes, layout, the texels written and rows wider than their texels.
#include "base/device/font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fixture.h"

namespace {

using namespace ostra::g::d3d;
using d3d_test::LayerTest;

// Renders fonts into textures and checks both the glyph rectangles and the texels behind them. The
// rectangles are fractions of the texture's side, so the tests multiply by the side to get back to
// texels. texels() reads the system-memory copy and drops the row padding, which makes textures
// with different pitches comparable.
class FontTest : public LayerTest {
protected:
    // Level 0 of the font's texture as 16-bit texels, row by row (the pitch skipped over).
    static std::vector<std::uint16_t> texels(const Font& font) {
        IDirect3DTexture9* t = font.texture()->system_texture();
        D3DSURFACE_DESC desc{};
        t->GetLevelDesc(0, &desc);
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<std::uint16_t> out(std::size_t(desc.Width) * desc.Height);
        // The pitch is in bytes and may exceed the row's own length, so source and target advance
        // differently: a 256-texel row copies 512 bytes, then skips whatever padding follows.
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(&out[std::size_t(y) * desc.Width],
                        static_cast<std::uint8_t*>(lr.pBits) + y * lr.Pitch, desc.Width * 2);
        t->UnlockRect(0);
        return out;
    }
};

TEST_F(FontTest, DeviceFont) {
    Device& d = make_device();
    const Font& font = *d.font();
    EXPECT_EQ(font.side(), 256u);
    EXPECT_EQ(font.texture()->width(), 256u);
    EXPECT_EQ(font.texture()->format(), D3DFMT_A4R4G4B4);
    EXPECT_EQ(font.texture()->pool(), D3DPOOL_MANAGED);
    EXPECT_EQ(font.glyphs().size(), 97u);
    EXPECT_EQ(font.first(), 32);
    EXPECT_EQ(font.last(), 128);
    const Glyph& a = font.glyph('A');
    EXPECT_GT(a.right, a.left);
    EXPECT_GT(a.bottom, a.top);
    EXPECT_EQ(font.glyph(32).left, 0.0f) << "the first glyph starts the first row";
    EXPECT_FLOAT_EQ(font.space_width(), (font.glyph(32).right - font.glyph(32).left) * 256.0f);
    EXPECT_GT(font.space_width(), 0.0f);
    // Codes outside 32 to 128 give an empty Glyph. 31 and 129 are the nearest neighbours of the
    // range, and 300 does not fit in a byte, so cutting it down to 44 would wrongly find a glyph.
    for (std::uint16_t code : {std::uint16_t{0}, std::uint16_t{31}, std::uint16_t{129}, std::uint16_t{300}})
        EXPECT_EQ(font.glyph(code), Glyph{}) << code;

    // White texels with the coverage in the alpha nibble.
    const std::vector<std::uint16_t> t = texels(font);
    int covered = 0;
    // In A4R4G4B4 the top four bits are alpha and the other twelve are colour. A half-covered
    // texel is 0x8FFF, for example: white, with the coverage in alpha alone.
    for (std::uint16_t v : t) {
        if (v != 0) {
            EXPECT_EQ(v & 0x0FFF, 0x0FFF);
            ++covered;
        }
    }
    // Without this an entirely blank texture would pass the loop above.
    EXPECT_GT(covered, 100);
}

TEST_F(FontTest, SideFollowsThePointSize) {
    Device& d = make_device();
    struct Case {
        int points;
        std::uint32_t side;
    };
    // The sizes sit on both sides of each step: up to 20 points take 256, 21 to 40 take 512, and
    // 41 takes 1024.
    for (const Case& c : {Case{20, 256}, Case{21, 512}, Case{30, 512}, Case{40, 512}, Case{41, 1024}}) {
        Font font;
        font.create(&d, "Arial", c.points, false, false, 'A', 'C');
        EXPECT_EQ(font.side(), c.side) << c.points;
        EXPECT_EQ(font.texture()->width(), c.side) << c.points;
        EXPECT_EQ(font.glyphs().size(), 3u);
        // The width comes from the glyph for code 32, which the range 'A' to 'C' leaves out.
        EXPECT_EQ(font.space_width(), 0.0f) << "no space rendered";
    }
}

TEST_F(FontTest, AGlyphThatDoesNotFitStartsTheNextRow) {
    Device& d = make_device();
    Font font;
    font.create(&d, "Arial", 40, true, false, 32, 127);
    const float s = static_cast<float>(font.side());
    const Glyph* previous = nullptr;
    int rows = 1;
    for (const auto& [code, g] : font.glyphs()) {
        // Glyphs are visited in code order, the order they were placed in, so a larger top than
        // the previous glyph's means that a new row began.
        if (previous && g.top > previous->top) {
            ++rows;
            EXPECT_EQ(g.left, 0.0f) << code;
            EXPECT_FLOAT_EQ((g.top - previous->top) * s, (g.bottom - g.top) * s + 1.0f) << code;
            // With a side of 512, a previous right edge at 490 and a width of 21 give 490 + 21 + 2
            // = 513, which is too wide, so the break was needed.
            EXPECT_GT((previous->right * s) + (g.right - g.left) * s + 2.0f, s)
                << code << " would not have fitted";
        }
        previous = &g;
    }
    // With a single row the checks in the loop would never have run.
    EXPECT_GT(rows, 1);
}

TEST_F(FontTest, EmptyRange) {
    Device& d = make_device();
    Font font;
    // 'z' (122) lies after 'a' (97), so the range holds no code; creation must still succeed.
    font.create(&d, "Arial", 11, false, false, 'z', 'a');
    EXPECT_TRUE(font.glyphs().empty());
    EXPECT_EQ(font.space_width(), 0.0f);
}

TEST_F(FontTest, RowsWiderThanTheirTexels) {
    Device& d = make_device();
    Font plain;
    plain.create(&d, "Arial", 11, true, false, 32, 128);
    // Set after the plain font is made, so the two textures differ in their pitch but not in their
    // glyphs.
    platform::headless::set_d3d9_texture_row_padding(64);
    Font padded;
    padded.create(&d, "Arial", 11, true, false, 32, 128);
    // Locked just to read the pitch. It shows that the padding took effect, since otherwise the
    // comparison below would prove nothing.
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(padded.texture()->system_texture()->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    padded.texture()->system_texture()->UnlockRect(0);
    ASSERT_EQ(lr.Pitch, 256 * 2 + 64) << "the device pads its rows";
    EXPECT_TRUE(texels(padded) == texels(plain)) << "every row is written at its own pitch";
}

}  // namespace
