// The items ranger control: hover and click with dragging off, the dead zone that starts a drag,
// drags kept strictly inside the bounds (the move that starts a drag too), only the item pressed
// on is dragged, hover kept or left when another control takes the event, and new items placed
// at the next update.
#include "game/controls/items_ranger_control.h"

#include <gtest/gtest.h>

#include "framework/gui/statics.h"
#include "game/logic/items.h"
#include "game/scene/item_visual.h"
#include "tests/game/controls/controls_fixture.h"

namespace {

using namespace ostra::varnwick;
using gui::ItemsRangerControl;
using ostra::lark::SelectPressEvent;
using ostra::lark::SelectReleaseEvent;

struct RangerTest : game_controls_test::ControlsFixture {
    ostra::lark::BasicStatic desktop;
    std::vector<std::shared_ptr<logic::Item>> items;
    std::unique_ptr<ItemsRangerControl> floor;
    std::vector<std::string> log;

    void SetUp() override {
        ControlsFixture::SetUp();
        config("game/@item_movement_dead_zone", "5");
        desktop.set_dimensions({800, 600});
        items.push_back(item("a", 150, 150));
        floor = std::make_unique<ItemsRangerControl>(&desktop, *session, items);
        floor->set_position({100, 100});
        floor->set_dimensions({200, 200});
        floor->set_item_clicked_handler([this](const auto& i) { log.push_back("click " + i->id()); });
        floor->set_item_hover_handler(
            [this](const auto& i, bool in) { log.push_back((in ? "enter " : "leave ") + i->id()); });
        floor->update(0.0f);
    }
    static std::shared_ptr<logic::Item> item(const char* id, float x, float y) {
        auto i = std::make_shared<logic::Item>(id, 1, 2, logic::Tags{"t"});
        i->set_property(std::make_shared<gui::ItemVisualProperty>(scene_test::solid(20, 20, 0xFFFFFFFF)));
        i->set_position({x, y});
        return i;
    }
    logic::Point2f position(unsigned i = 0) const { return items[i]->position(); }
    std::pair<float, float> saved(const char* id) { return campaign()->item_position(id); }
};

TEST_F(RangerTest, WithDraggingOffAPressClicksAtOnce) {
    floor->set_drag_enabled(0);
    EXPECT_TRUE(move(*floor, 155, 155).value());
    EXPECT_TRUE(items[0]->property<gui::ItemVisualProperty>()->is_highlighted());
    EXPECT_TRUE(send<SelectPressEvent>(*floor).value());
    EXPECT_FALSE(send<SelectReleaseEvent>(*floor).value());
    move(*floor, 250, 250);
    EXPECT_FALSE(items[0]->property<gui::ItemVisualProperty>()->is_highlighted());
    EXPECT_EQ(log, (std::vector<std::string>{"enter a", "click a", "leave a"}));
}

TEST_F(RangerTest, ADragStartsOnePixelBeyondTheDeadZone) {
    struct Case {
        int distance;
        bool drags;
    };
    for (const Case& c : {Case{5, false}, Case{6, true}}) {
        SCOPED_TRACE(c.distance);
        items[0]->set_position({150, 150});
        floor->reset_press();
        move(*floor, 155, 155);
        send<SelectPressEvent>(*floor);
        // 3-4-5: a distance of exactly 5.
        move(*floor, 155 + (c.distance == 5 ? 3 : 6), 155 + (c.distance == 5 ? 4 : 0));
        EXPECT_EQ(floor->is_dragging(), c.drags);
        if (!c.drags) {
            EXPECT_EQ(position().x, 150.0f);
            send<SelectReleaseEvent>(*floor);
            EXPECT_EQ(log.back(), "click a") << "a release without a drag clicks";
            continue;
        }
        // The whole displacement from the press, then the event's own movement.
        EXPECT_EQ(position().x, 162.0f);
        EXPECT_EQ(saved("a"), (std::pair<float, float>{162.0f, 150.0f}));
        log.clear();
        send<SelectReleaseEvent>(*floor);
        EXPECT_FALSE(floor->is_dragging());
        EXPECT_TRUE(log.empty()) << "a drag ends without a click";
    }
}

TEST_F(RangerTest, DraggedItemsStayStrictlyInsideTheBounds) {
    move(*floor, 155, 155);
    send<SelectPressEvent>(*floor);
    move(*floor, 161, 155);
    ASSERT_TRUE(floor->is_dragging());
    for (int x = 162; x < 400; ++x)
        move(*floor, x, 155);
    // Bounds 100-300: a 20-pixel picture's right edge stops at 299.
    EXPECT_EQ(position().x, 279.0f);
    EXPECT_EQ(saved("a").first, 279.0f);
    for (int y = 156; y > 0; --y)
        move(*floor, 399, y);
    EXPECT_EQ(position().y, 100.0f) << "the left and top edges may touch";
}

// A drag let go of off the floor (the item stopped at the floor's edge, the pointer went on to
// where it cannot stand) is reported to the owner, with the item; one let go of on the floor,
// and a click, are not.
TEST_F(RangerTest, ADragLetGoOfOffTheFloorIsReported) {
    struct Case {
        const char* what;
        int to_x, to_y;
        bool reported;
    };
    const Case cases[] = {
        {"on the floor", 200, 200, false},
        {"above the floor", 160, 40, true},
        {"beside the floor", 340, 160, true},
    };
    std::vector<std::string> dropped;
    floor->set_dropped_outside_handler([&dropped](const auto& i) { dropped.push_back(i->id()); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dropped.clear();
        items[0]->set_position({150, 150});
        floor->reset_press();
        move(*floor, 155, 155);
        send<SelectPressEvent>(*floor);
        for (int k = 1; k <= 20; ++k)
            move(*floor, 155 + (c.to_x - 155) * k / 20, 155 + (c.to_y - 155) * k / 20);
        ASSERT_TRUE(floor->is_dragging());
        send<SelectReleaseEvent>(*floor);
        EXPECT_EQ(dropped, c.reported ? std::vector<std::string>{"a"} : std::vector<std::string>{});
        EXPECT_GE(position().y, 100.0f) << "the item stays on the floor";
    }
    // A click (no drag) off nothing is no drop.
    dropped.clear();
    floor->reset_press();
    move(*floor, 155, 155);
    send<SelectPressEvent>(*floor);
    send<SelectReleaseEvent>(*floor);
    EXPECT_TRUE(dropped.empty());
}

TEST_F(RangerTest, TheMoveThatStartsADragKeepsTheItemInside) {
    items[0]->set_position({270, 150});
    move(*floor, 275, 155);
    send<SelectPressEvent>(*floor);
    // 20 pixels right at once would put the picture's right edge at 310.
    move(*floor, 295, 155);
    EXPECT_TRUE(floor->is_dragging());
    EXPECT_EQ(position().x, 270.0f);
    EXPECT_LT(saved("a").first + 20.0f, 300.0f) << "no position outside the bounds is saved";
}

TEST_F(RangerTest, APressOnTheBareFloorPicksUpNoItemItPassesOver) {
    move(*floor, 120, 120);
    send<SelectPressEvent>(*floor);
    for (int x = 121; x <= 160; ++x)
        move(*floor, x, 155);
    EXPECT_EQ(floor->hovered_item(), items[0]);
    EXPECT_FALSE(floor->is_dragging());
    EXPECT_EQ(position().x, 150.0f);
}

TEST_F(RangerTest, HoverSurvivesEventsTakenElsewhereWhileInside) {
    ostra::lark::BasicStatic other;
    move(*floor, 155, 155);
    EXPECT_FALSE(move(*floor, 250, 250, &other).value());
    EXPECT_EQ(floor->hovered_item(), items[0]) << "inside the control the hover stays";
    move(*floor, 500, 500, &other);
    EXPECT_EQ(floor->hovered_item(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"enter a", "leave a"}));
}

TEST_F(RangerTest, NewItemsArePlacedAtTheNextUpdate) {
    items.push_back(std::make_shared<logic::Item>("b", 1, 2, logic::Tags{"t"}));
    items[1]->set_property(std::make_shared<gui::ItemVisualProperty>(scene_test::solid(20, 20, 0xFFFFFFFF)));
    EXPECT_FALSE(gui::has_position(*items[1]));
    floor->update(0.0f);
    ASSERT_TRUE(gui::has_position(*items[1]));
    const logic::Point2f p = position(1);
    EXPECT_GE(p.x, 100.0f);
    EXPECT_LE(p.x + 20.0f, 300.0f);
    EXPECT_EQ(saved("b"), (std::pair<float, float>{p.x, p.y}));
    EXPECT_EQ(position(0).x, 150.0f) << "placed items stay";
}

}  // namespace
