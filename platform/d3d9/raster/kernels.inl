// The bodies of the pixel kernels of kernels.h, written over a vector type `V` of `V::kPixels`
// A8R8G8B8 pixels. kernels.cpp includes this file once per instruction set, inside a namespace
// of its own that defines `V` and RASTER_KERNEL (the functions' target attribute). Runs shorter
// than a register go through V::load_part and V::store_part, so that no variant has a scalar
// tail with a rounding of its own.
//
// The division by 255 is exact for every x up to 255 * 255 + 127:
//     round(x / 255) = ((x + 128) * 257) >> 16,
// the high half of a 16-bit product.

using T = typename V::T;

RASTER_KERNEL inline T div255(T x) {
    return V::mulhi16(V::add16(x, V::set16(128)), V::set16(257));
}

// product(a, b) of the channels of two registers widened to 16 bits.
RASTER_KERNEL inline T product16(T a, T b) {
    return div255(V::mullo16(a, b));
}

// over() of a source given as its two widened halves; `s` is the same source packed.
template <bool AlphaMax>
RASTER_KERNEL inline T over16(T s_lo, T s_hi, T s, T d) {
    const T zero = V::zero();
    const T c255 = V::set16(255);
    const T d_lo = V::unpacklo8(d, zero), d_hi = V::unpackhi8(d, zero);
    const T a_lo = V::alpha16(s_lo), a_hi = V::alpha16(s_hi);
    const T r_lo = div255(V::add16(V::mullo16(s_lo, a_lo), V::mullo16(d_lo, V::sub16(c255, a_lo))));
    const T r_hi = div255(V::add16(V::mullo16(s_hi, a_hi), V::mullo16(d_hi, V::sub16(c255, a_hi))));
    T r = V::pack16(r_lo, r_hi);
    if constexpr (AlphaMax) {
        const T alpha = V::set32(0xFF000000u);
        r = V::bit_or(V::and_not(alpha, r), V::bit_and(V::max8(s, d), alpha));
    }
    return r;
}

template <bool AlphaMax>
RASTER_KERNEL inline T over1(T s, T d) {
    const T zero = V::zero();
    return over16<AlphaMax>(V::unpacklo8(s, zero), V::unpackhi8(s, zero), s, d);
}

// over(product(t, c), d), c widened.
template <bool AlphaMax>
RASTER_KERNEL inline T modulated_over(T t, T c, T d) {
    const T zero = V::zero();
    const T s_lo = product16(V::unpacklo8(t, zero), c), s_hi = product16(V::unpackhi8(t, zero), c);
    return over16<AlphaMax>(s_lo, s_hi, V::pack16(s_lo, s_hi), d);
}

// add() of a register onto the destination: the source's channels by its alpha, added with
// saturation.
template <bool AlphaMax>
RASTER_KERNEL inline T add1(T s, T d) {
    const T zero = V::zero();
    const T s_lo = V::unpacklo8(s, zero), s_hi = V::unpackhi8(s, zero);
    T r = V::adds8(d, V::pack16(product16(s_lo, V::alpha16(s_lo)), product16(s_hi, V::alpha16(s_hi))));
    if constexpr (AlphaMax) {
        const T alpha = V::set32(0xFF000000u);
        r = V::bit_or(V::and_not(alpha, r), V::bit_and(V::max8(s, d), alpha));
    }
    return r;
}

RASTER_KERNEL inline bool all_alpha(T pixels, std::uint32_t alpha) {
    const T mask = V::set32(0xFF000000u);
    return V::all(V::eq32(V::bit_and(pixels, mask), V::set32(alpha)));
}

// product() of every channel of two registers.
RASTER_KERNEL inline T product(T x, T y) {
    const T zero = V::zero();
    return V::pack16(product16(V::unpacklo8(x, zero), V::unpacklo8(y, zero)),
                     product16(V::unpackhi8(x, zero), V::unpackhi8(y, zero)));
}

// product() of every channel with the colour `c`, given widened to 16 bits.
RASTER_KERNEL inline T product_by(T x, T c) {
    const T zero = V::zero();
    return V::pack16(product16(V::unpacklo8(x, zero), c), product16(V::unpackhi8(x, zero), c));
}

RASTER_KERNEL inline T widened(std::uint32_t colour) {
    return V::unpacklo8(V::set32(colour), V::zero());
}

RASTER_KERNEL void modulate(const std::uint32_t* a, const std::uint32_t* b, int count, std::uint32_t* out) {
    int i = 0;
    for (; i + V::kPixels <= count; i += V::kPixels)
        V::store(out + i, product(V::load(a + i), V::load(b + i)));
    if (i < count) {
        const int n = count - i;
        V::store_part(out + i, product(V::load_part(a + i, n), V::load_part(b + i, n)), n);
    }
}

RASTER_KERNEL void modulate_by(const std::uint32_t* a, std::uint32_t colour, int count, std::uint32_t* out) {
    const T c = widened(colour);
    int i = 0;
    for (; i + V::kPixels <= count; i += V::kPixels)
        V::store(out + i, product_by(V::load(a + i), c));
    if (i < count)
        V::store_part(out + i, product_by(V::load_part(a + i, count - i), c), count - i);
}

template <bool AlphaMax>
RASTER_KERNEL void over(const std::uint32_t* src, int count, std::uint32_t* dst) {
    int i = 0;
    for (; i + V::kPixels <= count; i += V::kPixels) {
        const T s = V::load(src + i);
        // Opaque sources replace the destination, transparent ones keep it.
        if (all_alpha(s, 0xFF000000u)) {
            V::store(dst + i, s);
            continue;
        }
        if (all_alpha(s, 0))
            continue;
        V::store(dst + i, over1<AlphaMax>(s, V::load(dst + i)));
    }
    if (i < count) {
        const int n = count - i;
        V::store_part(dst + i, over1<AlphaMax>(V::load_part(src + i, n), V::load_part(dst + i, n)), n);
    }
}

template <bool AlphaMax>
RASTER_KERNEL void modulate_over(const std::uint32_t* src, std::uint32_t colour, int count,
                                 std::uint32_t* dst) {
    const T c = widened(colour);
    const bool opaque_colour = (colour >> 24) == 0xFF;
    int i = 0;
    for (; i + V::kPixels <= count; i += V::kPixels) {
        const T t = V::load(src + i);
        // A transparent texel stays transparent whatever the colour; an opaque one under an
        // opaque colour replaces the destination.
        if (all_alpha(t, 0))
            continue;
        if (opaque_colour && all_alpha(t, 0xFF000000u)) {
            V::store(dst + i, product_by(t, c));
            continue;
        }
        V::store(dst + i, modulated_over<AlphaMax>(t, c, V::load(dst + i)));
    }
    if (i < count) {
        const int n = count - i;
        V::store_part(dst + i,
                      modulated_over<AlphaMax>(V::load_part(src + i, n), c, V::load_part(dst + i, n)), n);
    }
}

template <bool AlphaMax>
RASTER_KERNEL void add(const std::uint32_t* src, int count, std::uint32_t* dst) {
    int i = 0;
    for (; i + V::kPixels <= count; i += V::kPixels) {
        const T s = V::load(src + i);
        // Transparent sources add nothing (and keep the larger alpha, the destination's).
        if (all_alpha(s, 0))
            continue;
        V::store(dst + i, add1<AlphaMax>(s, V::load(dst + i)));
    }
    if (i < count) {
        const int n = count - i;
        V::store_part(dst + i, add1<AlphaMax>(V::load_part(src + i, n), V::load_part(dst + i, n)), n);
    }
}

RASTER_KERNEL void over_plain(const std::uint32_t* src, int count, std::uint32_t* dst) {
    over<false>(src, count, dst);
}
RASTER_KERNEL void over_max(const std::uint32_t* src, int count, std::uint32_t* dst) {
    over<true>(src, count, dst);
}
RASTER_KERNEL void modulate_over_plain(const std::uint32_t* src, std::uint32_t colour, int count,
                                       std::uint32_t* dst) {
    modulate_over<false>(src, colour, count, dst);
}
RASTER_KERNEL void modulate_over_max(const std::uint32_t* src, std::uint32_t colour, int count,
                                     std::uint32_t* dst) {
    modulate_over<true>(src, colour, count, dst);
}

RASTER_KERNEL void add_plain(const std::uint32_t* src, int count, std::uint32_t* dst) {
    add<false>(src, count, dst);
}
RASTER_KERNEL void add_max(const std::uint32_t* src, int count, std::uint32_t* dst) {
    add<true>(src, count, dst);
}

const Kernels table{&modulate,          &modulate_by, &over_plain, &over_max, &modulate_over_plain,
                    &modulate_over_max, &add_plain,   &add_max};
