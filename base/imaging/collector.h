#pragma once
// Colour collectors and the source samplers that feed them.
//
// A collector sums colour samples of one packed format in 16.16 fixed point, each channel at its
// own width, and yields their truncated average. The keyed collectors treat pixels equal to
// their void colour (the source's colour key) as void: a void pixel adds nothing and its
// interpolation partner takes its weight; a collector that got only void pixels yields the void
// colour. Pixels are passed as their stored values (the low bytes of a 32-bit number).

#include <cstdint>

#include "base/imaging/pel_format.h"

namespace ostra::g {

template <class F, bool Alpha, bool Keyed>
class BasicCollector {
public:
    using format = F;
    static constexpr bool keyed = Keyed;

    std::int64_t red_sum = 0, green_sum = 0, blue_sum = 0, alpha_sum = 0;
    std::uint32_t count = 0;
    std::uint32_t void_color = 0;  // keyed collectors only

    // `void_colour` is the key pixel in stored form; the plain collectors ignore it.
    explicit BasicCollector(std::uint32_t void_colour = 0)
        : void_color(Keyed ? void_colour & F::value_mask : 0) {}
    BasicCollector(const BasicCollector&) = default;
    virtual ~BasicCollector() = default;

    bool is_void(std::uint32_t p) const { return Keyed && ((p ^ void_color) & F::key_mask) == 0; }

    // One pixel as a sample of weight one.
    void add(std::uint32_t p) {
        if (is_void(p))
            return;
        accumulate_(std::int64_t(F::red(p)) << 16, std::int64_t(F::green(p)) << 16,
                    std::int64_t(F::blue(p)) << 16, std::int64_t(F::alpha(p)) << 16);
    }

    // The linear interpolation of p0 and p1 (f/65536 is the weight of p1) as one sample.
    void add_linear(std::uint32_t p0, std::uint32_t p1, std::uint32_t f) {
        if constexpr (Keyed) {
            const bool v0 = is_void(p0), v1 = is_void(p1);
            if (v0 && v1)
                return;
            if (v0)
                f = 0x10000;
            if (v1)
                f = 0;
        }
        auto lerp = [f](std::uint32_t c0, std::uint32_t c1) {
            return std::int64_t(c0 * (0x10000 - f) + c1 * f);
        };
        accumulate_(lerp(F::red(p0), F::red(p1)), lerp(F::green(p0), F::green(p1)),
                    lerp(F::blue(p0), F::blue(p1)), lerp(F::alpha(p0), F::alpha(p1)));
    }

    // The bilinear interpolation of p00 (top left), p10 (top right), p01 (bottom left) and p11
    // (bottom right) at fractions fx, fy as one sample.
    void add_bilinear(std::uint32_t p00, std::uint32_t p10, std::uint32_t p01, std::uint32_t p11,
                      std::uint32_t fx, std::uint32_t fy) {
        std::uint32_t fxt = fx, fxb = fx;
        if constexpr (Keyed) {
            const bool v00 = is_void(p00), v10 = is_void(p10), v01 = is_void(p01), v11 = is_void(p11);
            if (v00 && v10)
                fy = 0x10000;
            else if (v00)
                fxt = 0x10000;
            else if (v10)
                fxt = 0;
            if (v01 && v11) {
                if (fy == 0x10000)
                    return;
                fy = 0;
            } else if (v01) {
                fxb = 0x10000;
            } else if (v11) {
                fxb = 0;
            }
        }
        auto mix = [&](std::uint32_t c00, std::uint32_t c10, std::uint32_t c01, std::uint32_t c11) {
            const std::int64_t top = c00 * (0x10000 - fxt) + c10 * fxt;
            const std::int64_t bottom = c01 * (0x10000 - fxb) + c11 * fxb;
            return (top * std::int64_t(0x10000 - fy) + bottom * std::int64_t(fy)) >> 16;
        };
        accumulate_(mix(F::red(p00), F::red(p10), F::red(p01), F::red(p11)),
                    mix(F::green(p00), F::green(p10), F::green(p01), F::green(p11)),
                    mix(F::blue(p00), F::blue(p10), F::blue(p01), F::blue(p11)),
                    mix(F::alpha(p00), F::alpha(p10), F::alpha(p01), F::alpha(p11)));
    }

    // The truncated average of the samples (the void colour when a keyed collector has none);
    // empties the collector. x bits come out 0.
    std::uint32_t average() {
        if constexpr (Keyed)
            if (count == 0)
                return void_color;
        const std::int64_t n = count;
        std::uint32_t out = F::pack(std::uint32_t((red_sum / n) >> 16), std::uint32_t((green_sum / n) >> 16),
                                    std::uint32_t((blue_sum / n) >> 16));
        if constexpr (Alpha)
            out |= std::uint32_t((alpha_sum / n) >> 16) << F::alpha_shift;
        red_sum = green_sum = blue_sum = alpha_sum = 0;
        count = 0;
        return out;
    }

private:
    void accumulate_(std::int64_t r, std::int64_t g, std::int64_t b, std::int64_t a) {
        red_sum += r;
        green_sum += g;
        blue_sum += b;
        if constexpr (Alpha)
            alpha_sum += a;
        ++count;
    }
};

// The plain and keyed collectors of the formats without alpha (RGB) and with alpha (RGBA).
template <class F>
using RGBCollector = BasicCollector<F, false, false>;
template <class F>
using RGBCollectorVoid = BasicCollector<F, false, true>;
template <class F>
using RGBACollector = BasicCollector<F, true, false>;
template <class F>
using RGBACollectorVoid = BasicCollector<F, true, true>;

// The plain or keyed collector of a format: RGBA for the formats with alpha.
template <class F, bool Keyed>
using CollectorFor = BasicCollector<F, F::has_alpha, Keyed>;

// ---- source samplers ------------------------------------------------------------------------

namespace detail {

// An index along one axis: position >> 16, reduced by the size on a wrapping axis.
template <bool Wrap>
inline std::int32_t sample_index(std::int32_t pos, std::int32_t size) {
    std::int32_t i = pos >> 16;
    if constexpr (Wrap)
        if (i >= size)
            i -= size;
    return i;
}

// The interpolation partner of index i: the next index, column (row) 0 after the last one on a
// wrapping axis, and the edge pixel itself after the last one on a non-wrapping axis.
template <bool Wrap>
inline std::int32_t partner_index(std::int32_t i, std::int32_t size) {
    if constexpr (Wrap)
        return i == size - 1 ? 0 : i + 1;
    else
        return i + 1 < size ? i + 1 : i;
}

template <class F>
inline std::uint32_t pixel_at(const std::uint8_t* src, std::int32_t pitch, std::int32_t i, std::int32_t j) {
    return F::load(src + std::ptrdiff_t(j) * pitch + std::ptrdiff_t(i) * F::size);
}

}  // namespace detail

// Each sampler reads the source pixels at a 16.16 position (x, y) and makes one call of the
// collector. Arguments: the source's first pixel, its pitch in bytes, width, height, x, y.
template <class C, bool WrapX, bool WrapY>
void sample_pixel(const std::uint8_t* src, std::int32_t pitch, std::int32_t width, std::int32_t height,
                  std::int32_t x, std::int32_t y, C& collector) {
    using F = typename C::format;
    collector.add(detail::pixel_at<F>(src, pitch, detail::sample_index<WrapX>(x, width),
                                      detail::sample_index<WrapY>(y, height)));
}

template <class C, bool WrapX, bool WrapY>
void sample_linear_x(const std::uint8_t* src, std::int32_t pitch, std::int32_t width, std::int32_t height,
                     std::int32_t x, std::int32_t y, C& collector) {
    using F = typename C::format;
    const std::int32_t i = detail::sample_index<WrapX>(x, width), j = detail::sample_index<WrapY>(y, height);
    collector.add_linear(detail::pixel_at<F>(src, pitch, i, j),
                         detail::pixel_at<F>(src, pitch, detail::partner_index<WrapX>(i, width), j),
                         std::uint32_t(x) & 0xFFFF);
}

template <class C, bool WrapX, bool WrapY>
void sample_linear_y(const std::uint8_t* src, std::int32_t pitch, std::int32_t width, std::int32_t height,
                     std::int32_t x, std::int32_t y, C& collector) {
    using F = typename C::format;
    const std::int32_t i = detail::sample_index<WrapX>(x, width), j = detail::sample_index<WrapY>(y, height);
    collector.add_linear(detail::pixel_at<F>(src, pitch, i, j),
                         detail::pixel_at<F>(src, pitch, i, detail::partner_index<WrapY>(j, height)),
                         std::uint32_t(y) & 0xFFFF);
}

template <class C, bool WrapX, bool WrapY>
void sample_bilinear(const std::uint8_t* src, std::int32_t pitch, std::int32_t width, std::int32_t height,
                     std::int32_t x, std::int32_t y, C& collector) {
    using F = typename C::format;
    const std::int32_t i = detail::sample_index<WrapX>(x, width), j = detail::sample_index<WrapY>(y, height);
    const std::int32_t i2 = detail::partner_index<WrapX>(i, width),
                       j2 = detail::partner_index<WrapY>(j, height);
    collector.add_bilinear(detail::pixel_at<F>(src, pitch, i, j), detail::pixel_at<F>(src, pitch, i2, j),
                           detail::pixel_at<F>(src, pitch, i, j2), detail::pixel_at<F>(src, pitch, i2, j2),
                           std::uint32_t(x) & 0xFFFF, std::uint32_t(y) & 0xFFFF);
}

}  // namespace ostra::g
