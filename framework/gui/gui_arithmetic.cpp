/*
 * Scales the engine's random numbers into a float range and does the edge tests of a growing box.
 */
#include "framework/gui/gui_arithmetic.h"

#include <algorithm>
#include <cmath>

#include "base/util/Utilities.h"

namespace ostra::lark {

float random_float(float a, float b) {
    // A remainder of 0 gives a; the largest, 32766, stays just short of b.
    return a + (b - a) * (static_cast<float>(Lark::Random() % 32767) / 32767.0f);
}

void BoundingBox::add(float x, float y) noexcept {
    if (empty) {
        left = right = x;
        top = bottom = y;
        empty = false;
        return;
    }
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x);
    bottom = std::max(bottom, y);
}

bool BoundingBox::contains(float x, float y) const noexcept {
    return left <= x && x < right && top <= y && y < bottom;
}

bool BoundingBox::intersects(const BoundingBox& other) const noexcept {
    // Compares doubled centre distances with summed sizes: spans 0..4 and 4..6 give 6 > 6, so no
    // overlap.
    return width() + other.width() > std::fabs(right + left - other.left - other.right) &&
           height() + other.height() > std::fabs(bottom + top - other.top - other.bottom);
}

}  // namespace ostra::lark
