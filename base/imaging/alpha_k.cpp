// The constant-alpha blend operation: its dispatch and its bodies.

#include "base/imaging/op_bodies.h"

namespace ostra::g {

namespace {

// Alpha above 256 would give the destination a negative weight; it counts as 256.
std::uint32_t blend_alpha(std::uint32_t alpha) {
    // The destination's weight is what alpha leaves of 256, so 300 would make it -44; after the
    // clamp it is 0.
    return std::min<std::uint32_t>(alpha, 256);
}

template <class D, class S, bool Keyed>
void alpha_body(Image& dst, const Rect& dest, Image& src, const Rect* source_rect, std::uint32_t alpha) {
    // Alpha is clamped once per call, and the row lambda captures both numbers by value, so the
    // pixel loop never goes back to the image for them.
    const std::uint32_t key = src.key, a = blend_alpha(alpha);
    detail::run_block(dst, dest, src, source_rect, [key, a](const detail::Rows& rows) {
        detail::convert_rows<D, S, Keyed>(
            rows, key, [a](std::uint32_t o, std::uint32_t s) { return detail::alpha_value<D, S>(o, s, a); });
    });
}

// A palettised source: each index picks a converted entry, blended as a pixel of the
// destination's own format.
template <class D, bool Keyed>
void alpha_palette_body(Image& dst, const Rect& dest, Image& src, const Rect* source_rect,
                        std::uint32_t alpha) {
    // Without a palette there are no colours to blend, so the destination stays as it is; the test
    // must come before the pointer is used below.
    if (!src.format.palette)
        return;
    const std::uint8_t* entries = src.format.palette->converted_to(D::id);
    const std::uint32_t key = src.key, a = blend_alpha(alpha);
    detail::run_block(dst, dest, src, source_rect, [&](const detail::Rows& rows) {
        detail::palette_rows<D, Keyed>(rows, key, entries, [a](std::uint32_t o, std::uint32_t e) {
            return detail::alpha_value<D, D>(o, e, a);
        });
    });
}

}  // namespace

// Second stage of the dispatch: F, the destination format, is already fixed, and the operations
// overridden here settle the source. The object is a copy of the operation, which is how alpha
// reaches the bodies.
template <class F>
class BOpAlphaKImplementation : public BOpAlphaK {
public:
    explicit BOpAlphaKImplementation(const BOpAlphaK& op) : BOpAlphaK(op) {}

    // Here the palette belongs to the source; the base version, which throws, answers for the
    // destination.
    void on_palettised() override {
        detail::run_keyed_or_plain(*this, &alpha_palette_body<F, false>, &alpha_palette_body<F, true>, alpha);
    }
    OSTRA_G_STAGE_TWO_OPERATIONS

    template <class S>
    void source_format_() {
        // Alpha goes on unclamped, since each body clamps it itself.
        detail::run_keyed_or_plain(*this, &alpha_body<F, S, false>, &alpha_body<F, S, true>, alpha);
    }
};

namespace {
template <class F>
void alpha_stage_one(const BOpAlphaK& op) {
    detail::binary_stage_one<BOpAlphaKImplementation<F>>(op);
}
}  // namespace

// Indices cannot be blended as channels, so this throws, where assign and draw copy indices
// instead.
void BOpAlphaK::on_palettised() {
    throw_not_implemented();
}
void BOpAlphaK::on_format_12(std::uint32_t) {
    throw_not_implemented();
}
void BOpAlphaK::on_index8(std::uint32_t) {
    throw_not_implemented();
}
void BOpAlphaK::on_format_10(std::uint32_t) {
    throw_not_implemented();
}
void BOpAlphaK::on_format_11(std::uint32_t) {
    throw_not_implemented();
}
OSTRA_G_DEFINE_FORMAT_OPERATIONS(BOpAlphaK, alpha_stage_one)

}  // namespace ostra::g
