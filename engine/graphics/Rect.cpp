#include "engine/graphics/Rect.h"

#include <algorithm>

namespace Lark {

Rect Rect::Intersection(const Rect& other) const {
    const int64_t left = std::max<int64_t>(mX, other.mX);
    const int64_t top = std::max<int64_t>(mY, other.mY);
    const int64_t right = std::min(Right(), other.Right());
    const int64_t bottom = std::min(Bottom(), other.Bottom());
    if (right < left || bottom < top)
        return Rect();
    // Both edges lie within [min int, 2 x max int]; the left edge is an int, and the width is at
    // most that of the narrower rectangle, so both fit.
    return Rect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                static_cast<int>(bottom - top));
}

bool Rect::Contains(int x, int y) const {
    return x >= mX && y >= mY && x < Right() && y < Bottom();
}

bool Rect::Contains(const Rect& other) const {
    return other.mX >= mX && other.mY >= mY && other.Right() <= Right() && other.Bottom() <= Bottom();
}

FRect FRect::Intersection(const FRect& other) const {
    const double left = std::max(mX, other.mX);
    const double top = std::max(mY, other.mY);
    const double right = std::min(mX + mWidth, other.mX + other.mWidth);
    const double bottom = std::min(mY + mHeight, other.mY + other.mHeight);
    if (right < left || bottom < top)
        return FRect();
    return FRect(left, top, right - left, bottom - top);
}

}  // namespace Lark
