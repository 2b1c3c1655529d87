/*
 * Tests a JPEG 2000 decoder through its exported function table, using pictures that openjpeg
 * encodes on the spot. A formula gives each sample, encode turns the picture into a lossless
 * stream in memory, and the table reads it back through the Source callbacks. The decoded pixels
 * are then compared with expected_pixel, which applies the same formula, so no picture files are
 * needed. The fixture looks up the exports before each test, and load runs the usual sequence of
 * open, info, dimensions, decode and close. Other tests alter the stream, the arguments or the
 * thread and check the error codes.
 */
#include "platform/j2k.h"

#include <gtest/gtest.h>

#include <openjpeg.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/modules.h"
#include "tests/support/temp_folder.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The test's own picture: every component varies over x and y so a misplaced row, column or
// channel shows.
std::uint8_t sample(int component, int x, int y) {
    // The sum wraps at 256. For component 2 at (60, 40) it is 180 + 200 + 122 + 6 = 508, stored as
    // 252. The encoder input and the expected pixels both come from here, so a change to the
    // formula keeps them in step.
    return static_cast<std::uint8_t>(x * 3 + y * 5 + component * 61 + (x * y) % 7);
}

// position is kept apart from the vector's size because the encoder may seek back and overwrite
// earlier bytes, for instance to fill in a length, without shortening what follows.
struct MemoryWriter {
    Bytes bytes;
    std::size_t position = 0;
};

OPJ_SIZE_T write_memory(void* buffer, OPJ_SIZE_T count, void* data) {
    auto* out = static_cast<MemoryWriter*>(data);
    // The vector grows only when the write passes its end, so rewriting a few bytes in the middle
    // leaves the rest in place.
    if (out->bytes.size() < out->position + count)
        out->bytes.resize(out->position + count);
    std::memcpy(out->bytes.data() + out->position, buffer, count);
    out->position += count;
    return count;
}
OPJ_OFF_T skip_memory(OPJ_OFF_T count, void* data) {
    auto* out = static_cast<MemoryWriter*>(data);
    out->position += static_cast<std::size_t>(count);
    // A skip past the end has to produce real bytes, which resize fills with zeros, so later
    // offsets still match the stream.
    if (out->bytes.size() < out->position)
        out->bytes.resize(out->position);
    return count;
}
OPJ_BOOL seek_memory(OPJ_OFF_T position, void* data) {
    // Moving does not resize; the next write extends the vector if it lands past the end.
    static_cast<MemoryWriter*>(data)->position = static_cast<std::size_t>(position);
    return OPJ_TRUE;
}

// A lossless encode of the test picture with openjpeg itself.
Bytes encode(OPJ_CODEC_FORMAT format, int components, int width, int height, int resolutions = 3,
             bool flat = false) {
    std::vector<opj_image_cmptparm_t> parameters(components);
    for (auto& p : parameters) {
        std::memset(&p, 0, sizeof p);
        // A step of 1 in both directions means no subsampling: each component has a sample for
        // every pixel.
        p.dx = p.dy = 1;
        p.w = static_cast<OPJ_UINT32>(width);
        p.h = static_cast<OPJ_UINT32>(height);
        p.prec = 8;
        p.sgnd = 0;
    }
    opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(components), parameters.data(),
                                          components >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
    // opj_image_create sizes the components but leaves the image area to the caller. With x1 and
    // y1 still at zero the encoder would see an empty picture.
    image->x1 = static_cast<OPJ_UINT32>(width);
    image->y1 = static_cast<OPJ_UINT32>(height);
    // With two or four components the last one is alpha, matching the way expected_pixel reads
    // them.
    if (components == 2 || components == 4)
        image->comps[components - 1].alpha = 1;
    for (int c = 0; c < components; ++c) {
        for (int y = 0; y < height; ++y) {
            // A flat picture is all zeros and shrinks to very few bytes, which the test of
            // oversized dimensions relies on.
            for (int x = 0; x < width; ++x)
                image->comps[c].data[y * width + x] = flat ? 0 : sample(c, x, y);
        }
    }
    opj_cparameters_t setup;
    opj_set_default_encoder_parameters(&setup);
    setup.tcp_numlayers = 1;
    // One layer with a rate of 0 means no compression target, which together with the default
    // reversible transform keeps the encode lossless. The exact pixel comparisons depend on this.
    setup.tcp_rates[0] = 0;
    setup.cp_disto_alloc = 1;
    // The count includes full size, so 3 resolutions give the levels 0, 1 and 2.
    setup.numresolution = resolutions;
    opj_codec_t* codec = opj_create_compress(format);
    opj_setup_encoder(codec, &setup, image);
    MemoryWriter writer;
    // OPJ_FALSE makes this an output stream.
    opj_stream_t* stream = opj_stream_create(4096, OPJ_FALSE);
    opj_stream_set_user_data(stream, &writer, nullptr);
    opj_stream_set_write_function(stream, write_memory);
    opj_stream_set_skip_function(stream, skip_memory);
    opj_stream_set_seek_function(stream, seek_memory);
    // The three steps must run in this order, and the first failure stops the chain. The result is
    // checked after the openjpeg objects are released, so a failure does not leak them.
    const bool ok = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                    opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    EXPECT_TRUE(ok);
    return writer.bytes;
}

// The caller's stream of the table: bytes in memory.
struct Source {
    Bytes bytes;
    std::size_t position = 0;
    // Counts the calls to source_close, so a test can tell a single close from none or several.
    int closes = 0;
};
unsigned source_read(void* buffer, unsigned count, void* user) {
    auto* s = static_cast<Source*>(user);
    // Gives what is left when less than count remains. With 10 bytes, position 8 and count 4 it
    // returns 2, and the next read returns 0. The inner min keeps the subtraction from wrapping if
    // the position is past the end.
    const std::size_t n =
        std::min<std::size_t>(count, s->bytes.size() - std::min(s->position, s->bytes.size()));
    // An empty vector may have a null data pointer, which must not be handed to memcpy.
    if (n)
        std::memcpy(buffer, s->bytes.data() + s->position, n);
    s->position += n;
    return static_cast<unsigned>(n);
}
int source_seek(unsigned position, void* user) {
    auto* s = static_cast<Source*>(user);
    // Seeking exactly to the end is allowed. Going past it fails and leaves the position as it
    // was.
    if (position > s->bytes.size())
        return -1;
    s->position = position;
    return 0;
}
void source_close(void* user) {
    ++static_cast<Source*>(user)->closes;
}
const J2K_Callbacks kCallbacks{source_read, source_seek, source_close};

// The nine exports, found by name as the image loader finds them.
class J2kTable : public ::testing::Test {
protected:
    // The number after @ is the stdcall count of argument bytes on 32-bit Windows: four arguments
    // of 4 bytes make @16, and the five of decode make @20. The names are looked up as exact text,
    // so the suffix must match too.
    void SetUp() override {
        module_ = LoadLibraryA("J2K-Codec.dll");
        ASSERT_NE(module_, nullptr);
        // A missing export is reported by name and the search goes on, so one run lists each one
        // that is absent. ASSERT would not compile here because the lambda returns a value.
        auto find = [&](const char* name) {
            FARPROC address = GetProcAddress(module_, name);
            EXPECT_NE(address, nullptr) << name;
            return address;
        };
        version = platform::export_cast<J2K_getVersion_t>(find("_J2K_getVersion@0"));
        open = platform::export_cast<J2K_OpenCustom_t>(find("_J2K_OpenCustom@8"));
        open_file = platform::export_cast<J2K_OpenFile_t>(find("_J2K_OpenFile@4"));
        close = platform::export_cast<J2K_Close_t>(find("_J2K_Close@4"));
        info = platform::export_cast<J2K_GetInfo_t>(find("_J2K_GetInfo@16"));
        dimensions =
            platform::export_cast<J2K_GetResolutionDimensions_t>(find("_J2K_GetResolutionDimensions@16"));
        decode = platform::export_cast<J2K_Decode_t>(find("_J2K_Decode@20"));
        last_error = platform::export_cast<J2K_getLastError_t>(find("_J2K_getLastError@0"));
        error_text = platform::export_cast<J2K_getErrorStr_t>(find("_J2K_getErrorStr@4"));
    }
    void TearDown() override { FreeLibrary(module_); }

    // Decodes a whole stream as the image loader does; the error code or 0, with the pixels.
    int load(Source& source, std::vector<std::uint32_t>& pixels, int& width, int& height, int level = 0) {
        void* image = open(&kCallbacks, &source);
        if (!image)
            return last_error();
        int components = 0;
        int result = info(image, &width, &height, &components);
        if (result == 0)
            result = dimensions(image, level, &width, &height);
        if (result == 0) {
            pixels.assign(static_cast<std::size_t>(width) * height, 0);
            const std::string options = "bpp=4,rl=" + std::to_string(level);
            result = decode(image, reinterpret_cast<unsigned char*>(pixels.data()), width * height * 4,
                            options.c_str(), width * 4);
        }
        close(image);
        return result;
    }

    // gtest builds a new fixture for each test, so these start as null and are filled by SetUp.
    // The function pointers are valid only until TearDown frees the module.
    HMODULE module_ = nullptr;
    J2K_getVersion_t version = nullptr;
    J2K_OpenCustom_t open = nullptr;
    J2K_OpenFile_t open_file = nullptr;
    J2K_Close_t close = nullptr;
    J2K_GetInfo_t info = nullptr;
    J2K_GetResolutionDimensions_t dimensions = nullptr;
    J2K_Decode_t decode = nullptr;
    J2K_getLastError_t last_error = nullptr;
    J2K_getErrorStr_t error_text = nullptr;
};

// Packs alpha, red, green and blue from the high byte down. Grey pictures repeat component 0 in
// the three colours, and alpha is 255 unless the picture carries its own. With 3 components (7, 5)
// gives 46, 107 and 168, so 0xFF2E6BA8.
std::uint32_t expected_pixel(int components, int x, int y) {
    const std::uint32_t r = sample(0, x, y);
    const std::uint32_t g = components >= 3 ? sample(1, x, y) : r;
    const std::uint32_t b = components >= 3 ? sample(2, x, y) : r;
    std::uint32_t a = 255;
    if (components == 2)
        a = sample(1, x, y);
    if (components == 4)
        a = sample(3, x, y);
    return a << 24 | r << 16 | g << 8 | b;
}

}  // namespace

TEST_F(J2kTable, TheCodecIsRecentEnoughAndAMissingExportStaysMissing) {
    EXPECT_GE(version(), 0x120000);
    EXPECT_EQ(GetProcAddress(module_, "_J2K_Encode@20"), nullptr);
    // Read straight after the failed lookup, before another call can replace the thread's error
    // value.
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
}

TEST_F(J2kTable, DecodesWhatOpenjpegEncodedToTheSamePixels) {
    struct Case {
        OPJ_CODEC_FORMAT format;
        int components;
        int width, height;
    };
    // Both the bare code stream and the JP2 container are covered, with each component count from
    // 1 to 4. Odd sizes such as 33 x 17 bring out rounding and row-length mistakes.
    const Case cases[] = {
        {OPJ_CODEC_J2K, 3, 64, 48}, {OPJ_CODEC_JP2, 3, 64, 48}, {OPJ_CODEC_J2K, 4, 33, 17},
        {OPJ_CODEC_JP2, 4, 40, 40}, {OPJ_CODEC_J2K, 1, 21, 30}, {OPJ_CODEC_J2K, 2, 16, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.components) + " components, " +
                     (c.format == OPJ_CODEC_JP2 ? "JP2" : "J2K"));
        Source source{encode(c.format, c.components, c.width, c.height)};
        std::vector<std::uint32_t> pixels;
        int width = 0, height = 0;
        ASSERT_EQ(load(source, pixels, width, height), 0) << error_text(last_error());
        ASSERT_EQ(width, c.width);
        ASSERT_EQ(height, c.height);
        // Mismatches are counted and checked once, so a shifted row gives one failure instead of
        // thousands.
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                wrong += pixels[y * width + x] != expected_pixel(c.components, x, y);
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(source.closes, 1) << "the caller's close runs once, on J2K_Close";
    }
}

TEST_F(J2kTable, ReducedResolutionsHalveEachSideRoundingUp) {
    Source source{encode(OPJ_CODEC_J2K, 3, 65, 47, 3)};
    void* image = open(&kCallbacks, &source);
    ASSERT_NE(image, nullptr);
    struct Case {
        int level, width, height, result;
    };
    // 65 halves to 32.5 and becomes 33, then 17; 47 becomes 24, then 12. The stream has three
    // resolutions, so 2 is the last valid level and 3 is refused like -1.
    const Case cases[] = {{0, 65, 47, 0},
                          {1, 33, 24, 0},
                          {2, 17, 12, 0},
                          {3, 0, 0, J2K_ERR_BAD_LEVEL},
                          {-1, 0, 0, J2K_ERR_BAD_LEVEL}};
    for (const Case& c : cases) {
        int width = 0, height = 0;
        EXPECT_EQ(dimensions(image, c.level, &width, &height), c.result) << c.level;
        if (c.result != 0)
            continue;
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        // One extra pixel with a known pattern follows the picture, and the size passed to decode
        // leaves it out. The same open image is decoded at each valid level in turn.
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height + 1, 0xDEADBEEF);
        const std::string options = "bpp=4,rl=" + std::to_string(c.level);
        ASSERT_EQ(decode(image, reinterpret_cast<unsigned char*>(pixels.data()), width * height * 4,
                         options.c_str(), width * 4),
                  0)
            << error_text(last_error());
        EXPECT_EQ(pixels.back(), 0xDEADBEEFu) << "nothing written past the buffer";
        EXPECT_EQ(pixels[0] >> 24, 0xFFu);
    }
    close(image);
}

TEST_F(J2kTable, RefusesBadCallsWithTheirErrors) {
    Source source{encode(OPJ_CODEC_J2K, 3, 20, 10)};
    void* image = open(&kCallbacks, &source);
    ASSERT_NE(image, nullptr);
    // Larger than any size passed below. Even ten rows at the pitch of 176 would take 1760 bytes,
    // so a wrongly accepted call still stays inside it.
    std::vector<unsigned char> buffer(2000);
    struct Case {
        const char* options;
        int size;
        int pitch;
        int result;
    };
    // The picture is 20 x 10, so a row needs 80 bytes and the whole 800. A size of 799 or a pitch
    // of 79 is one short. At a pitch of 176 the last row ends at 9 * 176 + 80 = 1664, far beyond
    // 880.
    const Case cases[] = {
        {"bpp=4,rl=0", 800, 80, 0},
        {"bpp=4", 800, 80, 0},
        {"", 800, 80, 0},
        {nullptr, 800, 80, 0},
        {"bpp=4,rl=0", 880, 88, 0},  // rows with padding
        {"bpp=3", 800, 80, J2K_ERR_BAD_OPTIONS},
        {"rl=x", 800, 80, J2K_ERR_BAD_OPTIONS},
        {"colour=1", 800, 80, J2K_ERR_BAD_OPTIONS},
        {"bpp", 800, 80, J2K_ERR_BAD_OPTIONS},
        {"bpp=4,rl=9", 800, 80, J2K_ERR_BAD_LEVEL},
        {"bpp=4", 799, 80, J2K_ERR_BUFFER_TOO_SMALL},
        {"bpp=4", 800, 79, J2K_ERR_BUFFER_TOO_SMALL},
        {"bpp=4", 880, 88 * 2, J2K_ERR_BUFFER_TOO_SMALL},
        {"bpp=4", 0, 80, J2K_ERR_INVALID_ARGUMENT},
        {"bpp=4", -1, 80, J2K_ERR_INVALID_ARGUMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options ? c.options : "(none)");
        EXPECT_EQ(decode(image, buffer.data(), c.size, c.options, c.pitch), c.result);
        // The returned code and last_error must agree, and a successful decode leaves 0 there.
        EXPECT_EQ(last_error(), c.result);
        EXPECT_NE(std::string(error_text(c.result)), "");
    }
    EXPECT_EQ(decode(nullptr, buffer.data(), 800, "bpp=4", 80), J2K_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(decode(image, nullptr, 800, "bpp=4", 80), J2K_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(info(nullptr, nullptr, nullptr, nullptr), J2K_ERR_INVALID_ARGUMENT);
    // The output pointers are optional: with a valid image a caller may pass null for the values
    // it does not want.
    EXPECT_EQ(info(image, nullptr, nullptr, nullptr), 0);
    close(image);

    const J2K_Callbacks no_read{nullptr, source_seek, nullptr};
    EXPECT_EQ(open(&no_read, &source), nullptr);
    EXPECT_EQ(last_error(), J2K_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(open(nullptr, &source), nullptr);
    EXPECT_EQ(std::string(error_text(12345)), "Unknown error");
}

TEST_F(J2kTable, DamagedAndForgedStreamsGiveErrorsNeverPixels) {
    const Bytes good = encode(OPJ_CODEC_J2K, 3, 64, 48);
    const Bytes good_jp2 = encode(OPJ_CODEC_JP2, 3, 64, 48);
    // Truncated streams: every cut either refuses to open or refuses to decode.
    for (const Bytes* whole : {&good, &good_jp2}) {
        // The cuts run from an empty stream to one that lacks just its last two bytes, where the
        // end-of-codestream marker sits.
        for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{12}, std::size_t{40},
                                std::size_t{90}, whole->size() / 2, whole->size() - 40, whole->size() - 2}) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            Source source{Bytes(whole->begin(), whole->begin() + static_cast<std::ptrdiff_t>(cut))};
            std::vector<std::uint32_t> pixels;
            int width = 0, height = 0;
            const int result = load(source, pixels, width, height);
            EXPECT_NE(result, 0);
            // load has already closed any opened image by now, so this also requires that closing
            // leaves the last error alone.
            EXPECT_EQ(result, last_error());
        }
    }
    {
        Source source{Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0}};
        EXPECT_EQ(open(&kCallbacks, &source), nullptr);
        EXPECT_EQ(last_error(), J2K_ERR_NOT_J2K);
    }
    // Forged sizes in the code stream's size marker: 4 bytes each of width and height at byte 8
    // and 12, tile width and height at 24 and 28.
    const Bytes flat = encode(OPJ_CODEC_J2K, 1, 256, 256, 6, true);
    // Works on a copy and writes big-endian, the byte order of the format: 20000 is stored as 00
    // 00 4E 20. The tile takes the picture's size, so the forged stream still claims a single
    // tile. The offsets hold for a bare code stream, not for JP2, which puts boxes in front.
    auto forge = [&](std::uint32_t width, std::uint32_t height, const Bytes& from) {
        Bytes bytes = from;
        auto put = [&](std::size_t at, std::uint32_t v) {
            bytes[at] = static_cast<unsigned char>(v >> 24);
            bytes[at + 1] = static_cast<unsigned char>(v >> 16);
            bytes[at + 2] = static_cast<unsigned char>(v >> 8);
            bytes[at + 3] = static_cast<unsigned char>(v);
        };
        put(8, width);
        put(12, height);
        put(24, width);
        put(28, height);
        return bytes;
    };
    struct Case {
        std::uint32_t width, height;
    };
    for (const Case& c : {Case{20000, 10}, Case{10, 16385}, Case{0xFFFFFFFF, 0xFFFFFFFF}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Source source{forge(c.width, c.height, good)};
        EXPECT_EQ(open(&kCallbacks, &source), nullptr);
        EXPECT_NE(last_error(), 0);
    }
    {
        // One-pixel tiles: thousands of tiles that a stream of a few kilobytes has no room for.
        Bytes tiny_tiles = good;
        for (std::size_t at : {std::size_t{24}, std::size_t{28}}) {
            // Tile width and height become 1, so the 64 x 48 picture claims 3072 tiles.
            tiny_tiles[at] = tiny_tiles[at + 1] = tiny_tiles[at + 2] = 0;
            tiny_tiles[at + 3] = 1;
        }
        Source source{tiny_tiles};
        EXPECT_EQ(open(&kCallbacks, &source), nullptr);
        EXPECT_EQ(last_error(), J2K_ERR_CORRUPT);
        // More components than a picture has.
        Bytes many = good;
        // The two-byte component count at offset 40 becomes 0x0100, which is 256.
        many[40] = 0x01;
        many[41] = 0x00;
        Source many_source{many};
        EXPECT_EQ(open(&kCallbacks, &many_source), nullptr);
        EXPECT_EQ(last_error(), J2K_ERR_UNSUPPORTED);
    }
    // The claim is 144 million pixels. The check on flat's length keeps the case meaningful,
    // because the refusal depends on the claim being out of proportion to the bytes present.
    Source small{forge(12000, 12000, flat)};
    ASSERT_LT(flat.size(), 400u);
    EXPECT_EQ(open(&kCallbacks, &small), nullptr);
    EXPECT_EQ(last_error(), J2K_ERR_TOO_LARGE) << "more pixels than a file of its size holds";
}

TEST_F(J2kTable, OpensFilesByNameThroughThePathResolver) {
    test_support::TempFolder folder("varnwick-j2k");
    const Bytes bytes = encode(OPJ_CODEC_JP2, 3, 24, 12);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened below.
    std::ofstream(folder.root() + "/Logo.JP2", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The name differs from the file on disk in letter case and uses a backslash, so opening works
    // only if the path is resolved first.
    void* image = open_file((folder.root() + "\\logo.jp2").c_str());
    ASSERT_NE(image, nullptr) << error_text(last_error());
    int width = 0, height = 0, components = 0;
    EXPECT_EQ(info(image, &width, &height, &components), 0);
    EXPECT_EQ(width, 24);
    EXPECT_EQ(height, 12);
    EXPECT_EQ(components, 3);
    std::vector<std::uint32_t> pixels(24 * 12);
    EXPECT_EQ(
        decode(image, reinterpret_cast<unsigned char*>(pixels.data()), 24 * 12 * 4, "bpp=4,rl=0", 24 * 4), 0);
    EXPECT_EQ(pixels[5 * 24 + 7], expected_pixel(3, 7, 5));
    close(image);
    EXPECT_EQ(open_file((folder.root() + "/missing.jp2").c_str()), nullptr);
    EXPECT_EQ(last_error(), J2K_ERR_CANNOT_OPEN);
    EXPECT_EQ(open_file(nullptr), nullptr);
}

TEST_F(J2kTable, StreamsDecodeOnSeveralThreadsAtOnce) {
    const Bytes rgb = encode(OPJ_CODEC_J2K, 3, 48, 32);
    const Bytes grey = encode(OPJ_CODEC_JP2, 1, 30, 20);
    // The main thread's own last error, distinct from the one the threads make.
    EXPECT_EQ(open_file("missing-on-purpose.jp2"), nullptr);
    const int main_thread_error = last_error();
    // The threads below provoke J2K_ERR_NOT_J2K. If the main thread already held that code, the
    // final comparison could not show whether theirs had leaked into it.
    ASSERT_NE(main_thread_error, J2K_ERR_NOT_J2K);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const int components = t % 2 ? 1 : 3;
            for (int i = 0; i < 5; ++i) {
                // Each pass copies the bytes and has its own read position, so the threads share
                // no stream.
                Source source{t % 2 ? grey : rgb};
                std::vector<std::uint32_t> pixels;
                int width = 0, height = 0;
                if (load(source, pixels, width, height) != 0) {
                    ++wrong;
                    // After a failure the pixels may be empty, so indexing them has to be skipped.
                    continue;
                }
                // Samples one pixel, x = 7 and y = 3: 0xFF24619E for the colour stream and
                // 0xFF242424 for the grey one.
                if (pixels[3 * width + 7] != expected_pixel(components, 7, 3))
                    ++wrong;
                // A failure on this thread is this thread's last error only.
                Source junk{Bytes{1, 2, 3}};
                if (open(&kCallbacks, &junk) != nullptr || last_error() != J2K_ERR_NOT_J2K)
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(last_error(), main_thread_error) << "the main thread's last error is its own";
}
