#include "engine/resources/ImageCodec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include <zlib.h>

#include "engine/resources/ImageCodec_internal.h"
#include "image_files.h"
#include "tests/support/captured_log.h"
#include "tests/support/temp_folder.h"

namespace {

using image_files::Pixels;
using ImageCodec::Image;

std::unique_ptr<Image> load(const std::string& name, bool withAlpha = false,
                            std::uint32_t alphaOnly = ImageCodec::kDefaultAlphaOnlyColor) {
    return std::unique_ptr<Image>(ImageCodec::LoadImageFile(name, withAlpha, alphaOnly));
}

Pixels pixels_of(const Image& image) {
    return Pixels(image.mBits, image.mBits + image.PixelCount());
}

// Largest difference of any channel between two pixel sets of one size.
int largest_difference(const Pixels& a, const Pixels& b) {
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8) {
            const int d =
                std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF));
            largest = std::max(largest, d);
        }
    return largest;
}

Pixels opaque(Pixels pixels) {
    for (auto& p : pixels)
        p |= 0xFF000000u;
    return pixels;
}

class ImageCodecTest : public ::testing::Test {
protected:
    ImageCodecTest() : folder_("varnwick-images") { ImageCodec::LoadJpeg2000Codec(); }
    ~ImageCodecTest() override { ImageCodec::FreeJpeg2000Codec(); }
    std::string path(const std::string& name) const { return folder_ / name; }
    test_support::TempFolder folder_;
};

// Files in every format, made by the formats' own encoders, load as the pixels that went in.
TEST_F(ImageCodecTest, EveryFormatLoadsWhatItsEncoderWrote) {
    const int w = 37, h = 23;
    const Pixels rgba = image_files::pattern(w, h, true);
    const Pixels rgb = opaque(rgba);
    struct Case {
        const char* name;
        bool written;
        Pixels expected;
        int tolerance;
    };
    std::vector<std::uint8_t> indices(w * h);
    std::vector<std::uint32_t> palette;
    Pixels gif_expected(w * h);
    for (int i = 0; i < 16; ++i)
        palette.push_back(static_cast<std::uint32_t>(i * 0x111111));
    for (int i = 0; i < w * h; ++i) {
        indices[i] = static_cast<std::uint8_t>((i * 7) % 16);
        gif_expected[i] = 0xFF000000u | palette[indices[i]];
    }
    image_files::PngOptions rgb_png;
    rgb_png.alpha = false;
    const Case cases[] = {
        {"a.png", image_files::write_png(path("a.png"), w, h, rgba), rgba, 0},
        {"b.png", image_files::write_png(path("b.png"), w, h, rgba, rgb_png), rgb, 0},
        {"c.jpg", image_files::write_jpeg(path("c.jpg"), w, h, rgb, 100), rgb, 12},
        {"d.webp", image_files::write_webp(path("d.webp"), w, h, rgba), rgba, 0},
        {"e.wep", image_files::write_webp(path("e.wep"), w, h, rgba), rgba, 0},
        {"f.gif", image_files::write_gif(path("f.gif"), w, h, indices, palette), gif_expected, 0},
        {"g.j2k", image_files::write_jpeg2000(path("g.j2k"), w, h, rgb, false), rgb, 0},
        {"h.jp2", image_files::write_jpeg2000(path("h.jp2"), w, h, rgb, true), rgb, 0},
        {"i.tga", (folder_.file("i.tga", image_files::tga_bytes(w, h, rgba)), true), rgba, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.written);
        const auto image = load(path(c.name));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->mWidth, w);
        ASSERT_EQ(image->mHeight, h);
        EXPECT_LE(largest_difference(pixels_of(*image), c.expected), c.tolerance);
    }
}

TEST_F(ImageCodecTest, PngVariantsBecomeEightBitBgra) {
    const int w = 19, h = 11;
    const Pixels rgba = image_files::pattern(w, h, true);
    struct Case {
        const char* name;
        image_files::PngOptions options;
    };
    image_files::PngOptions deep, interlaced, deep_interlaced, palette, gray;
    deep.bitDepth = 16;
    interlaced.interlaced = true;
    deep_interlaced.bitDepth = 16;
    deep_interlaced.interlaced = true;
    palette.palette = true;
    gray.gray = true;
    const Case cases[] = {{"16-bit", deep},
                          {"interlaced", interlaced},
                          {"16-bit interlaced", deep_interlaced},
                          {"palette with transparency", palette},
                          {"grey", gray}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(image_files::write_png(path("v.png"), w, h, rgba, c.options));
        const auto image = load(path("v.png"));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->mWidth, w);
        Pixels expected = rgba;
        if (c.options.palette) {
            // Palette entry i is pixel i's colour and alpha; pixel i uses entry i % entries.
            const std::size_t entries = std::min<std::size_t>(rgba.size(), 256);
            for (std::size_t i = 0; i < expected.size(); ++i)
                expected[i] = rgba[i % entries];
        } else if (c.options.gray) {
            for (auto& p : expected) {
                const std::uint32_t g = (p >> 8) & 0xFF;
                p = 0xFF000000u | g << 16 | g << 8 | g;
            }
        }
        EXPECT_EQ(pixels_of(*image), expected);
    }
}

// A colour key (a tRNS chunk on an RGB or grey image) makes the pixels stored with exactly the
// key's samples transparent, keeping their colour, and every other pixel opaque, at every depth
// (16-bit samples cut to 8 bits, low-depth grey widened).
TEST_F(ImageCodecTest, PngColourKeysBecomeTransparent) {
    const int w = 19, h = 11;
    const std::uint32_t key = 0x336699;
    Pixels picture = opaque(image_files::pattern(w, h, false));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x + 2 * y) % 5 == 0)
                picture[static_cast<std::size_t>(y) * w + x] = 0xFF000000u | key;
    struct Case {
        const char* name;
        bool gray;
        int bitDepth;
        bool interlaced;
    };
    const Case cases[] = {
        {"RGB", false, 8, false},       {"16-bit RGB", false, 16, false}, {"interlaced RGB", false, 8, true},
        {"grey", true, 8, false},       {"16-bit grey", true, 16, false}, {"4-bit grey", true, 4, false},
        {"2-bit grey", true, 2, false}, {"1-bit grey", true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        image_files::PngOptions options;
        options.alpha = false;
        options.gray = c.gray;
        options.bitDepth = c.bitDepth;
        options.interlaced = c.interlaced;
        options.colorKey = key;
        ASSERT_TRUE(image_files::write_png(path("keyed.png"), w, h, picture, options));
        // What each pixel reads as: its stored samples widened back to 8 bits (a 16-bit sample's
        // high byte, a low-depth grey level repeated), transparent when they are the key's.
        const auto stored = [&](std::uint32_t channel) {
            return image_files::png_sample(channel, c.bitDepth);
        };
        const auto widened = [&](std::uint32_t channel) {
            const std::uint32_t sample = stored(channel);
            return c.bitDepth >= 8 ? sample >> (c.bitDepth - 8) : sample * 255 / ((1u << c.bitDepth) - 1);
        };
        Pixels expected;
        std::size_t transparent = 0;
        for (std::uint32_t p : picture) {
            bool keyed = true;
            std::uint32_t colour = 0;
            for (int shift : {16, 8, 0}) {
                const int from = c.gray ? 8 : shift;
                keyed = keyed && stored(p >> from) == stored(key >> from);
                colour |= widened(p >> from) << shift;
            }
            transparent += keyed;
            expected.push_back((keyed ? 0u : 0xFF000000u) | colour);
        }
        ASSERT_GT(transparent, 0u);
        ASSERT_LT(transparent, expected.size());
        const auto image = load(path("keyed.png"));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->mWidth, w);
        ASSERT_EQ(image->mHeight, h);
        EXPECT_EQ(pixels_of(*image), expected);
    }
}

TEST_F(ImageCodecTest, NamesChooseTheLoadersAndTheAlphaFiles) {
    const int w = 8, h = 4;
    const Pixels red(w * h, 0xFFFF0000u);
    Pixels mask = image_files::pattern(w, h, false);
    ASSERT_TRUE(image_files::write_jpeg(path("both.jpg"), w, h, Pixels(w * h, 0xFF00FF00u), 100));
    ASSERT_TRUE(image_files::write_png(path("both.png"), w, h, red));
    ASSERT_TRUE(image_files::write_png(path("logo.png"), w, h, red));
    ASSERT_TRUE(image_files::write_png(path("_logo.png"), w, h, mask));
    ASSERT_TRUE(image_files::write_png(path("button_.png"), w, h, mask));
    ASSERT_TRUE(image_files::write_png(path("small_.png"), 2, 2, Pixels(4, 0xFF000000u)));
    ASSERT_TRUE(image_files::write_png(path("small.png"), w, h, red));
    folder_.file("pic.bmp", "BM");

    // Without an extension, JPEG comes before PNG.
    auto both = load(path("both"));
    ASSERT_TRUE(both);
    EXPECT_EQ(both->mBits[0] & 0xFF00FF00u, 0xFF00FF00u);
    EXPECT_FALSE(load(path("pic.bmp")));
    EXPECT_FALSE(load(path("pic")));

    // The alpha file's blue values become the alpha.
    auto logo = load(path("logo.png"), true);
    ASSERT_TRUE(logo);
    for (int i = 0; i < w * h; ++i)
        ASSERT_EQ(logo->mBits[i], ((mask[i] & 0xFF) << 24) | 0xFF0000u) << i;

    // An alpha file alone: the alpha-only colour under its values.
    for (std::uint32_t color : {0xFFFFFFu, 0x123456u}) {
        auto button = load(path("button"), true, color);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->mBits[5], ((mask[5] & 0xFF) << 24) | color);
    }
    // An alpha file of another size is not merged.
    auto small = load(path("small.png"), true);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->mBits[0], 0xFFFF0000u);

    const auto files = ImageCodec::FindImageFiles(path("logo.png"), true);
    EXPECT_EQ(files.first, path("logo.png"));
    EXPECT_EQ(files.second, path("_logo.png"));
    const auto alone = ImageCodec::FindImageFiles(path("button"), true);
    EXPECT_EQ(alone.first, "");
    EXPECT_EQ(alone.second, path("button_.png"));
}

// A load that also names its files names those FindImageFiles finds: the first candidate that
// exists, even where a later one is the one that decodes, and the alpha file likewise.
TEST_F(ImageCodecTest, ALoadNamesTheFilesTheSearchFinds) {
    const int w = 4, h = 2;
    const Pixels red(w * h, 0xFFFF0000u);
    ASSERT_TRUE(image_files::write_png(path("plain.png"), w, h, red));
    folder_.file("broken.tga", "not a picture");
    ASSERT_TRUE(image_files::write_png(path("broken.png"), w, h, red));
    ASSERT_TRUE(image_files::write_png(path("masked.png"), w, h, red));
    folder_.file("_masked.png", "not a picture");
    ASSERT_TRUE(image_files::write_png(path("masked_.png"), w, h, red));
    ASSERT_TRUE(image_files::write_png(path("alone_.png"), w, h, red));
    struct Case {
        const char* name;
        bool withAlpha;
        bool loads;
    };
    const Case cases[] = {
        {"plain", true, true},         {"plain.png", true, true}, {"plain.jpg", true, false},
        {"broken", true, true},        {"broken", false, true},   {"masked", true, true},
        {"masked.png", true, true},    {"alone", true, true},     {"missing", true, false},
        {"missing.png", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::pair<std::string, std::string> files{"stale", "stale"};
        std::unique_ptr<Image> image(
            ImageCodec::LoadImageFile(path(c.name), c.withAlpha, ImageCodec::kDefaultAlphaOnlyColor, files));
        EXPECT_EQ(image != nullptr, c.loads);
        EXPECT_EQ(files, ImageCodec::FindImageFiles(path(c.name), c.withAlpha));
    }
    std::pair<std::string, std::string> files;
    std::unique_ptr<Image>(ImageCodec::LoadImageFile(path("broken"), true, 0xFFFFFF, files));
    EXPECT_EQ(files.first, path("broken.tga"));
}

// A picture none of whose files is there is named so that a player or packager can find where it
// belongs: its folders as they lie on disk, with the one extension it is looked for under or all
// of them in braces, in the order they are tried.
TEST_F(ImageCodecTest, AMissingPictureIsNamedWithTheExtensionsTried) {
    std::filesystem::create_directories(path("Gui/Items"));
    const std::string every = ".{tga,jpg,gif,png,webp,wep,j2k,jp2}";
    const struct {
        const char* name;
        std::string named;
    } cases[] = {
        {"gui/items/lamp", "Gui/Items/lamp" + every},   {"gui/items/lamp.png", "Gui/Items/lamp.png"},
        {"GUI\\Items\\lamp.JPG", "Gui/Items/lamp.JPG"}, {"gui/sprites/lamp", "Gui/sprites/lamp" + every},
        {"gui/items/lamp.bmp", "Gui/Items/lamp.bmp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageCodec::MissingImageName(path(c.name)), path(c.named)) << c.name;
}

// A picture that is there but does not decode is logged as it lies on disk, in the case of its
// folders and file, whatever case the data asks for it in, so that the log's name finds it.
TEST_F(ImageCodecTest, APictureThatDoesNotDecodeIsLoggedAsItLiesOnDisk) {
    std::filesystem::create_directories(path("Gui/Items"));
    const image_files::Pixels pixels = image_files::pattern(8, 8, true);
    folder_.file("Gui/Items/lamp-mask.tga", image_files::tga_bytes(8, 8, pixels, {.keep = 70}));
    for (const char* asked :
         {"Gui/Items/lamp-mask.tga", "gui/items/lamp-mask", "GUI\\ITEMS\\LAMP-MASK.TGA"}) {
        SCOPED_TRACE(asked);
        test_support::CapturedLog log(path("run.log"));
        EXPECT_FALSE(load(path(asked)));
        EXPECT_NE(log.text().find(path("Gui/Items/lamp-mask.tga") + ": "), std::string::npos) << log.text();
    }
}

TEST_F(ImageCodecTest, JpegVariants) {
    const int w = 64, h = 48;
    const Pixels rgb = opaque(image_files::pattern(w, h, false));
    ASSERT_TRUE(image_files::write_jpeg(path("gray.jpg"), w, h, rgb, 100, true));
    auto gray = load(path("gray.jpg"));
    ASSERT_TRUE(gray);
    for (int i = 0; i < w * h; ++i) {
        const std::uint32_t p = gray->mBits[i];
        ASSERT_EQ(p >> 24, 0xFFu);
        ASSERT_EQ((p >> 16) & 0xFF, p & 0xFF);
        ASSERT_EQ((p >> 8) & 0xFF, p & 0xFF);
    }
    // A file cut inside its picture data is refused rather than completed with made-up blocks;
    // one that lacks only its final end-of-image marker loads whole.
    ASSERT_TRUE(image_files::write_jpeg(path("whole.jpg"), w, h, rgb, 90));
    const std::string whole = test_support::read_file(path("whole.jpg"));
    ASSERT_EQ(whole.substr(whole.size() - 2), "\xFF\xD9");
    folder_.file("cut.jpg", whole.substr(0, whole.size() * 2 / 3));
    folder_.file("unended.jpg", whole.substr(0, whole.size() - 2));
    EXPECT_FALSE(load(path("cut.jpg")));
    auto unended = load(path("unended.jpg"));
    ASSERT_TRUE(unended);
    auto full = load(path("whole.jpg"));
    ASSERT_TRUE(full);
    EXPECT_EQ(pixels_of(*unended), pixels_of(*full));
    folder_.file("empty.jpg", "");
    EXPECT_FALSE(load(path("empty.jpg")));
}

TEST_F(ImageCodecTest, GifTransparencyInterlaceAndLocalTables) {
    const int w = 5, h = 10;
    std::vector<std::uint8_t> indices(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            indices[y * w + x] = static_cast<std::uint8_t>((x + y) % 8);
    const std::vector<std::uint32_t> palette = {0x000000, 0x110000, 0x002200, 0x000033,
                                                0x440000, 0x005500, 0x000066, 0x777777};
    for (bool interlaced : {false, true})
        for (bool global : {true, false}) {
            SCOPED_TRACE(std::string(interlaced ? "interlaced " : "") + (global ? "global" : "local"));
            image_files::GifOptions options;
            options.interlaced = interlaced;
            options.globalTable = global;
            options.transparentIndex = 5;
            ASSERT_TRUE(image_files::write_gif(path("t.gif"), w, h, indices, palette, options));
            auto image = load(path("t.gif"));
            ASSERT_TRUE(image);
            for (int i = 0; i < w * h; ++i)
                ASSERT_EQ(image->mBits[i], indices[i] == 5 ? 0u : 0xFF000000u | palette[indices[i]]) << i;
        }
}

// The common TGA forms load the right way up; the rest are refused with the file's name.
TEST_F(ImageCodecTest, TgaFormsAndOrigins) {
    const int w = 6, h = 3;
    Pixels rgba = image_files::pattern(w, h, true);
    rgba[1] = rgba[2] = rgba[3] = rgba[0];  // a run for the run-length packets
    Pixels gray = rgba;
    for (auto& p : gray)
        p = 0xFF000000u | ((p >> 8) & 0xFF) * 0x010101u;
    using Options = image_files::TgaOptions;
    struct Case {
        const char* name;
        Options options;
        const Pixels* expected;  // null: refused
    };
    const Pixels rgb = opaque(rgba);
    const Case cases[] = {
        {"32-bit, bottom row first", {}, &rgba},
        {"with ID and colour map", {.idLength = 5, .colorMapLength = 4}, &rgba},
        {"32-bit, top row first", {.topFirst = true}, &rgba},
        {"24-bit", {.depth = 24}, &rgb},
        {"24-bit, top row first", {.depth = 24, .topFirst = true}, &rgb},
        {"run-length 32-bit", {.runLength = true}, &rgba},
        {"run-length 24-bit, top row first", {.depth = 24, .topFirst = true, .runLength = true}, &rgb},
        {"8-bit grey", {.depth = 8}, &gray},
        {"run-length grey", {.depth = 8, .runLength = true}, &gray},
        {"16-bit", {.depth = 16}, nullptr},
        {"truncated pixels", {.keep = 70}, nullptr},
        {"truncated run-length pixels", {.keep = 20, .runLength = true}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder_.file("x.tga", image_files::tga_bytes(w, h, rgba, c.options));
        test_support::CapturedLog log(path("run.log"));
        auto image = load(path("x.tga"));
        ASSERT_EQ(image != nullptr, c.expected != nullptr);
        if (image)
            EXPECT_EQ(pixels_of(*image), *c.expected);
        else
            EXPECT_NE(log.text().find(path("x.tga") + ": "), std::string::npos) << log.text();
    }
    // Colour-mapped, as a paint program writes few-coloured pictures: a map of two 24-bit entries
    // starting at index 1, then the indices, top row first.
    std::string mapped("\0\x01\x01\x01\0\x02\0\x18\0\0\0\0\x02\0\x02\0\x08\x20", 18);
    mapped += std::string("\x10\x20\x30\x40\x50\x60", 6) + std::string("\x01\x02\x02\x07", 4);
    folder_.file("mapped.tga", mapped);
    auto image = load(path("mapped.tga"));
    ASSERT_TRUE(image);
    EXPECT_EQ(pixels_of(*image), (Pixels{0xFF302010u, 0xFF605040u, 0xFF605040u, 0u}));
    // Header only, and no pixels at all.
    folder_.file("x.tga", image_files::tga_bytes(w, h, rgba).substr(0, 10));
    EXPECT_FALSE(load(path("x.tga")));
    folder_.file("x.tga", image_files::tga_bytes(0, 3, {}));
    EXPECT_FALSE(load(path("x.tga")));
}

// Damaged and hostile files answer null (or, for GIF, the pixels the data reaches), never crash.
TEST_F(ImageCodecTest, HostileFilesAnswerNull) {
    // A GIF header of 60000 x 60000 and a TGA of the same size over a few bytes.
    std::string huge_gif = std::string("GIF89a") + std::string("\x60\xEA\x60\xEA\x80\x00\x00", 7) +
                           std::string(6, '\0') +
                           std::string(",\0\0\0\0\x60\xEA\x60\xEA\0\x02\x02\x44\x01\0;", 16);
    folder_.file("huge.gif", huge_gif);
    // 16384 x 16384 is within the side limit, but a few bytes of data could never describe it.
    std::string big_gif = huge_gif;
    big_gif.replace(6, 4, std::string("\0\x40\0\x40", 4));
    big_gif.replace(19 + 5, 4, std::string("\0\x40\0\x40", 4));
    folder_.file("big.gif", big_gif);
    std::string huge_tga = image_files::tga_bytes(1, 1, {0});
    huge_tga[12] = huge_tga[14] = '\x60';
    huge_tga[13] = huge_tga[15] = '\xEA';
    folder_.file("huge.tga", huge_tga);
    // A GIF without any colour table.
    folder_.file("notable.gif",
                 std::string("GIF89a\x02\0\x02\0\0\0\0,\0\0\0\0\x02\0\x02\0\0\x02\x02\x44\x01\0;", 29));
    folder_.file("nothing.gif", "GIF89a\x01\0\x01\0\0\0\0;");
    folder_.file("wrong.gif", "GIF90a");
    folder_.file("bad.png", "\x89PNG\r\n\x1a\n garbage");
    // A whole PNG with the last byte of its compressed pixels (the zlib checksum over the inflated
    // rows) changed and the chunk's CRC made right again: the pixels still inflate and every chunk
    // is whole, so only that checksum can refuse the file.
    ASSERT_TRUE(image_files::write_png(path("changed.png"), 37, 23, image_files::pattern(37, 23, true)));
    std::string changed = test_support::read_file(path("changed.png"));
    const std::size_t idat = changed.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    const auto length = static_cast<std::size_t>(static_cast<unsigned char>(changed[idat - 2]) << 8 |
                                                 static_cast<unsigned char>(changed[idat - 1]));
    changed[idat + 3 + length] = static_cast<char>(changed[idat + 3 + length] ^ 0x10);
    const std::uint32_t idat_crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(changed.data() + idat), 4 + length));
    for (std::size_t i = 0; i < 4; ++i)
        changed[idat + 4 + length + i] = static_cast<char>(idat_crc >> (24 - 8 * i));
    folder_.file("changed.png", changed);
    folder_.file("bad.webp", "RIFF\x10\0\0\0WEBPVP8 garbage");
    folder_.file("bad.j2k", "\xFF\x4F\xFF\x51 garbage");
    for (const char* name : {"huge.gif", "big.gif", "huge.tga", "notable.gif", "nothing.gif", "wrong.gif",
                             "bad.png", "changed.png", "bad.webp", "bad.j2k", "missing.png"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(load(path(name)));
    }
}

// Small files whose headers declare pictures far larger than their data could describe (or than
// a picture may be) are refused before their pixels are allocated, with the file's name.
TEST_F(ImageCodecTest, DeclaredSizesBeyondTheirDataAreRefusedBeforeAllocation) {
    ASSERT_TRUE(image_files::write_png(path("small.png"), 2, 2, Pixels(4, 0xFFFFFFFFu)));
    std::string png = test_support::read_file(path("small.png"));
    // Width and height follow the signature and the IHDR length and type; the chunk's CRC is
    // made right again, so that only the size is wrong.
    png.replace(16, 8, std::string("\0\0\x20\0\0\0\x20\0", 8));
    const std::uint32_t crc =
        static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17));
    for (int i = 0; i < 4; ++i)
        png[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    folder_.file("huge.png", png);

    // A 16 x 16 JPEG of a few hundred bytes whose frame header says 8192 x 8192.
    ASSERT_TRUE(image_files::write_jpeg(path("small.jpg"), 16, 16, Pixels(256, 0xFF808080u), 50, true));
    std::string jpeg = test_support::read_file(path("small.jpg"));
    const std::size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    jpeg.replace(sof + 5, 4, std::string("\x20\0\x20\0", 4));
    folder_.file("huge.jpg", jpeg);

    // A GIF of 8192 x 8192 over 20 KB of code data.
    std::string gif = std::string("GIF89a\0\x20\0\x20\x80\0\0", 13) + std::string("\0\0\0\xFF\xFF\xFF", 6) +
                      std::string(",\0\0\0\0\0\x20\0\x20\0\x02", 11);
    for (int block = 0; block < 80; ++block)
        gif += '\xFF' + std::string(255, static_cast<char>(0x55 + block));
    gif += std::string("\0;", 2);
    folder_.file("huge.gif", gif);

    // A lossless WebP header of 16384 x 16384 in 68 bytes (more pixels than a picture may have),
    // and a lossy one of 8000 x 8000 whose first partition could not hold a thousandth of its
    // macroblocks.
    const auto webp = [](const std::string& chunk) {
        const std::uint32_t size = static_cast<std::uint32_t>(4 + chunk.size());
        return "RIFF" + std::string{static_cast<char>(size), static_cast<char>(size >> 8), 0, 0} + "WEBP" +
               chunk;
    };
    std::string lossless("VP8L\x34\0\0\0\x2F\xFF\xFF\xFF\x1F", 13);
    lossless += std::string(47, '\x5A');
    folder_.file("huge.webp", webp(lossless));
    std::string lossy("VP8 \x40\0\0\0\x50\x01\0\x9D\x01\x2A\x40\x1F\x40\x1F", 18);
    lossy += std::string(54, '\x5A');
    folder_.file("lossy.webp", webp(lossy));

    // A TGA of 60000 x 60000 over one pixel.
    std::string tga = image_files::tga_bytes(1, 1, {0});
    tga[12] = tga[14] = '\x60';
    tga[13] = tga[15] = '\xEA';
    folder_.file("huge.tga", tga);

    ImageCodec::detail::PixelReservation::ResetPeak();
    for (const char* name : {"huge.png", "huge.jpg", "huge.gif", "huge.webp", "lossy.webp", "huge.tga"}) {
        SCOPED_TRACE(name);
        test_support::CapturedLog log(path("run.log"));
        EXPECT_FALSE(load(path(name)));
        EXPECT_NE(log.text().find(path(name) + ": a picture of "), std::string::npos) << log.text();
    }
    EXPECT_EQ(ImageCodec::detail::PixelReservation::ReservedPeak(), 0u);
}

// Several pictures decoded at once share one budget of pixels: a thread whose picture does not
// fit beside another's waits for it, and a picture larger than the whole budget is refused.
TEST(ImageCodecBudget, PicturesDecodedAtOnceShareOneBudget) {
    using ImageCodec::detail::PixelReservation;
    const std::uint64_t twoThirds = ImageCodec::kMaxPixels / 3 * 2;
    PixelReservation first;
    ASSERT_TRUE(first.Acquire(twoThirds));
    std::atomic<bool> acquired{false};
    std::thread second([&] {
        PixelReservation reservation;
        EXPECT_TRUE(reservation.Acquire(twoThirds));
        acquired = true;
        EXPECT_LE(PixelReservation::ReservedNow(), ImageCodec::kMaxPixels);
    });
    while (PixelReservation::Waiting() == 0)
        std::this_thread::yield();
    EXPECT_FALSE(acquired);
    first.Release();
    second.join();
    EXPECT_TRUE(acquired);
    EXPECT_EQ(PixelReservation::ReservedNow(), 0u);

    PixelReservation tooLarge;
    EXPECT_FALSE(tooLarge.Acquire(ImageCodec::kMaxPixels + 1));
    Image image;
    EXPECT_FALSE(image.Allocate(ImageCodec::kMaxSide, ImageCodec::kMaxSide));
}

TEST(ImageCodecGif, DamagedCodeStreams) {
    // Two global colours; 4 x 2 pixels; minimum code size 2. A stream that stops before the last
    // pixel is refused; one that reaches it loads, an index past the table giving transparent
    // black.
    struct Case {
        const char* name;
        std::string data;  // the LZW sub-blocks after the minimum code size
        bool loads;
    };
    const Case cases[] = {
        {"code past the next free one", std::string("\x01\x3F\0", 3), false},
        {"ends early", std::string("\x02\x43\x00\0", 4), false},
        {"no data", std::string("\0", 1), false},
        {"index past the table", std::string("\x04\x44\x66\x18\x05\0", 6), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string("GIF89a\x04\0\x02\0\x80\0\0", 13) +
                                 std::string("\xFF\0\0\0\0\xFF", 6) +
                                 std::string(",\0\0\0\0\x04\0\x02\0\0\x02", 11) + c.data + ";";
        ImageCodec::detail::MemorySource source(file.data(), file.size());
        std::unique_ptr<Image> image(ImageCodec::detail::DecodeGif(source));
        ASSERT_EQ(image != nullptr, c.loads);
        if (image)
            EXPECT_EQ(pixels_of(*image), (Pixels{0xFFFF0000u, 0xFF0000FFu, 0u, 0xFFFF0000u, 0xFF0000FFu, 0u,
                                                 0xFFFF0000u, 0xFF0000FFu}));
    }
}

TEST_F(ImageCodecTest, WritersRoundTrip) {
    const int w = 33, h = 17;
    Image image;
    ASSERT_TRUE(image.Allocate(w, h));
    const Pixels rgba = image_files::pattern(w, h, true);
    std::copy(rgba.begin(), rgba.end(), image.mBits);

    ASSERT_TRUE(ImageCodec::SavePng(path("out.png"), image));
    auto png = load(path("out.png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(pixels_of(*png), rgba);

    ASSERT_TRUE(ImageCodec::SaveJpeg(path("out.jpg"), image, 100));
    auto jpeg = load(path("out.jpg"));
    ASSERT_TRUE(jpeg);
    EXPECT_LE(largest_difference(pixels_of(*jpeg), opaque(rgba)), 12);

    EXPECT_FALSE(ImageCodec::SavePng(path("no/such/folder/out.png"), image));
    EXPECT_FALSE(ImageCodec::SaveJpeg(path("no/such/folder/out.jpg"), image, 90));
    EXPECT_FALSE(ImageCodec::SavePng(path("empty.png"), Image()));
}

TEST(ImageCodecVersions, ComeFromTheLibraries) {
    EXPECT_FALSE(ImageCodec::PngLibraryVersion().empty());
    EXPECT_NE(ImageCodec::JpegLibraryVersion().find_first_of("0123456789"), std::string::npos);
    EXPECT_FALSE(ImageCodec::WebpLibraryVersion().empty());
}

TEST(ImageCodecNames, SplitName) {
    struct Case {
        const char* name;
        const char* base;
        const char* extension;
        const char* folder;
        const char* file;
    };
    const Case cases[] = {
        {"images/logo.png", "images/logo", ".png", "images/", "logo.png"},
        {"images.d\\logo", "images.d\\logo", "", "images.d\\", "logo"},
        {"logo", "logo", "", "", "logo"},
    };
    for (const Case& c : cases) {
        const auto parts = ImageCodec::detail::SplitName(c.name);
        EXPECT_EQ(parts.base, c.base);
        EXPECT_EQ(parts.extension, c.extension);
        EXPECT_EQ(parts.folder, c.folder);
        EXPECT_EQ(parts.file, c.file);
    }
}

}  // namespace
