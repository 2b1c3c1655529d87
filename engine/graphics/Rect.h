// Lark::Rect, the integer rectangle x, y, width, height used for clip and source rectangles, and
// Lark::FRect, the same in doubles for float clipping. Plain values.
//
// The intersection of two rectangles that do not overlap is (0, 0, 0, 0). A width or height of 0
// is a valid result; drawing treats a width or height below 1 as nothing to draw. Edges are
// computed in 64 bits, so rectangles whose right or bottom edge lies beyond the int range
// intersect correctly instead of wrapping.
#pragma once

#include <cstdint>

namespace Lark {

class Rect {
public:
    int mX = 0;
    int mY = 0;
    int mWidth = 0;
    int mHeight = 0;

    Rect() = default;
    Rect(int x, int y, int width, int height) : mX(x), mY(y), mWidth(width), mHeight(height) {}

    // x = the larger left edge, width = the smaller right edge minus x; the same for y; (0, 0, 0,
    // 0) when the width or height comes out negative.
    Rect Intersection(const Rect& other) const;
    // Width and height of at least 1.
    bool HasArea() const { return mWidth > 0 && mHeight > 0; }
    // Whether the point lies inside (right and bottom edges excluded).
    bool Contains(int x, int y) const;
    // Whether the rectangle lies wholly inside this one (edges computed in 64 bits).
    bool Contains(const Rect& other) const;
    int64_t Right() const { return static_cast<int64_t>(mX) + mWidth; }
    int64_t Bottom() const { return static_cast<int64_t>(mY) + mHeight; }
};

inline bool operator==(const Rect& a, const Rect& b) {
    return a.mX == b.mX && a.mY == b.mY && a.mWidth == b.mWidth && a.mHeight == b.mHeight;
}
inline bool operator!=(const Rect& a, const Rect& b) {
    return !(a == b);
}

class FRect {
public:
    double mX = 0;
    double mY = 0;
    double mWidth = 0;
    double mHeight = 0;

    FRect() = default;
    FRect(double x, double y, double width, double height) : mX(x), mY(y), mWidth(width), mHeight(height) {}
    explicit FRect(const Rect& r) : mX(r.mX), mY(r.mY), mWidth(r.mWidth), mHeight(r.mHeight) {}

    // As Rect::Intersection: (0, 0, 0, 0) when they do not meet.
    FRect Intersection(const FRect& other) const;
};

}  // namespace Lark
