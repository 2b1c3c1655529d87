/*
 * Encodes a picture held in memory, row by row from the top, into image files of several formats.
 * The library-based writers share no state: each takes channels out of the packed pixels by
 * shifting, passes them on in the order of calls its library needs, and returns false when it
 * detects a failure. Grey output is the green channel alone, not a weighted mix. The TGA builder
 * uses no library and returns the bytes instead of writing a file. Callers must pass at least
 * width * height pixels, because the loops index by those sizes.
 */
#include "image_files.h"

#include <gif_lib.h>
#include <openjpeg.h>
#include <png.h>
#include <webp/encode.h>

#include <cstdio>
#include <cstring>
#include <fstream>
// jpeglib.h needs FILE first.
#include <jpeglib.h>

namespace image_files {

// Red grows with x, green with y and blue along the diagonal, so a swapped axis, flipped row order
// or exchanged channel changes the picture.
Pixels pattern(int width, int height, bool withAlpha) {
    Pixels pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Dividing by width - 1 makes the last column exactly 255; a one-pixel side divides by
            // 1 instead of 0 and gives 0.
            const std::uint32_t r = (x * 255) / (width > 1 ? width - 1 : 1);
            const std::uint32_t g = (y * 255) / (height > 1 ? height - 1 : 1);
            // Smooth, so that lossy formats keep it close; alpha never 0, whose colour lossless
            // encoders may drop.
            const std::uint32_t b = ((x + y) * 255) / (width + height);
            // The remainder is 0 to 254, so adding 1 gives 1 to 255: x = 36, y = 0 gives 252 + 1 =
            // 253.
            const std::uint32_t a = withAlpha ? 1 + ((x * 7 + y * 13) % 255) : 0xFF;
            pixels[static_cast<std::size_t>(y) * width + x] = a << 24 | r << 16 | g << 8 | b;
        }
    return pixels;
}

// At 16 bits 0xAB becomes 0xABF1, so the two bytes differ and a reader that takes the wrong one
// gets another value. At 2 bits 0xAB becomes 0xAB >> 6 = 2, and at 8 bits it is unchanged.
std::uint32_t png_sample(std::uint32_t channel, int bitDepth) {
    // Callers pass a shifted pixel with higher channels still above the low byte; they must go
    // before the shifts below.
    channel &= 0xFF;
    if (bitDepth == 16)
        return channel << 8 | (channel ^ 0x5A);
    return channel >> (8 - bitDepth);
}

// Palette takes precedence over gray, and gray over alpha. The rows are packed in memory first,
// then written in one call.
bool write_png(const std::string& path, int width, int height, const Pixels& pixels,
               const PngOptions& options) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handlers given, libpng reports an error by jumping back here, so this branch
    // is the shared failure exit for the later libpng calls.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    int colorType = options.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    int channels = options.alpha ? 4 : 3;
    std::vector<png_color> palette;
    std::vector<png_byte> trns;
    if (options.palette) {
        colorType = PNG_COLOR_TYPE_PALETTE;
        channels = 1;
        // The first pixels, up to 256, become the palette in order, duplicates included. A picture
        // with more pixels therefore does not keep its own colours beyond that point.
        for (std::size_t i = 0; i < pixels.size() && palette.size() < 256; ++i) {
            palette.push_back(png_color{static_cast<png_byte>(pixels[i] >> 16),
                                        static_cast<png_byte>(pixels[i] >> 8),
                                        static_cast<png_byte>(pixels[i])});
            trns.push_back(static_cast<png_byte>(pixels[i] >> 24));
        }
    } else if (options.gray) {
        colorType = PNG_COLOR_TYPE_GRAY;
        channels = 1;
    }
    // Palette indices always take 8 bits here, whatever bitDepth says, since there can be 256 of
    // them.
    const int depth = options.palette ? 8 : options.bitDepth;
    png_set_IHDR(png, info, width, height, depth, colorType,
                 options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (options.palette) {
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
    } else if (options.colorKey >= 0) {
        const auto key = static_cast<std::uint32_t>(options.colorKey);
        png_color_16 keyed{};
        // The key goes through the same png_sample as the pixels, so it equals the stored samples
        // at each depth: green 0xAB at 16 bits is keyed as 0xABF1.
        keyed.red = static_cast<png_uint_16>(png_sample(key >> 16, depth));
        keyed.green = static_cast<png_uint_16>(png_sample(key >> 8, depth));
        keyed.blue = static_cast<png_uint_16>(png_sample(key, depth));
        keyed.gray = keyed.green;
        png_set_tRNS(png, info, nullptr, 0, &keyed);
    }
    // Writes the header, palette and transparency chunks, which must precede the image data, so
    // they have to be set before this call.
    png_write_info(png, info);
    const int sampleBits = channels * depth;
    // Row sizes round up to whole bytes: 9 grey pixels at 1 bit need (9 + 7) / 8 = 2. The zero
    // fill matters because samples below are ORed in.
    std::vector<std::vector<png_byte>> rows(
        height, std::vector<png_byte>((static_cast<std::size_t>(width) * sampleBits + 7) / 8));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
            std::uint32_t samples[4] = {p >> 16, p >> 8, p, p >> 24};
            if (options.palette) {
                // Indices repeat after the palette ends: with 256 entries, pixel 300 stores index
                // 44.
                samples[0] =
                    static_cast<std::uint32_t>((static_cast<std::size_t>(y) * width + x) % palette.size());
            } else if (options.gray) {
                samples[0] = samples[1];
            }
            for (int c = 0; c < channels; ++c) {
                // An index must stay exact, so it skips the depth conversion that colour samples
                // get.
                const std::uint32_t value = options.palette ? samples[c] : png_sample(samples[c], depth);
                // Bit offset of the sample within its row. For grey at 2 bits, x = 5 gives bit 10:
                // byte 1, offset 2, and a left shift of 8 - 2 - 2 = 4.
                const std::size_t bit = static_cast<std::size_t>(x * channels + c) * depth;
                png_byte* at = &rows[y][bit / 8];
                if (depth == 16) {
                    // PNG stores 16-bit samples high byte first.
                    at[0] = static_cast<png_byte>(value >> 8);
                    at[1] = static_cast<png_byte>(value);
                } else {
                    // Samples below 8 bits fill each byte from its top bit down.
                    at[0] |= static_cast<png_byte>(value << (8 - depth - bit % 8));
                }
            }
        }
    std::vector<png_bytep> pointers(height);
    for (int y = 0; y < height; ++y)
        pointers[y] = rows[y].data();
    // Takes the whole image at once, so libpng can make the Adam7 passes itself from full rows.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only on closing, so a failed close counts as a failed
    // write.
    return std::fclose(file) == 0;
}

bool write_jpeg(const std::string& path, int width, int height, const Pixels& pixels, int quality,
                bool gray) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error manager must be in place before the compressor is created, as creation can already
    // report errors. The standard one ends the process on a fatal error, so false covers only
    // opening and closing the file.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = width;
    info.image_height = height;
    info.input_components = gray ? 1 : 3;
    info.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so that is set before, and the quality after, as this
    // call resets it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // Sized for RGB; grey uses only the first third.
    std::vector<JSAMPLE> row(width * 3);
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the source
    // row.
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(info.next_scanline) * width + x];
            if (gray) {
                row[x] = static_cast<JSAMPLE>(p >> 8);
            } else {
                row[x * 3] = static_cast<JSAMPLE>(p >> 16);
                row[x * 3 + 1] = static_cast<JSAMPLE>(p >> 8);
                row[x * 3 + 2] = static_cast<JSAMPLE>(p);
            }
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

bool write_webp(const std::string& path, int width, int height, const Pixels& pixels) {
    std::uint8_t* output = nullptr;
    // On a little-endian machine a 0xAARRGGBB value lies in memory as B, G, R, A, so the pixels
    // can be passed without conversion. The stride is in bytes, hence width * 4.
    const std::size_t size = WebPEncodeLosslessBGRA(reinterpret_cast<const std::uint8_t*>(pixels.data()),
                                                    width, height, width * 4, &output);
    if (size == 0)
        return false;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(output), static_cast<long>(size));
    // The encoder allocated the output, so it is released with the library's own function.
    WebPFree(output);
    return true;
}

// After the file is opened, ok carries the first failure forward: later writing steps are skipped,
// but the map is still freed and the file closed.
bool write_gif(const std::string& path, int width, int height, const std::vector<std::uint8_t>& indices,
               const std::vector<std::uint32_t>& palette, const GifOptions& options) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif)
        return false;
    // GIF colour tables hold a power of two entries, at least 2. Five colours give bits = 3 and a
    // table of 8, whose last three entries stay black.
    int bits = 1;
    while ((1 << bits) < static_cast<int>(palette.size()))
        ++bits;
    std::vector<GifColorType> colors(1u << bits);
    for (std::size_t i = 0; i < palette.size(); ++i)
        colors[i] =
            GifColorType{static_cast<GifByteType>(palette[i] >> 16),
                         static_cast<GifByteType>(palette[i] >> 8), static_cast<GifByteType>(palette[i])};
    ColorMapObject* map = GifMakeMapObject(1 << bits, colors.data());
    // The transparency extension belongs to GIF89a, and the version is written with the screen
    // descriptor, so it is chosen first.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, width, height, bits, 0, options.globalTable ? map : nullptr) == GIF_OK;
    if (ok && options.transparentIndex >= 0) {
        // The leading 1 is the transparency flag, the two zeros are the delay, and the last byte
        // is the transparent index. The block applies to the image that follows, so it precedes
        // the image descriptor.
        GifByteType extension[4] = {1, 0, 0, static_cast<GifByteType>(options.transparentIndex)};
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, width, height, options.interlaced,
                                options.globalTable ? nullptr : map) == GIF_OK;
    // giflib takes the rows in file order: for an interlaced image, the passes one after another.
    std::vector<int> order;
    // For height 10 the passes give rows 0 8, 4, 2 6, then 1 3 5 7 9. A pass that starts beyond
    // the height adds nothing.
    if (options.interlaced) {
        const int starts[4] = {0, 4, 2, 1};
        const int steps[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = starts[pass]; y < height; y += steps[pass])
                order.push_back(y);
    } else {
        for (int y = 0; y < height; ++y)
            order.push_back(y);
    }
    for (int y : order) {
        if (!ok)
            break;
        // EGifPutLine takes a non-const pointer, so it gets a copy of the row.
        std::vector<GifPixelType> row(indices.begin() + static_cast<long>(y) * width,
                                      indices.begin() + static_cast<long>(y + 1) * width);
        ok = EGifPutLine(gif, row.data(), width) == GIF_OK;
    }
    GifFreeMapObject(map);
    // Closing comes before ok in the condition so that it runs even after a failure and releases
    // the handle.
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

// Alpha is dropped: three unsigned 8-bit components are filled at full resolution, with no
// subsampling.
bool write_jpeg2000(const std::string& path, int width, int height, const Pixels& pixels, bool jp2) {
    opj_image_cmptparm_t parameters[3];
    std::memset(parameters, 0, sizeof parameters);
    for (auto& p : parameters) {
        p.dx = p.dy = 1;
        p.w = width;
        p.h = height;
        p.prec = 8;
        p.sgnd = 0;
    }
    opj_image_t* image = opj_image_create(3, parameters, OPJ_CLRSPC_SRGB);
    if (!image)
        return false;
    image->x0 = image->y0 = 0;
    // The image area is set by hand and must match the component sizes, which equal it because dx
    // and dy are 1.
    image->x1 = width;
    image->y1 = height;
    for (int i = 0; i < width * height; ++i) {
        image->comps[0].data[i] = (pixels[i] >> 16) & 0xFF;
        image->comps[1].data[i] = (pixels[i] >> 8) & 0xFF;
        image->comps[2].data[i] = pixels[i] & 0xFF;
    }
    opj_cparameters_t setup;
    opj_set_default_encoder_parameters(&setup);
    setup.tcp_numlayers = 1;
    setup.tcp_rates[0] = 0;  // lossless
    setup.cp_disto_alloc = 1;
    // Three resolutions mean two halvings, for example 16 to 8 to 4.
    setup.numresolution = 3;  // small pictures hold few halvings
    opj_codec_t* codec = opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    opj_setup_encoder(codec, &setup, image);
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
    // The steps run in order and stop at the first failure, including a stream that could not be
    // opened; the cleanup below runs either way.
    const bool ok = stream && opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                    opj_end_compress(codec, stream);
    if (stream)
        opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return ok;
}

// Header fields of two bytes are little-endian: width 300 is stored as 44, 1. Fields not set here,
// such as the origin, stay zero.
std::string tga_bytes(int width, int height, const Pixels& pixels, const TgaOptions& options) {
    const bool gray = options.depth == 8;
    std::string bytes(18, '\0');
    bytes[0] = static_cast<char>(options.idLength);
    bytes[1] = options.colorMapLength > 0 ? 1 : 0;
    // Type 2 is true colour and 3 grey; adding 8 selects the run-length form, 10 or 11.
    bytes[2] = static_cast<char>((gray ? 3 : 2) + (options.runLength ? 8 : 0));
    bytes[5] = static_cast<char>(options.colorMapLength & 0xFF);
    bytes[6] = static_cast<char>(options.colorMapLength >> 8);
    bytes[7] = options.colorMapLength > 0 ? 24 : 0;
    bytes[12] = static_cast<char>(width & 0xFF);
    bytes[13] = static_cast<char>(width >> 8);
    bytes[14] = static_cast<char>(height & 0xFF);
    bytes[15] = static_cast<char>(height >> 8);
    bytes[16] = static_cast<char>(options.depth);
    // The low bits state how many alpha bits a pixel has, 8 only at depth 32.
    bytes[17] = static_cast<char>((options.depth == 32 ? 8 : 0) | (options.topFirst ? 0x20 : 0));
    // Filler that a reader has to skip by the lengths in the header; otherwise it would be taken
    // for pixels.
    bytes.append(static_cast<std::size_t>(options.idLength), 'I');
    bytes.append(static_cast<std::size_t>(options.colorMapLength) * 3, 'C');
    // The pixels in file order, each as its stored bytes.
    std::vector<std::string> stored;
    for (int r = 0; r < height; ++r) {
        // Without topFirst the bottom row is stored first, so r = 0 reads y = height - 1.
        const int y = options.topFirst ? r : height - 1 - r;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
            // The first depth / 8 bytes are kept, so grey puts green in front and 24 bits leave
            // alpha out. Runs are later compared on these stored bytes, not on the full pixels.
            const char bgra[4] = {static_cast<char>(gray ? p >> 8 : p), static_cast<char>(p >> 8),
                                  static_cast<char>(p >> 16), static_cast<char>(p >> 24)};
            stored.emplace_back(bgra, static_cast<std::size_t>(options.depth / 8));
        }
    }
    std::string data;
    if (!options.runLength) {
        for (const std::string& p : stored)
            data += p;
    } else {
        // Runs of equal pixels become run packets, the rest raw packets; packets cross rows.
        std::size_t i = 0;
        while (i < stored.size()) {
            std::size_t run = 1;
            // A packet covers at most 128 pixels, as its count minus one has 7 bits.
            while (i + run < stored.size() && run < 128 && stored[i + run] == stored[i])
                ++run;
            if (run > 1) {
                // The top bit marks a run: 5 equal pixels give 0x84 followed by one pixel.
                data += static_cast<char>(0x80 | (run - 1));
                data += stored[i];
                i += run;
                continue;
            }
            // Pixel i starts no run, so it is always taken, which guarantees progress. The packet
            // grows until the next pixel would start a run, or to the end: A B C C gives header 1
            // with A B, then run header 0x81 with C.
            std::size_t raw = 1;
            while (i + raw < stored.size() && raw < 128 &&
                   (i + raw + 1 >= stored.size() || stored[i + raw] != stored[i + raw + 1]))
                ++raw;
            data += static_cast<char>(raw - 1);
            for (std::size_t k = 0; k < raw; ++k)
                data += stored[i + k];
            i += raw;
        }
    }
    // Only pixel data is cut, possibly inside a pixel or packet, while the header still declares
    // the full size. A keep beyond the data changes nothing.
    if (options.keep >= 0 && static_cast<std::size_t>(options.keep) < data.size())
        data.resize(static_cast<std::size_t>(options.keep));
    return bytes + data;
}

}  // namespace image_files
