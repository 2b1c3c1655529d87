/*
 * Converts between the stored, byte-transformed header and directory of a pack and a list of
 * records. Parsing pulls each value through a bounds-checked cursor, adds up the record sizes and,
 * once the end flag is met, lays the data out from the cursor's position. Building writes the same
 * sequence into a vector and then computes the offsets in the same way. Offsets are not stored:
 * both directions derive them from the order and sizes of the records, so reordering records moves
 * their data.
 */
#include "base/pak/PakFormat.h"

namespace packlib {

namespace {

// Reads transformed little-endian values out of a stored image, never past its end.
class StoredReader {
public:
    StoredReader(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}

    // All or nothing: a request longer than the rest copies nothing and leaves the position alone.
    // mPos never exceeds mSize, so the subtraction cannot wrap.
    bool ReadBytes(void* out, std::size_t count) {
        if (count > mSize - mPos)
            return false;
        auto* bytes = static_cast<std::uint8_t*>(out);
        for (std::size_t i = 0; i < count; ++i)
            bytes[i] = mData[mPos + i] ^ kPakByteKey;
        mPos += count;
        return true;
    }

    // Assembles the value from its lowest byte up, so the result does not depend on the host's
    // byte order. On failure the value keeps its old content.
    template <class T>
    bool Read(T& value) {
        std::uint8_t bytes[sizeof(T)];
        if (!ReadBytes(bytes, sizeof bytes))
            return false;
        value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<T>(bytes[i]) << (8 * i);
        return true;
    }

    std::size_t Position() const { return mPos; }

private:
    const std::uint8_t* mData;
    std::size_t mSize;
    std::size_t mPos = 0;
};

template <class T>
void Append(std::vector<std::uint8_t>& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)) ^ kPakByteKey);
    }
}

}  // namespace

void transform_pak_bytes(std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        data[i] ^= kPakByteKey;
}

bool parse_pak_directory(const std::uint8_t* data, std::size_t size, std::vector<PakRecord>& records,
                         std::string& error) {
    records.clear();
    StoredReader in(data, size);
    std::uint32_t signature = 0;
    std::uint32_t version = 0;
    if (!in.Read(signature) || signature != kPakSignature) {
        error = "not a pack file (wrong signature)";
        return false;
    }
    if (!in.Read(version)) {
        error = "the header runs past the end of the file";
        return false;
    }
    if (version != kPakVersion) {
        error = "unsupported pack version " + std::to_string(version);
        return false;
    }
    // Summed in 64 bits so that many 32-bit sizes cannot wrap round and slip under the size check
    // below.
    std::uint64_t data_size = 0;
    for (;;) {
        std::uint8_t flags = 0;
        if (!in.Read(flags)) {
            error = "the directory runs past the end of the file";
            return false;
        }
        if (flags & kPakEndFlag)
            break;
        PakRecord record;
        std::uint8_t name_length = 0;
        // A one-byte length reaches at most 255, which is the size of this buffer, so no stored
        // name can overrun it.
        char name[kPakMaxNameLength];
        if (!in.Read(name_length) || !in.ReadBytes(name, name_length) || !in.Read(record.size) ||
            !in.Read(record.file_time)) {
            error = "the directory runs past the end of the file";
            return false;
        }
        record.name.assign(name, name_length);
        data_size += record.size;
        records.push_back(std::move(record));
    }
    // The cursor now stands just after the end flag, where the first record's data begins. Bytes
    // left over after the last record's data are accepted.
    const std::uint64_t data_start = in.Position();
    if (data_start + data_size > size) {
        error = "entries point past the end of the file (" + std::to_string(data_start + data_size) +
                " bytes needed, " + std::to_string(size) + " present)";
        records.clear();
        return false;
    }
    std::uint64_t offset = data_start;
    for (PakRecord& record : records) {
        record.offset = static_cast<std::uint32_t>(offset);
        offset += record.size;
    }
    return true;
}

// Offsets need a second pass because data starts only after the whole directory. With one record
// named "A.TXT", the header takes 8 bytes, the record 1 + 1 + 5 + 4 + 8 = 19 and the end flag 1,
// so its data starts at 28. After a false return, out and the offsets may be partly filled.
bool build_pak_directory(std::vector<PakRecord>& records, std::vector<std::uint8_t>& out,
                         std::string& error) {
    out.clear();
    Append(out, kPakSignature);
    Append(out, kPakVersion);
    for (const PakRecord& record : records) {
        if (record.name.size() > kPakMaxNameLength) {
            error = "name longer than " + std::to_string(kPakMaxNameLength) + " bytes: " + record.name;
            return false;
        }
        Append(out, std::uint8_t{0});
        Append(out, static_cast<std::uint8_t>(record.name.size()));
        for (char c : record.name)
            out.push_back(static_cast<std::uint8_t>(c) ^ kPakByteKey);
        Append(out, record.size);
        Append(out, record.file_time);
    }
    Append(out, kPakEndFlag);
    std::uint64_t offset = out.size();
    for (PakRecord& record : records) {
        record.offset = static_cast<std::uint32_t>(offset);
        offset += record.size;
        if (offset > kPakMaxSize) {
            error = "the pack would be larger than " + std::to_string(kPakMaxSize) + " bytes";
            return false;
        }
    }
    return true;
}

}  // namespace packlib
