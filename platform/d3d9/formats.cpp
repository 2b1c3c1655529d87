/*
 * Translates between Direct3D format numbers and the device's own formats, and turns rows of
 * stored pixels into 32-bit ARGB texels. The lookups scan one small table. decode_row picks a path
 * by format: 32-bit rows are copied, 8-bit pixels are computed one by one, and 16-bit pixels are
 * looked up in tables that table16 fills through decode16 on first use and keeps until the program
 * ends.
 */
#include "platform/d3d9/formats.h"

#include <array>
#include <cstring>
#include <memory>
#include <mutex>

namespace platform::d3d9 {
namespace {

struct Row {
    Format format;
    std::uint32_t d3d;
    int bytes;
};

// Format::unknown has no row, which is why the lookups fall through to their defaults for it. A
// format added here also needs a case in decode_row, and one in decode16 if it goes through
// table16.
constexpr Row kFormats[] = {
    {Format::a8r8g8b8, 21, 4}, {Format::x8r8g8b8, 22, 4}, {Format::r5g6b5, 23, 2}, {Format::x1r5g5b5, 24, 2},
    {Format::a1r5g5b5, 25, 2}, {Format::a4r4g4b4, 26, 2}, {Format::a8, 28, 1},     {Format::l8, 50, 1},
    {Format::a8l8, 51, 2},     {Format::p8, 41, 1},
};

// Widens an n-bit channel to 8 bits with its top bits repeated below, so 0 stays 0 and the
// largest value becomes 255.
constexpr std::uint32_t expand(std::uint32_t v, int bits) {
    switch (bits) {
        case 1:
            return v ? 255 : 0;
        case 4:
            return v * 17;
        case 5:
            // 16 (10000) becomes 128 | 4 = 132, and 31 becomes 248 | 7 = 255.
            return (v << 3) | (v >> 2);
        case 6:
            return (v << 2) | (v >> 4);
        default:
            return v;
    }
}

// p must be below 65536: the alpha bits are shifted down without a mask, so higher bits would
// spill into the result.
std::uint32_t decode16(Format f, std::uint32_t p) {
    switch (f) {
        case Format::r5g6b5:
            return 0xFF000000u | (expand((p >> 11) & 31, 5) << 16) | (expand((p >> 5) & 63, 6) << 8) |
                   expand(p & 31, 5);
        case Format::x1r5g5b5:
            return 0xFF000000u | (expand((p >> 10) & 31, 5) << 16) | (expand((p >> 5) & 31, 5) << 8) |
                   expand(p & 31, 5);
        case Format::a1r5g5b5:
            return (expand(p >> 15, 1) << 24) | (expand((p >> 10) & 31, 5) << 16) |
                   (expand((p >> 5) & 31, 5) << 8) | expand(p & 31, 5);
        case Format::a4r4g4b4:
            return (expand(p >> 12, 4) << 24) | (expand((p >> 8) & 15, 4) << 16) |
                   (expand((p >> 4) & 15, 4) << 8) | expand(p & 15, 4);
        case Format::a8l8: {
            // Luminance is the low byte and alpha the high one: 0x80FF gives 0x80FFFFFF.
            const std::uint32_t l = p & 0xFF;
            return ((p >> 8) << 24) | (l << 16) | (l << 8) | l;
        }
        default:
            return 0;
    }
}

// The enum value is the index, so it must stay below 16. call_once makes concurrent first callers
// wait until the table is full; afterwards it is only read.
const std::uint32_t* table16(Format f) {
    static std::once_flag once[16];
    static std::unique_ptr<std::uint32_t[]> tables[16];
    const int i = static_cast<int>(f);
    std::call_once(once[i], [&] {
        tables[i] = std::make_unique<std::uint32_t[]>(65536);
        for (std::uint32_t p = 0; p < 65536; ++p)
            tables[i][p] = decode16(f, p);
    });
    return tables[i].get();
}

}  // namespace

Format format_from_d3d(std::uint32_t d3d_format) {
    for (const Row& r : kFormats) {
        if (r.d3d == d3d_format)
            return r.format;
    }
    return Format::unknown;
}

std::uint32_t d3d_from_format(Format format) {
    for (const Row& r : kFormats) {
        if (r.format == format)
            return r.d3d;
    }
    return 0;
}

int bytes_per_pixel(Format format) {
    for (const Row& r : kFormats) {
        if (r.format == format)
            return r.bytes;
    }
    return 0;
}

// src must hold count pixels of the format and out must have room for count texels. count must not
// be negative, as the size_t casts would make it huge.
void decode_row(Format format, const std::uint8_t* src, int count, const std::uint32_t* palette,
                std::uint32_t* out) {
    switch (format) {
        case Format::a8r8g8b8:
            std::memcpy(out, src, static_cast<std::size_t>(count) * 4);
            return;
        case Format::x8r8g8b8:
            for (int i = 0; i < count; ++i) {
                std::uint32_t p;
                // Copying the bytes avoids an aligned 32-bit read, so src may start at any
                // address.
                std::memcpy(&p, src + 4 * i, 4);
                out[i] = p | 0xFF000000u;
            }
            return;
        case Format::r5g6b5:
        case Format::x1r5g5b5:
        case Format::a1r5g5b5:
        case Format::a4r4g4b4:
        case Format::a8l8: {
            const std::uint32_t* table = table16(format);
            for (int i = 0; i < count; ++i) {
                std::uint16_t p;
                std::memcpy(&p, src + 2 * i, 2);
                out[i] = table[p];
            }
            return;
        }
        case Format::a8:
            for (int i = 0; i < count; ++i)
                out[i] = (std::uint32_t(src[i]) << 24) | 0x00FFFFFFu;
            return;
        case Format::l8:
            // The multiplication copies the byte into red, green and blue: 0x80 gives 0xFF808080.
            for (int i = 0; i < count; ++i)
                out[i] = 0xFF000000u | (std::uint32_t(src[i]) * 0x010101u);
            return;
        case Format::p8:
            for (int i = 0; i < count; ++i)
                out[i] = palette ? palette[src[i]] : 0xFFFFFFFFu;
            return;
        case Format::unknown:
            break;
    }
    // Without a known pixel size src is not read; the texels become transparent black.
    std::memset(out, 0, static_cast<std::size_t>(count) * 4);
}

}  // namespace platform::d3d9
