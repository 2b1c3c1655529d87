// Assigns between the 16-bit formats: every source value of every pair, checked against a
// conversion written straight from the format table and the channel tables, plain and keyed,
// with destination x bits of both values and rows whose length is no multiple of a vector.

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "base/imaging/operations.h"
#include "base/imaging/pel_format.h"
#include "pixels.h"

namespace ostra::g {
namespace {

using test::make_image;
using test::PaddedImage;
using test::value_at;

// One channel: its width in bits and its lowest bit (width 0: the format has no such channel).
struct Field {
    int bits, shift;
};

// A 16-bit format as the format table gives it.
struct Layout16 {
    std::int32_t id;
    const char* name;
    Field red, green, blue, alpha;
    std::uint32_t x_mask;
};

constexpr Layout16 kLayouts[] = {
    {pel_rgb565, "rgb565", {5, 11}, {6, 5}, {5, 0}, {0, 0}, 0x0000},
    {pel_rgbx5551, "rgbx5551", {5, 10}, {5, 5}, {5, 0}, {0, 0}, 0x8000},
    {pel_rgba5551, "rgba5551", {5, 10}, {5, 5}, {5, 0}, {1, 15}, 0x0000},
    {pel_rgbx4444, "rgbx4444", {4, 8}, {4, 4}, {4, 0}, {0, 0}, 0xF000},
    {pel_rgba4444, "rgba4444", {4, 8}, {4, 4}, {4, 0}, {4, 12}, 0x0000},
};

// Entry v of the channel table from n to k bits (v itself when the widths are equal).
std::uint32_t table_entry(int n, int k, std::uint32_t v) {
    if (n == k)
        return v;
    switch (n * 10 + k) {
        case 14:
            return channel_table<1, 4>[v];
        case 41:
            return channel_table<4, 1>[v];
        case 45:
            return channel_table<4, 5>[v];
        case 46:
            return channel_table<4, 6>[v];
        case 54:
            return channel_table<5, 4>[v];
        case 56:
            return channel_table<5, 6>[v];
        case 64:
            return channel_table<6, 4>[v];
        case 65:
            return channel_table<6, 5>[v];
    }
    ADD_FAILURE() << "no table from " << n << " to " << k << " bits";
    return 0;
}

std::uint32_t move(const Field& from, const Field& to, std::uint32_t s) {
    return table_entry(from.bits, to.bits, (s >> from.shift) & ((1u << from.bits) - 1)) << to.shift;
}

// What assigning source pixel s over destination pixel old must store.
std::uint32_t expected_assign(const Layout16& d, const Layout16& s, std::uint32_t old, std::uint32_t sv) {
    if (d.id == s.id)
        return sv;
    std::uint32_t v = move(s.red, d.red, sv) | move(s.green, d.green, sv) | move(s.blue, d.blue, sv);
    if (d.alpha.bits)
        v |= s.alpha.bits ? move(s.alpha, d.alpha, sv) : ((1u << d.alpha.bits) - 1) << d.alpha.shift;
    return v | (old & d.x_mask);
}

// A destination value for pixel i whose x bits (and other bits) take both values across the image.
std::uint32_t before_value(std::uint32_t i) {
    return (i * 0x9E37u + (i >> 7) * 0x5A5Bu) & 0xFFFFu;
}

TEST(Assign16, EveryValueOfEveryPairFollowsTheChannelTables) {
    // A 256 x 256 source holds every 16-bit value once.
    std::vector<std::uint32_t> all(65536), before(65536);
    for (std::uint32_t i = 0; i < 65536; ++i) {
        all[i] = i;
        before[i] = before_value(i);
    }
    for (const Layout16& d : kLayouts)
        for (const Layout16& s : kLayouts)
            for (bool keyed : {false, true}) {
                auto source = make_image(s.id, 256, 256, all);
                // The key matches several values where the source has x bits.
                const std::uint32_t key = 0x1234 | s.x_mask;
                if (keyed)
                    source->set_color_key(key);
                auto dest = make_image(d.id, 256, 256, before);
                dest->assign(0, 0, *source);
                int wrong = 0;
                std::ostringstream first;
                for (std::uint32_t i = 0; i < 65536; ++i) {
                    const bool skipped = keyed && ((i ^ key) & ~s.x_mask & 0xFFFFu) == 0;
                    const std::uint32_t want = skipped ? before[i] : expected_assign(d, s, before[i], i);
                    const std::uint32_t got = value_at(*dest, std::int32_t(i % 256), std::int32_t(i / 256));
                    if (got != want && wrong++ == 0)
                        first << std::hex << "source 0x" << i << " over 0x" << before[i] << ": 0x" << got
                              << ", want 0x" << want;
                }
                EXPECT_EQ(wrong, 0) << d.name << " <- " << s.name << (keyed ? " keyed" : "") << ", first "
                                    << first.str();
            }
}

TEST(Assign16, ShortRowsAtOddOffsetsStayInsideTheirRectangle) {
    // Widths around a vector's eight pixels, at an odd column: only the rectangle changes, and
    // neither the pixels beside it nor the spare bytes after each row are touched.
    for (const Layout16& d : kLayouts)
        for (const Layout16& s : kLayouts)
            for (std::int32_t w : {1, 7, 8, 9, 17}) {
                std::vector<std::uint32_t> src_values;
                for (std::uint32_t i = 0; i < 20 * 3; ++i)
                    src_values.push_back((i * 0x3B1Fu + 0x0F0F) & 0xFFFFu);
                auto source = make_image(s.id, 20, 3, src_values);
                PaddedImage dest(w + 2, 3, d.id, 6);
                const Rect rect{1, 0, 1 + w, 3};
                dest.assign(1, 0, *source, &rect);
                for (std::int32_t y = 0; y < 3; ++y) {
                    EXPECT_EQ(value_at(dest, 0, y), 0xEEEEu);
                    EXPECT_EQ(value_at(dest, w + 1, y), 0xEEEEu);
                    for (std::int32_t x = 0; x < w; ++x)
                        ASSERT_EQ(value_at(dest, x + 1, y),
                                  expected_assign(d, s, 0xEEEE, src_values[y * 20 + x + 1]))
                            << d.name << " <- " << s.name << " width " << w << " at " << x << "," << y;
                }
                EXPECT_TRUE(dest.spare_untouched()) << d.name << " <- " << s.name << " width " << w;
            }
}

}  // namespace
}  // namespace ostra::g
