// Image files made at test time by the image libraries' own encoders (libpng, libjpeg, libwebp,
// giflib, openjpeg), and TGA files laid out byte by byte, so that the loaders meet files they did
// not write themselves. Pixels are 0xAARRGGBB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace image_files {

using Pixels = std::vector<std::uint32_t>;

// A smooth test pattern; alpha 1 ... 255 varying when withAlpha.
Pixels pattern(int width, int height, bool withAlpha);

struct PngOptions {
    int bitDepth = 8;         // 8 or 16; grey also 1, 2 or 4 (the green channel's top bits)
    bool interlaced = false;  // Adam7
    bool palette = false;     // colour type 3 with a tRNS chunk from the alpha values
    bool gray = false;        // colour type 0 (the green channel)
    bool alpha = true;        // RGBA (else RGB)
    // 0xRRGGBB: a tRNS chunk keying that colour (grey: its green) as the pixels store it, for
    // RGB and grey; -1: none.
    std::int64_t colorKey = -1;
};
// A channel as write_png stores it at the bit depth: 16-bit samples carry a low byte of their
// own (the high byte ^ 0x5A), 1-, 2- and 4-bit ones the channel's top bits.
std::uint32_t png_sample(std::uint32_t channel, int bitDepth);
bool write_png(const std::string& path, int width, int height, const Pixels& pixels,
               const PngOptions& options = {});

// RGB (or grey from the green channel) at the quality.
bool write_jpeg(const std::string& path, int width, int height, const Pixels& pixels, int quality = 95,
                bool gray = false);
// Lossless.
bool write_webp(const std::string& path, int width, int height, const Pixels& pixels);

struct GifOptions {
    bool interlaced = false;
    int transparentIndex = -1;
    bool globalTable = true;  // else a local table
};
// Pixels are indices into the palette (0xRRGGBB entries, at most 256).
bool write_gif(const std::string& path, int width, int height, const std::vector<std::uint8_t>& indices,
               const std::vector<std::uint32_t>& palette, const GifOptions& options = {});

// A JPEG-2000 code stream (".j2k") or JP2 file (".jp2"), RGB.
bool write_jpeg2000(const std::string& path, int width, int height, const Pixels& pixels, bool jp2);

struct TgaOptions {
    int depth = 32;          // 24 or 32 (B, G, R[, A]); 8 writes grey from the green channel
    int idLength = 0;        // bytes of image ID
    int colorMapLength = 0;  // 24-bit colour map entries (unused by true-colour pixels)
    long keep = -1;          // when >= 0, the pixel data is cut to this many bytes
    bool topFirst = false;   // descriptor bit 5: the first row stored is the top one
    bool runLength = false;  // image type 10 (11 for grey), packets of runs and raw pixels
};
// A TGA file laid out byte by byte: the header, the ID, the colour map, then the pixels.
std::string tga_bytes(int width, int height, const Pixels& pixels, const TgaOptions& options = {});

}  // namespace image_files
