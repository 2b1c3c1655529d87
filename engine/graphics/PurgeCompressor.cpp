/*
 * Codes bytes into a header plus a body of literals and matches, stores the input as is when the
 * body gains too little, and decodes either kind. A match names a table slot instead of a
 * distance, so the decoder must fill its table from the output just as the coder filled its own
 * from the input. Changing the order of entry on one side breaks the other. Both clear the
 * caller's state first.
 */
#include "engine/graphics/PurgeCompressor.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"

namespace Lark::purge {

namespace {

constexpr uint8_t kFlagCompressed = 0x01;
constexpr uint8_t kFlagLongHeader = 0x02;
constexpr uint8_t kFlagsBase = 0x44;  // bit 6 and level 1 in bits 2-3

uint32_t Read24(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16);
}

void Write32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Only the low 24 bits matter, so the coder's 4-byte reads and the decoder's 3-byte reads hash
// alike: 0x636261 gives 0x636 ^ 0x261 = 0x457.
uint32_t Hash(uint32_t x) {
    return ((x >> 12) ^ x) & 0xFFF;
}

// The core: codes input[0, size) into body (at most capacity bytes) and answers the body size,
// or 0 when the input does not compress well enough (or would not fit).
size_t CompressCore(const uint8_t* input, size_t size, uint8_t* body, size_t capacity, CompressState& state) {
    // Room for the largest single step: a control word and a 3-byte match.
    if (capacity < 16)
        return 0;
    // One step adds at most a 4-byte control word and a 3-byte match, so a single test per step is
    // enough.
    const size_t limit = capacity - 8;
    size_t out = 0;
    size_t controlAt = out;
    out += 4;
    uint32_t cw = 0x80000000u;
    size_t literalRun = 0;
    size_t i = 0;
    // Fills the slot reserved ahead of the group's items and reserves the next one. After 31 items
    // the sentinel is at bit 0; shifting it out puts the first item there.
    const auto flushControl = [&]() {
        Write32(body + controlAt, (cw >> 1) | 0x80000000u);
        controlAt = out;
        out += 4;
        cw = 0x80000000u;
    };

    if (size >= 11) {
        const size_t mainEnd = size - 11;  // positions up to last - 10
        while (i <= mainEnd) {
            if (out > limit)
                return 0;
            if (cw & 1) {
                // Gives up in the second half when less than about 1/32 is saved: at i = 3200 of
                // 4000 the body may hold 3100 bytes.
                if (i > size / 2 && out > i - (i >> 5))
                    return 0;
                flushControl();
            }
            const uint32_t f = platform::read_le32(input + i);
            const uint32_t h = Hash(f);
            const uint32_t oldPlusOne = state.mPosition[h];
            const uint32_t g = state.mBytes[h];
            state.mPosition[h] = static_cast<uint32_t>(i) + 1;
            state.mBytes[h] = f;
            bool match = false;
            if (oldPlusOne != 0 && ((f ^ g) & 0xFFFFFF) == 0) {
                const size_t o = oldPlusOne - 1;
                // The decoder enters a literal position only once its three bytes are out, so the
                // two positions just before i are not in its table yet.
                if (i - o > 2) {
                    match = true;
                } else if (i == o + 1 && literalRun >= 3 && i > 3) {
                    match =
                        std::all_of(input + i - 3, input + i + 3, [&](uint8_t b) { return b == input[i]; });
                }
                if (match) {
                    cw = (cw >> 1) | 0x80000000u;
                    if (f != g) {
                        const uint32_t k = (h << 4) | 1;
                        body[out++] = static_cast<uint8_t>(k);
                        body[out++] = static_cast<uint8_t>(k >> 8);
                        i += 3;
                    } else {
                        // Leaves the last four bytes out of the match: with size 100 and i = 89
                        // the cap is 7, so it ends at 96.
                        const size_t maxLength = std::min<size_t>(255, (size - 1) - i - 3);
                        size_t length = 4;
                        while (length < maxLength && input[i + length] == input[o + length])
                            ++length;
                        if (length < 18) {
                            const uint32_t k = (h << 4) | static_cast<uint32_t>(length - 2);
                            body[out++] = static_cast<uint8_t>(k);
                            body[out++] = static_cast<uint8_t>(k >> 8);
                        } else {
                            const uint32_t k = (static_cast<uint32_t>(length) << 16) | (h << 4);
                            body[out++] = static_cast<uint8_t>(k);
                            body[out++] = static_cast<uint8_t>(k >> 8);
                            body[out++] = static_cast<uint8_t>(k >> 16);
                        }
                        i += length;
                    }
                    literalRun = 0;
                    continue;
                }
            }
            body[out++] = input[i++];
            ++literalRun;
            cw >>= 1;
        }
    }
    // At most ten bytes are left, all coded as literals; the decoder's tail loop relies on that.
    while (i < size) {
        if (out > limit)
            return 0;
        if (cw & 1)
            flushControl();
        if (i + 3 < size) {
            const uint32_t f = platform::read_le32(input + i);
            const uint32_t h = Hash(f);
            state.mPosition[h] = static_cast<uint32_t>(i) + 1;
            state.mBytes[h] = f;
        }
        body[out++] = input[i++];
        cw >>= 1;
    }
    while ((cw & 1) == 0)
        cw >>= 1;
    Write32(body + controlAt, (cw >> 1) | 0x80000000u);
    // One input byte makes a body of 4 + 1 = 5 bytes, padded with four zeros that the decoder
    // never reaches.
    if (out < 9) {
        std::memset(body + out, 0, 9 - out);
        out = 9;
    }
    return out;
}

}  // namespace

size_t Compress(const uint8_t* input, size_t size, uint8_t* out, CompressState& state) {
    if (size == 0 || size > 0xFFFFFFFFu - kOutputSlack)
        return 0;
    const bool longHeader = size >= kLongHeaderFrom;
    const size_t header = longHeader ? 9 : 3;
    std::memset(&state, 0, sizeof(state));
    size_t bodySize = CompressCore(input, size, out + header, size + kOutputSlack - header, state);
    // A finished body has at least 9 bytes, so 0 can only mean the core gave up.
    const bool compressed = bodySize != 0;
    if (!compressed) {
        std::memcpy(out + header, input, size);
        bodySize = size;
    }
    const size_t total = header + bodySize;
    out[0] = static_cast<uint8_t>(kFlagsBase | (longHeader ? kFlagLongHeader : 0) |
                                  (compressed ? kFlagCompressed : 0));
    if (longHeader) {
        Write32(out + 1, static_cast<uint32_t>(total));
        Write32(out + 5, static_cast<uint32_t>(size));
    } else {
        // Both fit a byte: at worst 215 literals, 7 control words and the header make 215 + 28 + 3
        // = 246.
        out[1] = static_cast<uint8_t>(total);
        out[2] = static_cast<uint8_t>(size);
    }
    return total;
}

// Bytes after the block's own total are allowed and ignored. The input size is only reported, so
// the caller must compare it with its buffer. The outputs may be set even on false.
bool ReadHeader(const uint8_t* block, size_t blockSize, size_t& totalSize, size_t& inputSize) {
    if (block == nullptr || blockSize < 3)
        return false;
    const uint8_t flags = block[0];
    if ((flags & 0xFC) != kFlagsBase)
        return false;
    const bool longHeader = (flags & kFlagLongHeader) != 0;
    const size_t header = longHeader ? 9 : 3;
    if (blockSize < header)
        return false;
    totalSize = longHeader ? platform::read_le32(block + 1) : block[1];
    inputSize = longHeader ? platform::read_le32(block + 5) : block[2];
    return totalSize >= header && totalSize <= blockSize;
}

// Reads stop at the block's own total and writes at its input size. On failure written is 0,
// though out may be partly filled.
bool Decompress(const uint8_t* block, size_t blockSize, uint8_t* out, size_t capacity, size_t& written,
                DecompressState& state) {
    written = 0;
    size_t total = 0;
    size_t size = 0;
    if (!ReadHeader(block, blockSize, total, size) || size > capacity)
        return false;
    const size_t header = (block[0] & kFlagLongHeader) ? 9 : 3;
    size_t src = header;
    if ((block[0] & kFlagCompressed) == 0) {
        if (total - header != size)
            return false;
        // An empty stored block writes nothing: its output buffer may be none at all.
        if (size != 0)
            std::memcpy(out, block + header, size);
        written = size;
        return true;
    }
    if (size == 0)
        return false;

    std::memset(&state, 0, sizeof(state));
    // Positions are entered as position + 1 so that 0 means "none".
    size_t hashedUpTo = 0;                     // positions below this are entered
    const auto enterUpTo = [&](size_t last) {  // enters positions hashedUpTo .. last (inclusive)
        for (; hashedUpTo <= last; ++hashedUpTo)
            state.mPosition[Hash(Read24(out + hashedUpTo))] = static_cast<uint32_t>(hashedUpTo) + 1;
    };
    size_t dst = 0;
    uint32_t cw = 1;
    for (;;) {
        // The sentinel is the last set bit to remain, so 1 means the group is used up.
        if (cw == 1) {
            if (src + 4 > total)
                return false;
            cw = platform::read_le32(block + src);
            src += 4;
        }
        if (cw & 1) {
            cw >>= 1;
            if (src + 2 > total)
                return false;
            const uint32_t k =
                static_cast<uint32_t>(block[src]) | (static_cast<uint32_t>(block[src + 1]) << 8);
            size_t length;
            if (k & 0xF) {
                length = (k & 0xF) + 2;
                src += 2;
            } else {
                if (src + 3 > total)
                    return false;
                length = block[src + 2];
                src += 3;
            }
            const uint32_t fromPlusOne = state.mPosition[(k >> 4) & 0xFFF];
            // Three bytes is also the least that lets the entry at dst below hash finished output.
            if (fromPlusOne == 0 || length < 3 || length > size - dst)
                return false;
            const size_t from = fromPlusOne - 1;
            // Forward, byte by byte: an overlapping copy repeats a short pattern.
            for (size_t j = 0; j < length; ++j)
                out[dst + j] = out[from + j];
            // Must follow the copy, because dst and the pending positions before it hash bytes
            // just written. Positions inside the match are then skipped, as the coder skips them.
            enterUpTo(dst);
            dst += length;
            hashedUpTo = dst;
            continue;
        }
        if (dst + 11 < size) {
            int n = 4;
            // Copies the literals up to the next set bit: low bits 1000 give 3. The sentinel also
            // stops the count, so the copy stays within its group.
            if ((cw & 0xF) != 0)
                n = __builtin_ctz(cw & 0xF);
            if (src + static_cast<size_t>(n) > total)
                return false;
            std::memcpy(out + dst, block + src, static_cast<size_t>(n));
            dst += static_cast<size_t>(n);
            src += static_cast<size_t>(n);
            cw >>= n;
            // The last two positions wait for their missing bytes; the test also keeps dst - 3
            // from wrapping.
            if (dst >= 3)
                enterUpTo(dst - 3);
            continue;
        }
        // The coder starts no match after size - 11, so the rest is literals. Control words are
        // stepped over unread, and cw only counts 31 items to the next.
        while (dst < size) {
            if (cw == 1) {
                src += 4;
                cw = 0x80000000u;
            }
            if (src >= total)
                return false;
            out[dst++] = block[src++];
            cw >>= 1;
        }
        written = size;
        return true;
    }
}

}  // namespace Lark::purge
