// Helpers shared by the software drawing slots of MemoryImage (not part of the public interface).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/graphics/MemoryImage.h"

namespace Lark::detail {

// The memory image a blit reads: a view resolved to the image holding the pixels, with the
// source rectangle moved by the view's origin; the source's drawn flag set. Null when the source
// (after resolving) is not a memory image.
MemoryImage* ResolveBlitSource(Image* src, Rect& srcRect);

// Reads rows of a memory image whether it holds bits or a palette and indices.
class SourceRows {
public:
    explicit SourceRows(MemoryImage* image);
    // The w pixels from (x, y); the pointer stays valid until the next call.
    const uint32_t* Row(int x, int y, int w);
    // One pixel.
    uint32_t Pixel(int x, int y) const {
        const size_t i = static_cast<size_t>(y) * mWidth + x;
        return mBits != nullptr ? mBits[i] : mPalette[mIndices[i]];
    }
    bool IsPalettised() const { return mBits == nullptr; }

private:
    const uint32_t* mBits = nullptr;
    const uint32_t* mPalette = nullptr;
    const uint8_t* mIndices = nullptr;
    int mWidth = 0;
    std::vector<uint32_t> mScratch;
};

// The over rule's two numbers for effective source alpha s over destination alpha dA:
// A = dA + (255 - dA) x s / 255 and w = s x 255 / A, kept in tables so the per-pixel work has no
// division. Entry [s][dA]; s = 0 gives A = dA and w = 0.
struct OverTables {
    uint8_t mAlpha[256][256];
    uint8_t mWeight[256][256];
    OverTables();
};
const OverTables& GetOverTables();

// The over rule: a source pixel of effective alpha s (1-255) and channels S composited over the
// destination pixel d.
inline uint32_t Over(uint32_t d, uint32_t sr, uint32_t sg, uint32_t sb, uint32_t s) {
    static const OverTables& tables = GetOverTables();
    const uint32_t dA = d >> 24;
    const uint32_t A = tables.mAlpha[s][dA];
    const uint32_t w = tables.mWeight[s][dA];
    const uint32_t iw = 256 - w;
    const uint32_t r = (sr * w + ((d >> 16) & 0xFF) * iw) >> 8;
    const uint32_t g = (sg * w + ((d >> 8) & 0xFF) * iw) >> 8;
    const uint32_t b = (sb * w + (d & 0xFF) * iw) >> 8;
    return (A << 24) | (r << 16) | (g << 8) | b;
}

inline uint32_t OverPixel(uint32_t d, uint32_t p, uint32_t s) {
    return Over(d, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF, s);
}

}  // namespace Lark::detail
