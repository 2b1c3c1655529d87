// Little-endian integers read from bytes at any alignment, with every bit of the high byte.
#include "platform/bytes.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(Bytes, ReadsLowByteFirstAtAnyAlignment) {
    // Odd offsets too: a chunk's fields need not be aligned.
    static constexpr std::uint8_t bytes[] = {0xAA, 0x01, 0x02, 0x03, 0x04, 0xFF,
                                             0xFF, 0xFF, 0xFF, 0x80, 0x00};
    struct Case {
        int at;
        std::uint16_t le16;
        std::uint32_t le32;
    };
    const Case cases[] = {
        {1, 0x0201, 0x04030201u},  // the byte order
        {0, 0x01AA, 0x030201AAu},  // an odd start
        {5, 0xFFFF, 0xFFFFFFFFu},  // every bit set: no sign spreads into the value
        {6, 0xFFFF, 0x80FFFFFFu},  // the top bit from the last byte alone
        {7, 0xFFFF, 0x0080FFFFu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::read_le16(bytes + c.at), c.le16) << c.at;
        EXPECT_EQ(platform::read_le32(bytes + c.at), c.le32) << c.at;
    }
    static_assert(platform::read_le32(bytes + 1) == 0x04030201u, "usable in constant expressions");
}

}  // namespace
