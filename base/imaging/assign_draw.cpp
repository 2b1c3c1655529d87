// The assign and draw operations: their dispatch and their bodies.

#include "base/imaging/op_bodies.h"

namespace ostra::g {

namespace {

using detail::assign_body;
using detail::assign_palette_body;
using detail::run_block;

// A palettised or 8-bit indexed destination: the byte copy from an 8-bit indexed source; any
// other source leaves it alone.
void copy_indices(const BOp& op) {
    if (!op.image || !op.source || op.source->format.id != pel_index8)
        return;
    detail::run_keyed_or_plain(op, &detail::index_copy_body<false>, &detail::index_copy_body<true>);
}

template <class D, class S, bool Keyed>
void draw_body(Image& dst, const Rect& dest, Image& src, const Rect* source_rect) {
    const std::uint32_t key = src.key;
    run_block(dst, dest, src, source_rect, [key](const detail::Rows& rows) {
        detail::convert_rows<D, S, Keyed>(
            rows, key, [](std::uint32_t o, std::uint32_t s) { return detail::draw_value<D, S>(o, s); });
    });
}

}  // namespace

// Lays source pixel `src` over destination pixel `dst` by the source's alpha.
template <class D, class S>
void draw_pixel(D& dst, const S* src) {
    D::store(dst.bytes, detail::draw_value<D, S>(D::load(dst.bytes), S::load(src->bytes)));
}

// ---- Implementations ------------------------------------------------------------------------

// What the assign and draw Implementations share: the palette-source body and "NOT IMPLEMENTED"
// for sources without channels.
template <class Base, class F>
class CopyImplementation : public Base {
public:
    explicit CopyImplementation(const Base& op) : Base(op) {}

    void on_palettised() override {
        detail::run_keyed_or_plain(*this, &assign_palette_body<F, false>, &assign_palette_body<F, true>);
    }
    void on_format_12(std::uint32_t) override { throw_not_implemented(); }
    void on_index8(std::uint32_t) override { throw_not_implemented(); }
    void on_format_10(std::uint32_t) override { throw_not_implemented(); }
    void on_format_11(std::uint32_t) override { throw_not_implemented(); }
};

template <class F>
class OpAssignStdImplementation : public CopyImplementation<OpAssignStd, F> {
public:
    using CopyImplementation<OpAssignStd, F>::CopyImplementation;
    OSTRA_G_STAGE_TWO_OPERATIONS

    template <class S>
    void source_format_() {
        detail::run_keyed_or_plain(*this, &assign_body<F, S, false>, &assign_body<F, S, true>);
    }
};

// Sources with alpha run the draw body, every other source the assign body of the pair.
template <class F>
class OpDrawStdImplementation : public CopyImplementation<OpDrawStd, F> {
public:
    using CopyImplementation<OpDrawStd, F>::CopyImplementation;
    OSTRA_G_STAGE_TWO_OPERATIONS

    template <class S>
    void source_format_() {
        if constexpr (S::has_alpha)
            detail::run_keyed_or_plain(*this, &draw_body<F, S, false>, &draw_body<F, S, true>);
        else
            detail::run_keyed_or_plain(*this, &assign_body<F, S, false>, &assign_body<F, S, true>);
    }
};

// ---- stage one ------------------------------------------------------------------------------

namespace {
template <class F>
void assign_stage_one(const OpAssignStd& op) {
    detail::binary_stage_one<OpAssignStdImplementation<F>>(op);
}
template <class F>
void draw_stage_one(const OpDrawStd& op) {
    detail::binary_stage_one<OpDrawStdImplementation<F>>(op);
}
}  // namespace

void OpAssignStd::on_palettised() {
    copy_indices(*this);
}
void OpAssignStd::on_index8(std::uint32_t) {
    copy_indices(*this);
}
OSTRA_G_DEFINE_FORMAT_OPERATIONS(OpAssignStd, assign_stage_one)

void OpDrawStd::on_palettised() {
    copy_indices(*this);
}
void OpDrawStd::on_index8(std::uint32_t) {
    copy_indices(*this);
}
OSTRA_G_DEFINE_FORMAT_OPERATIONS(OpDrawStd, draw_stage_one)

// The per-pixel draw rule for every destination and every source with alpha.
#define OSTRA_G_DRAW_PIXEL(D)                                   \
    template void draw_pixel<D, Rgba8888>(D&, const Rgba8888*); \
    template void draw_pixel<D, Rgba5551>(D&, const Rgba5551*); \
    template void draw_pixel<D, Rgba4444>(D&, const Rgba4444*);
OSTRA_G_DRAW_PIXEL(Rgb888)
OSTRA_G_DRAW_PIXEL(Rgbx8888)
OSTRA_G_DRAW_PIXEL(Rgba8888)
OSTRA_G_DRAW_PIXEL(Rgb565)
OSTRA_G_DRAW_PIXEL(Rgbx5551)
OSTRA_G_DRAW_PIXEL(Rgba5551)
OSTRA_G_DRAW_PIXEL(Rgbx4444)
OSTRA_G_DRAW_PIXEL(Rgba4444)
#undef OSTRA_G_DRAW_PIXEL

}  // namespace ostra::g
