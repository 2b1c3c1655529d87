// Lark::Buffer: a growable byte vector written and read bit by bit. Bit position p lives in
// byte p / 8 at bit p % 8 (bit 0 = least significant); multi-bit values are stored least
// significant bit first and multi-byte values little-endian. Its byte image is what the demo
// file stores.
//
// Reading past the end never fails: ReadByte yields 0, ReadBits the bits that existed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Lark {

class Buffer {
public:
    Buffer() = default;
    virtual ~Buffer();
    Buffer(const Buffer&) = default;
    Buffer& operator=(const Buffer&) = default;

    // Empties the data and sets the three counters to 0.
    void Clear();
    // Replaces the data with a copy of the bytes and answers the new bit size (8 x count);
    // the read and write positions stay where they were.
    int SetData(const std::uint8_t* data, int count);
    // The first byte, or null when the buffer is empty.
    std::uint8_t* GetData();
    const std::uint8_t* GetData() const;
    // Bytes holding the valid bits: (bit size + 7) / 8.
    int GetDataLength() const;
    void RewindRead() const;
    bool AtReadEnd() const;

    void WriteByte(std::uint8_t value);
    // The low count bits of value (count 0 ... 32).
    void WriteBits(int value, int count);
    // A whole byte: 1 or 0.
    void WriteBool(bool value);
    void WriteInt32(std::int32_t value);
    // A 16-bit length, then the bytes. Strings longer than MaxStringLength() are not written
    // (false): their length would read back as negative.
    bool WriteString(const std::string& text);
    void WriteBytes(const std::uint8_t* data, int count);

    std::uint8_t ReadByte() const;
    // count bits (0 ... 32); with isSigned the result is sign-extended from bit count - 1.
    std::int32_t ReadBits(int count, bool isSigned) const;
    bool ReadBool() const;
    std::int32_t ReadInt32() const;
    // A negative stored length gives an empty string.
    std::string ReadString() const;
    void ReadBytes(std::uint8_t* data, int count) const;

    static constexpr int MaxStringLength() { return 32767; }

    int GetReadBitPosition() const { return mReadBitPos; }
    int GetWriteBitPosition() const { return mWriteBitPos; }
    int GetDataBitSize() const { return mDataBitSize; }

private:
    // The byte holding the write position, created (zero) when it does not exist.
    std::uint8_t& WriteByteRef();

    std::vector<std::uint8_t> mData;
    std::int32_t mDataBitSize = 0;
    mutable std::int32_t mReadBitPos = 0;
    std::int32_t mWriteBitPos = 0;
};

}  // namespace Lark
