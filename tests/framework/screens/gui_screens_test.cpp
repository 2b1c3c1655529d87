// Skin-built screens on the GUI screen system: widget attach and detach, layout, loading
// hand-off, cursors, the failures without a root control.
#include <algorithm>
#include <stdexcept>

#include "framework/screens/lark_basic_screen.h"
#include "framework/screens/screen_control.h"
#include "framework/screens/screen_effects.h"
#include "tests/framework/screens/screens_fixture.h"

namespace {

using namespace screens_test;
using ostra::lark::Point;

// The tests put screens on the stack with push and push_modal, ask for closing, and then call
// calculate(), which carries the waiting requests out. Hooks and effects write into one shared
// log, and take() hands over what gathered since the last call, so where take() stands decides
// which entries a check sees. The widget manager serves as the second witness: a screen's root, or
// an effect's overlay, has to be among its widgets exactly while it is in use. The effect tests
// steer their effects by a flag that the next calculate() reads.
bool listed(Lark::WidgetManager& manager, ostra::lark::Control& control) {
    return manager.HasWidget(control.widget());
}

TEST_F(ScreensTest, RootWidgetJoinsTheManagerWhileOnTheStackAndClosingRunsHooksInOrder) {
    auto a = screen("A");
    screens.push(a);
    screens.calculate();
    EXPECT_TRUE(listed(manager, a->control()));
    EXPECT_EQ(take(), (Log{"A.loaded", "A.show", "A.activate"}));  // the shown notice comes during load

    // close() only files a request; the widget leaves the manager and the hooks run in the
    // calculate() that follows.
    a->close();
    screens.calculate();
    EXPECT_EQ(take(), (Log{"A.deactivate", "A.hide", "A.detached", "A.after_widget_detach on stack"}));
    EXPECT_FALSE(listed(manager, a->control()));
    EXPECT_TRUE(screens.stack_empty());
}

TEST_F(ScreensTest, LaterScreensLieAboveEarlierOnes) {
    auto a = screen("A");
    auto b = screen("B", 400, 300);
    screens.push(a);
    // Both requests wait for the same calculate(), so the z-order has to come from the order of
    // the pushes. The front of the manager's list is the lowest widget, the back the topmost.
    screens.push_modal(b);
    screens.calculate();
    const auto& widgets = manager.GetChildren();
    ASSERT_EQ(widgets.size(), 2u);
    EXPECT_EQ(widgets.front(), a->control().widget());
    EXPECT_EQ(widgets.back(), b->control().widget());
}

TEST_F(ScreensTest, ModalScreensAreCentredAndFullScreensAtTheOrigin) {
    auto full = screen("F");
    auto modal = screen("M", 400, 300);
    screens.push(full);
    screens.push_modal(modal);
    screens.calculate();
    // Centred on 800 x 600: (800 - 400) / 2 = 200 and (600 - 300) / 2 = 150.
    EXPECT_EQ(modal->control().get_position(), (Point{200, 150}));
    EXPECT_EQ(full->control().get_position(), (Point{0, 0}));
    // Both roots are moved away by hand, so the relayout has something to put back and cannot pass
    // by leaving positions alone.
    modal->control().set_position(Point{1, 1});
    full->control().set_position(Point{5, 5});
    screens.relayout_screens();
    EXPECT_EQ(modal->control().get_position(), (Point{200, 150}));
    EXPECT_EQ(full->control().get_position(), (Point{0, 0}));
}

TEST_F(ScreensTest, OnLoadedRunsOnceAndWidgetsTakePartOnlyWhileShown) {
    auto a = screen("A");
    auto b = screen("B");
    screens.push(a);
    screens.calculate();
    // Kept as the reference for later: coming back has to restore exactly these flags, whatever
    // they are, not merely clear some.
    const int removed_while_shown = a->control().widget()->mWidgetFlagsMod.mRemoveFlags;
    screens.push(b);
    screens.calculate();
    // While B covers A, all six low bits are in A's remove flags, which switches those widget
    // flags off for A's root although A stays on the stack.
    EXPECT_EQ(a->control().widget()->mWidgetFlagsMod.mRemoveFlags & 0x3f, 0x3f);
    b->close();
    screens.calculate();
    EXPECT_EQ(a->control().widget()->mWidgetFlagsMod.mRemoveFlags, removed_while_shown);
    const Log all = take();
    // A was shown twice, before B and again after it, yet loading belongs to the first time only.
    EXPECT_EQ(std::count(all.begin(), all.end(), "A.loaded"), 1);
}

TEST_F(ScreensTest, ScreenWithoutRootControlFailsWhereItNeedsOne) {
    auto bare = std::make_shared<ostra::lark::BasicScreen>("", nullptr);
    EXPECT_FALSE(bare->has_control());
    // The message is compared as well as the type, hence a try block in place of EXPECT_THROW;
    // ADD_FAILURE catches the case that nothing is thrown.
    try {
        bare->control();
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "There is no control installed.");
    }
    // Pushing a screen without a root is accepted, since the root is first needed when calculate()
    // takes the request up.
    screens.push(bare);
    EXPECT_THROW(screens.calculate(), std::logic_error);
}

TEST_F(ScreensTest, CursorOverrideRemembersTheOriginalCursor) {
    screens.set_cursor(ostra::lark::kCursorHand);
    // The argument false puts the override cursor on and true takes it off. If the second call
    // stored the current kind again, it would remember the override itself and the hand would be
    // lost.
    screens.override_cursor(false);
    EXPECT_EQ(host.cursor_kind, ostra::lark::kCursorOverride);
    screens.override_cursor(false);  // a second override keeps the first remembered kind
    screens.override_cursor(true);
    EXPECT_EQ(host.cursor_kind, ostra::lark::kCursorHand);

    auto a = screen("A");
    screens.push(a);
    screens.calculate();
    EXPECT_EQ(host.cursor_kind, ostra::lark::kCursorArrow);  // every activation sets the arrow
}

TEST_F(ScreensTest, DisplayModeSwitchesOnlyWhenSomethingChanges) {
    // The first call asks for the state already in force and records nothing. The next two each
    // change something and are recorded with their arguments as digits: (false, true) gives "01",
    // (true, false) gives "10".
    screens.switch_display_mode(true, true);
    screens.switch_display_mode(false, true);
    screens.switch_display_mode(true, false);
    EXPECT_EQ(host.mode_switches, (std::vector<std::string>{"01", "10"}));
}

// A screen whose group is loaded already: the loading screen closes itself in its load, the
// waiting screen gets on_loaded at once and is shown after the loading screen went.
TEST_F(ScreensTest, LoadingScreenOfNothingToLoadHandsOverAtOnce) {
    auto a = screen("A");
    a->set_resource_group("menu");
    screens.push(a);
    // A single calculate() covers the whole detour: the loading screen comes and goes, and A ends
    // up alone on the stack with its usual three hooks.
    screens.calculate();
    EXPECT_EQ(take(), (Log{"A.loaded", "A.show", "A.activate"}));
    EXPECT_EQ(screens.stack().size(), 1u);
    EXPECT_EQ(host.pause_entries, 1);  // the loading screen was on the stack ...
    EXPECT_EQ(host.pauses, 0);         // ... and is gone
}

// An effect that runs until told otherwise.
struct TestEffect : ostra::lark::ScreenEffect {
    // The log is held by reference, so it has to outlive the effect; the fixture's log does.
    TestEffect(std::string name, Log& log) : name(std::move(name)), log(log) {}
    void start() override { log.push_back(name + ".start"); }
    void stop() override { log.push_back(name + ".stop"); }
    bool is_running() override { return running; }
    std::string name;
    Log& log;
    // Polled through is_running(): a test sets it to false, and the next calculate() stops the
    // effect.
    bool running = true;
};

class EffectScreen : public LoggingScreen {
public:
    using LoggingScreen::LoggingScreen;
    // The effects are locals of the tests, so the pointers are lent and must not be deleted by
    // whoever receives them. Null, the initial value, means that the screen has no such effect.
    ostra::lark::ScreenEffect* make_appear_effect() override { return appear; }
    ostra::lark::ScreenEffect* make_disappear_effect() override { return disappear; }
    void on_appear_effect_finished() override { note("appear finished"); }
    void on_disappear_effect_finished() override { note("disappear finished"); }
    TestEffect* appear = nullptr;
    TestEffect* disappear = nullptr;
};

struct EffectsTest : ScreensTest {
    std::shared_ptr<EffectScreen> effect_screen(const char* name) {
        auto made = std::make_shared<EffectScreen>(name, log);
        made->control().set_dimensions(ostra::lark::Size{800, 600});
        made->stack = &screens;
        made->manager = &manager;
        return made;
    }
    // The effect is shown: started, active, its overlay over the screen and the root hidden.
    void expect_covering(EffectScreen& screen, TestEffect& effect) {
        EXPECT_TRUE(effect.is_active());
        // Guards the two checks below, which dereference the overlay.
        ASSERT_NE(effect.overlay(), nullptr);
        EXPECT_EQ(effect.overlay()->effect(), &effect);
        EXPECT_TRUE(listed(manager, *effect.overlay()));
        EXPECT_FALSE(screen.control().is_visible());
    }
    // The caller has to fetch the overlay while the effect still runs, because effect.overlay() is
    // null by the time this is called.
    void expect_gone(TestEffect& effect, ostra::lark::Control* overlay) {
        EXPECT_FALSE(effect.is_active());
        EXPECT_EQ(effect.overlay(), nullptr);
        EXPECT_FALSE(listed(manager, *overlay));
    }
};

TEST_F(EffectsTest, AppearEffectCoversTheScreenUntilItStopsOrTheScreenIsHidden) {
    TestEffect appear("appear", log);
    auto a = effect_screen("A");
    a->appear = &appear;
    screens.push(a);
    screens.calculate();
    expect_covering(*a, appear);
    ostra::lark::Control* overlay = appear.overlay();
    // Above the root control, so it takes the input.
    EXPECT_TRUE(manager.IsBelow(a->control().widget(), overlay->widget()));
    // A further calculation with the effect still running must leave everything as it is.
    screens.calculate();
    expect_covering(*a, appear);
    // Drops the entries of loading and starting, so the next check sees the ending alone.
    take();

    appear.running = false;
    screens.calculate();
    EXPECT_EQ(take(), (Log{"appear.stop", "A.appear finished"}));
    expect_gone(appear, overlay);
    EXPECT_TRUE(a->control().is_visible());

    // Another screen over one whose appear effect still runs ends the effect unfinished.
    TestEffect second("second", log);
    auto c = effect_screen("C");
    c->appear = &second;
    screens.push(c);
    screens.calculate();
    overlay = second.overlay();
    screens.push(screen("B"));
    screens.calculate();
    const Log hooks = take();
    // Only the presence of the stop matters here, as B's own hooks are in the same log. The
    // finished hook is kept for effects that ran to their end.
    EXPECT_NE(std::find(hooks.begin(), hooks.end(), "second.stop"), hooks.end());
    EXPECT_EQ(std::find(hooks.begin(), hooks.end(), "C.appear finished"), hooks.end());
    expect_gone(second, overlay);
    // The effect had hidden C's root, so cutting it short has to show the root again, even though
    // B now covers C.
    EXPECT_TRUE(c->control().is_visible());
}

TEST_F(EffectsTest, DisappearEffectPlaysBeforeTheScreenCloses) {
    TestEffect disappear("disappear", log);
    auto a = effect_screen("A");
    screens.push(a);
    screens.calculate();
    a->close_with_effect(false);  // no effect and no close asked: nothing
    a->close_with_effect(false);
    screens.calculate();
    EXPECT_EQ(screens.stack().size(), 1u);

    a->disappear = &disappear;
    take();
    a->close_with_effect(true);
    // Read without a calculate() in between: the effect starts inside close_with_effect itself,
    // and only the closing waits.
    EXPECT_EQ(take(), (Log{"disappear.start"}));
    expect_covering(*a, disappear);
    ostra::lark::Control* overlay = disappear.overlay();
    screens.calculate();
    EXPECT_EQ(screens.stack().size(), 1u);

    disappear.running = false;
    // One calculation does it all: it stops the effect, calls the finished hook and takes the
    // screen off the stack.
    screens.calculate();
    const Log hooks = take();
    // The closing hooks follow the first two entries, so the size is only bounded from below,
    // which also keeps the indexing in range.
    ASSERT_GE(hooks.size(), 2u);
    EXPECT_EQ(hooks[0], "disappear.stop");
    EXPECT_EQ(hooks[1], "A.disappear finished");
    expect_gone(disappear, overlay);
    EXPECT_TRUE(screens.stack().empty());

    // Without an effect, close_with_effect(true) closes at once.
    auto b = screen("B");
    screens.push(b);
    screens.calculate();
    b->close_with_effect(true);
    screens.calculate();
    EXPECT_TRUE(screens.stack().empty());
}

}  // namespace
