// Pixel formats of the software device: which formats a texture or surface may have, their sizes,
// and their conversion to and from the rasteriser's A8R8G8B8 texels. Table driven; the 16-bit
// formats decode through one 65536-entry table each. Internal to the device.
#pragma once

#include <cstdint>

namespace platform::d3d9 {

enum class Format : std::uint8_t {
    unknown,
    a8r8g8b8,
    x8r8g8b8,
    r5g6b5,
    x1r5g5b5,
    a1r5g5b5,
    a4r4g4b4,
    a8,
    l8,
    a8l8,
    p8
};

// The format for a Direct3D format number; Format::unknown for any other.
Format format_from_d3d(std::uint32_t d3d_format);
std::uint32_t d3d_from_format(Format format);

// Bytes per pixel; 0 for Format::unknown.
int bytes_per_pixel(Format format);

// Decodes `count` pixels. P8 reads `palette` (256 A8R8G8B8 entries; null reads opaque white).
// X8R8G8B8 and the formats without alpha decode with alpha 255.
void decode_row(Format format, const std::uint8_t* src, int count, const std::uint32_t* palette,
                std::uint32_t* out);

}  // namespace platform::d3d9
