/*
 * Works out which pixels a two-image operation may touch and holds them locked while a body runs.
 * Block cuts the requested rectangles with clip_block, locks what is left of both images, and
 * marks itself ready only once every step has succeeded, so an early return leaves rows() null.
 */
#include "base/imaging/op_bodies.h"

#include <algorithm>
#include <cstring>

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
        // The larger overhang on the left or top moves both corners. With a = -3 in [0, 5), b = 2
        // in [0, 8) and n = 10 the shift is 3, giving a = 0, b = 5 and n = min(7, 5, 3) = 3.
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
    // The horizontal cut is written back before the vertical one is tried, so after a false result
    // x, sx and w may already have changed.
    return axis(x, sx, w, dst_area.left, dst_area.right, src_area.left, src_area.right) &&
           axis(y, sy, h, dst_area.top, dst_area.bottom, src_area.top, src_area.bottom);
}

Block::Block(Image& dst, const Rect& dest, Image& src, const Rect* source_rect)
    : dst_lock_(&dst, Image::kReadWrite), src_lock_(&src, Image::kReadOnly) {
    Rect srect = source_rect ? *source_rect : Rect{0, 0, src.width, src.height};
    std::int32_t x = dest.left, y = dest.top, sx = srect.left, sy = srect.top;
    std::int32_t w = std::min(srect.width(), dest.width()), h = std::min(srect.height(), dest.height());
    if (!clip_block(writable_area(dst), writable_area(src), x, y, sx, sy, w, h))
        return;
    const Rect drect{x, y, x + w, y + h};
    srect = Rect{sx, sy, sx + w, sy + h};
    dst.lock(dst_lock_, &drect, Image::kReadWrite);
    if (!dst_lock_.pixels)
        return;
    src.lock(src_lock_, &srect, Image::kReadOnly);
    if (!src_lock_.pixels)
        return;
    rows_ = Rows{dst_lock_.pixels, dst_lock_.pitch, src_lock_.pixels, src_lock_.pitch, w, h};
    // The test uses the cut rectangles, so parts that were cut away cause no copy. Rows are copied
    // packed, hence the new source pitch.
    if (&src == &dst && !intersect(drect, srect).empty()) {
        const std::ptrdiff_t row_bytes = std::ptrdiff_t(w) * pixel_size(src.format.id);
        copy_.resize(std::size_t(row_bytes) * h);
        for (std::int32_t r = 0; r < h; ++r)
            std::memcpy(copy_.data() + r * row_bytes, src_lock_.pixels + r * std::ptrdiff_t(src_lock_.pitch),
                        row_bytes);
        rows_.src = copy_.data();
        rows_.src_pitch = row_bytes;
    }
    ready_ = true;
}

Block::~Block() = default;

}  // namespace detail

}  // namespace ostra::g
