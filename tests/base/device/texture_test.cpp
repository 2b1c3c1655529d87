// Textures and surfaces: size fitting, upload and read-back in every format the engine uses,
// palettes of indexed textures, mip levels, video memory and the depth-stencil case.
#include "base/device/texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/device/formats.h"
#include "base/device/surface.h"
#include "base/imaging/image.h"
#include "fixture.h"

namespace {

using namespace ostra::g::d3d;
using d3d_test::LayerTest;

// Each row gives the device's limits, the size asked for and the size expected. fit_texture_size
// changes its two size arguments in place, so the loop passes copies and compares them afterwards.
TEST(D3dTextureSize, Fitting) {
    struct Case {
        const char* what;
        DWORD texture_caps;
        DWORD max_w, max_h, ratio;
        std::uint32_t w, h, fitted_w, fitted_h;
    };
    constexpr DWORD pow2 = D3DPTEXTURECAPS_POW2, square = D3DPTEXTURECAPS_SQUAREONLY;
    // Some expected values come from rules acting together. With powers of two, 300 × 20 grows to
    // 512 × 32, and a ratio limit of 8 then halves the width, since 512 / 32 is 16 but 256 / 32 is
    // 8. Under a maximum of 100 the width stops at 64, the largest power that fits. With ratio 2
    // the height of 10 × 100 goes 100, 50, 25 and stays there, because 25 / 10 counts as 2 in
    // whole numbers. A maximum or ratio of 0 sets no limit, and a side of 0 becomes 4.
    const Case cases[] = {
        {"empty sides", 0, 4096, 4096, 4096, 0, 0, 4, 4},
        {"any size", 0, 4096, 4096, 4096, 300, 20, 300, 20},
        {"clamped", 0, 4096, 2048, 0, 5000, 3000, 4096, 2048},
        {"powers of two", pow2, 2048, 2048, 0, 300, 20, 512, 32},
        {"powers of two within the ratio", pow2, 2048, 2048, 8, 300, 20, 256, 32},
        {"a side of 1 stays", pow2, 2048, 2048, 0, 1, 300, 1, 512},
        {"the largest power under the maximum", pow2, 100, 100, 0, 300, 3, 64, 4},
        {"square from the wider side", square, 2048, 2048, 0, 64, 16, 64, 64},
        {"square from the taller side", square, 2048, 2048, 0, 16, 64, 64, 64},
        {"ratio halves the height", 0, 4096, 4096, 2, 10, 100, 10, 25},
        {"no maximum reported", pow2, 0, 0, 0, 300, 20, 512, 32},
    };
    for (const Case& c : cases) {
        D3DCAPS9 caps{};
        caps.TextureCaps = c.texture_caps;
        caps.MaxTextureWidth = c.max_w;
        caps.MaxTextureHeight = c.max_h;
        caps.MaxTextureAspectRatio = c.ratio;
        std::uint32_t w = c.w, h = c.h;
        fit_texture_size(caps, w, h);
        EXPECT_EQ(w, c.fitted_w) << c.what;
        EXPECT_EQ(h, c.fitted_h) << c.what;
    }
}

class TextureTest : public LayerTest {
protected:
    // Raw bytes of a level of the video copy (the texture must be lockable there).
    static std::vector<std::uint8_t> video_bytes_of(IDirect3DTexture9* video, int width, int height,
                                                    int bpp) {
        D3DLOCKED_RECT lr{};
        // This is EXPECT_EQ because gtest's ASSERT macros return without a value, which a function
        // that returns the bytes can't do.
        EXPECT_EQ(video->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<std::uint8_t> out(std::size_t(width) * height * bpp);
        // The copy goes row by row because the driver's Pitch may be wider than width * bpp. The
        // result has no padding, so callers find pixel i at i * bpp.
        for (int y = 0; y < height; ++y) {
            std::memcpy(out.data() + std::size_t(y) * width * bpp,
                        static_cast<std::uint8_t*>(lr.pBits) + y * lr.Pitch, std::size_t(width) * bpp);
        }
        video->UnlockRect(0);
        return out;
    }
};

TEST_F(TextureTest, UploadAndReadBackInEveryFormat) {
    Device& d = make_device();
    // Colours every format can hold exactly (full or empty channels).
    const std::uint32_t colours[8] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                                      0x00000000, 0xFF000000, 0x00FFFFFF, 0xFFFFFF00};
    ostra::g::ImageRow source(4, 2, ostra::g::PelFmt(ostra::g::pel_rgba8888));
    // Pixel i goes to row i / 4 and column i % 4, so i = 5 lands 4 bytes into the second row. Rows
    // are reached through the source's own pitch.
    for (int i = 0; i < 8; ++i)
        std::memcpy(source.pixels + (i / 4) * source.pitch + (i % 4) * 4, &colours[i], 4);

    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                             D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4}) {
        SCOPED_TRACE(format_name(format));
        Texture texture(&d);
        texture.create(4, 2, format, 1, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC, 0, nullptr);
        EXPECT_EQ(texture.video_texture(), nullptr) << "made at the first bind";
        {
            // The caller owns the Surface that lock_level returns. The block destroys it before
            // bind, so the level is no longer held when its pixels go to video memory.
            std::unique_ptr<Surface> level(texture.lock_level(0));
            EXPECT_EQ(level->format.id, pel_format_id(format));
            level->assign(0, 0, source);
        }
        texture.bind(0);
        ASSERT_NE(texture.video_texture(), nullptr);
        EXPECT_EQ(d.texture(0), texture.video_texture());
        const int bpp = n_bytes(format);
        const std::vector<std::uint8_t> back = video_bytes_of(texture.video_texture(), 4, 2, bpp);
        // The X formats have no alpha to give back, so their pixels are expected opaque:
        // 0x00FFFFFF comes back as 0xFFFFFFFF there, but unchanged from A4R4G4B4.
        const bool alpha =
            format == D3DFMT_A8R8G8B8 || format == D3DFMT_A1R5G5B5 || format == D3DFMT_A4R4G4B4;
        for (int i = 0; i < 8; ++i) {
            const std::uint32_t argb =
                ostra::g::convert_pixel(pel_format_id(format), back.data() + i * bpp, ostra::g::pel_rgba8888);
            const std::uint32_t expected = alpha ? colours[i] : (colours[i] | 0xFF000000u);
            EXPECT_EQ(argb, expected) << "pixel " << i;
        }
        // A lost device takes the video copy; the next bind makes and fills it again.
        d.free_all_video_mem();
        EXPECT_EQ(texture.video_texture(), nullptr);
        texture.bind(0);
        ASSERT_NE(texture.video_texture(), nullptr);
        // Raw bytes are compared with the first read-back. Nobody wrote to the texture in between,
        // so the second bind must have filled the new video copy from the system copy.
        EXPECT_EQ(video_bytes_of(texture.video_texture(), 4, 2, bpp), back);
        // Takes the texture off the stage before the local Texture is destroyed at the end of this
        // pass.
        d.set_texture(0, nullptr);
    }
}

TEST_F(TextureTest, IndexedTextureTakesAPaletteSlot) {
    Device& d = make_device();
    ostra::g::Palette palette;
    std::uint32_t entries[16];
    // The factor gives each channel its own step: 0x10 in red, 8 in green and 4 in blue. Entry 15
    // is 0x80F0783C, so no channel carries into the next, and swapped channels would show in the
    // comparison below.
    for (std::uint32_t i = 0; i < 16; ++i)
        entries[i] = 0x80000000u | (i * 0x00100804u);
    palette.set_entries(ostra::g::pel_rgba8888, 16, entries);

    // Held by pointer so that the test can destroy the texture before its end and then look at the
    // slot.
    auto texture = std::make_unique<Texture>(&d);
    texture->create(4, 4, D3DFMT_P8, 1, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC, 0, &palette);
    ASSERT_TRUE(texture->has_palette_slot());
    const std::uint32_t slot = texture->palette_slot();
    EXPECT_EQ(texture->pel_format().id, ostra::g::pel_index8);
    ASSERT_NE(texture->pel_format().palette, nullptr);
    EXPECT_EQ(texture->pel_format().palette->count, 16u);
    const PALETTEENTRY* sent = d.resources().palettes[slot].get();
    for (std::uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(sent[i].peRed, (entries[i] >> 16) & 0xFF) << i;
        EXPECT_EQ(sent[i].peGreen, (entries[i] >> 8) & 0xFF) << i;
        EXPECT_EQ(sent[i].peBlue, entries[i] & 0xFF) << i;
        // Direct3D 9 reads a palette entry's alpha from peFlags, so the 0x80 set in the top byte
        // of each entry must arrive there.
        EXPECT_EQ(sent[i].peFlags, 0x80) << i;
    }
    // The device's palette has 256 entries but only 16 were given. The rest must be all ones,
    // which is opaque white; comparing the entry as one word checks its four bytes at once.
    for (std::uint32_t i = 16; i < 256; ++i) {
        std::uint32_t raw;
        std::memcpy(&raw, &sent[i], 4);
        EXPECT_EQ(raw, 0xFFFFFFFFu) << i;
    }
    {
        std::unique_ptr<Surface> level(texture->lock_level(0));
        // Constructing the Lock does not lock yet; level->lock fills it in. It is declared after
        // the surface, so it is destroyed first and ends while the surface still exists.
        ostra::g::Image::Lock lock(level.get(), ostra::g::Image::kReadWrite);
        level->lock(lock, nullptr, ostra::g::Image::kReadWrite);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x)
                lock.at(x, y)[0] = static_cast<std::uint8_t>(y * 4 + x);
        }
    }
    // The current palette belongs to the device and not to a stage, so a bind to stage 1 must
    // select this texture's slot as well.
    texture->bind(1);
    UINT current = 0;
    d.device()->GetCurrentTexturePalette(&current);
    EXPECT_EQ(current, slot);
    // A P8 texture stores palette indexes, so the read-back gives the numbers 0 to 15 as written,
    // not colours.
    std::vector<std::uint8_t> expected(16);
    for (int i = 0; i < 16; ++i)
        expected[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(video_bytes_of(texture->video_texture(), 4, 4, 1), expected);
    d.set_texture(1, nullptr);
    texture.reset();
    EXPECT_FALSE(d.resources().palette_slots[slot]) << "the slot is freed with the texture";
}

TEST_F(TextureTest, MipLevelsEachFromTheLevelAbove) {
    Device& d = make_device();
    Texture texture(&d);
    texture.create(8, 8, D3DFMT_A8R8G8B8, 4, D3DPOOL_MANAGED, 0, ostra::g::box_clamp, nullptr);
    // Four levels are the whole chain of an 8 × 8 texture: 8, 4, 2 and 1 pixels wide.
    ASSERT_EQ(texture.levels(), 4);
    {
        // Left half white, right half black.
        std::unique_ptr<Surface> top(texture.lock_level(0));
        // The order matters: the whole level is filled black first, then the left four columns are
        // painted over in white.
        top->fill(0xFF000000u);
        const ostra::g::Rect left{0, 0, 4, 8};
        top->fill(0xFFFFFFFFu, &left);
    }
    texture.build_mip_levels();
    EXPECT_TRUE(texture.needs_upload());
    std::unique_ptr<Surface> one(texture.lock_level(1));
    EXPECT_EQ(one->width, 4);
    // The colour edge lies at column 4, so each 2 × 2 box of the top level is all white or all
    // black, and level 1 keeps pure colours.
    EXPECT_EQ(one->get_pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(one->get_pixel(3, 3), 0xFF000000u);
    std::unique_ptr<Surface> last(texture.lock_level(3));
    EXPECT_EQ(last->width, 1);
    const std::uint32_t grey = last->get_pixel(0, 0);
    // The last pixel averages white and black, 255 / 2 = 127.5, so either rounding is accepted.
    // Alpha is 0xFF in both halves and must stay exact.
    EXPECT_NEAR(static_cast<int>(grey & 0xFF), 0x80, 1);
    EXPECT_EQ(grey >> 24, 0xFFu);
    // Four bytes for each of the 85 pixels in the chain, 340 in all.
    EXPECT_EQ(texture.video_bytes(), 4 * (64 + 16 + 4 + 1));

    Texture single(&d);
    single.create(8, 8, D3DFMT_A8R8G8B8, 1, D3DPOOL_MANAGED, 0, ostra::g::box_clamp, nullptr);
    single.build_mip_levels();
    EXPECT_FALSE(single.needs_upload()) << "one level: nothing to build";
}

TEST_F(TextureTest, FittedCreationTakesTheDevicesFormat) {
    Device& d = make_device();
    Texture texture(&d);
    // The test device takes 300 × 20 as it is, so only the format changes: 24-bit R8G8B8 is
    // replaced by X8R8G8B8, with the same colour channels and an unused fourth byte.
    texture.create_fitted(300, 20, D3DFMT_R8G8B8, 1, D3DPOOL_MANAGED, 0, 0, nullptr);
    EXPECT_EQ(texture.width(), 300u);
    EXPECT_EQ(texture.height(), 20u);
    EXPECT_EQ(texture.format(), D3DFMT_X8R8G8B8);
    EXPECT_EQ(texture.pel_format().id, ostra::g::pel_rgbx8888);
    EXPECT_EQ(texture.video_texture(), texture.system_texture()) << "one texture in the managed pool";
    // A try block is used instead of EXPECT_THROW because the result code inside the exception is
    // checked too.
    try {
        texture.create_fitted(8, 8, kFormatL16, 1, D3DPOOL_MANAGED, 0, 0, nullptr);
        ADD_FAILURE() << "a format without substitute";
    } catch (const ExcD3d& e) {
        EXPECT_EQ(e.result(), D3DERR_NOTAVAILABLE);
    }
}

TEST_F(TextureTest, DepthStencilTextureHasNoSystemCopy) {
    Device& d = make_device();
    Texture texture(&d);
    // Three levels are asked for, but a depth-stencil texture gets one. With no system copy there
    // is nothing for lock_level to hand out, so it throws.
    texture.create(16, 16, D3DFMT_D16, 3, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL, 0, nullptr);
    EXPECT_EQ(texture.system_texture(), nullptr);
    EXPECT_EQ(texture.levels(), 1);
    EXPECT_THROW(texture.lock_level(0), ExcD3d);
    EXPECT_EQ(texture.video_bytes(), 0);
}

TEST_F(TextureTest, SurfaceLocks) {
    Device& d = make_device();
    Texture texture(&d);
    texture.create(8, 4, D3DFMT_R5G6B5, 1, D3DPOOL_SYSTEMMEM, 0, 0, nullptr);
    std::unique_ptr<Surface> level(texture.lock_level(0));
    EXPECT_EQ(level->d3d_format(), D3DFMT_R5G6B5);
    EXPECT_EQ(level->width, 8);
    EXPECT_EQ(level->height, 4);
    {
        ostra::g::Image::Lock lock(level.get(), ostra::g::Image::kReadWrite);
        const ostra::g::Rect part{2, 1, 5, 3};
        level->lock(lock, &part, Surface::kDiscard);
        ASSERT_NE(lock.pixels, nullptr);
        EXPECT_EQ(lock.rect, part);
        // The pitch is that of a whole row, 8 pixels of 2 bytes, although the locked rectangle is
        // only 3 pixels wide. Stepping down a row inside the rectangle needs this full value.
        EXPECT_EQ(lock.pitch, 16);
        // All five red bits of R5G6B5. get_pixel returns the raw value in the surface's own
        // format, so the same number is expected back.
        const std::uint16_t red = 0xF800;
        std::memcpy(lock.pixels, &red, 2);
    }
    EXPECT_EQ(level->get_pixel(2, 1), 0xF800u) << "the lock began at the rectangle's corner";
    std::unique_ptr<ostra::g::Image> copy(level->clone());
    EXPECT_EQ(copy->get_pixel(2, 1), 0xF800u);
    // A surface without a texture can be constructed, but locking it throws and must leave the
    // lock's pixel pointer null.
    Surface empty(nullptr, nullptr);
    ostra::g::Image::Lock lock(&empty, ostra::g::Image::kReadOnly);
    EXPECT_THROW(empty.lock(lock, nullptr, ostra::g::Image::kReadOnly), ExcD3d);
    EXPECT_EQ(lock.pixels, nullptr);
}

}  // namespace
