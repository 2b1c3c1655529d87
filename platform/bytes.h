// Integers kept little-endian (low byte first) in a run of bytes at any alignment, as the files the
// program reads store them: sounds and videos, pictures and their colour maps, particle
// definitions, packed pictures, patch lists, the wide text of pack files, MD5's message blocks.
// Pure functions, any thread.
//
//     const std::uint32_t length = platform::read_le32(chunk + 4);
#pragma once

#include <cstdint>

namespace platform {

// The value of the two bytes at p, low byte first; p must hold two bytes.
constexpr std::uint16_t read_le16(const std::uint8_t* p) noexcept {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// The value of the four bytes at p, low byte first; p must hold four bytes.
constexpr std::uint32_t read_le32(const std::uint8_t* p) noexcept {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace platform
