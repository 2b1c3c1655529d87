// The overlay's moves under scripted input: drags, Shift-drags and nudges of the selection, and
// their undo and redo records; its drawing against a golden picture (VARNWICK_UPDATE_GOLDEN=1
// rewrites it from the current drawing: look at it before committing).
#include "framework/gui/visual_holders.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/properties/property_manager_selecter.h"
#include "engine/font/ImageFont.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/gui/visual_holders_widget.h"
#include "tests/engine/font/font_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using ostra::lark::LarkVisualHoldersManager;
using ostra::lark::Point;
using ostra::lark::RectanglePropertyHolder;
using ostra::lark::Size;

// One overlay manager is driven through mouse, wheel and key calls, and holder positions, undo
// records, listener calls and drawn pixels are checked afterwards. The fixture makes its overlay
// the current instance and shows it, so holders built in a test register themselves with it. Those
// holders are locals of the test body and go before TearDown clears the instance, so their removal
// still reaches the overlay. Two tests hide the overlay again and show it through the widget,
// which passes on input from the widget manager.
struct OverlayTest : ::testing::Test {
    test_support::TempFolder folder{"varnwick-overlay"};
    LarkVisualHoldersManager overlay;

    void SetUp() override {
        // Done before the registration below, which names its property file relative to the
        // working directory.
        ASSERT_EQ(::chdir(folder.path("").c_str()), 0);
        ostra::lark::set_property_manager_selecter(boost::shared_ptr<ostra::lark::PropertyManagerSelecter>(
            new ostra::lark::PropertyManagerSelecter()));
        ostra::lark::property_manager_selecter()->register_property_manager(
            ostra::lark::kLangPropertyManagerId, "properties_en.xml");
        // Has to come before a test makes its first holder, since holders find the overlay through
        // the current instance.
        LarkVisualHoldersManager::set_instance(&overlay);
        overlay.show();
    }
    void TearDown() override {
        // The overlay is a member and outlives this call, but the global instance must not go on
        // pointing at it once the fixture is destroyed.
        LarkVisualHoldersManager::set_instance(nullptr);
        ostra::lark::set_property_manager_selecter(nullptr);
        ASSERT_EQ(::chdir("/"), 0);
    }
};

TEST_F(OverlayTest, DragsAndTheirUndoRecords) {
    // The two rectangles overlap between 50 and 100 on both axes, so the point (60, 60) lies in
    // both and the order of registration decides which one is hovered.
    RectanglePropertyHolder below("root/a", Point{0, 0}, Size{100, 100}, false);
    RectanglePropertyHolder above("root/b", Point{50, 50}, Size{100, 100}, false);
    overlay.add_holder(&below);  // registered again: on top, once
    EXPECT_EQ(overlay.holders().size(), 2u);
    // Registering the first holder again has put it on top; doing the same with the second
    // restores the order the hover checks expect.
    overlay.add_holder(&above);

    overlay.mouse_move(60, 60);
    EXPECT_EQ(overlay.hovered(), &above);
    // The wheel steps through the holders under the pointer: 1 goes to the one beneath and -1
    // comes back.
    overlay.mouse_wheel(1);
    EXPECT_EQ(overlay.hovered(), &below);
    overlay.mouse_wheel(-1);
    EXPECT_EQ(overlay.hovered(), &above);

    // A drag back to its start leaves no record.
    overlay.mouse_down(60, 60, LarkVisualHoldersManager::left, false, false);
    // Out by (10, 5) and back to the start: the sum is zero, so the release finds nothing worth a
    // record.
    overlay.mouse_drag(70, 65, false);
    overlay.mouse_drag(60, 60, false);
    overlay.mouse_up(60, 60, LarkVisualHoldersManager::left);
    EXPECT_TRUE(overlay.undo_stack().empty());
    EXPECT_EQ(above.position(), (Point{50, 50}));

    // The same press, released 10 to the right and 5 down this time: (50, 50) becomes (60, 55),
    // and one record is kept.
    overlay.mouse_down(60, 60, LarkVisualHoldersManager::left, false, false);
    overlay.mouse_drag(70, 65, false);
    overlay.mouse_up(70, 65, LarkVisualHoldersManager::left);
    EXPECT_EQ(above.position(), (Point{60, 55}));
    ASSERT_EQ(overlay.undo_stack().size(), 1u);

    // 26 is the character Control+Z produces; the second argument is the Shift state, which turns
    // undo into redo.
    overlay.key_char(26, false);  // undo
    EXPECT_EQ(above.position(), (Point{50, 50}));
    overlay.key_char(26, true);  // redo
    EXPECT_EQ(above.position(), (Point{60, 55}));
    overlay.key_char(26, true);  // nothing left to redo
    EXPECT_EQ(above.position(), (Point{60, 55}));
    // Redo has put the record back on the undo stack, and the redo with nothing left added no
    // other.
    EXPECT_EQ(overlay.undo_stack().size(), 1u);

    // A holder that goes is forgotten by every record.
    {
        RectanglePropertyHolder gone("root/c", Point{300, 300}, Size{10, 10}, false);
        // (301, 301) is clear of the other two holders, so the press picks the new one alone and
        // the second record names no other holder.
        overlay.mouse_down(301, 301, LarkVisualHoldersManager::left, false, false);
        overlay.mouse_drag(305, 301, false);
        overlay.mouse_up(305, 301, LarkVisualHoldersManager::left);
        EXPECT_EQ(overlay.undo_stack().size(), 2u);
    }
    // The record of the destroyed holder had nothing else in it and is dropped whole, while the
    // earlier one stays. A record that kept the pointer would make a later undo write to a dead
    // object.
    EXPECT_EQ(overlay.undo_stack().size(), 1u);
}

TEST_F(OverlayTest, ShiftDragThenNudgeIsOneRecord) {
    RectanglePropertyHolder a("root/a", Point{10, 10}, Size{20, 20}, false);
    RectanglePropertyHolder b("root/b", Point{100, 10}, Size{40, 40}, false);
    // The overlay asks this function for the selection instead of storing one. The lambda refers
    // to the local holders, so it must not be called after they are gone.
    overlay.set_selection_source([&] {
        return std::vector<ostra::properties::Properties*>{a.properties(), b.properties()};
    });
    // (0, 0) lies on neither holder: with Shift held, the drag moves the selection and not what is
    // under the pointer.
    overlay.mouse_down(0, 0, LarkVisualHoldersManager::left, true, false);
    overlay.mouse_drag(3, 4, true);
    overlay.mouse_up(3, 4, LarkVisualHoldersManager::left);  // a Shift-drag waits for a key release
    overlay.key_down(39, true, false);                       // Shift+Right
    overlay.key_up(39);
    // The drag gives (3, 4) and the nudge one more to the right: (10, 10) becomes (14, 14) and
    // (100, 10) becomes (104, 14).
    EXPECT_EQ(a.position(), (Point{14, 14}));
    EXPECT_EQ(b.position(), (Point{104, 14}));
    ASSERT_EQ(overlay.undo_stack().size(), 1u);
    // The nudge was merged into the drag's record, so dx is 3 + 1 = 4 and the single undo below
    // takes back both moves.
    EXPECT_EQ(overlay.undo_stack().back().dx, 4);
    overlay.key_char(26, false);
    EXPECT_EQ(a.position(), (Point{10, 10}));
    EXPECT_EQ(b.position(), (Point{100, 10}));

    // Alignment moves the others to the first one's edge and is no undo step.
    overlay.key_down(40, false, true);  // Control+Down: bottom edges
    overlay.key_up(40);
    // The first holder ends at 10 + 20 = 30. The second is 40 high, so its y becomes 30 - 40 =
    // -10, while x stays.
    EXPECT_EQ(b.position(), (Point{100, -10}));
    EXPECT_EQ(overlay.undo_stack().size(), 0u);
}

// Records every hook with the modifier flags it saw.
struct RecordingListener : ostra::lark::LarkVisualHoldersEventListener {
    std::vector<std::string> seen;
    // The flags are read when the hook runs, so the text shows the modifier state the listener had
    // at that moment, Control named before Shift.
    void note(const std::string& what) {
        seen.push_back(what + (control_down() ? " ctrl" : "") + (shift_down() ? " shift" : ""));
    }
    void on_key_down(ostra::lark::RectanglePropertyHolderBase*, int key) override {
        note("key " + std::to_string(key));
    }
    void on_char(ostra::lark::RectanglePropertyHolderBase*, int c) override {
        note("char " + std::to_string(c));
    }
    void on_selected(ostra::lark::RectanglePropertyHolderBase*) override { note("selected"); }
    void on_deselected(ostra::lark::RectanglePropertyHolderBase*) override { note("deselected"); }
};

TEST_F(OverlayTest, ListenersOfSelectedHoldersFollowTheDeveloper) {
    using Seen = std::vector<std::string>;
    // Held by pointer because the test removes and destroys it before the overlay is done; the
    // selection source below returns an empty list once it is gone.
    auto a = std::make_unique<RectanglePropertyHolder>("root/a", Point{10, 10}, Size{20, 20}, false);
    RectanglePropertyHolder b("root/b", Point{100, 10}, Size{40, 40}, false);
    overlay.set_selection_source([&] {
        return a ? std::vector<ostra::properties::Properties*>{a->properties()}
                 : std::vector<ostra::properties::Properties*>{};
    });
    RecordingListener on_a, on_b;
    overlay.add_listener(a.get(), &on_a);
    // This holder is not selected at any point, so its listener shows what reaches listeners
    // outside the selection.
    overlay.add_listener(&b, &on_b);
    overlay.show();  // shown already: nothing
    // Hiding counts as deselecting and showing as selecting; the second hide changes nothing, so
    // it is not reported.
    overlay.hide();
    overlay.hide();
    overlay.show();
    overlay.key_down(17, false, true);
    overlay.key_down(39, true, true);  // Control+Shift+Right
    overlay.key_up(39);
    // Releasing Control (17) clears its flag, but no release of Shift follows. The Shift state
    // from the arrow press therefore stays and appears in the remaining entries, although key_char
    // is passed false.
    overlay.key_up(17);
    overlay.key_char(65, false);
    // The press lands on the selected holder, and its listener hears a deselection followed by a
    // selection.
    overlay.mouse_down(15, 15, LarkVisualHoldersManager::right, false, false);
    EXPECT_EQ(on_a.seen, (Seen{"deselected", "selected", "key 17 ctrl", "key 39 ctrl shift", "char 65 shift",
                               "deselected shift", "selected shift"}));
    EXPECT_TRUE(on_b.seen.empty());
    // The modifier flags are kept up to date for this listener too, even though none of its hooks
    // were called.
    EXPECT_FALSE(on_b.control_down());
    EXPECT_TRUE(on_b.shift_down());

    // A removed holder's listeners hear nothing more.
    on_a.seen.clear();
    // Removed explicitly while the object is still alive; the hide and show that follow would
    // otherwise report to its listener again.
    overlay.remove_holder(a.get());
    overlay.hide();
    overlay.show();
    EXPECT_TRUE(on_a.seen.empty());
    a.reset();
}

TEST_F(OverlayTest, DrawsSelectionAndHoveredLabelsLikeTheGoldenPicture) {
    const int width = 200, height = 120;
    // At the top edge: the position and name labels go inside, the name right of the position.
    RectanglePropertyHolder top("root/panel/ok", Point{10, 0}, Size{120, 40}, false);
    // At the bottom edge: the size label goes inside.
    RectanglePropertyHolder bottom("root/panel/x", Point{140, 90}, Size{50, 30}, false);
    overlay.set_selection_source(
        [&] { return std::vector<ostra::properties::Properties*>{bottom.properties()}; });
    // (20, 10) is inside the upper holder, while the selection source names the lower one, so the
    // first drawing shows hovered and selected apart.
    overlay.mouse_move(20, 10);
    ASSERT_EQ(overlay.hovered(), &top);

    font_test::FakeHost host;
    Lark::ImageFont font(&host, std::string(VARNWICK_SOURCE_DIR) + "/content/fonts/plain.txt");
    Lark::MemoryImage image;
    image.Create(width, height);
    {
        Lark::Graphics g(&image);
        g.BeginDraw();
        g.SetColor(Lark::Color(32, 48, 64, 255));
        g.FillRect(0, 0, width, height);
        overlay.draw(g, &font, width, height);
        overlay.mouse_move(150, 100);  // now the selected one is hovered too
        // Drawn over the first drawing without clearing, so one picture covers both states:
        // selected and hovered apart, then both on the lower holder.
        overlay.draw(g, &font, width, height);
        g.EndDraw();
    }
    const std::uint32_t* pixels = image.GetBits();
    const std::string golden = std::string(VARNWICK_SOURCE_DIR) + "/tests/framework/gui/golden/overlay.png";
    // A newly written picture is read back below and compared like a stored one.
    if (const char* update = std::getenv("VARNWICK_UPDATE_GOLDEN"); update && *update == '1')
        ASSERT_TRUE(font_test::WritePng(golden, pixels, width, height));
    std::vector<std::uint32_t> expected;
    int ew = 0, eh = 0;
    ASSERT_TRUE(font_test::ReadPng(golden, expected, ew, eh)) << golden << " is missing";
    ASSERT_EQ(ew, width);
    ASSERT_EQ(eh, height);
    int different = 0;
    // Unlike the tooltip pictures, a differing pixel is just counted, not measured. The mask drops
    // the alpha byte, and a single difference fails the test.
    for (std::size_t i = 0; i < expected.size(); ++i)
        different += (expected[i] & 0xFFFFFF) != (pixels[i] & 0xFFFFFF);
    if (different) {
        const std::string actual = std::string(VARNWICK_BINARY_DIR) + "/overlay_actual.png";
        font_test::WritePng(actual, pixels, width, height);
        ADD_FAILURE() << different << " pixels differ from " << golden << "; drawn: " << actual;
    }
}

// The application's cursor as the overlay sees it, with the system's show counter.
struct FakeCursor : ostra::lark::OverlayCursor {
    int kind_now = 0;
    bool custom = false;
    int show_count = 0;  // showing while >= 0
    int kind() const override { return kind_now; }
    void set_kind(int kind) override { kind_now = kind; }
    bool custom_image() const override { return custom; }
    void enable_custom_image(bool on) override { custom = on; }
    bool system_cursor_showing() const override { return show_count >= 0; }
    // Calls add up as with the system's ShowCursor, so one show too many leaves a drift that a
    // plain on/off flag would hide.
    void show_system_cursor(bool show) override { show_count += show ? 1 : -1; }
};

TEST_F(OverlayTest, WidgetShowsTheSystemArrowAndGivesTheCursorBack) {
    // The fixture has already shown the overlay; here the widget has to do that itself.
    overlay.hide();
    // The starting counters cover a hidden cursor (-1), one just showing (0) and one shown several
    // times over (2). The first needs one call to reach 0 and one back, and each must end at
    // exactly its starting value.
    struct Case {
        int kind;
        bool custom;
        int show_count;
    } cases[] = {{3, true, -1}, {1, false, 0}, {11, true, 2}};
    for (const Case& c : cases) {
        FakeCursor cursor;
        cursor.kind_now = c.kind;
        cursor.custom = c.custom;
        cursor.show_count = c.show_count;
        // Declared before the widget, so it is destroyed after it.
        Lark::WidgetManager manager;
        ostra::lark::VisualHoldersWidget widget(&overlay, nullptr, &cursor);
        for (int round = 0; round < 2; ++round) {  // the counter does not creep up
            widget.show(&manager, 200, 100);
            EXPECT_EQ(cursor.kind_now, 0) << c.kind;
            EXPECT_FALSE(cursor.custom) << c.kind;
            EXPECT_TRUE(cursor.system_cursor_showing()) << c.kind;
            // If the state were saved a second time here, the arrow, kind 0, would be stored as
            // the cursor to give back, and kind 3 of the first case would be lost.
            widget.show(&manager, 200, 100);  // already shown: nothing saved again
            widget.hide();
            EXPECT_EQ(cursor.kind_now, c.kind);
            EXPECT_EQ(cursor.custom, c.custom) << c.kind;
            EXPECT_EQ(cursor.show_count, c.show_count) << c.kind;
            // A second hide must not restore again: another step down would take the first case
            // from -1 to -2.
            widget.hide();
            EXPECT_EQ(cursor.show_count, c.show_count) << c.kind;
        }
    }
}

TEST_F(OverlayTest, WidgetTakesTheInputWhileShown) {
    overlay.hide();
    RectanglePropertyHolder a("root/a", Point{10, 10}, Size{20, 20}, false);
    Lark::WidgetManager manager;
    FakeCursor cursor;
    ostra::lark::VisualHoldersWidget widget(&overlay, nullptr, &cursor);
    widget.show(&manager, 200, 100);
    EXPECT_TRUE(overlay.is_shown());
    EXPECT_TRUE(widget.is_shown());

    // From here on the events enter through the widget manager, so the test covers the widget's
    // forwarding as well as the overlay.
    manager.MouseMove(15, 15);
    EXPECT_EQ(overlay.hovered(), &a);
    manager.MouseDown(15, 15, 1);  // left
    // Ten to the right and five down from the press at (15, 15), which takes the holder from (10,
    // 10) to (20, 15).
    manager.MouseDrag(25, 20);
    manager.MouseUp(25, 20, 1);
    EXPECT_EQ(a.position(), (Point{20, 15}));
    ASSERT_EQ(overlay.undo_stack().size(), 1u);
    manager.KeyChar(26);  // Control+Z
    EXPECT_EQ(a.position(), (Point{10, 10}));

    widget.hide();
    EXPECT_FALSE(overlay.is_shown());
    // The undo above had left a record that could be redone; hiding the overlay throws it away.
    EXPECT_TRUE(overlay.redo_stack().empty());
    manager.MouseMove(15, 15);  // no longer in the tree: nothing reaches the overlay
}

}  // namespace
