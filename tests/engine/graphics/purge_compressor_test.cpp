#include "engine/graphics/PurgeCompressor.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

namespace purge = Lark::purge;

std::vector<uint8_t> Compress(const std::vector<uint8_t>& input) {
    std::vector<uint8_t> out(purge::CompressBound(input.size()));
    auto state = std::make_unique<purge::CompressState>();
    out.resize(purge::Compress(input.data(), input.size(), out.data(), *state));
    return out;
}

bool Decompress(const std::vector<uint8_t>& block, std::vector<uint8_t>& out, size_t capacity) {
    out.assign(capacity, 0xCD);
    auto state = std::make_unique<purge::DecompressState>();
    size_t written = 0;
    if (!purge::Decompress(block.data(), block.size(), out.data(), out.size(), written, *state))
        return false;
    out.resize(written);
    return true;
}

std::vector<uint8_t> Random(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(gen());
    return v;
}

// Pixels with long runs, short repeats and gradients, as images have.
std::vector<uint8_t> Structured(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t pixel = i / 4;
        v[i] = (pixel / 37) % 3 == 0 ? 0 : static_cast<uint8_t>((pixel % 64) * (i % 4 + 1));
    }
    return v;
}

TEST(PurgeCompressor, HeaderLengthAndFlags) {
    struct Case {
        std::vector<uint8_t> input;
        uint8_t flags;
        size_t header;
    };
    const Case cases[] = {
        {std::vector<uint8_t>(215, 7), 0x45, 3},  // compressible, short header
        {std::vector<uint8_t>(216, 7), 0x47, 9},  // compressible, long header
        {Random(215, 1), 0x44, 3},                // stored, short header
        {Random(4000, 2), 0x46, 9},               // stored, long header
        {std::vector<uint8_t>(1, 9), 0x45, 3},    // one byte: all literals
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> block = Compress(c.input);
        ASSERT_GE(block.size(), c.header);
        EXPECT_EQ(block[0], c.flags) << c.input.size();
        size_t total = 0, size = 0;
        ASSERT_TRUE(purge::ReadHeader(block.data(), block.size(), total, size));
        EXPECT_EQ(total, block.size());
        EXPECT_EQ(size, c.input.size());
        if ((c.flags & 1) == 0)
            EXPECT_EQ(block.size(), c.input.size() + c.header);
    }
}

TEST(PurgeCompressor, RoundTrips) {
    std::vector<std::vector<uint8_t>> inputs = {
        std::vector<uint8_t>(300, 0xAA), Random(5000, 3), Structured(64 * 64 * 4), Structured(1000 * 4 + 3),
        std::vector<uint8_t>(10, 1),     Random(11, 4),   Random(12, 5),
    };
    // Short repeats at every distance the hash can name, and random data with copies in it.
    std::vector<uint8_t> mixed = Random(20000, 6);
    for (size_t i = 2000; i < 20000; i += 500)
        std::copy(mixed.begin() + i - 1500, mixed.begin() + i - 1200, mixed.begin() + i);
    inputs.push_back(mixed);
    for (size_t n = 1; n < 40; ++n)
        inputs.push_back(Structured(n));
    for (const auto& input : inputs) {
        const std::vector<uint8_t> block = Compress(input);
        std::vector<uint8_t> out;
        ASSERT_TRUE(Decompress(block, out, input.size())) << input.size();
        EXPECT_EQ(out, input) << input.size();
    }
}

TEST(PurgeCompressor, RunOfEqualBytesUsesLongMatches) {
    const std::vector<uint8_t> input(300, 0x55);
    const std::vector<uint8_t> block = Compress(input);
    EXPECT_EQ(block[0], 0x47);
    EXPECT_LT(block.size(), 40u);
}

TEST(PurgeCompressor, DamagedBlocksFailWithoutWritingOutside) {
    const std::vector<uint8_t> input = Structured(4096);
    const std::vector<uint8_t> good = Compress(input);
    ASSERT_EQ(good[0] & 1, 1);
    // Every truncation, and every single-byte change, either fails or decodes into the buffer.
    for (size_t cut = 0; cut < good.size(); cut += 7) {
        std::vector<uint8_t> block(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        std::vector<uint8_t> out;
        EXPECT_FALSE(Decompress(block, out, input.size())) << cut;
    }
    std::mt19937 gen(7);
    for (int i = 0; i < 2000; ++i) {
        std::vector<uint8_t> block = good;
        block[gen() % block.size()] ^= static_cast<uint8_t>(1u << (gen() % 8));
        std::vector<uint8_t> out;
        Decompress(block, out, input.size());  // the sanitizers catch a write outside
    }
    // An input size larger than the buffer is refused.
    std::vector<uint8_t> out;
    EXPECT_FALSE(Decompress(good, out, input.size() - 1));
}

// A stored block of no bytes (Compress never writes one) decodes to nothing, also into no
// buffer at all: nothing is copied.
TEST(PurgeCompressor, AnEmptyStoredBlockDecodesToNothing) {
    const uint8_t block[] = {0x44, 0x03, 0x00};
    auto state = std::make_unique<Lark::purge::DecompressState>();
    size_t written = 1;
    EXPECT_TRUE(Lark::purge::Decompress(block, sizeof block, nullptr, 0, written, *state));
    EXPECT_EQ(written, 0u);
}

}  // namespace
