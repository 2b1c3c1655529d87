/*
 * Stores values bit by bit in a byte vector, with one position for writing and one for reading.
 * Apart from WriteBits and ReadBits, the typed methods are built on WriteByte and ReadByte, so
 * they work at unaligned positions too. The data carries no types or widths: a reader has to ask
 * for the same sequence of values that was written. Reads are const but move a mutable position,
 * so two threads must not read one buffer at once.
 */
#include "base/util/Buffer.h"

#include <cstddef>

namespace Lark {

Buffer::~Buffer() = default;

void Buffer::Clear() {
    mData.clear();
    mDataBitSize = 0;
    mReadBitPos = 0;
    mWriteBitPos = 0;
}

int Buffer::SetData(const std::uint8_t* data, int count) {
    // A null pointer or a negative count leaves the buffer empty.
    if (count < 0 || !data)
        count = 0;
    mData.assign(data, data + count);
    mDataBitSize = count * 8;
    return mDataBitSize;
}

std::uint8_t* Buffer::GetData() {
    return mData.empty() ? nullptr : mData.data();
}

const std::uint8_t* Buffer::GetData() const {
    return mData.empty() ? nullptr : mData.data();
}

int Buffer::GetDataLength() const {
    // Rounds up: 9 valid bits need (9 + 7) / 8 = 2 bytes.
    return (mDataBitSize + 7) / 8;
}

void Buffer::RewindRead() const {
    mReadBitPos = 0;
}

bool Buffer::AtReadEnd() const {
    return mReadBitPos >= mDataBitSize;
}

std::uint8_t& Buffer::WriteByteRef() {
    // SetData may leave the write position beyond the new data: the bytes up to it are zero.
    const auto index = static_cast<std::size_t>(mWriteBitPos / 8);
    if (index >= mData.size())
        mData.resize(index + 1, 0);
    return mData[index];
}

void Buffer::WriteByte(std::uint8_t value) {
    const int shift = mWriteBitPos % 8;
    unsigned bits = value;
    // With shift 3, the value 0xFF puts its low 5 bits into the open byte (0xF8) and its high 3
    // bits into a new one (0x07).
    if (shift != 0) {
        std::uint8_t& last = WriteByteRef();
        last = static_cast<std::uint8_t>(last | (bits << shift));
        bits >>= 8 - shift;
    }
    mData.push_back(static_cast<std::uint8_t>(bits));
    mWriteBitPos += 8;
    if (mDataBitSize < mWriteBitPos)
        mDataBitSize = mWriteBitPos;
}

void Buffer::WriteBits(int value, int count) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < count; ++i) {
        // A new byte starts at zero, so the loop sets the 1 bits and can pass over the 0 bits.
        if (mWriteBitPos % 8 == 0)
            mData.push_back(0);
        // Shifting a 32-bit value by 32 or more is undefined, so bits past the 32nd are written as
        // 0.
        if (i < 32 && ((bits >> i) & 1u)) {
            std::uint8_t& byte = WriteByteRef();
            byte = static_cast<std::uint8_t>(byte | (1u << (mWriteBitPos % 8)));
        }
        ++mWriteBitPos;
    }
    if (mDataBitSize < mWriteBitPos)
        mDataBitSize = mWriteBitPos;
}

void Buffer::WriteBool(bool value) {
    WriteByte(value ? 1 : 0);
}

void Buffer::WriteInt32(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        WriteByte(static_cast<std::uint8_t>(bits >> (8 * i)));
}

bool Buffer::WriteString(const std::string& text) {
    if (text.size() > static_cast<std::size_t>(MaxStringLength()))
        return false;
    const auto length = static_cast<unsigned>(text.size());
    // Low byte first: a length of 300 is stored as 0x2C, 0x01.
    WriteByte(static_cast<std::uint8_t>(length & 0xFF));
    WriteByte(static_cast<std::uint8_t>(length >> 8));
    for (char c : text)
        WriteByte(static_cast<std::uint8_t>(c));
    return true;
}

void Buffer::WriteBytes(const std::uint8_t* data, int count) {
    for (int i = 0; i < count; ++i)
        WriteByte(data[i]);
}

std::uint8_t Buffer::ReadByte() const {
    const int position = mReadBitPos;
    // An unaligned read needs two bytes. Without the second one the answer is 0 and the position
    // stays, so ReadBits can still fetch the remaining bits.
    if (static_cast<std::size_t>((position + 7) / 8) >= mData.size())
        return 0;
    const int shift = position % 8;
    std::uint8_t result;
    if (shift == 0) {
        result = mData[position / 8];
    } else {
        result = static_cast<std::uint8_t>((mData[position / 8] >> shift) |
                                           (mData[position / 8 + 1] << (8 - shift)));
    }
    mReadBitPos = position + 8;
    return result;
}

std::int32_t Buffer::ReadBits(int count, bool isSigned) const {
    std::uint32_t result = 0;
    bool last = false;
    for (int i = 0; i < count; ++i) {
        const std::size_t index = static_cast<std::size_t>(mReadBitPos / 8);
        if (index >= mData.size())
            break;
        last = (mData[index] >> (mReadBitPos % 8)) & 1u;
        if (last && i < 32)
            result |= 1u << i;
        ++mReadBitPos;
    }
    // The last bit read is the sign: bits 1, 0, 1 with count 3 give 5, and filling from bit 3 up
    // makes it -3. At count 32 nothing is left to fill and the shift would be undefined.
    if (isSigned && last && count < 32)
        result |= ~0u << count;
    return static_cast<std::int32_t>(result);
}

bool Buffer::ReadBool() const {
    return ReadByte() != 0;
}

std::int32_t Buffer::ReadInt32() const {
    std::uint32_t result = 0;
    for (int i = 0; i < 4; ++i)
        result |= static_cast<std::uint32_t>(ReadByte()) << (8 * i);
    return static_cast<std::int32_t>(result);
}

std::string Buffer::ReadString() const {
    // Separate statements, because the order of two reads within one expression is not fixed.
    const unsigned low = ReadByte();
    const unsigned high = ReadByte();
    // 0xFFFF becomes -1 here, so the loop does not run. When the data ends early, the missing
    // characters are zero bytes.
    const auto length = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
    std::string result;
    for (int i = 0; i < length; ++i)
        result.push_back(static_cast<char>(ReadByte()));
    return result;
}

void Buffer::ReadBytes(std::uint8_t* data, int count) const {
    for (int i = 0; i < count; ++i)
        data[i] = ReadByte();
}

}  // namespace Lark
