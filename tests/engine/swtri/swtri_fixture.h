// Small helpers shared by the rasterizer's tests: building vertices, textures and destinations,
// and running one table entry over one pixel.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/swtri/SwTri.h"

namespace swtri_test {

using namespace swtri;

inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// A 5-5-5 word from 5-bit channels.
inline uint32_t Word555(uint32_t r, uint32_t g, uint32_t b) {
    return (r << 10) | (g << 5) | b;
}

constexpr ArgbColor kWhite{255, 255, 255, 255};

// The table is filled once for the whole test program.
inline void EnsureTable() {
    static const bool done = (InitRoutineTable(), true);
    (void)done;
}

// A vertex at integer or fractional pixel positions, with the other fields in 16.16.
inline FixedVertex At(double x, double y, int32_t u = 0, int32_t v = 0, uint32_t argb = 0) {
    FixedVertex f{};
    f.x = static_cast<int32_t>(x * 65536.0);
    f.y = static_cast<int32_t>(y * 65536.0);
    f.a = static_cast<int32_t>(((argb >> 24) & 0xFF) << 16);
    f.r = static_cast<int32_t>(argb & 0xFF0000);
    f.g = static_cast<int32_t>((argb & 0xFF00) << 8);
    f.b = static_cast<int32_t>((argb & 0xFF) << 16);
    f.u = u;
    f.v = v;
    return f;
}

// A texture of width x height texels, all `fill` unless set.
struct Texture {
    Texture(int32_t w, int32_t h, uint32_t fill = 0) : width(w), height(h), texels(size_t(w) * h, fill) {}
    uint32_t& at(int32_t x, int32_t y) { return texels[size_t(y) * width + x]; }
    TextureDesc desc() const {
        return TextureDesc{texels.data(), width, static_cast<int32_t>(texels.size())};
    }
    SourceTexture source(bool hasTransparency = false, bool hasAlpha = false) const {
        return SourceTexture{texels.data(), width, height, hasTransparency, hasAlpha};
    }
    int32_t width, height;
    std::vector<uint32_t> texels;
};

// Runs table entry `entry` over the single pixel (0, 0) of a one-pixel destination that holds
// `dest` (a 16-bit word for the 16-bit blocks), every vertex carrying the attributes of
// `attributes`. Returns the pixel afterwards.
inline uint32_t RunVertexPixel(int entry, uint32_t dest, const TextureDesc& texture,
                               const FixedVertex& attributes, const ArgbColor& color = kWhite) {
    EnsureTable();
    FixedVertex triangle[3] = {attributes, attributes, attributes};
    triangle[0].x = triangle[0].y = triangle[1].y = triangle[2].x = 0;
    triangle[1].x = triangle[2].y = 2 << 16;
    const bool wide = entry < 64;  // the 32-bit blocks
    uint8_t pixel[4];
    std::memcpy(pixel, &dest, 4);
    const SpanBounds bounds{0, 0, 1, 1};
    RoutineTable[entry](triangle, pixel, wide ? 4 : 2, &texture, &color, &bounds);
    uint32_t result = 0;
    std::memcpy(&result, pixel, wide ? 4 : 2);
    return result;
}

// The same with u and v (16.16) and a packed vertex colour.
inline uint32_t RunPixel(int entry, uint32_t dest, const TextureDesc& texture, int32_t u, int32_t v,
                         const ArgbColor& color = kWhite, uint32_t vertexColor = 0xFFFFFFFF) {
    return RunVertexPixel(entry, dest, texture, At(0, 0, u, v, vertexColor), color);
}

// One pixel drawn by one table entry from a 4 x 4 texture whose texels are all `texel`.
struct PixelCase {
    const char* name;
    int entry;
    uint32_t texel;
    int32_t u, v;  // 16.16 texels
    ArgbColor color;
    uint32_t vertexColor;
    uint32_t dest;
    uint32_t expected;
};

// Texture coordinates: the first texel for point sampling, the centre of texel (1, 1) for
// bilinear sampling (all four neighbours inside the texture), and far below the last row.
constexpr int32_t kFirst = 0;
constexpr int32_t kCentre = 0x18000;
constexpr int32_t kBelow = 100 << 16;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;

inline void ExpectPixels(std::initializer_list<PixelCase> cases) {
    for (const PixelCase& c : cases) {
        const Texture texture(4, 4, c.texel);
        EXPECT_EQ(RunPixel(c.entry, c.dest, texture.desc(), c.u, c.v, c.color, c.vertexColor), c.expected)
            << c.name << " (entry " << c.entry << ")";
    }
}

// A destination of w x h pixels of `pixelSize` bytes inside a buffer with guard bytes before,
// after and at the end of every row (the pitch is padded by whole pixels, since the routines
// round it down to whole pixels), so that any stray write shows.
struct GuardedImage {
    static constexpr uint8_t kGuard = 0xA5;
    static constexpr int kBand = 64;

    GuardedImage(int32_t w, int32_t h, int32_t size, uint8_t fill = 0)
        : width(w),
          height(h),
          pixelSize(size),
          pitch((w + 2) * size),
          bytes(size_t(kBand) * 2 + size_t(pitch) * h, kGuard) {
        for (int32_t y = 0; y < h; ++y)
            std::memset(row(y), fill, size_t(w) * size);
    }
    uint8_t* bits() { return bytes.data() + kBand; }
    uint8_t* row(int32_t y) { return bits() + size_t(y) * pitch; }
    uint32_t pixel(int32_t x, int32_t y) {
        uint32_t p = 0;
        std::memcpy(&p, row(y) + size_t(x) * pixelSize, pixelSize);
        return p;
    }
    void set(int32_t x, int32_t y, uint32_t p) { std::memcpy(row(y) + size_t(x) * pixelSize, &p, pixelSize); }
    // Whether every guard byte is intact.
    bool GuardsIntact() const {
        for (int i = 0; i < kBand; ++i) {
            if (bytes[i] != kGuard || bytes[bytes.size() - 1 - i] != kGuard)
                return false;
        }
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t i = width * pixelSize; i < pitch; ++i) {
                if (bytes[kBand + size_t(y) * pitch + i] != kGuard)
                    return false;
            }
        }
        return true;
    }
    Destination destination(int32_t format) { return Destination{bits(), width, height, pitch, format}; }

    int32_t width, height, pixelSize, pitch;
    std::vector<uint8_t> bytes;
};

// One character per pixel of a 32-bit image: '.' for `background`, '#' for anything else.
inline std::string Picture(GuardedImage& image, uint32_t background = 0) {
    std::string out;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x)
            out += image.pixel(x, y) == background ? '.' : '#';
        out += '\n';
    }
    return out;
}

}  // namespace swtri_test
