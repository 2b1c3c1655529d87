// Vertices of image drawing: triangle mapping, the split over texture pieces, blit quads.
#include "engine/d3d/TriangleGeometry.h"

#include <gtest/gtest.h>

namespace {

using namespace Lark;

// Builds a layout of 64 x 64 pieces, numbered row by row. Texture coordinates count pieces instead
// of ending at 1, so maxU and maxV equal the column and row counts; a test that shrinks an edge
// piece must lower them itself.
TextureLayout Grid(int columns, int rows) {
    TextureLayout l;
    l.pieceWidth = l.pieceHeight = 64;
    l.columns = columns;
    l.rows = rows;
    l.pieces.assign(std::size_t(columns * rows), {64, 64});
    l.maxU = float(columns);
    l.maxV = float(rows);
    return l;
}

// Ties the screen position to the texture coordinate at 64 pixels per piece, so u and v alone
// describe a triangle.
_D3DTLVERTEX T(float u, float v) {
    return {u * 64, v * 64, 0, 1, 0xFFFFFFFF, 0, u, v, 0, 0};
}

TEST(TriangleGeometry, DeviceVertexMapping) {
    const TriangleVertex in{10, 20, 0.5f, 0.25f, 0.5f, 0.5f, 0.5f, 0.5f, 0};
    const TexMapping atlas{0.25f, 0.0f, 0.125f, 0.125f};
    const TexMapping second{0.5f, 0.5f, 0.5f, 0.5f};
    // The first u passes through the atlas window and is then scaled: 0.25 + 0.5 * 0.125 = 0.3125,
    // times 2 is 0.625. The second u uses its own window without that factor: 0.5 + 0.5 * 0.5 =
    // 0.75.
    const auto tl = MakeDeviceVertex<_D3DTLVERTEX>(in, 0xFF112233, atlas, second, 2.0f, 1.0f, 3, 4);
    EXPECT_FLOAT_EQ(tl.x, 13);
    EXPECT_FLOAT_EQ(tl.y, 24);
    EXPECT_FLOAT_EQ(tl.rhw, 0.25f);
    EXPECT_EQ(tl.diffuse, 0xFF112233u);  // colour 0 takes the draw colour
    EXPECT_FLOAT_EQ(tl.u, (0.25f + 0.0625f) * 2.0f);
    EXPECT_FLOAT_EQ(tl.v, 0.0625f);
    EXPECT_FLOAT_EQ(tl.u2, 0.75f);
    const TriangleVertex clear{1, 2, 3, 4, 0, 0, 0, 0, 0x00FFFFFF};
    const auto v = MakeDeviceVertex<_D3DVERTEX>(clear, 0xFF112233, {}, {}, 1, 1, 100, 100);
    EXPECT_FLOAT_EQ(v.x, 1);  // untransformed: not moved
    EXPECT_FLOAT_EQ(v.z, 3);
    EXPECT_EQ(v.diffuse, 0x00FFFFFFu);  // transparent white stays
}

TEST(TriangleGeometry, SplitOverPieces) {
    const TextureLayout grid = Grid(4, 3);
    std::vector<std::vector<_D3DTLVERTEX>> lists(12);
    // Column 1 of row 1 is list 1 * 4 + 1 = 5, and u 1.1 becomes 0.1 once the piece's column is
    // taken off.
    const _D3DTLVERTEX inside[3] = {T(1.1f, 1.1f), T(1.9f, 1.1f), T(1.1f, 1.9f)};
    SplitTriangleOverPieces(inside, grid, lists);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(lists[std::size_t(i)].size(), i == 5 ? 3u : 0u) << i;
    EXPECT_NEAR(lists[5][0].u, 0.1f, 1e-5);

    for (auto& l : lists)
        l.clear();
    // The border at u = 1 cuts this triangle. List 0 must reach exactly 1 and list 1 must start at
    // exactly 0, so that the two parts meet without a gap.
    const _D3DTLVERTEX crossing[3] = {T(0.5f, 0.2f), T(1.5f, 0.2f), T(0.5f, 0.8f)};
    SplitTriangleOverPieces(crossing, grid, lists);
    ASSERT_FALSE(lists[0].empty());
    ASSERT_FALSE(lists[1].empty());
    float leftMax = 0, rightMin = 1;
    for (const auto& v : lists[0])
        leftMax = std::max(leftMax, v.u);
    for (const auto& v : lists[1])
        rightMin = std::min(rightMin, v.u);
    EXPECT_FLOAT_EQ(leftMax, 1.0f);
    EXPECT_FLOAT_EQ(rightMin, 0.0f);
    for (int i = 2; i < 12; ++i)
        EXPECT_TRUE(lists[std::size_t(i)].empty());
}

TEST(TriangleGeometry, SplitRescalesSmallerEdgePieces) {
    // Two columns, the last one 32 wide: u of 1.25 standard pieces is 0.5 of the edge piece.
    TextureLayout l = Grid(2, 1);
    l.pieces[1] = {32, 64};
    l.maxU = 1.5f;
    std::vector<std::vector<_D3DTLVERTEX>> lists(2);
    // The far corner lies 0.25 standard pieces, or 16 texels, inside a piece 32 wide, which gives
    // 16 / 32 = 0.5.
    const _D3DTLVERTEX tri[3] = {T(1.0f, 0.1f), T(1.25f, 0.1f), T(1.0f, 0.9f)};
    SplitTriangleOverPieces(tri, l, lists);
    ASSERT_EQ(lists[1].size(), 3u);
    float maxU = 0;
    for (const auto& v : lists[1])
        maxU = std::max(maxU, v.u);
    EXPECT_FLOAT_EQ(maxU, 0.5f);
}

TEST(TriangleGeometry, BlitQuads) {
    _D3DTLVERTEX q[4];
    // Corners move half a pixel up and left: 10 - 0.5 = 9.5 and 10 + 8 - 0.5 = 17.5.
    MakeBltQuad(PiecePart{0, 0, 0, 8, 4, 0, 0, 1, 1}, 10, 20, 0xFFFFFFFF, q);
    EXPECT_FLOAT_EQ(q[0].x, 9.5f);
    EXPECT_FLOAT_EQ(q[0].y, 19.5f);
    EXPECT_FLOAT_EQ(q[3].x, 17.5f);
    EXPECT_FLOAT_EQ(q[3].y, 23.5f);

    // Mirrored 64 x 32 at (100, 50): covers x 100 .. 164 with the right column at the left.
    Matrix3 m;
    // The steps apply in the order of the calls: x = 0 goes to -64, flips to 64, lands on 164 and
    // loses half a pixel, 163.5. Without the first step the mirrored picture would cover 36 .. 100
    // instead.
    m.LoadIdentity();
    m.Translate(-64, 0);
    m.Scale(-1, 1);
    m.Translate(100, 50);
    MakeTransformedQuad(PiecePart{0, 0, 0, 64, 32, 0, 0, 1, 1}, m, 0, 0, 0, 0, 0.5f, 0xFFFFFFFF, q);
    EXPECT_FLOAT_EQ(q[0].x, 163.5f);  // left texel column ...
    EXPECT_FLOAT_EQ(q[0].u, 0.0f);
    EXPECT_FLOAT_EQ(q[2].x, 99.5f);  // ... right texel column at the left
    EXPECT_FLOAT_EQ(q[2].u, 1.0f);
    EXPECT_FLOAT_EQ(q[1].y, 81.5f);

    // Centred: the origin is minus half the size and there is no shift.
    Matrix3 id;
    id.LoadIdentity();
    MakeTransformedQuad(PiecePart{0, 0, 0, 10, 6, 0, 0, 1, 1}, id, -5, -3, 50, 50, 0.0f, 0, q);
    EXPECT_FLOAT_EQ(q[0].x, 45.0f);
    EXPECT_FLOAT_EQ(q[3].y, 53.0f);
}

}  // namespace
