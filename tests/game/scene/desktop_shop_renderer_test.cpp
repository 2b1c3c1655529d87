// The shop's items: newest on top, drawn by depth, the hovered one last with its glow.
#include "game/scene/desktop_shop_renderer.h"

#include <gtest/gtest.h>

#include "engine/graphics/Graphics.h"
#include "game/logic/items.h"
#include "game/scene/item_visual.h"
#include "tests/game/scene/scene_fixture.h"

namespace {

using namespace ostra::varnwick::gui;
using ostra::varnwick::logic::Item;
using ostra::varnwick::logic::ItemHolder;
using ostra::varnwick::logic::ItemPtr;
using ostra::varnwick::logic::Point2f;

// 'r', 'g' or 'b' for a pixel that is clearly that colour (blits onto a cleared image round), else
// '.'.
char colour(std::uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    if (r > 240 && g < 16 && b < 16)
        return 'r';
    if (g > 240 && r < 16 && b < 16)
        return 'g';
    if (b > 240 && r < 16 && g < 16)
        return 'b';
    return '.';
}

ItemPtr item(const std::string& id, std::uint32_t color, int depth, Point2f at) {
    auto i = std::make_shared<Item>(id);
    auto visual = std::make_shared<ItemVisualProperty>();
    visual->set_depth(depth);
    visual->set_picture(scene_test::solid(4, 4, color));
    i->set_property(visual);
    i->set_position(at);
    return i;
}

TEST(DesktopShopRenderer, NewItemsAreHandedOnTopInListOrder) {
    ItemHolder shop;
    shop.items().add(item("a", 0xFFFF0000, 0, {0, 0}));
    std::vector<std::string> raised;
    DesktopShopRenderer r(shop, [&](const std::vector<ItemPtr>& items) {
        for (const ItemPtr& i : items)
            raised.push_back(i->id());
    });
    EXPECT_EQ(r.layer(), 20);
    r.update(0.1f);
    EXPECT_TRUE(raised.empty());
    shop.items().add(item("b", 0xFFFF0000, 0, {0, 0}));
    shop.items().add(item("c", 0xFFFF0000, 0, {0, 0}));
    r.update(0.1f);
    EXPECT_EQ(raised, (std::vector<std::string>{"b", "c"}));
    // Removing only lowers the count: the next addition is the one new item.
    shop.items().remove(*shop.items().begin());
    r.update(0.1f);
    shop.items().add(item("d", 0xFFFF0000, 0, {0, 0}));
    r.update(0.1f);
    EXPECT_EQ(raised, (std::vector<std::string>{"b", "c", "d"}));
}

TEST(DesktopShopRenderer, DrawsByDepthAndTheHoveredItemLastWithItsGlow) {
    ItemHolder shop;
    ItemPtr red = item("red", 0xFFFF0000, 1, {4, 4});
    ItemPtr blue = item("blue", 0xFF0000FF, 2, {6, 6});
    shop.items().add(blue);
    shop.items().add(red);
    DesktopShopRenderer r(shop, nullptr);
    Lark::MemoryImage target;
    auto at = [&](int x, int y) { return colour(target.GetBits()[y * 16 + x]); };
    auto draw = [&] {
        target.Create(16, 16);
        Lark::Graphics g(&target);
        r.draw(g);
    };
    draw();
    EXPECT_EQ(at(7, 7), 'b');  // the deeper blue lies on top
    red->property<ItemVisualProperty>()->set_highlighted();
    draw();
    EXPECT_EQ(at(7, 7), 'r');
    // The 12 x 12 glow is centred on the item's rectangle (4..8): at 6 - 6. Its full green lies
    // 4 pixels out from the picture on both sides, and it leaves the picture itself red.
    EXPECT_EQ(at(0, 5), 'g');
    EXPECT_EQ(at(11, 5), 'g');
    EXPECT_EQ(at(12, 5), '.');
    EXPECT_EQ(at(4, 4), 'r');
}

TEST(DesktopShopRenderer, OnlyTheHoveredItemSnapsToWholePixels) {
    ItemHolder shop;
    ItemPtr a = item("a", 0xFFFF0000, 1, {4.6f, 4.6f});
    shop.items().add(a);
    DesktopShopRenderer r(shop, nullptr);
    Lark::MemoryImage target;
    target.Create(16, 16);
    {
        Lark::Graphics g(&target);
        r.draw(g);
    }
    // A fractional place leaves the left column at 4 only partly covered.
    EXPECT_LT(target.GetBits()[5 * 16 + 4] >> 24, 200u);
    a->property<ItemVisualProperty>()->set_highlighted();
    target.Create(16, 16);
    {
        Lark::Graphics g(&target);
        r.draw(g);
    }
    EXPECT_EQ(colour(target.GetBits()[5 * 16 + 4]), 'r');
    EXPECT_GE(target.GetBits()[5 * 16 + 4] >> 24, 250u);
}

}  // namespace
