// The polygon clipper: one triangle against the four inclusive edges of the clip rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "engine/swtri/SwTriClip.h"
#include "swtri_fixture.h"

namespace swtri_test {
namespace {

// Feeds triangles with known answers to the clipper and checks the polygon that comes back. Most
// tests keep their vertices in named variables and clip them through Clip to the square from 0 to
// 10. Results are lists of pointers, so a test can tell an input passed through from a vertex
// newly made in the thread's pool. The interpolation and NaN tests call the single clipping steps
// directly.
InputVertex V(float x, float y, uint32_t color = 0, float u = 0, float v = 0) {
    return InputVertex{x, y, u, v, color};
}

// The result points at the arguments or at vertices the clipper made, so the arguments must
// outlive it. A nonempty list must also carry a null after its last entry.
std::vector<const InputVertex*> Clip(const InputVertex& a, const InputVertex& b, const InputVertex& c,
                                     float lo = 0, float hi = 10) {
    const InputVertex* out[kClipListSize];
    const int n = ClipTriangle(&a, &b, &c, out, lo, hi, lo, hi);
    if (n > 0) {
        EXPECT_EQ(out[n], nullptr);
    }
    return std::vector<const InputVertex*>(out, out + n);
}

// Twice the signed area of the triangle o, a, b: the sign tells which way it turns, and zero means
// the points lie on one line.
double Cross(const InputVertex* o, const InputVertex* a, const InputVertex* b) {
    return double(a->x - o->x) * (b->y - o->y) - double(a->y - o->y) * (b->x - o->x);
}

TEST(Clipper, InsideVerticesPassThroughByPointer) {
    const InputVertex a = V(1, 1), b = V(9, 2), c = V(0, 10);  // c lies on two edges
    EXPECT_EQ(Clip(a, b, c), (std::vector<const InputVertex*>{&a, &b, &c}));
    EXPECT_EQ(ThisThreadClipPool().count, 0);
}

TEST(Clipper, TriangleBeyondOneEdgeIsDropped) {
    const InputVertex cases[][3] = {
        {V(-5, 1), V(-1, 1), V(-3, 5)},  // left
        {V(11, 1), V(15, 1), V(13, 5)},  // right
        {V(1, -5), V(5, -1), V(3, -3)},  // top
        {V(1, 11), V(5, 15), V(3, 13)},  // bottom
    };
    for (const auto& t : cases) {
        EXPECT_TRUE(Clip(t[0], t[1], t[2]).empty());
        EXPECT_EQ(ThisThreadClipPool().count, 0);
    }
}

TEST(Clipper, TriangleTouchingAtOneVertexShrinksToThatPoint) {
    const InputVertex a = V(10, 10), b = V(14, 10), c = V(14, 14);
    // Vertex a lies on the inclusive right edge and stays. Both triangle edges leaving it cross x
    // = 10 at that same point, so three coincident corners come back, not an empty list.
    const auto polygon = Clip(a, b, c);
    ASSERT_EQ(polygon.size(), 3u);
    for (const InputVertex* v : polygon) {
        EXPECT_NEAR(v->x, 10, 1e-4);
        EXPECT_NEAR(v->y, 10, 1e-4);
    }
}

TEST(Clipper, TriangleCutByAllFourEdgesKeepsItsWinding) {
    const InputVertex a = V(-3, 3), b = V(8, -4), c = V(13, 14);
    const auto polygon = Clip(a, b, c);
    // Six crossings plus the rectangle's corner (10, 10): ab cuts x = 0 near y = 1.09 and y = 0
    // near x = 1.71, bc cuts y = 0 and x = 10, ca cuts y = 10 and x = 0.
    ASSERT_EQ(polygon.size(), 7u);
    const double winding = Cross(&a, &b, &c);
    for (size_t i = 0; i < polygon.size(); ++i) {
        const InputVertex* p = polygon[i];
        EXPECT_TRUE(p->x >= -1e-4 && p->x <= 10 + 1e-4 && p->y >= -1e-4 && p->y <= 10 + 1e-4);
        const InputVertex* q = polygon[(i + 1) % polygon.size()];
        const InputVertex* r = polygon[(i + 2) % polygon.size()];
        EXPECT_GT(Cross(p, q, r) * winding, 0) << "corner " << i;
    }
    EXPECT_GT(ThisThreadClipPool().count, 0);
}

TEST(Clipper, NewVerticesInterpolateEverything) {
    // Halfway: colour channels are truncated, not rounded.
    const InputVertex outside = V(-1, 2, 0xFF000000, 0.0f, 1.0f);
    const InputVertex inside = V(1, 4, 0xFFFFFFFF, 1.0f, 0.0f);
    InputVertex r{};
    IntersectAtX(&outside, &inside, &r, 0.0f);
    EXPECT_FLOAT_EQ(r.x, 0);
    EXPECT_FLOAT_EQ(r.y, 3);
    EXPECT_FLOAT_EQ(r.u, 0.5f);
    EXPECT_FLOAT_EQ(r.v, 0.5f);
    EXPECT_EQ(r.color, 0xFF7F7F7Fu);
    IntersectAtY(&outside, &inside, &r, 3.0f);
    EXPECT_FLOAT_EQ(r.x, 0);
    EXPECT_EQ(r.color, 0xFF7F7F7Fu);
}

TEST(Clipper, SharedEdgeGetsTheSameNewVertexFromBothSides) {
    // Two triangles share the edge p-q, which crosses x = 0 near y = 3.19; each walks it the
    // other way.
    const InputVertex p = V(-2.3f, 1.7f, 0x10203040, 0.1f, 0.9f);
    const InputVertex q = V(7.9f, 8.3f, 0xF0E0D0C0, 0.8f, 0.2f);
    const InputVertex r = V(9.0f, 1.0f), s = V(1.0f, 9.0f);
    auto onEdge = [](const std::vector<const InputVertex*>& polygon) {
        for (const InputVertex* v : polygon) {
            if (std::fabs(v->x) < 1e-5f && std::fabs(v->y - 3.19f) < 0.1f)
                return *v;
        }
        ADD_FAILURE() << "no vertex on the edge";
        return InputVertex{};
    };
    // onEdge returns a copy, so the first vertex does not depend on what the second clip does to
    // the pool. The match is to the bit, since neighbours that differed could leave a gap or
    // overlap.
    const InputVertex first = onEdge(Clip(p, q, r));
    const InputVertex second = onEdge(Clip(q, p, s));
    EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);
}

// Ordered comparisons with NaN are false, so a pass keeps these vertices only if it asks whether a
// vertex is outside, not whether it is inside.
TEST(Clipper, PassesTreatNaNAsInside) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const InputVertex a = V(nan, 1), b = V(2, nan), c = V(3, 3);
    const InputVertex* in[4] = {&a, &b, &c, nullptr};
    const InputVertex* out[kClipListSize];
    EXPECT_EQ(ClipMinX(in, out, 0.0f), 3);
    EXPECT_EQ(ClipMaxY(in, out, 10.0f), 3);
    const InputVertex* empty[1] = {nullptr};
    EXPECT_EQ(ClipMinY(empty, out, 0.0f), 0);
    EXPECT_EQ(out[0], nullptr);
}

TEST(Clipper, EachThreadHasItsOwnPool) {
    const ClipVertexPool* mine = &ThisThreadClipPool();
    const ClipVertexPool* other = nullptr;
    std::thread([&] { other = &ThisThreadClipPool(); }).join();
    EXPECT_NE(mine, other);
}

}  // namespace
}  // namespace swtri_test
