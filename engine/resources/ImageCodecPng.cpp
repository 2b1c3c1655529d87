// PNG through libpng: every colour type and depth becomes 8-bit B, G, R, A (palettes and
// transparency chunks expanded, grey to RGB, 16-bit channels reduced to 8, interlaced images
// assembled by libpng); the writer stores 8-bit RGBA.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/resources/ImageCodec_internal.h"
#include "platform/files.h"

namespace ImageCodec {
namespace detail {
namespace {

void ReadFromSource(png_structp png, png_bytep data, png_size_t length) {
    auto* source = static_cast<ByteSource*>(png_get_io_ptr(png));
    if (source->Read(data, length) != length)
        png_error(png, "Read Error");
}

// libpng's warnings are not the user's business; an error is logged under the file's name when
// reading and returns to the loader or writer, which answers null or false.
void IgnoreWarning(png_structp, png_const_charp) {}
[[noreturn]] void ReturnOnError(png_structp png, png_const_charp message) {
    if (const auto* source = static_cast<const ByteSource*>(png_get_error_ptr(png)))
        Refuse(*source, std::string("PNG: ") + message);
    png_longjmp(png, 1);
}

}  // namespace

Image* DecodePng(ByteSource& source) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, ReturnOnError, IgnoreWarning);
    if (!png)
        return nullptr;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    // Owned outside the jump's reach: a longjmp skips destructors.
    Image* volatile image = nullptr;
    PixelReservation reservation;
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        delete[] rows;
        delete image;
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    png_set_read_fn(png, &source, ReadFromSource);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // Deflate expands at most about 1032 times and a pixel takes at least one bit: a size the
    // file could never hold is refused before the pixels are allocated.
    image = NewImage(source, reservation, width, height, (source.Size() + 64) * 8 * 1100);
    if (!image) {
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }

    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (depth == 16)
        png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4)
        png_error(png, "Unexpected row layout");

    rows = new (std::nothrow) png_bytep[height];
    if (!rows)
        png_error(png, "Out of memory");
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(image->mBits + static_cast<std::size_t>(y) * width);
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    delete[] rows;
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

}  // namespace detail

bool SavePng(const std::string& fileName, const Image& image) {
    if (!image.mBits || image.mWidth < 1 || image.mHeight < 1)
        return false;
    std::FILE* file = std::fopen(platform::resolve_path(fileName).c_str(), "wb");
    if (!file)
        return false;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, detail::ReturnOnError, detail::IgnoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_color_8 significant = {8, 8, 8, 0, 8};
    png_set_sBIT(png, info, &significant);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.mWidth), static_cast<png_uint_32>(image.mHeight),
                 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    for (int y = 0; y < image.mHeight; ++y)
        png_write_row(
            png, reinterpret_cast<png_const_bytep>(image.mBits + static_cast<std::size_t>(y) * image.mWidth));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

std::string PngLibraryVersion() {
    return PNG_LIBPNG_VER_STRING;
}

}  // namespace ImageCodec
