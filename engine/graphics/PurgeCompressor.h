// The purge compressor: a fast byte-oriented LZ coder (one 4096-entry hash probe per position, no
// entropy coding) that MemoryImage uses to keep a compact copy of its pixels while a texture
// holds the picture. One self-contained block per input, holding its own sizes; blocks live only
// in memory.
//
// Block: a header, then the body.
//   flags byte: bit 0 compressed (clear: the input stored unchanged), bit 1 long header (input of
//   216 bytes or more), bits 2-3 level 1, bit 6 set; so 0x44/0x45 short, 0x46/0x47 long.
//   short header (3 bytes): flags, total block size, input size (one byte each);
//   long header (9 bytes): flags, total block size, input size (32-bit little-endian each).
// Body: groups of a 32-bit little-endian control word (bits read from the low end, 0 literal, 1
// match, bit 31 the sentinel) and up to 31 items. A match is 2 bytes (length 3-17 in the low
// nibble as length - 2) or 3 bytes (low nibble 0, then the length byte, 18-255); bits 4-15 name
// the hash-table entry whose position the match copies from. Both sides enter the same positions
// into their tables, so a match needs no offset.
//
// Decompress checks every size, position and length against the block and the output buffer: a
// damaged block fails and nothing is written outside the output buffer. No function keeps state
// between calls; the state records are the caller's (they are large: keep them off small stacks).
#pragma once

#include <cstddef>
#include <cstdint>

namespace Lark::purge {

constexpr size_t kHashEntries = 4096;
// Inputs shorter than this get the 3-byte header.
constexpr size_t kLongHeaderFrom = 216;
// Room the output buffer needs beyond the input size.
constexpr size_t kOutputSlack = 400;

struct CompressState {
    // Position + 1 of the last input position seen with each hash (0: none), and its 4 bytes.
    uint32_t mPosition[kHashEntries];
    uint32_t mBytes[kHashEntries];
};

struct DecompressState {
    // Position + 1 of the last output position entered with each hash (0: none).
    uint32_t mPosition[kHashEntries];
};

// The output buffer size Compress needs for an input of this size.
constexpr size_t CompressBound(size_t inputSize) {
    return inputSize + kOutputSlack;
}

// Compresses the input into out (CompressBound(size) bytes) and answers the block size; 0 when the
// size is 0 or above 0xFFFFFFFF - 400. An input that does not compress is stored.
size_t Compress(const uint8_t* input, size_t size, uint8_t* out, CompressState& state);

// The sizes in a block's header; false when the header is damaged or longer than the block.
bool ReadHeader(const uint8_t* block, size_t blockSize, size_t& totalSize, size_t& inputSize);

// Decompresses the block into out (capacity bytes) and answers its input size through written;
// false when the block is damaged, its input size exceeds the capacity, or the body does not
// decode to exactly the input size.
bool Decompress(const uint8_t* block, size_t blockSize, uint8_t* out, size_t capacity, size_t& written,
                DecompressState& state);

}  // namespace Lark::purge
