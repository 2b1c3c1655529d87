// JPEG through libjpeg, opened at the first JPEG file read or written: decoded straight into B, G, R, A
// pixels (grey and colour files; CMYK files do not load), read through a source of 4096-byte blocks. A file
// that ends early is given an end-of-image marker, so that one lacking only its final marker loads; one whose
// picture data is cut short is refused rather than completed with made-up blocks. The writer stores baseline
// RGB at a given quality.
#include <cstdio>
// jpeglib.h needs FILE and size_t first.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <memory>

#include "engine/resources/ImageCodec_internal.h"
#include "platform/files.h"
#include "platform/shared_library.h"

namespace ImageCodec {
namespace detail {
namespace {

// jpeg_create_compress and jpeg_create_decompress are macros over jpeg_CreateCompress and
// jpeg_CreateDecompress.
#define LARK_JPEG_FUNCTIONS(X) \
    X(jpeg_CreateCompress)     \
    X(jpeg_CreateDecompress)   \
    X(jpeg_destroy_compress)   \
    X(jpeg_destroy_decompress) \
    X(jpeg_finish_compress)    \
    X(jpeg_finish_decompress)  \
    X(jpeg_read_header)        \
    X(jpeg_read_scanlines)     \
    X(jpeg_resync_to_restart)  \
    X(jpeg_set_defaults)       \
    X(jpeg_set_quality)        \
    X(jpeg_start_compress)     \
    X(jpeg_start_decompress)   \
    X(jpeg_std_error)          \
    X(jpeg_stdio_dest)         \
    X(jpeg_write_scanlines)

struct JpegLibrary {
    // NOLINTNEXTLINE(readability-identifier-naming): each slot is named as the library's function
    LARK_JPEG_FUNCTIONS(PLATFORM_LIBRARY_SLOT)
};

const platform::LoadedFunctions<JpegLibrary>& Jpeg() {
    static const auto loaded = platform::load_functions<JpegLibrary>(
        VARNWICK_SONAME_LIBJPEG,
        [](auto& library, auto& table) { LARK_JPEG_FUNCTIONS(PLATFORM_LIBRARY_FIND) });
    return loaded;
}

constexpr std::size_t kSourceBlock = 4096;

// The most memory libjpeg may take for its own tables and coefficients: a progressive picture of
// kMaxPixels with three full-size components.
constexpr long kLibraryMemory = static_cast<long>(kMaxPixels * 3 * sizeof(JCOEF));

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    const ByteSource* source = nullptr;  // whose name an error is logged under; null when writing
    bool dataCut = false;                // the picture data ended inside a scan
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    if (errors->source) {
        char text[JMSG_LENGTH_MAX];
        (*info->err->format_message)(info, text);
        Refuse(*errors->source, std::string("JPEG: ") + text);
    }
    std::longjmp(errors->jump, 1);
}

// Warnings are not the user's business, except that entropy data which ran out marks the
// picture as cut short.
void NoteMessage(j_common_ptr info, int level) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    if (level < 0 && info->err->msg_code == JWRN_HIT_MARKER)
        errors->dataCut = true;
}
void NoMessage(j_common_ptr) {}

struct SourceManager {
    jpeg_source_mgr base;
    ByteSource* source;
    bool started;
    bool endSupplied;  // the data ran out and an end-of-image marker stands in for the rest
    JOCTET buffer[kSourceBlock];
};

void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr info) {
    auto* manager = reinterpret_cast<SourceManager*>(info->src);
    std::size_t got = manager->source->Read(manager->buffer, kSourceBlock);
    if (got == 0) {
        if (!manager->started)
            ERREXIT(info, JERR_INPUT_EMPTY);
        WARNMS(info, JWRN_JPEG_EOF);
        manager->endSupplied = true;
        manager->buffer[0] = 0xFF;
        manager->buffer[1] = JPEG_EOI;
        got = 2;
    }
    manager->base.next_input_byte = manager->buffer;
    manager->base.bytes_in_buffer = got;
    manager->started = true;
    return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count) {
    auto* manager = reinterpret_cast<SourceManager*>(info->src);
    if (count <= 0)
        return;
    while (count > static_cast<long>(manager->base.bytes_in_buffer)) {
        count -= static_cast<long>(manager->base.bytes_in_buffer);
        FillInputBuffer(info);
    }
    manager->base.next_input_byte += count;
    manager->base.bytes_in_buffer -= static_cast<std::size_t>(count);
}

void TermSource(j_decompress_ptr) {}

}  // namespace

Image* DecodeJpeg(ByteSource& source) {
    const JpegLibrary* const jpeg = Jpeg().table();
    if (!jpeg)
        return Refuse(source, Jpeg().error);
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg->jpeg_std_error(&errors.base);
    errors.base.error_exit = ErrorExit;
    errors.base.emit_message = NoteMessage;
    errors.base.output_message = NoMessage;
    errors.source = &source;
    Image* volatile image = nullptr;
    PixelReservation reservation;
    if (setjmp(errors.jump)) {
        jpeg->jpeg_destroy_decompress(&info);
        delete image;
        return nullptr;
    }
    jpeg->jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof info);
    info.mem->max_memory_to_use = kLibraryMemory;
    auto* manager = static_cast<SourceManager*>((*info.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&info), JPOOL_PERMANENT, sizeof(SourceManager)));
    manager->base.init_source = InitSource;
    manager->base.fill_input_buffer = FillInputBuffer;
    manager->base.skip_input_data = SkipInputData;
    manager->base.resync_to_restart = jpeg->jpeg_resync_to_restart;
    manager->base.term_source = TermSource;
    manager->base.bytes_in_buffer = 0;
    manager->base.next_input_byte = nullptr;
    manager->source = &source;
    manager->started = false;
    manager->endSupplied = false;
    info.src = &manager->base;

    jpeg->jpeg_read_header(&info, TRUE);
    if (info.jpeg_color_space != JCS_GRAYSCALE && info.num_components != 3)
        ERREXIT(&info, JERR_CONVERSION_NOTIMPL);
    // Every 8x8 block of every component takes at least one bit of Huffman-coded data (its DC
    // code), so a file smaller than an eighth of its block count cannot hold the picture; the
    // arithmetic coding can pack blocks tighter and is held by the budget alone.
    std::uint64_t blocks = 0;
    for (int c = 0; c < info.num_components; ++c)
        blocks += static_cast<std::uint64_t>(info.comp_info[c].width_in_blocks) *
                  info.comp_info[c].height_in_blocks;
    const bool dataCanHold = info.arith_code || blocks <= source.Size() * 8;
    image =
        NewImage(source, reservation, info.image_width, info.image_height, dataCanHold ? kNoDataBound : 0);
    if (!image) {
        jpeg->jpeg_destroy_decompress(&info);
        return nullptr;
    }
    // Straight into the final pixels: B, G, R and an opaque A per pixel.
    info.out_color_space = JCS_EXT_BGRA;
    jpeg->jpeg_start_decompress(&info);
    if (info.output_width != info.image_width || info.output_height != info.image_height)
        ERREXIT(&info, JERR_CONVERSION_NOTIMPL);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(
            image->mBits + static_cast<std::size_t>(info.output_scanline) * info.output_width);
        jpeg->jpeg_read_scanlines(&info, &row, 1);
    }
    // Cut short: Huffman data that ran out inside a scan, or, for pictures whose scans all come
    // before the output (progressive) or whose coder reads ahead (arithmetic), data that ended
    // before the last scan line was out.
    const bool cut = errors.dataCut || (manager->endSupplied && (info.progressive_mode || info.arith_code));
    if (cut) {
        jpeg->jpeg_destroy_decompress(&info);
        delete image;
        return Refuse(source, "the JPEG picture data is cut short");
    }
    jpeg->jpeg_finish_decompress(&info);
    jpeg->jpeg_destroy_decompress(&info);
    return image;
}

}  // namespace detail

bool SaveJpeg(const std::string& fileName, const Image& image, int quality) {
    if (!image.mBits || image.mWidth < 1 || image.mHeight < 1)
        return false;
    const detail::JpegLibrary* const jpeg = detail::Jpeg().table();
    if (!jpeg)
        return false;
    std::FILE* file = std::fopen(platform::resolve_path(fileName).c_str(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct info;
    detail::ErrorManager errors;
    info.err = jpeg->jpeg_std_error(&errors.base);
    errors.base.error_exit = detail::ErrorExit;
    errors.base.output_message = detail::NoMessage;
    JSAMPLE* volatile samples = nullptr;
    if (setjmp(errors.jump)) {
        jpeg->jpeg_destroy_compress(&info);
        delete[] samples;
        std::fclose(file);
        return false;
    }
    jpeg->jpeg_CreateCompress(&info, JPEG_LIB_VERSION, sizeof info);
    jpeg->jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(image.mWidth);
    info.image_height = static_cast<JDIMENSION>(image.mHeight);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg->jpeg_set_defaults(&info);
    jpeg->jpeg_set_quality(&info, quality, TRUE);
    jpeg->jpeg_start_compress(&info, TRUE);
    samples = new JSAMPLE[static_cast<std::size_t>(image.mWidth) * 3];
    while (info.next_scanline < info.image_height) {
        const std::uint32_t* pixel =
            image.mBits + static_cast<std::size_t>(info.next_scanline) * image.mWidth;
        for (int x = 0; x < image.mWidth; ++x) {
            samples[x * 3] = static_cast<JSAMPLE>(pixel[x] >> 16);
            samples[x * 3 + 1] = static_cast<JSAMPLE>(pixel[x] >> 8);
            samples[x * 3 + 2] = static_cast<JSAMPLE>(pixel[x]);
        }
        JSAMPROW row = samples;
        jpeg->jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg->jpeg_finish_compress(&info);
    jpeg->jpeg_destroy_compress(&info);
    delete[] samples;
    return std::fclose(file) == 0;
}

std::string JpegLibraryVersion() {
#ifdef LIBJPEG_TURBO_VERSION
#define VARNWICK_STRINGIFY2(x) #x
#define VARNWICK_STRINGIFY(x) VARNWICK_STRINGIFY2(x)
    return "libjpeg-turbo " VARNWICK_STRINGIFY(LIBJPEG_TURBO_VERSION);
#else
    return "libjpeg " + std::to_string(JPEG_LIB_VERSION);
#endif
}

}  // namespace ImageCodec
