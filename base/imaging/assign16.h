#pragma once
// Internal to the operations: the assign row routine for pairs of 16-bit formats.
//
// It gives exactly what assign_value gives (the channel tables, the destination's x bits kept),
// but moves each channel with the fewest whole-word operations that reproduce its table, every
// one in 16-bit arithmetic. A row loop then vectorises with 16-bit lanes, eight pixels per SSE2
// register, where the general 32-bit form needs 32-bit multiplies that baseline x86-64 lacks.
// Which form each channel takes is decided and checked against its table at compile time; the
// imaging tests compare every source value of every pair with the tables.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/imaging/pel_format.h"

namespace ostra::g::detail {

// v shifted left by N bits (right by -N when N is negative), in 16 bits.
template <int N>
constexpr std::uint16_t shift16(std::uint16_t v) {
    if constexpr (N > 0)
        return static_cast<std::uint16_t>(v << N);
    else if constexpr (N < 0)
        return static_cast<std::uint16_t>(v >> -N);
    else
        return v;
}

// The Bits-bit field of s at bit From, moved to bit To; the other bits of the result are 0.
template <int Bits, int From, int To>
constexpr std::uint16_t move_field16(std::uint16_t s) {
    constexpr auto mask = static_cast<std::uint16_t>(((1u << Bits) - 1) << To);
    return static_cast<std::uint16_t>(shift16<To - From>(s) & mask);
}

// How a channel table of N to K bits is reproduced.
enum class ChannelForm {
    copy,       // equal widths
    truncate,   // the table is v >> (N - K)
    replicate,  // the table is (v << (K - N)) | (v >> (2N - K)): the top bits repeated below
    multiply,   // the high half of (field + offset) * multiplier (HighMultiply below)
};

// A table of N to K bits as the high 16 bits of (v * 2^From + offset) * multiplier, the field
// taken where it lies in the pixel: one 16-bit high-half multiply instead of extracting, scaling
// and rounding. The multiplier is the smallest that fits every entry for the smallest offset
// that has one (multiplier 0: none found).
struct HighMultiply {
    std::uint32_t offset = 0, multiplier = 0;
};
template <int N, int K, int From>
constexpr HighMultiply find_high_multiply() {
    constexpr auto& table = channel_table<N, K>;
    constexpr std::uint32_t field_max = ((1u << N) - 1) << From;
    for (std::uint32_t offset = 0; field_max + offset <= 0xFFFFu && offset < 4096; ++offset) {
        // Every v bounds the multiplier from both sides: table[v] <= x * m / 2^16 < table[v] + 1.
        std::uint64_t low = 0, high = 0xFFFF;
        for (std::uint32_t v = 0; v < (1u << N); ++v) {
            const std::uint64_t x = (std::uint64_t(v) << From) + offset;
            if (x == 0)
                continue;  // gives 0 with any multiplier, and table[0] is 0
            low = std::max(low, (std::uint64_t(table[v]) * 65536 + x - 1) / x);
            high = std::min(high, ((std::uint64_t(table[v]) + 1) * 65536 - 1) / x);
        }
        if (low <= high)
            return HighMultiply{offset, std::uint32_t(low)};
    }
    return HighMultiply{};
}

template <int N, int K>
constexpr ChannelForm find_channel_form() {
    constexpr auto& table = channel_table<N, K>;
    bool exact = true;
    if constexpr (N == K) {
        return ChannelForm::copy;
    } else if constexpr (K < N) {
        for (std::uint32_t v = 0; v < (1u << N); ++v)
            exact = exact && table[v] == (v >> (N - K));
        return exact ? ChannelForm::truncate : ChannelForm::multiply;
    } else if constexpr (K <= 2 * N) {
        for (std::uint32_t v = 0; v < (1u << N); ++v)
            exact = exact && table[v] == ((v << (K - N)) | (v >> (2 * N - K)));
        return exact ? ChannelForm::replicate : ChannelForm::multiply;
    } else {
        return ChannelForm::multiply;
    }
}

// The channel of N bits at bit From in s, converted to K bits and placed at bit To.
template <int N, int From, int K, int To>
constexpr std::uint16_t convert_field16(std::uint16_t s) {
    constexpr ChannelForm form = find_channel_form<N, K>();
    if constexpr (form == ChannelForm::copy) {
        return move_field16<N, From, To>(s);
    } else if constexpr (form == ChannelForm::truncate) {
        return move_field16<K, From + N - K, To>(s);
    } else if constexpr (form == ChannelForm::replicate && From + 2 * N <= 16) {
        // v * (2^N + 1) is v twice over, and fits where the field lies: the top K bits of it are
        // the replicated value.
        const auto twice = static_cast<std::uint16_t>((s & (((1u << N) - 1) << From)) * ((1u << N) + 1));
        return move_field16<K, From + 2 * N - K, To>(twice);
    } else if constexpr (form == ChannelForm::replicate) {
        return move_field16<N, From, To + K - N>(s) | move_field16<K - N, From + 2 * N - K, To>(s);
    } else if constexpr (N == 1 && From == 15 && To + K == 16) {
        // A single top bit spread over a top field (v * (2^K - 1)): an arithmetic shift.
        constexpr auto mask = static_cast<std::uint16_t>(((1u << K) - 1) << To);
        return static_cast<std::uint16_t>(static_cast<std::int16_t>(s) >> (K - 1)) & mask;
    } else {
        constexpr HighMultiply m = find_high_multiply<N, K, From>();
        static_assert(m.multiplier != 0, "no high-half multiplier for this channel table");
        const auto x = static_cast<std::uint16_t>((s & (((1u << N) - 1) << From)) + m.offset);
        const auto high = static_cast<std::uint16_t>((std::uint32_t(x) * m.multiplier) >> 16);
        return shift16<To>(high);
    }
}

// What assigning 16-bit source pixel s over 16-bit destination pixel old stores: assign_value
// in 16-bit arithmetic.
template <class D, class S>
constexpr std::uint16_t assign_value16(std::uint16_t old, std::uint16_t s) {
    static_assert(D::size == 2 && S::size == 2);
    if constexpr (whole_pixel_copy<D, S>) {
        return s;
    } else if constexpr (S::red_bits == 4 && D::red_bits == 5 && D::green_bits == 5) {
        // 4-4-4 colour to 5-5-5: each field goes up by one bit more than the one below it, which
        // three masked self-additions do for all fields at once; then each field's top bit is
        // repeated below it (the 4 -> 5 table is (v << 1) | (v >> 3)). An alpha source keeps its
        // top bit, the 4 -> 1 table, in bit 15 throughout.
        static_assert(S::blue_shift == 0 && S::green_shift == 4 && S::red_shift == 8 && D::blue_shift == 0 &&
                      D::green_shift == 5 && D::red_shift == 10 &&
                      find_channel_form<4, 5>() == ChannelForm::replicate);
        constexpr bool alpha_from_source = D::has_alpha && S::has_alpha;
        auto u = static_cast<std::uint16_t>(s & (alpha_from_source ? 0x8FFFu : 0x0FFFu));
        u = static_cast<std::uint16_t>(u + (u & 0x0FFFu));  // blue, green and red up by one
        u = static_cast<std::uint16_t>(u + (u & 0x1FE0u));  // green and red up by one more
        u = static_cast<std::uint16_t>(u + (u & 0x3C00u));  // red up by one more
        u = static_cast<std::uint16_t>(u | ((u >> 4) & 0x0421u));
        if constexpr (D::has_alpha && !S::has_alpha)
            u |= static_cast<std::uint16_t>(D::alpha_mask);
        if constexpr (D::x_mask != 0)
            u |= static_cast<std::uint16_t>(old & D::x_mask);
        return u;
    } else if constexpr (S::red_bits == 4 && D::red_bits == 5 && D::green_bits == 6) {
        // 4-4-4 colour to 5-6-5: red and blue times 17 (each value twice over, the 4 -> 5 table in
        // its top five bits) in one multiply, as their products do not overlap; green by its table.
        static_assert(S::blue_shift == 0 && S::red_shift == 8 && D::blue_shift == 0 && D::red_shift == 11 &&
                      find_channel_form<4, 5>() == ChannelForm::replicate);
        const auto twice = static_cast<std::uint16_t>((s & 0x0F0Fu) * 17u);
        return static_cast<std::uint16_t>((twice & 0xF800u) | ((twice >> 3) & 0x001Fu) |
                                          convert_field16<4, S::green_shift, 6, D::green_shift>(s));
    } else {
        std::uint16_t v = convert_field16<S::red_bits, S::red_shift, D::red_bits, D::red_shift>(s) |
                          convert_field16<S::green_bits, S::green_shift, D::green_bits, D::green_shift>(s) |
                          convert_field16<S::blue_bits, S::blue_shift, D::blue_bits, D::blue_shift>(s);
        if constexpr (D::has_alpha) {
            if constexpr (S::has_alpha)
                v |= convert_field16<S::alpha_bits, S::alpha_shift, D::alpha_bits, D::alpha_shift>(s);
            else
                v |= static_cast<std::uint16_t>(D::alpha_mask);
        }
        if constexpr (D::x_mask != 0)
            v |= static_cast<std::uint16_t>(old & D::x_mask);
        return v;
    }
}

// The assign rows of a pair of 16-bit formats (see the top of this file). The keyed variant is
// branch-free: a pixel that matches the key stores the destination's own value back.
template <class D, class S, bool Keyed, class Rows>
inline void assign_rows16(const Rows& rows, std::uint32_t key) {
    const auto key16 = static_cast<std::uint16_t>(key & S::key_mask);
    const auto key_mask = static_cast<std::uint16_t>(S::key_mask);
    constexpr bool reads_old = Keyed || (!whole_pixel_copy<D, S> && D::x_mask != 0);
    const std::int32_t width = rows.width, height = rows.height;
    for (std::int32_t r = 0; r < height; ++r) {
        std::uint8_t* d = rows.dst + r * rows.dst_pitch;
        const std::uint8_t* s = rows.src + r * rows.src_pitch;
        for (std::int32_t c = 0; c < width; ++c) {
            std::uint16_t sv, old = 0;
            std::memcpy(&sv, s + std::ptrdiff_t(c) * 2, 2);
            if constexpr (reads_old)
                std::memcpy(&old, d + std::ptrdiff_t(c) * 2, 2);
            std::uint16_t v = assign_value16<D, S>(old, sv);
            if constexpr (Keyed)
                v = (sv & key_mask) == key16 ? old : v;
            std::memcpy(d + std::ptrdiff_t(c) * 2, &v, 2);
        }
    }
}

}  // namespace ostra::g::detail
