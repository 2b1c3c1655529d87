// The pack file format, shared by the reader (PakInterface) and the pack writer tool.
//
// Every stored byte is the file's byte XOR kPakByteKey (header, directory and data alike).
// After the transform, all integers little-endian:
//   signature (4 bytes, kPakSignature), version (4 bytes, kPakVersion),
//   directory records: flags (1 byte, bit 7 clear), name length (1 byte), name (backslashes,
//     no terminator), size (4 bytes), last-write FILETIME (8 bytes, low half first),
//   end flag (1 byte with bit 7 set),
//   the data of every record in directory order, back to back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace packlib {

inline constexpr std::uint32_t kPakSignature = 0xBAC04AC0u;
inline constexpr std::uint32_t kPakVersion = 0;
inline constexpr std::uint8_t kPakEndFlag = 0x80;
inline constexpr std::uint8_t kPakByteKey = 0xF7;
// Character-wise reads pass over carriage returns and end lines after a line feed; these are
// their stored (transformed) forms, compared before the transform.
inline constexpr std::uint8_t kPakSkipByte = '\r' ^ kPakByteKey;
inline constexpr std::uint16_t kPakSkipWide = ('\r' ^ kPakByteKey) | (kPakByteKey << 8);
inline constexpr std::uint8_t kPakLineEnd = '\n' ^ kPakByteKey;
inline constexpr std::size_t kPakMaxNameLength = 255;
// Positions are signed 32-bit.
inline constexpr std::uint64_t kPakMaxSize = 0x7FFFFFFFu;

// One directory record; offset counts from the start of the pack file.
struct PakRecord {
    std::string name;
    std::uint32_t size = 0;
    std::uint64_t file_time = 0;
    std::uint32_t offset = 0;
};

// XOR every byte with kPakByteKey (the transform is its own inverse).
void transform_pak_bytes(std::uint8_t* data, std::size_t size);

// Reads the directory of a whole stored pack image. False, with a text saying what is wrong,
// for a wrong signature or version, a directory that runs past the end, or data outside it.
bool parse_pak_directory(const std::uint8_t* data, std::size_t size, std::vector<PakRecord>& records,
                         std::string& error);

// The stored header and directory of a pack holding these records in this order; the offsets
// of the records are filled in. False, with the reason, for a name longer than
// kPakMaxNameLength or a pack larger than kPakMaxSize.
bool build_pak_directory(std::vector<PakRecord>& records, std::vector<std::uint8_t>& out, std::string& error);

}  // namespace packlib
