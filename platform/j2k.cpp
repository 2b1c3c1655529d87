// The JPEG-2000 codec module over openjpeg. Each stream keeps the caller's callbacks and the
// header's facts; every decode opens a fresh openjpeg stream and decoder on it from the start,
// so a stream can be decoded more than once, at different resolution levels.

#include "platform/j2k.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <openjpeg.h>

#include "platform/files.h"
#include "platform/internal.h"
#include "platform/modules_internal.h"
#include "platform/shared_library.h"

namespace {

// openjpeg, opened at the first picture decoded (the module itself is loaded at every start).
#define PLATFORM_OPENJPEG_FUNCTIONS(X)    \
    X(opj_create_decompress)              \
    X(opj_decode)                         \
    X(opj_decoder_set_strict_mode)        \
    X(opj_destroy_codec)                  \
    X(opj_destroy_cstr_info)              \
    X(opj_end_decompress)                 \
    X(opj_get_cstr_info)                  \
    X(opj_image_destroy)                  \
    X(opj_read_header)                    \
    X(opj_set_decoded_resolution_factor)  \
    X(opj_set_default_decoder_parameters) \
    X(opj_setup_decoder)                  \
    X(opj_stream_create)                  \
    X(opj_stream_destroy)                 \
    X(opj_stream_set_read_function)       \
    X(opj_stream_set_seek_function)       \
    X(opj_stream_set_skip_function)       \
    X(opj_stream_set_user_data)           \
    X(opj_stream_set_user_data_length)

// One slot for each function in the list above. The same list drives the lookups in openjpeg(), so
// a function added there gets both its slot and its lookup.
struct OpenJpegLibrary {
    PLATFORM_OPENJPEG_FUNCTIONS(PLATFORM_LIBRARY_SLOT)
};

const platform::LoadedFunctions<OpenJpegLibrary>& openjpeg() {
    // The static is filled by the first call, even when several threads arrive together, and its
    // result is kept whether the load worked or not. A library that failed to load is therefore
    // not tried again by later decodes.
    static const auto loaded = platform::load_functions<OpenJpegLibrary>(
        VARNWICK_SONAME_LIBOPENJP2,
        [](auto& library, auto& table) { PLATFORM_OPENJPEG_FUNCTIONS(PLATFORM_LIBRARY_FIND) });
    return loaded;
}

// Larger images are refused: the program's pictures are far smaller, and the cap keeps a
// forged header from asking for gigabytes.
constexpr int kMaxSide = 16384;
// A JPEG-2000 file of n bytes is taken to hold at most n × kPixelsPerByte pixels (plus an
// allowance of a megapixel). Flat colour in one tile costs next to nothing per code block, so
// the bound is loose (such files reach about 90 000 pixels per byte), but it still keeps a
// few forged bytes from asking for the largest decode.
constexpr std::uint64_t kPixelsPerByte = 1u << 17;
constexpr std::uint64_t kPixelAllowance = 1u << 20;
// Streams longer than this are not JPEG-2000 pictures of this program.
constexpr std::uint64_t kMaxStreamBytes = 1ull << 30;
// The headers looked at before openjpeg reads them lie within the first bytes.
constexpr std::size_t kHeadBytes = 64 * 1024;

// The last error is kept per thread, so a caller must ask for it on the thread that made the
// failing call.
thread_local int t_j2k_error = J2K_OK;

// Records the code and hands it back, so an exported function can end in one return statement. It
// is called with J2K_OK too, which wipes the error of an earlier call. Helpers such as read_header
// and resolution_size only return their codes and leave the recording to their callers.
int fail(int code) {
    t_j2k_error = code;
    return code;
}

// What a caller's opaque handle points to. open_custom makes it and close_image deletes it. The
// callbacks are a copy, so the caller's table need not outlive the open call, but the user pointer
// must stay valid until the handle is closed.
struct Image {
    J2K_Callbacks callbacks{};
    void* user = nullptr;
    std::uint64_t length = 0;
    OPJ_CODEC_FORMAT format = OPJ_CODEC_UNKNOWN;
    int width = 0;
    int height = 0;
    int components = 0;
    // The picture's edges on the reference grid. They are kept beside width and height because the
    // size at a lower resolution comes from rounding each edge, not from halving the size.
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int levels = 1;  // resolution levels the code stream holds
};

// The openjpeg stream reads through the caller's callbacks.
struct StreamState {
    // The position mirrors where the caller's stream stands. The callbacks can only seek to
    // absolute offsets and cannot tell their position, so stream_skip depends on this count being
    // exact.
    Image* image;
    std::uint64_t position;
};

OPJ_SIZE_T stream_read(void* buffer, OPJ_SIZE_T count, void* data) {
    auto* state = static_cast<StreamState*>(data);
    // Taking the smaller of position and length first keeps the unsigned subtraction from
    // wrapping. With 100 bytes in the stream and position 90, a request for 64 bytes becomes 10.
    const std::uint64_t left = state->image->length - std::min(state->position, state->image->length);
    const auto wanted = static_cast<unsigned>(std::min<std::uint64_t>({count, left, 1u << 30}));
    // openjpeg takes −1, not 0, as the end of the stream.
    if (wanted == 0)
        return static_cast<OPJ_SIZE_T>(-1);
    const unsigned got = state->image->callbacks.read(buffer, wanted, state->image->user);
    // A callback that claims more than was asked for is treated as a failed read, since adding its
    // count would put the position out of step.
    if (got == 0 || got > wanted)
        return static_cast<OPJ_SIZE_T>(-1);
    state->position += got;
    return got;
}

OPJ_BOOL stream_seek(OPJ_OFF_T position, void* data) {
    auto* state = static_cast<StreamState*>(data);
    // Seeking exactly to the end is allowed. The length was capped at kMaxStreamBytes when the
    // stream was opened, so an offset that passes this test also fits the callback's unsigned
    // parameter.
    if (position < 0 || static_cast<std::uint64_t>(position) > state->image->length)
        return OPJ_FALSE;
    if (state->image->callbacks.seek(static_cast<unsigned>(position), state->image->user) != 0)
        return OPJ_FALSE;
    // Moved only after the callback succeeded, so a failed seek leaves the recorded position as it
    // was.
    state->position = static_cast<std::uint64_t>(position);
    return OPJ_TRUE;
}

OPJ_OFF_T stream_skip(OPJ_OFF_T count, void* data) {
    auto* state = static_cast<StreamState*>(data);
    // A relative skip becomes an absolute seek. Skipping past the end fails instead of stopping
    // there: at position 100 of 120 bytes, a skip of 50 aims at 150, which stream_seek refuses,
    // and the position stays 100.
    const auto target = static_cast<OPJ_OFF_T>(state->position) + count;
    if (count < 0 || !stream_seek(target, data))
        return -1;
    return count;
}

// One openjpeg decoder over a stream, positioned after the header.
class J2kDecoder {
public:
    // Keeps a pointer to the image, which must outlive the decoder. Nothing is opened until open()
    // is called.
    explicit J2kDecoder(Image& image) : state_{&image, 0} {}
    ~J2kDecoder() {
        // open() may have stopped at any step, so each object is released only if it was made.
        // Without the library all three pointers are still null, and opj_ is not touched.
        if (picture_)
            opj_->opj_image_destroy(picture_);
        if (codec_)
            opj_->opj_destroy_codec(codec_);
        if (stream_)
            opj_->opj_stream_destroy(stream_);
    }
    // openjpeg holds the address of state_, and the three raw pointers have one owner, so a copy
    // would leave a dangling address and free them twice.
    J2kDecoder(const J2kDecoder&) = delete;
    J2kDecoder& operator=(const J2kDecoder&) = delete;

    // J2K_OK or the error code; without openjpeg, J2K_ERR_DECODE (and a diagnostic naming it).
    int open() {
        if (!opj_) {
            platform::detail::diagnostic_once("j2k-library", "JPEG-2000: " + openjpeg().error);
            return J2K_ERR_DECODE;
        }
        Image& image = *state_.image;
        // Earlier reads, by open_custom or a previous decoder, left the caller's stream elsewhere.
        // It has to stand at 0 to agree with the position state_ starts from.
        if (image.callbacks.seek(0, image.user) != 0)
            return J2K_ERR_CANNOT_OPEN;
        stream_ = opj_->opj_stream_create(64 * 1024, OPJ_TRUE);
        codec_ = opj_->opj_create_decompress(image.format);
        // If only one of the two was made, the destructor releases it.
        if (!stream_ || !codec_)
            return J2K_ERR_DECODE;
        // The user data, the length and the three functions must all be in place before
        // opj_read_header, which is the first call to pull bytes through them. The null argument
        // is the free function: state_ belongs to this object and openjpeg must not release it.
        opj_->opj_stream_set_user_data(stream_, &state_, nullptr);
        opj_->opj_stream_set_user_data_length(stream_, image.length);
        opj_->opj_stream_set_read_function(stream_, stream_read);
        opj_->opj_stream_set_skip_function(stream_, stream_skip);
        opj_->opj_stream_set_seek_function(stream_, stream_seek);
        opj_dparameters_t parameters;
        opj_->opj_set_default_decoder_parameters(&parameters);
        if (!opj_->opj_setup_decoder(codec_, &parameters))
            return J2K_ERR_DECODE;
        // A code stream cut short is an error, not a picture with its missing part made up.
        opj_->opj_decoder_set_strict_mode(codec_, OPJ_TRUE);
        if (!opj_->opj_read_header(stream_, codec_, &picture_) || !picture_)
            return J2K_ERR_CORRUPT;
        return J2K_OK;
    }

    // The library's functions (once open() succeeded).
    const OpenJpegLibrary& library() const { return *opj_; }
    opj_stream_t* stream() { return stream_; }
    opj_codec_t* codec() { return codec_; }
    opj_image_t* picture() { return picture_; }

private:
    // Looked up when the decoder is constructed, so the first decoder made is what loads the
    // library. Null when it could not be loaded, which open() reports.
    const OpenJpegLibrary* opj_ = openjpeg().table();
    StreamState state_;
    opj_stream_t* stream_ = nullptr;
    opj_codec_t* codec_ = nullptr;
    opj_image_t* picture_ = nullptr;
};

std::uint32_t ceil_shift(std::uint32_t value, int level) {
    // Divides by 2^level, rounding up: 1001 at level 1 gives (1001 + 1) >> 1 = 501, and at level 2
    // gives (1001 + 3) >> 2 = 251. The sum is made in 64 bits so that a value near 2^32 does not
    // wrap.
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(value) + (1ull << level) - 1) >> level);
}

// Opens a short-lived decoder just for the header and copies its facts into the image. The decoder
// and its picture are gone on return, so nothing of openjpeg's may be kept by pointer.
int read_header(Image& image) {
    J2kDecoder decoder(image);
    if (const int code = decoder.open(); code != J2K_OK)
        return code;
    const opj_image_t* picture = decoder.picture();
    // The edges are unsigned, so their order has to be checked before the subtractions below or a
    // reversed pair would become a huge size.
    if (picture->x1 <= picture->x0 || picture->y1 <= picture->y0)
        return J2K_ERR_CORRUPT;
    const std::uint64_t width = picture->x1 - picture->x0;
    const std::uint64_t height = picture->y1 - picture->y0;
    if (picture->numcomps < 1 || picture->numcomps > 4)
        return J2K_ERR_UNSUPPORTED;
    // These limits are what J2kChannel relies on: 1 to 16 bits per sample keeps its shifts in
    // range.
    for (OPJ_UINT32 i = 0; i < picture->numcomps; ++i) {
        const opj_image_comp_t& comp = picture->comps[i];
        if (comp.prec < 1 || comp.prec > 16 || comp.dx < 1 || comp.dy < 1)
            return J2K_ERR_UNSUPPORTED;
    }
    if (width > kMaxSide || height > kMaxSide)
        return J2K_ERR_TOO_LARGE;
    // With these constants a full 16384 × 16384 picture needs a stream of at least 2040 bytes,
    // since 2040 × 131072 + 1048576 is exactly 268435456. The product cannot overflow, as the
    // length is at most 2^30.
    if (width * height > image.length * kPixelsPerByte + kPixelAllowance)
        return J2K_ERR_TOO_LARGE;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.components = static_cast<int>(picture->numcomps);
    image.x0 = picture->x0;
    image.y0 = picture->y0;
    image.x1 = picture->x1;
    image.y1 = picture->y1;
    image.levels = 1;
    if (opj_codestream_info_v2_t* info = decoder.library().opj_get_cstr_info(decoder.codec())) {
        if (info->m_default_tile_info.tccp_info) {
            // The count includes full size, so 6 resolutions mean levels 0 to 5. It is taken from
            // the first component's default coding parameters; without that information the image
            // offers level 0 alone.
            image.levels = static_cast<int>(info->m_default_tile_info.tccp_info[0].numresolutions);
        }
        decoder.library().opj_destroy_cstr_info(&info);
    }
    image.levels = std::max(image.levels, 1);
    return J2K_OK;
}

// Does no bounds check of its own: the caller must know that at + count lies within the bytes. The
// bytes 00 00 04 00 read as 1024.
std::uint32_t big_endian(const std::vector<unsigned char>& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

// Checks the code stream's size marker before openjpeg sees it, since openjpeg sets up every
// tile and component the marker declares while it reads the header: the picture must fit the
// caps, hold one to four components, and have no more tiles than the stream has room for (each
// tile needs a 12-byte tile marker at least). J2K_OK when the marker is not among the first
// bytes (openjpeg then refuses the stream itself).
int check_size_marker(const std::vector<unsigned char>& head, std::uint64_t length) {
    static const unsigned char marker[4] = {0xFF, 0x4F, 0xFF, 0x51};
    // Searching, rather than looking at offset 0, also finds the code stream inside a JP2 file,
    // where other boxes come before it.
    const auto found = std::search(head.begin(), head.end(), marker, marker + 4);
    if (found == head.end())
        return J2K_OK;
    const auto at = static_cast<std::size_t>(found - head.begin()) + 2;  // the size marker
    // The last field read below is the two-byte component count at offset 38, so 40 bytes from the
    // marker must be present.
    if (at + 40 > head.size())
        return J2K_ERR_CORRUPT;
    const std::uint64_t x1 = big_endian(head, at + 6, 4), y1 = big_endian(head, at + 10, 4);
    const std::uint64_t x0 = big_endian(head, at + 14, 4), y0 = big_endian(head, at + 18, 4);
    const std::uint64_t tile_w = big_endian(head, at + 22, 4), tile_h = big_endian(head, at + 26, 4);
    const std::uint64_t tile_x0 = big_endian(head, at + 30, 4), tile_y0 = big_endian(head, at + 34, 4);
    const std::uint32_t components = big_endian(head, at + 38, 2);
    // Zero tile sizes would divide by zero below, and a tile origin beyond the picture's would
    // break the tile count.
    if (x1 <= x0 || y1 <= y0 || tile_w == 0 || tile_h == 0 || tile_x0 > x0 || tile_y0 > y0)
        return J2K_ERR_CORRUPT;
    if (components < 1 || components > 4)
        return J2K_ERR_UNSUPPORTED;
    const std::uint64_t width = x1 - x0, height = y1 - y0;
    if (width > kMaxSide || height > kMaxSide)
        return J2K_ERR_TOO_LARGE;
    if (width * height > length * kPixelsPerByte + kPixelAllowance)
        return J2K_ERR_TOO_LARGE;
    // Tiles are counted from the tile origin, with both divisions rounded up. A 1000 × 700 picture
    // with 256 × 256 tiles and all origins at 0 has 4 × 3 = 12 tiles, so the stream must be at
    // least 132 bytes long to pass the next test.
    const std::uint64_t tiles =
        ((x1 - tile_x0 + tile_w - 1) / tile_w) * ((y1 - tile_y0 + tile_h - 1) / tile_h);
    if (tiles > length / 12 + 1)
        return J2K_ERR_CORRUPT;
    return J2K_OK;
}

OPJ_CODEC_FORMAT sniff(const unsigned char* head, unsigned size) {
    static const unsigned char jp2[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    static const unsigned char j2k[4] = {0xFF, 0x4F, 0xFF, 0x51};
    // The size is tested before each comparison, so a short or empty head is never read past its
    // end and comes out as unknown.
    if (size >= 12 && std::memcmp(head, jp2, 12) == 0)
        return OPJ_CODEC_JP2;
    if (size >= 4 && std::memcmp(head, j2k, 4) == 0)
        return OPJ_CODEC_J2K;
    return OPJ_CODEC_UNKNOWN;
}

// Measures the stream, tells its format from the first bytes, checks the size marker and then lets
// openjpeg read the header. On failure it answers null with the code recorded and does not call
// the close callback: the user pointer still belongs to the caller.
void* open_custom(const J2K_Callbacks* callbacks, void* user) {
    if (!callbacks || !callbacks->read || !callbacks->seek) {
        fail(J2K_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    auto image = std::make_unique<Image>();
    image->callbacks = *callbacks;
    image->user = user;
    // The stream's length, by reading it through once; the decoder needs it to tell a short
    // stream from a long one.
    if (callbacks->seek(0, user) != 0) {
        fail(J2K_ERR_CANNOT_OPEN);
        return nullptr;
    }
    std::vector<unsigned char> head;  // the first bytes, where the headers are
    // On the heap, not per thread: a thread-local block this size would be cleared at the start
    // of every thread of the process.
    constexpr unsigned kChunk = 64 * 1024;
    const std::unique_ptr<unsigned char[]> chunk(new unsigned char[kChunk]);
    for (;;) {
        const unsigned got = callbacks->read(chunk.get(), kChunk, user);
        // A count larger than the chunk cannot be true, so it ends the measuring just as 0 does,
        // and none of it is added to the length.
        if (got == 0 || got > kChunk) {
            break;
        }
        // Only the first kHeadBytes are kept, whatever sizes the reads come in; a read that
        // crosses the limit is cut to the part that still fits.
        if (head.size() < kHeadBytes) {
            head.insert(head.end(), chunk.get(),
                        chunk.get() + std::min<std::size_t>(got, kHeadBytes - head.size()));
        }
        image->length += got;
        // Tested inside the loop so that a stream with no end is given up. The limit is also what
        // lets offsets be passed as unsigned, or as long in file_seek.
        if (image->length > kMaxStreamBytes) {
            fail(J2K_ERR_TOO_LARGE);
            return nullptr;
        }
    }
    image->format = sniff(head.data(), static_cast<unsigned>(head.size()));
    if (image->format == OPJ_CODEC_UNKNOWN) {
        fail(J2K_ERR_NOT_J2K);
        return nullptr;
    }
    if (const int code = check_size_marker(head, image->length); code != J2K_OK) {
        fail(code);
        return nullptr;
    }
    if (const int code = read_header(*image); code != J2K_OK) {
        fail(code);
        return nullptr;
    }
    fail(J2K_OK);
    // From here the caller owns the image through the handle and must give it to close_image.
    return image.release();
}

// A file opened by name: its FILE is the user pointer.
unsigned file_read(void* buffer, unsigned count, void* user) {
    return static_cast<unsigned>(std::fread(buffer, 1, count, static_cast<std::FILE*>(user)));
}
int file_seek(unsigned position, void* user) {
    // A successful fseek also clears the end-of-file mark, which is set once open_custom has read
    // the file through. Without that, later reads could return nothing.
    return std::fseek(static_cast<std::FILE*>(user), static_cast<long>(position), SEEK_SET);
}
void file_close(void* user) {
    std::fclose(static_cast<std::FILE*>(user));
}

void* open_file(const char* name) {
    if (!name || !*name) {
        fail(J2K_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    std::FILE* file = std::fopen(platform::resolve_path(name).c_str(), "rb");
    if (!file) {
        fail(J2K_ERR_CANNOT_OPEN);
        return nullptr;
    }
    static const J2K_Callbacks callbacks{file_read, file_seek, file_close};
    void* image = open_custom(&callbacks, file);
    // open_custom leaves the user pointer alone when it fails, so the file is closed here. After a
    // success close_image closes it through file_close.
    if (!image)
        std::fclose(file);
    return image;
}

void close_image(void* handle) {
    auto* image = static_cast<Image*>(handle);
    if (!image) {
        fail(J2K_ERR_INVALID_ARGUMENT);
        return;
    }
    // The close callback is optional, and it must run before the delete because both it and its
    // argument live in the image. A successful close leaves the last error as it was.
    if (image->callbacks.close)
        image->callbacks.close(image->user);
    delete image;
}

// Answers from the header facts gathered at opening, without decoding. Each output pointer may be
// null when the caller does not want that value.
int get_info(void* handle, int* width, int* height, int* components) {
    const auto* image = static_cast<const Image*>(handle);
    if (!image)
        return fail(J2K_ERR_INVALID_ARGUMENT);
    if (width)
        *width = image->width;
    if (height)
        *height = image->height;
    if (components)
        *components = image->components;
    return fail(J2K_OK);
}

// Rounds each edge up and then subtracts. Edges 1 and 4 at level 1 become 1 and 2, a width of 1,
// although half of 3 rounded up would be 2. A narrow picture can shrink to 0, which decode
// refuses. Both output pointers must be valid.
int resolution_size(const Image& image, int level, int* width, int* height) {
    if (level < 0 || level >= image.levels)
        return J2K_ERR_BAD_LEVEL;
    *width = static_cast<int>(ceil_shift(image.x1, level) - ceil_shift(image.x0, level));
    *height = static_cast<int>(ceil_shift(image.y1, level) - ceil_shift(image.y0, level));
    return J2K_OK;
}

int get_resolution_dimensions(void* handle, int level, int* width, int* height) {
    const auto* image = static_cast<const Image*>(handle);
    if (!image)
        return fail(J2K_ERR_INVALID_ARGUMENT);
    // Local copies, because resolution_size writes through its pointers unconditionally while the
    // caller's may be null. On an error the caller's variables stay untouched.
    int w = 0, h = 0;
    if (const int code = resolution_size(*image, level, &w, &h); code != J2K_OK)
        return fail(code);
    if (width)
        *width = w;
    if (height)
        *height = h;
    return fail(J2K_OK);
}

// "bpp=4,rl=2": bytes per pixel (4 only) and resolution level; absent keys keep their defaults.
bool parse_options(const char* options, int& level) {
    level = 0;
    if (!options)
        return true;
    std::string_view text(options);
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        // The rest of the text is taken before the item is examined, so the loop moves on whatever
        // the item holds. For "bpp=4, rl=2" the second item is " rl=2", and the trimming below
        // removes its space.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ')
            item.remove_suffix(1);
        // Empty items are skipped, so a doubled or trailing comma does no harm.
        if (item.empty())
            continue;
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos)
            return false;
        const std::string_view key = item.substr(0, equals);
        const std::string_view value = item.substr(equals + 1);
        // Three digits at most keep the number at 999 or less, so the sum below cannot overflow.
        if (value.empty() || value.size() > 3)
            return false;
        int number = 0;
        for (char c : value) {
            if (c < '0' || c > '9')
                return false;
            number = number * 10 + (c - '0');
        }
        if (key == "bpp") {
            if (number != 4)
                return false;
        } else if (key == "rl") {
            // Accepted here whatever its size; resolution_size later checks it against the levels
            // the image has. If the key is repeated, the last one counts.
            level = number;
        } else {
            return false;
        }
    }
    return true;
}

// One component's sample, scaled to 8 bits.
struct J2kChannel {
    // Borrowed from the decoded picture, so the decoder that owns the picture must live as long as
    // the channel is read.
    const opj_image_comp_t* comp = nullptr;
    int shift = 0;     // right shift down to 8 bits
    int offset = 0;    // added to signed samples
    std::uint64_t xs;  // sample column = x × xs >> 32
    std::uint64_t ys;

    unsigned at(int x, int y) const {
        // Fixed-point scaling with 32 fraction bits, which lets a subsampled component cover the
        // whole picture by repeating samples. A component 200 wide in a 400-wide picture has xs =
        // 2^31, so column 5 reads sample 2. With equal widths xs is 2^32 and the column is
        // unchanged.
        const auto sx = static_cast<std::size_t>((static_cast<std::uint64_t>(x) * xs) >> 32);
        const auto sy = static_cast<std::size_t>((static_cast<std::uint64_t>(y) * ys) >> 32);
        long value = static_cast<long>(comp->data[sy * comp->w + sx]) + offset;
        const long top = (1L << comp->prec) - 1;
        // The offset has already moved signed samples to start at 0, so −128 in 8 bits becomes 0.
        // The clamp catches values decoded outside the declared depth.
        value = std::clamp(value, 0L, top);
        // Shallow samples are stretched so that their top value reaches 255: in 4 bits, 7 becomes
        // (7 × 255 + 7) / 15 = 119 and 15 becomes 255. Deeper ones lose their low bits, so 4095 in
        // 12 bits becomes 255.
        if (comp->prec < 8)
            return static_cast<unsigned>((value * 255 + top / 2) / top);
        return static_cast<unsigned>(value >> shift) & 0xFF;
    }
};

unsigned clamp_byte(int value) {
    return static_cast<unsigned>(std::clamp(value, 0, 255));
}

// Checks the arguments, options and buffer before any decoding, then decodes the whole picture at
// the chosen level and writes 32-bit pixels row by row. Bytes between the end of a row's pixels
// and the next row are not written.
int decode(void* handle, unsigned char* buffer, int size, const char* options, int pitch) {
    auto* image = static_cast<Image*>(handle);
    if (!image || !buffer || size <= 0 || pitch <= 0)
        return fail(J2K_ERR_INVALID_ARGUMENT);
    int level = 0;
    if (!parse_options(options, level))
        return fail(J2K_ERR_BAD_OPTIONS);
    int width = 0, height = 0;
    if (const int code = resolution_size(*image, level, &width, &height); code != J2K_OK)
        return fail(code);
    if (width <= 0 || height <= 0)
        return fail(J2K_ERR_BAD_LEVEL);
    // The last row needs only its pixels, not a full pitch: 100 × 50 pixels with a pitch of 512
    // need 512 × 49 + 400 = 25488 bytes. The sums are in 64 bits because pitch times height can
    // exceed an int.
    if (static_cast<std::int64_t>(pitch) < static_cast<std::int64_t>(width) * 4 ||
        static_cast<std::int64_t>(size) < static_cast<std::int64_t>(pitch) * (height - 1) + width * 4) {
        return fail(J2K_ERR_BUFFER_TOO_SMALL);
    }

    J2kDecoder decoder(*image);
    if (const int code = decoder.open(); code != J2K_OK)
        return fail(code);
    const OpenJpegLibrary& opj = decoder.library();
    // The reduction has to be set after the header is read, which open() has done, and before
    // opj_decode.
    if (level > 0 &&
        !opj.opj_set_decoded_resolution_factor(decoder.codec(), static_cast<OPJ_UINT32>(level))) {
        return fail(J2K_ERR_BAD_LEVEL);
    }
    opj_image_t* picture = decoder.picture();
    if (!opj.opj_decode(decoder.codec(), decoder.stream(), picture) ||
        !opj.opj_end_decompress(decoder.codec(), decoder.stream())) {
        return fail(J2K_ERR_DECODE);
    }
    const int used = std::min<int>(static_cast<int>(picture->numcomps), 4);
    J2kChannel channels[4];
    for (int i = 0; i < used; ++i) {
        const opj_image_comp_t& comp = picture->comps[i];
        // Checked again after decoding, since the sampling below reads the data directly and the
        // shifts depend on the depth.
        if (!comp.data || comp.w == 0 || comp.h == 0 || comp.prec < 1 || comp.prec > 16)
            return fail(J2K_ERR_DECODE);
        J2kChannel& c = channels[i];
        c.comp = &comp;
        c.shift = comp.prec > 8 ? static_cast<int>(comp.prec) - 8 : 0;
        c.offset = comp.sgnd ? 1 << (comp.prec - 1) : 0;
        // Based on the component's decoded size, so it accounts for both subsampling and the
        // reduced level. Rounding the quotient down keeps the last column inside the component.
        c.xs = (static_cast<std::uint64_t>(comp.w) << 32) / static_cast<std::uint64_t>(width);
        c.ys = (static_cast<std::uint64_t>(comp.h) << 32) / static_cast<std::uint64_t>(height);
    }
    // Colours are converted only when the picture says it is luma and chroma; three components of
    // any other colour space are taken as red, green and blue.
    const bool ycc = picture->color_space == OPJ_CLRSPC_SYCC && used >= 3;
    for (int y = 0; y < height; ++y) {
        unsigned char* row = buffer + static_cast<std::ptrdiff_t>(y) * pitch;
        for (int x = 0; x < width; ++x) {
            unsigned r, g, b, a = 255;
            if (used >= 3) {
                r = channels[0].at(x, y);
                g = channels[1].at(x, y);
                b = channels[2].at(x, y);
                if (ycc) {
                    // The chroma samples are centred on 0, and the factors are scaled by 65536:
                    // 91881 stands for about 1.402. Adding 32768 rounds to the nearest, so cr =
                    // 100 adds 140 to red. Results can leave 0 to 255, hence clamp_byte.
                    const int luma = static_cast<int>(r), cb = static_cast<int>(g) - 128,
                              cr = static_cast<int>(b) - 128;
                    r = clamp_byte(luma + ((91881 * cr + 32768) >> 16));
                    g = clamp_byte(luma - ((22554 * cb + 46802 * cr + 32768) >> 16));
                    b = clamp_byte(luma + ((116130 * cb + 32768) >> 16));
                }
                if (used == 4)
                    a = channels[3].at(x, y);
            } else {
                // One component is grey, repeated in all three colours; a second one is used as
                // alpha. Without an alpha component the pixel is opaque.
                r = g = b = channels[0].at(x, y);
                if (used == 2)
                    a = channels[1].at(x, y);
            }
            // The order in memory is blue, green, red, alpha, which a little-endian machine reads
            // as 0xAARRGGBB.
            row[x * 4 + 0] = static_cast<unsigned char>(b);
            row[x * 4 + 1] = static_cast<unsigned char>(g);
            row[x * 4 + 2] = static_cast<unsigned char>(r);
            row[x * 4 + 3] = static_cast<unsigned char>(a);
        }
    }
    return fail(J2K_OK);
}

int get_version() {
    return platform::kJ2kCodecVersion;
}
int get_last_error() {
    // Reading the error does not clear it.
    return t_j2k_error;
}

// The texts are string literals, so the caller must not free them, and an unknown code still gets
// a text.
const char* error_text(int code) {
    switch (code) {
        case J2K_OK:
            return "No error";
        case J2K_ERR_INVALID_ARGUMENT:
            return "Invalid argument";
        case J2K_ERR_CANNOT_OPEN:
            return "The file or stream cannot be opened or read";
        case J2K_ERR_NOT_J2K:
            return "Not a JPEG-2000 code stream or JP2 file";
        case J2K_ERR_CORRUPT:
            return "The JPEG-2000 header is damaged or cut short";
        case J2K_ERR_UNSUPPORTED:
            return "Unsupported JPEG-2000 image (components or sample depth)";
        case J2K_ERR_TOO_LARGE:
            return "The JPEG-2000 image is too large";
        case J2K_ERR_BAD_OPTIONS:
            return "Invalid decoding options";
        case J2K_ERR_BUFFER_TOO_SMALL:
            return "The output buffer is too small";
        case J2K_ERR_DECODE:
            return "The JPEG-2000 data is damaged or cut short";
        case J2K_ERR_BAD_LEVEL:
            return "No such resolution level";
        default:
            return "Unknown error";
    }
}

}  // namespace

namespace platform::detail {

std::vector<ModuleExport> j2k_codec_exports() {
    // The cast drops each function's signature, so a caller must convert the pointer back to the
    // exact type before calling it. The number after @ in a name is the size of the arguments in
    // bytes on 32-bit Windows, such as 20 for the five of decode.
    auto as_export = [](auto function) { return reinterpret_cast<FARPROC>(function); };
    return {
        {"_J2K_getVersion@0", as_export(&get_version)},
        {"_J2K_OpenCustom@8", as_export(&open_custom)},
        {"_J2K_OpenFile@4", as_export(&open_file)},
        {"_J2K_Close@4", as_export(&close_image)},
        {"_J2K_GetInfo@16", as_export(&get_info)},
        {"_J2K_GetResolutionDimensions@16", as_export(&get_resolution_dimensions)},
        {"_J2K_Decode@20", as_export(&decode)},
        {"_J2K_getLastError@0", as_export(&get_last_error)},
        {"_J2K_getErrorStr@4", as_export(&error_text)},
    };
}

}  // namespace platform::detail
