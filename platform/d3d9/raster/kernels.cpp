// The pixel kernels for SSE2 and for AVX2: the two vector types the bodies in kernels.inl are
// written over, and the choice between them. The AVX2 functions carry the target attribute, so
// the library builds for every x86-64 processor and runs them only where cpuid has AVX2.
#include "platform/d3d9/raster/kernels.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace platform::raster::detail {

namespace sse2 {

#define RASTER_KERNEL

struct V {
    using T = __m128i;
    static constexpr int kPixels = 4;

    static T load(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(std::uint32_t* p, T x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }
    // The first n pixels (0 < n < kPixels); the rest read as 0 and are never written.
    static T load_part(const std::uint32_t* p, int n) {
        // Goes through a zeroed local array so that nothing past p + n is read, even when the run
        // ends at the edge of its memory.
        std::uint32_t part[kPixels] = {};
        std::memcpy(part, p, static_cast<std::size_t>(n) * 4);
        return load(part);
    }
    static void store_part(std::uint32_t* p, T x, int n) {
        // The whole register lands in the local array and only n pixels are copied on, leaving the
        // destination behind them untouched.
        std::uint32_t part[kPixels];
        store(part, x);
        std::memcpy(p, part, static_cast<std::size_t>(n) * 4);
    }
    static T zero() { return _mm_setzero_si128(); }
    static T set16(std::uint16_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
    static T set32(std::uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
    // With zero as b this widens the channels of the lower two pixels to 16 bits; unpackhi8 does
    // the upper two.
    static T unpacklo8(T a, T b) { return _mm_unpacklo_epi8(a, b); }
    static T unpackhi8(T a, T b) { return _mm_unpackhi_epi8(a, b); }
    // Saturates from signed 16 bits: a lane above 255 gives 255, but one of 0x8000 or more counts
    // as negative and gives 0.
    static T pack16(T lo, T hi) { return _mm_packus_epi16(lo, hi); }
    static T add16(T a, T b) { return _mm_add_epi16(a, b); }
    static T sub16(T a, T b) { return _mm_sub_epi16(a, b); }
    static T mullo16(T a, T b) { return _mm_mullo_epi16(a, b); }
    // The upper 16 bits of the unsigned 32-bit product; mullo16 gives the lower 16.
    static T mulhi16(T a, T b) { return _mm_mulhi_epu16(a, b); }
    // 0xFF picks word 3 four times in each half. On unpacked pixels word 3 is alpha, so every
    // channel's lane gets its own pixel's alpha.
    static T alpha16(T x) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xFF), 0xFF); }
    static T max8(T a, T b) { return _mm_max_epu8(a, b); }
    static T adds8(T a, T b) { return _mm_adds_epu8(a, b); }
    static T bit_and(T a, T b) { return _mm_and_si128(a, b); }
    static T bit_or(T a, T b) { return _mm_or_si128(a, b); }
    // The first operand is the inverted one: ~a & b.
    static T and_not(T a, T b) { return _mm_andnot_si128(a, b); }
    static T eq32(T a, T b) { return _mm_cmpeq_epi32(a, b); }
    // movemask gives one bit per byte, so 16 set bits mean that every lane of the mask is all
    // ones.
    static bool all(T mask) { return _mm_movemask_epi8(mask) == 0xFFFF; }
};

#include "platform/d3d9/raster/kernels.inl"

#undef RASTER_KERNEL

}  // namespace sse2

namespace avx2 {

// Defined anew before kernels.inl is included a second time, so its functions may use AVX2
// instructions while the rest of the file is built for the baseline processor.
#define RASTER_KERNEL __attribute__((target("avx2")))

// Offers the same operations under the same names as the SSE2 type, with eight pixels in a
// register. Nothing here may run before avx2_kernels has found the processor able to.
struct V {
    using T = __m256i;
    static constexpr int kPixels = 8;

    RASTER_KERNEL static T load(const std::uint32_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    RASTER_KERNEL static void store(std::uint32_t* p, T x) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x);
    }
    // Lanes below n selected: masked loads read nothing beyond them, masked stores write nothing.
    RASTER_KERNEL static T lanes_below(int n) {
        // For n = 3 lanes 0, 1 and 2 are all ones and lanes 3 to 7 are zero.
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }
    RASTER_KERNEL static T load_part(const std::uint32_t* p, int n) {
        return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), lanes_below(n));
    }
    RASTER_KERNEL static void store_part(std::uint32_t* p, T x, int n) {
        _mm256_maskstore_epi32(reinterpret_cast<int*>(p), lanes_below(n), x);
    }
    RASTER_KERNEL static T zero() { return _mm256_setzero_si256(); }
    RASTER_KERNEL static T set16(std::uint16_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    RASTER_KERNEL static T set32(std::uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    // Within each 128-bit half, as SSE2 does; pack16 undoes the unpacks in the same halves.
    RASTER_KERNEL static T unpacklo8(T a, T b) { return _mm256_unpacklo_epi8(a, b); }
    RASTER_KERNEL static T unpackhi8(T a, T b) { return _mm256_unpackhi_epi8(a, b); }
    // With pixels 0 to 7, unpacklo8 yields 0 1 4 5 and unpackhi8 yields 2 3 6 7. Packing the two
    // works per half as well and restores the order 0 to 7, so no permute is needed.
    RASTER_KERNEL static T pack16(T lo, T hi) { return _mm256_packus_epi16(lo, hi); }
    RASTER_KERNEL static T add16(T a, T b) { return _mm256_add_epi16(a, b); }
    RASTER_KERNEL static T sub16(T a, T b) { return _mm256_sub_epi16(a, b); }
    RASTER_KERNEL static T mullo16(T a, T b) { return _mm256_mullo_epi16(a, b); }
    RASTER_KERNEL static T mulhi16(T a, T b) { return _mm256_mulhi_epu16(a, b); }
    RASTER_KERNEL static T alpha16(T x) {
        return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(x, 0xFF), 0xFF);
    }
    RASTER_KERNEL static T max8(T a, T b) { return _mm256_max_epu8(a, b); }
    RASTER_KERNEL static T adds8(T a, T b) { return _mm256_adds_epu8(a, b); }
    RASTER_KERNEL static T bit_and(T a, T b) { return _mm256_and_si256(a, b); }
    RASTER_KERNEL static T bit_or(T a, T b) { return _mm256_or_si256(a, b); }
    RASTER_KERNEL static T and_not(T a, T b) { return _mm256_andnot_si256(a, b); }
    RASTER_KERNEL static T eq32(T a, T b) { return _mm256_cmpeq_epi32(a, b); }
    // 32 bytes give 32 mask bits, which are -1 as an int when all are set.
    RASTER_KERNEL static bool all(T mask) { return _mm256_movemask_epi8(mask) == -1; }
};

#include "platform/d3d9/raster/kernels.inl"

#undef RASTER_KERNEL

}  // namespace avx2

const Kernels& sse2_kernels() {
    return sse2::table;
}

const Kernels* avx2_kernels() {
    // The processor is asked once, on the first call; later calls reuse the answer.
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported ? &avx2::table : nullptr;
}

const Kernels& kernels() {
    // Bound once, so every caller gets the same variant for the life of the process.
    static const Kernels& chosen = avx2_kernels() ? *avx2_kernels() : sse2_kernels();
    return chosen;
}

}  // namespace platform::raster::detail
