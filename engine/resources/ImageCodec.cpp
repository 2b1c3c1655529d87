#include "engine/resources/ImageCodec.h"

#include <strings.h>
#include <cstring>
#include <new>

#include "base/pak/PakInterface.h"
#include "engine/resources/ImageCodec_internal.h"

namespace ImageCodec {

using detail::ByteSource;

Image::~Image() {
    delete[] mBits;
}

bool Image::Allocate(int width, int height) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return false;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::uint32_t* bits = new (std::nothrow) std::uint32_t[count]();
    if (!bits)
        return false;
    delete[] mBits;
    mBits = bits;
    mWidth = width;
    mHeight = height;
    return true;
}

namespace detail {

std::size_t MemorySource::Read(void* buffer, std::size_t count) {
    const std::size_t left = mSize - mPos;
    const std::size_t n = count < left ? count : left;
    if (n > 0)
        std::memcpy(buffer, mData + mPos, n);
    mPos += n;
    return n;
}

bool MemorySource::Seek(std::uint64_t position) {
    if (position > mSize)
        return false;
    mPos = static_cast<std::size_t>(position);
    return true;
}

PakSource::PakSource(const std::string& fileName) {
    mFile = packlib::pak_fopen(fileName.c_str(), "rb");
    if (!mFile)
        return;
    if (packlib::pak_fseek(mFile, 0, SEEK_END) == 0) {
        const long end = packlib::pak_ftell(mFile);
        mSize = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    }
    packlib::pak_fseek(mFile, 0, SEEK_SET);
}

PakSource::~PakSource() {
    if (mFile)
        packlib::pak_fclose(mFile);
}

std::size_t PakSource::Read(void* buffer, std::size_t count) {
    return mFile && count > 0 ? packlib::pak_fread(buffer, 1, count, mFile) : 0;
}

bool PakSource::Seek(std::uint64_t position) {
    return mFile && position <= mSize &&
           packlib::pak_fseek(mFile, static_cast<long>(position), SEEK_SET) == 0;
}

std::uint64_t PakSource::Tell() const {
    const long at = mFile ? packlib::pak_ftell(mFile) : -1;
    return at > 0 ? static_cast<std::uint64_t>(at) : 0;
}

std::uint64_t PakSource::Size() const {
    return mSize;
}

NameParts SplitName(const std::string& name) {
    NameParts parts;
    const std::size_t separator = name.find_last_of("/\\");
    const std::size_t dot = name.rfind('.');
    const bool has_extension =
        dot != std::string::npos && (separator == std::string::npos || dot > separator);
    parts.base = has_extension ? name.substr(0, dot) : name;
    parts.extension = has_extension ? name.substr(dot) : std::string();
    parts.folder = separator == std::string::npos ? std::string() : name.substr(0, separator + 1);
    parts.file = separator == std::string::npos ? name : name.substr(separator + 1);
    return parts;
}

namespace {

std::uint16_t Little16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

Image* DecodeTga(ByteSource& source) {
    unsigned char header[18];
    if (!source.ReadAll(header, sizeof header))
        return nullptr;
    const unsigned idLength = header[0];
    const unsigned colorMapType = header[1];
    const unsigned colorMapLength = Little16(header + 5);
    const unsigned colorMapEntryBits = header[7];
    const int width = Little16(header + 12);
    const int height = Little16(header + 14);
    const unsigned depth = header[16];
    if (depth != 32)
        return nullptr;
    // The image ID and a colour map stand between the header and the pixels.
    std::uint64_t pixelsAt = sizeof header + idLength;
    if (colorMapType != 0)
        pixelsAt += (static_cast<std::uint64_t>(colorMapLength) * colorMapEntryBits + 7) / 8;
    const std::uint64_t bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
    if (width < 1 || height < 1 || pixelsAt + bytes > source.Size() || !source.Seek(pixelsAt))
        return nullptr;
    Image* image = new Image;
    if (!image->Allocate(width, height)) {
        delete image;
        return nullptr;
    }
    // The first row of the file is the bottom row of the image; each pixel B, G, R, A.
    for (int row = height - 1; row >= 0; --row) {
        if (!source.ReadAll(image->mBits + static_cast<std::size_t>(row) * width,
                            static_cast<std::size_t>(width) * 4)) {
            delete image;
            return nullptr;
        }
    }
    return image;
}

}  // namespace detail

namespace {

using Decoder = Image* (*)(const std::string&);

struct Format {
    const char* extension;
    Decoder load;
};

// In the order in which a name without an extension tries them.
const Format kFormats[] = {
    {".tga", LoadTga},   {".jpg", LoadJpeg}, {".gif", LoadGif},      {".png", LoadPng},
    {".webp", LoadWebp}, {".wep", LoadWebp}, {".j2k", LoadJpeg2000}, {".jp2", LoadJpeg2000},
};

bool SameExtension(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

template <class Try>
bool ForEachCandidate(const detail::NameParts& parts, Try attempt) {
    for (const Format& format : kFormats) {
        if (!parts.extension.empty() && !SameExtension(parts.extension, format.extension))
            continue;
        if (attempt(format, parts.base + format.extension))
            return true;
    }
    return false;
}

Image* LoadColorImage(const std::string& name) {
    Image* found = nullptr;
    ForEachCandidate(detail::SplitName(name), [&](const Format& format, const std::string& candidate) {
        found = format.load(candidate);
        return found != nullptr;
    });
    return found;
}

std::string FindColorFile(const std::string& name) {
    std::string found;
    ForEachCandidate(detail::SplitName(name), [&](const Format&, const std::string& candidate) {
        if (!packlib::pak_file_exists(candidate.c_str()))
            return false;
        found = candidate;
        return true;
    });
    return found;
}

}  // namespace

Image* LoadImageFile(const std::string& name, bool withAlpha, std::uint32_t alphaOnlyColor) {
    Image* color = LoadColorImage(name);
    if (!withAlpha)
        return color;
    const detail::NameParts parts = detail::SplitName(name);
    Image* alpha = LoadColorImage(parts.folder + "_" + parts.file);
    if (!alpha)
        alpha = LoadColorImage(parts.base + "_");
    if (!alpha)
        return color;
    if (color) {
        if (color->mWidth == alpha->mWidth && color->mHeight == alpha->mHeight) {
            const std::size_t count = color->PixelCount();
            for (std::size_t i = 0; i < count; ++i)
                color->mBits[i] = (color->mBits[i] & 0x00FFFFFF) | ((alpha->mBits[i] & 0xFF) << 24);
        }
        delete alpha;
        return color;
    }
    const std::uint32_t rgb = alphaOnlyColor & 0x00FFFFFF;
    const std::size_t count = alpha->PixelCount();
    for (std::size_t i = 0; i < count; ++i)
        alpha->mBits[i] = rgb | ((alpha->mBits[i] & 0xFF) << 24);
    return alpha;
}

std::pair<std::string, std::string> FindImageFiles(const std::string& name, bool withAlpha) {
    std::pair<std::string, std::string> files;
    files.first = FindColorFile(name);
    if (withAlpha) {
        const detail::NameParts parts = detail::SplitName(name);
        files.second = FindColorFile(parts.folder + "_" + parts.file);
        if (files.second.empty())
            files.second = FindColorFile(parts.base + "_");
    }
    return files;
}

Image* LoadTga(const std::string& fileName) {
    detail::PakSource source(fileName);
    return source.IsOpen() ? detail::DecodeTga(source) : nullptr;
}

Image* LoadGif(const std::string& fileName) {
    detail::PakSource source(fileName);
    return source.IsOpen() ? detail::DecodeGif(source) : nullptr;
}

Image* LoadPng(const std::string& fileName) {
    detail::PakSource source(fileName);
    return source.IsOpen() ? detail::DecodePng(source) : nullptr;
}

Image* LoadJpeg(const std::string& fileName) {
    detail::PakSource source(fileName);
    return source.IsOpen() ? detail::DecodeJpeg(source) : nullptr;
}

Image* LoadWebp(const std::string& fileName) {
    detail::PakSource source(fileName);
    return source.IsOpen() ? detail::DecodeWebp(source) : nullptr;
}

}  // namespace ImageCodec
