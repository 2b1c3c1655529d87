#pragma once
// Pixel operations and their context.
//
// An op is created by the process-wide ImageContext, given its rectangle and images, applied to
// the image it writes and released through the context. Applying dispatches twice on formats:
// the destination's format picks the op's operation for that format (stage one), which builds a
// short-lived Implementation of the op for the destination's format struct and dispatches it on
// the source (binary ops) or on the destination again (unary ops); the Implementation's operation
// for that format (stage two) runs the body written for exactly that pair, or pixel width.
//
// Usage:
//   ImageContext* ctx = image.context();
//   Op* op = ctx->create_fill(0xF800);
//   op->image = &image; op->rect = nullptr;   // whole image
//   image.apply(*op);
//   ctx->release(op);
// Combinations without a body throw ImagingError("NOT IMPLEMENTED") before anything is written.

#include <cstdint>

#include "base/imaging/image.h"

namespace ostra::g {

class Op {
public:
    const Rect* rect = nullptr;  // the rectangle to work on, in `image`'s coordinates; null: whole image
    Image* image = nullptr;      // the destination

    Op() = default;
    Op(const Op& other) : rect(other.rect), image(other.image) {}
    Op& operator=(const Op&) = delete;
    virtual ~Op() = default;

    // Called for the image's format when the op is applied; the argument is always 0.
    virtual void on_palettised() {}
    virtual void on_format_12(std::uint32_t) {}
    virtual void on_index8(std::uint32_t) {}
    virtual void on_format_10(std::uint32_t) {}
    virtual void on_format_11(std::uint32_t) {}
    virtual void on_rgbx4444(std::uint32_t) {}
    virtual void on_rgba4444(std::uint32_t) {}
    virtual void on_rgbx5551(std::uint32_t) {}
    virtual void on_rgba5551(std::uint32_t) {}
    virtual void on_rgb565(std::uint32_t) {}
    virtual void on_rgb888(std::uint32_t) {}
    virtual void on_rgba8888(std::uint32_t) {}
    virtual void on_rgbx8888(std::uint32_t) {}

private:
    friend class Image;
    // Called by Image::apply after it has moved the rectangle's top-left corner by (dx, dy) and cut
    // it to `settled`; binary ops move their source rectangle with it.
    virtual void settle_(const Rect& settled, std::int32_t dx, std::int32_t dy);
    Rect settled_;  // the settled rectangle that `rect` points at during an apply
};

// A binary op: reads `source_rect` of `source`.
class BOp : public Op {
public:
    Image* source = nullptr;
    const Rect* source_rect = nullptr;  // its top-left corner and size are used

    BOp() = default;
    BOp(const BOp& other) : Op(other), source(other.source), source_rect(other.source_rect) {}

private:
    void settle_(const Rect& settled, std::int32_t dx, std::int32_t dy) override;
    Rect settled_source_;
};

// A unary op: writes one raw pixel value of the destination's format.
class UOp : public Op {
public:
    std::uint32_t colour = 0;

    UOp() = default;
    UOp(const UOp& other) : Op(other), colour(other.colour) {}
    void on_palettised() override;
    void on_format_12(std::uint32_t) override;
    void on_index8(std::uint32_t) override;
    void on_format_10(std::uint32_t) override;
    void on_format_11(std::uint32_t) override;
};

#define OSTRA_G_DECLARE_FORMAT_OPERATIONS     \
    void on_rgbx4444(std::uint32_t) override; \
    void on_rgba4444(std::uint32_t) override; \
    void on_rgbx5551(std::uint32_t) override; \
    void on_rgba5551(std::uint32_t) override; \
    void on_rgb565(std::uint32_t) override;   \
    void on_rgb888(std::uint32_t) override;   \
    void on_rgba8888(std::uint32_t) override; \
    void on_rgbx8888(std::uint32_t) override

// Copy with format conversion; source pixels equal to a set colour key are left out.
class OpAssignStd : public BOp {
public:
    OpAssignStd() = default;
    OpAssignStd(const OpAssignStd&) = default;
    // Palettised or 8-bit indexed destination: byte copy from an 8-bit indexed source.
    void on_palettised() override;
    void on_index8(std::uint32_t) override;
    OSTRA_G_DECLARE_FORMAT_OPERATIONS;
};

// Copy that lays the source over the destination by the source's alpha.
class OpDrawStd : public BOp {
public:
    OpDrawStd() = default;
    OpDrawStd(const OpDrawStd&) = default;
    void on_palettised() override;
    void on_index8(std::uint32_t) override;
    OSTRA_G_DECLARE_FORMAT_OPERATIONS;
};

// Blend of the source with a constant alpha (0..256).
class BOpAlphaK : public BOp {
public:
    std::uint32_t alpha = 0;

    BOpAlphaK() = default;
    BOpAlphaK(const BOpAlphaK&) = default;
    void on_palettised() override;
    void on_format_12(std::uint32_t) override;
    void on_index8(std::uint32_t) override;
    void on_format_10(std::uint32_t) override;
    void on_format_11(std::uint32_t) override;
    OSTRA_G_DECLARE_FORMAT_OPERATIONS;
};

// Rectangle fill.
class UOpFillStd : public UOp {
public:
    UOpFillStd() = default;
    UOpFillStd(const UOpFillStd&) = default;
    OSTRA_G_DECLARE_FORMAT_OPERATIONS;
};

struct LinePoint {
    std::int32_t x = 0, y = 0;
};

// Horizontal run from `start` over `length` (both ends included; negative runs left), written
// where bit ((X - start.x) mod 32) of `pattern` is set.
class UOpHLineStd : public UOp {
public:
    LinePoint start;
    std::int32_t length = 0;
    std::uint32_t pattern = 0xFFFFFFFFu;

    UOpHLineStd() = default;
    UOpHLineStd(const UOpHLineStd&) = default;
    OSTRA_G_DECLARE_FORMAT_OPERATIONS;
};

// The same run, vertical.
class UOpVLineStd : public UOp {
public:
    LinePoint start;
    std::int32_t length = 0;
    std::uint32_t pattern = 0xFFFFFFFFu;

    UOpVLineStd() = default;
    UOpVLineStd(const UOpVLineStd&) = default;
    OSTRA_G_DECLARE_FORMAT_OPERATIONS;
};

// Solid line between two points in single precision.
class UOpLineStd : public UOp {
public:
    float ends[4] = {0, 0, 0, 0};  // x0, y0, x1, y1
    std::uint32_t extra = 0;       // passed to the creator; not read by the drawing

    UOpLineStd() = default;
    UOpLineStd(const UOpLineStd&) = default;
    OSTRA_G_DECLARE_FORMAT_OPERATIONS;
};

#undef OSTRA_G_DECLARE_FORMAT_OPERATIONS

// The per-pixel rule of the draw operation: lays the source pixel (a format with alpha) over the
// destination pixel by its alpha. Instantiated for every destination and Rgba8888, Rgba5551 and
// Rgba4444 sources.
template <class D, class S>
void draw_pixel(D& dst, const S* src);

// Creates and releases ops. One stateless instance exists for the whole process
// (Image::context()).
class ImageContext {
public:
    constexpr ImageContext() = default;
    ImageContext(const ImageContext&) = delete;
    ImageContext& operator=(const ImageContext&) = delete;
    virtual ~ImageContext() = default;

    virtual void reserved(std::uint32_t, std::uint32_t) {}
    virtual UOpFillStd* create_fill(std::uint32_t colour);
    virtual UOpHLineStd* create_h_line(std::uint32_t colour, const LinePoint* start, std::int32_t length,
                                       std::uint32_t pattern);
    virtual UOpVLineStd* create_v_line(std::uint32_t colour, const LinePoint* start, std::int32_t length,
                                       std::uint32_t pattern);
    virtual UOpLineStd* create_line(std::uint32_t colour, const float* ends, std::uint32_t extra);
    virtual OpAssignStd* create_assign();
    virtual OpDrawStd* create_draw();
    virtual BOpAlphaK* create_alpha_k(std::uint32_t alpha);

    // Deletes the op; null is ignored.
    void release(Op* op) { delete op; }

    static ImageContext* instance();
};

}  // namespace ostra::g
