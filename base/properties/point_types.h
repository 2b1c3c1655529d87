// Coordinate pairs: the integer positions and sizes that visual properties are read into, and
// the simulation's float positions.
// (Vectors are ostra::math::Vector2 from "ostra/matrix.h".)
#pragma once

namespace ostra::math {

template <class T>
struct Point2 {
    T x{}, y{};
    friend bool operator==(const Point2&, const Point2&) = default;
};

template <class T>
struct Dimensions2 {
    T width{}, height{};
    friend bool operator==(const Dimensions2&, const Dimensions2&) = default;
};

}  // namespace ostra::math
