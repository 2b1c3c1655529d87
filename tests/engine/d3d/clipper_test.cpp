// The polygon clipper: unit-square and rectangle passes, interpolation of the vertex fields.
#include "engine/d3d/Clipper.h"

#include <gtest/gtest.h>

namespace {

using namespace Lark;

_D3DTLVERTEX V(float x, float y, float u, float v, std::uint32_t colour = 0xFFFFFFFF) {
    return {x, y, 0, 1, colour, 0, u, v, u, v};
}

VertexArray<_D3DTLVERTEX> Poly(std::initializer_list<_D3DTLVERTEX> vs) {
    VertexArray<_D3DTLVERTEX> a;
    for (const auto& v : vs)
        a.Push(v);
    return a;
}

TEST(Clipper, UnitSquareKeepsInsideAndSplitsAtBorders) {
    // Inside one piece: unchanged.
    auto inside = Poly({V(0, 0, 0.1f, 0.1f), V(1, 0, 0.9f, 0.1f), V(0, 1, 0.1f, 0.9f)});
    ClipPolygonToUnitSquare(inside);
    ASSERT_EQ(inside.Size(), 3);
    EXPECT_FLOAT_EQ(inside[0].u, 0.1f);

    // Wholly in the neighbouring piece: nothing.
    auto outside = Poly({V(0, 0, 1.1f, 0.1f), V(1, 0, 1.9f, 0.1f), V(0, 1, 1.1f, 0.9f)});
    ClipPolygonToUnitSquare(outside);
    EXPECT_EQ(outside.Size(), 0);

    // Crossing u = 1: the left part ends at u = 1 ...
    const auto crossing = Poly({V(0, 0, 0.5f, 0.2f), V(10, 0, 1.5f, 0.2f), V(0, 10, 0.5f, 0.8f)});
    auto left = crossing;
    ClipPolygonToUnitSquare(left);
    ASSERT_GE(left.Size(), 3);
    float maxU = 0;
    for (int i = 0; i < left.Size(); ++i)
        maxU = std::max(maxU, left[i].u);
    EXPECT_FLOAT_EQ(maxU, 1.0f);
    // ... and the right part, moved by one piece, starts at u = 0 at the same position.
    auto right = crossing;
    for (int i = 0; i < right.Size(); ++i)
        right[i].u -= 1.0f;
    ClipPolygonToUnitSquare(right);
    ASSERT_EQ(right.Size(), 3);
    float minU = 1, xAtZero = -1;
    for (int i = 0; i < right.Size(); ++i) {
        minU = std::min(minU, right[i].u);
        if (right[i].u == 0.0f && right[i].y == 0.0f)
            xAtZero = right[i].x;
    }
    EXPECT_FLOAT_EQ(minU, 0.0f);
    EXPECT_FLOAT_EQ(xAtZero, 5.0f);
}

TEST(Clipper, RectangleInterpolatesTextureAndColour) {
    // A quad from x -10 to 10 cut at x = 0: the cut vertices sit halfway in u and colour.
    auto quad = Poly({V(-10, 0, 0, 0, 0xFF000000), V(10, 0, 1, 0, 0xFFFF0000), V(10, 10, 1, 1, 0xFFFF0000),
                      V(-10, 10, 0, 1, 0xFF000000)});
    ClipPolygonToRectangle(quad, 0, 0, 100, 100);
    ASSERT_EQ(quad.Size(), 4);
    int cut = 0;
    for (int i = 0; i < quad.Size(); ++i) {
        EXPECT_GE(quad[i].x, 0.0f);
        if (quad[i].x == 0.0f) {
            ++cut;
            EXPECT_FLOAT_EQ(quad[i].u, 0.5f);
            EXPECT_EQ(quad[i].diffuse, 0xFF7F0000u);  // 127.5 truncated
        }
    }
    EXPECT_EQ(cut, 2);

    // The right and bottom bounds are outside: a quad from 100 on is dropped.
    auto beyond = Poly({V(100, 0, 0, 0), V(110, 0, 1, 0), V(110, 10, 1, 1), V(100, 10, 0, 1)});
    ClipPolygonToRectangle(beyond, 0, 0, 100, 100);
    EXPECT_EQ(beyond.Size(), 0);

    // Fewer than two vertices give nothing.
    auto point = Poly({V(5, 5, 0, 0)});
    ClipPolygonToRectangle(point, 0, 0, 100, 100);
    EXPECT_EQ(point.Size(), 0);
}

TEST(Clipper, UntransformedVerticesAndGrowth) {
    const _D3DVERTEX a{0, 0, 0, 0x10203040, 0, 0, 0, 0, 0}, b{2, 4, 6, 0x10203040, 0, 1, 1, 1, 1};
    const _D3DVERTEX m = LerpVertex(a, b, 0.5f);
    EXPECT_FLOAT_EQ(m.z, 3.0f);
    EXPECT_EQ(m.diffuse, 0x10203040u);

    VertexArray<_D3DTLVERTEX> many;
    for (int i = 0; i < 250; ++i)
        many.Push(V(float(i), 0, 0, 0));
    ASSERT_EQ(many.Size(), 250);
    EXPECT_FLOAT_EQ(many[249].x, 249.0f);
    EXPECT_FLOAT_EQ(many[99].x, 99.0f);
    const auto copy = many;
    EXPECT_FLOAT_EQ(copy[200].x, 200.0f);
}

}  // namespace
