// Reads arbitrary bytes as a purge block (the compressed copy a memory image keeps of its
// pixels). The block is decoded into a buffer of exactly the size its header gives (or a small one
// when that is huge), so any write outside it is caught; a damaged block must fail cleanly. The
// same bytes are also compressed and must decode back to themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/graphics/PurgeCompressor.h"

namespace purge = Lark::purge;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto compressState = std::make_unique<purge::CompressState>();
    static auto decompressState = std::make_unique<purge::DecompressState>();

    size_t total = 0, inputSize = 0;
    const size_t capacity =
        purge::ReadHeader(data, size, total, inputSize) && inputSize <= (1u << 20) ? inputSize : 64;
    std::vector<uint8_t> out(capacity);
    size_t written = 0;
    if (purge::Decompress(data, size, out.data(), out.size(), written, *decompressState) &&
        written > capacity)
        std::abort();

    if (size == 0)
        return 0;
    std::vector<uint8_t> block(purge::CompressBound(size));
    const size_t blockSize = purge::Compress(data, size, block.data(), *compressState);
    if (blockSize == 0 || blockSize > block.size())
        std::abort();
    std::vector<uint8_t> back(size);
    if (!purge::Decompress(block.data(), blockSize, back.data(), back.size(), written, *decompressState) ||
        written != size || std::memcmp(back.data(), data, size) != 0)
        std::abort();
    return 0;
}
