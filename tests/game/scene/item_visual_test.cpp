// The items' green glow: a picture 8 pixels larger each way, transparent but for the fringe
// around the picture's fully opaque pixels.
#include "game/scene/item_visual.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "engine/graphics/MemoryImage.h"

namespace {

using ostra::varnwick::gui::make_glow_image;

TEST(ItemVisual, GlowImage) {
    Lark::MemoryImage clear;
    clear.Create(3, 2);
    auto none = make_glow_image(clear);
    ASSERT_EQ(none->GetWidth(), 11);
    ASSERT_EQ(none->GetHeight(), 10);
    const std::uint32_t* bits = none->GetBits();
    for (int i = 0; i < 110; ++i)
        ASSERT_EQ(bits[i] >> 24, 0u) << i;

    Lark::MemoryImage dot;
    dot.Create(1, 1);
    dot.GetBits()[0] = 0xFFFFFFFFu;
    dot.BitsChanged();
    auto ring = make_glow_image(dot);
    const std::uint32_t* r = ring->GetBits();
    auto at = [&](int x, int y) { return r[y * 9 + x]; };
    EXPECT_EQ(at(4, 4) >> 24, 0u) << "the shape itself stays clear";
    EXPECT_EQ(at(5, 4), (15u << 24) | 0x00FF00u) << "next to the shape";
    EXPECT_EQ(at(8, 4), (255u << 24) | 0x00FF00u) << "four pixels away";
    EXPECT_EQ(at(8, 8) >> 24, 0u) << "beyond the radius";
}

}  // namespace
