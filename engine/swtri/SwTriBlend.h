// Internal to the rasterizer: the translucent write into 32-bit ARGB, shared by the textured
// routines of the 0x8888 block.
//
// The write composites a source colour, already weighted by its write alpha w (0-239), over a
// destination pixel with alpha da, and stores the result with its own alpha and straight
// colour:
//     k = 256 - w,  g = 256 - (((256 - da) * k) >> 8)      (g is the result alpha plus one)
//     channel = min((((D * da) >> 8) * k + P * 256) / g, 255),  alpha byte g - 1,
// and a pixel whose g is 0 is written as 0. The quotient is an unsigned truncating division of
// a numerator below 2^17 by g (1-256); it is taken here without dividing:
//  - over an opaque destination (da = 255) with w of 1 or more, g is 256 and the quotient is a
//    shift;
//  - otherwise by a multiply with ceil(2^24 / g). Limiting the numerator to 256 * g - 1 first
//    gives the same result once the quotient is limited to 255, and below that bound the
//    product is exact: for n < 256 g the error n * (ceil(2^24 / g) * g - 2^24) stays under 2^24,
//    and the product itself stays under 2^32.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace swtri {

// ceil(2^24 / g) for g = 1 to 256; entry 0 is unused.
inline constexpr std::array<uint32_t, 257> kBlendReciprocal = [] {
    std::array<uint32_t, 257> table{};
    for (uint32_t g = 1; g <= 256; ++g)
        table[g] = ((uint32_t{1} << 24) + g - 1) / g;
    return table;
}();

// The translucent write of source s (0x??RRGGBB, each channel already weighted by w; the top
// byte is ignored) with write alpha w (0-239) over the destination pixel d.
inline uint32_t BlendArgb(uint32_t d, uint32_t s, uint32_t w) {
    const uint32_t da = d >> 24;
    const uint32_t k = 256 - w;
    if (da == 255 && w != 0) {
        // g = 256: the quotient of each channel is its numerator shifted right by 8, and P * 256
        // passes the shift whole.
        auto mix = [&](int shift) {
            const uint32_t kept = ((((d >> shift) & 0xFF) * 255) >> 8) * k;
            return std::min<uint32_t>((kept >> 8) + ((s >> shift) & 0xFF), 255);
        };
        return 0xFF000000u | (mix(16) << 16) | (mix(8) << 8) | mix(0);
    }
    const uint32_t g = 256 - (((256 - da) * k) >> 8);
    if (g == 0)
        return 0;
    const uint32_t reciprocal = kBlendReciprocal[g];
    const uint32_t limit = 256 * g - 1;
    auto mix = [&](int shift) {
        const uint32_t n = ((((d >> shift) & 0xFF) * da) >> 8) * k + ((s >> shift) & 0xFF) * 256;
        return (std::min(n, limit) * reciprocal) >> 24;
    };
    return ((g - 1) << 24) | (mix(16) << 16) | (mix(8) << 8) | mix(0);
}

#if defined(__SSE2__)

// BlendArgb of four pixels at once: lane i of the result is BlendArgb(d[i], s[i], w[i]), w in
// 32-bit lanes. Over four opaque destinations with w of 1 or more the quotients are shifts, in
// 16-bit lanes. Elsewhere each numerator, limited to 256 * g - 1 as above, is divided in single
// precision: numerator and g are exact there, the division is correctly rounded, and a quotient
// below 256 that is not whole lies at least 1/256 below the next whole number, far more than
// the rounding moves it, so truncating gives the integer quotient.
inline __m128i BlendArgb4(__m128i d, __m128i s, __m128i w) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i k = _mm_sub_epi32(_mm_set1_epi32(256), w);
    const __m128i da = _mm_srli_epi32(d, 24);
    // k of each pixel in the four 16-bit lanes of its channels.
    const __m128i k16 = _mm_packs_epi32(k, k);
    const __m128i kPairs = _mm_unpacklo_epi16(k16, k16);
    const __m128i kLo = _mm_unpacklo_epi32(kPairs, kPairs);
    const __m128i kHi = _mm_unpackhi_epi32(kPairs, kPairs);
    const __m128i dLo = _mm_unpacklo_epi8(d, zero);
    const __m128i dHi = _mm_unpackhi_epi8(d, zero);
    const __m128i sLo = _mm_unpacklo_epi8(s, zero);
    const __m128i sHi = _mm_unpackhi_epi8(s, zero);

    const __m128i opaqueDestination = _mm_cmpeq_epi32(da, _mm_set1_epi32(255));
    const __m128i noWeight = _mm_cmpeq_epi32(w, zero);
    if (_mm_movemask_epi8(_mm_andnot_si128(noWeight, opaqueDestination)) == 0xFFFF) {
        const __m128i c255 = _mm_set1_epi16(255);
        auto half = [&](__m128i dc, __m128i sc, __m128i kc) {
            const __m128i kept = _mm_srli_epi16(_mm_mullo_epi16(dc, c255), 8);
            return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(kept, kc), 8), sc);
        };
        // The unsigned saturation of the pack is the limit to 255.
        const __m128i colour = _mm_packus_epi16(half(dLo, sLo, kLo), half(dHi, sHi, kHi));
        return _mm_or_si128(colour, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
    }

    // g = 256 - (((256 - da) * k) >> 8); the product reaches 65536, so it is taken in 32 bits.
    const __m128i g = _mm_sub_epi32(
        _mm_set1_epi32(256), _mm_srli_epi32(_mm_madd_epi16(_mm_sub_epi32(_mm_set1_epi32(256), da), k), 8));
    const __m128i noAlpha = _mm_cmpeq_epi32(g, zero);
    const __m128i limit = _mm_sub_epi32(_mm_slli_epi32(g, 8), _mm_set1_epi32(1));
    const __m128 divisor = _mm_cvtepi32_ps(_mm_or_si128(g, _mm_and_si128(noAlpha, _mm_set1_epi32(1))));
    // ((D * da) >> 8) * k per channel, da repeated over each pixel's channels.
    auto kept = [&](__m128i dc, __m128i kc) {
        const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(dc, 0xFF), 0xFF);
        return _mm_mullo_epi16(_mm_srli_epi16(_mm_mullo_epi16(dc, alpha), 8), kc);
    };
    const __m128i keptLo = kept(dLo, kLo);
    const __m128i keptHi = kept(dHi, kHi);
    // The four channel quotients of one pixel, in 32-bit lanes.
    auto quotients = [&](__m128i kept16, __m128i s16, __m128i pixelLimit, __m128 pixelDivisor) {
        __m128i n = _mm_add_epi32(kept16, _mm_slli_epi32(s16, 8));
        const __m128i over = _mm_cmpgt_epi32(n, pixelLimit);
        n = _mm_or_si128(_mm_and_si128(over, pixelLimit), _mm_andnot_si128(over, n));
        return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(n), pixelDivisor));
    };
    const __m128i q0 = quotients(_mm_unpacklo_epi16(keptLo, zero), _mm_unpacklo_epi16(sLo, zero),
                                 _mm_shuffle_epi32(limit, 0x00), _mm_shuffle_ps(divisor, divisor, 0x00));
    const __m128i q1 = quotients(_mm_unpackhi_epi16(keptLo, zero), _mm_unpackhi_epi16(sLo, zero),
                                 _mm_shuffle_epi32(limit, 0x55), _mm_shuffle_ps(divisor, divisor, 0x55));
    const __m128i q2 = quotients(_mm_unpacklo_epi16(keptHi, zero), _mm_unpacklo_epi16(sHi, zero),
                                 _mm_shuffle_epi32(limit, 0xAA), _mm_shuffle_ps(divisor, divisor, 0xAA));
    const __m128i q3 = quotients(_mm_unpackhi_epi16(keptHi, zero), _mm_unpackhi_epi16(sHi, zero),
                                 _mm_shuffle_epi32(limit, 0xFF), _mm_shuffle_ps(divisor, divisor, 0xFF));
    const __m128i colour = _mm_and_si128(_mm_packus_epi16(_mm_packs_epi32(q0, q1), _mm_packs_epi32(q2, q3)),
                                         _mm_set1_epi32(0x00FFFFFF));
    const __m128i alpha = _mm_slli_epi32(_mm_sub_epi32(g, _mm_set1_epi32(1)), 24);
    return _mm_andnot_si128(noAlpha, _mm_or_si128(colour, alpha));
}

#endif

}  // namespace swtri
