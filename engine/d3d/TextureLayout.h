// How an image is cut into Direct3D textures and how its pixels are converted into them: the
// process-wide texture limits the 3D interface reads from the device, the good-size table, the
// choice of piece sizes, the grid of pieces and the texel conversion with edge repeat. Pure
// functions over plain values, so that they hold without a device; `TextureData` (TextureData.h)
// builds on them. Main thread only, except that the limits are written once per device set-up.
//
//   TextureLayout layout = LayoutTexture(800, 600, 0, GetTextureLimits());
//   // layout.columns == 4, layout.rows == 10 on a power-of-two device with limits 2 .. 2048
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Lark {

// Texture format codes, a bit set; the supported-formats value uses the same bits.
enum TextureFormat : int {
    kTextureNone = 0,
    kTextureA8R8G8B8 = 1,
    kTextureA4R4G4B4 = 2,
    kTextureR5G6B5 = 4,
    kTexturePalette8 = 8,
};

// Image texture flags (MemoryImage keeps them).
enum ImageTextureFlags : int {
    kTexturePowerOfTwo = 1,  // every piece rounded up to a power of two, as the edges are
    kTexture64 = 2,          // every piece is 64 x 64
    kTexturePrefer4444 = 4,  // 32-bit images get A4R4G4B4 when the device has it
    kTextureNo565 = 8,       // never R5G6B5, even for an opaque image
};

// The device's texture limits; the 3D interface writes them when it sets the device up.
struct TextureLimits {
    int minWidth = 64;
    int minHeight = 64;
    int maxWidth = 64;
    int maxHeight = 64;
    int maxAspectRatio = 1;
    bool powerOfTwo = true;
    int formats = kTextureA8R8G8B8 | kTextureA4R4G4B4 | kTextureR5G6B5;
};

// The process-wide limits.
TextureLimits& GetTextureLimits();

// The limits a device with these capabilities gives (maximum sizes capped at 2048; a reported
// maximum width of 0 keeps 64 x 64 textures).
TextureLimits LimitsFromCaps(std::uint32_t textureCaps, std::uint32_t maxWidth, std::uint32_t maxHeight,
                             std::uint32_t maxAspectRatio);

// The smallest power of two at or above v (1 for 0 and 1); v itself above 2^31, which no power
// of two in 32 bits reaches. Texture sides, render targets and the GUI utilities round with it.
std::uint32_t NextPowerOfTwo(std::uint32_t v) noexcept;

// The good-size table's entry for a size below 2048: the next power of two when it wastes at
// most 64 texels, otherwise a smaller power of two that divides the size with a remainder below 64
// (or a power-of-two remainder). Sizes at or above 2048 answer 2048.
int GoodTextureSize(int size);

// Chooses a piece size for (w, h) as the device allows: rounds up (edge pieces and image flag 1)
// or takes the good size, clamps to the limits and keeps the aspect ratio.
void ChooseTextureSize(int& w, int& h, bool edge, bool powerOfTwo, int imageFlags,
                       const TextureLimits& limits);

// The grid of pieces of an image: the standard piece, the columns and rows, each piece's size row
// by row, and the image's extent measured in standard pieces.
struct TextureLayout {
    int pieceWidth = 64;
    int pieceHeight = 64;
    int columns = 0;
    int rows = 0;
    struct Size {
        int width;
        int height;
    };
    std::vector<Size> pieces;
    float maxU = 0.0f;
    float maxV = 0.0f;
};

TextureLayout LayoutTexture(int width, int height, int imageFlags, const TextureLimits& limits);

// Bytes per texel of a format code (0 for none).
int TextureFormatBytes(int format);

// The pixels of an image as the upload reads them: 32-bit ARGB words, or a 256-entry palette
// with 8-bit indices (used when both are present).
struct PixelSource {
    const std::uint32_t* bits = nullptr;
    const std::uint32_t* palette = nullptr;
    const std::uint8_t* indices = nullptr;
    int width = 0;
    int height = 0;
};

// The 16-bit forms of an ARGB word.
inline std::uint16_t ToA4R4G4B4(std::uint32_t v) {
    return std::uint16_t(((v >> 16) & 0xF000) | ((v >> 12) & 0x0F00) | ((v >> 8) & 0x00F0) |
                         ((v >> 4) & 0x000F));
}
inline std::uint16_t ToR5G6B5(std::uint32_t v) {
    return std::uint16_t(((v >> 8) & 0xF800) | ((v >> 5) & 0x07E0) | ((v >> 3) & 0x001F));
}

// Converts the part of the image at (x, y) that a piece of pieceWidth x pieceHeight covers into
// the locked rows at `texels` (rows `pitch` bytes apart). When the image ends inside the piece,
// the texel right of each row repeats its last texel and the row below the last one repeats that
// row, so that filtering at the edge never reads undefined texels. Texels further right or down
// are left as they are. Nothing is written when the image has no pixels there.
void ConvertTexturePiece(std::uint8_t* texels, int pitch, const PixelSource& source, int x, int y,
                         int pieceWidth, int pieceHeight, int format);

}  // namespace Lark

namespace Lark {

// One part of a source rectangle that lies inside one piece: the piece's index, the part's
// offset from the rectangle's top-left corner, its size and its texture coordinates in the piece.
struct PiecePart {
    int piece;
    int dx, dy;
    int width, height;
    float left, top, right, bottom;
};

// Walks the source rectangle (x, y, w, h) of an image laid out in pieces of the standard size
// (columns per row; pieceSize(i) the size of piece i) row by row, left to right, calling
// visit(PiecePart) for each part. The rectangle must lie inside the image.
template <class PieceSize, class Visit>
void ForEachPiecePart(int pieceWidth, int pieceHeight, int columns, PieceSize pieceSize, int x, int y, int w,
                      int h, Visit visit) {
    const int right = x + w, bottom = y + h;
    int dy = 0;
    for (int r = y; r < bottom;) {
        int rowHeight = 0;
        int dx = 0;
        for (int c = x; c < right;) {
            const int index = (r / pieceHeight) * columns + c / pieceWidth;
            const auto size = pieceSize(index);
            const int lx = c % pieceWidth, ly = r % pieceHeight;
            const int pr = std::min(lx + (right - c), int(size.width));
            const int pb = std::min(ly + (bottom - r), int(size.height));
            const int pw = pr - lx, ph = pb - ly;
            if (pw <= 0 || ph <= 0)
                return;  // a piece smaller than the layout says: nothing sensible to draw
            visit(PiecePart{index, dx, dy, pw, ph, float(lx) / float(size.width),
                            float(ly) / float(size.height), float(pr) / float(size.width),
                            float(pb) / float(size.height)});
            dx += pw;
            c += pw;
            rowHeight = ph;
        }
        dy += rowHeight;
        r += rowHeight;
    }
}

}  // namespace Lark
