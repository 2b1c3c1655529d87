// The shop's floor under the mouse, as the player uses it: the owned items placed inside the
// floor of the shop's upgrades with their places kept in the campaign, hover, a click (also one
// that moved no further than the dead zone) showing the item's value, a drag moving the item
// for good (saved with the profile, found again by the next visit), and the capacity check.
#include <gtest/gtest.h>

#include "base/foundation/exception.h"
#include "base/properties/config_registry.h"
#include "framework/gui/tooltip.h"
#include "game/controls/items_ranger_control.h"
#include "game/core/item_descriptor.h"
#include "game/core/session.h"
#include "game/logic/items.h"
#include "game/screens/shop_screen.h"
#include "tests/game/screens/flow_fixture.h"

namespace {

namespace gui = ostra::varnwick::gui;
namespace logic = ostra::varnwick::logic;

// Every item picture is an opaque 20 x 20 square, so a point on it hits the item.
boost::shared_ptr<Lark::Image> opaque_square(const std::string&) {
    auto picture = boost::make_shared<Lark::MemoryImage>();
    std::vector<std::uint32_t> pixels(20 * 20, 0xFF808080u);
    picture->SetBits(pixels.data(), 20, 20);
    return picture;
}

struct ShopFloorTest : ::testing::Test {
    screens_test::Flow f;
    std::shared_ptr<gui::ShopScreen> shop;

    void SetUp() override {
        gui::ItemPictureSource pictures;
        pictures.by_path = [](const std::string& path) {
            return path.ends_with("-mask") ? boost::shared_ptr<Lark::Image>() : opaque_square(path);
        };
        gui::set_item_picture_source(pictures);
        ostra::lark::ConfigRegistry::application().set_string("game/@item_movement_dead_zone", "5");
        f.campaign.session->set_current_shop("shop-0");
        shop = open_shop();
    }
    void TearDown() override {
        ostra::lark::ConfigRegistry::application().set_string("game/@item_movement_dead_zone", "0");
    }

    std::shared_ptr<gui::ShopScreen> open_shop() {
        auto screen = gui::create_shop_screen(f.context);
        screen->control().set_dimensions({800, 600});
        f.screens.push(screen);
        f.step();  // shown: the floor takes the shop's rectangle
        f.step();  // the owned items are placed
        return screen;
    }
    const logic::ItemPtr& item(unsigned i) const { return *(shop->item_system()->begin() + i); }
    // The item's top-left corner in window pixels.
    static ostra::lark::Point corner(const logic::Item& item) {
        return {static_cast<int>(item.position().x), static_cast<int>(item.position().y)};
    }
    std::pair<float, float> kept(const logic::Item& item) const {
        return f.campaign.player().item_position(item.id());
    }
    // A press at `from`, the cursor moved through `through`, a release at the last point.
    void drag(ostra::lark::Point from, std::initializer_list<ostra::lark::Point> through) {
        f.manager.MouseMove(from.x, from.y);
        f.manager.MouseDown(from.x, from.y, 1);
        ostra::lark::Point last = from;
        for (const ostra::lark::Point& p : through) {
            f.manager.MouseMove(p.x, p.y);
            last = p;
        }
        f.manager.MouseUp(last.x, last.y, 1);
        f.step();
    }
};

TEST_F(ShopFloorTest, OwnedItemsLieOnTheFloorWithTheirPlacesKept) {
    ASSERT_EQ(shop->item_system()->size(), 2u);
    for (unsigned i = 0; i < 2; ++i) {
        const logic::Item& it = *item(i);
        SCOPED_TRACE(it.id());
        const ostra::lark::Point p = corner(it);
        EXPECT_GE(p.x, 100);
        EXPECT_GE(p.y, 300);
        EXPECT_LE(p.x + 20, 500);
        EXPECT_LE(p.y + 20, 500);
        EXPECT_EQ(kept(it), (std::pair<float, float>{it.position().x, it.position().y}));
    }
    // A bought item joins them at the next frame, inside the floor, its place kept too.
    shop->click_item(shop->offered_items().at(0));
    f.step();
    f.answer(1);
    f.step();
    f.step();
    ASSERT_EQ(shop->item_system()->size(), 3u);
    const logic::Item& bought = *item(2);
    EXPECT_GE(corner(bought).y, 300);
    EXPECT_EQ(kept(bought), (std::pair<float, float>{bought.position().x, bought.position().y}));
}

TEST_F(ShopFloorTest, ClicksWithinTheDeadZoneShowTheItemsValueUntilThePointerLeavesIt) {
    const logic::ItemPtr& target = item(0);
    const ostra::lark::Point p = corner(*target);
    const logic::Point2f before = target->position();
    f.manager.MouseMove(p.x + 10, p.y + 10);
    EXPECT_EQ(shop->items_ranger().hovered_item(), target);
    EXPECT_TRUE(shop->shown_item_value().empty()) << "hovering alone shows nothing";
    // 3-4-5: exactly the dead zone away is still a click.
    drag({p.x + 10, p.y + 10}, {{p.x + 13, p.y + 14}});
    EXPECT_EQ(shop->shown_item_value(), std::to_wstring(target->sale_price()));
    EXPECT_EQ(target->position(), before) << "a click moves nothing";
    EXPECT_FALSE(shop->items_ranger().is_dragging());
    // The value goes with the pointer, as the description does: none stands alone by no item.
    f.manager.MouseMove(700, 50);
    EXPECT_TRUE(shop->shown_item_value().empty());
    EXPECT_FALSE(shop->item_tooltip().is_visible());
}

TEST_F(ShopFloorTest, ADraggedItemKeepsItsNewPlaceAcrossSavesAndVisits) {
    const std::string id = item(0)->id();
    const ostra::lark::Point p = corner(*item(0));
    // Towards the middle of the floor, whichever side the item lies.
    const int dx = p.x < 300 ? 40 : -40, dy = p.y < 400 ? 30 : -30;
    drag({p.x + 10, p.y + 10}, {{p.x + 10 + dx / 4, p.y + 10 + dy / 4},
                                {p.x + 10 + dx / 2, p.y + 10 + dy / 2},
                                {p.x + 10 + dx, p.y + 10 + dy}});
    const logic::Point2f moved = item(0)->position();
    EXPECT_NE(corner(*item(0)), p) << "the item followed the cursor";
    EXPECT_TRUE(shop->shown_item_value().empty()) << "a drag is no click";
    EXPECT_EQ(kept(*item(0)), (std::pair<float, float>{moved.x, moved.y}));

    // Saved with the profile when the level starts.
    shop->start_game();
    f.step();
    const auto saved = f.campaign.saved();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->item_position(id), (std::pair<float, float>{moved.x, moved.y}));
    // The level is given the items where they were left.
    EXPECT_EQ(logic::level_items(*f.campaign.session)->find(id)->position(), moved);

    // The next visit lays the item where it was left.
    f.screens.close_top();
    f.step();
    f.screens.close_top();
    f.step();
    shop = open_shop();
    const logic::ItemPtr again = shop->item_system()->find(id);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->position(), moved);
}

// An item let go of above the floor (on the wall's shelves, where the goods for sale stand) stays
// at the floor's edge, and a notice says where the goods go; one let go of on the floor moves
// there without a word.
TEST_F(ShopFloorTest, AnItemLetGoOfAboveTheFloorIsAnswered) {
    std::vector<std::string>& notices = f.system_balloons;
    f.screens.close_top();
    f.step();
    shop = open_shop();
    const logic::ItemPtr target = item(0);
    const ostra::lark::Point p = corner(*target);
    const gui::RangerBounds floor = shop->items_ranger().ranger().bounds();
    struct Case {
        const char* where;
        ostra::lark::Point to;
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        {"on the floor", {p.x + 10 + (p.x < 300 ? 30 : -30), p.y + 10}, {}},
        {"on the wall's shelves", {p.x + 10, floor.top - 40}, {"goods-stand-on-the-floor-shelf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        notices.clear();
        const ostra::lark::Point from = corner(*target);
        drag({from.x + 10, from.y + 10},
             {{from.x + 10, from.y + 2}, {c.to.x, (from.y + 2 + c.to.y) / 2}, c.to});
        EXPECT_EQ(notices, c.notices);
        EXPECT_GE(static_cast<int>(target->position().y), floor.top) << "the item stays on the floor";
    }
}

// An item's description shows framed as a tooltip beside the item: beside a button for sale while
// the pointer is on it, beside an owned item clicked on the floor until the pointer leaves it.
TEST_F(ShopFloorTest, AnItemsDescriptionIsATooltipBesideTheItem) {
    const std::string for_sale = shop->offered_items().at(0);
    const logic::ItemPtr owned = item(0);
    f.screens.close_top();
    f.step();
    // The first button at (400, 100), above the floor; the descriptions of both items.
    f.skins.reset();
    f.skins = std::make_unique<screens_test::Skins>(
        "", "<shop><item-slots><slot-0 position=\"400;100\"/></item-slots></shop>",
        "<item-descriptions><" + for_sale + " text=\"For sale.\"/><" + owned->id() +
            " text=\"Yours.\"/></item-descriptions>");
    shop = open_shop();
    const ostra::lark::TextTooltip& tooltip = shop->item_tooltip();
    EXPECT_FALSE(tooltip.is_visible());

    // The button is 20 pixels square around (400, 100): the tooltip stands right of it, level
    // with its middle.
    f.manager.MouseMove(400, 100);
    ASSERT_TRUE(tooltip.is_visible());
    EXPECT_EQ(tooltip.text(), L"For sale.");
    EXPECT_EQ(tooltip.get_position().x, 410 + 6);
    EXPECT_EQ(tooltip.get_position().y + tooltip.get_dimensions().height / 2, 100);
    f.manager.MouseMove(700, 50);
    EXPECT_FALSE(tooltip.is_visible()) << "the pointer left the button";

    // A click on the owned item: beside it (right, or left where the screen ends).
    const logic::ItemPtr floor_item = shop->item_system()->find(owned->id());
    ASSERT_TRUE(floor_item);
    const ostra::lark::Point p = corner(*floor_item);
    drag({p.x + 10, p.y + 10}, {});
    ASSERT_TRUE(tooltip.is_visible());
    EXPECT_EQ(tooltip.text(), L"Yours.");
    const ostra::lark::Point at = tooltip.get_position();
    const int width = tooltip.get_dimensions().width;
    EXPECT_TRUE(at.x == p.x + 20 + 6 || at.x + width == p.x - 6) << at.x;
    f.manager.MouseMove(700, 50);
    EXPECT_FALSE(tooltip.is_visible()) << "the pointer left the item";
}

// The numbers the shop shows for an item, the price under a button for sale and the value of the
// item pointed at or clicked, are named in the item's tooltip where the language has the lines.
TEST_F(ShopFloorTest, AnItemsTooltipNamesTheNumbersShownForIt) {
    const std::string for_sale = shop->offered_items().at(0);
    const std::string owned = item(0)->id();
    f.screens.close_top();
    f.step();
    f.skins.reset();
    f.skins = std::make_unique<screens_test::Skins>(
        "", "<shop><item-slots><slot-0 position=\"400;100\"/></item-slots></shop>",
        "<item-descriptions><" + for_sale + " text=\"For sale.\"/><" + owned +
            " text=\"Yours.\"/></item-descriptions>"
            "<item-tooltip><price>Price: %price%</price><value>A customer pays "
            "%value%</value></item-tooltip>");
    shop = open_shop();
    const ostra::lark::TextTooltip& tooltip = shop->item_tooltip();

    // For sale: the price under its button, and its value. Named there, the value stands nowhere
    // else: the screen's own value spot, at a place of its own, would show it by no item.
    f.manager.MouseMove(400, 100);
    ASSERT_TRUE(tooltip.is_visible());
    const int price = f.campaign.session->item_descriptor(for_sale).price();
    const std::wstring named = L"For sale.\nPrice: " + std::to_wstring(price) + L"\nA customer pays ";
    EXPECT_EQ(tooltip.text().substr(0, named.size()), named);
    EXPECT_GT(tooltip.text().size(), named.size());
    EXPECT_TRUE(shop->shown_item_value().empty());
    f.manager.MouseMove(700, 50);

    // Owned: nothing to pay for it any more, its value.
    const logic::ItemPtr floor_item = shop->item_system()->find(owned);
    const ostra::lark::Point p = corner(*floor_item);
    drag({p.x + 10, p.y + 10}, {});
    ASSERT_TRUE(tooltip.is_visible());
    EXPECT_EQ(tooltip.text(), L"Yours.\nA customer pays " + std::to_wstring(floor_item->sale_price()));
    EXPECT_TRUE(shop->shown_item_value().empty());
}

// A floor item's description, shown by a click, gives way as soon as the pointer goes on to
// another item: it would cover the neighbours the player works on next.
TEST_F(ShopFloorTest, AClickedItemsDescriptionGivesWayToTheNextItem) {
    const std::string first = item(0)->id(), second = item(1)->id();
    f.screens.close_top();
    f.step();
    f.skins.reset();
    f.skins = std::make_unique<screens_test::Skins>("", "",
                                                    "<item-descriptions><" + first + " text=\"First.\"/><" +
                                                        second + " text=\"Second.\"/></item-descriptions>");
    shop = open_shop();
    const ostra::lark::TextTooltip& tooltip = shop->item_tooltip();
    const ostra::lark::Point a = corner(*shop->item_system()->find(first));
    const ostra::lark::Point b = corner(*shop->item_system()->find(second));
    drag({a.x + 10, a.y + 10}, {});
    ASSERT_TRUE(tooltip.is_visible());
    struct Step {
        const char* what;
        ostra::lark::Point to;
        bool shown;
    };
    const Step steps[] = {
        {"the pointer still on the item clicked", {a.x + 12, a.y + 11}, true},
        {"the pointer straight onto the next item", {b.x + 10, b.y + 10}, false},
        {"the pointer back on the item clicked", {a.x + 10, a.y + 10}, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        f.manager.MouseMove(step.to.x, step.to.y);
        EXPECT_EQ(tooltip.is_visible(), step.shown);
    }
}

TEST_F(ShopFloorTest, MoreItemsThanTheShopHoldsFailWithTheCapacityText) {
    f.screens.close_top();
    f.step();
    ostra::varnwick::core::CampaignPlayer& player = f.campaign.player();
    for (const std::string& id : player.items_available_for_buy("shop-0"))
        player.set_item_available_for_game("shop-0", id);
    ASSERT_GT(player.items_available_for_game("shop-0").size(), 4u);
    auto crowded = gui::create_shop_screen(f.context);
    f.screens.push(crowded);
    try {
        f.step();
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Invariant failed for ItemSystem capacity");
    }
}

}  // namespace
