// Controls: the widget notices as hooks, geometry, hit testing, visibility, properties, alignment
// from the skin, the tree, and controls destroyed by their own callbacks.
#include "framework/gui/control.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "base/properties/property_holder.h"
#include "base/properties/property_manager.h"
#include "base/properties/property_manager_selecter.h"
#include "controls_fixture.h"
#include "framework/gui/skin.h"
#include "framework/gui/statics.h"
#include "tests/support/temp_folder.h"

namespace {

using controls_test::ManagerFixture;
using ostra::lark::Control;
using ostra::lark::Point;
using ostra::lark::Size;

// Records its hooks as short texts.
class Probe : public Control {
public:
    using Control::Control;
    // Hooks append in the order they are called, so a test can compare whole sequences as well as
    // counts.
    std::vector<std::string> log;
    float last_dt = -1;
    // An x of -1000 means that no redirect is wanted; any other x makes on_moving() replace the
    // target with this point.
    Point move_to_instead{-1000, -1000};
    void on_update(float dt) override {
        last_dt = dt;
        log.push_back("update");
    }
    void on_draw(Lark::Graphics*) override { log.push_back("draw"); }
    void on_shown() override {
        log.push_back("shown");
        // Control's own hook still runs after the entry is logged, so the probe adds to the normal
        // behaviour instead of replacing it. on_hidden() does the same.
        Control::on_shown();
    }
    void on_hidden() override {
        log.push_back("hidden");
        Control::on_hidden();
    }
    // The point is passed by reference and may be changed before the control takes it over.
    void on_moving(Point& p) override {
        log.push_back("moving");
        if (move_to_instead.x != -1000)
            p = move_to_instead;
    }
    void on_moved() override { log.push_back("moved"); }
    void on_resizing(Size&) override { log.push_back("resizing"); }
    void on_resized() override { log.push_back("resized"); }
    void on_detached() override { log.push_back("detached"); }
    void on_attached() override { log.push_back("attached"); }
    void on_child_added() override { log.push_back("child_added"); }
    void on_visibility_changed() override { log.push_back("visibility"); }
    void on_cursor_enter() override { log.push_back("enter"); }
    void on_cursor_leave() override { log.push_back("leave"); }
    void on_select_press(int, int) override { log.push_back("select_press"); }
    void on_select_release(int, int) override { log.push_back("select_release"); }
    void on_open(int, int) override { log.push_back("open"); }
    void on_context_press(int, int) override { log.push_back("context_press"); }
    void on_context_release(int, int) override { log.push_back("context_release"); }
    void on_context_open(int, int) override { log.push_back("context_open"); }
};

// Filters the log down to the named hooks, keeping order and repeats. A test can then count or
// compare the hooks it is about without being upset by moves, updates or draws logged in between.
std::vector<std::string> only(const std::vector<std::string>& log, const std::vector<std::string>& kinds) {
    std::vector<std::string> out;
    for (const auto& entry : log) {
        if (std::find(kinds.begin(), kinds.end(), entry) != kinds.end())
            out.push_back(entry);
    }
    return out;
}

using ControlTest = ManagerFixture;

TEST_F(ControlTest, DoubleClicksGiveThePressReleaseAndOpenHooksWithoutASecondRelease) {
    struct Case {
        // The sign of the click count picks the button, positive for select and negative for
        // context, and a size of 2 marks the second press of a double click.
        int press, double_press;
        std::vector<std::string> expected;
    } cases[] = {
        {1, 2, {"select_press", "select_release", "open"}},
        {-1, -2, {"context_press", "context_release", "context_open"}},
    };
    for (const Case& c : cases) {
        Probe probe;
        probe.set_dimensions({100, 100});
        manager.AddWidget(probe.widget());
        manager.MouseMove(10, 10);
        manager.MouseDown(10, 10, c.press);
        manager.MouseUp(10, 10, c.press);
        // The second press gives the open hook in place of another press hook, and the release
        // after it gives nothing, which is why each expected list has three entries for four mouse
        // calls.
        manager.MouseDown(10, 10, c.double_press);
        manager.MouseUp(10, 10, c.double_press);
        EXPECT_EQ(only(probe.log, {"select_press", "select_release", "open", "context_press",
                                   "context_release", "context_open"}),
                  c.expected)
            << c.press;
        manager.RemoveWidget(probe.widget());
    }
}

TEST_F(ControlTest, GeometryHooks) {
    Probe probe;
    probe.set_position({5, 6});
    probe.set_dimensions({10, 20});
    probe.log.clear();
    probe.set_position({5, 6});
    probe.set_dimensions({10, 20});
    EXPECT_TRUE(probe.log.empty()) << "the current position and size call no hook";

    // A negative width is raised to 0, while the valid height in the same call is kept.
    probe.set_dimensions({-4, 7});
    EXPECT_EQ(probe.get_dimensions().width, 0);
    EXPECT_EQ(probe.get_dimensions().height, 7);

    probe.log.clear();
    // The redirect names the position the control already has, so after the moving hook there is
    // no change left to make and the moved hook is not called.
    probe.move_to_instead = Point{5, 6};
    probe.set_position({50, 60});
    EXPECT_EQ(probe.log, std::vector<std::string>{"moving"}) << "a hook that moves back suppresses the move";
    EXPECT_EQ(probe.get_position().x, 5);
}

// Points are in screen coordinates. The parent covers x = 100 to 149 and the child, placed at 40
// inside it, 140 to 179, so the child can be hit just from 140 to 149.
TEST_F(ControlTest, HitTestIsClippedByParentAndMask) {
    Probe parent;
    parent.set_position({100, 100});
    parent.set_dimensions({50, 50});
    Probe child(&parent, "", ostra::lark::kLangPropertyManagerId);
    child.set_position({40, 0});
    child.set_dimensions({40, 40});
    // A 20 x 10 mask: opaque but for its pixel (1, 1).
    auto mask = controls_test::filled_image(20, 10, 0xFF000000u);
    // White with zero alpha: the pixel's colour doesn't matter to the hit test, its transparency
    // does.
    mask->GetBits()[1 * 20 + 1] = 0x00FFFFFFu;
    mask->BitsChanged();
    Probe masked;
    masked.set_position({300, 300});
    masked.set_dimensions({40, 40});
    // The mask starts at the control's top left corner and is not stretched. Screen point (301,
    // 301) reads mask pixel (1, 1), while (325, 305) would be column 25 of 20 and counts as a
    // miss.
    masked.set_hit_mask(mask);

    struct Case {
        Control* control;
        Point p;
        bool hit;
    } cases[] = {
        {&child, {145, 110}, true},                                  // inside both
        {&child, {155, 110}, false},                                 // inside the child, outside its parent
        {&child, {139, 110}, false},                                 // left of the child
        {&masked, {300, 300}, true},  {&masked, {301, 301}, false},  // transparent mask pixel
        {&masked, {325, 305}, false},  // inside the control, beyond the mask's width
        {&masked, {305, 315}, false},  // beyond the mask's height
        {&masked, {340, 300}, false},  // the right edge is outside
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.control->hit_test(c.p), c.hit) << c.p.x << "," << c.p.y;
}

TEST_F(ControlTest, DisabledControlIsDrawnAndUpdatedWithoutItsUpdateHook) {
    host.frame_time = 0.0326;  // whole milliseconds: 33
    Probe probe;
    probe.set_dimensions({10, 10});
    manager.AddWidget(probe.widget());
    manager.UpdateFrame();
    // 32.6 ms is rounded to 33 before it becomes seconds again; cutting it off would give 0.032.
    EXPECT_FLOAT_EQ(probe.last_dt, 0.033f);
    probe.disable();
    // The first frame logged an update while the control was enabled, so it has to go before the
    // disabled frame is judged.
    probe.log.clear();
    manager.UpdateFrame();
    // Marks everything for redrawing, so the draw hook is called even though nothing has changed
    // on the screen.
    manager.MarkAllDirty();
    manager.DrawScreen();
    EXPECT_EQ(only(probe.log, {"update", "draw"}), std::vector<std::string>{"draw"});
    manager.RemoveWidget(probe.widget());
}

TEST_F(ControlTest, HidingCallsNoHiddenHookButNotifyHiddenDoesOnceAndPassesItDown) {
    Probe parent;
    Probe child(&parent, "", ostra::lark::kLangPropertyManagerId);
    manager.AddWidget(parent.widget());
    // The shown hooks are counted after the first frame, by which time both parent and child must
    // have had theirs once.
    manager.UpdateFrame();
    EXPECT_EQ(only(parent.log, {"shown"}).size(), 1u);
    EXPECT_EQ(only(child.log, {"shown"}).size(), 1u);
    // Hiding reports a change of visibility and no more; the hidden hook waits for the explicit
    // notice below.
    parent.set_visible(false);
    EXPECT_TRUE(only(parent.log, {"hidden"}).empty());
    EXPECT_EQ(only(parent.log, {"visibility"}).size(), 1u);
    parent.notify_hidden();
    // The repeat must stay silent: a control that has been told it is hidden is not told again,
    // and neither is its child.
    parent.notify_hidden();
    EXPECT_EQ(only(parent.log, {"hidden"}).size(), 1u);
    EXPECT_EQ(only(child.log, {"hidden"}).size(), 1u);
    manager.RemoveWidget(parent.widget());
}

TEST_F(ControlTest, TreeOperationsKeepParentsAndWidgetsTogether) {
    // On the heap so that it can be destroyed while the child, a local, lives on.
    auto parent = std::make_unique<Probe>();
    Probe child;
    Probe other;
    parent->add_child(&child);
    EXPECT_EQ(child.parent(), parent.get());
    EXPECT_EQ(only(parent->log, {"child_added"}).size(), 1u);
    EXPECT_EQ(only(child.log, {"attached"}).size(), 1u);
    // Adding a child that has a parent moves it: it is detached from the old parent first, and the
    // widget tree follows the control tree, so the old parent's widget has no children left.
    other.add_child(&child);
    EXPECT_EQ(child.parent(), &other);
    EXPECT_EQ(only(child.log, {"detached"}).size(), 1u);
    EXPECT_TRUE(parent->widget()->GetChildren().empty());
    // This second move adds another detached entry, the destruction of the parent the last one,
    // which makes three in all.
    parent->add_child(&child);
    parent.reset();  // a destroyed parent leaves its child detached, alive
    EXPECT_EQ(child.parent(), nullptr);
    EXPECT_EQ(child.widget()->GetParent(), nullptr);
    EXPECT_EQ(only(child.log, {"detached"}).size(), 3u);  // from other, then from the destroyed parent
}

TEST_F(ControlTest, CenterInParentTruncatesTowardZero) {
    Probe parent;
    parent.set_dimensions({101, 50});
    Probe child(&parent, "", ostra::lark::kLangPropertyManagerId);
    child.set_dimensions({20, 71});
    // x is (101 - 20) / 2 = 40.5, cut to 40. y is (50 - 71) / 2 = -10.5, cut to -10 where rounding
    // down would give -11. A child larger than its parent thus sticks out on both sides.
    child.center_in_parent();
    EXPECT_EQ(child.get_position().x, 40);
    EXPECT_EQ(child.get_position().y, -10);
}

// A control that destroys another control, or itself, while an event is delivered.
class Destroyer : public Control {
public:
    // Points at the owner and not at the control, so destroying the victim also empties the owner
    // and the test can see that it happened.
    std::unique_ptr<Control>* victim = nullptr;
    int handled = 0;
    // Interest in all events makes delivery call the handler whatever event the test sends.
    ostra::lark::EventInterest wants_event(const ostra::lark::events::Event&) override { return true; }
    ostra::lark::EventHandled handle_event(const ostra::lark::events::Event&) override {
        ++handled;
        if (victim)
            victim->reset();
        return true;
    }
};

TEST_F(ControlTest, ControlsDestroyedDuringDeliveryAreSkipped) {
    auto first = std::make_unique<Destroyer>();
    auto second = std::make_unique<Destroyer>();
    // The owners are of the base type because victim points to a unique_ptr of Control. Both
    // objects change hands here, and the raw pointer taken below stays valid as long as
    // first_owner keeps its object.
    std::unique_ptr<Control> first_owner(first.release());
    std::unique_ptr<Control> second_owner(second.release());
    auto* first_raw = static_cast<Destroyer*>(first_owner.get());
    // The first destroys itself and the second.
    std::unique_ptr<Control>* both[] = {&first_owner, &second_owner};
    (void)both;
    first_raw->victim = &second_owner;
    ostra::lark::Input input;
    ostra::lark::SelectPressEvent event(&input);
    // Both controls are in the list when delivery begins, but the first one's handler destroys the
    // second. Its pointer is dead by the time its turn would come, so delivery may not call it.
    // The result names the control that handled the event.
    Control* handler = ostra::lark::deliver_event(event, {first_owner.get(), second_owner.get()});
    EXPECT_EQ(handler, first_raw);
    EXPECT_EQ(second_owner, nullptr);
    EXPECT_EQ(first_raw->handled, 1);

    // A control destroying itself from its own handle hook.
    auto self = std::make_unique<Control>();
    // Kept because self is empty after the hook has run; it serves to set the hooks and to fill
    // the list.
    Control* raw = self.get();
    raw->set_interest_hook(
        [](const ostra::lark::events::Event&, Control*) { return ostra::lark::EventInterest(true); });
    raw->set_handle_hook([&self](const ostra::lark::events::Event&, Control*) {
        self.reset();
        // Not handled, so delivery has to go on to the next control although the current one no
        // longer exists. That brings first_raw's count to 2; its victim is already empty, and
        // resetting an empty owner does nothing.
        return ostra::lark::EventHandled(false);
    });
    ostra::lark::deliver_event(event, {raw, first_owner.get()});
    EXPECT_EQ(self, nullptr);
    EXPECT_EQ(first_raw->handled, 2);
}

// ---- With property managers and a language skin ------------------------------------------------

struct ControlSkinTest : ::testing::Test {
    test_support::TempFolder folder{"varnwick-control"};
    void SetUp() override {
        // The property files below have relative names, so the working folder is changed before
        // they are registered. This keeps each test's files inside its own folder.
        ASSERT_EQ(::chdir(folder.path("").c_str()), 0);
        // The selecter has to be in place before the two managers are registered, since both calls
        // go through it.
        ostra::lark::set_property_manager_selecter(boost::shared_ptr<ostra::lark::PropertyManagerSelecter>(
            new ostra::lark::PropertyManagerSelecter()));
        ostra::lark::property_manager_selecter()->register_property_manager(
            ostra::lark::kCommonPropertyManagerId, "properties.xml");
        ostra::lark::property_manager_selecter()->register_property_manager(
            ostra::lark::kLangPropertyManagerId, "properties_en.xml");
        // The skin file must exist and its path must be set before create_language_skin() is
        // called. The four entries cover centre, right, no alignment, and alignment without a
        // position.
        folder.write("skin.xml",
                     "<root><a align=\"center\" position=\"100;10\"/><b align=\"right\" position=\"100;10\"/>"
                     "<c position=\"100;10\"/><d align=\"center\"/></root>");
        ostra::lark::Skin::set_language_skin_file(folder.path("skin.xml").c_str());
        ostra::lark::Skin::create_language_skin(nullptr);
    }
    void TearDown() override {
        // Undoes SetUp in reverse order: the skin goes before the selecter, and the process leaves
        // the folder before the fixture's folder member is destroyed.
        ostra::lark::Skin::destroy_language_skin();
        ostra::lark::set_property_manager_selecter(nullptr);
        ASSERT_EQ(::chdir("/"), 0);
    }
};

TEST_F(ControlSkinTest, StoredPositionPlacesTheControlBeforeTheConstructorReturns) {
    {
        // The holder stores the values and goes out of scope before the control is built, so the
        // control has to find them through the property manager.
        ostra::properties::PropertyHolder holder(ostra::lark::lang_property_manager(), "root/menu/ok");
        holder.add_property("position", "30; 40");
        holder.add_property("dimensions", "70; 20");
    }
    // Nothing but the path and manager id is passed; position and size have to be there as soon as
    // construction ends, with no frame run in between.
    Control control("root/menu/ok", ostra::lark::kLangPropertyManagerId);
    EXPECT_EQ(control.get_position().x, 30);
    EXPECT_EQ(control.get_position().y, 40);
    EXPECT_EQ(control.get_dimensions().width, 70);
    ASSERT_NE(control.property_holder(), nullptr);
    // A later edit moves it live.
    ostra::lark::lang_property_manager()
        ->find_properties("root/menu/ok")
        ->property("position")
        ->set_value("1; 2");
    EXPECT_EQ(control.get_position().x, 1);
}

TEST_F(ControlSkinTest, AlignFromSkin) {
    struct Case {
        const char* path;
        // The controls start at x = 7 and are 5 wide. Centring on 100 gives 100 - 5 / 2 = 98 in
        // whole numbers, and right alignment gives 100 - 5 = 95. An entry that lacks the alignment
        // or the position leaves x at 7.
        int x;
    } cases[] = {{"root/a", 98}, {"root/b", 95}, {"root/c", 7}, {"root/d", 7}};
    for (const Case& c : cases) {
        Control control;
        control.set_position({7, 3});
        control.set_dimensions({5, 5});
        control.align_from_skin(c.path);
        EXPECT_EQ(control.get_position().x, c.x) << c.path;
    }
}

TEST_F(ControlSkinTest, StaticStringWithoutAFontInTheSkinIsBuiltAndDrawsNothing) {
    // The skin entry has a position but no font, so the text is built with a null font. Setting a
    // text and drawing it must both cope with that.
    ostra::lark::StaticString text("root/c");
    EXPECT_EQ(text.spot().font(), nullptr);
    Lark::MemoryImage target;
    target.Create(4, 4);
    Lark::Graphics g(&target);
    text.set_text(L"abc");
    // The hook is called directly, with no manager, and the untouched first pixel shows that it
    // drew nothing there.
    text.on_draw(&g);
    EXPECT_EQ(target.GetBits()[0], 0u);
}

}  // namespace
