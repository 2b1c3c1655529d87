/*
 * Draws horizontal spans of pixels through a fixed-function texture and blend pipeline. compile
 * turns a State into a Compiled: it copies the state, simplifies it, and picks the sampling and
 * blending routines and the shortcuts the state allows. run_span then takes each span either
 * through a single kernel, when the state is plain and the colour flat, or through the general
 * path of diffuse colour, texture fetch, stages, fog, alpha test and blend. Both paths work in
 * chunks of kChunk pixels on local arrays, and they read the Compiled without changing it.
 */
#include "platform/d3d9/raster/pixels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::raster {
namespace detail {
namespace {

// ---- texture fetch ----

inline int wrap_index(std::int64_t i, int size, bool pow2) {
    // Masking also wraps negative indices in two's complement: -1 & 7 is 7 for a size of 8.
    if (pow2)
        return static_cast<int>(i & (size - 1));
    // The remainder takes the sign of i, so a negative one is moved up by size: for size 6, -1 % 6
    // is -1 and becomes 5.
    std::int64_t m = i % size;
    return static_cast<int>(m < 0 ? m + size : m);
}

// Maps any texel index into 0..size - 1. The mode is a template argument, so the pixel loops carry
// no branch for it; whatever is not clamp wraps.
template <Address A>
inline int address(std::int64_t i, int size, bool pow2) {
    if constexpr (A == Address::clamp) {
        // Compared in 64 bits before narrowing, since far-off coordinates exceed the range of int.
        return static_cast<int>(i < 0 ? 0 : (i >= size ? size - 1 : i));
    } else {
        return wrap_index(i, size, pow2);
    }
}

// Two-channel-at-a-time linear interpolation with an 8-bit weight, rounded.
inline std::uint32_t lerp_texel(std::uint32_t a, std::uint32_t b, std::uint32_t f) {
    // The weights add up to 256, so f = 0 gives a back exactly, while b is never reached in full
    // because f stops at 255.
    const std::uint32_t g = 256 - f;
    // Each channel has 16 bits to itself, and its largest sum, 255 * 256 + 128 = 65408, cannot
    // carry into the neighbour. Halfway between 0 and 255 (f = 128) the result is (255 * 128 +
    // 128) >> 8 = 128.
    std::uint32_t rb = ((a & 0x00FF00FF) * g + (b & 0x00FF00FF) * f + 0x00800080) >> 8;
    // Alpha and green were shifted down by 8 for the multiplication, so the rounded results
    // already stand in their final bytes and need masking but no shift.
    std::uint32_t ag = ((a >> 8) & 0x00FF00FF) * g + ((b >> 8) & 0x00FF00FF) * f + 0x00800080;
    return (rb & 0x00FF00FF) | (ag & 0xFF00FF00);
}

// The same filter on a 2 x 2 block whose texels lie side by side in two rows.
inline std::uint32_t bilinear_block(const std::uint32_t* r0, const std::uint32_t* r1, std::uint32_t fu,
                                    std::uint32_t fv) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi16(128);
    // The lower four words weight the left texel of each row and the upper four the right one,
    // matching the two texels that each 8-byte load below brings in.
    const __m128i wu = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(256 - fu)),
                                          _mm_set1_epi16(static_cast<short>(fu)));
    __m128i top =
        _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0)), zero), wu);
    __m128i bottom =
        _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1)), zero), wu);
    // The byte shift lays the right texel's products over the left's, which sums the pair in the
    // lower four words. The sums reach 65408 at most, so they fit as unsigned words, and the shift
    // down has to be the logical one.
    top = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(top, _mm_srli_si128(top, 8)), round), 8);
    bottom = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(bottom, _mm_srli_si128(bottom, 8)), round), 8);
    __m128i v = _mm_add_epi16(_mm_mullo_epi16(top, _mm_set1_epi16(static_cast<short>(256 - fv))),
                              _mm_mullo_epi16(bottom, _mm_set1_epi16(static_cast<short>(fv))));
    // Rounded after the horizontal pass and again after the vertical one, just as nested
    // lerp_texel calls do, so pixels inside the texture and on its border are filtered alike.
    v = _mm_srli_epi16(_mm_add_epi16(v, round), 8);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
}

// Texel coordinates in 16.16 fixed point: point sampling reads texel floor(u * size); linear
// filtering weights the texels around u * size - 0.5 (texel centres at (i + 0.5) / size).
template <Filter F, Address AU, Address AV, bool Persp>
const std::uint32_t* sample(const Sampler& sampler, const Span& span, int offset, int skip, int count,
                            std::uint32_t* out) {
    // offset is the chunk's first pixel within the span and count includes the skip pixels that
    // are not wanted. Element i of the result stands for span pixel offset + skip + i. The result
    // may lie in out or in the texture itself, so callers must use the returned pointer and must
    // not write through it.
    const TexelImage& image = *sampler.image;
    const int w = image.width;
    const int h = image.height;
    // True for a size of 1 as well, where the mask is 0 and every index wraps to texel 0.
    const bool pow2w = (w & (w - 1)) == 0;
    const bool pow2h = (h & (h - 1)) == 0;
    const std::uint32_t* texels = image.texels;
    const int su = sampler.coord_set == 0 ? kU0 : kU1;
    // Relies on each V coordinate directly following its U in the span's arrays.
    const int sv = su + 1;
    const double bias = F == Filter::linear ? 0.5 : 0.0;
    if constexpr (!Persp) {
        // Clamped so that far-off or non-finite coordinates stay in fixed-point range.
        auto bounded = [](double x) { return std::isfinite(x) ? std::clamp(x, -1e9, 1e9) : 0.0; };
        const double u0 = bounded((span.start[su] + span.step[su] * offset) * w - bias);
        const double v0 = bounded((span.start[sv] + span.step[sv] * offset) * h - bias);
        const double du = bounded(span.step[su] * w);
        const double dv = bounded(span.step[sv] * h);
        // Texel position 2.25 becomes 147456: shifted right by 16 it is texel 2, and its next 8
        // bits give the weight 64 of 256. The bound of 1e9 leaves ample room in 64 bits for the
        // steps added along a chunk.
        std::int64_t u = round_half_away(u0 * 65536.0);
        std::int64_t v = round_half_away(v0 * 65536.0);
        const std::int64_t stepu = round_half_away(du * 65536.0);
        const std::int64_t stepv = round_half_away(dv * 65536.0);
        // Below these limits the texel to the right and the one below exist too. Compared as
        // unsigned, a negative coordinate turns huge and fails the same test; a texture one texel
        // wide or high has a limit of 0 and always takes the addressed path.
        const std::uint64_t lim_u = static_cast<std::uint64_t>(w - 1) << 16;
        const std::uint64_t lim_v = static_cast<std::uint64_t>(h - 1) << 16;
        if constexpr (F == Filter::point) {
            if (stepu == 65536 && stepv == 0) {
                // One texel per pixel along a texel row (an unscaled blit): the row itself where
                // the run lies inside it and the texels are a copy of their own (the target
                // being drawn may be the texture: its texels must be read before drawing),
                // else a row copy.
                const std::uint32_t* row =
                    texels + static_cast<std::size_t>(address<AV>(v >> 16, h, pow2h)) * w;
                // The arithmetic shift rounds down for negative positions too, so a start at -0.5
                // is texel -1 and not 0.
                std::int64_t x = u >> 16;
                if constexpr (AU == Address::wrap)
                    x = wrap_index(x, w, pow2w);
                // Tested with the full count, skipped pixels included, because x still belongs to
                // the chunk's first pixel here.
                if (x >= 0 && x + count <= w && !image.keep)
                    return row + x + skip;
                // Pixel i reads texel x + i of the row (wrapped or clamped).
                x += skip;
                // From here on count is the number of pixels to write, and x the texel of the
                // first of them.
                count -= skip;
                int i = 0;
                if constexpr (AU == Address::clamp) {
                    // Three parts: the first texel repeated, the texels of the row, the last texel
                    // repeated. For w = 4, x = -2 and count = 8 that is two of texel 0, texels 0
                    // to 3, and two of texel 3.
                    for (; i < count && x < 0; ++i, ++x)
                        out[i] = row[0];
                    // Skipped when the run starts beyond the row; w - x would then not be a usable
                    // length, and the last texel fills it all.
                    if (i < count && x < w) {
                        const int n = static_cast<int>(std::min<std::int64_t>(count - i, w - x));
                        std::memcpy(out + i, row + x, static_cast<std::size_t>(n) * 4);
                        i += n;
                    }
                    for (; i < count; ++i)
                        out[i] = row[w - 1];
                } else {
                    // Wrapped again because adding skip may have led past the row's end. For w =
                    // 4, xi = 3 and count = 6 the copies are 1, 4 and 1 texels long.
                    int xi = wrap_index(x, w, pow2w);
                    while (i < count) {
                        const int n = std::min(count - i, w - xi);
                        std::memcpy(out + i, row + xi, static_cast<std::size_t>(n) * 4);
                        i += n;
                        xi = 0;
                    }
                }
                return out;
            }
        }
        // Moves on by whole fixed-point steps from the chunk's start. A coordinate worked out
        // afresh for the first wanted pixel could round differently, and a span drawn in part
        // would then not match the same span drawn whole.
        u += stepu * skip;
        v += stepv * skip;
        count -= skip;
        for (int i = 0; i < count; ++i, u += stepu, v += stepv) {
            if constexpr (F == Filter::point) {
                const int x = address<AU>(u >> 16, w, pow2w);
                const int y = address<AV>(v >> 16, h, pow2h);
                out[i] = texels[static_cast<std::size_t>(y) * w + x];
            } else {
                // The upper 8 of the 16 fraction bits, as the weight of the right or lower
                // neighbour.
                const std::uint32_t fu = static_cast<std::uint32_t>(u >> 8) & 0xFF;
                const std::uint32_t fv = static_cast<std::uint32_t>(v >> 8) & 0xFF;
                // Inside the texture with both neighbours: no addressing.
                if (static_cast<std::uint64_t>(u) < lim_u && static_cast<std::uint64_t>(v) < lim_v) {
                    const std::uint32_t* r0 =
                        texels + static_cast<std::size_t>(v >> 16) * w + static_cast<std::size_t>(u >> 16);
                    // The row below starts w texels further on: rows are stored without padding.
                    out[i] = bilinear_block(r0, r0 + w, fu, fv);
                    continue;
                }
                const std::int64_t iu = u >> 16;
                const std::int64_t iv = v >> 16;
                // Each neighbour is addressed by itself. At the right edge clamp makes both the
                // last texel, while wrap blends the last texel with the first.
                const int x0 = address<AU>(iu, w, pow2w), x1 = address<AU>(iu + 1, w, pow2w);
                const int y0 = address<AV>(iv, h, pow2h), y1 = address<AV>(iv + 1, h, pow2h);
                const std::uint32_t* r0 = texels + static_cast<std::size_t>(y0) * w;
                const std::uint32_t* r1 = texels + static_cast<std::size_t>(y1) * w;
                out[i] = lerp_texel(lerp_texel(r0[x0], r0[x1], fu), lerp_texel(r1[x0], r1[x1], fu), fv);
            }
        }
    } else {
        // The span's values are linear on the screen only as products with rhw, so each pixel is
        // divided by its own rhw. Every pixel is worked out from the span's start and nothing is
        // accumulated, so the chunk it falls in makes no difference.
        for (int i = 0; i < count - skip; ++i) {
            const int k = offset + skip + i;
            const double rhw = span.start[kRhw] + span.step[kRhw] * k;
            // An rhw of 0 gives coordinate 0 instead of a division by zero.
            const double inv = rhw != 0.0 ? 1.0 / rhw : 0.0;
            const double uu = (span.start[su] + span.step[su] * k) * inv * w - bias;
            const double vv = (span.start[sv] + span.step[sv] * k) * inv * h - bias;
            // Bounded before the conversion, since turning a non-finite or too large double into
            // an integer is undefined.
            const std::int64_t u =
                round_half_away((std::isfinite(uu) ? std::clamp(uu, -1e9, 1e9) : 0.0) * 65536.0);
            const std::int64_t v =
                round_half_away((std::isfinite(vv) ? std::clamp(vv, -1e9, 1e9) : 0.0) * 65536.0);
            if constexpr (F == Filter::point) {
                const int x = address<AU>(u >> 16, w, pow2w);
                const int y = address<AV>(v >> 16, h, pow2h);
                out[i] = texels[static_cast<std::size_t>(y) * w + x];
            } else {
                const std::uint32_t fu = static_cast<std::uint32_t>(u >> 8) & 0xFF;
                const std::uint32_t fv = static_cast<std::uint32_t>(v >> 8) & 0xFF;
                const int x0 = address<AU>(u >> 16, w, pow2w), x1 = address<AU>((u >> 16) + 1, w, pow2w);
                const int y0 = address<AV>(v >> 16, h, pow2h), y1 = address<AV>((v >> 16) + 1, h, pow2h);
                const std::uint32_t* r0 = texels + static_cast<std::size_t>(y0) * w;
                const std::uint32_t* r1 = texels + static_cast<std::size_t>(y1) * w;
                out[i] = lerp_texel(lerp_texel(r0[x0], r0[x1], fu), lerp_texel(r1[x0], r1[x1], fu), fv);
            }
        }
    }
    return out;
}

// Turns the two run-time address modes into one of four instances of sample, so the choice is made
// once per state and not per pixel.
template <Filter F, bool Persp>
SampleFn pick_address(Address u, Address v) {
    if (u == Address::clamp) {
        return v == Address::clamp ? &sample<F, Address::clamp, Address::clamp, Persp>
                                   : &sample<F, Address::clamp, Address::wrap, Persp>;
    }
    return v == Address::clamp ? &sample<F, Address::wrap, Address::clamp, Persp>
                               : &sample<F, Address::wrap, Address::wrap, Persp>;
}

// ---- blending ----

// Source alpha over the destination (kernels.h): each channel round((s * a + d * (255 - a)) /
// 255). With AlphaMax the alpha channel is max(source alpha, destination alpha) instead.
template <bool AlphaMax>
void blend_src_alpha(const State&, const std::uint32_t* src, const std::uint8_t*, int count,
                     std::uint32_t* dst) {
    // The mask goes unread: choose_blend picks this routine only when no alpha test is left.
    const Kernels& k = kernels();
    (AlphaMax ? k.over_max : k.over)(src, count, dst);
}

// The same for the pixels that passed the alpha test alone: blended into a copy of the
// destination, which only they leave.
template <bool AlphaMax>
void blend_src_alpha_masked(const State&, const std::uint32_t* src, const std::uint8_t* keep, int count,
                            std::uint32_t* dst) {
    // Holds one chunk, so count must not exceed kChunk. The kernels know no mask and blend every
    // pixel, hence the copy.
    std::uint32_t blended[kChunk];
    std::memcpy(blended, dst, static_cast<std::size_t>(count) * 4);
    const Kernels& k = kernels();
    (AlphaMax ? k.over_max : k.over)(src, count, blended);
    for (int i = 0; i < count; ++i) {
        if (keep[i])
            dst[i] = blended[i];
    }
}

// The source by its alpha added to the destination (kernels.h): each channel min(255, d +
// round(s * a / 255)). With AlphaMax the alpha channel is max(source alpha, destination alpha).
template <bool AlphaMax>
void blend_add(const State&, const std::uint32_t* src, const std::uint8_t*, int count, std::uint32_t* dst) {
    // Chosen only without an alpha test; additive blending with one falls through to the generic
    // routine.
    const Kernels& k = kernels();
    (AlphaMax ? k.add_max : k.add)(src, count, dst);
}

// Replaces the destination, with or without the alpha test's mask. Without it the mask is not
// looked at, so the caller may leave it unfilled.
template <bool Mask>
void blend_copy(const State&, const std::uint32_t* src, const std::uint8_t* keep, int count,
                std::uint32_t* dst) {
    if constexpr (!Mask) {
        std::memcpy(dst, src, static_cast<std::size_t>(count) * 4);
    } else {
        for (int i = 0; i < count; ++i) {
            if (keep[i])
                dst[i] = src[i];
        }
    }
}

// Gives a blend factor as 0..255, with 255 standing for one. For the alpha channel the colour
// factors turn into the matching alpha ones.
inline std::uint32_t factor(Factor f, std::uint32_t s, std::uint32_t d, std::uint32_t sa, std::uint32_t da,
                            bool alpha) {
    switch (f) {
        case Factor::zero:
            return 0;
        case Factor::one:
            return 255;
        case Factor::src_color:
            return alpha ? sa : s;
        case Factor::inv_src_color:
            return 255 - (alpha ? sa : s);
        case Factor::src_alpha:
            return sa;
        case Factor::inv_src_alpha:
            return 255 - sa;
        case Factor::dest_alpha:
            return da;
        case Factor::inv_dest_alpha:
            return 255 - da;
        case Factor::dest_color:
            return alpha ? da : d;
        case Factor::inv_dest_color:
            return 255 - (alpha ? da : d);
        case Factor::src_alpha_sat:
            // For colour the lesser of source alpha and the room left in the destination: sa = 200
            // and da = 100 give min(200, 155) = 155. For alpha the factor is one.
            return alpha ? 255 : std::min(sa, 255 - da);
    }
    return 0;
}

inline std::uint32_t apply_op(BlendOp op, std::uint32_t s, std::uint32_t d, std::uint32_t fs,
                              std::uint32_t fd) {
    // Signed, because the subtractions can go below zero. The largest sum, 2 * 255 * 255 = 130050,
    // fits easily.
    const std::int32_t a = static_cast<std::int32_t>(s * fs), b = static_cast<std::int32_t>(d * fd);
    std::int32_t x;
    switch (op) {
        case BlendOp::add:
            x = a + b;
            break;
        case BlendOp::subtract:
            x = a - b;
            break;
        case BlendOp::rev_subtract:
            x = b - a;
            break;
        case BlendOp::min:
            // min and max compare the bare channels and ignore both factors, which is why
            // choose_blend need not look at the alpha factors when the alpha operation is max.
            return std::min(s, d);
        case BlendOp::max:
            return std::max(s, d);
        default:
            x = a + b;
            break;
    }
    // Negative differences end at 0 here, before the cast to unsigned would make them huge.
    if (x <= 0)
        return 0;
    // Rounds to nearest: 127 gives 0 and 128 gives 1. A sum of two products can come to 510, so it
    // is held to 255.
    const std::uint32_t r = (static_cast<std::uint32_t>(x) + 127) / 255;
    return r > 255 ? 255 : r;
}

// Every factor and operation, one pixel at a time: the rare combinations.
void blend_generic(const State& st, const std::uint32_t* src, const std::uint8_t* keep, int count,
                   std::uint32_t* dst) {
    // Without separate alpha the colour factors and operation serve the alpha channel as well.
    const Factor sa_f = st.separate_alpha ? st.src_alpha : st.src;
    const Factor da_f = st.separate_alpha ? st.dst_alpha : st.dst;
    const BlendOp a_op = st.separate_alpha ? st.op_alpha : st.op;
    for (int i = 0; i < count; ++i) {
        // A null mask means that every pixel is blended.
        if (keep && !keep[i])
            continue;
        const std::uint32_t s = src[i], d = dst[i];
        const std::uint32_t sa = s >> 24, da = d >> 24;
        std::uint32_t out = 0;
        for (int c = 0; c < 24; c += 8) {
            const std::uint32_t sc = (s >> c) & 0xFF, dc = (d >> c) & 0xFF;
            out |= apply_op(st.op, sc, dc, factor(st.src, sc, dc, sa, da, false),
                            factor(st.dst, sc, dc, sa, da, false))
                   << c;
        }
        // Alpha goes in as its own source and destination channel, after the loop has done the
        // three colour channels at bits 0, 8 and 16.
        out |= apply_op(a_op, sa, da, factor(sa_f, sa, da, sa, da, true), factor(da_f, sa, da, sa, da, true))
               << 24;
        dst[i] = out;
    }
}

void blend_generic_masked(const State& st, const std::uint32_t* src, const std::uint8_t* keep, int count,
                          std::uint32_t* dst) {
    blend_generic(st, src, keep, count, dst);
}

void blend_generic_plain(const State& st, const std::uint32_t* src, const std::uint8_t*, int count,
                         std::uint32_t* dst) {
    // Passes null in place of the caller's mask, which is not filled in when no alpha test runs.
    blend_generic(st, src, nullptr, count, dst);
}

}  // namespace

// Settles filter, address modes and perspective in one function pointer; any filter but linear is
// point sampling.
SampleFn choose_sampler(const Sampler& sampler, bool perspective) {
    if (sampler.filter == Filter::linear) {
        return perspective ? pick_address<Filter::linear, true>(sampler.address_u, sampler.address_v)
                           : pick_address<Filter::linear, false>(sampler.address_u, sampler.address_v);
    }
    return perspective ? pick_address<Filter::point, true>(sampler.address_u, sampler.address_v)
                       : pick_address<Filter::point, false>(sampler.address_u, sampler.address_v);
}

// Looks for a fast routine that gives the state's exact result and otherwise falls back to the
// generic one. When the alpha test is on, the routine returned must honour the mask, since nothing
// after it does.
BlendFn choose_blend(const State& st) {
    const bool mask = st.alpha_test;
    if (!st.blend)
        return mask ? &blend_copy<true> : &blend_copy<false>;
    // Separate alpha settings that equal the colour ones are the same as having none.
    const bool plain_alpha =
        !st.separate_alpha || (st.src_alpha == st.src && st.dst_alpha == st.dst && st.op_alpha == st.op);
    const bool max_alpha = st.separate_alpha && st.op_alpha == BlendOp::max;
    if (st.src == Factor::src_alpha && st.dst == Factor::inv_src_alpha && st.op == BlendOp::add) {
        if (plain_alpha)
            return mask ? &blend_src_alpha_masked<false> : &blend_src_alpha<false>;
        if (max_alpha)
            return mask ? &blend_src_alpha_masked<true> : &blend_src_alpha<true>;
    }
    // There is no masked form of this blend, so with an alpha test the state goes on to the
    // generic routine.
    if (st.src == Factor::src_alpha && st.dst == Factor::one && st.op == BlendOp::add && !mask) {
        if (plain_alpha)
            return &blend_add<false>;
        if (max_alpha)
            return &blend_add<true>;
    }
    // Source times one plus destination times zero is the source itself, so this blend is a copy.
    if (st.src == Factor::one && st.dst == Factor::zero && st.op == BlendOp::add && plain_alpha) {
        return mask ? &blend_copy<true> : &blend_copy<false>;
    }
    return mask ? &blend_generic_masked : &blend_generic_plain;
}

}  // namespace detail

namespace {

using detail::kChunk;
using detail::Span;

inline std::uint32_t channel(std::uint32_t c, int shift) {
    return (c >> shift) & 0xFF;
}

std::uint32_t combine_channel(Op op, std::uint32_t a, std::uint32_t b) {
    switch (op) {
        case Op::select1:
            return a;
        case Op::select2:
            return b;
        case Op::modulate:
            return mul255(a, b);
        case Op::modulate2x:
            // Held to 255 after doubling: a product of 100 gives 200, one of 200 gives 255.
            return std::min<std::uint32_t>(255, 2 * mul255(a, b));
        case Op::modulate4x:
            return std::min<std::uint32_t>(255, 4 * mul255(a, b));
        case Op::add:
            return std::min<std::uint32_t>(255, a + b);
        case Op::disable:
            return b;
    }
    return b;
}

// Returns the argument's whole array without copying. For Arg::current that is the very array
// run_stage writes.
const std::uint32_t* pick(Arg arg, const std::uint32_t* diffuse, const std::uint32_t* current,
                          const std::uint32_t* texture, const std::uint32_t* tfactor) {
    switch (arg) {
        case Arg::diffuse:
            return diffuse;
        case Arg::current:
            return current;
        case Arg::texture:
            return texture;
        case Arg::tfactor:
            return tfactor;
        case Arg::specular:
            return diffuse;  // specular colour is not carried; diffuse stands in
    }
    return current;
}

// One texture stage over a chunk, writing `current`.
void run_stage(const Stage& stage, const std::uint32_t* diffuse, const std::uint32_t* texture,
               const std::uint32_t* tfactor, int count, std::uint32_t* current) {
    // Some of these may be `current` itself. That works because each pixel's inputs are all read
    // before its result is stored, and no pixel reads another's.
    const std::uint32_t* c1 = pick(stage.color1, diffuse, current, texture, tfactor);
    const std::uint32_t* c2 = pick(stage.color2, diffuse, current, texture, tfactor);
    const std::uint32_t* a1 = pick(stage.alpha1, diffuse, current, texture, tfactor);
    const std::uint32_t* a2 = pick(stage.alpha2, diffuse, current, texture, tfactor);
    const Op aop = stage.alpha_op == Op::disable ? Op::select2 : stage.alpha_op;
    // A stage with its alpha operation disabled passes on the alpha that came into it.
    const bool alpha_from_current = stage.alpha_op == Op::disable;
    for (int i = 0; i < count; ++i) {
        std::uint32_t out = 0;
        for (int s = 0; s < 24; s += 8)
            out |= combine_channel(stage.color_op, channel(c1[i], s), channel(c2[i], s)) << s;
        const std::uint32_t a =
            alpha_from_current ? current[i] >> 24 : combine_channel(aop, a1[i] >> 24, a2[i] >> 24);
        current[i] = out | (a << 24);
    }
}

}  // namespace

namespace {

// Tells whether the colour is the same along the span, by exact comparison of the steps. It says
// nothing for a perspective span, where the values are still to be divided by rhw, so callers
// check that separately.
bool flat_diffuse(const Span& span) {
    return span.step[detail::kB] == 0 && span.step[detail::kG] == 0 && span.step[detail::kR] == 0 &&
           span.step[detail::kA] == 0;
}

// The diffuse colour at the span's start, each channel held to 0..255 and rounded.
std::uint32_t start_colour(const Span& span) {
    std::uint32_t colour = 0;
    for (int k = 0; k < 4; ++k) {
        // The four values go to bits 0, 8, 16 and 24 in the order of their index. Adding 0.5
        // before the cast rounds, so 127.6 becomes 128; the general path uses the same formula per
        // pixel, and a non-finite value counts as 0 in both.
        const double v = std::isfinite(span.start[k]) ? std::clamp(span.start[k], 0.0, 255.0) : 0.0;
        colour |= static_cast<std::uint32_t>(v + 0.5) << (8 * k);
    }
    return colour;
}

// A span of one diffuse colour in the plain state (see Compiled): the texture goes through one
// kernel into the row. Where the result replaces the pixels (no blending, or nothing but
// opaque texels under an opaque colour, which blend to themselves) the texels are written
// straight into the row; under white they are the result as they are.
void run_plain_span(const Compiled& cs, const Span& span, std::uint32_t* row, std::uint32_t colour) {
    // Needs no null check: a plain state has an image in sampler 0, and run_span sends only spans
    // without perspective here, hence the affine sampler.
    const Sampler& sampler = cs.state.sampler[0];
    const detail::SampleFn sample = cs.sample[0][0];
    const detail::Kernels& k = *cs.kernels;
    const bool white = colour == 0xFFFFFFFFu;
    // Opaque texels times an alpha of 255 stay opaque, and blending a source of alpha 255 yields
    // the source, with max alpha as well.
    const bool replace = !cs.over || (cs.opaque_texture && (colour >> 24) == 0xFF);
    // The texels are read into the row only when they are not the row's own memory.
    const bool into_row = !sampler.image->keep;
    std::uint32_t scratch[kChunk];
    // The chunks start at the span's start, as when it is drawn whole (the texel coordinates step
    // from there); of a span drawn in part only the pixels from the first one written on are
    // worked out.
    for (int done = span.first / kChunk * kChunk; done < span.count; done += kChunk) {
        // n still counts the skipped pixels, as the sampler expects, while m is the number really
        // drawn. With span.first = kChunk + 5 the first round has done = kChunk and skip = 5.
        const int n = std::min(kChunk, span.count - done);
        const int skip = std::max(0, span.first - done), m = n - skip;
        std::uint32_t* out = row + span.x + done + skip;
        if (replace && white) {
            // The sampler may hand back the texture's own memory instead of filling the buffer, so
            // the copy is left out only when the texels already lie in the row.
            const std::uint32_t* texels = sample(sampler, span, done, skip, n, into_row ? out : scratch);
            if (texels != out)
                std::memcpy(out, texels, static_cast<std::size_t>(m) * 4);
        } else if (replace) {
            k.modulate_by(sample(sampler, span, done, skip, n, scratch), colour, m, out);
        } else if (white) {
            (cs.over_max ? k.over_max : k.over)(sample(sampler, span, done, skip, n, scratch), m, out);
        } else {
            (cs.over_max ? k.modulate_over_max : k.modulate_over)(
                sample(sampler, span, done, skip, n, scratch), colour, m, out);
        }
    }
}

}  // namespace

// Every state: the stages one after the other over chunks of the span. Of a span drawn in part,
// only the pixels from the first one written on are worked out; each stage takes a pixel's value
// from its place in the span alone, except the texture fetch, which steps from the chunk's start.
void run_general_span(const Compiled& cs, const Span& span, std::uint32_t* row) {
    const State& st = cs.state;
    std::uint32_t diffuse[kChunk], sampled[2][kChunk], current[kChunk], tfactor[kChunk];
    std::uint8_t keep[kChunk];
    const bool persp = span.perspective;
    for (int done = span.first / kChunk * kChunk; done < span.count; done += kChunk) {
        // Nonzero in the first chunk at most; the later ones start behind span.first.
        const int skip = std::max(0, span.first - done);
        // Slot 0 of every local array stands for span pixel `at`. Unlike in run_plain_span, n
        // leaves the skipped pixels out.
        const int at = done + skip, n = std::min(kChunk, span.count - done) - skip;
        std::uint32_t* out = row + span.x + at;

        // Diffuse colour, Gouraud-interpolated; a flat colour is only written out where a later
        // stage reads it per pixel.
        const bool flat = !persp && flat_diffuse(span);
        const std::uint32_t flat_colour = flat ? start_colour(span) : 0;
        if (!flat) {
            for (int i = 0; i < n; ++i) {
                const int k = at + i;
                // With an rhw of 0 the quotient is infinite and the product infinite or NaN, which
                // the check below turns into 0.
                const double inv =
                    persp ? 1.0 / (span.start[detail::kRhw] + span.step[detail::kRhw] * k) : 1.0;
                std::uint32_t c = 0;
                for (int ch = 0; ch < 4; ++ch) {
                    double v = (span.start[ch] + span.step[ch] * k) * inv;
                    v = std::isfinite(v) ? std::clamp(v, 0.0, 255.0) : 0.0;
                    c |= static_cast<std::uint32_t>(v + 0.5) << (8 * ch);
                }
                diffuse[i] = c;
            }
        }
        const bool fast_flat = cs.fast_modulate && flat && st.sampler[0].image;
        // The fill is saved when the constant can go to the kernel directly and no second stage
        // reads the diffuse array. An alpha-only second stage reads nothing but `current` and its
        // texture.
        if (flat && (!fast_flat || (cs.stage_used[1] && !cs.alpha_only_stage1))) {
            std::fill_n(diffuse, n, flat_colour);
        }

        // Texture stages.
        const std::uint32_t* tex[2] = {sampled[0], sampled[1]};
        for (int s = 0; s < 2; ++s) {
            if (!cs.texture_used[s])
                continue;
            if (st.sampler[s].image) {
                // The sampler counts from the chunk's start, so it gets skip + n. It may return a
                // pointer into the image, so tex[s] is for reading only.
                tex[s] = cs.sample[s][persp ? 1 : 0](st.sampler[s], span, done, skip, skip + n, sampled[s]);
            } else {
                // A missing texture reads as opaque white, which leaves the other factor of a
                // modulate unchanged.
                std::fill_n(sampled[s], n, 0xFFFFFFFFu);
            }
        }
        // Points at the latest result, wherever it lies: the diffuse array, the texels or
        // `current`. Only `current` may be changed in place.
        const std::uint32_t* colour = current;
        if (cs.fast_modulate) {
            if (!st.sampler[0].image) {
                // White times the diffuse colour is the diffuse colour.
                colour = diffuse;
            } else if (fast_flat && flat_colour == 0xFFFFFFFFu) {
                colour = tex[0];  // x white changes nothing
            } else if (fast_flat) {
                cs.kernels->modulate_by(tex[0], flat_colour, n, current);
            } else {
                cs.kernels->modulate(tex[0], diffuse, n, current);
            }
        } else {
            // The first stage sees the diffuse colour as its current value, and with that stage
            // disabled it is also the result.
            std::copy_n(diffuse, n, current);
            if (cs.stage_used[0]) {
                std::fill_n(tfactor, n, st.tfactor);
                run_stage(st.stage[0], diffuse, tex[0], tfactor, n, current);
            }
        }
        // The second stage and the fog work in place on `current`, so a result that lies
        // elsewhere, perhaps in the texture's own memory, is copied over first.
        if ((cs.stage_used[1] || st.fog) && colour != current) {
            std::copy_n(colour, n, current);
            colour = current;
        }
        if (cs.stage_used[1]) {
            if (cs.alpha_only_stage1) {
                for (int i = 0; i < n; ++i) {
                    // The colour passes through and only the alphas are multiplied.
                    current[i] =
                        (current[i] & 0x00FFFFFF) | (mul255(current[i] >> 24, tex[1][i] >> 24) << 24);
                }
            } else {
                // Filled here as well, because the fast path for the first stage never fills it.
                std::fill_n(tfactor, n, st.tfactor);
                run_stage(st.stage[1], diffuse, tex[1], tfactor, n, current);
            }
        }

        // Fog: f = e^(-density * depth) (or its square form, or linear between start and end);
        // colour = f * colour + (1 - f) * fog colour, alpha kept.
        if (st.fog) {
            for (int i = 0; i < n; ++i) {
                const double depth = span.start[detail::kFog] + span.step[detail::kFog] * (at + i);
                const double dd = static_cast<double>(st.fog_density) * depth;
                // In linear mode with start 10 and end 20, a depth of 15 gives f = 0.5. Equal
                // start and end would divide by zero and give 1 instead, which means no fog.
                double f = st.fog_mode == FogMode::exp    ? std::exp(-dd)
                           : st.fog_mode == FogMode::exp2 ? std::exp(-dd * dd)
                           : st.fog_end != st.fog_start
                               ? (st.fog_end - depth) / (double(st.fog_end) - st.fog_start)
                               : 1.0;
                // A non-finite factor becomes 0, so the pixel takes the fog colour entirely.
                f = std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
                // A factor of 0.5 becomes 128. A channel of 255 over a fog channel of 0 then gives
                // (255 * 128 + 127) / 255 = 128.
                const std::uint32_t f8 = static_cast<std::uint32_t>(f * 255.0 + 0.5);
                std::uint32_t c = current[i] & 0xFF000000;
                for (int s = 0; s < 24; s += 8) {
                    const std::uint32_t x =
                        channel(current[i], s) * f8 + channel(st.fog_color, s) * (255 - f8);
                    c |= ((x + 127) / 255) << s;
                }
                current[i] = c;
            }
        }

        if (st.alpha_test) {
            const std::uint32_t ref = st.alpha_ref;
            for (int i = 0; i < n; ++i) {
                // Tests the alpha left by the stages; fog has not altered it.
                const std::uint32_t a = colour[i] >> 24;
                bool pass = false;
                switch (st.alpha_func) {
                    case Compare::never:
                        pass = false;
                        break;
                    case Compare::less:
                        pass = a < ref;
                        break;
                    case Compare::equal:
                        pass = a == ref;
                        break;
                    case Compare::less_equal:
                        pass = a <= ref;
                        break;
                    case Compare::greater:
                        pass = a > ref;
                        break;
                    case Compare::not_equal:
                        pass = a != ref;
                        break;
                    case Compare::greater_equal:
                        pass = a >= ref;
                        break;
                    case Compare::always:
                        pass = true;
                        break;
                }
                keep[i] = pass ? 1 : 0;
            }
        }
        // The mask is filled only when the alpha test is on. cs.blend was chosen by the same flag,
        // so a routine that reads the mask never meets an unfilled one.
        cs.blend(st, colour, keep, n, out);
    }
}

// The state's part of the plain test was settled in compile; perspective and a flat colour depend
// on the span and are checked for each one.
void run_span(const Compiled& cs, const Span& span, std::uint32_t* row) {
    if (cs.plain && !span.perspective && flat_diffuse(span)) {
        run_plain_span(cs, span, row, start_colour(span));
        return;
    }
    run_general_span(cs, span, row);
}

// Works on its own copy of the state, since it drops unusable images and needless alpha tests from
// it. The order matters: the routines are chosen from the simplified state, and the flags from the
// routines.
std::shared_ptr<const Compiled> compile(const State& state) {
    auto c = std::make_shared<Compiled>();
    c->state = state;
    State& st = c->state;
    auto uses_texture = [](const Stage& s) {
        return (s.color_op != Op::disable && (s.color1 == Arg::texture || s.color2 == Arg::texture)) ||
               (s.alpha_op != Op::disable && (s.alpha1 == Arg::texture || s.alpha2 == Arg::texture));
    };
    c->stage_used[0] = st.stage[0].color_op != Op::disable;
    // The first disabled stage ends the chain, so the second counts only when the first is in use.
    c->stage_used[1] = c->stage_used[0] && st.stage[1].color_op != Op::disable;
    for (int s = 0; s < 2; ++s) {
        c->texture_used[s] = c->stage_used[s] && uses_texture(st.stage[s]);
        // The samplers divide by the size and read texels without checking, so an empty image is
        // removed here. The stage then treats its texture as white.
        if (st.sampler[s].image && (st.sampler[s].image->width <= 0 || st.sampler[s].image->height <= 0 ||
                                    !st.sampler[s].image->texels)) {
            st.sampler[s].image.reset();
        }
        if (st.sampler[s].image) {
            // Both variants are stored because perspective is a property of each span, not of the
            // state.
            c->sample[s][0] = detail::choose_sampler(st.sampler[s], false);
            c->sample[s][1] = detail::choose_sampler(st.sampler[s], true);
        }
    }
    const Stage& s0 = st.stage[0];
    // Texture times diffuse for colour and alpha, with the arguments in either order, since the
    // product is the same.
    c->fast_modulate = s0.color_op == Op::modulate && s0.alpha_op == Op::modulate &&
                       ((s0.color1 == Arg::texture && s0.color2 == Arg::diffuse) ||
                        (s0.color1 == Arg::diffuse && s0.color2 == Arg::texture)) &&
                       ((s0.alpha1 == Arg::texture && s0.alpha2 == Arg::diffuse) ||
                        (s0.alpha1 == Arg::diffuse && s0.alpha2 == Arg::texture));
    if (c->fast_modulate)
        c->texture_used[0] = true;
    const Stage& s1 = st.stage[1];
    // Describes the stage's settings alone and can be true for a stage that is not in use, so it
    // has to be read together with stage_used[1].
    c->alpha_only_stage1 = s1.color_op == Op::select2 && s1.color2 == Arg::current &&
                           s1.alpha_op == Op::modulate &&
                           ((s1.alpha1 == Arg::current && s1.alpha2 == Arg::texture) ||
                            (s1.alpha1 == Arg::texture && s1.alpha2 == Arg::current));
    if (c->alpha_only_stage1 && c->stage_used[1])
        c->texture_used[1] = true;
    // Alpha test "greater than 0" before source-alpha blending changes nothing: a pixel of alpha 0
    // blends to the destination exactly. Dropping it keeps the fast blend routines.
    if (st.alpha_test && st.alpha_func == Compare::greater && st.alpha_ref == 0 && st.blend &&
        st.src == Factor::src_alpha && st.dst == Factor::inv_src_alpha && st.op == BlendOp::add &&
        (!st.separate_alpha || st.op_alpha == BlendOp::max ||
         (st.src_alpha == st.src && st.dst_alpha == st.dst && st.op_alpha == st.op))) {
        // Separate alpha is allowed only where a source alpha of 0 keeps the destination's alpha
        // too: max(0, da) is da, and settings equal to the colour ones keep it whole. Other alpha
        // operations could change it, so they keep their test.
        st.alpha_test = false;
    }
    if (st.alpha_test && st.alpha_func == Compare::always)
        st.alpha_test = false;
    // Must follow the two steps that may clear alpha_test, or a masked routine would be picked
    // without need.
    c->blend = detail::choose_blend(st);
    c->kernels = &detail::kernels();
    // The flags are read off the chosen routine itself, so the plain path cannot disagree with
    // what choose_blend decided.
    const bool copy = c->blend == &detail::blend_copy<false>;
    c->over_max = c->blend == &detail::blend_src_alpha<true>;
    c->over = c->over_max || c->blend == &detail::blend_src_alpha<false>;
    // All that run_plain_span leaves out has to be absent: a second stage, fog, an alpha test, and
    // every blend but copying and source alpha over the destination.
    c->plain = c->fast_modulate && st.sampler[0].image && !c->stage_used[1] && !st.fog && !st.alpha_test &&
               (copy || c->over);
    c->opaque_texture = st.sampler[0].image && st.sampler[0].image->opaque;
    return c;
}

}  // namespace platform::raster
