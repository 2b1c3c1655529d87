/*
 * Works out how an image is divided into textures within the device's limits, and converts the
 * image's pixels into the texels of one such piece. LayoutTexture gets the regular piece size from
 * ChooseTextureSize, calls it again for the leftovers at the right and bottom, and returns the
 * whole grid. ConvertTexturePiece later fills memory for one piece of that grid. Both work on
 * plain numbers and memory, without a Direct3D call.
 */
#include "engine/d3d/TextureLayout.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace Lark {

namespace {

constexpr int kGoodSizeCount = 2048;

// The v > 0 test matters because 0 & -1 is 0, which would let zero pass as a power of two.
bool IsPowerOfTwoSide(int v) {
    return v > 0 && (v & (v - 1)) == 0;
}

// Rounds up when that wastes at most 64 pixels, so 200 gives 256. Otherwise it starts from the
// power below and halves until the remainder is under 64 or itself a power of two: 300 gives 256
// (remainder 44), while 400 goes past 256 (remainder 144) to 128 (remainder 16). The halving ends
// at 64 at the latest, as a remainder of 64 is below 64.
const std::array<int, kGoodSizeCount>& GoodSizeTable() {
    static const std::array<int, kGoodSizeCount> table = [] {
        std::array<int, kGoodSizeCount> t{};
        for (int s = 0; s < kGoodSizeCount; ++s) {
            const int p = static_cast<int>(NextPowerOfTwo(static_cast<std::uint32_t>(s)));
            if (p - s <= 64) {
                t[s] = p;
                continue;
            }
            int d = p / 2;
            while (s % d >= 64 && !IsPowerOfTwoSide(s % d))
                d /= 2;
            t[s] = d;
        }
        return t;
    }();
    return table;
}

}  // namespace

// Returns the one shared set by reference, so a caller can change it. New limits count for later
// layouts; a grid already built keeps its sizes until it is laid out again.
TextureLimits& GetTextureLimits() {
    static TextureLimits limits;
    return limits;
}

TextureLimits LimitsFromCaps(std::uint32_t textureCaps, std::uint32_t maxWidth, std::uint32_t maxHeight,
                             std::uint32_t maxAspectRatio) {
    TextureLimits limits;
    limits.powerOfTwo = (textureCaps & (0x2 | 0x100)) != 0;
    // A reported width of 0 gives fixed 64 by 64 pieces instead of a maximum of 0, which would
    // lead to a division by zero in LayoutTexture.
    if (maxWidth == 0) {
        limits.minWidth = limits.minHeight = 64;
        limits.maxWidth = limits.maxHeight = 64;
        limits.maxAspectRatio = 1;
        return limits;
    }
    limits.minWidth = limits.minHeight = 2;
    limits.maxWidth = int(std::min<std::uint32_t>(maxWidth, 2048));
    limits.maxHeight = int(std::min<std::uint32_t>(maxHeight, 2048));
    // A reported ratio of 0 becomes 65536, which sides between 2 and 2048 cannot reach, so it acts
    // as no limit. Taking the minimum while still unsigned keeps huge values from turning negative
    // in the cast.
    limits.maxAspectRatio = maxAspectRatio == 0 ? 65536 : int(std::min<std::uint32_t>(maxAspectRatio, 65536));
    return limits;
}

// Gives 1 for 0 and 512 for 300. Values above the top power come back unchanged, because the shift
// would run into 0 and the loop would never end.
std::uint32_t NextPowerOfTwo(std::uint32_t v) noexcept {
    constexpr std::uint32_t kTopPower = 1u << 31;
    if (v > kTopPower)
        return v;
    std::uint32_t power = 1;
    while (power < v)
        power <<= 1;
    return power;
}

int GoodTextureSize(int size) {
    if (size < 0)
        return 1;
    if (size >= kGoodSizeCount)
        return kGoodSizeCount;
    return GoodSizeTable()[size];
}

void ChooseTextureSize(int& w, int& h, bool edge, bool powerOfTwo, int imageFlags,
                       const TextureLimits& limits) {
    // This flag wins over everything below, the device limits included.
    if (imageFlags & kTexture64) {
        w = h = 64;
        return;
    }
    if (powerOfTwo) {
        // Leftover pieces round up so that one texture covers the whole remainder; regular pieces
        // use the table, which may pick a smaller size and leave a remainder for more pieces.
        const bool round = edge || (imageFlags & kTexturePowerOfTwo);
        auto pick = [&](int v, int max) {
            if (v >= max)
                return max;
            return round ? static_cast<int>(NextPowerOfTwo(static_cast<std::uint32_t>(std::max(v, 0))))
                         : GoodTextureSize(v);
        };
        w = pick(w, limits.maxWidth);
        h = pick(h, limits.maxHeight);
    }
    w = std::min(std::max(w, limits.minWidth), limits.maxWidth);
    h = std::min(std::max(h, limits.minHeight), limits.maxHeight);
    const std::int64_t r = limits.maxAspectRatio;
    // Only the shorter side grows, so the piece still covers its pixels: 1024 by 8 with a ratio of
    // 8 ends at 1024 by 128. The test for a positive side prevents endless doubling of 0.
    if (h < w) {
        while (h > 0 && w > r * h)
            h *= 2;
    } else if (w < h) {
        while (w > 0 && h > r * w)
            w *= 2;
    }
}

TextureLayout LayoutTexture(int width, int height, int imageFlags, const TextureLimits& limits) {
    TextureLayout layout;
    const bool pow2 = limits.powerOfTwo;
    int pw = width, ph = height;
    ChooseTextureSize(pw, ph, false, pow2, imageFlags, limits);
    int rw = pw, rh = ph;
    if (width % pw > 0) {
        rw = width % pw;
        ChooseTextureSize(rw, rh, true, pow2, imageFlags, limits);
    }
    int bw = pw, bh = ph;
    if (height % ph > 0) {
        bh = height % ph;
        ChooseTextureSize(bw, bh, true, pow2, imageFlags, limits);
    }
    // The corner piece combines the right column's width with the bottom row's height. For 300 by
    // 200 under power-of-two limits that allow it, the regular piece is 256 by 256 and the corner
    // 64 by 256, in a grid of 2 columns and 1 row.
    int cw = rw, ch = bh;
    ChooseTextureSize(cw, ch, true, pow2, imageFlags, limits);

    layout.pieceWidth = pw;
    layout.pieceHeight = ph;
    layout.columns = (width + pw - 1) / pw;
    layout.rows = (height + ph - 1) / ph;
    layout.pieces.assign(std::size_t(layout.columns) * layout.rows, {pw, ph});
    // The order counts: the bottom row overwrites the end of the right column, and the corner is
    // set last. A width or height of 0 gives an empty grid, on which back() must not be called.
    if (!layout.pieces.empty()) {
        for (int r = 0; r < layout.rows; ++r)
            layout.pieces[std::size_t(r) * layout.columns + layout.columns - 1] = {rw, rh};
        for (int c = 0; c < layout.columns; ++c)
            layout.pieces[std::size_t(layout.rows - 1) * layout.columns + c] = {bw, bh};
        layout.pieces.back() = {cw, ch};
    }
    layout.maxU = float(width) / float(pw);
    layout.maxV = float(height) / float(ph);
    return layout;
}

int TextureFormatBytes(int format) {
    switch (format) {
        case kTextureA8R8G8B8:
            return 4;
        case kTextureA4R4G4B4:
        case kTextureR5G6B5:
            return 2;
        case kTexturePalette8:
            return 1;
        default:
            return 0;
    }
}

namespace {

// Texture rows advance by pitch in bytes, source rows by the image width in pixels. w and h must
// already be cut to the image, as nothing is checked here.
template <class T, class Convert>
void ConvertRows(std::uint8_t* texels, int pitch, const PixelSource& source, int x, int y, int w, int h,
                 Convert convert) {
    const bool palettised = source.palette && source.indices;
    for (int row = 0; row < h; ++row) {
        T* out = reinterpret_cast<T*>(texels + std::size_t(row) * pitch);
        const std::size_t first = std::size_t(y + row) * source.width + x;
        if (palettised) {
            const std::uint8_t* in = source.indices + first;
            for (int i = 0; i < w; ++i)
                out[i] = convert(source.palette[in[i]]);
        } else {
            const std::uint32_t* in = source.bits + first;
            for (int i = 0; i < w; ++i)
                out[i] = convert(in[i]);
        }
    }
}

}  // namespace

void ConvertTexturePiece(std::uint8_t* texels, int pitch, const PixelSource& source, int x, int y,
                         int pieceWidth, int pieceHeight, int format) {
    const int w = std::min(source.width - x, pieceWidth);
    const int h = std::min(source.height - y, pieceHeight);
    if (w < 1 || h < 1 || !texels)
        return;
    const bool palettised = source.palette && source.indices;
    // The palette format copies indices and needs no palette; the others need either palette and
    // indices together or full-colour bits.
    if (format == kTexturePalette8 ? !source.indices : !palettised && !source.bits)
        return;
    const bool repeatRight = w < pieceWidth;
    const bool repeatBottom = h < pieceHeight;
    const int bytes = TextureFormatBytes(format);
    switch (format) {
        case kTextureA8R8G8B8:
            ConvertRows<std::uint32_t>(texels, pitch, source, x, y, w, h, [](std::uint32_t v) { return v; });
            break;
        case kTextureA4R4G4B4:
            ConvertRows<std::uint16_t>(texels, pitch, source, x, y, w, h, ToA4R4G4B4);
            break;
        case kTextureR5G6B5:
            ConvertRows<std::uint16_t>(texels, pitch, source, x, y, w, h, ToR5G6B5);
            break;
        case kTexturePalette8:
            for (int row = 0; row < h; ++row) {
                std::memcpy(texels + std::size_t(row) * pitch,
                            source.indices + std::size_t(y + row) * source.width + x, std::size_t(w));
            }
            break;
        default:
            return;
    }
    // Filtering at the image's edge can reach one texel further, so the last column is repeated
    // once: a part 44 wide in a 64-wide piece copies column 43 to 44 and leaves 45 to 63
    // unwritten.
    if (repeatRight) {
        for (int row = 0; row < h; ++row) {
            std::uint8_t* line = texels + std::size_t(row) * pitch;
            std::memcpy(line + std::size_t(w) * bytes, line + std::size_t(w - 1) * bytes, std::size_t(bytes));
        }
    }
    // Runs after the column repeat, so the copied row brings the corner texel with it.
    if (repeatBottom)
        std::memcpy(texels + std::size_t(h) * pitch, texels + std::size_t(h - 1) * pitch, std::size_t(pitch));
}

}  // namespace Lark
