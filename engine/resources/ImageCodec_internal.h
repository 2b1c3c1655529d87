// The decoders of ImageCodec over any byte source, for tests and fuzz targets that feed them
// bytes from memory, the size checks every decoder makes before it allocates, and the name rules
// of the loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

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

    // The name the decoder's messages give the data: the file name as it lies on disk, or "memory".
    virtual const std::string& Name() const = 0;

    // Exactly count bytes, or false.
    bool ReadAll(void* buffer, std::size_t count) { return Read(buffer, count) == count; }
    // The bytes from the current position to the end.
    std::uint64_t Left() const { return Size() > Tell() ? Size() - Tell() : 0; }
};

class MemorySource : public ByteSource {
public:
    MemorySource(const void* data, std::size_t size, std::string name = "memory")
        : mData(static_cast<const unsigned char*>(data)), mSize(size), mName(std::move(name)) {}
    std::size_t Read(void* buffer, std::size_t count) override;
    bool Seek(std::uint64_t position) override;
    std::uint64_t Tell() const override { return mPos; }
    std::uint64_t Size() const override { return mSize; }
    const std::string& Name() const override { return mName; }

private:
    const unsigned char* mData;
    std::size_t mSize;
    std::size_t mPos = 0;
    std::string mName;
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
    const std::string& Name() const override { return mName; }

private:
    packlib::PakFile* mFile = nullptr;
    std::uint64_t mSize = 0;
    std::string mName;
};

// Logs why the data was not loaded ("<name>: <reason>" on the channel "Lark.ImageCodec") and
// answers null.
Image* Refuse(const ByteSource& source, const std::string& reason);

// The pixels of the pictures being decoded at this moment, across all threads, are held within
// kMaxPixels: a decoder reserves its picture's pixels before it allocates them and gives them
// back when it returns, so that several loading threads meeting large pictures at once take
// turns instead of adding up.
class PixelReservation {
public:
    PixelReservation() = default;
    ~PixelReservation();
    PixelReservation(const PixelReservation&) = delete;
    PixelReservation& operator=(const PixelReservation&) = delete;

    // Waits until the pixels fit beside those of the other pictures being decoded; false at once
    // when they alone exceed kMaxPixels. One reservation per object.
    bool Acquire(std::uint64_t pixels);
    void Release();

    // The pixels reserved now, the most ever reserved at one time, and the number of threads
    // waiting for room; for tests.
    static std::uint64_t ReservedNow();
    static std::uint64_t ReservedPeak();
    static void ResetPeak();
    static int Waiting();

private:
    std::uint64_t mPixels = 0;
};

// A new image of the declared size, when the size is within kMaxSide and kMaxPixels and no larger
// than the data can describe (at most dataCanHold pixels, from the densest coding the format
// allows), with its pixels reserved in reservation for the rest of the decoding. Null, with the
// reason logged under the source's name, otherwise.
Image* NewImage(const ByteSource& source, PixelReservation& reservation, std::uint64_t width,
                std::uint64_t height, std::uint64_t dataCanHold);
inline constexpr std::uint64_t kNoDataBound = ~std::uint64_t{0};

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
