/*
 * Pins down how the widget manager routes updates, mouse, keys and focus among its widgets,
 * including modal bases and a popup. Most tests place recording widgets with the fixture's Add,
 * feed the manager calls in its own coordinates and compare the shared log with an exact sequence,
 * so the order of notices across widgets matters as much as their content. Where set-up leaves
 * entries of its own, the log is cleared before the step under test. An installed input processor
 * keeps a second log, which shows what it hears beside the widgets.
 */
#include "engine/widgets/WidgetManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/widgets/widget_fixture.h"

namespace {

using Lark::Rect;
using widget_test::ManagerTest;
using widget_test::RecordingWidget;
using Strings = std::vector<std::string>;

// Its entries have the widgets' wording without a name in front, so the two logs can be compared
// directly. Moves, hovering and leaving the window are left out.
class Processor : public Lark::InputProcessorBase {
public:
    void MouseMoved(int, int) override {}
    void MousePressed(int, int, int code) override { log.push_back("pressed " + std::to_string(code)); }
    void MouseReleased(int, int, int code) override { log.push_back("released " + std::to_string(code)); }
    void MouseWheel(int notches) override { log.push_back("wheel " + std::to_string(notches)); }
    void MouseHover(int, int) override {}
    void MouseLeftWindow() override {}
    void KeyReleased(int key) override { log.push_back("keyup " + std::to_string(key)); }
    void KeyPressed(int key) override { log.push_back("keydown " + std::to_string(key)); }
    void KeyChar(wchar_t c) override { log.push_back("char " + std::to_string(static_cast<int>(c))); }
    Strings log;
};

// b changes the child list while the manager is walking it. If b removes itself, c and d must
// still have their turn; if it removes c, then c gets no update and d is next.
TEST_F(ManagerTest, AWidgetRemovingItselfOrALaterSiblingDuringUpdateKeepsTheTraversal) {
    struct Case {
        const char* name;
        bool removeSelf;  // else b removes c and d is the next one
    } cases[] = {{"self", true}, {"later sibling", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // The manager lets go of the widgets before the vector destroys them; the other order
        // would leave it with dangling pointers.
        manager.RemoveAllWidgets();
        widgets.clear();
        RecordingWidget* a = Add("a", 0, 0, 10, 10);
        RecordingWidget* b = Add("b", 0, 0, 10, 10);
        RecordingWidget* cw = Add("c", 0, 0, 10, 10);
        RecordingWidget* d = Add("d", 0, 0, 10, 10);
        b->onUpdate = [&, removeSelf = c.removeSelf] { manager.RemoveWidget(removeSelf ? b : cw); };
        manager.UpdateFrame();
        EXPECT_EQ(a->updates, 1);
        EXPECT_EQ(b->updates, 1);
        EXPECT_EQ(cw->updates, c.removeSelf ? 1 : 0);
        EXPECT_EQ(d->updates, 1);
        // In the sibling case b is still in the manager and would otherwise try to remove c again.
        b->onUpdate = nullptr;
        // A second frame shows that the list is still whole after the removal.
        manager.UpdateFrame();
        EXPECT_EQ(d->updates, 2);
    }
}

// The sign of a code picks the button and its size the count: 2 is button 0 pressed twice, −2 is
// button 1 pressed twice. Code 3 is a button of its own, number 2, with a count of 1.
TEST_F(ManagerTest, ClickCodesReachTheButtonAndCountSlots) {
    struct Case {
        int code;
        const char* down;
        const char* up;
    } cases[] = {
        {1, "w down 0 1 @5,6", "w up 0 1 @5,6"},  {2, "w down 0 2 @5,6", "w up 0 2 @5,6"},
        {-1, "w down 1 1 @5,6", "w up 1 1 @5,6"}, {-2, "w down 1 2 @5,6", "w up 1 2 @5,6"},
        {3, "w down 2 1 @5,6", "w up 2 1 @5,6"},
    };
    Add("w", 10, 20, 50, 50);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        log.clear();
        // Local to the widget at 10,20 this is (15 − 10, 26 − 20) = (5, 6).
        manager.MouseDown(15, 26, c.code);
        manager.MouseUp(15, 26, c.code);
        EXPECT_EQ(log, (Strings{"w enter", c.down, c.up})) << "code " << c.code;
        // Makes the manager forget the hover, so the next case begins with "w enter" again.
        manager.MouseExit(0, 0);
    }
}

// The widget that took the first press captures the mouse: later presses and releases go to it
// wherever the cursor is, and the capture ends with the last button held.
TEST_F(ManagerTest, ASecondButtonGoesToTheCapturingWidgetUntilBothAreReleased) {
    RecordingWidget* a = Add("a", 0, 0, 100, 100);
    Add("b", 200, 0, 100, 100);
    manager.MouseDown(10, 10, 1);
    manager.MouseMove(250, 10);
    // The cursor is over b by now, but the press must not make b the new capturing widget.
    manager.MouseDown(250, 10, -1);
    EXPECT_EQ(manager.mLastDownWidget, a);
    manager.MouseUp(250, 10, 1);
    EXPECT_EQ(manager.mLastDownWidget, a) << "the right button still holds the capture";
    manager.MouseUp(250, 10, -1);
    EXPECT_EQ(manager.mLastDownWidget, nullptr);
    // The drag leaves a once the cursor is off it; the second press hovers b first and still goes
    // to a, local to a.
    EXPECT_EQ(log, (Strings{"a enter", "a down 0 1 @10,10", "a drag @250,10", "a leave", "b enter",
                            "a down 1 1 @250,10", "a up 0 1 @250,10", "a up 1 1 @250,10"}));
}

TEST_F(ManagerTest, AReleaseReachesANestedWidgetRelativeToItsOwnPosition) {
    RecordingWidget* parent = Add("p", 100, 100, 200, 200);
    RecordingWidget child(&log, "c");
    child.Resize(10, 20, 50, 50);
    parent->AddWidget(&child);
    // Both offsets are subtracted for the press: 115 − 100 − 10 = 5 and 125 − 100 − 20 = 5.
    manager.MouseDown(115, 125, 1);
    manager.MouseUp(115, 125, 1);
    // The press is local to the child; the release subtracts the child's own (parent-relative)
    // position from the manager coordinates.
    EXPECT_EQ(log, (Strings{"c enter", "c down 0 1 @5,5", "c up 0 1 @105,105"}));
    // The child is a local that dies before the parent, so the parent must let go of it here.
    parent->RemoveWidget(&child);
}

// While 17 is held, the character 9 goes to the default tab widget alone, past the focus widget
// and the processor, and the release of 9 reaches nobody. Once 17 is up, the same character takes
// the normal way again.
TEST_F(ManagerTest, ControlTabGoesOnlyToTheDefaultTabWidget) {
    auto processor = boost::shared_ptr<Processor>(new Processor);
    manager.SetInputProcessor(processor);
    RecordingWidget* focus = Add("f", 0, 0, 10, 10);
    RecordingWidget* tab = Add("t", 20, 0, 10, 10);
    manager.SetFocus(focus);
    manager.mDefaultTab = tab;
    // Setting the focus has already logged a notice.
    log.clear();
    manager.KeyDown(17);
    manager.KeyDown(9);
    manager.KeyChar(9);
    manager.KeyUp(9);
    manager.KeyUp(17);
    manager.KeyChar(9);
    EXPECT_EQ(log, (Strings{"f keydown 17", "f keydown 9", "t char 9", "f keyup 17", "f char 9"}));
    EXPECT_EQ(processor->log, (Strings{"keydown 17", "keydown 9", "keyup 17", "char 9"}));
}

// Typed text comes in UTF-16 units: a character above U+FFFF reaches the focused widget and the
// input processor once, whole; a half of a pair without its partner reaches nobody.
TEST_F(ManagerTest, TypedPairsOfUnitsArriveAsOneCharacter) {
    auto processor = boost::shared_ptr<Processor>(new Processor);
    manager.SetInputProcessor(processor);
    RecordingWidget* focus = Add("f", 0, 0, 10, 10);
    manager.SetFocus(focus);
    struct Case {
        std::vector<unsigned> units;
        Strings received;
    };
    // The first pair combines as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is 128512. In the
    // case with two first halves the second replaces the first and still finds its partner.
    const Case cases[] = {
        {{0xD83D, 0xDE00}, {"char 128512"}},
        {{'a', 0xD83D, 0xDE00, 'b'}, {"char 97", "char 128512", "char 98"}},
        {{0xDE00, 'a'}, {"char 97"}},  // a second half alone
        {{0xD83D, 'a'}, {"char 97"}},  // a first half followed by another character
        {{0xD83D, 0xD83D, 0xDE00}, {"char 128512"}},
        {{0x17B}, {"char 379"}},
    };
    for (const Case& c : cases) {
        log.clear();
        processor->log.clear();
        // Units arrive one call at a time, so the manager has to hold a first half until the next
        // call shows whether its partner follows.
        for (unsigned unit : c.units)
            manager.KeyChar(static_cast<wchar_t>(unit));
        // The widget and the processor must hear the same characters; the widget's entries differ
        // just by the name in front.
        Strings expected;
        for (const std::string& received : c.received)
            expected.push_back("f " + received);
        EXPECT_EQ(log, expected) << c.units.size() << " units";
        EXPECT_EQ(processor->log, c.received);
    }
}

// 254 is the last code whose state is remembered. For 255 and 300 the focus widget still gets the
// key, but IsKeyDown answers false.
TEST_F(ManagerTest, KeyCodesFrom255AreDeliveredButNotRecorded) {
    RecordingWidget* focus = Add("f", 0, 0, 10, 10);
    manager.SetFocus(focus);
    log.clear();
    for (int key : {254, 255, 300}) {
        manager.KeyDown(key);
        EXPECT_EQ(manager.IsKeyDown(key), key < 255) << key;
    }
    EXPECT_EQ(log, (Strings{"f keydown 254", "f keydown 255", "f keydown 300"}));
}

TEST_F(ManagerTest, AModalBaseShutsOutTheWidgetsBehindItAndGivesTheFocusBack) {
    RecordingWidget* behind = Add("behind", 0, 0, 100, 100);
    behind->mWantsFocus = true;
    // A click on a widget with mWantsFocus gives it the focus, which the modal base then has to
    // take away and later return.
    manager.MouseDown(10, 10, 1);
    manager.MouseUp(10, 10, 1);
    ASSERT_EQ(manager.mFocusWidget, behind);
    RecordingWidget* dialog = Add("dialog", 200, 200, 100, 100);
    log.clear();
    // Takes away hover and focus at once, in that order: "leave" comes before "lostfocus". The
    // clicks that follow at 20,20 lie over the widget behind and must add nothing.
    manager.AddBaseModal(dialog);
    EXPECT_EQ(manager.mFocusWidget, nullptr);
    EXPECT_EQ(manager.mOverWidget, nullptr);
    manager.MouseMove(20, 20);
    manager.MouseDown(20, 20, 1);
    manager.MouseUp(20, 20, 1);
    EXPECT_EQ(log, (Strings{"behind leave", "behind lostfocus"}));
    log.clear();
    // The focus comes back by itself, while the hover does not: no "enter" is logged until the
    // mouse moves again.
    manager.RemoveBaseModal(dialog);
    EXPECT_EQ(manager.mFocusWidget, behind);
    EXPECT_EQ(log, (Strings{"behind gotfocus"}));
    EXPECT_TRUE(manager.mModalLayers.empty());
}

TEST_F(ManagerTest, TheBehindModalModifierHasTheLastWordInTheHitTest) {
    // The probe's own modifier is applied first; behind the base the manager's modifier then takes
    // the mouse bit away again, whatever the probe (or a container above it) added.
    constexpr int kMouse = Lark::WIDGETFLAGS_ALLOW_MOUSE;
    // The modifier sits on the probe or on its container, and the probe lies in front of the base
    // or behind it. Adding the mouse bit behind the base changes nothing, while in front of it
    // removing the bit is enough to block the press.
    struct Case {
        const char* name;
        bool behind;      // the probe lies behind the modal base
        bool nested;      // the probe is the child of a container carrying the modifier
        int add, remove;  // the modifier
        bool pressed;
    } cases[] = {
        {"adds the mouse bit, behind the base", true, false, kMouse, 0, false},
        {"its container adds the mouse bit, behind the base", true, true, kMouse, 0, false},
        {"adds the mouse bit, in front of the base", false, false, kMouse, 0, true},
        {"removes the mouse bit, in front of the base", false, false, 0, kMouse, false},
        {"no modifier, in front of the base", false, true, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager.RemoveAllWidgets();
        widgets.clear();
        log.clear();
        // Widgets added later lie in front, so the moment the base is added decides the case:
        // before the holder puts the probe in front of it, after the holder puts it behind. The
        // base sits at 500,500, away from the press.
        if (!c.behind)
            manager.AddBaseModal(Add("base", 500, 500, 50, 50));
        RecordingWidget* holder = Add("holder", 0, 0, 100, 100);
        // The holder covers the pressed point too; hiding it from the mouse means that a refused
        // press lands on nothing rather than on the holder.
        holder->mMouseVisible = false;
        RecordingWidget probe(&log, "probe");
        probe.Resize(10, 10, 50, 50);
        holder->AddWidget(&probe);
        (c.nested ? holder : &probe)->mWidgetFlagsMod = Lark::FlagModifier{c.add, c.remove};
        if (c.behind)
            manager.AddBaseModal(Add("base", 500, 500, 50, 50));
        manager.MouseDown(20, 20, 1);
        manager.MouseUp(20, 20, 1);
        EXPECT_EQ(manager.mOverWidget, c.pressed ? &probe : nullptr);
        EXPECT_EQ(log, c.pressed ? (Strings{"probe enter", "probe down 0 1 @10,10", "probe up 0 1 @10,10"})
                                 : Strings{});
        // Takes the base from the manager, since its pointer was not kept, before the next round
        // empties the list.
        manager.RemoveBaseModal(manager.mBaseModalWidget);
        holder->RemoveWidget(&probe);
    }
}

// The cursor rests on h while f has the focus, so the two candidates differ. The processor hears
// both turns, with or without a focus widget.
TEST_F(ManagerTest, TheWheelGoesToTheFocusWidgetNotTheHoveredOne) {
    auto processor = boost::shared_ptr<Processor>(new Processor);
    manager.SetInputProcessor(processor);
    RecordingWidget* focus = Add("f", 0, 0, 10, 10);
    Add("h", 100, 100, 50, 50);
    manager.MouseMove(120, 120);
    manager.SetFocus(focus);
    log.clear();
    manager.MouseWheel(2);
    manager.SetFocus(nullptr);
    manager.MouseWheel(-1);  // without a focus widget only the processor hears it
    EXPECT_EQ(log, (Strings{"f wheel 2", "f lostfocus"}));
    EXPECT_EQ(processor->log, (Strings{"wheel 2", "wheel -1"}));
}

TEST_F(ManagerTest, SetFocusWhileTheApplicationIsInactiveWaitsForItsReturn) {
    RecordingWidget* first = Add("a", 0, 0, 10, 10);
    RecordingWidget* second = Add("b", 20, 0, 10, 10);
    // Never added to the manager, which is what the last part of the test needs.
    RecordingWidget stranger(&log, "s");
    manager.SetFocus(first);
    manager.AppLostFocus();
    log.clear();
    // The new focus widget is noted at once, but its mHasFocus and its "gotfocus" wait for
    // AppGotFocus. The old one is told immediately.
    manager.SetFocus(second);
    EXPECT_EQ(manager.mFocusWidget, second);
    EXPECT_FALSE(second->mHasFocus);
    EXPECT_EQ(log, (Strings{"a lostfocus"})) << "no focus notice while inactive";
    manager.AppGotFocus();
    EXPECT_EQ(log, (Strings{"a lostfocus", "b gotfocus"}));
    log.clear();
    manager.SetFocus(&stranger);  // not in this manager: nobody keeps the focus
    EXPECT_EQ(manager.mFocusWidget, nullptr);
    EXPECT_EQ(log, (Strings{"b lostfocus"}));
}

// Modal bases form a stack and have to be closed from the top. Asking for the lower one leaves
// both layers and the current base as they were.
TEST_F(ManagerTest, RemovingAModalBaseThatIsNotOnTopDoesNothing) {
    RecordingWidget* first = Add("first", 0, 0, 10, 10);
    RecordingWidget* second = Add("second", 20, 0, 10, 10);
    manager.AddBaseModal(first);
    manager.AddBaseModal(second);
    manager.RemoveBaseModal(first);
    EXPECT_EQ(manager.mModalLayers.size(), 2u);
    EXPECT_EQ(manager.mBaseModalWidget, second);
}

// The cursor finds nothing here: no "enter", no press, and mOverWidget stays null instead of
// naming the disabled widget.
TEST_F(ManagerTest, ADisabledWidgetUnderTheCursorIsNoWidget) {
    RecordingWidget* w = Add("w", 0, 0, 100, 100);
    w->SetDisabled(true);
    manager.MouseMove(10, 10);
    manager.MouseDown(10, 10, 1);
    manager.MouseUp(10, 10, 1);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(manager.mOverWidget, nullptr);
}

// One press does two things: at 300,300 it is outside the popup, which covers 50 to 150, so it
// removes the popup and then goes on to the widget below. The popup is a local, and this removal
// also takes it out of the manager before it dies.
TEST_F(ManagerTest, APressOutsideThePopupRemovesItFirst) {
    RecordingWidget* under = Add("under", 0, 0, 400, 400);
    RecordingWidget popup(&log, "popup");
    popup.Resize(50, 50, 100, 100);
    manager.SetPopup(&popup);
    manager.MouseDown(300, 300, 1);
    EXPECT_EQ(manager.mPopupWidget, nullptr);
    EXPECT_FALSE(manager.HasWidget(&popup));
    EXPECT_EQ(manager.mLastDownWidget, under);
    manager.MouseUp(300, 300, 1);
}

// The source offset is subtracted, then the rest is scaled to 800 × 600: from 100,50 with size 400
// × 300, x 300 gives (300 − 100) × 800 / 400 = 400. Results stop at 0 and at the last pixel, 799
// or 599. A source without width or height leaves the point alone, since scaling would divide by
// zero.
TEST_F(ManagerTest, RemapMousePositionScalesAndClamps) {
    struct Case {
        Rect source;
        int x, y;
        int ex, ey;
    } cases[] = {
        {Rect(0, 0, 1600, 1200), 800, 600, 400, 300},  {Rect(100, 50, 400, 300), 300, 200, 400, 300},
        {Rect(100, 50, 400, 300), 0, 0, 0, 0},          // left of and above the source
        {Rect(100, 50, 400, 300), 900, 900, 799, 599},  // past it
        {Rect(0, 0, 0, 0), 123, 45, 123, 45},           // minimised: nothing to map from
        {Rect(0, 0, 800, 0), 123, 45, 123, 45},
    };
    for (const Case& c : cases) {
        manager.SetMouseRects(Rect(0, 0, 800, 600), c.source);
        int x = c.x, y = c.y;
        manager.RemapMousePosition(&x, &y);
        EXPECT_EQ(x, c.ex) << c.x << "," << c.y;
        EXPECT_EQ(y, c.ey) << c.x << "," << c.y;
    }
}

// The walk visits parent, child, sibling, and a is below b when it comes first in that order. A
// widget outside the manager has no place in it, so it is below nothing, not even itself.
TEST_F(ManagerTest, IsBelowFollowsTheDepthFirstOrder) {
    RecordingWidget* parent = Add("p", 0, 0, 10, 10);
    RecordingWidget* sibling = Add("s", 0, 0, 10, 10);
    RecordingWidget child;
    parent->AddWidget(&child);
    RecordingWidget stranger;
    struct Case {
        Lark::WidgetContainer* a;
        Lark::WidgetContainer* b;
        bool below;
    } cases[] = {
        {parent, &child, true},   {&child, parent, false},    {&child, sibling, true},
        {sibling, &child, false}, {&stranger, parent, false}, {&stranger, &stranger, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(manager.IsBelow(c.a, c.b), c.below);
    parent->RemoveWidget(&child);
}

TEST_F(ManagerTest, ZOrderAndReorderingKeepTheListSorted) {
    RecordingWidget* a = Add("a", 0, 0, 10, 10);
    RecordingWidget top(&log, "top");
    // Set before AddWidget, which places the widget by this value: b comes later with the default
    // order and still lands behind top.
    top.mZOrder = 5;
    manager.AddWidget(&top);
    RecordingWidget* b = Add("b", 0, 0, 10, 10);
    // Joins the names from back to front. The cast holds because this test puts nothing but
    // recording widgets into the manager.
    auto order = [&] {
        std::string names;
        for (Lark::Widget* w : manager.GetChildren())
            names += static_cast<RecordingWidget*>(w)->mName;
        return names;
    };
    EXPECT_EQ(order(), "abtop");
    // Moves a just within its own order: it passes b but stays behind top, whose higher value
    // keeps it in front.
    manager.BringToFront(a);
    EXPECT_EQ(order(), "batop");
    manager.BringToBack(a);
    EXPECT_EQ(order(), "abtop");
    manager.PutInFront(a, b);
    EXPECT_EQ(order(), "batop");
    manager.PutBehind(a, b);
    EXPECT_EQ(order(), "abtop");
    manager.RemoveWidget(&top);
}

TEST_F(ManagerTest, MarkingAWidgetDirtyReachesTheManager) {
    RecordingWidget* w = Add("w", 0, 0, 10, 10);
    // Both flags are cleared by hand, so the first UpdateFrame returns false and a later true can
    // come just from the colour change.
    manager.mDirty = false;
    w->mDirty = false;
    EXPECT_FALSE(manager.UpdateFrame());
    w->SetColor(0, Lark::Color(1, 2, 3));
    EXPECT_TRUE(w->mDirty);
    EXPECT_TRUE(manager.UpdateFrame());
}

// The held keys are released while the widget still has the focus, so it hears both releases
// before "lostfocus". They go out by ascending code, 16 before 65, not in the order of the
// presses.
TEST_F(ManagerTest, LosingTheApplicationFocusReleasesHeldKeys) {
    RecordingWidget* focus = Add("f", 0, 0, 10, 10);
    manager.SetFocus(focus);
    manager.KeyDown(65);
    manager.KeyDown(16);
    log.clear();
    manager.AppLostFocus();
    EXPECT_EQ(log, (Strings{"f keyup 16", "f keyup 65", "f lostfocus"}));
    // The manager remembers the widget while inactive, so the return brings a plain "gotfocus" and
    // no key is pressed again.
    EXPECT_EQ(manager.mFocusWidget, focus);
    log.clear();
    manager.AppGotFocus();
    EXPECT_EQ(log, (Strings{"f gotfocus"}));
}

}  // namespace
