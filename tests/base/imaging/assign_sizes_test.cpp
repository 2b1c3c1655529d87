// Assigns between pixels of different sizes that have rows of their own (32-bit colour to 5-6-5
// and to 24-bit, 5-6-5 to 32-bit colour): every channel value checked against the channel
// tables, the destination's x byte kept, and rows of every length around the vector widths
// staying inside their rectangle.

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <vector>

#include "base/imaging/operations.h"
#include "base/imaging/pel_format.h"
#include "pixels.h"

namespace ostra::g {
namespace {

using test::make_image;
using test::PaddedImage;
using test::value_at;

struct Pair {
    const char* name;
    std::int32_t dst, src;
};

constexpr Pair kPairs[] = {
    {"rgb565 <- rgba8888", pel_rgb565, pel_rgba8888}, {"rgb565 <- rgbx8888", pel_rgb565, pel_rgbx8888},
    {"rgb888 <- rgba8888", pel_rgb888, pel_rgba8888}, {"rgb888 <- rgbx8888", pel_rgb888, pel_rgbx8888},
    {"rgba8888 <- rgb565", pel_rgba8888, pel_rgb565}, {"rgbx8888 <- rgb565", pel_rgbx8888, pel_rgb565},
};

// What the assign must store, written from the channel tables: 8-bit channels to 5-6-5 by the
// 8 -> 5 and 8 -> 6 tables, 5-6-5 to 8-bit channels by the 5 -> 8 and 6 -> 8 tables, opaque
// alpha, the x byte of the old destination pixel kept.
std::uint32_t expected(const Pair& p, std::uint32_t old, std::uint32_t s) {
    const std::uint32_t r8 = (s >> 16) & 0xFF, g8 = (s >> 8) & 0xFF, b8 = s & 0xFF;
    switch (p.dst) {
        case pel_rgb565:
            return (std::uint32_t(channel_table<8, 5>[r8]) << 11) |
                   (std::uint32_t(channel_table<8, 6>[g8]) << 5) | channel_table<8, 5>[b8];
        case pel_rgb888:
            return s & 0xFFFFFF;
        default: {
            const std::uint32_t colour = (std::uint32_t(channel_table<5, 8>[(s >> 11) & 31]) << 16) |
                                         (std::uint32_t(channel_table<6, 8>[(s >> 5) & 63]) << 8) |
                                         channel_table<5, 8>[s & 31];
            return colour | (p.dst == pel_rgba8888 ? 0xFF000000u : old & 0xFF000000u);
        }
    }
}

// Source pixel i: for a 32-bit source red runs through every value along the rows, green down
// the columns, blue and alpha mixed; a 16-bit source holds every value once.
std::uint32_t source_value(const Pair& p, std::uint32_t i) {
    if (pixel_size(p.src) == 2)
        return i & 0xFFFF;
    const std::uint32_t x = i % 256, y = (i / 256) % 256;
    return ((x ^ y) << 24) | (x << 16) | (y << 8) | ((x * 7 + y * 13) & 0xFF);
}

// An old destination value whose top byte takes many values.
std::uint32_t sized_before_value(std::uint32_t i) {
    return (i * 0x9E3779B1u) ^ (i >> 3);
}

TEST(AssignSizes, EveryChannelValueFollowsTheChannelTables) {
    for (const Pair& p : kPairs) {
        std::vector<std::uint32_t> source(65536), before(65536);
        const std::uint32_t value_mask =
            pixel_size(p.dst) == 4 ? 0xFFFFFFFFu : (1u << (8 * pixel_size(p.dst))) - 1;
        for (std::uint32_t i = 0; i < 65536; ++i) {
            source[i] = source_value(p, i);
            before[i] = sized_before_value(i) & value_mask;
        }
        auto src = make_image(p.src, 256, 256, source);
        auto dst = make_image(p.dst, 256, 256, before);
        dst->assign(0, 0, *src);
        int wrong = 0;
        std::ostringstream first;
        for (std::uint32_t i = 0; i < 65536; ++i) {
            const std::uint32_t want = expected(p, before[i], source[i]);
            const std::uint32_t got = value_at(*dst, std::int32_t(i % 256), std::int32_t(i / 256));
            if (got != want && wrong++ == 0)
                first << std::hex << "source 0x" << source[i] << " over 0x" << before[i] << ": 0x" << got
                      << ", want 0x" << want;
        }
        EXPECT_EQ(wrong, 0) << p.name << ", first " << first.str();
    }
}

TEST(AssignSizes, RowsOfEveryLengthStayInsideTheirRectangle) {
    // Every width up to past two of the widest vector steps, at an odd column of both images:
    // the rectangle changes, the pixels beside it and the spare bytes after each row do not.
    constexpr std::int32_t kRows = 3, kSourceWidth = 40;
    for (const Pair& p : kPairs) {
        std::vector<std::uint32_t> source;
        for (std::uint32_t i = 0; i < kSourceWidth * kRows; ++i)
            source.push_back(source_value(p, i * 0x1F3u + 5));
        auto src = make_image(p.src, kSourceWidth, kRows, source);
        const std::uint32_t untouched = pixel_size(p.dst) == 2   ? 0xEEEEu
                                        : pixel_size(p.dst) == 3 ? 0xEEEEEEu
                                                                 : 0xEEEEEEEEu;
        for (std::int32_t w = 1; w <= kSourceWidth - 3; ++w) {
            PaddedImage dst(w + 2, kRows, p.dst, 5);
            const Rect rect{3, 0, 3 + w, kRows};
            dst.assign(1, 0, *src, &rect);
            for (std::int32_t y = 0; y < kRows; ++y) {
                ASSERT_EQ(value_at(dst, 0, y), untouched) << p.name << " width " << w;
                ASSERT_EQ(value_at(dst, w + 1, y), untouched) << p.name << " width " << w;
                for (std::int32_t x = 0; x < w; ++x)
                    ASSERT_EQ(value_at(dst, x + 1, y),
                              expected(p, untouched, source[y * kSourceWidth + x + 3]))
                        << p.name << " width " << w << " at " << x << ", " << y;
            }
            ASSERT_TRUE(dst.spare_untouched()) << p.name << " width " << w;
        }
    }
}

}  // namespace
}  // namespace ostra::g
