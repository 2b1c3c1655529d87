#pragma once
// Internal to the operations: plain assign rows for the pairs of different pixel sizes that
// images are most often converted between: 32-bit colour to 5-6-5 and to 24-bit, and 5-6-5 to
// 32-bit colour.
//
// Each gives exactly what assign_value gives, pixel by pixel. The general row loads and stores
// one pixel at a time through the format's byte layout, and a pixel of another size stops the
// compiler from vectorising it; these rows move eight (or four) pixels per SSE2 register, and
// read the destination only where its x bits are kept. The channel tables are reproduced by
// arithmetic that is checked against them at compile time.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/imaging/assign16.h"
#include "base/imaging/pel_format.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#endif

namespace ostra::g::detail {

template <class S>
inline constexpr bool is_32bit_colour = std::is_same_v<S, Rgba8888> || std::is_same_v<S, Rgbx8888>;

// Whether the plain assign of (D, S) has a row routine here.
template <class D, class S>
inline constexpr bool has_assign_rows = (std::is_same_v<D, Rgb565> && is_32bit_colour<S>) ||
                                        (std::is_same_v<D, Rgb888> && is_32bit_colour<S>) ||
                                        (is_32bit_colour<D> && std::is_same_v<S, Rgb565>);

// A channel table of N to K bits as (v * multiplier + offset) >> shift, every intermediate value
// inside 16 bits. The constants were found by search and are checked entry by entry here.
struct ChannelScale16 {
    std::uint32_t multiplier = 0, offset = 0;
    int shift = 0;
};
template <int N, int K>
constexpr bool reproduces_table(ChannelScale16 s) {
    for (std::uint32_t v = 0; v < (1u << N); ++v) {
        const std::uint32_t x = v * s.multiplier + s.offset;
        if (x > 0xFFFF || (x >> s.shift) != channel_table<N, K>[v])
            return false;
    }
    return true;
}
template <int N, int K>
constexpr ChannelScale16 channel_scale16() {
    static_assert((N == 5 || N == 6) && K == 8, "no 16-bit constants for this channel table");
    constexpr ChannelScale16 s = N == 5 ? ChannelScale16{527, 23, 6} : ChannelScale16{259, 33, 6};
    static_assert(reproduces_table<N, K>(s));
    return s;
}

// A channel table of N to K bits as the high half of (v + offset) * multiplier, v in the low
// bits of a 16-bit lane, checked entry by entry.
template <int N, int K>
constexpr bool reproduces_table_high(HighMultiply m) {
    for (std::uint32_t v = 0; v < (1u << N); ++v)
        if (((v + m.offset) * m.multiplier) >> 16 != channel_table<N, K>[v])
            return false;
    return m.multiplier < 0x10000;
}

// 8-bit channels to 5-6-5 in 16-bit lanes, each 32-bit pixel read as its two halves: blue and
// red (the low bytes of the halves) by one high-half multiply, green (the high byte of the low
// half) by another, the alpha byte beside it multiplied by 0; then blue + red * 2048 + green * 32
// in 32 bits.
struct RedBlueGreen565 {
    static constexpr HighMultiply five{4, 7971};
    static constexpr HighMultiply six{2, 16192};
    static_assert(reproduces_table_high<8, 5>(five) && reproduces_table_high<8, 6>(six));
    std::uint32_t red_blue_offset = five.offset * 0x10001u;
    std::uint32_t red_blue_multiplier = five.multiplier * 0x10001u;
    std::uint32_t green_offset = six.offset;
    std::uint32_t green_multiplier = six.multiplier;
    std::uint32_t place = 1u | (2048u << 16);
};

#if defined(__SSE2__)

// Eight N-bit channel values in 16-bit lanes converted to K bits by the channel table.
template <int N, int K>
inline __m128i scale_channels(__m128i v) {
    constexpr ChannelScale16 s = channel_scale16<N, K>();
    const __m128i product = _mm_mullo_epi16(v, _mm_set1_epi16(static_cast<short>(s.multiplier)));
    return _mm_srli_epi16(_mm_add_epi16(product, _mm_set1_epi16(static_cast<short>(s.offset))), s.shift);
}

// Pixels c to w of a row, as far as whole registers go; returns the first pixel left over.
template <class D, class S>
inline std::int32_t assign_row_vector(std::uint8_t* d, const std::uint8_t* s, std::int32_t c,
                                      std::int32_t w) {
    if constexpr (std::is_same_v<D, Rgb565>) {
        const RedBlueGreen565 k;
        const __m128i red_blue_offset = _mm_set1_epi32(static_cast<int>(k.red_blue_offset));
        const __m128i red_blue_multiplier = _mm_set1_epi32(static_cast<int>(k.red_blue_multiplier));
        const __m128i green_offset = _mm_set1_epi32(static_cast<int>(k.green_offset));
        const __m128i green_multiplier = _mm_set1_epi32(static_cast<int>(k.green_multiplier));
        const __m128i place = _mm_set1_epi32(static_cast<int>(k.place));
        auto convert = [&](__m128i x) {
            const __m128i red_blue =
                _mm_mulhi_epu16(_mm_add_epi16(_mm_and_si128(x, _mm_set1_epi32(0x00FF00FF)), red_blue_offset),
                                red_blue_multiplier);
            const __m128i green =
                _mm_mulhi_epu16(_mm_add_epi16(_mm_srli_epi16(x, 8), green_offset), green_multiplier);
            const __m128i v = _mm_add_epi32(_mm_madd_epi16(red_blue, place), _mm_slli_epi32(green, 5));
            // Sign-extended from 16 bits, so that the signed pack keeps every bit.
            return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
        };
        for (; c + 8 <= w; c += 8) {
            const __m128i a =
                convert(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + std::ptrdiff_t(c) * 4)));
            const __m128i b =
                convert(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + std::ptrdiff_t(c) * 4 + 16)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + std::ptrdiff_t(c) * 2), _mm_packs_epi32(a, b));
        }
    } else if constexpr (std::is_same_v<D, Rgb888>) {
        // Four pixels to twelve bytes: the top byte of each dropped within the 64-bit halves, then
        // the upper half's six bytes moved down beside the lower half's.
        const __m128i first = _mm_set1_epi64x(0x0000000000FFFFFF);
        const __m128i second = _mm_set1_epi64x(0x0000FFFFFF000000);
        const __m128i low_half = _mm_set_epi64x(0, -1);
        for (; c + 4 <= w; c += 4) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + std::ptrdiff_t(c) * 4));
            const __m128i pairs =
                _mm_or_si128(_mm_and_si128(x, first), _mm_and_si128(_mm_srli_epi64(x, 8), second));
            const __m128i packed =
                _mm_or_si128(_mm_and_si128(pairs, low_half), _mm_slli_si128(_mm_srli_si128(pairs, 8), 6));
            std::uint8_t* out = d + std::ptrdiff_t(c) * 3;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
            const auto tail = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 8)));
            std::memcpy(out + 8, &tail, 4);
        }
    } else {
        const __m128i top = _mm_set1_epi16(static_cast<short>(D::has_alpha ? 0xFF00 : 0));
        const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
        for (; c + 8 <= w; c += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + std::ptrdiff_t(c) * 2));
            const __m128i red = scale_channels<5, 8>(_mm_srli_epi16(v, 11));
            const __m128i green =
                scale_channels<6, 8>(_mm_and_si128(_mm_srli_epi16(v, 5), _mm_set1_epi16(0x3F)));
            const __m128i blue = scale_channels<5, 8>(_mm_and_si128(v, _mm_set1_epi16(0x1F)));
            const __m128i blue_green = _mm_or_si128(blue, _mm_slli_epi16(green, 8));
            const __m128i red_top = _mm_or_si128(red, top);
            __m128i lo = _mm_unpacklo_epi16(blue_green, red_top);
            __m128i hi = _mm_unpackhi_epi16(blue_green, red_top);
            auto* out = reinterpret_cast<__m128i*>(d + std::ptrdiff_t(c) * 4);
            if constexpr (D::x_mask != 0) {
                // The x byte of every destination pixel stays.
                lo = _mm_or_si128(lo, _mm_andnot_si128(colour, _mm_loadu_si128(out)));
                hi = _mm_or_si128(hi, _mm_andnot_si128(colour, _mm_loadu_si128(out + 1)));
            }
            _mm_storeu_si128(out, lo);
            _mm_storeu_si128(out + 1, hi);
        }
    }
    return c;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define OSTRA_G_AVX2_ROWS 1

// The same rows sixteen (or eight) pixels at a time, for processors with AVX2; picked at run time,
// since the build targets baseline x86-64.
inline bool cpu_has_avx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// The rows of a pair of 16-bit formats (assign16.h) compiled for AVX2: sixteen pixels per
// register where the baseline build has eight.
template <class D, class S, bool Keyed, class Rows>
__attribute__((target("avx2"), flatten)) void assign_rows16_avx2(const Rows& rows, std::uint32_t key) {
    assign_rows16<D, S, Keyed>(rows, key);
}

template <int N, int K>
__attribute__((target("avx2"))) inline __m256i scale_channels_avx2(__m256i v) {
    constexpr ChannelScale16 s = channel_scale16<N, K>();
    const __m256i product = _mm256_mullo_epi16(v, _mm256_set1_epi16(static_cast<short>(s.multiplier)));
    return _mm256_srli_epi16(_mm256_add_epi16(product, _mm256_set1_epi16(static_cast<short>(s.offset))),
                             s.shift);
}

// Eight 32-bit colour pixels as 5-6-5 values in 32-bit lanes (see RedBlueGreen565).
__attribute__((target("avx2"))) inline __m256i to_565_avx2(__m256i x) {
    constexpr RedBlueGreen565 k;
    const __m256i red_blue =
        _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_and_si256(x, _mm256_set1_epi32(0x00FF00FF)),
                                            _mm256_set1_epi32(static_cast<int>(k.red_blue_offset))),
                           _mm256_set1_epi32(static_cast<int>(k.red_blue_multiplier)));
    const __m256i green = _mm256_mulhi_epu16(
        _mm256_add_epi16(_mm256_srli_epi16(x, 8), _mm256_set1_epi32(static_cast<int>(k.green_offset))),
        _mm256_set1_epi32(static_cast<int>(k.green_multiplier)));
    return _mm256_add_epi32(_mm256_madd_epi16(red_blue, _mm256_set1_epi32(static_cast<int>(k.place))),
                            _mm256_slli_epi32(green, 5));
}

template <class D, class S>
__attribute__((target("avx2"))) std::int32_t assign_row_avx2(std::uint8_t* d, const std::uint8_t* s,
                                                             std::int32_t w) {
    std::int32_t c = 0;
    if constexpr (std::is_same_v<D, Rgb565>) {
        for (; c + 16 <= w; c += 16) {
            const __m256i a =
                to_565_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + std::ptrdiff_t(c) * 4)));
            const __m256i b = to_565_avx2(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + std::ptrdiff_t(c) * 4 + 32)));
            // The pack works within 128-bit halves: pixels 0-3, 8-11, 4-7, 12-15; put right here.
            const __m256i out = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + std::ptrdiff_t(c) * 2), out);
        }
    } else if constexpr (std::is_same_v<D, Rgb888>) {
        // In each 128-bit half the three colour bytes of its four pixels move to the front; the
        // two groups of twelve bytes are then joined.
        const __m256i gather = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1,
                                                2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
        for (; c + 8 <= w; c += 8) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + std::ptrdiff_t(c) * 4));
            const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(x, gather), join);
            std::uint8_t* out = d + std::ptrdiff_t(c) * 3;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(packed, 1));
        }
    } else {
        const __m256i top = _mm256_set1_epi16(static_cast<short>(D::has_alpha ? 0xFF00 : 0));
        const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
        for (; c + 16 <= w; c += 16) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + std::ptrdiff_t(c) * 2));
            const __m256i red = scale_channels_avx2<5, 8>(_mm256_srli_epi16(v, 11));
            const __m256i green =
                scale_channels_avx2<6, 8>(_mm256_and_si256(_mm256_srli_epi16(v, 5), _mm256_set1_epi16(0x3F)));
            const __m256i blue = scale_channels_avx2<5, 8>(_mm256_and_si256(v, _mm256_set1_epi16(0x1F)));
            const __m256i blue_green = _mm256_or_si256(blue, _mm256_slli_epi16(green, 8));
            const __m256i red_top = _mm256_or_si256(red, top);
            // The unpacks work within 128-bit halves: pixels 0-3 and 8-11, 4-7 and 12-15.
            const __m256i lo = _mm256_unpacklo_epi16(blue_green, red_top);
            const __m256i hi = _mm256_unpackhi_epi16(blue_green, red_top);
            __m256i first = _mm256_permute2x128_si256(lo, hi, 0x20);
            __m256i second = _mm256_permute2x128_si256(lo, hi, 0x31);
            auto* out = reinterpret_cast<__m256i*>(d + std::ptrdiff_t(c) * 4);
            if constexpr (D::x_mask != 0) {
                first = _mm256_or_si256(first, _mm256_andnot_si256(colour, _mm256_loadu_si256(out)));
                second = _mm256_or_si256(second, _mm256_andnot_si256(colour, _mm256_loadu_si256(out + 1)));
            }
            _mm256_storeu_si256(out, first);
            _mm256_storeu_si256(out + 1, second);
        }
    }
    return c;
}
#endif

#endif

// The plain assign rows of (D, S), one of the pairs of has_assign_rows.
template <class D, class S, class Rows>
inline void assign_rows(const Rows& rows) {
    static_assert(has_assign_rows<D, S>);
    const std::int32_t width = rows.width, height = rows.height;
    for (std::int32_t r = 0; r < height; ++r) {
        std::uint8_t* d = rows.dst + r * rows.dst_pitch;
        const std::uint8_t* s = rows.src + r * rows.src_pitch;
        std::int32_t c = 0;
#if defined(__SSE2__)
#if defined(OSTRA_G_AVX2_ROWS)
        if (cpu_has_avx2())
            c = assign_row_avx2<D, S>(d, s, width);
#endif
        c = assign_row_vector<D, S>(d, s, c, width);
#endif
        for (; c < width; ++c) {
            std::uint8_t* dp = d + std::ptrdiff_t(c) * D::size;
            const std::uint32_t old = D::x_mask != 0 ? D::load(dp) : 0;
            D::store(dp, assign_value<D, S>(old, S::load(s + std::ptrdiff_t(c) * S::size)));
        }
    }
}

}  // namespace ostra::g::detail
