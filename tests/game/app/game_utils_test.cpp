// The game's GUI helpers: times, colours and the outline image.
#include "game/app/game_utils.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/graphics/MemoryImage.h"

namespace {

using namespace ostra::varnwick::gui;

TEST(GameUtils, TimesAndColours) {
    const struct {
        std::uint64_t ms;
        const char* text;
    } times[] = {{59999, "00:59"}, {3725000, "02:05"}, {3600000, "00:00"}, {0, "00:00"}, {61000, "01:01"}};
    for (const auto& t : times)
        EXPECT_EQ(format_time(t.ms), t.text) << t.ms;
    EXPECT_EQ(color_components(0x80FF0102u), (std::array<float, 4>{128, 255, 1, 2}));
    EXPECT_EQ(color_components(0xFFFFFFFFu), (std::array<float, 4>{255, 255, 255, 255}));
}

TEST(GameUtils, OutlineImage) {
    Lark::MemoryImage clear;
    clear.Create(3, 2);
    auto outline = make_outline_image(clear);
    ASSERT_EQ(outline->GetWidth(), 11);
    ASSERT_EQ(outline->GetHeight(), 10);
    const std::uint32_t* bits = outline->GetBits();
    for (int i = 0; i < 110; ++i)
        ASSERT_EQ(bits[i] >> 24, 0u) << i;

    Lark::MemoryImage dot;
    dot.Create(1, 1);
    dot.GetBits()[0] = 0xFFFFFFFFu;
    dot.BitsChanged();
    auto ring = make_outline_image(dot);
    const std::uint32_t* r = ring->GetBits();
    auto at = [&](int x, int y) { return r[y * 9 + x]; };
    EXPECT_EQ(at(4, 4) >> 24, 0u) << "the shape itself stays clear";
    EXPECT_EQ(at(5, 4), (15u << 24) | 0x00FF00u) << "next to the shape";
    EXPECT_EQ(at(8, 4), (255u << 24) | 0x00FF00u) << "four pixels away";
    EXPECT_EQ(at(8, 8) >> 24, 0u) << "beyond the radius";
}

}  // namespace
