#pragma once
// Internal to the operations: the assign row routine for pairs of 16-bit formats.
//
// It gives exactly what assign_value gives (the channel tables, the destination's x bits kept),
// but moves each channel with the fewest whole-word operations that reproduce its table, every
// one in 16-bit arithmetic. A row loop then vectorises with 16-bit lanes, eight pixels per SSE2
// register, where the general 32-bit form needs 32-bit multiplies that baseline x86-64 lacks.
// Which form each channel takes is decided and checked against its table at compile time.

#include <cstdint>
#include <cstring>

#include "ostra/g/pel_format.h"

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
  multiply,   // (v * multiplier + half) >> shift, as channel_scale gives it
};

template <int N, int K>
constexpr ChannelForm find_channel_form() {
  constexpr auto& table = channel_table<N, K>;
  bool exact = true;
  if constexpr (N == K) {
    return ChannelForm::copy;
  } else if constexpr (K < N) {
    for (std::uint32_t v = 0; v < (1u << N); ++v) exact = exact && table[v] == (v >> (N - K));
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
  } else if constexpr (form == ChannelForm::replicate) {
    return move_field16<N, From, To + K - N>(s) | move_field16<K - N, From + 2 * N - K, To>(s);
  } else if constexpr (N == 1 && From == 15 && To + K == 16) {
    // A single top bit spread over a top field (v * (2^K - 1)): an arithmetic shift.
    constexpr auto mask = static_cast<std::uint16_t>(((1u << K) - 1) << To);
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(s) >> (K - 1)) & mask;
  } else {
    constexpr ChannelScale scale = channel_scale<N, K>;
    static_assert(scale.shift > 0, "no exact multiplier for this channel table");
    static_assert(((1u << N) - 1) * scale.multiplier + (1u << (scale.shift - 1)) <= 0xFFFFu,
                  "the scaled channel must fit in 16 bits");
    const std::uint16_t v = move_field16<N, From, 0>(s);
    const auto scaled = static_cast<std::uint16_t>(v * scale.multiplier + (1u << (scale.shift - 1)));
    return move_field16<K, scale.shift, To>(scaled);
  }
}

// What assigning 16-bit source pixel s over 16-bit destination pixel old stores: assign_value
// in 16-bit arithmetic.
template <class D, class S>
constexpr std::uint16_t assign_value16(std::uint16_t old, std::uint16_t s) {
  static_assert(D::size == 2 && S::size == 2);
  if constexpr (whole_pixel_copy<D, S>) {
    return s;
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
    if constexpr (D::x_mask != 0) v |= static_cast<std::uint16_t>(old & D::x_mask);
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
      if constexpr (reads_old) std::memcpy(&old, d + std::ptrdiff_t(c) * 2, 2);
      std::uint16_t v = assign_value16<D, S>(old, sv);
      if constexpr (Keyed) v = (sv & key_mask) == key16 ? old : v;
      std::memcpy(d + std::ptrdiff_t(c) * 2, &v, 2);
    }
  }
}

}  // namespace ostra::g::detail
