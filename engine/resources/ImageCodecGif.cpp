// The GIF decoder: the first image of a GIF87a or GIF89a file, LZW-decoded straight into the
// pixels, with the transparent index of a graphic control extension read before it.
//
// A damaged file never reads or writes outside its tables: codes that name no entry yet and a
// prefix chain longer than the output stack stop the decoding, and indices past the colour table
// give transparent black. A picture whose data stops before its last pixel is not loaded, nor one
// larger than its data could describe at all.
#include <cstring>
#include <memory>

#include "engine/resources/ImageCodec_internal.h"

namespace ImageCodec::detail {
namespace {

constexpr int kMaxCodes = 4096;
constexpr int kStackSize = kMaxCodes + 1;
// The densest LZW data: after a clear code the n-th code names at most n indices, and the codes
// widen as the table fills, so that a full table of 12-bit codes (the best case, with a minimum
// code size of 1) gives fewer than 1,640 indices per byte.
constexpr std::uint64_t kIndicesPerByte = 1640;
constexpr const char* kCutExtension = "a GIF extension block is cut short";

// Reads the sub-blocks (count byte, then the bytes) up to the terminating count of 0.
bool SkipSubBlocks(ByteSource& source) {
    unsigned char count = 0;
    unsigned char block[256];
    for (;;) {
        if (!source.ReadAll(&count, 1))
            return false;
        if (count == 0)
            return true;
        if (!source.ReadAll(block, count))
            return false;
    }
}

// Codes of the image data, least significant bit first, across the data sub-blocks.
class CodeReader {
public:
    explicit CodeReader(ByteSource& source) : mSource(source) {}

    // The next code of size bits; false at the end of the data.
    bool Next(int size, int& code) {
        while (mBitCount < size) {
            if (mBlockPos == mBlockSize && !NextBlock())
                return false;
            mBits |= static_cast<std::uint32_t>(mBlock[mBlockPos++]) << mBitCount;
            mBitCount += 8;
        }
        code = static_cast<int>(mBits & ((1u << size) - 1));
        mBits >>= size;
        mBitCount -= size;
        return true;
    }

private:
    bool NextBlock() {
        unsigned char count = 0;
        if (mEnded || !mSource.ReadAll(&count, 1) || count == 0 || !mSource.ReadAll(mBlock, count)) {
            mEnded = true;
            return false;
        }
        mBlockSize = count;
        mBlockPos = 0;
        return true;
    }

    ByteSource& mSource;
    unsigned char mBlock[256] = {};
    int mBlockSize = 0;
    int mBlockPos = 0;
    std::uint32_t mBits = 0;
    int mBitCount = 0;
    bool mEnded = false;
};

// The LZW decoder's state: the string table and the output stack.
struct Lzw {
    std::uint16_t prefix[kMaxCodes];
    unsigned char suffix[kMaxCodes];
    unsigned char stack[kStackSize];
};

}  // namespace

Image* DecodeGif(ByteSource& source) {
    unsigned char signature[6];
    if (!source.ReadAll(signature, 6) ||
        (std::memcmp(signature, "GIF87", 5) != 0 && std::memcmp(signature, "GIF89", 5) != 0))
        return Refuse(source, "not a GIF file");

    unsigned char screen[7];
    if (!source.ReadAll(screen, 7))
        return Refuse(source, "the GIF header is cut short");
    std::uint32_t globalTable[256];
    int globalCount = 0;
    if (screen[4] & 0x80) {
        globalCount = 1 << ((screen[4] & 7) + 1);
        unsigned char rgb[256 * 3];
        if (!source.ReadAll(rgb, static_cast<std::size_t>(globalCount) * 3))
            return Refuse(source, "the GIF colour table is cut short");
        for (int i = 0; i < globalCount; ++i)
            globalTable[i] = 0xFF000000u | rgb[i * 3] << 16 | rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2];
    }

    int transparent = -1;
    for (;;) {
        unsigned char introducer = 0;
        if (!source.ReadAll(&introducer, 1) || introducer == ';')
            return Refuse(source, "the GIF file holds no picture");
        if (introducer == '!') {
            unsigned char label = 0;
            if (!source.ReadAll(&label, 1))
                return Refuse(source, kCutExtension);
            if (label == 0xF9) {
                // Graphic control: the first sub-block holds the transparency flag and index.
                unsigned char count = 0;
                if (!source.ReadAll(&count, 1))
                    return Refuse(source, kCutExtension);
                unsigned char block[256];
                if (count > 0) {
                    if (!source.ReadAll(block, count))
                        return Refuse(source, kCutExtension);
                    if (count >= 4 && (block[0] & 1))
                        transparent = block[3];
                    if (!SkipSubBlocks(source))
                        return Refuse(source, kCutExtension);
                }
            } else if (!SkipSubBlocks(source)) {
                return Refuse(source, kCutExtension);
            }
            continue;
        }
        if (introducer != ',')
            continue;  // an unknown byte between blocks is passed over

        unsigned char descriptor[9];
        if (!source.ReadAll(descriptor, 9))
            return Refuse(source, "the GIF picture descriptor is cut short");
        const int width = descriptor[4] | descriptor[5] << 8;
        const int height = descriptor[6] | descriptor[7] << 8;
        const unsigned char packed = descriptor[8];
        if (width == 0 || height == 0)
            return Refuse(source, "the GIF picture is declared " + std::to_string(width) + "x" +
                                      std::to_string(height));
        std::uint32_t localTable[256];
        const std::uint32_t* palette = globalTable;
        int colorCount = globalCount;
        if (packed & 0x80) {
            colorCount = 1 << ((packed & 7) + 1);
            unsigned char rgb[256 * 3];
            if (!source.ReadAll(rgb, static_cast<std::size_t>(colorCount) * 3))
                return Refuse(source, "the GIF colour table is cut short");
            for (int i = 0; i < colorCount; ++i)
                localTable[i] = 0xFF000000u | rgb[i * 3] << 16 | rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2];
            palette = localTable;
        }
        // Without any colour table no pixel has a colour.
        if (colorCount == 0)
            return Refuse(source, "the GIF picture has no colour table");
        const bool interlaced = (packed & 0x40) != 0;

        unsigned char minimumSize = 0;
        if (!source.ReadAll(&minimumSize, 1) || minimumSize < 1 || minimumSize > 11)
            return Refuse(source, "the GIF picture data has no valid code size");
        PixelReservation reservation;
        std::unique_ptr<Image> image(NewImage(source, reservation, static_cast<std::uint64_t>(width),
                                              static_cast<std::uint64_t>(height),
                                              source.Left() * kIndicesPerByte));
        if (!image)
            return nullptr;

        const int clear = 1 << minimumSize;
        const int end = clear + 1;
        int codeSize = minimumSize + 1;
        int codeMask = (1 << codeSize) - 1;
        int nextFree = clear + 2;
        int previous = -1;
        int first = 0;
        std::unique_ptr<Lzw> lzw(new Lzw);
        for (int i = 0; i < clear; ++i) {
            lzw->prefix[i] = 0;
            lzw->suffix[i] = static_cast<unsigned char>(i);
        }
        int top = 0;  // entries on the stack
        CodeReader codes(source);
        bool stopped = false;

        // Fills the stack with the next code's string; false when the decoding stops.
        auto fill = [&]() -> bool {
            while (top == 0) {
                int code = 0;
                if (!codes.Next(codeSize, code) || code == end || code > nextFree)
                    return false;
                if (code == clear) {
                    codeSize = minimumSize + 1;
                    codeMask = (1 << codeSize) - 1;
                    nextFree = clear + 2;
                    previous = -1;
                    continue;
                }
                if (previous < 0) {
                    // The first code after a reset names a single index.
                    if (code >= clear)
                        return false;
                    lzw->stack[top++] = lzw->suffix[code];
                    previous = first = code;
                    continue;
                }
                if (nextFree >= kMaxCodes)
                    return false;  // the table is full and no clear code came
                const int read = code;
                if (code == nextFree) {
                    lzw->stack[top++] = static_cast<unsigned char>(first);
                    code = previous;
                }
                while (code >= clear) {
                    if (top >= kStackSize - 1)
                        return false;
                    lzw->stack[top++] = lzw->suffix[code];
                    code = lzw->prefix[code];
                }
                first = lzw->suffix[code];
                lzw->stack[top++] = static_cast<unsigned char>(first);
                lzw->prefix[nextFree] = static_cast<std::uint16_t>(previous);
                lzw->suffix[nextFree] = static_cast<unsigned char>(first);
                ++nextFree;
                if ((nextFree & codeMask) == 0 && nextFree < kMaxCodes) {
                    ++codeSize;
                    codeMask += nextFree;
                }
                previous = read;
            }
            return true;
        };

        int row = 0;
        int pass = 0;
        static const int kPassStart[4] = {0, 4, 2, 1};
        static const int kPassStep[4] = {8, 8, 4, 2};
        for (int y = 0; y < height && !stopped && row < height; ++y) {
            std::uint32_t* out = image->mBits + static_cast<std::size_t>(row) * width;
            for (int x = 0; x < width; ++x) {
                if (top == 0 && !fill()) {
                    stopped = true;
                    break;
                }
                const int index = lzw->stack[--top];
                out[x] = index == transparent || index >= colorCount ? 0 : palette[index];
            }
            if (!interlaced) {
                ++row;
                continue;
            }
            row += kPassStep[pass];
            while (row >= height && pass < 3) {
                ++pass;
                row = kPassStart[pass];
            }
        }
        if (stopped)
            return Refuse(source, "the GIF picture data ends before its last pixel");
        return image.release();
    }
}

}  // namespace ImageCodec::detail
