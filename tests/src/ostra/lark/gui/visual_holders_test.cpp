// The overlay's moves under scripted input: drags, Shift-drags and nudges of the selection, and
// their undo and redo records.
#include "ostra/lark/gui/visual_holders.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "ostra/properties/property_manager_selecter.h"
#include "tests/support/temp_folder.h"

namespace {

using ostra::lark::LarkVisualHoldersManager;
using ostra::lark::Point;
using ostra::lark::RectanglePropertyHolder;
using ostra::lark::Size;

struct OverlayTest : ::testing::Test {
    test_support::TempFolder folder{"varnwick-overlay"};
    LarkVisualHoldersManager overlay;

    void SetUp() override {
        ASSERT_EQ(::chdir(folder.path("").c_str()), 0);
        ostra::lark::set_property_manager_selecter(boost::shared_ptr<ostra::lark::PropertyManagerSelecter>(
            new ostra::lark::PropertyManagerSelecter()));
        ostra::lark::property_manager_selecter()->register_property_manager(
            ostra::lark::kLangPropertyManagerId, "properties_en.xml");
        LarkVisualHoldersManager::set_instance(&overlay);
        overlay.show();
    }
    void TearDown() override {
        LarkVisualHoldersManager::set_instance(nullptr);
        ostra::lark::set_property_manager_selecter(nullptr);
        ASSERT_EQ(::chdir("/"), 0);
    }
};

TEST_F(OverlayTest, DragsAndTheirUndoRecords) {
    RectanglePropertyHolder below("root/a", Point{0, 0}, Size{100, 100}, false);
    RectanglePropertyHolder above("root/b", Point{50, 50}, Size{100, 100}, false);
    overlay.add_holder(&below);  // registered again: on top, once
    EXPECT_EQ(overlay.holders().size(), 2u);
    overlay.add_holder(&above);

    overlay.mouse_move(60, 60);
    EXPECT_EQ(overlay.hovered(), &above);
    overlay.mouse_wheel(1);
    EXPECT_EQ(overlay.hovered(), &below);
    overlay.mouse_wheel(-1);
    EXPECT_EQ(overlay.hovered(), &above);

    // A drag back to its start leaves no record.
    overlay.mouse_down(60, 60, LarkVisualHoldersManager::left, false, false);
    overlay.mouse_drag(70, 65, false);
    overlay.mouse_drag(60, 60, false);
    overlay.mouse_up(60, 60, LarkVisualHoldersManager::left);
    EXPECT_TRUE(overlay.undo_stack().empty());
    EXPECT_EQ(above.position(), (Point{50, 50}));

    overlay.mouse_down(60, 60, LarkVisualHoldersManager::left, false, false);
    overlay.mouse_drag(70, 65, false);
    overlay.mouse_up(70, 65, LarkVisualHoldersManager::left);
    EXPECT_EQ(above.position(), (Point{60, 55}));
    ASSERT_EQ(overlay.undo_stack().size(), 1u);

    overlay.key_char(26, false);  // undo
    EXPECT_EQ(above.position(), (Point{50, 50}));
    overlay.key_char(26, true);  // redo
    EXPECT_EQ(above.position(), (Point{60, 55}));
    overlay.key_char(26, true);  // nothing left to redo
    EXPECT_EQ(above.position(), (Point{60, 55}));
    EXPECT_EQ(overlay.undo_stack().size(), 1u);

    // A holder that goes is forgotten by every record.
    {
        RectanglePropertyHolder gone("root/c", Point{300, 300}, Size{10, 10}, false);
        overlay.mouse_down(301, 301, LarkVisualHoldersManager::left, false, false);
        overlay.mouse_drag(305, 301, false);
        overlay.mouse_up(305, 301, LarkVisualHoldersManager::left);
        EXPECT_EQ(overlay.undo_stack().size(), 2u);
    }
    EXPECT_EQ(overlay.undo_stack().size(), 1u);
}

TEST_F(OverlayTest, ShiftDragThenNudgeIsOneRecord) {
    RectanglePropertyHolder a("root/a", Point{10, 10}, Size{20, 20}, false);
    RectanglePropertyHolder b("root/b", Point{100, 10}, Size{40, 40}, false);
    overlay.set_selection_source([&] {
        return std::vector<ostra::properties::Properties*>{a.properties(), b.properties()};
    });
    overlay.mouse_down(0, 0, LarkVisualHoldersManager::left, true, false);
    overlay.mouse_drag(3, 4, true);
    overlay.mouse_up(3, 4, LarkVisualHoldersManager::left);  // a Shift-drag waits for a key release
    overlay.key_down(39, true, false);                       // Shift+Right
    overlay.key_up(39);
    EXPECT_EQ(a.position(), (Point{14, 14}));
    EXPECT_EQ(b.position(), (Point{104, 14}));
    ASSERT_EQ(overlay.undo_stack().size(), 1u);
    EXPECT_EQ(overlay.undo_stack().back().dx, 4);
    overlay.key_char(26, false);
    EXPECT_EQ(a.position(), (Point{10, 10}));
    EXPECT_EQ(b.position(), (Point{100, 10}));

    // Alignment moves the others to the first one's edge and is no undo step.
    overlay.key_down(40, false, true);  // Control+Down: bottom edges
    overlay.key_up(40);
    EXPECT_EQ(b.position(), (Point{100, -10}));
    EXPECT_EQ(overlay.undo_stack().size(), 0u);
}

}  // namespace
