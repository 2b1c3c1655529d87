/*
 * Checks a bit buffer by writing values and reading them back from the same object, or by
 * comparing its raw bytes through a small copying helper. Writing and reading have separate bit
 * positions, so a test can write everything first and then read it in the same order with the same
 * widths. Loading outside data moves neither position, so some tests clear the buffer between
 * steps.
 */
#include "base/util/Buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lark::Buffer;

// An empty buffer gives a null data pointer, so the range is copied only when there is data.
std::vector<std::uint8_t> Bytes(const Buffer& buffer) {
    const std::uint8_t* data = buffer.GetData();
    return data ? std::vector<std::uint8_t>(data, data + buffer.GetDataLength())
                : std::vector<std::uint8_t>();
}

TEST(Buffer, BitsAndBytesAcrossByteBoundaries) {
    Buffer buffer;
    buffer.WriteBits(5, 3);
    buffer.WriteByte(0xFF);
    // Bits fill each byte from its low end: 5 takes bits 0 to 2, five ones of 0xFF complete 0xFD
    // and the other three give 0x07. The 11 bits round up to 2 bytes.
    EXPECT_EQ(Bytes(buffer), (std::vector<std::uint8_t>{0xFD, 0x07}));
    EXPECT_EQ(buffer.GetDataBitSize(), 11);
    EXPECT_EQ(buffer.GetDataLength(), 2);
    EXPECT_EQ(buffer.ReadBits(3, false), 5);
    EXPECT_EQ(buffer.ReadByte(), 0xFF);
    EXPECT_TRUE(buffer.AtReadEnd());
}

TEST(Buffer, MixedValuesRoundTripAtOddPositions) {
    Buffer buffer;
    buffer.WriteBits(1, 1);
    buffer.WriteInt32(0x12345678);
    buffer.WriteBool(true);
    buffer.WriteBits(-3, 5);
    ASSERT_TRUE(buffer.WriteString("abc"));
    buffer.WriteInt32(-2);
    const std::uint8_t raw[] = {0, 0x80, 0xFF};
    buffer.WriteBytes(raw, 3);
    buffer.WriteBits(0x7FFFFFFF, 32);

    EXPECT_EQ(buffer.ReadBits(1, false), 1);
    EXPECT_EQ(buffer.ReadInt32(), 0x12345678);
    EXPECT_TRUE(buffer.ReadBool());
    // In 5 bits -3 is stored as 11101, which is 29 unsigned; with the top bit as sign it is 29 -
    // 32.
    EXPECT_EQ(buffer.ReadBits(5, true), -3);
    EXPECT_EQ(buffer.ReadString(), "abc");
    EXPECT_EQ(buffer.ReadInt32(), -2);
    std::uint8_t back[3] = {};
    buffer.ReadBytes(back, 3);
    EXPECT_EQ(std::vector<std::uint8_t>(back, back + 3), std::vector<std::uint8_t>(raw, raw + 3));
    EXPECT_EQ(buffer.ReadBits(32, true), 0x7FFFFFFF);
    EXPECT_TRUE(buffer.AtReadEnd());
}

TEST(Buffer, ByteLayoutOfIntegersAndStrings) {
    Buffer ints;
    ints.WriteInt32(0x12345678);
    EXPECT_EQ(Bytes(ints), (std::vector<std::uint8_t>{0x78, 0x56, 0x34, 0x12}));

    Buffer strings;
    ASSERT_TRUE(strings.WriteString("abc"));
    // A 16-bit length goes first, low byte first, and no terminator follows the text.
    EXPECT_EQ(Bytes(strings), (std::vector<std::uint8_t>{0x03, 0x00, 0x61, 0x62, 0x63}));
}

TEST(Buffer, SignedReadsExtendFromTheRequestedWidth) {
    Buffer buffer;
    buffer.WriteBits(0b1101, 4);  // bits 1, 0, 1, 1 in reading order
    EXPECT_EQ(buffer.ReadBits(4, true), -3);
    buffer.RewindRead();
    EXPECT_EQ(buffer.ReadBits(4, false), 13);
    // Running out early still sign-extends from the requested width: 5 bits exist here.
    Buffer ones;
    const std::uint8_t all = 0xFF;
    ones.SetData(&all, 1);
    ones.ReadBits(3, false);
    // The five ones left give 0x1F, bits 5 to 15 stay zero and the bits from 16 up are set.
    EXPECT_EQ(static_cast<std::uint32_t>(ones.ReadBits(16, true)), 0xFFFF001Fu);
}

TEST(Buffer, ReadingPastTheEndNeverFails) {
    Buffer buffer;
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetDataLength(), 0);
    EXPECT_EQ(buffer.ReadByte(), 0);
    EXPECT_EQ(buffer.ReadString(), "");

    const std::uint8_t one = 0xAB;
    buffer.SetData(&one, 1);
    buffer.ReadBits(3, false);
    EXPECT_EQ(buffer.ReadByte(), 0);  // its last bit would be in a missing byte
    EXPECT_EQ(buffer.GetReadBitPosition(), 3);

    // A negative stored length reads as an empty string.
    const std::uint8_t negative[] = {0x00, 0x80, 'x'};
    // Without this the read position would still be 3, and the stored length would be taken from
    // the wrong bits.
    buffer.Clear();
    buffer.SetData(negative, 3);
    EXPECT_EQ(buffer.ReadString(), "");
}

TEST(Buffer, SetDataKeepsPositionsAndClearResets) {
    Buffer buffer;
    const std::uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    buffer.SetData(ten, 10);
    for (int i = 0; i < 5; ++i)
        buffer.ReadByte();
    // The return value counts bits, 10 * 8, while the read position stays at 40, so the next byte
    // is the sixth.
    EXPECT_EQ(buffer.SetData(ten, 10), 80);
    EXPECT_EQ(buffer.GetReadBitPosition(), 40);
    EXPECT_EQ(buffer.ReadByte(), 6);

    buffer.Clear();
    EXPECT_EQ(buffer.GetDataLength(), 0);
    EXPECT_EQ(buffer.GetReadBitPosition(), 0);
    EXPECT_EQ(buffer.GetWriteBitPosition(), 0);
}

TEST(Buffer, WritingAfterSetDataShrankTheDataStaysInBounds) {
    Buffer buffer;
    buffer.WriteBits(0, 20);
    const std::uint8_t one = 0xFF;
    buffer.SetData(&one, 1);  // the write position (20) now lies beyond the data
    buffer.WriteByte(0x5A);
    buffer.WriteBits(3, 2);
    // Writing goes on from bit 20, so 20 + 8 + 2 = 30 bits need at least 4 bytes.
    EXPECT_GE(buffer.GetDataLength(), 4);
}

TEST(Buffer, StringsTooLongForTheLengthFieldAreRefused) {
    Buffer buffer;
    const std::string longest(Buffer::MaxStringLength(), 'a');
    ASSERT_TRUE(buffer.WriteString(longest));
    EXPECT_EQ(buffer.ReadString(), longest);

    // 32768 bytes would read back as a negative length, so nothing is written.
    const int before = buffer.GetWriteBitPosition();
    EXPECT_FALSE(buffer.WriteString(std::string(32768, 'b')));
    // Cut to 16 bits, 70000 would become 4464, a believable but wrong length.
    EXPECT_FALSE(buffer.WriteString(std::string(70000, 'c')));
    EXPECT_EQ(buffer.GetWriteBitPosition(), before);
    buffer.WriteInt32(7);
    EXPECT_EQ(buffer.ReadInt32(), 7);  // what follows is still readable
}

}  // namespace
