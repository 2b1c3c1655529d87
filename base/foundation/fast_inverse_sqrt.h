// The fast approximation of 1 / sqrt(x) used to normalise 2D vectors in per-frame code.
#pragma once

#include <bit>
#include <cstdint>

namespace ostra::lark {

// The bit-level estimate 0x5F3759DF refined by one Newton step. The 0.4999 factor (instead of
// 0.5) is kept: callers' tuned motion depends on the exact results.
inline float fast_inverse_sqrt(float x) noexcept {
    const std::int32_t bits = std::bit_cast<std::int32_t>(x);
    const float y = std::bit_cast<float>(0x5F3759DF - (bits >> 1));
    return y * (1.5f - x * 0.4999f * y * y);
}

}  // namespace ostra::lark
