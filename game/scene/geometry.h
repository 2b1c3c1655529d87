// The points and rectangles of the level's screen, its scene and its desktop, in pixels. A point
// is the base's ostra::math::Point2: of int for a pixel, of float for a position that moves by
// fractions of one. A rectangle is the imaging library's ostra::g::Rect, its left and top edges
// inside and its right and bottom edges outside.
#pragma once

#include "base/imaging/image.h"
#include "base/properties/point_types.h"

namespace ostra::varnwick::gui {

using IntPoint = ostra::math::Point2<int>;
using FloatPoint = ostra::math::Point2<float>;
using IntRect = ostra::g::Rect;

// Whether the point lies in the rectangle.
inline bool contains(const IntRect& rect, IntPoint point) {
    return rect.left <= point.x && point.x < rect.right && rect.top <= point.y && point.y < rect.bottom;
}

}  // namespace ostra::varnwick::gui
