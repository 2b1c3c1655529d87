/*
 * Turns a message that arrives in pieces of varying size into a 16-byte MD5 digest. do_init sets
 * the four chaining words, do_update cuts the input into 64-byte blocks for transform_, and
 * do_finish pads through do_update and writes the words out. The bit count ties them together: it
 * gives both the message length and how full buffer_ is. do_init must come before the first
 * do_update, as the constructor leaves the words at zero.
 */
#include "base/crypt/md5.h"

#include <cstring>

#include "platform/bytes.h"

namespace ostra::crypt {

namespace {

// n must be 1 to 31, since a shift by 32 is undefined; kShift stays within 4 to 23.
constexpr std::uint32_t rotate_left(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// Per-round shift amounts and the sine-derived constants of RFC 1321.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Gives the lowest byte first on every host: 0x67452301 becomes 01 23 45 67.
void store_le32(unsigned char* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

Md5::Md5() noexcept : Hash(kDigestSize) {}

void Md5::do_init() {
    state_[0] = 0x67452301;
    state_[1] = 0xefcdab89;
    state_[2] = 0x98badcfe;
    state_[3] = 0x10325476;
    bit_count_ = 0;
}

void Md5::transform_(const unsigned char* block) noexcept {
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = platform::read_le32(block + 4 * i);

    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    // g picks the message word so that each round of 16 steps uses every word once, in its own
    // order: step 16 takes word 81 % 16 = 1, step 17 word 86 % 16 = 6.
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const std::uint32_t next = b + rotate_left(a + f + kSine[i] + m[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // Adding to the old words instead of replacing them chains this block to the earlier ones.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void Md5::do_update(const void* data, std::size_t length) {
    const auto* in = static_cast<const unsigned char*>(data);
    // Must be read before the count grows. After 70 bytes, 560 >> 3 = 70 and 70 & 63 = 6 bytes
    // wait in buffer_.
    std::size_t used = static_cast<std::size_t>((bit_count_ >> 3) & 63);
    bit_count_ += static_cast<std::uint64_t>(length) << 3;

    if (used != 0) {
        const std::size_t room = 64 - used;
        if (length < room) {
            std::memcpy(buffer_ + used, in, length);
            return;
        }
        std::memcpy(buffer_ + used, in, room);
        transform_(buffer_);
        in += room;
        length -= room;
    }
    for (; length >= 64; in += 64, length -= 64)
        transform_(in);
    if (length != 0)
        std::memcpy(buffer_, in, length);
}

const unsigned char* Md5::do_finish() {
    // Taken before padding, because do_update adds the padding to bit_count_ too.
    unsigned char length_bytes[8];
    for (int i = 0; i < 8; ++i)
        length_bytes[i] = static_cast<unsigned char>(bit_count_ >> (8 * i));

    static constexpr unsigned char kPadding[64] = {0x80};
    const std::size_t used = static_cast<std::size_t>((bit_count_ >> 3) & 63);
    // Pads to 56 bytes into a block, which leaves 8 for the length. With 55 bytes used, 1 is
    // added; with 60, another 60, spilling into a second block.
    do_update(kPadding, used < 56 ? 56 - used : 120 - used);
    do_update(length_bytes, 8);

    for (int i = 0; i < 4; ++i)
        store_le32(digest_bytes_ + 4 * i, state_[i]);
    bit_count_ = 0;
    std::memset(buffer_, 0, sizeof buffer_);
    // Points into this object, so the next do_finish overwrites it.
    return digest_bytes_;
}

}  // namespace ostra::crypt
