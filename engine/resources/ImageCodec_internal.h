// The decoders of ImageCodec over any byte source, for tests and fuzz targets that feed them
// bytes from memory, and the name rules of the loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/resources/ImageCodec.h"

namespace packlib {
struct PakFile;
}

namespace ImageCodec::detail {

// Bytes to decode: a file of the pack layer or a block of memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to count bytes; the number read (0 at the end).
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    // Absolute position; false when it lies outside the data.
    virtual bool Seek(std::uint64_t position) = 0;
    virtual std::uint64_t Tell() const = 0;
    virtual std::uint64_t Size() const = 0;

    // Exactly count bytes, or false.
    bool ReadAll(void* buffer, std::size_t count) { return Read(buffer, count) == count; }
};

class MemorySource : public ByteSource {
public:
    MemorySource(const void* data, std::size_t size)
        : mData(static_cast<const unsigned char*>(data)), mSize(size) {}
    std::size_t Read(void* buffer, std::size_t count) override;
    bool Seek(std::uint64_t position) override;
    std::uint64_t Tell() const override { return mPos; }
    std::uint64_t Size() const override { return mSize; }

private:
    const unsigned char* mData;
    std::size_t mSize;
    std::size_t mPos = 0;
};

// A file opened "rb" through the pack layer; closed by the destructor.
class PakSource : public ByteSource {
public:
    explicit PakSource(const std::string& fileName);
    ~PakSource() override;
    PakSource(const PakSource&) = delete;
    PakSource& operator=(const PakSource&) = delete;
    bool IsOpen() const { return mFile != nullptr; }
    std::size_t Read(void* buffer, std::size_t count) override;
    bool Seek(std::uint64_t position) override;
    std::uint64_t Tell() const override;
    std::uint64_t Size() const override;

private:
    packlib::PakFile* mFile = nullptr;
    std::uint64_t mSize = 0;
};

Image* DecodeTga(ByteSource& source);
Image* DecodeGif(ByteSource& source);
Image* DecodePng(ByteSource& source);
Image* DecodeJpeg(ByteSource& source);
Image* DecodeWebp(ByteSource& source);

// Name parts: the extension from the last '.' after the last '/' or '\' (empty when none), the
// base (the name without it), the folder part up to and including the last separator and the
// file part after it.
struct NameParts {
    std::string base;
    std::string extension;
    std::string folder;
    std::string file;
};
NameParts SplitName(const std::string& name);

}  // namespace ImageCodec::detail
