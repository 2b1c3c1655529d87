// Pixel formats, channel tables, the conversion rule, palettes and PelFmt.

#include <gtest/gtest.h>

#include <cmath>

#include "base/imaging/pel_format.h"

namespace ostra::g {
namespace {

// Recomputes each entry as v * (2^K - 1) / (2^N - 1) in double and rounds it with lround. For 5 to
// 8 bits, v = 3 gives 3 * 255 / 31 = 24.68, so 25. The divisor is odd, so an exact half cannot
// occur and the direction in which ties round does not matter. A failing ASSERT leaves only this
// helper, and the caller goes on with the next table.
template <int N, int K>
void expect_table_by_rule() {
    const double from_max = (1 << N) - 1, to_max = (1 << K) - 1;
    for (int v = 0; v < (1 << N); ++v)
        ASSERT_EQ((channel_table<N, K>)[v], std::lround(v * to_max / from_max))
            << N << "->" << K << " v=" << v;
}

TEST(ChannelTables, EveryEntryFollowsTheRoundingRule) {
    expect_table_by_rule<1, 4>();
    expect_table_by_rule<1, 8>();
    expect_table_by_rule<4, 1>();
    expect_table_by_rule<4, 5>();
    expect_table_by_rule<4, 6>();
    expect_table_by_rule<4, 8>();
    expect_table_by_rule<5, 4>();
    expect_table_by_rule<5, 6>();
    expect_table_by_rule<5, 8>();
    expect_table_by_rule<6, 4>();
    expect_table_by_rule<6, 5>();
    expect_table_by_rule<6, 8>();
    expect_table_by_rule<8, 1>();
    expect_table_by_rule<8, 4>();
    expect_table_by_rule<8, 5>();
    expect_table_by_rule<8, 6>();
}

// Entries on both sides of a rounding step, where shifts or repeated bits would give other
// results. For 8 to 5 bits, 4 * 31 / 255 = 0.49 gives 0 and 5 * 31 / 255 = 0.61 gives 1, while 5
// >> 3 is 0. For 6 to 8 bits, 11 * 255 / 63 = 44.5 and a little more gives 45, while repeating the
// top bits gives 44.
TEST(ChannelTables, TellingEntries) {
    EXPECT_EQ((channel_table<5, 8>)[3], 25);
    EXPECT_EQ((channel_table<8, 5>)[4], 0);
    EXPECT_EQ((channel_table<8, 5>)[5], 1);
    EXPECT_EQ((channel_table<6, 8>)[10], 40);
    EXPECT_EQ((channel_table<6, 8>)[11], 45);
    EXPECT_EQ((channel_table<8, 4>)[8], 0);
    EXPECT_EQ((channel_table<8, 4>)[9], 1);
    EXPECT_EQ((channel_table<8, 4>)[25], 1);
    EXPECT_EQ((channel_table<8, 4>)[26], 2);
    EXPECT_EQ((channel_table<8, 6>)[2], 0);
    EXPECT_EQ((channel_table<8, 6>)[3], 1);
    // 255 / 15 is exactly 17, so no rounding takes place here.
    for (int v = 0; v < 16; ++v)
        EXPECT_EQ((channel_table<4, 8>)[v], v * 17);
    // The step lies between 127 (0.498, down to 0) and 128 (0.502, up to 1), which makes the
    // rounded result equal to the top bit.
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ((channel_table<8, 1>)[v], v >> 7);
}

TEST(PixelSizes, TableAndOutOfRangeIds) {
    const std::int32_t expected[] = {4, 3, 4, 4, 2, 2, 2, 2, 2, 1, 2, 4, 2};
    for (int id = 0; id < 13; ++id)
        EXPECT_EQ(bytes_per_pixel[id], expected[id]);
    // Ids on either side of the table, -1 and 13, must give the fallback of 4 bytes and not read
    // outside it.
    EXPECT_EQ(pixel_size(-1), 4);
    EXPECT_EQ(pixel_size(13), 4);
}

struct Conversion {
    std::int32_t from;
    std::uint32_t value;
    std::int32_t to;
    std::uint32_t expected;
};

TEST(ConvertPixel, WorkedValues) {
    // Values are raw pixels in the low bits. In 0x0841 red is 1, green 2 and blue 1; through the 5
    // to 8 and 6 to 8 tables each becomes 8, hence 0x080808 under opaque alpha. A source without
    // alpha gives full alpha, and a target's x bits come out 0 unless source and target are both
    // Rgbx5551.
    const Conversion cases[] = {
        {pel_rgb565, 0x07E0, pel_rgba8888, 0xFF00FF00},
        {pel_rgb565, 0x0841, pel_rgba8888, 0xFF080808},
        {pel_rgb565, 0x001F, pel_rgba4444, 0xF00F},
        {pel_rgb565, 0xFFFF, pel_rgba8888, 0xFFFFFFFF},
        {pel_rgb565, 0x07E0, pel_rgbx8888, 0x0000FF00},    // green from bits 5-10
        {pel_rgbx5551, 0x03E0, pel_rgbx8888, 0x0000FF00},  // green from bits 5-9
        {pel_rgbx5551, 0x7FFF, pel_rgba8888, 0xFFFFFFFF},
        {pel_rgbx5551, 0xFFFF, pel_rgba8888, 0xFFFFFFFF},
        {pel_rgb565, 0xF800, pel_rgbx4444, 0x0F00},  // red into bits 8-11
        {pel_rgb565, 0x001F, pel_rgbx4444, 0x000F},  // blue into bits 0-3
        {pel_rgba5551, 0x7C00, pel_rgba4444, 0x0F00},
        {pel_rgba8888, 0x7F000000, pel_rgba5551, 0x0000},  // alpha 127 -> 0
        {pel_rgba8888, 0x80000000, pel_rgba5551, 0x8000},  // alpha 128 -> 1
        {pel_rgba4444, 0x8000, pel_rgba8888, 0x88000000},  // alpha 8 -> 136
        {pel_rgbx8888, 0x00007F00, pel_rgba5551, 0x81E0},  // green 127 -> 15
        {pel_rgbx8888, 0x00008000, pel_rgba5551, 0x8200},  // green 128 -> 16
        {pel_rgbx8888, 0xAB123456, pel_rgba8888, 0xFF123456},
        {pel_rgbx8888, 0xAB123456, pel_rgbx8888, 0x00123456},  // own format: x byte cleared
        {pel_rgbx5551, 0xFFFF, pel_rgbx5551, 0xFFFF},          // own format: unchanged
        {pel_rgba8888, 0xFF123456, pel_rgbx5551, 0x08CA},      // x bit comes out 0
        {pel_rgba8888, 0xFF123456, pel_rgbx4444, 0x0135},
        {pel_rgb888, 0x123456, pel_rgb888, 0x123456},
        {pel_rgba8888, 0x80FF8040, pel_rgb888, 0xFF8040},
    };
    for (const auto& c : cases) {
        // The free function takes the address of the pixel and the method takes its value; both
        // must give the same result.
        EXPECT_EQ(convert_pixel(c.from, &c.value, c.to), c.expected)
            << std::hex << c.value << " from " << c.from << " to " << c.to;
        EXPECT_EQ(PelFmt(c.from).convert(c.value, c.to), c.expected);
    }
}

TEST(ConvertPixel, FormatsWithoutChannelsGiveZero) {
    const std::uint32_t v = 0xFFFFFFFF;
    // 13 is one past the last format id and is tried as a target only.
    for (std::int32_t to : {0, 9, 10, 11, 12, 13})
        EXPECT_EQ(PelFmt(pel_rgba8888).convert(v, to), 0u) << to;
    for (std::int32_t from : {0, 9, 10, 11, 12})
        EXPECT_EQ(PelFmt(from).convert(v, pel_rgba8888), 0u) << from;
}

// Unlike convert_pixel, which returns a new value, store_pixel writes over an existing pixel and
// must merge with it. Only the colour bits change: 0xA000 under white becomes 0xAFFF, and white's
// zero alpha does not reach the x nibble.
TEST(StorePixel, KeepsTheDestinationsXBits) {
    Rgbx5551 d5;
    Rgbx5551::store(d5.bytes, 0x8000);
    Rgb565 black;
    Rgb565::store(black.bytes, 0);
    store_pixel(d5, &black);
    EXPECT_EQ(d5.value(), 0x8000u);

    Rgbx4444 d4;
    Rgbx4444::store(d4.bytes, 0xA000);
    Rgba8888 white;
    Rgba8888::store(white.bytes, 0x00FFFFFF);
    store_pixel(d4, &white);
    EXPECT_EQ(d4.value(), 0xAFFFu);

    // The last byte in memory is the top byte of the loaded value, so 0x5A must come back in bits
    // 24-31.
    std::uint8_t rgbx[4] = {0, 0, 0, 0x5A};
    Rgb565 green;
    Rgb565::store(green.bytes, 0x07E0);
    store_pixel(*reinterpret_cast<Rgbx8888*>(rgbx), &green);
    EXPECT_EQ(Rgbx8888::load(rgbx), 0x5A00FF00u);
}

// Packs the low bytes of each 32-bit entry at the format's pixel size, which relies on
// little-endian order. The packed buffer is gone on return, so the tests also depend on
// set_entries keeping its own copy.
Palette make_palette(std::int32_t fmt, const std::vector<std::uint32_t>& entries) {
    Palette p;
    std::vector<std::uint8_t> bytes(entries.size() * pixel_size(fmt));
    for (std::size_t i = 0; i < entries.size(); ++i)
        std::memcpy(bytes.data() + i * pixel_size(fmt), &entries[i], pixel_size(fmt));
    p.set_entries(fmt, std::uint32_t(entries.size()), bytes.data());
    return p;
}

TEST(PaletteNearest, Rules) {
    // An exact match wins even when an earlier entry is near.
    EXPECT_EQ(make_palette(pel_rgbx8888, {0x000001, 0x000000}).nearest(0x000000), 1u);
    // Equal distances keep the lower index.
    EXPECT_EQ(make_palette(pel_rgbx8888, {0x000010, 0x100000, 0x000010}).nearest(0x000000), 0u);
    // The squared distances are 4096, 256 and 256: the minimum is reached twice and the first of
    // the two wins.
    EXPECT_EQ(make_palette(pel_rgbx8888, {0x400000, 0x000010, 0x001000}).nearest(0x000000), 1u);
    // Empty palette.
    EXPECT_EQ(Palette().nearest(0x123456), 0u);
    // Alpha plays no part.
    EXPECT_EQ(make_palette(pel_rgba8888, {0xFF000000, 0x00FFFFFF}).nearest(0x00FFFFFF), 1u);
    // 5-6-5 entries: green read from bits 5-10.
    EXPECT_EQ(make_palette(pel_rgb565, {0xF800, 0x07E0}).nearest(0x0000FF00), 1u);
}

TEST(PaletteNearest, FarEntriesStillCompete) {
    // All entries at a squared distance of 10000 or more: the nearest one wins, not index 0.
    Palette p = make_palette(pel_rgbx8888, {0xFFFFFF, 0x0000FF, 0x000064});
    // The squared distances from black are 195075, 65025 and 10000, so index 2 is nearest.
    EXPECT_EQ(p.nearest(0x000000), 2u);
    // White is only 3 * 15 * 15 = 675 away from this colour.
    EXPECT_EQ(p.nearest(0xF0F0F0), 0u);
}

// The palette holds one conversion at a time. Asking again for the same format returns the same
// pointer, while another format replaces the conversion, so the test does not read through the
// first pointer after that.
TEST(PaletteConvertedTo, CachesPerFormatAndPadsToEveryIndex) {
    Palette p = make_palette(pel_rgb565, {0x07E0, 0xF800});
    const std::uint8_t* a = p.converted_to(pel_rgba8888);
    EXPECT_EQ(p.converted_to(pel_rgba8888), a);
    EXPECT_EQ(p.converted_format, pel_rgba8888);
    EXPECT_EQ(Rgba8888::load(a), 0xFF00FF00u);
    EXPECT_EQ(Rgba8888::load(a + 4), 0xFFFF0000u);
    EXPECT_EQ(Rgba8888::load(a + 255 * 4), 0xFFFFFFFFu);  // past the entries: 0xFF bytes
    const std::uint8_t* b = p.converted_to(pel_rgb888);
    EXPECT_EQ(p.converted_format, pel_rgb888);
    EXPECT_EQ(Rgb888::load(b + 3), 0xFF0000u);
    EXPECT_EQ(Rgb888::load(b + 200 * 3), 0xFFFFFFu);
    // Entries past the end read the same defined value everywhere.
    EXPECT_EQ(p.convert_entry(7, pel_rgb565), 0xFFFFu);
}

// The copy needs a buffer of its own, and its converted_format of 0 means that nothing is
// converted yet. Assigning an empty palette must leave a null entries pointer, not the old
// entries.
TEST(PaletteCopy, AssignmentCopiesEntriesAndForgetsTheConversion) {
    Palette a = make_palette(pel_rgb565, {0x1234, 0x5678});
    a.converted_to(pel_rgba8888);
    Palette b;
    b = a;
    EXPECT_EQ(b.count, 2u);
    EXPECT_EQ(b.converted_format, 0);
    EXPECT_NE(b.entries.get(), a.entries.get());
    EXPECT_EQ(b.convert_entry(1, pel_rgb565), 0x5678u);
    b = Palette();
    EXPECT_EQ(b.entries, nullptr);
}

TEST(PaletteEntryRgba, ByFormat) {
    std::uint8_t out[4] = {9, 9, 9, 9};
    make_palette(pel_rgba8888, {0x80112233}).entry_rgba(out, 0);
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{0x11, 0x22, 0x33, 0x80}));
    // A marker that shows whether the call writes the alpha byte: the Rgbx8888 entry leaves it at
    // 0x77, and the 5-6-5 entry then sets it to 0 with the other three.
    out[3] = 0x77;
    make_palette(pel_rgbx8888, {0x80112233}).entry_rgba(out, 0);
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{0x11, 0x22, 0x33, 0x77}));
    make_palette(pel_rgb565, {0xFFFF}).entry_rgba(out, 0);
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{0, 0, 0, 0}));
}

// A PelFmt built from a palette pointer only borrows it, but assignment gives the target its own
// copy. The inner scope destroys the source first, so the later reads show that the copy does not
// lean on it.
TEST(PelFmtCopy, OwnsASeparatePaletteAndSurvivesTheSource) {
    Palette borrowed = make_palette(pel_rgbx8888, {0x102030, 0x405060});
    PelFmt copy;
    {
        PelFmt source(pel_index8, &borrowed);
        EXPECT_EQ(source.owns_palette, 0u);
        copy = source;
    }
    ASSERT_NE(copy.palette, nullptr);
    EXPECT_NE(copy.palette, &borrowed);
    EXPECT_EQ(copy.owns_palette, 1u);
    EXPECT_EQ(copy.convert(1, pel_rgbx8888), 0x405060u);
    // The colour differs from entry 0 by 1 in blue, so the nearest index is returned without an
    // exact match.
    EXPECT_EQ(copy.from_argb(0x00102031), 0u);
    // Self-assignment through a reference: the palette must not be freed before it has been
    // copied.
    PelFmt& self = copy;
    copy = self;
    EXPECT_EQ(copy.convert(1, pel_rgbx8888), 0x405060u);
    // Taking over a format without a palette drops the owned one, and from_argb then packs
    // channels instead of searching entries: red 255 becomes 31, shifted to 0xF800.
    copy = PelFmt(pel_rgb565);
    EXPECT_EQ(copy.palette, nullptr);
    EXPECT_EQ(copy.from_argb(0xFFFF0000), 0xF800u);
}

}  // namespace
}  // namespace ostra::g
