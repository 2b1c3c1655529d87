// Internal to the rasterizer: the polygon clipper that DrawTriangles runs on every triangle
// before it is handed to a routine. Its passes and vertex pool are exposed here for the
// rasterizer's own sources and tests, not for callers of DrawTriangles.
#pragma once

#include "engine/swtri/SwTri.h"

namespace swtri {

// Room of every vertex list the clipper reads or writes: 63 vertices and a null terminator.
constexpr int kClipListSize = 64;

// The clipper's new vertices. Each thread has its own pool; ClipTriangle empties it, and the
// records stay valid until that thread's next ClipTriangle.
struct ClipVertexPool {
    InputVertex records[kClipListSize];
    int count;
};
ClipVertexPool& ThisThreadClipPool();

// Cuts the triangle a, b, c against the inclusive edges xMin <= x <= xMax, yMin <= y <= yMax.
// Writes the convex polygon, corners in the triangle's order, to `out` (kClipListSize entries,
// null-terminated) and returns its vertex count: 0, or 3 and more. Vertices that lie inside are
// passed on by pointer; new ones come from this thread's pool.
int ClipTriangle(const InputVertex* a, const InputVertex* b, const InputVertex* c, const InputVertex** out,
                 float xMin, float xMax, float yMin, float yMax);

// One pass against one edge: reads the null-terminated list `in` (at most 31 vertices), writes
// the null-terminated result to `out` and returns its count. A vertex on the edge, or with a
// NaN coordinate, counts as inside.
int ClipMinX(const InputVertex* const* in, const InputVertex** out, float edge);
int ClipMaxX(const InputVertex* const* in, const InputVertex** out, float edge);
int ClipMinY(const InputVertex* const* in, const InputVertex** out, float edge);
int ClipMaxY(const InputVertex* const* in, const InputVertex** out, float edge);

// The vertex where the segment from `outside` toward `inside` meets the edge x = edge (or
// y = edge), with position, texture coordinates and colour interpolated.
void IntersectAtX(const InputVertex* outside, const InputVertex* inside, InputVertex* result, float edge);
void IntersectAtY(const InputVertex* outside, const InputVertex* inside, InputVertex* result, float edge);

}  // namespace swtri
