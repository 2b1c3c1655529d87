// The good-size table, piece sizes, the grid of pieces and the texel conversion with edge repeat.
#include "engine/d3d/TextureLayout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace Lark;

// The aspect limit of 65536 never takes effect here, as sides between 2 and 2048 differ by a
// factor of 1024 at most. Tests that need the limit lower it themselves.
TextureLimits PowerOfTwoDevice() {
    TextureLimits l;
    l.minWidth = l.minHeight = 2;
    l.maxWidth = l.maxHeight = 2048;
    l.maxAspectRatio = 65536;
    l.powerOfTwo = true;
    return l;
}

TextureLimits AnySizeDevice() {
    TextureLimits l = PowerOfTwoDevice();
    l.powerOfTwo = false;
    return l;
}

TEST(NextPowerOfTwo, AtOrAboveTheValueAndTheValueItselfPastTheTopPower) {
    // Zero gives 1, the smallest power. Above 2^31 no larger power fits in 32 bits, so the value
    // comes back unchanged, and a caller cannot take the result for a power of two there.
    const struct {
        std::uint32_t value, power;
    } cases[] = {{0, 1},
                 {1, 1},
                 {2, 2},
                 {3, 4},
                 {600, 1024},
                 {1024, 1024},
                 {1025, 2048},
                 {(1u << 30) + 1, 1u << 31},
                 {1u << 31, 1u << 31},
                 {(1u << 31) + 1, (1u << 31) + 1},
                 {0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const auto& c : cases)
        EXPECT_EQ(NextPowerOfTwo(c.value), c.power) << c.value;
}

TEST(GoodTextureSize, Table) {
    // The good size may be smaller than the image side, which is then cut into pieces: 300 gives
    // 256, so two pieces, and 600 gives 64, so ten. Sizes just under a power, such as 1000, round
    // up instead, and 5000 stops at 2048.
    const struct {
        int size, good;
    } cases[] = {{0, 1},     {3, 4},     {64, 64},   {100, 128},   {300, 256}, {480, 512},   {600, 64},
                 {640, 512}, {700, 128}, {800, 256}, {1000, 1024}, {1100, 64}, {2047, 2048}, {5000, 2048}};
    for (const auto& c : cases)
        EXPECT_EQ(GoodTextureSize(c.size), c.good) << c.size;
}

TEST(TextureLimits, FromCaps) {
    // Sides are capped at 2048 even if the device offers 4096 x 8192, and an aspect ratio of 0
    // means no limit and becomes 65536. If a maximum side is 0, as in the last row, the limits
    // fall back to 64 x 64 pieces with ratio 1.
    const struct {
        unsigned caps, maxW, maxH, aspect;
        int minW, maxWidth, maxHeight, ratio;
        bool pow2;
    } cases[] = {
        {0x2, 4096, 8192, 8, 2, 2048, 2048, 8, true},
        {0x100, 1024, 512, 0, 2, 1024, 512, 65536, true},
        {0x0, 2048, 2048, 1, 2, 2048, 2048, 1, false},
        {0x2, 0, 2048, 8, 64, 64, 64, 1, true},
    };
    for (const auto& c : cases) {
        const TextureLimits l = LimitsFromCaps(c.caps, c.maxW, c.maxH, c.aspect);
        EXPECT_EQ(l.minWidth, c.minW);
        EXPECT_EQ(l.minHeight, c.minW);
        EXPECT_EQ(l.maxWidth, c.maxWidth);
        EXPECT_EQ(l.maxHeight, c.maxHeight);
        EXPECT_EQ(l.maxAspectRatio, c.ratio);
        EXPECT_EQ(l.powerOfTwo, c.pow2);
    }
}

TEST(ChooseTextureSize, RoundsClampsAndKeepsAspect) {
    TextureLimits ratio2 = PowerOfTwoDevice();
    ratio2.maxAspectRatio = 2;
    // Without flags each side goes through the good-size table, so 800 x 600 becomes 256 x 64. An
    // edge piece or kTexturePowerOfTwo rounds up instead: 24 gives 32 and 600 gives 1024. With
    // ratio 2 the shorter side is raised, so 256 x 16 becomes 256 x 128 and no texels are lost.
    const struct {
        int w, h;
        bool edge;
        int flags;
        TextureLimits limits;
        int ew, eh;
    } cases[] = {
        {100, 100, false, 0, PowerOfTwoDevice(), 128, 128},
        {800, 600, false, 0, PowerOfTwoDevice(), 256, 64},
        {24, 256, true, 0, PowerOfTwoDevice(), 32, 256},
        {600, 600, false, kTexturePowerOfTwo, PowerOfTwoDevice(), 1024, 1024},
        {3000, 1, false, 0, PowerOfTwoDevice(), 2048, 2},
        {1, 1, true, 0, PowerOfTwoDevice(), 2, 2},
        {100, 100, false, 0, AnySizeDevice(), 100, 100},
        {5000, 1, false, 0, AnySizeDevice(), 2048, 2},
        {700, 100, false, kTexture64, PowerOfTwoDevice(), 64, 64},
        {256, 16, false, 0, ratio2, 256, 128},
        {16, 256, false, 0, ratio2, 128, 256},
    };
    for (const auto& c : cases) {
        // The function changes its first two arguments in place, so the case's size is copied
        // first and stays available for the messages.
        int w = c.w, h = c.h;
        ChooseTextureSize(w, h, c.edge, c.limits.powerOfTwo, c.flags, c.limits);
        EXPECT_EQ(w, c.ew) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.eh) << c.w << "x" << c.h;
    }
}

TEST(LayoutTexture, Grids) {
    // 800 is 3 * 256 + 32, which makes four columns with the last 32 wide. 600 is 9 * 64 + 24,
    // which makes ten rows, and the remaining 24 is rounded up to 32. For 3000 the rest is 952,
    // rounded up to 1024.
    const struct {
        const char* name;
        int w, h, flags;
        TextureLimits limits;
        int pw, ph, columns, rows;
        TextureLayout::Size lastInRow, lastInColumn, corner;
    } cases[] = {
        {"800x600", 800, 600, 0, PowerOfTwoDevice(), 256, 64, 4, 10, {32, 64}, {256, 32}, {32, 32}},
        {"100x100", 100, 100, 0, PowerOfTwoDevice(), 128, 128, 1, 1, {128, 128}, {128, 128}, {128, 128}},
        {"100x100 any size",
         100,
         100,
         0,
         AnySizeDevice(),
         100,
         100,
         1,
         1,
         {100, 100},
         {100, 100},
         {100, 100}},
        {"100x100 flag 64",
         100,
         100,
         kTexture64,
         PowerOfTwoDevice(),
         64,
         64,
         2,
         2,
         {64, 64},
         {64, 64},
         {64, 64}},
        {"3000 wide", 3000, 16, 0, PowerOfTwoDevice(), 2048, 16, 2, 1, {1024, 16}, {2048, 16}, {1024, 16}},
    };
    for (const auto& c : cases) {
        const TextureLayout l = LayoutTexture(c.w, c.h, c.flags, c.limits);
        EXPECT_EQ(l.pieceWidth, c.pw) << c.name;
        EXPECT_EQ(l.pieceHeight, c.ph) << c.name;
        ASSERT_EQ(l.columns, c.columns) << c.name;
        ASSERT_EQ(l.rows, c.rows) << c.name;
        ASSERT_EQ(l.pieces.size(), std::size_t(c.columns * c.rows)) << c.name;
        // Pieces are stored row by row, so the first row ends at columns - 1 and the last row
        // starts at (rows - 1) * columns.
        const auto& right = l.pieces[std::size_t(c.columns - 1)];
        const auto& bottom = l.pieces[std::size_t((c.rows - 1) * c.columns)];
        const auto& corner = l.pieces.back();
        // With a single row the right piece is also the corner, which is checked below. The same
        // goes for the bottom piece with a single column.
        if (c.rows > 1) {
            EXPECT_EQ(right.width, c.lastInRow.width) << c.name;
            EXPECT_EQ(right.height, c.lastInRow.height) << c.name;
        }
        if (c.columns > 1) {
            EXPECT_EQ(bottom.width, c.lastInColumn.width) << c.name;
            EXPECT_EQ(bottom.height, c.lastInColumn.height) << c.name;
        }
        EXPECT_EQ(corner.width, c.corner.width) << c.name;
        EXPECT_EQ(corner.height, c.corner.height) << c.name;
        // The image size is measured in units of a full piece, so the value passes 1 once there
        // are several: 800 / 256 = 3.125. For one 128 piece holding 100 pixels it is 0.78125.
        EXPECT_FLOAT_EQ(l.maxU, float(c.w) / float(c.pw)) << c.name;
        EXPECT_FLOAT_EQ(l.maxV, float(c.h) / float(c.ph)) << c.name;
    }
    EXPECT_FLOAT_EQ(LayoutTexture(100, 100, 0, PowerOfTwoDevice()).maxU, 0.78125f);
}

// A 3 x 2 image into a 4 x 4 piece: the fourth column and the third row repeat the edge; the
// fourth row stays as it was.
TEST(ConvertTexturePiece, EdgeRepeatInEveryFormat) {
    const std::vector<std::uint32_t> bits = {0xFF102030, 0x80405060, 0x00708090,
                                             0xFFA0B0C0, 0x7FD0E0F0, 0x12345678};
    const PixelSource source{bits.data(), nullptr, nullptr, 3, 2};
    {
        // The filler value makes texels that the conversion left alone recognisable.
        std::vector<std::uint32_t> t(16, 0xDEADBEEF);
        // The pitch is in bytes, not texels: 4 texels of 4 bytes make 16 here, and the 16-bit
        // formats below use 8.
        ConvertTexturePiece(reinterpret_cast<std::uint8_t*>(t.data()), 16, source, 0, 0, 4, 4,
                            kTextureA8R8G8B8);
        const std::vector<std::uint32_t> expected = {
            0xFF102030, 0x80405060, 0x00708090, 0x00708090, 0xFFA0B0C0, 0x7FD0E0F0, 0x12345678, 0x12345678,
            0xFFA0B0C0, 0x7FD0E0F0, 0x12345678, 0x12345678, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
        EXPECT_EQ(t, expected);
    }
    // Channels are shortened by dropping their low bits, without rounding. 0xFF102030 becomes F,
    // 1, 2, 3 in 4-4-4-4. In 5-6-5 it becomes red 2, green 8 and blue 6, which packs to 0x1106.
    const struct {
        int format;
        std::uint16_t first, last;
    } sixteen[] = {{kTextureA4R4G4B4, 0xF123, 0x1357}, {kTextureR5G6B5, 0x1106, 0x32AF}};
    for (const auto& c : sixteen) {
        std::vector<std::uint16_t> t(16, 0xAAAA);
        ConvertTexturePiece(reinterpret_cast<std::uint8_t*>(t.data()), 8, source, 0, 0, 4, 4, c.format);
        EXPECT_EQ(t[0], c.first) << c.format;
        // Texel 6 is the image's last pixel, 7 its copy in the extra column and 11 the copy in the
        // extra row. Texel 15 lies in the fourth row and keeps the filler.
        EXPECT_EQ(t[6], c.last) << c.format;
        EXPECT_EQ(t[7], c.last) << c.format;
        EXPECT_EQ(t[11], c.last) << c.format;
        EXPECT_EQ(t[15], 0xAAAA) << c.format;
    }
}

TEST(ConvertTexturePiece, PaletteAndOffsets) {
    std::vector<std::uint32_t> palette(256, 0);
    palette[1] = 0xFF00FF00;
    palette[2] = 0x80FF0000;
    const std::vector<std::uint8_t> indices = {1, 2, 2, 1};
    // Without direct pixels the source is read through the indices, and each one picks a 32-bit
    // colour from the palette.
    const PixelSource source{nullptr, palette.data(), indices.data(), 2, 2};
    std::vector<std::uint32_t> t(4, 0);
    ConvertTexturePiece(reinterpret_cast<std::uint8_t*>(t.data()), 8, source, 0, 0, 2, 2, kTextureA8R8G8B8);
    EXPECT_EQ(t, (std::vector<std::uint32_t>{0xFF00FF00, 0x80FF0000, 0x80FF0000, 0xFF00FF00}));
    std::vector<std::uint8_t> p(4, 9);
    // For a palette texture the indices are copied as they are, one byte each. Starting at (1, 1)
    // leaves a single source pixel with index 1, and edge repeat to the right and down fills the 2
    // x 2 piece with it.
    ConvertTexturePiece(p.data(), 2, source, 1, 1, 2, 2, kTexturePalette8);
    EXPECT_EQ(p, (std::vector<std::uint8_t>{1, 1, 1, 1}));

    // Nothing to read: nothing written.
    const PixelSource none{nullptr, nullptr, nullptr, 2, 2};
    std::vector<std::uint32_t> u(4, 7);
    ConvertTexturePiece(reinterpret_cast<std::uint8_t*>(u.data()), 8, none, 0, 0, 2, 2, kTextureA8R8G8B8);
    // The offset 2 equals the image width, so the piece starts past the last column and there is
    // no edge to repeat.
    ConvertTexturePiece(reinterpret_cast<std::uint8_t*>(u.data()), 8, source, 2, 0, 2, 2, kTextureA8R8G8B8);
    EXPECT_EQ(u, (std::vector<std::uint32_t>(4, 7)));
}

TEST(ForEachPiecePart, SplitsAtPieceBorders) {
    // 300 x 200 of an image in 256 x 256 pieces, second column 64 wide.
    auto size = [](int index) { return TextureLayout::Size{index % 2 == 0 ? 256 : 64, 256}; };
    std::vector<PiecePart> parts;
    // The area runs 300 - 256 = 44 pixels into the second piece. Texture coordinates are relative
    // to the actual size of a piece, so its right edge is 44 / 64, not 44 / 256.
    ForEachPiecePart(256, 256, 2, size, 0, 0, 300, 200, [&](const PiecePart& p) { parts.push_back(p); });
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].width, 256);
    EXPECT_EQ(parts[1].dx, 256);
    EXPECT_EQ(parts[1].width, 44);
    EXPECT_FLOAT_EQ(parts[1].right, 44.0f / 64.0f);
    EXPECT_FLOAT_EQ(parts[0].bottom, 200.0f / 256.0f);

    parts.clear();
    // An area across the corner where four pieces meet: x 250 to 269 splits into 6 and 14, y 250
    // to 259 into 6 and 4. The parts arrive row by row, and dx and dy count from the area's own
    // corner, so the lower parts have dy 6.
    ForEachPiecePart(256, 256, 2, size, 250, 250, 20, 10, [&](const PiecePart& p) { parts.push_back(p); });
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].piece, 0);
    EXPECT_EQ(parts[0].width, 6);
    EXPECT_EQ(parts[0].height, 6);
    EXPECT_EQ(parts[1].piece, 1);
    EXPECT_EQ(parts[2].piece, 2);
    EXPECT_EQ(parts[3].dy, 6);
    EXPECT_EQ(parts[3].height, 4);
}

}  // namespace
