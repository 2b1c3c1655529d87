// The vertices of the 3D interface's image drawing, computed without a device: the textured
// triangles handed over by a Graphics mapped into device vertices, their distribution over the
// pieces of an image cut into several textures, and the quads of untransformed and transformed
// blits. D3DInterface sends what these produce.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/d3d/Clipper.h"
#include "engine/d3d/TextureLayout.h"
#include "engine/graphics/Matrix3.h"

namespace Lark {

// One vertex of a textured triangle as a Graphics hands it over: position with w (the rhw of a
// pre-transformed vertex), both texture-coordinate sets and a colour (0 = the draw colour).
struct TriangleVertex {
    float x, y, z, w;
    float u, v, u2, v2;
    std::uint32_t color;
};
static_assert(sizeof(TriangleVertex) == 36);

// Maps texture coordinates of a view onto its parent image: u' = offset + scale * u.
struct TexMapping {
    float uOffset = 0.0f;
    float vOffset = 0.0f;
    float uScale = 1.0f;
    float vScale = 1.0f;
};

// The device vertex of a triangle vertex: pre-transformed vertices (_D3DTLVERTEX) are moved by
// (x, y) and take w as rhw; stage-0 coordinates are mapped and then measured in standard pieces
// (maxU, maxV); stage-1 coordinates are only mapped.
template <class V>
V MakeDeviceVertex(const TriangleVertex& in, std::uint32_t colour, const TexMapping& stage0,
                   const TexMapping& stage1, float maxU, float maxV, float x, float y) {
    V out{};
    if constexpr (requires { out.rhw; }) {
        out.x = in.x + x;
        out.y = in.y + y;
        out.rhw = in.w;
    } else {
        out.x = in.x;
        out.y = in.y;
    }
    out.z = in.z;
    out.diffuse = in.color != 0 ? in.color : colour;
    out.specular = 0;
    out.u = (stage0.uOffset + stage0.uScale * in.u) * maxU;
    out.v = (stage0.vOffset + stage0.vScale * in.v) * maxV;
    out.u2 = stage1.uOffset + stage1.uScale * in.u2;
    out.v2 = stage1.vOffset + stage1.vScale * in.v2;
    return out;
}

// Distributes one triangle (texture coordinates in standard pieces) over the pieces it touches:
// for each, the part inside the piece in that piece's own coordinates, appended to lists[piece]
// as a fan of triangles. lists must hold one list per piece.
template <class V>
void SplitTriangleOverPieces(const V tri[3], const TextureLayout& layout,
                             std::vector<std::vector<V>>& lists) {
    float minU = layout.maxU, minV = layout.maxV, maxU = 0.0f, maxV = 0.0f;
    for (int i = 0; i < 3; ++i) {
        minU = std::min(minU, tri[i].u);
        minV = std::min(minV, tri[i].v);
        maxU = std::max(maxU, tri[i].u);
        maxV = std::max(maxV, tri[i].v);
    }
    const int firstColumn = std::max(0, int(std::floor(minU)));
    const int firstRow = std::max(0, int(std::floor(minV)));
    const int endColumn = std::min(layout.columns, int(std::ceil(maxU)));
    const int endRow = std::min(layout.rows, int(std::ceil(maxV)));
    const auto& first = layout.pieces.front();
    for (int row = firstRow; row < endRow; ++row) {
        for (int column = firstColumn; column < endColumn; ++column) {
            const int index = row * layout.columns + column;
            const auto& piece = layout.pieces[std::size_t(index)];
            VertexArray<V> poly;
            for (int i = 0; i < 3; ++i) {
                V v = tri[i];
                v.u -= float(column);
                v.v -= float(row);
                if (column == layout.columns - 1)
                    v.u *= float(first.width) / float(piece.width);
                if (row == layout.rows - 1)
                    v.v *= float(first.height) / float(piece.height);
                poly.Push(v);
            }
            ClipPolygonToUnitSquare(poly);
            auto& list = lists[std::size_t(index)];
            for (int i = 2; i < poly.Size(); ++i) {
                list.push_back(poly[0]);
                list.push_back(poly[i - 1]);
                list.push_back(poly[i]);
            }
        }
    }
}

// The four corners of an untransformed blit quad in strip order: its top-left at (x, y) moved
// by -0.5 so that texel and pixel centres meet.
inline void MakeBltQuad(const PiecePart& part, float x, float y, std::uint32_t colour, _D3DTLVERTEX out[4]) {
    const float x0 = x + float(part.dx) - 0.5f, y0 = y + float(part.dy) - 0.5f;
    const float x1 = x0 + float(part.width), y1 = y0 + float(part.height);
    out[0] = {x0, y0, 0, 1, colour, 0, part.left, part.top, part.left, part.top};
    out[1] = {x1, y0, 0, 1, colour, 0, part.right, part.top, part.right, part.top};
    out[2] = {x0, y1, 0, 1, colour, 0, part.left, part.bottom, part.left, part.bottom};
    out[3] = {x1, y1, 0, 1, colour, 0, part.right, part.bottom, part.right, part.bottom};
}

// The four corners of a transformed blit quad in the order (qx, qy), (qx, qy + h), (qx + w, qy),
// (qx + w, qy + h): each local corner p becomes M p + (x - s, y - s), where the local position
// starts at the origin.
inline void MakeTransformedQuad(const PiecePart& part, const Matrix3& m, float originX, float originY,
                                float x, float y, float shift, std::uint32_t colour, _D3DTLVERTEX out[4]) {
    const float qx = originX + float(part.dx), qy = originY + float(part.dy);
    const float lx[4] = {qx, qx, qx + float(part.width), qx + float(part.width)};
    const float ly[4] = {qy, qy + float(part.height), qy, qy + float(part.height)};
    const float us[4] = {part.left, part.left, part.right, part.right};
    const float vs[4] = {part.top, part.bottom, part.top, part.bottom};
    for (int i = 0; i < 4; ++i) {
        const FPoint2 p = m.TransformPoint(lx[i], ly[i]);
        out[i] = {p.x + x - shift, p.y + y - shift, 0, 1, colour, 0, us[i], vs[i], us[i], vs[i]};
    }
}

}  // namespace Lark
