// The random and bounding-box arithmetic of the GUI layer: a float drawn between two values from
// the engine's generator, and a float box that grows to hold the points added to it. The particle
// system draws its particles' values with random_float and keeps the box of its particles in a
// BoundingBox; the animation spot measures its frame with one; the application layer's drawing
// helpers hand both on with the rest of their arithmetic.
//
//     ostra::lark::BoundingBox box;             // empty until the first point
//     box.add(3, 4);
//     box.add(-1, 9);                           // left -1, top 4, right 3, bottom 9
//
// random_float draws from Lark::Random, so a recorded demo repeats the values. Main thread only
// (the generator has no lock).
#pragma once

namespace ostra::lark {

// a + (b - a) x r / 32767 with r = the engine's random number modulo 32767, in float
// arithmetic: 32767 evenly spaced values from a up to, never reaching, b (a for a = b).
float random_float(float a, float b);

struct BoundingBox {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool empty = true;

    // An empty box becomes the point; otherwise each edge moves out to the point where it lies
    // outside.
    void add(float x, float y) noexcept;
    // Left and top edges inside, right and bottom outside.
    bool contains(float x, float y) const noexcept;
    // Strict: touching boxes do not intersect.
    bool intersects(const BoundingBox& other) const noexcept;
    float width() const noexcept { return right - left; }
    float height() const noexcept { return bottom - top; }
};

}  // namespace ostra::lark
