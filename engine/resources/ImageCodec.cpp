/*
 * Turns image files into 32-bit pixels and joins a colour picture with its separate alpha picture.
 * A name is split, each fitting format gives a candidate file, and the candidate is opened as a
 * byte source and handed to its decoder until one succeeds. Decoders get their pixels from
 * NewImage, which checks the declared size against the limits and the data before it reserves and
 * allocates. The reservations share one process-wide count under a mutex, so a thread may wait
 * there until other decoders finish. A reservation has to live as long as the decoding it covers,
 * while the finished image belongs to the caller.
 */
#include "engine/resources/ImageCodec.h"

#include <strings.h>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "base/foundation/log.h"
#include "base/pak/PakInterface.h"
#include "engine/resources/ImageCodec_internal.h"
#include "platform/bytes.h"
#include "platform/files.h"

namespace ImageCodec {

using detail::ByteSource;

namespace {

ostra::LogChannel gImageLog("Lark.ImageCodec", ostra::kLogErrorFlag, 0);

// The sides are tested before the product, which therefore stays at or below 16384 x 16384 and
// cannot overflow. At the full width of 16384 a picture may be 4096 rows high; one row more
// exceeds kMaxPixels.
bool WithinLimits(std::uint64_t width, std::uint64_t height) {
    return width >= 1 && height >= 1 && width <= static_cast<std::uint64_t>(kMaxSide) &&
           height <= static_cast<std::uint64_t>(kMaxSide) && width * height <= kMaxPixels;
}

}  // namespace

Image::~Image() {
    delete[] mBits;
}

bool Image::Allocate(int width, int height, bool zeroed) {
    // Negative sides have to be refused before the casts, which would turn them into huge unsigned
    // values.
    if (width < 1 || height < 1 ||
        !WithinLimits(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
        return false;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) + 1;
    std::uint32_t* bits =
        zeroed ? new (std::nothrow) std::uint32_t[count]() : new (std::nothrow) std::uint32_t[count];
    if (!bits)
        return false;
    // The old pixels go only once the new block exists, so a failed allocation leaves the image as
    // it was.
    delete[] mBits;
    mBits = bits;
    mWidth = width;
    mHeight = height;
    return true;
}

std::uint32_t* Image::ReleaseBits() {
    std::uint32_t* bits = mBits;
    // With the pointer cleared, the destructor does not delete the block that the caller now owns.
    mBits = nullptr;
    mWidth = 0;
    mHeight = 0;
    return bits;
}

namespace detail {

std::size_t MemorySource::Read(void* buffer, std::size_t count) {
    // Read and Seek both keep mPos at or below mSize, so this subtraction cannot wrap around.
    const std::size_t left = mSize - mPos;
    const std::size_t n = count < left ? count : left;
    if (n > 0)
        std::memcpy(buffer, mData + mPos, n);
    mPos += n;
    return n;
}

bool MemorySource::Seek(std::uint64_t position) {
    // The position just behind the last byte is accepted; a Read from there returns 0.
    if (position > mSize)
        return false;
    mPos = static_cast<std::size_t>(position);
    return true;
}

// Logs the reason under the source's name and answers null as an Image pointer, so that a decoder
// can log and leave in one return statement.
Image* Refuse(const ByteSource& source, const std::string& reason) {
    gImageLog.record() << source.Name() << ": " << reason << std::endl;
    return nullptr;
}

namespace {

// The pixel budget shared by all decoding threads. The mutex guards the numbers; reserved is the
// sum of what the live reservations hold and stays at or below kMaxPixels.
struct DecodingPixels {
    std::mutex mutex;
    std::condition_variable room;
    std::uint64_t reserved = 0;
    std::uint64_t peak = 0;
    int waiting = 0;
};

DecodingPixels& Decoding() {
    static DecodingPixels decoding;
    return decoding;
}

}  // namespace

PixelReservation::~PixelReservation() {
    Release();
}

bool PixelReservation::Acquire(std::uint64_t pixels) {
    // A request above the whole budget could never be met and would wait forever, so it is refused
    // at once.
    if (pixels > kMaxPixels)
        return false;
    // What this object already holds goes back first; otherwise the thread could wait for room
    // that it occupies itself.
    Release();
    DecodingPixels& d = Decoding();
    std::unique_lock lock(d.mutex);
    ++d.waiting;
    // The mutex is given up while the thread sleeps. Four pictures of 4096 x 4096 (16777216 pixels
    // each) fill the budget exactly; a fifth waits here until enough is released.
    d.room.wait(lock, [&] { return d.reserved + pixels <= kMaxPixels; });
    --d.waiting;
    d.reserved += pixels;
    d.peak = std::max(d.peak, d.reserved);
    mPixels = pixels;
    return true;
}

void PixelReservation::Release() {
    if (mPixels == 0)
        return;
    DecodingPixels& d = Decoding();
    {
        std::lock_guard lock(d.mutex);
        d.reserved -= mPixels;
    }
    // The zero makes a later Release do nothing, so the destructor may follow an explicit call
    // without subtracting twice.
    mPixels = 0;
    // Every waiter is woken because each needs a different amount: a single one woken might still
    // not fit while another would.
    d.room.notify_all();
}

std::uint64_t PixelReservation::ReservedNow() {
    std::lock_guard lock(Decoding().mutex);
    return Decoding().reserved;
}

std::uint64_t PixelReservation::ReservedPeak() {
    std::lock_guard lock(Decoding().mutex);
    return Decoding().peak;
}

void PixelReservation::ResetPeak() {
    std::lock_guard lock(Decoding().mutex);
    // The peak restarts from what is reserved now, not from 0, since pictures still being decoded
    // go on counting.
    Decoding().peak = Decoding().reserved;
}

int PixelReservation::Waiting() {
    // Acquire holds this mutex except while it sleeps in the wait, so the number counts threads
    // that found no room, not those just passing through.
    std::lock_guard lock(Decoding().mutex);
    return Decoding().waiting;
}

// The caller passes in the reservation and keeps it until its decoding ends. The tests run from
// cheap to costly, so a false size in a header is refused before it can block other threads or
// take memory. The pixels come uninitialised: a decoder must write each one or discard the image.
Image* NewImage(const ByteSource& source, PixelReservation& reservation, std::uint64_t width,
                std::uint64_t height, std::uint64_t dataCanHold) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width < 1 || height < 1)
        return Refuse(source, "the picture is declared " + size);
    if (width > static_cast<std::uint64_t>(kMaxSide) || height > static_cast<std::uint64_t>(kMaxSide) ||
        width * height > kMaxPixels)
        return Refuse(source, "a picture of " + size + " is larger than a picture may be (" +
                                  std::to_string(kMaxSide) + " on a side, " + std::to_string(kMaxPixels) +
                                  " pixels in all)");
    if (width * height > dataCanHold)
        return Refuse(source, "a picture of " + size + " is larger than its " +
                                  std::to_string(source.Size()) + " bytes can describe");
    // The size has passed the limits above, so Acquire waits for room here instead of refusing.
    if (!reservation.Acquire(width * height))
        return Refuse(source, "no room for a picture of " + size);
    auto* image = new Image;
    if (!image->Allocate(static_cast<int>(width), static_cast<int>(height), false)) {
        delete image;
        // Given back at once, so that waiting threads need not wait for the caller to destroy its
        // reservation.
        reservation.Release();
        return Refuse(source, "no memory for a picture of " + size);
    }
    return image;
}

// Named as the file lies on disk (a file inside a pack keeps the name asked for), so that the
// log's name finds it whatever case the data asked for it in.
PakSource::PakSource(const std::string& fileName) : mName(platform::resolve_path(fileName)) {
    // The file is opened by the name asked for; the resolved mName serves for messages.
    mFile = packlib::pak_fopen(fileName.c_str(), "rb");
    if (!mFile)
        return;
    if (packlib::pak_fseek(mFile, 0, SEEK_END) == 0) {
        const long end = packlib::pak_ftell(mFile);
        mSize = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    }
    // Measuring the size left the position at the end; decoders expect to read the header first.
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
    // mSize was itself measured as a long, so a position that is not beyond it fits the cast.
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
    // A dot counts only behind the last separator: "images.v2/logo" has its dot at 6 and its
    // separator at 9, so it has no extension. "images/logo.png" gives base "images/logo",
    // extension ".png", folder "images/" and file "logo.png".
    const bool has_extension =
        dot != std::string::npos && (separator == std::string::npos || dot > separator);
    parts.base = has_extension ? name.substr(0, dot) : name;
    parts.extension = has_extension ? name.substr(dot) : std::string();
    parts.folder = separator == std::string::npos ? std::string() : name.substr(0, separator + 1);
    parts.file = separator == std::string::npos ? name : name.substr(separator + 1);
    return parts;
}

namespace {}  // namespace

Image* DecodeTga(ByteSource& source) {
    unsigned char header[18];
    if (!source.ReadAll(header, sizeof header))
        return Refuse(source, "the TGA header is cut short");
    const unsigned idLength = header[0];
    const unsigned colorMapType = header[1];
    const unsigned imageType = header[2];
    const unsigned colorMapFirst = platform::read_le16(header + 3);
    const unsigned colorMapLength = platform::read_le16(header + 5);
    const unsigned colorMapEntryBits = header[7];
    const int width = platform::read_le16(header + 12);
    const int height = platform::read_le16(header + 14);
    const unsigned depth = header[16];
    const unsigned descriptor = header[17];
    const bool runLength = imageType >= 9;
    // Types 9 to 11 are the run-length forms of types 1 to 3: type 10 becomes kind 2, true colour.
    // Higher types give a kind above 3, which the test below refuses.
    const unsigned kind = runLength ? imageType - 8 : imageType;
    // The forms read: colour-mapped (8-bit indices into 24- or 32-bit entries), true colour of 24
    // or 32 bits and 8-bit grey, each plain or run-length.
    const bool mapped =
        kind == 1 && colorMapType == 1 && depth == 8 && (colorMapEntryBits == 24 || colorMapEntryBits == 32);
    const bool supported = mapped || (kind == 2 && (depth == 24 || depth == 32)) || (kind == 3 && depth == 8);
    if (!supported)
        return Refuse(source,
                      "a TGA of image type " + std::to_string(imageType) + " with " + std::to_string(depth) +
                          " bits per pixel" +
                          (kind == 1 ? " and " + std::to_string(colorMapEntryBits) + "-bit colour map entries"
                                     : std::string()) +
                          " is not read (colour-mapped, true colour of 24 or 32 bits and 8-bit grey are)");

    // The image ID and the colour map stand between the header and the pixels.
    std::uint64_t pixelsAt = sizeof header + idLength;
    // Zeroed, so that a slot the file does not fill reads as transparent black.
    std::uint32_t palette[256] = {};
    if (colorMapType != 0) {
        // Computed for unmapped pictures too: a true colour file may carry a colour map, which has
        // to be skipped to reach the pixels. 256 entries of 24 bits take 768 bytes.
        const std::uint64_t mapBytes =
            (static_cast<std::uint64_t>(colorMapLength) * colorMapEntryBits + 7) / 8;
        if (mapped) {
            const unsigned entryBytes = colorMapEntryBits / 8;
            if (!source.Seek(pixelsAt))
                return Refuse(source, "the TGA colour map is cut short");
            for (unsigned i = 0; i < colorMapLength; ++i) {
                // A 24-bit entry overwrites three bytes and keeps the preset 0xFF as its alpha.
                // Stored as B, G, R, A, the bytes read little-endian give 0xAARRGGBB.
                unsigned char entry[4] = {0, 0, 0, 0xFF};
                if (!source.ReadAll(entry, entryBytes))
                    return Refuse(source, "the TGA colour map is cut short");
                const unsigned index = colorMapFirst + i;
                // Entries from 256 on are read but dropped, since an 8-bit pixel cannot name them.
                if (index < 256)
                    palette[index] = platform::read_le32(entry);
            }
        }
        pixelsAt += mapBytes;
    }
    if (!source.Seek(pixelsAt))
        return Refuse(source, "the TGA pixels are missing");
    // For 24-bit pixels this is 3, so a repeat packet takes 4 bytes: 1000 bytes left can describe
    // at most 32000 run-length pixels, or 333 plain ones.
    const unsigned bytesPerPixel = depth / 8;
    // A run-length packet of 1 + bytesPerPixel bytes gives at most 128 pixels.
    const std::uint64_t dataCanHold =
        runLength ? source.Left() * 128 / (1 + bytesPerPixel) : source.Left() / bytesPerPixel;
    // Lives until the function returns, whichever way it does; the finished picture then no longer
    // counts against the budget.
    PixelReservation reservation;
    // The smart pointer frees the half-filled picture on each early return below.
    std::unique_ptr<Image> image(NewImage(source, reservation, static_cast<std::uint64_t>(width),
                                          static_cast<std::uint64_t>(height), dataCanHold));
    if (!image)
        return nullptr;

    auto color = [&](const unsigned char* p) -> std::uint32_t {
        // The map covers the indices from colorMapFirst on: with first 16 and length 16, pixels 16
        // to 31 have a colour and the others become 0.
        if (mapped)
            return colorMapFirst <= p[0] && p[0] < colorMapFirst + colorMapLength ? palette[p[0]] : 0;
        // The multiplication copies the grey value into red, green and blue: 0x80 gives
        // 0xFF808080.
        if (kind == 3)
            return 0xFF000000u | p[0] * 0x010101u;
        const std::uint32_t alpha = depth == 32 ? p[3] : 0xFF;
        return alpha << 24 | static_cast<std::uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
    };
    // Descriptor bit 5: the first row of the file is the top row (else the bottom one); bit 4:
    // each row runs from right to left.
    const bool topFirst = (descriptor & 0x20) != 0;
    const bool rightToLeft = (descriptor & 0x10) != 0;
    const std::uint64_t total = image->PixelCount();
    std::uint64_t at = 0;
    // Takes the pixels in file order and works out where each belongs. In a 4 x 3 picture stored
    // bottom row first, pixel 1 is file row 0, column 1, and lands in row 2 at index 2 * 4 + 1 =
    // 9. The callers must not pass more than total pixels, as nothing is checked here.
    auto put = [&](std::uint32_t pixel) {
        const int fileRow = static_cast<int>(at / static_cast<std::uint64_t>(width));
        const int fileColumn = static_cast<int>(at % static_cast<std::uint64_t>(width));
        const int row = topFirst ? fileRow : height - 1 - fileRow;
        const int column = rightToLeft ? width - 1 - fileColumn : fileColumn;
        image->mBits[static_cast<std::size_t>(row) * width + column] = pixel;
        ++at;
    };

    unsigned char pixel[4];
    if (!runLength) {
        std::unique_ptr<unsigned char[]> row(
            new unsigned char[static_cast<std::size_t>(width) * bytesPerPixel]);
        for (int y = 0; y < height; ++y) {
            if (!source.ReadAll(row.get(), static_cast<std::size_t>(width) * bytesPerPixel))
                return Refuse(source, "the TGA pixels are cut short");
            for (int x = 0; x < width; ++x)
                put(color(row.get() + static_cast<std::size_t>(x) * bytesPerPixel));
        }
        return image.release();
    }
    // Packets: a count byte (bit 7 set: one pixel repeated, else that many raw pixels), count
    // & 127 plus one pixels; packets may run on from one row into the next.
    while (at < total) {
        unsigned char count = 0;
        if (!source.ReadAll(&count, 1))
            return Refuse(source, "the TGA pixels are cut short");
        // The packet is cut to the pixels still missing, so that put stays inside the picture:
        // with 10 left, a count byte of 0xFF (128 pixels) gives 10. A count byte of 0x83 stands
        // for 4 repeats.
        const std::uint64_t n = std::min<std::uint64_t>((count & 0x7F) + 1u, total - at);
        if (count & 0x80) {
            if (!source.ReadAll(pixel, bytesPerPixel))
                return Refuse(source, "the TGA pixels are cut short");
            const std::uint32_t value = color(pixel);
            for (std::uint64_t i = 0; i < n; ++i)
                put(value);
        } else {
            for (std::uint64_t i = 0; i < n; ++i) {
                if (!source.ReadAll(pixel, bytesPerPixel))
                    return Refuse(source, "the TGA pixels are cut short");
                put(color(pixel));
            }
        }
    }
    // The loop ends only when at has reached total, so no uninitialised pixel leaves the decoder.
    return image.release();
}

}  // namespace detail

namespace {

using Loader = Image* (*)(const std::string&);
using Decoder = Image* (*)(detail::ByteSource&);

// One row per extension. A format with a decoder is opened by LoadColorImage itself, which can
// then tell a file that does not exist from one that fails to decode.
struct Format {
    const char* extension;
    Loader load;
    Decoder decode;  // null for a format whose loader reads the file its own way
};

// In the order in which a name without an extension tries them.
const Format kFormats[] = {
    {".tga", LoadTga, detail::DecodeTga},    {".jpg", LoadJpeg, detail::DecodeJpeg},
    {".gif", LoadGif, detail::DecodeGif},    {".png", LoadPng, detail::DecodePng},
    {".webp", LoadWebp, detail::DecodeWebp}, {".wep", LoadWebp, detail::DecodeWebp},
    {".j2k", LoadJpeg2000, nullptr},         {".jp2", LoadJpeg2000, nullptr},
};

bool SameExtension(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// Offers the candidate files to attempt in table order until it answers true. An extension that is
// not in the table yields no candidate, so the result is false without a single attempt.
template <class Try>
bool ForEachCandidate(const detail::NameParts& parts, Try attempt) {
    for (const Format& format : kFormats) {
        if (!parts.extension.empty() && !SameExtension(parts.extension, format.extension))
            continue;
        // The candidate takes the table's spelling of the extension: "logo.PNG" is tried as
        // "logo.png".
        if (attempt(format, parts.base + format.extension))
            return true;
    }
    return false;
}

// The first candidate that decodes. When `file` is empty it becomes the first candidate that
// exists, as FindColorFile finds it: each file is opened once, to be decoded, and is not looked
// up a second time to be named.
Image* LoadColorImage(const std::string& name, std::string& file) {
    Image* found = nullptr;
    ForEachCandidate(detail::SplitName(name), [&](const Format& format, const std::string& candidate) {
        if (format.decode) {
            detail::PakSource source(candidate);
            // A file that does not open is no failure to report; the search goes on with the next
            // format.
            if (!source.IsOpen())
                return false;
            // Only the first existing file is noted, even if it does not decode: with a damaged
            // logo.tga beside a good logo.png, the pixels come from the PNG while file names the
            // TGA.
            if (file.empty())
                file = candidate;
            found = format.decode(source);
        } else {
            // This loader opens the file itself and its null does not tell missing from damaged,
            // so existence is asked for separately.
            if (file.empty() && packlib::pak_file_exists(candidate.c_str()))
                file = candidate;
            found = format.load(candidate);
        }
        return found != nullptr;
    });
    return found;
}

// Goes by existence alone, so a file that would fail to decode is found as well.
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

std::string MissingImageName(const std::string& name) {
    const detail::NameParts parts = detail::SplitName(name);
    // One entry for a supported extension, none for an unknown one, and the whole table when the
    // name has no extension.
    std::vector<std::string> extensions;
    for (const Format& format : kFormats)
        if (parts.extension.empty() || SameExtension(parts.extension, format.extension))
            extensions.emplace_back(format.extension);
    // A name with its own extension is looked for as written (in any case).
    if (extensions.size() <= 1)
        return platform::resolve_path(name);
    return packlib::pak_file_name(parts.base, extensions);
}

Image* LoadImageFile(const std::string& name, bool withAlpha, std::uint32_t alphaOnlyColor) {
    std::pair<std::string, std::string> files;
    return LoadImageFile(name, withAlpha, alphaOnlyColor, files);
}

Image* LoadImageFile(const std::string& name, bool withAlpha, std::uint32_t alphaOnlyColor,
                     std::pair<std::string, std::string>& files) {
    // LoadColorImage fills in a name only where the string is empty, so leftovers from the caller
    // would hide the files found here.
    files = {};
    const platform::FolderCheckScope checks;  // every candidate lies in one or two folders
    Image* color = LoadColorImage(name, files.first);
    if (!withAlpha)
        return color;
    const detail::NameParts parts = detail::SplitName(name);
    // For "images/logo.png" this tries "images/_logo.png" and then "images/logo_". The second name
    // has lost its extension, so all formats are tried for it.
    Image* alpha = LoadColorImage(parts.folder + "_" + parts.file, files.second);
    if (!alpha)
        alpha = LoadColorImage(parts.base + "_", files.second);
    // With neither picture loaded, color is null here and so is the result.
    if (!alpha)
        return color;
    if (color) {
        // An alpha picture of another size is ignored, and the colour picture keeps the alpha it
        // was decoded with.
        if (color->mWidth == alpha->mWidth && color->mHeight == alpha->mHeight) {
            const std::size_t count = color->PixelCount();
            // The lowest byte, blue, of the alpha picture becomes the alpha: colour 0xFF336699
            // with an alpha pixel 0xFF808080 gives 0x80336699.
            for (std::size_t i = 0; i < count; ++i)
                color->mBits[i] = (color->mBits[i] & 0x00FFFFFF) | ((alpha->mBits[i] & 0xFF) << 24);
        }
        delete alpha;
        return color;
    }
    // The alpha picture is rewritten in place and becomes the result: with the default colour, a
    // blue value of 0x40 gives 0x40FFFFFF.
    const std::uint32_t rgb = alphaOnlyColor & 0x00FFFFFF;
    const std::size_t count = alpha->PixelCount();
    for (std::size_t i = 0; i < count; ++i)
        alpha->mBits[i] = rgb | ((alpha->mBits[i] & 0xFF) << 24);
    return alpha;
}

std::pair<std::string, std::string> FindImageFiles(const std::string& name, bool withAlpha) {
    std::pair<std::string, std::string> files;
    const platform::FolderCheckScope checks;  // every candidate lies in one or two folders
    files.first = FindColorFile(name);
    if (withAlpha) {
        const detail::NameParts parts = detail::SplitName(name);
        // The alpha names must be tried in the same order as in LoadImageFile, or the two would
        // answer different files.
        files.second = FindColorFile(parts.folder + "_" + parts.file);
        if (files.second.empty())
            files.second = FindColorFile(parts.base + "_");
    }
    return files;
}

// Like the loaders below, answers null without a log entry when the file does not open; once it is
// open, the decoder reports what it refuses.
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

// Serves both ".webp" and ".wep" in the format table.
Image* LoadWebp(const std::string& fileName) {
    detail::PakSource source(fileName);
    return source.IsOpen() ? detail::DecodeWebp(source) : nullptr;
}

}  // namespace ImageCodec
