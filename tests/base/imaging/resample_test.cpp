// Colour collectors, samplers, the nearest-pixel and box-filter resamplers and the resized copy.

#include <gtest/gtest.h>

#include <optional>

#include "base/imaging/imaging_error.h"
#include "base/imaging/resample.h"
#include "pixels.h"

namespace ostra::g {
namespace {

using test::make_image;
using test::PaddedImage;
using test::value_at;
using test::values;

// ---- collectors -----------------------------------------------------------------------------

TEST(Collector, AveragesAreTruncatedAtEachChannelsWidth) {
    // The mean of 255 and 0 is 127.5 and is stored as 0x7F, so fractions are dropped and not
    // rounded.
    RGBCollector<Rgbx8888> c;
    c.add(0x00FF0000);
    c.add(0x00000000);
    EXPECT_EQ(c.average(), 0x007F0000u);

    RGBCollector<Rgb565> g;
    // Red is 31 and 1, green 63 and 0. The means are 16 and 31.5, and green is cut to 31 at its
    // own six-bit width rather than at eight bits.
    g.add(0x07E0 | 0xF800);
    g.add(0x0000 | 0x0800);
    EXPECT_EQ(g.average(), (31u << 5) | (16u << 11));

    RGBACollector<Rgba5551> a;
    // Two opaque pixels have a mean alpha of exactly 1, which is the only mean that survives
    // truncation to one bit.
    a.add(0x8000);
    a.add(0x8000);
    EXPECT_EQ(a.average() >> 15, 1u);
    // Starts a second average, since average() also empties the collector. The tiny transparent
    // share added next pulls the mean just below 1, so the alpha bit becomes 0.
    a.add(0x8000);
    a.add_linear(0x8000, 0x0000, 1);  // any weight of a transparent pixel
    EXPECT_EQ(a.average() >> 15, 0u);
}

TEST(Collector, BilinearWeights) {
    RGBCollector<Rgbx8888> c, d;
    // With both fractions zero the whole weight falls on the first pixel, and the result must
    // equal adding that pixel alone, whatever the other three hold.
    c.add_bilinear(0x000010, 0x0000FF, 0x0000FF, 0x0000FF, 0, 0);
    d.add(0x000010);
    EXPECT_EQ(c.average(), d.average());
    // The fraction counts in 65536ths. If average() had not emptied the collector, the earlier 16
    // would be mixed in and the result would be 135.
    c.add_bilinear(0x000000, 0x0000FF, 0x000000, 0x000000, 65535, 0);
    EXPECT_EQ(c.average(), 254u);  // 255 * 65535 / 65536, truncated
}

TEST(CollectorVoid, VoidPixelsGiveWayToTheirPartners) {
    const std::uint32_t key = 0x00FF00FF;
    RGBCollectorVoid<Rgbx8888> c(key);
    c.add_bilinear(key, 0x000064, 0x000000, 0x000000, 0, 0);  // top-left void: top-right at full weight
    EXPECT_EQ(c.average(), 0x64u);
    // The partner has a fraction of zero, yet it counts in full because the first pixel is void.
    c.add_linear(key, 0x000032, 0);
    EXPECT_EQ(c.average(), 0x32u);
    // With both pixels void nothing is added at all, so count stays 0. That is how a collector
    // tells an empty footprint from a black one.
    c.add_linear(key, key, 0x8000);
    EXPECT_EQ(c.count, 0u);
    c.add_bilinear(key, key, 0x000010, 0x000030, 0x8000, 0x1000);  // top row void: bottom row only
    EXPECT_EQ(c.average(), 0x20u);
    c.add_bilinear(key, key, key, key, 0x8000, 0x8000);
    EXPECT_EQ(c.count, 0u);
    // An empty collector returns the key, so a wholly void footprint stays void in the result.
    // Asking twice shows that this does not disturb its state.
    EXPECT_EQ(c.average(), key);
    EXPECT_EQ(c.average(), key);
    // Rgbx8888: the x byte takes no part in the comparison, and a void result keeps it.
    RGBCollectorVoid<Rgbx8888> x(0xAB123456);
    // The pixel matches despite its different x byte. The result carries the key's own 0xAB, so it
    // comes from the key and not from the pixel.
    x.add(0x00123456);
    EXPECT_EQ(x.average(), 0xAB123456u);
    // Rgba8888: alpha does.
    RGBACollectorVoid<Rgba8888> alpha(0xFF123456);
    alpha.add(0x80123456);
    EXPECT_EQ(alpha.average(), 0x80123456u);
}

TEST(Samplers, WrappingPartners) {
    // One row 10, 20, 30: at column 2 the wrapping partner is column 0, the other is the next.
    const std::uint32_t row[3] = {10, 20, 30};
    const auto* src = reinterpret_cast<const std::uint8_t*>(row);
    RGBCollector<Rgbx8888> c;
    // Positions are 16.16 fixed point, so this is column 2.5. With horizontal wrap its neighbour
    // is column 0, giving (30 + 10) / 2 = 20.
    sample_bilinear<RGBCollector<Rgbx8888>, true, false>(src, 12, 3, 1, (2 << 16) | 0x8000, 0, c);
    EXPECT_EQ(c.average(), 20u);
    sample_bilinear<RGBCollector<Rgbx8888>, true, false>(src, 12, 3, 1, (1 << 16) | 0x8000, 0, c);
    EXPECT_EQ(c.average(), 25u);
    // Without wrap the last column is its own partner: nothing is read past the row.
    sample_linear_x<RGBCollector<Rgbx8888>, false, false>(src, 12, 3, 1, (2 << 16) | 0x8000, 0, c);
    EXPECT_EQ(c.average(), 30u);
}

// ---- box resampling -------------------------------------------------------------------------

constexpr std::uint32_t kKey = 0x00FF00FF;  // magenta, never a grey
// Stands for a key pixel in the lists of greys below; being negative, it cannot clash with a grey
// level.
constexpr int kVoid = -1;

// A grey Rgbx8888 image (each value in every colour byte; kVoid is the key pixel).
std::unique_ptr<ImageRow> grey(int w, int h, const std::vector<int>& v) {
    // Multiplying by 0x010101 repeats the grey in the three colour bytes and leaves the x byte
    // zero.
    std::vector<std::uint32_t> px;
    for (int g : v)
        px.push_back(g == kVoid ? kKey : std::uint32_t(g) * 0x010101u);
    return make_image(pel_rgbx8888, w, h, px);
}

// The reverse of grey(). It reads one colour byte per pixel, so the expected lists stay short; a
// pixel equal to the key in all its bits becomes kVoid.
std::vector<int> grey_values(const ImageRow& image) {
    std::vector<int> out;
    for (std::uint32_t p : values(image))
        out.push_back(p == kKey ? kVoid : int(p & 0xFF));
    return out;
}

// Resamples through the dispatcher (the exact path runs at equal sizes too).
std::vector<int> box(const ImageRow& source, int w, int h, int filter, bool keyed = false) {
    // Calls the resampler directly because copy_resized() treats an equal size as a plain copy,
    // which would bypass the filter under test.
    ImageRow dest(w, h, source.format);
    // Both locks must be filled by lock() before resampling, since the resampler reaches the
    // pixels through them. The casts are needed because lock() is not const; the source is locked
    // for reading.
    Image::Lock dl(&dest, Image::kWriteOnly), sl(const_cast<ImageRow*>(&source), Image::kReadOnly);
    dest.lock(dl, nullptr, Image::kWriteOnly);
    const_cast<ImageRow&>(source).lock(sl, nullptr, Image::kReadOnly);
    // The key is passed either way, but the template argument decides whether it is honoured.
    // Without it, a key-coloured pixel is averaged like any other colour.
    if (keyed)
        resample<true>(w, h, filter, dl, sl, kKey, source.format, source);
    else
        resample<false>(w, h, filter, dl, sl, kKey, source.format, source);
    return grey_values(dest);
}

constexpr int kBoxKinds[] = {box_clamp, box_wrap_horizontal, box_wrap_vertical, box_wrap_both};

TEST(BoxResample, ExactPath) {
    // At equal sizes each footprint is one pixel, so the void one stays void and does not bleed
    // into its neighbours, whichever edge rule applies.
    auto same = grey(3, 3, {1, 2, 3, 4, kVoid, 6, 7, 8, 9});
    for (int kind : kBoxKinds)
        EXPECT_EQ(box(*same, 3, 3, kind, true), (std::vector<int>{1, 2, 3, 4, kVoid, 6, 7, 8, 9})) << kind;
    // Void pixels leave both the sum and the divisor: the first block is (16 + 32 + 64) / 3 = 37.
    // The second block is entirely void and stays so.
    auto quad = grey(4, 4, {16, 32, kVoid, kVoid, 64, kVoid, kVoid, kVoid, 1, 2, 3, 4, 5, 6, 7, 9});
    EXPECT_EQ(box(*quad, 2, 2, box_clamp, true), (std::vector<int>{37, kVoid, 3, 5}));
    auto rows = grey(6, 2, {0, 10, 20, 30, 40, 50, 0, 10, 20, 30, 40, 50});
    EXPECT_EQ(box(*rows, 1, 1, box_clamp), (std::vector<int>{25}));
    EXPECT_EQ(box(*rows, 1, 2, box_clamp), (std::vector<int>{25, 25}));
}

TEST(BoxResample, GrowingByEdgeRule) {
    // When growing, a wrapping axis steps through the full width, 4 / 5 = 0.8, and a clamped one
    // through the width less one, 3 / 5 = 0.6. Each footprint averages an interpolated sample at
    // its start with the whole columns that begin inside it. Clamped column 1 covers 0.6 to 1.2,
    // so it averages 30 and 50; the fixed-point step is slightly short, which turns 40 into 39.
    auto wide = grey(4, 2, {0, 50, 100, 150, 0, 50, 100, 150});
    const std::vector<int> clamped{0, 39, 59, 94, 119}, wrapped{0, 44, 89, 134, 120};
    auto twice = [](std::vector<int> r) {
        r.insert(r.end(), r.begin(), r.end());
        return r;
    };
    // The height does not change the result here because both source rows are alike, so just the
    // horizontal rule separates the four kinds.
    EXPECT_EQ(box(*wide, 5, 2, box_clamp), twice(clamped));
    EXPECT_EQ(box(*wide, 5, 2, box_wrap_vertical), twice(clamped));
    EXPECT_EQ(box(*wide, 5, 2, box_wrap_horizontal), twice(wrapped));
    EXPECT_EQ(box(*wide, 5, 2, box_wrap_both), twice(wrapped));

    // Both axes grow by two, so the steps are 0.25 clamped and 0.5 wrapped. Giving the pixels
    // unequal values in both directions lets each of the four kinds produce its own table.
    auto square = grey(2, 2, {0, 100, 200, 40});
    EXPECT_EQ(box(*square, 4, 4, box_clamp),
              (std::vector<int>{0, 25, 50, 75, 50, 58, 67, 76, 100, 92, 85, 77, 150, 126, 102, 78}));
    EXPECT_EQ(box(*square, 4, 4, box_wrap_horizontal),
              (std::vector<int>{0, 50, 100, 50, 50, 67, 85, 67, 100, 85, 70, 85, 150, 102, 55, 102}));
    EXPECT_EQ(box(*square, 4, 4, box_wrap_vertical),
              (std::vector<int>{0, 25, 50, 75, 100, 92, 85, 77, 200, 160, 120, 80, 100, 92, 85, 77}));
    EXPECT_EQ(box(*square, 4, 4, box_wrap_both),
              (std::vector<int>{0, 50, 100, 50, 100, 85, 70, 85, 200, 120, 40, 120, 100, 85, 70, 85}));
}

TEST(BoxResample, UnchangedWidthIsStillResampledWithoutWrap) {
    std::vector<int> v;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            v.push_back(30 * x + 7 * y);
    // Growing just the height still sends the width through the clamped rule with a step of 2 / 3.
    // Column 1 averages 20 and 30, which ends as 24, while a wrapping axis has a step of 1 and
    // reproduces 0, 30, 60.
    auto image = grey(3, 3, v);
    for (int kind : {box_clamp, box_wrap_vertical}) {
        auto out = box(*image, 3, 5, kind);
        EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + 3), (std::vector<int>{0, 24, 39})) << kind;
    }
    for (int kind : {box_wrap_horizontal, box_wrap_both}) {
        auto out = box(*image, 3, 5, kind);
        EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + 3), (std::vector<int>{0, 30, 60})) << kind;
    }
    // Takes the first column of all five rows. The last row starts at 2.4, between row 2 and the
    // wrapped row 0: 14 * 0.6 = 8.4, cut to 8.
    auto both = box(*image, 3, 5, box_wrap_both);
    EXPECT_EQ((std::vector<int>{both[0], both[3], both[6], both[9], both[12]}),
              (std::vector<int>{0, 5, 8, 13, 8}));
}

TEST(BoxResample, SourceOnePixelWideOrHigh) {
    auto column = grey(1, 2, {100, 200});
    // Vertical wrap gives a step of 1, so the rows come through unchanged. Without it the step is
    // 1 / 2, and the second row lies halfway between 100 and 200.
    EXPECT_EQ(box(*column, 3, 2, box_wrap_both), (std::vector<int>{100, 100, 100, 200, 200, 200}));
    EXPECT_EQ(box(*column, 3, 2, box_wrap_horizontal), (std::vector<int>{100, 100, 100, 150, 150, 150}));
    // Without wrap the edge pixel is its own partner; nothing is read outside the source.
    EXPECT_EQ(box(*column, 3, 2, box_clamp), (std::vector<int>{100, 100, 100, 150, 150, 150}));
    // The middle row averages the sample at 2 / 3, about 166.7, with the whole row 200, giving
    // 183. The last one blends 200 back towards the wrapped 100.
    EXPECT_EQ(box(*column, 2, 3, box_wrap_vertical), (std::vector<int>{100, 100, 183, 183, 166, 166}));
    auto row = grey(4, 1, {10, 20, 30, 40});
    EXPECT_EQ(box(*row, 2, 1, box_clamp), (std::vector<int>{15, 35}));
    const auto two_rows = box(*row, 3, 2, box_clamp);  // every sample lies on row 0
    EXPECT_EQ(std::vector<int>(two_rows.begin(), two_rows.begin() + 3),
              std::vector<int>(two_rows.begin() + 3, two_rows.end()));
}

TEST(BoxResample, KeyedFootprints) {
    // A single void pixel among equal greys must vanish when growing, because its weight passes to
    // its partners. Any trace of it would show as a value other than 100.
    auto grow = grey(2, 2, {kVoid, 100, 100, 100});
    for (int kind : kBoxKinds)
        EXPECT_EQ(box(*grow, 3, 3, kind, true), std::vector<int>(9, 100)) << kind;
    auto shrink = grey(4, 2, {kVoid, kVoid, 40, 80, kVoid, kVoid, 40, 80});
    EXPECT_EQ(box(*shrink, 2, 1, box_clamp, true), (std::vector<int>{kVoid, 60}));
    // Each footprint is 4 / 3 wide. The middle one starts between a void column and the 40, so
    // that sample counts as 40. The last averages about 66.7 and 80 to 73.
    EXPECT_EQ(box(*shrink, 3, 1, box_clamp, true), (std::vector<int>{kVoid, 40, 73}));
}

TEST(BoxResample, SpareDestinationBytesStayUntouched) {
    auto source = grey(5, 3, std::vector<int>(15, 90));
    // Five spare bytes after three 4-byte pixels make a pitch of 17, so the second row does not
    // begin at a multiple of four. Rows must be stepped by the pitch and not by the width.
    PaddedImage dest(3, 2, pel_rgbx8888, 5);
    Image::Lock dl(&dest, Image::kWriteOnly), sl(source.get(), Image::kReadOnly);
    dest.lock(dl, nullptr, Image::kWriteOnly);
    source->lock(sl, nullptr, Image::kReadOnly);
    resample_box<RGBCollector<Rgbx8888>, false, false>(dl.pixels, dl.pitch, 3, 2, sl.pixels, sl.pitch, 5, 3,
                                                       0);
    EXPECT_TRUE(dest.spare_untouched());
    EXPECT_EQ(value_at(dest, 2, 1), 0x5A5A5Au);
}

// ---- nearest --------------------------------------------------------------------------------

std::vector<std::uint32_t> nearest_row(int sw, int dw) {
    // Each source pixel holds its own column number, so the result lists directly which columns
    // were picked.
    std::vector<std::uint16_t> src(sw);
    for (int i = 0; i < sw; ++i)
        src[i] = std::uint16_t(i);
    // Two guard pixels follow the row, and the pitch passed below includes them; they must still
    // hold 0xEEEE afterwards.
    std::vector<std::uint16_t> dst(dw + 2, 0xEEEE);
    resample_nearest<2>(reinterpret_cast<std::uint8_t*>(dst.data()), (dw + 2) * 2, dw, 1,
                        reinterpret_cast<const std::uint8_t*>(src.data()), sw * 2, sw, 1);
    EXPECT_EQ(dst[dw], 0xEEEE);
    EXPECT_EQ(dst[dw + 1], 0xEEEE);
    return std::vector<std::uint32_t>(dst.begin(), dst.begin() + dw);
}

// The picked column is the whole part of (i + 0.5) times source width over destination width. From
// 3 to 2 that is 0.75 and 2.25, hence columns 0 and 2; halving gives the odd columns.
TEST(NearestResample, PicksThePixelUnderTheFootprintsCentre) {
    EXPECT_EQ(nearest_row(4, 4), (std::vector<std::uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(nearest_row(8, 4), (std::vector<std::uint32_t>{1, 3, 5, 7}));
    EXPECT_EQ(nearest_row(3, 6), (std::vector<std::uint32_t>{0, 0, 1, 1, 2, 2}));
    EXPECT_EQ(nearest_row(3, 2), (std::vector<std::uint32_t>{0, 2}));
    // Rows as columns: halving takes row 2r + 1.
    std::uint8_t src[4] = {10, 11, 12, 13}, dst[2] = {};
    // One-byte pixels with a pitch of 1 turn the array into a single column, so the same picking
    // rule is checked vertically.
    resample_nearest<1>(dst, 1, 1, 2, src, 1, 1, 4);
    EXPECT_EQ(dst[0], 11);
    EXPECT_EQ(dst[1], 13);
}

// ---- copy_resized ---------------------------------------------------------------------------

TEST(CopyResized, SameSizeCopiesPixelsFormatAndKey) {
    auto source = make_image(pel_rgb565, 3, 2, {1, 0xF81F, 3, 4, 5, 0xF81F});
    ImageRow dest(1, 1, PelFmt(pel_rgba8888));
    // This old key must not outlive the copy: the source has none, and key_on is expected to be 0
    // afterwards.
    dest.set_color_key(7);
    dest.copy_resized(*source, 3, 2, box_clamp);
    EXPECT_EQ(dest.format.id, pel_rgb565);
    EXPECT_EQ(values(dest), values(*source));
    EXPECT_EQ(dest.key_on, 0u);

    source->set_color_key(0xF81F);
    ImageRow keyed(1, 1, PelFmt(pel_rgb565));
    // Nearest and box kinds behave alike at equal size, and key pixels are copied as they are. The
    // destination takes over the key together with its converted colour.
    keyed.copy_resized(*source, 3, 2, nearest);
    EXPECT_EQ(values(keyed), values(*source));
    EXPECT_EQ(keyed.key_on, 1u);
    EXPECT_EQ(keyed.key, 0xF81Fu);
    EXPECT_EQ(keyed.key_color, source->key_color);

    // An indexed image goes through the same plain copy under a box kind, with the key kept as an
    // index.
    auto indices = make_image(pel_index8, 2, 2, {3, 9, 9, 3});
    indices->set_color_key(9);
    ImageRow indexed;
    indexed.copy_resized(*indices, 2, 2, box_wrap_both);
    EXPECT_EQ(values(indexed), (std::vector<std::uint32_t>{3, 9, 9, 3}));
    EXPECT_EQ(indexed.key, 9u);

    // A surface-like destination keeps its key state when the source has no key.
    test::SurfaceImage surface(1, 1, pel_rgb565, 0);
    // The class overrides free_pixels(), and here the old key is still on after the copy, in
    // contrast to the plain image above.
    surface.set_color_key(0x1234);
    auto unkeyed = make_image(pel_rgb565, 2, 1, {1, 2});
    surface.copy_resized(*unkeyed, 2, 1, box_clamp);
    EXPECT_EQ(surface.key_on, 1u);
    EXPECT_EQ(values(surface), (std::vector<std::uint32_t>{1, 2}));

    // The same size from itself: nothing changes.
    source->copy_resized(*source, 3, 2, 99);
    EXPECT_EQ(source->format.id, pel_rgb565);
    EXPECT_EQ(source->key_on, 1u);
}

TEST(CopyResized, ResamplingIntoItselfMatchesASeparateCopy) {
    auto a = grey(4, 4, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150});
    auto b = grey(4, 4, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150});
    // The key colour is not a grey, so keyed and plain filtering must give equal pixels, and the
    // two images stay comparable.
    a->set_color_key(kKey);
    ImageRow separate;
    separate.copy_resized(*b, 3, 5, box_wrap_both);
    // Source and destination are the same object, so the old pixels must remain readable until the
    // new ones are finished.
    a->copy_resized(*a, 3, 5, box_wrap_both);
    EXPECT_EQ(values(*a), values(separate));
    // Resampling into itself leaves the key off, so a caller who still needs it has to set it
    // again.
    EXPECT_EQ(a->key_on, 0u);
}

TEST(CopyResized, WorkedShrinksAndEnlargements) {
    // Three of the first block's four pixels have full green: 63 * 3 / 4 = 47.25, stored as 47. An
    // exact halving does not depend on the edge rule, so all kinds agree.
    auto green =
        make_image(pel_rgb565, 4, 4, {0x07E0, 0x07E0, 0, 0, 0x07E0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    for (int kind : kBoxKinds) {
        ImageRow out;
        out.copy_resized(*green, 2, 2, kind);
        EXPECT_EQ(values(out), (std::vector<std::uint32_t>{47u << 5, 0, 0, 0})) << kind;
    }
    std::vector<int> cols;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            cols.push_back(40 * x);
    ImageRow five;
    // Each footprint is 2.5 columns wide. The first averages 0, 40 and 80 to 40; the second starts
    // at 2.5 and averages 100, 120 and 160 to 126.
    five.copy_resized(*grey(5, 5, cols), 2, 2, box_clamp);
    EXPECT_EQ(grey_values(five), (std::vector<int>{40, 126, 40, 126}));
    auto two = grey(2, 2, {0, 200, 0, 200});
    ImageRow clamped, wrapped;
    clamped.copy_resized(*two, 4, 4, box_clamp);
    wrapped.copy_resized(*two, 4, 4, box_wrap_both);
    const auto c = grey_values(clamped), w = grey_values(wrapped);
    EXPECT_EQ(std::vector<int>(c.begin(), c.begin() + 4), (std::vector<int>{0, 50, 100, 150}));
    EXPECT_EQ(std::vector<int>(w.begin(), w.begin() + 4), (std::vector<int>{0, 100, 200, 100}));
    // Rgba5551: one transparent pixel in a block makes the result transparent.
    ImageRow mask;
    mask.copy_resized(*make_image(pel_rgba5551, 2, 2, {0xFFFF, 0xFFFF, 0xFFFF, 0x7FFF}), 1, 1, box_clamp);
    EXPECT_EQ(value_at(mask, 0, 0) >> 15, 0u);
}

TEST(CopyResized, NearestAndIndexedCopyBytesUnchanged) {
    auto source = make_image(pel_rgba8888, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    source->set_color_key(2);
    ImageRow out;
    // Footprint centres fall on columns 1 and 3 of row 1, which hold 6 and 8. The bytes are moved
    // and not averaged, so alpha stays as it was.
    out.copy_resized(*source, 2, 1, nearest);
    EXPECT_EQ(values(out), (std::vector<std::uint32_t>{6, 8}));
    auto indices = make_image(pel_index8, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    for (int kind : kBoxKinds) {
        ImageRow small;
        // A mean of two indices would point at an unrelated palette entry, so the box kinds pick
        // the same pixels as nearest for indexed images.
        small.copy_resized(*indices, 2, 1, kind);
        EXPECT_EQ(values(small), (std::vector<std::uint32_t>{6, 8})) << kind;
    }
}

TEST(CopyResized, KeyedRgba8888KeyIsVoidUnderEveryKind) {
    const std::uint32_t key = 0x40FF00FF;  // alpha below 0xFF
    // Three of the four pixels are void, so the result must be the remaining black alone, with
    // full alpha. A plain average would let the key's colour and lower alpha leak in.
    auto source = make_image(pel_rgba8888, 2, 2, {key, key, key, 0xFF000000});
    source->set_color_key(key);
    for (int kind : kBoxKinds) {
        ImageRow out;
        out.copy_resized(*source, 1, 1, kind);
        EXPECT_EQ(value_at(out, 0, 0), 0xFF000000u) << kind;
    }
}

TEST(CopyResized, RefusesWhatItCannotDoBeforeChangingTheDestination) {
    auto source = make_image(pel_rgb565, 4, 4, {});
    ImageRow dest(3, 3, PelFmt(pel_rgba8888));
    dest.fill(0x12345678);
    const auto before = values(dest);
    // Filter kinds outside 0..4 are not refused: they only reformat (copy_resized_filter_test).
    auto f11 = make_image(pel_format_11, 4, 4, {});
    // The format is refused even though the requested size is valid.
    EXPECT_THROW(dest.copy_resized(*f11, 2, 2, box_clamp), ImagingError);
    // Zero, a negative size and 32768 are each rejected. The checks below run after all the
    // failures, so they show that size, format and pixels all survived.
    for (auto [w, h] : {std::pair{0, 2}, {2, -1}, {32768, 1}})
        EXPECT_THROW(dest.copy_resized(*source, w, h, box_clamp), ImagingError);
    EXPECT_EQ(dest.width, 3);
    EXPECT_EQ(dest.format.id, pel_rgba8888);
    EXPECT_EQ(values(dest), before);
}

TEST(CopyResized, MipChainsUnderEveryKindAndFormat) {
    // Every format, every filter kind, keyed and plain, from 256 x 64 down to 1 x 1.
    for (std::int32_t id = pel_rgb888; id <= pel_index8; ++id)
        for (int kind = nearest; kind <= box_wrap_both; ++kind)
            for (bool keyed : {false, true}) {
                // The cast keeps the low 32 bits of the product, which scatters the values over
                // all channels without needing a random source.
                std::vector<std::uint32_t> v(256 * 64);
                for (std::size_t i = 0; i < v.size(); ++i)
                    v[i] = std::uint32_t(i * 2654435761u);
                std::unique_ptr<ImageRow> level = make_image(id, 256, 64, v);
                if (keyed)
                    level->set_color_key(v[7]);
                int w = 256, h = 64;
                while (w > 1 || h > 1) {
                    // Each side stops at 1, so from 256 x 64 the height gets there after six steps
                    // and the width goes on alone for two more.
                    w = std::max(w / 2, 1);
                    h = std::max(h / 2, 1);
                    auto next = std::make_unique<ImageRow>();
                    next->copy_resized(*level, w, h, kind);
                    ASSERT_EQ(next->width, w);
                    ASSERT_EQ(next->height, h);
                    ASSERT_EQ(next->format.id, id);
                    // The next level is built from this one and not from the full image, so every
                    // step has a different source size. The old level is freed only after it has
                    // been read.
                    level = std::move(next);
                    // The key is set anew on each level, cut to the pixel's size, so that keyed
                    // filtering runs all the way down to 1 x 1.
                    if (keyed)
                        level->set_color_key(v[7] &
                                             (pixel_size(id) == 4 ? ~0u : (1u << 8 * pixel_size(id)) - 1));
                }
            }
}

}  // namespace
}  // namespace ostra::g
