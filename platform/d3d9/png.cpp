// PNG files of frames: 8-bit RGB, alpha dropped (frames are X8R8G8B8).
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/d3d9/internal.h"

namespace platform::d3d9 {

namespace {

// no_memory and failed stay apart so that write_png_file can name the cause without reading errno,
// which libpng need not have set. An ok from encode is not yet success: the file still has to
// close cleanly.
enum class Result { ok, no_memory, failed };

// Kept free of objects with destructors: libpng reports errors by longjmp.
Result encode(std::FILE* file, const std::uint32_t* pixels, int width, int height, int pitch_pixels,
              png_byte* row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return Result::no_memory;
    }
    // Has to be set before the first libpng call that can fail, since the null handlers above
    // leave libpng's default, which jumps back here. png and info are not assigned after this
    // point, so they still hold good values for the cleanup.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Result::failed;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // The pitch counts pixels, not bytes; widening y first keeps the product from overflowing
        // int.
        const std::uint32_t* src = pixels + static_cast<std::size_t>(y) * pitch_pixels;
        for (int x = 0; x < width; ++x) {
            // A pixel 0x00112233 becomes the bytes 11 22 33, red first.
            row[3 * x] = static_cast<png_byte>(src[x] >> 16);
            row[3 * x + 1] = static_cast<png_byte>(src[x] >> 8);
            row[3 * x + 2] = static_cast<png_byte>(src[x]);
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return Result::ok;
}

}  // namespace

bool write_png_file(const std::string& path, const std::uint32_t* pixels, int width, int height,
                    int pitch_pixels, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        if (error)
            *error = path + ": " + std::strerror(errno);
        return false;
    }
    // Owned here and not in encode, because a longjmp out of libpng would skip the vector's
    // destructor.
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    const Result result = encode(file, pixels, width, height, pitch_pixels, row.data());
    // Closed whatever encode returned. stdio buffers its output, so a full disk may show up only
    // in this flush.
    const bool closed = std::fclose(file) == 0;
    if (result != Result::ok || !closed) {
        if (error) {
            *error = path + (result == Result::no_memory ? ": out of memory"
                             : result == Result::failed  ? ": the PNG could not be written"
                                                         : ": " + std::string(std::strerror(errno)));
        }
        return false;
    }
    return true;
}

}  // namespace platform::d3d9
