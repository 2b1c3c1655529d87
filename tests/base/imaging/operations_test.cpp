// The pixel operations: dispatch, assign, draw, constant-alpha blend and fill.

#include <gtest/gtest.h>

#include "base/imaging/imaging_error.h"
#include "base/imaging/operations.h"
#include "pixels.h"

namespace ostra::g {
namespace {

using test::make_image;
using test::one_pixel;
using test::PaddedImage;
using test::value_at;
using test::values;

// Runs single pixel operations over tiny images and compares the stored bits with values worked
// out beforehand. The value tests go through one(), which builds a one-pixel source and
// destination, sets the colour key if there is one, hands a freshly created operation to
// apply_binary() and reads the destination back. The context accessed here both creates the
// operations and takes them back, so each created operation must be released once, by
// apply_binary() or by hand. The dispatch tests use larger images to show which format pairs
// throw, which are silently ignored and which copy.
ImageContext& ctx() {
    return *ImageContext::instance();
}

// Applies a binary op (taking ownership) from the whole source to (0, 0) of the destination.
void apply_binary(BOp* op, Image& dst, Image& src) {
    // The owner gives the operation back to the context even when the apply below throws, which
    // the dispatch tests provoke on purpose. The lambda captures nothing, so it converts to the
    // plain function pointer that the deleter type asks for.
    std::unique_ptr<BOp, void (*)(BOp*)> owner(op, [](BOp* o) { ImageContext::instance()->release(o); });
    dst.apply_with_source(Rect{0, 0, src.width, src.height}, src, nullptr, *op);
}

// One source pixel over one destination pixel by an op.
std::uint32_t one(BOp* op, std::int32_t dst_id, std::uint32_t before, std::int32_t src_id, std::uint32_t src,
                  const std::uint32_t* key = nullptr) {
    // The operation is used up by this call, because apply_binary() releases it. A caller
    // therefore creates a new one for each pixel, as the loops below do inside their expectations.
    auto d = one_pixel(dst_id, before);
    auto s = one_pixel(src_id, src);
    if (key)
        s->set_color_key(*key);
    // The key has to be on the source before this point, since the operation looks at it while it
    // runs.
    apply_binary(op, *d, *s);
    return value_at(*d, 0, 0);
}

// True only when a standard exception carrying exactly the not-implemented text comes out. Another
// standard exception gives false just as a normal return does, so a wrong error fails the
// expectation instead of passing for the right one.
bool throws_not_implemented(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        // Building a std::string makes this a comparison of text and not of pointers.
        return std::string(e.what()) == kNotImplemented;
    }
    return false;
}

// These formats hold their colour channels in the pixel itself, and any of them can be converted
// to any other, so the tests below can loop over all 64 pairs. Indexed and channel-less formats
// follow other dispatch rules and are tested separately.
constexpr std::int32_t kEight[] = {pel_rgb888,   pel_rgbx8888, pel_rgba8888, pel_rgb565,
                                   pel_rgbx5551, pel_rgba5551, pel_rgbx4444, pel_rgba4444};

// ---- dispatch -------------------------------------------------------------------------------

TEST(OpDispatch, UnsupportedCombinationsThrowBeforeWriting) {
    // Distinct indices here, and four sevens in the packed image, make any stray write visible in
    // the comparisons at the end of each group.
    auto index = make_image(pel_index8, 2, 2, {1, 2, 3, 4});
    auto rgb = make_image(pel_rgb565, 2, 2, {7, 7, 7, 7});
    auto f10 = make_image(pel_format_10, 2, 2, {});
    // Indexed source without palette into a packed format.
    EXPECT_TRUE(throws_not_implemented([&] { apply_binary(ctx().create_assign(), *rgb, *index); }));
    EXPECT_TRUE(throws_not_implemented([&] { apply_binary(ctx().create_draw(), *rgb, *index); }));
    EXPECT_TRUE(throws_not_implemented([&] { apply_binary(ctx().create_alpha_k(128), *rgb, *index); }));
    // A source without channels is refused like the palette-less index source, even though the
    // destination is an ordinary packed format.
    EXPECT_TRUE(throws_not_implemented([&] { apply_binary(ctx().create_assign(), *rgb, *f10); }));
    // Four attempts have thrown by now and the pixels are still 7, so the refusal comes before the
    // first write.
    EXPECT_EQ(values(*rgb), std::vector<std::uint32_t>(4, 7));
    // Unary ops and the blend have no body for indexed or channel-less destinations.
    EXPECT_TRUE(throws_not_implemented([&] { index->fill(0); }));
    EXPECT_TRUE(throws_not_implemented([&] { f10->fill(0); }));
    // The blend refuses an indexed pair that assign and draw accept as a plain index copy, because
    // a weighted mean of two indices has no meaning as a colour.
    EXPECT_TRUE(throws_not_implemented([&] { apply_binary(ctx().create_alpha_k(128), *index, *index); }));
    EXPECT_TRUE(throws_not_implemented([&] { apply_binary(ctx().create_alpha_k(128), *f10, *rgb); }));
    Palette palette;
    const std::uint32_t entry = 0xFFFFFF;
    palette.set_entries(pel_rgbx8888, 1, &entry);
    // A palette makes an indexed image usable as a source, but it does not give fill a way to
    // store a colour into it.
    ImageRow palettised(2, 2, PelFmt(pel_index8, &palette));
    EXPECT_TRUE(throws_not_implemented([&] { palettised.fill(0); }));
    EXPECT_EQ(values(*index), (std::vector<std::uint32_t>{1, 2, 3, 4}));
}

// Packed pixels assigned or drawn onto an indexed image are ignored without an exception, unlike
// the reverse direction in the test above. A caller gets no sign that nothing was written.
TEST(OpDispatch, CombinationsLeftAloneDoNothing) {
    auto index = make_image(pel_index8, 2, 2, {1, 2, 3, 4});
    auto rgb = make_image(pel_rgb565, 2, 2, {7, 7, 7, 7});
    apply_binary(ctx().create_assign(), *index, *rgb);
    apply_binary(ctx().create_draw(), *index, *rgb);
    EXPECT_EQ(values(*index), (std::vector<std::uint32_t>{1, 2, 3, 4}));
    // Ids 0 and above 12 select no operation at all.
    for (std::int32_t id : {0, 13, -1}) {
        ImageRow odd(2, 2, PelFmt(id));
        odd.fill(0xFFFFFFFF);
        apply_binary(ctx().create_assign(), odd, *rgb);
        apply_binary(ctx().create_alpha_k(9), odd, *rgb);
        // The odd format is tried on the source side too; the check after the loop shows that the
        // packed image kept its pixels.
        apply_binary(ctx().create_assign(), *rgb, odd);
        EXPECT_EQ(values(odd), std::vector<std::uint32_t>(4, 0)) << id;
    }
    EXPECT_EQ(values(*rgb), std::vector<std::uint32_t>(4, 7));
    // Releasing a null operation is accepted, so a caller need not test for it first.
    ctx().release(nullptr);
}

// Between two indexed images the index bytes themselves are copied, with no palette needed. With
// key 0x105 the compared byte is 5, so both fives are skipped and keep the destination's 1, while
// the 6 is copied.
TEST(OpDispatch, IndexCopyIntoIndexedDestinations) {
    auto source = make_image(pel_index8, 3, 1, {5, 6, 5});
    auto dest = make_image(pel_index8, 3, 1, {1, 1, 1});
    apply_binary(ctx().create_draw(), *dest, *source);
    EXPECT_EQ(values(*dest), (std::vector<std::uint32_t>{5, 6, 5}));
    source->set_color_key(0x105);  // the key's low byte is compared
    auto keyed = make_image(pel_index8, 3, 1, {1, 1, 1});
    apply_binary(ctx().create_assign(), *keyed, *source);
    EXPECT_EQ(values(*keyed), (std::vector<std::uint32_t>{1, 6, 1}));
}

TEST(OpDispatch, UnaryOpWithNullRectangleCoversTheImage) {
    ImageRow image(3, 3, PelFmt(pel_rgba4444));
    UOpFillStd* op = ctx().create_fill(0xABCD);
    // The operation is driven by hand here instead of through fill(), so the target image has to
    // be set before apply().
    op->image = &image;
    image.apply(*op);
    // No owner object holds this operation, so it is released explicitly.
    ctx().release(op);
    EXPECT_EQ(values(image), std::vector<std::uint32_t>(9, 0xABCD));
}

// ---- assign ---------------------------------------------------------------------------------

struct PixelCase {
    std::int32_t dst;
    // Destination pixel before the operation. Its bits show what the operation keeps, such as x
    // bits or stored alpha.
    std::uint32_t before;
    std::int32_t src;
    // Raw source pixel in the source's own layout; just the low bytes that fit the format are
    // used.
    std::uint32_t source;
    std::uint32_t expected;
};

// Narrowing drops low bits and widening repeats high ones: 0x80 becomes 16 in five bits, while the
// nibble 8 becomes 0x88 in eight. Alpha falls to one bit by its top bit, so 0x80 gives 1 and 0x7F
// gives 0. A source without alpha yields full alpha in an Rgba destination, and assign takes the
// colour of a transparent pixel like any other, as 0x7FFF from Rgba5551 giving white shows.
TEST(Assign, WorkedValues) {
    const PixelCase cases[] = {
        {pel_rgba8888, 0, pel_rgb565, 0x07E0, 0xFF00FF00},
        {pel_rgba8888, 0, pel_rgb565, 0xF81F, 0xFFFF00FF},
        {pel_rgba8888, 0, pel_rgba4444, 0x8421, 0x88442211},
        {pel_rgba5551, 0, pel_rgba8888, 0x80FF8040, 0xFE08},
        {pel_rgba5551, 0, pel_rgba8888, 0x7FFF8040, 0x7E08},
        {pel_rgb565, 0, pel_rgb888, 0x808080, 0x8410},
        {pel_rgba4444, 0, pel_rgb888, 0x123456, 0xF135},
        {pel_rgb888, 0, pel_rgba5551, 0x7FFF, 0xFFFFFF},
        {pel_rgbx5551, 0x8000, pel_rgb565, 0xFFFF, 0xFFFF},
        // Alpha of an Rgba8888 source lands in the x byte of Rgbx8888 and is dropped by 565.
        {pel_rgbx8888, 0, pel_rgba8888, 0x12345678, 0x12345678},
        {pel_rgb565, 0, pel_rgba8888, 0x12FF0000, 0xF800},
        // Same-layout copies keep or set what the tables say.
        {pel_rgba8888, 0, pel_rgbx8888, 0x00123456, 0xFF123456},
        {pel_rgbx5551, 0x0000, pel_rgba5551, 0xFFFF, 0x7FFF},
        {pel_rgbx4444, 0x0000, pel_rgba4444, 0xFFFF, 0x0FFF},
        {pel_rgba5551, 0, pel_rgbx5551, 0x0001, 0x8001},
        {pel_rgba4444, 0, pel_rgbx4444, 0x0001, 0xF001},
        {pel_rgbx4444, 0xF000, pel_rgbx4444, 0x0123, 0x0123},
        {pel_rgb565, 0, pel_rgbx5551, 0x7C00, 0xF800},
        {pel_rgbx4444, 0, pel_rgb565, 0xF81F, 0x0F0F},
    };
    for (const auto& c : cases)
        EXPECT_EQ(one(ctx().create_assign(), c.dst, c.before, c.src, c.source), c.expected)
            << c.dst << " <- " << c.src << " " << std::hex << c.source;
}

TEST(Assign, EveryPairConvertsByTheRuleAndKeepsXBits) {
    // Destinations start with ones in every bit; Rgbx destinations keep their x bits unless the
    // pair copies whole pixels.
    const std::uint32_t samples[] = {0x00000000, 0xFFFFFFFF, 0x80FF8040, 0x12345678, 0x7FC0A0E0};
    for (std::int32_t d : kEight)
        for (std::int32_t s : kEight)
            for (std::uint32_t raw : samples) {
                // Cuts the sample to the pixel's size, so that the expected value is computed from
                // the same bits the image holds. Four-byte formats need their own branch because
                // shifting a 32-bit one by 32 is undefined.
                const std::uint32_t src =
                    raw & (pixel_size(s) == 4 ? 0xFFFFFFFFu : (1u << (8 * pixel_size(s))) - 1);
                // With all destination bits set, an x bit that was cleared by mistake shows up at
                // once.
                const std::uint32_t before =
                    pixel_size(d) == 4 ? 0xFFFFFFFFu : (1u << (8 * pixel_size(d))) - 1;
                std::uint32_t expected;
                // These pairs copy the pixel whole, x or alpha bits included. Rgba5551 into
                // Rgbx5551 is not among them: there the x bit survives and just the colour is
                // taken.
                if (d == s || (d == pel_rgbx8888 && s == pel_rgba8888))
                    expected = src;
                else {
                    const std::uint32_t x_bits = d == pel_rgbx8888   ? 0xFF000000u
                                                 : d == pel_rgbx5551 ? 0x8000u
                                                 : d == pel_rgbx4444 ? 0xF000u
                                                                     : 0u;
                    // Or-ing the x bits in models "kept", which is valid only because the
                    // destination started with those bits set.
                    expected = convert_pixel(s, &src, d) | x_bits;
                }
                ASSERT_EQ(one(ctx().create_assign(), d, before, s, src), expected)
                    << d << " <- " << s << " " << std::hex << src;
            }
}

TEST(Assign, KeyedSourceSkipsPixelsEqualToTheKeyInTheComparedBits) {
    // The 16-bit key 0x7C1F differs from the pixel 0xFC1F in the top bit alone. That bit is x in
    // Rgbx5551, so the pixel matches and is skipped, but alpha in Rgba5551, so there it counts as
    // another colour and is copied.
    const std::uint32_t key32 = 0x11223344, key16 = 0x7C1F;
    // Rgbx8888: a difference in the x byte alone still matches.
    EXPECT_EQ(one(ctx().create_assign(), pel_rgba8888, 0xCAFEBABE, pel_rgbx8888, 0xFF223344, &key32),
              0xCAFEBABEu);
    // Rgba8888: a difference in alpha alone does not match.
    EXPECT_EQ(one(ctx().create_assign(), pel_rgba8888, 0xCAFEBABE, pel_rgba8888, 0x12223344, &key32),
              0x12223344u);
    // Rgbx5551: x bit ignored; Rgba5551: alpha bit compared.
    EXPECT_EQ(one(ctx().create_assign(), pel_rgb565, 0x1234, pel_rgbx5551, 0xFC1F, &key16), 0x1234u);
    EXPECT_EQ(one(ctx().create_assign(), pel_rgb565, 0x1234, pel_rgba5551, 0xFC1F, &key16), 0xF81Fu);
    // A skipped pixel keeps every bit of the destination, x bits included.
    EXPECT_EQ(one(ctx().create_assign(), pel_rgbx4444, 0xA123, pel_rgb565, 0x7C1F, &key16), 0xA123u);
    // The keyed body runs on the flag alone: a same-format Rgbx8888 copy with the key on still
    // copies non-matching pixels whole.
    EXPECT_EQ(one(ctx().create_assign(), pel_rgbx8888, 0, pel_rgbx8888, 0xAB000001, &key32), 0xAB000001u);
}

TEST(Assign, PaletteSourceWritesConvertedEntriesWhole) {
    Palette palette;
    const std::uint32_t entries[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    palette.set_entries(pel_rgbx8888, 3, entries);
    ImageRow source(4, 1, PelFmt(pel_index8, &palette));
    // The last index points well past the three entries that were set, to pin down what such an
    // index yields.
    const std::uint8_t indices[4] = {0, 1, 2, 200};
    std::memcpy(source.pixels, indices, 4);
    auto dest = make_image(pel_rgb565, 4, 1, {});
    dest->assign(0, 0, source);
    // Index 200 lies past the entries and reads the padding.
    EXPECT_EQ(values(*dest), (std::vector<std::uint32_t>{0xF800, 0x07E0, 0x001F, 0xFFFF}));
    // For an indexed source the key is compared with the index and not with the colour behind it,
    // so key 1 skips the second pixel and leaves its 9.
    source.set_color_key(1);
    auto keyed = make_image(pel_rgbx8888, 4, 1, {9, 9, 9, 9});
    keyed->assign(0, 0, source);
    EXPECT_EQ(values(*keyed), (std::vector<std::uint32_t>{0xFF0000, 9, 0x0000FF, 0xFFFFFFFF}));
}

TEST(Assign, EmptySourceRectangleAndSpareRowBytes) {
    auto source = make_image(pel_rgb888, 3, 2, {1, 2, 3, 4, 5, 6});
    PaddedImage dest(3, 2, pel_rgb888, 3);
    // Left equals right, so the rectangle has no columns although it spans one row. The
    // destination must still show its 0xEE filling afterwards.
    const Rect empty{1, 1, 1, 2};
    dest.assign(0, 0, *source, &empty);
    EXPECT_EQ(value_at(dest, 0, 0), 0xEEEEEEu);
    dest.assign(0, 0, *source);
    EXPECT_EQ(values(dest), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(dest.spare_untouched());
}

TEST(Assign, OverlappingCopyWithinOneImageReadsTheOriginal) {
    auto image = make_image(pel_rgb565, 4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // The 3 by 2 block moves one pixel right and down, so source and target overlap. A plain
    // top-down copy would overwrite the row 5, 6, 7 before reading it and end with 9, 5, 1, 2 in
    // the last row instead of 9, 5, 6, 7.
    const Rect r{0, 0, 3, 2};
    image->assign(1, 1, *image, &r);
    EXPECT_EQ(values(*image), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 1, 2, 3, 9, 5, 6, 7}));
}

// ---- draw -----------------------------------------------------------------------------------

TEST(Draw, WorkedValues) {
    // The products are cut to whole numbers separately before they are added: source times alpha
    // over 256, plus destination times 256 minus alpha over 256. White over white at 0x80 thus
    // gives 127 + 127 = 254, not 255. A four-bit alpha is widened first, so 8 counts as 136, and
    // the destination's own alpha or x bits stay as they were while blending.
    const PixelCase cases[] = {
        {pel_rgbx8888, 0x000000FF, pel_rgba8888, 0x80FF0000, 0x007F007F},
        {pel_rgba8888, 0xFFFFFFFF, pel_rgba8888, 0x80FFFFFF, 0xFFFEFEFE},
        {pel_rgba8888, 0x12345678, pel_rgba8888, 0x00FFFFFF, 0x12345678},
        {pel_rgb565, 0xFFFF, pel_rgba8888, 0x80000000, 0x7BEF},
        {pel_rgba5551, 0x801F, pel_rgba8888, 0x40FF0000, 0x9C17},
        {pel_rgb565, 0x001F, pel_rgba4444, 0x8F00, 0x800E},
        {pel_rgba4444, 0xF000, pel_rgba4444, 0x7F00, 0xF600},
        {pel_rgbx8888, 0xAB000000, pel_rgba5551, 0x83E0, 0xAB00FF00},
        // Opaque sources store what assign stores; transparent ones leave every bit.
        {pel_rgbx8888, 0x00000000, pel_rgba8888, 0xFF123456, 0xFF123456},
        {pel_rgbx8888, 0xAB000000, pel_rgba4444, 0xF123, 0xAB112233},
        {pel_rgba8888, 0x00000000, pel_rgba5551, 0xFC00, 0xFFFF0000},
        {pel_rgba5551, 0x1234, pel_rgba5551, 0x7FFF, 0x1234},
        {pel_rgb888, 0xFFFFFF, pel_rgba8888, 0x80FFFFFF, 0xFEFEFE},
        {pel_rgbx5551, 0xFFFF, pel_rgba4444, 0x8000, 0xB9CE},              // 0 over 31 at 136: 14; x kept
        {pel_rgba8888, 0x12000000, pel_rgba8888, 0x80FFFFFF, 0x127F7F7F},  // alpha never blended
    };
    for (const auto& c : cases) {
        EXPECT_EQ(one(ctx().create_draw(), c.dst, c.before, c.src, c.source), c.expected)
            << c.dst << " <- " << c.src << " " << std::hex << c.source;
    }
    // The per-pixel rule on its own.
    Rgb565 d;
    Rgb565::store(d.bytes, 0xFFFF);
    Rgba8888 s;
    Rgba8888::store(s.bytes, 0x80000000);
    // Calling the per-pixel rule directly, on the same values as one table row, separates an error
    // in the rule from one in dispatch or row walking.
    draw_pixel(d, &s);
    EXPECT_EQ(d.value(), 0x7BEFu);
}

TEST(Draw, SourcesWithoutAlphaDrawAsTheyAssign) {
    // Draw can differ from assign only through source alpha, so these formats must agree for every
    // destination. The shared sample is cut to each format's size, so the 16-bit sources see
    // 0x3C1E.
    for (std::int32_t d : kEight)
        for (std::int32_t s : {pel_rgb888, pel_rgbx8888, pel_rgb565, pel_rgbx5551, pel_rgbx4444})
            EXPECT_EQ(one(ctx().create_draw(), d, 0xA5A5A5A5 & 0xFFFF, s, 0x5A3C1E),
                      one(ctx().create_assign(), d, 0xA5A5A5A5 & 0xFFFF, s, 0x5A3C1E))
                << d << " <- " << s;
}

TEST(Draw, KeyIsTestedBeforeAlpha) {
    const std::uint32_t key = 0x80FF0000;
    // The pixel equals the key in full. Were alpha looked at first, it would be blended at 0x80
    // instead of being skipped.
    EXPECT_EQ(one(ctx().create_draw(), pel_rgba8888, 0x11111111, pel_rgba8888, 0x80FF0000, &key),
              0x11111111u);
    // Same colour as the key but another alpha, which an Rgba8888 comparison counts as different,
    // so the opaque pixel is stored.
    EXPECT_EQ(one(ctx().create_draw(), pel_rgba8888, 0x11111111, pel_rgba8888, 0xFFFF0000, &key),
              0xFFFF0000u);
    // This one does not match the key either; it leaves the destination alone because its alpha is
    // zero.
    EXPECT_EQ(one(ctx().create_draw(), pel_rgba8888, 0x11111111, pel_rgba8888, 0x00FF0000, &key),
              0x11111111u);
}

// ---- constant-alpha blend -------------------------------------------------------------------

struct AlphaCase {
    std::int32_t dst;
    std::uint32_t before;
    std::int32_t src;
    std::uint32_t source;
    // Weight of the source out of 256. The value 0 changes nothing, 255 has a special meaning for
    // many pairs, 256 takes the source colour in full and larger values act like 256.
    std::uint32_t alpha;
    std::uint32_t expected;
};

TEST(AlphaK, WorkedValues) {
    // At 255 most pairs here act as assign and bring the source's alpha along, while 256 is a true
    // blend that keeps the destination's: 0x99102030 over 0x44000000 gives 0x99102030 at 255 but
    // 0x44102030 at 256. Rgb565 onto itself still blends at 255, so white over black reaches just
    // 31 * 255 / 256 = 30 in red, hence 0xF7DE.
    const AlphaCase cases[] = {
        {pel_rgba8888, 0x80000000, pel_rgb565, 0xF800, 255, 0xFFFF0000},
        {pel_rgba5551, 0, pel_rgba8888, 0x80FF8040, 255, 0xFE08},
        {pel_rgba5551, 0, pel_rgba8888, 0x7FFF8040, 255, 0x7E08},
        {pel_rgbx4444, 0xFFFF, pel_rgba4444, 0x1234, 255, 0xF234},
        {pel_rgb888, 0xFFFFFF, pel_rgb888, 0xFFFFFF, 128, 0xFEFEFE},
        {pel_rgb888, 0x000000, pel_rgb888, 0x808080, 128, 0x404040},
        {pel_rgba8888, 0x80000000, pel_rgb565, 0xF800, 128, 0x807F0000},
        {pel_rgba5551, 0, pel_rgba8888, 0x80FF8040, 128, 0x3D04},
        {pel_rgbx8888, 0xFFFFFFFF, pel_rgba8888, 0x12345678, 254, 0xFF345678},
        {pel_rgbx8888, 0xFFFFFFFF, pel_rgba8888, 0x12345678, 255, 0x12345678},
        {pel_rgbx8888, 0xFF000000, pel_rgbx8888, 0x00FFFFFF, 255, 0xFFFEFEFE},
        {pel_rgb565, 0xFFFF, pel_rgb565, 0x0000, 1, 0xF7DE},
        {pel_rgb565, 0x0000, pel_rgb565, 0xFFFF, 1, 0x0000},
        {pel_rgb565, 0xFFFF, pel_rgb565, 0x0000, 128, 0x7BEF},
        {pel_rgb565, 0x0000, pel_rgb565, 0xFFFF, 128, 0x7BEF},
        {pel_rgb565, 0x0000, pel_rgb565, 0xFFFF, 255, 0xF7DE},
        {pel_rgb565, 0xFFFF, pel_rgb565, 0x0000, 255, 0x0000},
        {pel_rgb565, 0x0000, pel_rgb888, 0x808080, 256, 0x8410},
        {pel_rgba8888, 0x44000000, pel_rgba8888, 0x99102030, 256, 0x44102030},
        {pel_rgba8888, 0x44000000, pel_rgba8888, 0x99102030, 255, 0x99102030},
        {pel_rgba8888, 0x44000000, pel_rgba8888, 0x99102030, 1000, 0x44102030},  // above 256 counts as 256
    };
    for (const auto& c : cases)
        EXPECT_EQ(one(ctx().create_alpha_k(c.alpha), c.dst, c.before, c.src, c.source), c.expected)
            << c.dst << " <- " << c.src << " " << std::hex << c.source << " at " << std::dec << c.alpha;
}

TEST(AlphaK, AlphaZeroChangesNothingAnd255MatchesAssignOutsideTheSameLayoutPairs) {
    for (std::int32_t d : kEight)
        for (std::int32_t s : kEight) {
            // The patterns have mixed bits, so lost alpha, lost x bits or swapped channels would
            // change the result.
            const std::uint32_t before =
                0x9ABCDEF1 & (pixel_size(d) == 4 ? ~0u : (1u << (8 * pixel_size(d))) - 1);
            const std::uint32_t src =
                0x4D7E1F3A & (pixel_size(s) == 4 ? ~0u : (1u << (8 * pixel_size(s))) - 1);
            EXPECT_EQ(one(ctx().create_alpha_k(0), d, before, s, src), before) << d << " <- " << s;
            // These two same-format pairs have no shortcut at 255 and compute the weighted sum,
            // which can fall one short of the source. Comparing them with assign would fail.
            const bool blends_at_255 = d == s && (d == pel_rgbx8888 || d == pel_rgb565);
            if (!blends_at_255) {
                EXPECT_EQ(one(ctx().create_alpha_k(255), d, before, s, src),
                          one(ctx().create_assign(), d, before, s, src))
                    << d << " <- " << s;
            }
        }
}

TEST(AlphaK, KeyAndPaletteSources) {
    const std::uint32_t key = 0x00123456;
    EXPECT_EQ(one(ctx().create_alpha_k(128), pel_rgbx8888, 0x01020304, pel_rgbx8888, 0xFF123456, &key),
              0x01020304u);
    // The alpha differs from the key's, so the pixel is blended. At 256 the colour is replaced and
    // the destination's alpha of 0x01 stays.
    EXPECT_EQ(one(ctx().create_alpha_k(256), pel_rgba8888, 0x01020304, pel_rgba8888, 0xFF123456, &key),
              0x01123456u);

    Palette palette;
    const std::uint16_t entries[2] = {0x0000, 0xFFFF};
    palette.set_entries(pel_rgb565, 2, entries);
    ImageRow source(2, 1, PelFmt(pel_index8, &palette));
    source.pixels[0] = 0;
    source.pixels[1] = 1;
    // The blend compares the whole key, unlike the index copy, which looks at its low byte. With a
    // low-byte comparison, index 1 would be skipped.
    source.set_color_key(0x101);  // never matches an index
    auto dest = make_image(pel_rgb565, 2, 1, {0xFFFF, 0x0000});
    apply_binary(ctx().create_alpha_k(1), *dest, source);
    // The 5-6-5 palette pair rounds towards minus infinity like the 5-6-5 pair.
    EXPECT_EQ(values(*dest), (std::vector<std::uint32_t>{0xF7DE, 0x0000}));
    // This destination proves the point about the key: the second pixel turns white, whereas a
    // skipped one would have kept 0x55000000.
    auto dest32 = make_image(pel_rgba8888, 2, 1, {0x55000000, 0x55000000});
    apply_binary(ctx().create_alpha_k(255), *dest32, source);
    EXPECT_EQ(values(*dest32), (std::vector<std::uint32_t>{0xFF000000, 0xFFFFFFFF}));
}

// ---- fill -----------------------------------------------------------------------------------

TEST(Fill, StoresTheLowBytesOfTheValue) {
    struct Case {
        std::int32_t id;
        std::uint32_t value, expected;
    } cases[] = {
        {pel_rgb888, 0xAA123456, 0x123456},     {pel_rgb565, 0xFFFF1234, 0x1234},
        {pel_rgbx8888, 0xAB123456, 0xAB123456}, {pel_rgbx5551, 0x8001, 0x8001},
        {pel_rgba4444, 0x0000F00F, 0xF00F},
    };
    for (const auto& c : cases) {
        // The padded image starts with 0xEE in every byte, so pixels outside the rectangle and the
        // spare row bytes both reveal a fill that runs too far.
        PaddedImage image(3, 2, c.id, 3);
        const Rect r{1, 0, 3, 2};
        image.fill(c.value, &r);
        // Column 0 lies left of the rectangle. Looking at the low byte alone works for each pixel
        // size in the table.
        EXPECT_EQ(value_at(image, 0, 1) & 0xFF, 0xEEu);
        // Fill stores x bits as given, as 0x8001 for Rgbx5551 shows, where a converting assign
        // would keep the old ones.
        EXPECT_EQ(value_at(image, 2, 1), c.expected) << c.id;
        EXPECT_TRUE(image.spare_untouched());
    }
}

}  // namespace
}  // namespace ostra::g
