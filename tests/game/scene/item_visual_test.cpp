// The items' green glow: a picture 8 pixels larger each way, transparent but for the fringe
// around the picture's fully opaque pixels.
#include "game/scene/item_visual.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "engine/graphics/MemoryImage.h"
#include "game/core/item_descriptor.h"
#include "tests/game/scene/scene_fixture.h"
#include "tests/support/captured_log.h"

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

// An item without its hit mask is clicked on its picture; the log names the mask that is missing,
// once however often the item's picture is made.
struct ItemVisualFiles : scene_test::SceneFixture {};

TEST_F(ItemVisualFiles, AMissingMaskIsLoggedOnceAndThePictureTakesTheClicks) {
    load_skins("");
    test_support::CapturedLog log(folder.path("run.log"));
    images["data/Gui/Items/lamp"] = scene_test::solid(20, 10, 0xFFFFFFFF);
    images["data/Gui/Items/cup"] = scene_test::solid(20, 10, 0xFFFFFFFF);
    images["data/Gui/Items/cup-mask"] = scene_test::solid(20, 10, 0xFF000000);
    for (const char* id : {"lamp", "cup"}) {
        SCOPED_TRACE(id);
        folder.write(std::string(id) + ".xml", std::string("<item id=\"") + id + "\"/>");
        ostra::varnwick::core::ItemDescriptor item;
        ASSERT_TRUE(item.load(folder.path(std::string(id) + ".xml")));
        for (int made = 0; made < 2; ++made)
            ASSERT_TRUE(ostra::varnwick::gui::load_item_visual(item));
    }
    const std::string text = log.text();
    // named with the extensions it is looked for under
    const std::string named =
        "data/Gui/Items/lamp-mask.{tga,jpg,gif,png,webp,wep,j2k,jp2} of the item lamp is missing";
    const std::size_t first = text.find(named);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(named, first + 1), std::string::npos) << "logged again:\n" << text;
    EXPECT_EQ(text.find("cup-mask"), std::string::npos) << text;
}

}  // namespace
