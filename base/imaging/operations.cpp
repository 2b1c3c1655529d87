/*
 * Carries an operation from an Image call to the code for the image's pixel format. Image::fill
 * and Image::assign get an op from the context, run it through apply and release it. apply settles
 * the rectangle, lets the op adjust itself through settle_, and then dispatch picks the op's
 * method by palette or format id. The op carries the state between these steps, so its image,
 * rectangle and source must be set before apply.
 */
#include "base/imaging/operations.h"

#include <algorithm>
#include <cstring>

#include "base/imaging/imaging_error.h"

namespace ostra::g {

// ---- base classes ---------------------------------------------------------------------------

void Op::settle_(const Rect&, std::int32_t, std::int32_t) {}

void BOp::settle_(const Rect&, std::int32_t dx, std::int32_t dy) {
    // The source rectangle's corner moves with the destination's; its size is cut to the
    // destination's by the body.
    if (!source)
        return;
    const Rect s = source_rect ? *source_rect : Rect{0, 0, source->width, source->height};
    // Only the left and top move. If a destination starting at -5 was cut to 0, dx is 5 and a
    // source spanning 0 to 20 becomes 5 to 20, which keeps source and destination pixels paired.
    settled_source_ = Rect{s.left + dx, s.top + dy, s.right, s.bottom};
    source_rect = &settled_source_;
}

// These defaults make an op fail with ImagingError on palettised, indexed and numbered formats
// unless a derived op overrides them.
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
    // A union member is not destroyed automatically, and the empty destructor leaves it alone, so
    // the context stays usable while other static objects are being destroyed.
    ImageContext context;
    constexpr ContextHolder() : context() {}
    ~ContextHolder() {}
};
constinit ContextHolder g_context;
}  // namespace

ImageContext* ImageContext::instance() {
    return &g_context.context;
}

// Only the colour is set here; the caller fills in image and rectangle, as Image::fill does, and
// gives the op back through release.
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
    // A null start keeps the op's default start point.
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

// ---- Image's side of the operations: its context, the dispatch and the helpers that run ops ---

ImageContext* Image::context() {
    return ImageContext::instance();
}

void Image::dispatch(Op& op) {
    // A palette takes precedence over the format id, so on_index8 is reached only by an index8
    // image that has no palette.
    if (format.palette) {
        op.on_palettised();
        return;
    }
    switch (format.id) {
        case pel_rgb888:
            op.on_rgb888(0);
            break;
        case pel_rgbx8888:
            op.on_rgbx8888(0);
            break;
        case pel_rgba8888:
            op.on_rgba8888(0);
            break;
        case pel_rgb565:
            op.on_rgb565(0);
            break;
        case pel_rgbx5551:
            op.on_rgbx5551(0);
            break;
        case pel_rgba5551:
            op.on_rgba5551(0);
            break;
        case pel_rgbx4444:
            op.on_rgbx4444(0);
            break;
        case pel_rgba4444:
            op.on_rgba4444(0);
            break;
        case pel_index8:
            op.on_index8(0);
            break;
        case pel_format_10:
            op.on_format_10(0);
            break;
        case pel_format_11:
            op.on_format_11(0);
            break;
        case pel_format_12:
            op.on_format_12(0);
            break;
        // An unknown id runs nothing and raises no error.
        default:
            break;
    }
}

void Image::apply(Op& op) {
    const Rect whole{0, 0, width, height};
    // Taken by value because op.rect may already point at op.settled_ from an earlier apply, and
    // that field is overwritten below.
    const Rect given = op.rect ? *op.rect : whole;
    Rect settled = given;
    if (clip_on) {
        settled = intersect(given, clip);
        // Leaves before dispatch, so a fully clipped operation does not throw even when the format
        // has no body.
        if (settled.empty())
            return;
    }
    // Rectangles are cut to the image whether or not clipping is on, so no body can reach past
    // the pixel store.
    settled = intersect(settled, whole);
    op.settled_ = settled;
    op.rect = &op.settled_;
    // The offsets say how far the top-left corner moved: a rectangle starting at (-5, 0) and cut
    // to the image gives (5, 0). This must precede dispatch, because the bodies read the settled
    // rectangles.
    op.settle_(settled, settled.left - given.left, settled.top - given.top);
    dispatch(op);
}

void Image::apply_with_source(const Rect& dest, Image& source, const Rect* source_rect, Op& op) {
    // An op that is not binary is ignored without an error.
    auto* binary = dynamic_cast<BOp*>(&op);
    if (!binary)
        return;
    const Rect whole_source{0, 0, source.width, source.height};
    const Rect d = dest;
    // The op points at locals only for the start of apply, which repoints rect at the op's own
    // copy, and source_rect through settle_, before dispatch.
    binary->rect = &d;
    binary->image = this;
    binary->source = &source;
    binary->source_rect = source_rect ? source_rect : &whole_source;
    apply(*binary);
}

void Image::fill(std::uint32_t pixel, const Rect* rect) {
    ImageContext* ctx = context();
    Op* op = ctx->create_fill(pixel);
    op->image = this;
    op->rect = rect;
    try {
        apply(*op);
    } catch (...) {
        // The op is released on the failure path too, then the exception goes on to the caller.
        ctx->release(op);
        throw;
    }
    ctx->release(op);
}

void Image::assign(std::int32_t x, std::int32_t y, Image& source, const Rect* source_rect) {
    Rect s;
    if (source_rect) {
        s = *source_rect;
    } else {
        // Without a source rectangle the bounds' corner is added to the target, so bounds starting
        // at (2, 3) assigned to (10, 10) land at (12, 13). An explicit rectangle's corner lands
        // exactly at (x, y).
        source.bounds(s);
        x += s.left;
        y += s.top;
    }
    const Rect d{x, y, x + s.width(), y + s.height()};
    ImageContext* ctx = context();
    Op* op = ctx->create_assign();
    try {
        apply_with_source(d, source, &s, *op);
    } catch (...) {
        ctx->release(op);
        throw;
    }
    ctx->release(op);
}

// Writes through a lock of the whole image without going through apply, so the clip rectangle has
// no effect here. The Lock's destructor unlocks on return.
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
        // The step is the full pixel size, but at most the four bytes of pixel are copied. In a
        // 3-byte format on a little-endian machine, 0x00ABCDEF is stored as EF CD AB.
        for (std::int32_t c = 0; c < width; ++c, d += size)
            std::memcpy(d, &pixel, std::min(size, 4));
    }
}

}  // namespace ostra::g
