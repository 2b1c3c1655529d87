// Images, locks and in-memory images: pixels, bounds, colour key, reformat, fill, assign, clone,
// and the cutting of rectangles to the images.

#include <gtest/gtest.h>

#include "base/imaging/operations.h"
#include "pixels.h"

namespace ostra::g {
namespace {

using test::make_image;
using test::PaddedImage;
using test::value_at;
using test::values;

// The raw value comes back without conversion, except that the x byte of Rgbx8888 is cleared. The
// last three formats read as 0 whatever is stored.
TEST(ImageGetPixel, ReadsTheRawValueByFormat) {
    struct Case {
        std::int32_t id;
        std::uint32_t stored, expected;
    } cases[] = {
        {pel_rgb888, 0x123456, 0x123456},
        {pel_rgbx8888, 0xAB123456, 0x123456},
        {pel_rgba8888, 0xAB123456, 0xAB123456},
        {pel_rgb565, 0xF81F, 0xF81F},
        {pel_rgba4444, 0x8421, 0x8421},
        {pel_index8, 0x7F, 0x7F},
        {pel_format_10, 0x1234, 0},
        {pel_format_11, 0x12345678, 0},
        {pel_format_12, 0x1234, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test::one_pixel(c.id, c.stored)->get_pixel(0, 0), c.expected) << c.id;
}

TEST(ImageGetPixel, PalettisedImageGivesTheIndexAndOutsideGivesZero) {
    // The format only borrows the palette, which is declared before the image and so outlives it.
    Palette palette;
    const std::uint32_t entries[2] = {0xFF0000, 0x00FF00};
    palette.set_entries(pel_rgbx8888, 2, entries);
    ImageRow image(2, 1, PelFmt(pel_index8, &palette));
    image.pixels[1] = 1;
    EXPECT_EQ(image.get_pixel(1, 0), 1u);
    // get_pixel stops at the index; the format turns it into a colour through the palette, with
    // opaque alpha because the entries have none.
    EXPECT_EQ(image.format.convert(image.get_pixel(1, 0), pel_rgba8888), 0xFF00FF00u);
    for (auto [x, y] : {std::pair{-1, 0}, {2, 0}, {0, 1}, {0, -5}})
        EXPECT_EQ(image.get_pixel(x, y), 0u);
}

// The result is a half-open rectangle around the pixels that differ from the key, so one pixel at
// (3, 5) gives {3, 5, 4, 6}. If there is none, the rectangle is set to zeros and the old content
// of r does not survive.
TEST(ImageOpaqueBounds, ByKeyAndByAlpha) {
    auto image = make_image(pel_rgb565, 6, 8, {});
    image->fill(0x1234);
    image->set_color_key(0x1234);
    Rect r{9, 9, 9, 9};
    image->opaque_bounds(r);
    EXPECT_EQ(r, (Rect{0, 0, 0, 0}));
    std::memcpy(image->pixels + 5 * image->pitch + 3 * 2, "\x00\x00", 2);
    image->opaque_bounds(r);
    EXPECT_EQ(r, (Rect{3, 5, 4, 6}));
    // The key is compared also while it is off.
    image->clear_color_key();
    EXPECT_EQ(image->key, 0x1234u);
    image->opaque_bounds(r);
    EXPECT_EQ(r, (Rect{3, 5, 4, 6}));

    // Rgba8888: alpha alone decides.
    auto rgba =
        make_image(pel_rgba8888, 4, 3, {0x00FFFFFF, 0, 0, 0, 0, 0x01000000, 0, 0, 0, 0, 0, 0x00123456});
    // The key equals the pixel at (1, 1), yet that pixel still counts because its alpha is 1. The
    // coloured pixels at (0, 0) and (3, 2) have alpha 0 and do not.
    rgba->set_color_key(0x01000000);
    rgba->opaque_bounds(r);
    EXPECT_EQ(r, (Rect{1, 1, 2, 2}));

    // Rgbx5551: the x bit is ignored.
    auto x5551 = make_image(pel_rgbx5551, 2, 1, {0x8000, 0x0000});
    // Without its x bit 0x8000 is black like its neighbour, so both pixels match a key of 0 and
    // the bounds are empty.
    x5551->opaque_bounds(r);
    EXPECT_EQ(r, (Rect{0, 0, 0, 0}));
}

// An image over memory that it does not own and whose store survives a reformat, as a device
// surface does.
class ExternalImage : public Image {
public:
    explicit ExternalImage(std::int32_t id) {
        width = 2;
        height = 2;
        format = PelFmt(id);
    }
    Image* clone() override { return nullptr; }
    // Allocation and release do nothing, so reformat leaves the store in place.
    void allocate_pixels() override {}
    void free_pixels() override {}
    void lock(Lock& l, const Rect* rect, std::int32_t mode) override {
        const Rect r = rect ? *rect : Rect{0, 0, width, height};
        // The pitch is fixed at two pixels of 4 bytes and the store holds two such rows. The class
        // therefore fits only 2x2 images in a 32-bit format.
        l.image = this, l.mode = mode, l.rect = r, l.pitch = 8;
        l.pixels = store + r.top * 8 + r.left * 4;
    }
    void unlock(Lock&) override {}
    std::uint8_t store[16] = {};
};

// For the in-memory image, reformat switches the key off but leaves its value readable. The
// surface keeps its key switched on.
TEST(ImageReformat, InMemoryImageDropsItsKeySurfaceKeepsIt) {
    ImageRow row(2, 2, PelFmt(pel_rgb565));
    row.set_color_key(0xF800);
    row.reformat(3, 3, PelFmt(pel_rgb565));
    EXPECT_EQ(row.key_on, 0u);
    EXPECT_EQ(row.key, 0xF800u);

    ExternalImage surface(pel_rgba8888);
    surface.set_color_key(0xFF00FF00);
    surface.reformat(2, 2, PelFmt(pel_rgba8888));
    EXPECT_EQ(surface.key_on, 1u);
}

// Rows are not padded: 3 pixels of 3 bytes give a pitch of 9, not 12. A reformat must give zeroed
// pixels again, just like construction.
TEST(ImageRow, PackedRowsOfZeroBytes) {
    ImageRow row(3, 2, PelFmt(pel_rgb888));
    EXPECT_EQ(row.pitch, 9);
    EXPECT_EQ(values(row), std::vector<std::uint32_t>(6, 0));
    row.reformat(2, 2, PelFmt(pel_rgba8888));
    EXPECT_EQ(row.pitch, 8);
    EXPECT_EQ(values(row), std::vector<std::uint32_t>(4, 0));
}

// Constructing a Lock does not lock the image; only image.lock does. The destructor must therefore
// unlock after a real lock and do nothing for an unused one, or the counts would not match.
TEST(ImageLock, UnlocksOnlyWhatWasLocked) {
    PaddedImage image(2, 2, pel_rgb565, 0);
    { Image::Lock unused(&image, Image::kReadOnly); }
    EXPECT_EQ(image.unlocks, 0);
    {
        Image::Lock l(&image, Image::kReadOnly);
        image.lock(l, nullptr, Image::kReadOnly);
    }
    EXPECT_EQ(image.locks, 1);
    EXPECT_EQ(image.unlocks, 1);
}

TEST(ImageSetColorKeyColor, PalettisedImagePicksTheNearestEntry) {
    Palette palette;
    const std::uint32_t entries[3] = {0x000000, 0xFF0000, 0x00FF00};
    palette.set_entries(pel_rgbx8888, 3, entries);
    ImageRow image(1, 1, PelFmt(pel_index8, &palette));
    // Red is 15 * 15 + 16 * 16 = 481 away and black 57856, so index 1 becomes the key. key_color
    // keeps the requested colour, not the entry's.
    image.set_color_key_color(0xFFF00010);
    EXPECT_EQ(image.key_on, 1u);
    EXPECT_EQ(image.key, 1u);
    EXPECT_EQ(image.key_color, 0xFFF00010u);

    ImageRow plain(1, 1, PelFmt(pel_rgb565));
    plain.set_color_key_color(0xFF00FF00);
    EXPECT_EQ(plain.key, 0x07E0u);
    // This setter takes a raw pixel value and derives key_color from it: blue 31 becomes 255, with
    // a top byte of 0.
    plain.set_color_key(0x001F);
    EXPECT_EQ(plain.key_color, 0x000000FFu);
}

// A 24-bit pixel has no room for the top byte, so 0xAA is dropped. Right and bottom are exclusive,
// so the rectangle covers columns 1 and 2 of row 1.
TEST(ImageFill, WholeImageOrRectangle) {
    ImageRow image(3, 2, PelFmt(pel_rgb888));
    image.fill(0xAA123456);
    EXPECT_EQ(values(image), std::vector<std::uint32_t>(6, 0x123456));
    const Rect r{1, 1, 3, 2};
    image.fill(0x000001, &r);
    EXPECT_EQ(values(image), (std::vector<std::uint32_t>{0x123456, 0x123456, 0x123456, 0x123456, 1, 1}));
}

// Source values start at 1, so a 0 in the destination marks a pixel that was not written.
TEST(ImageAssign, WholeSourceOrSourceRectangle) {
    std::vector<std::uint32_t> v;
    for (std::uint32_t i = 0; i < 80; ++i)
        v.push_back(i + 1);
    auto source = make_image(pel_rgba8888, 10, 8, v);
    ImageRow dest(12, 12, PelFmt(pel_rgba8888));
    dest.assign(1, 2, *source);
    EXPECT_EQ(value_at(dest, 1, 2), 1u);
    EXPECT_EQ(value_at(dest, 10, 9), 80u);
    EXPECT_EQ(value_at(dest, 11, 9), 0u);

    ImageRow block(8, 8, PelFmt(pel_rgba8888));
    // The rectangle is 4 wide and 5 high. Its corner (2, 3) lands on (3, 1), and its last pixel
    // (5, 7) on (6, 5).
    const Rect r{2, 3, 6, 8};
    block.assign(3, 1, *source, &r);
    int written = 0;
    for (std::uint32_t p : values(block))
        written += p != 0;
    EXPECT_EQ(written, 4 * 5);
    EXPECT_EQ(value_at(block, 3, 1), v[3 * 10 + 2]);
    EXPECT_EQ(value_at(block, 6, 5), v[7 * 10 + 5]);
}

TEST(ImageAssign, RectanglesReachingPastEitherImageAreCutTogether) {
    std::vector<std::uint32_t> v;
    for (std::uint32_t i = 0; i < 16; ++i)
        v.push_back(0x100 + i);
    auto source = make_image(pel_rgb565, 4, 4, v);
    // Destination corner above and left of the image: the source moves with it.
    PaddedImage dest(3, 3, pel_rgb565, 2);
    // Cutting 1 column and 2 rows off the destination moves the source start to (1, 2), so
    // destination (0, 0) receives source value 2 * 4 + 1. Only source rows 2 and 3 remain, which
    // leaves destination row 2 as it was.
    dest.assign(-1, -2, *source);
    EXPECT_TRUE(dest.spare_untouched());
    EXPECT_EQ(value_at(dest, 0, 0), 0x100u + 2 * 4 + 1);
    EXPECT_EQ(value_at(dest, 2, 1), 0x100u + 3 * 4 + 3);
    EXPECT_EQ(value_at(dest, 0, 2), 0xEEEEu);  // below the source's last row: untouched
    // A source rectangle reaching outside the source reads only inside it.
    PaddedImage dest2(4, 4, pel_rgb565, 2);
    // Cut to the source this is {0, 2, 3, 4}. The 2 columns lost on the left also move the
    // destination start to column 2, so columns 0 and 1 stay unwritten.
    const Rect outside{-2, 2, 3, 9};
    dest2.assign(0, 0, *source, &outside);
    EXPECT_EQ(value_at(dest2, 2, 0), 0x100u + 2 * 4 + 0);
    EXPECT_EQ(value_at(dest2, 3, 1), 0x100u + 3 * 4 + 1);
    EXPECT_EQ(value_at(dest2, 0, 0), 0xEEEEu);
    EXPECT_TRUE(dest2.spare_untouched());
    // Wholly outside: nothing is locked or written.
    PaddedImage dest3(2, 2, pel_rgb565, 0);
    dest3.assign(5, 5, *source);
    // The source is 4 wide, so from column -9 it ends before column 0.
    dest3.assign(-9, 0, *source);
    EXPECT_EQ(dest3.locks, 0);
}

TEST(ImageApply, ClipRectangleCutsAndMovesTheSource) {
    std::vector<std::uint32_t> v;
    for (std::uint32_t i = 0; i < 16; ++i)
        v.push_back(i + 1);
    auto source = make_image(pel_rgba8888, 4, 4, v);
    ImageRow dest(4, 4, PelFmt(pel_rgba8888));
    dest.clip_on = 1;
    // Destination (1, 1) receives source (1, 1), which is 6: the clip rectangle hides pixels but
    // does not shift the picture.
    dest.clip = Rect{1, 1, 3, 4};
    dest.assign(0, 0, *source);
    EXPECT_EQ(values(dest), (std::vector<std::uint32_t>{0, 0, 0, 0, 0, 6, 7, 0, 0, 10, 11, 0, 0, 14, 15, 0}));
    // A fill outside the clip rectangle writes nothing; a null rectangle fills the clip rectangle.
    const Rect outside{3, 0, 4, 4};
    dest.fill(0xFFFFFFFF, &outside);
    EXPECT_EQ(value_at(dest, 3, 1), 0u);
    dest.fill(0x1);
    EXPECT_EQ(values(dest), (std::vector<std::uint32_t>{0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0}));
    // reformat resets the clip rectangle to the new image.
    dest.reformat(2, 2, PelFmt(pel_rgba8888));
    EXPECT_EQ(dest.clip, (Rect{0, 0, 2, 2}));
}

// The rectangle is cut to {0, 1, 3, 2}, which is the whole of row 1. Row 0 and the 4 spare bytes
// after each row must keep their 0xEE filling.
TEST(ImageApply, FillRectanglePastTheImageIsCut) {
    PaddedImage image(3, 2, pel_rgbx8888, 4);
    const Rect r{-5, 1, 10, 7};
    image.fill(0x01020304, &r);
    EXPECT_TRUE(image.spare_untouched());
    EXPECT_EQ(values(image), (std::vector<std::uint32_t>{0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0x01020304,
                                                         0x01020304, 0x01020304}));
}

// The clone has its key switched off but must still hold the key value where the source was keyed.
// Had those pixels merely been skipped, they would keep the 0 of a new image. The caller owns the
// returned pointer.
TEST(ImageClone, CopiesPixelsAndFillsKeyedPixelsWithTheKey) {
    auto source = make_image(pel_rgb565, 3, 1, {0x1111, 0xF81F, 0x2222});
    std::unique_ptr<Image> plain(source->clone());
    EXPECT_EQ(values(static_cast<ImageRow&>(*plain)), values(*source));
    source->set_color_key(0xF81F);
    std::unique_ptr<Image> keyed(source->clone());
    EXPECT_EQ(values(static_cast<ImageRow&>(*keyed)), values(*source));
    EXPECT_EQ(keyed->key_on, 0u);

    // An indexed image with a key clones too.
    auto indices = make_image(pel_index8, 3, 1, {4, 9, 4});
    // Both end pixels are keyed, and the clone must hold index 4 there rather than 0.
    indices->set_color_key(4);
    std::unique_ptr<Image> indexed(indices->clone());
    EXPECT_EQ(values(static_cast<ImageRow&>(*indexed)), (std::vector<std::uint32_t>{4, 9, 4}));
}

}  // namespace
}  // namespace ostra::g
