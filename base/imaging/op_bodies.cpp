#include "base/imaging/op_bodies.h"

#include <algorithm>

namespace ostra::g {

// ---- the block frame ------------------------------------------------------------------------

namespace detail {

bool clip_block(const Rect& dst_area, const Rect& src_area, std::int32_t& x, std::int32_t& y,
                std::int32_t& sx, std::int32_t& sy, std::int32_t& w, std::int32_t& h) {
    // One axis: position a in [alo, ahi), b in [blo, bhi), length n; 64-bit so that no sum
    // overflows.
    auto axis = [](std::int32_t& a, std::int32_t& b, std::int32_t& n, std::int32_t alo, std::int32_t ahi,
                   std::int32_t blo, std::int32_t bhi) {
        std::int64_t pa = a, pb = b, len = n;
        std::int64_t shift = std::max<std::int64_t>({0, std::int64_t(alo) - pa, std::int64_t(blo) - pb});
        pa += shift;
        pb += shift;
        len -= shift;
        len = std::min({len, std::int64_t(ahi) - pa, std::int64_t(bhi) - pb});
        if (len <= 0)
            return false;
        a = std::int32_t(pa);
        b = std::int32_t(pb);
        n = std::int32_t(len);
        return true;
    };
    return axis(x, sx, w, dst_area.left, dst_area.right, src_area.left, src_area.right) &&
           axis(y, sy, h, dst_area.top, dst_area.bottom, src_area.top, src_area.bottom);
}

}  // namespace detail

}  // namespace ostra::g
