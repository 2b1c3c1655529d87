// Image files: the only code of the program that decodes image formats. Loaders turn a file
// (from the pack or the disk, through the pack-aware file functions) into 32-bit pixels
// 0xAARRGGBB, rows top to bottom (in memory the bytes B, G, R, A); the writers store such pixels
// as PNG or JPEG files on the disk.
//
// Names are given with or without an extension. With one of the supported extensions only that
// format's loader is tried; without one, every format in the order ".tga", ".jpg", ".gif",
// ".png", ".webp", ".wep", ".j2k", ".jp2" until one loads. An alpha file beside an image (its
// file name with "_" in front, or its base name with "_" behind) gives the image its alpha from
// the alpha file's blue values; an alpha file alone becomes an image of the alpha-only colour.
//
//     std::unique_ptr<ImageCodec::Image> image(ImageCodec::LoadImageFile("images/logo", true));
//     if (image) use(image->mBits, image->mWidth, image->mHeight);
//
// Failures: every loader answers null for a file that is missing, damaged, cut short, of an
// unsupported kind, larger than kMaxSide on a side or than kMaxPixels in all, or whose header
// declares more pixels than its data could describe; the size is checked before any pixel is
// allocated. Each refusal of a file that exists is logged with the file's name on the channel
// "Lark.ImageCodec"; nothing is shown to the user.
//
// Threads: the loaders keep no state between calls (the JPEG-2000 codec module's entry points
// are looked up once, safely from any thread) and run on several loading threads at once; the
// pictures being decoded at one time hold at most kMaxPixels between them (the threads take
// turns when large pictures meet).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace ImageCodec {

// The largest width and height a loader accepts.
inline constexpr int kMaxSide = 16384;
// The most pixels a loaded picture may have (256 MiB of pixels).
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{8192} * 8192;
// The colour of the pixels of an image that has only an alpha file, unless the caller gives
// another one.
inline constexpr std::uint32_t kDefaultAlphaOnlyColor = 0xFFFFFF;

class Image {
public:
    Image() = default;
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Makes width x height pixels, zero unless `zeroed` is false (for a decoder that writes every
    // pixel or fails: the memory of a picture that fails early is then never touched); false
    // (nothing changed) for a side outside 1 ... kMaxSide, more than kMaxPixels or when the memory
    // cannot be had.
    // The allocation holds one word more than the pixels, so that a MemoryImage can take it over
    // whole (MemoryImage::AdoptBits) instead of copying it.
    bool Allocate(int width, int height, bool zeroed = true);
    // Gives up the pixels (width x height words and the spare one, from new[]) to the caller and
    // becomes empty.
    std::uint32_t* ReleaseBits();
    std::size_t PixelCount() const {
        return static_cast<std::size_t>(mWidth) * static_cast<std::size_t>(mHeight);
    }

    int mWidth = 0;
    int mHeight = 0;
    std::uint32_t* mBits = nullptr;  // owned
};

// Loads an image by name (see above). With withAlpha, also its alpha file; an image that has
// only an alpha file gets the colour alphaOnlyColor (0xRRGGBB) under the alpha. The caller owns
// the result.
Image* LoadImageFile(const std::string& name, bool withAlpha,
                     std::uint32_t alphaOnlyColor = kDefaultAlphaOnlyColor);

// The same, also answering the files FindImageFiles answers, found in the same pass: each
// candidate file is opened once.
Image* LoadImageFile(const std::string& name, bool withAlpha, std::uint32_t alphaOnlyColor,
                     std::pair<std::string, std::string>& files);

// The files LoadImageFile would read: the image file and the alpha file, each empty when none
// exists.
std::pair<std::string, std::string> FindImageFiles(const std::string& name, bool withAlpha);

// The name a message gives the image file of `name` when none is there, so that a player or
// packager can find where it belongs: the name resolved as far as its folders are, with the one
// extension it is looked for under or all of them in braces, in the order tried
// ("data/images/logo.png", "data/images/logo.{tga,jpg,gif,png,webp,wep,j2k,jp2}").
std::string MissingImageName(const std::string& name);

// One format each; null on any failure.
// TGA: colour-mapped (8-bit indices into 24- or 32-bit entries), true colour of 24 or 32 bits and
// 8-bit grey, each plain or run-length, the first row at the bottom or at the top; other forms
// are refused with their description logged.
Image* LoadTga(const std::string& fileName);
// JPEG: a file whose picture data is cut short is refused; one that lacks only its final
// end-of-image marker loads.
Image* LoadJpeg(const std::string& fileName);
Image* LoadGif(const std::string& fileName);  // the first image; interlaced rows in GIF order
Image* LoadPng(const std::string& fileName);
Image* LoadWebp(const std::string& fileName);
Image* LoadJpeg2000(const std::string& fileName);  // needs the codec module, see below

// Writers: to the disk (the path through the platform's resolver). False when the file cannot
// be written or the library fails; a failed write may leave a partial file.
bool SaveJpeg(const std::string& fileName, const Image& image, int quality);
bool SavePng(const std::string& fileName, const Image& image);

// The JPEG-2000 codec module "j2k-codec.dll": loaded by the application at start and freed at
// its end. Without it (or with a module that lacks an entry point or is older than version
// 0x120000) JPEG-2000 files do not load.
void LoadJpeg2000Codec();
void FreeJpeg2000Codec();

// The version texts of the image libraries, for the application's report.
std::string PngLibraryVersion();
std::string JpegLibraryVersion();
std::string WebpLibraryVersion();

}  // namespace ImageCodec
