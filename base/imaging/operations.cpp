#include "base/imaging/operations.h"

#include <algorithm>

#include "base/imaging/error.h"
#include "base/imaging/op_bodies.h"

namespace ostra::g {

// ---- base classes ---------------------------------------------------------------------------

void Op::settle_(const Rect&, std::int32_t, std::int32_t) {}

void BOp::settle_(const Rect&, std::int32_t dx, std::int32_t dy) {
    // The source rectangle's corner moves with the destination's; its size is cut to the
    // destination's by the body.
    if (!source)
        return;
    const Rect s = source_rect ? *source_rect : Rect{0, 0, source->width, source->height};
    settled_source_ = Rect{s.left + dx, s.top + dy, s.right, s.bottom};
    source_rect = &settled_source_;
}

void UOp::on_palettised() {
    throw_not_implemented();
}
void UOp::on_format_12(std::uint32_t) {
    throw_not_implemented();
}
void UOp::on_index8(std::uint32_t) {
    throw_not_implemented();
}
void UOp::on_format_10(std::uint32_t) {
    throw_not_implemented();
}
void UOp::on_format_11(std::uint32_t) {
    throw_not_implemented();
}

// ---- the context ----------------------------------------------------------------------------

namespace {
// The one context: constant-initialised, so it is ready before any code runs, and never
// destroyed.
union ContextHolder {
    ImageContext context;
    constexpr ContextHolder() : context() {}
    ~ContextHolder() {}
};
constinit ContextHolder g_context;
}  // namespace

ImageContext* ImageContext::instance() {
    return &g_context.context;
}

UOpFillStd* ImageContext::create_fill(std::uint32_t colour) {
    auto* op = new UOpFillStd();
    op->colour = colour;
    return op;
}

namespace {
template <class Line>
Line* make_run(std::uint32_t colour, const LinePoint* start, std::int32_t length, std::uint32_t pattern) {
    auto* op = new Line();
    op->colour = colour;
    if (start)
        op->start = *start;
    op->length = length;
    op->pattern = pattern;
    return op;
}
}  // namespace

UOpHLineStd* ImageContext::create_h_line(std::uint32_t colour, const LinePoint* start, std::int32_t length,
                                         std::uint32_t pattern) {
    return make_run<UOpHLineStd>(colour, start, length, pattern);
}

UOpVLineStd* ImageContext::create_v_line(std::uint32_t colour, const LinePoint* start, std::int32_t length,
                                         std::uint32_t pattern) {
    return make_run<UOpVLineStd>(colour, start, length, pattern);
}

UOpLineStd* ImageContext::create_line(std::uint32_t colour, const float* ends, std::uint32_t extra) {
    auto* op = new UOpLineStd();
    op->colour = colour;
    if (ends)
        std::copy(ends, ends + 4, op->ends);
    op->extra = extra;
    return op;
}

OpAssignStd* ImageContext::create_assign() {
    return new OpAssignStd();
}
OpDrawStd* ImageContext::create_draw() {
    return new OpDrawStd();
}

BOpAlphaK* ImageContext::create_alpha_k(std::uint32_t alpha) {
    auto* op = new BOpAlphaK();
    op->alpha = alpha;
    return op;
}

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

// ---- whole-image helpers of Image that run bodies -------------------------------------------

void Image::fill_raw_(std::uint32_t pixel) {
    if (width <= 0 || height <= 0)
        return;
    Lock l(this, kReadWrite);
    lock(l, nullptr, kReadWrite);
    if (!l.pixels)
        return;
    const std::int32_t size = pixel_size(format.id);
    for (std::int32_t r = 0; r < height; ++r) {
        std::uint8_t* d = l.pixels + std::ptrdiff_t(r) * l.pitch;
        for (std::int32_t c = 0; c < width; ++c, d += size)
            std::memcpy(d, &pixel, std::min(size, 4));
    }
}

}  // namespace ostra::g
