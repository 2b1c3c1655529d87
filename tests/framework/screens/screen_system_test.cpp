// The screen stack's queued requests, checked through the log of every hook call they cause.
#include "framework/screens/screen_system.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using ostra::screens::Screen;
using Log = std::vector<std::string>;

// Runs a screen stack through queued pushes and closes and compares the exact order of the hooks
// they cause. The system double and the screen doubles write to one log held by reference, so
// their hooks appear interleaved in true call order. Tests queue requests, run them with
// process_commands or calculate, and then drain the log with take, so an expectation covers only
// what happened since the last drain. Setup steps need a drain of their own, or their hooks would
// land in the next comparison.
struct LoggingSystem : ostra::screens::ScreenSystem {
    explicit LoggingSystem(Log& log) : log(log) {}
    Log& log;
    bool allow = true;
    void on_push_requested(Screen*) override { log.push_back("sys.push_requested"); }
    void on_push_modal_requested(Screen*) override { log.push_back("sys.push_modal_requested"); }
    void on_close_requested() override { log.push_back("sys.close_requested"); }
    void on_commands_processed() override { log.push_back("sys.processed"); }
    void on_pushed(Screen*) override { log.push_back("sys.pushed"); }
    void on_pushed_modal(Screen*) override { log.push_back("sys.pushed_modal"); }
    void on_closed() override { log.push_back("sys.closed"); }
    // Leaves no entry, so the expected logs of a calculate call hold only the screens' own
    // calculate hooks.
    void on_calculated() override {}
    // The gate for the queue: while allow is false, requests are still accepted and logged but not
    // carried out.
    bool may_process() override { return allow; }
    void on_cleared() override { log.push_back("sys.cleared"); }
};

struct LoggingScreen : Screen {
    LoggingScreen(std::string name, Log& log) : name(std::move(name)), log(log) {}
    std::string name;
    Log& log;
    // Runs after the calculate entry is written, so the entries of requests made here follow it in
    // the log.
    std::function<void()> on_calc;
    void note(const char* hook) { log.push_back(name + "." + hook); }
    void load() override { note("load"); }
    void on_attached() override { note("attached"); }
    void on_detached() override { note("detached"); }
    void on_show() override { note("show"); }
    void on_hide() override { note("hide"); }
    void on_activate() override { note("activate"); }
    void on_deactivate() override { note("deactivate"); }
    void calculate() override {
        note("calculate");
        if (on_calc)
            on_calc();
    }
};

struct ScreenStackTest : ::testing::Test {
    // Must stay declared before system, which binds a reference to it when constructed.
    Log log;
    LoggingSystem system{log};

    std::shared_ptr<LoggingScreen> make(const char* name) {
        return std::make_shared<LoggingScreen>(name, log);
    }
    // Runs the queue and returns what happened since the last call.
    Log take() {
        // Swapping empties the log but keeps the same object, so the references held by the system
        // and the screens stay valid.
        Log taken;
        taken.swap(log);
        return taken;
    }
};

TEST_F(ScreenStackTest, PushLoadsShowsActivatesAndRequestsChangeNothingUntilProcessed) {
    auto a = make("A");
    system.push(a);
    // The flag is set by push itself, while the attached hook and the place on the stack wait for
    // process_commands.
    EXPECT_TRUE(a->is_attached());
    EXPECT_TRUE(system.stack_empty());
    EXPECT_FALSE(system.nothing_pending());
    system.process_commands();
    EXPECT_EQ(take(), (Log{"sys.push_requested", "sys.pushed", "A.attached", "A.load", "A.show", "A.activate",
                           "sys.processed"}));
    EXPECT_TRUE(a->is_top());
    EXPECT_TRUE(a->is_visible() && a->is_active() && !a->is_modal());
    system.process_commands();  // nothing queued: no hook at all
    EXPECT_TRUE(take().empty());
}

// The stack goes from F, M to F, M, O and back. A modal screen leaves the full screen below it
// visible but inactive, while a full push hides the whole chain.
TEST_F(ScreenStackTest, ModalChainIsHiddenByAFullPushAndShownTopDownWhenItCloses) {
    auto full = make("F");
    auto modal = make("M");
    auto over = make("O");
    system.push(full);
    system.push_modal(modal);
    system.process_commands();
    // Both screens are attached in push order before either is loaded. Loading and showing then go
    // from the top down, M before F, and only the top screen is activated.
    EXPECT_EQ(take(), (Log{"sys.push_requested", "sys.push_modal_requested", "sys.pushed", "F.attached",
                           "sys.pushed_modal", "M.attached", "M.load", "F.load", "M.show", "F.show",
                           "M.activate", "sys.processed"}));
    EXPECT_TRUE(full->is_visible() && !full->is_active());

    system.push(over);
    system.process_commands();
    // The old chain is deactivated and hidden from the top down before the new screen is attached.
    EXPECT_EQ(take(), (Log{"sys.push_requested", "M.deactivate", "M.hide", "F.hide", "sys.pushed",
                           "O.attached", "O.load", "O.show", "O.activate", "sys.processed"}));

    system.close(over.get());
    system.process_commands();
    // M and F are shown again without a load, as they were loaded when first shown.
    EXPECT_EQ(take(), (Log{"sys.close_requested", "O.deactivate", "O.hide", "O.detached", "sys.closed",
                           "M.show", "F.show", "M.activate", "sys.processed"}));
    EXPECT_FALSE(over->is_attached());
    EXPECT_TRUE(modal->is_modal());
}

// Loading and showing wait until the whole batch has run, so A, covered by B within the same
// batch, gets its attached hook and nothing more.
TEST_F(ScreenStackTest, TwoPushesInOneBatchAttachTheFirstOnly) {
    auto a = make("A");
    auto b = make("B");
    system.push(a);
    system.push(b);
    system.process_commands();
    EXPECT_EQ(take(), (Log{"sys.push_requested", "sys.push_requested", "sys.pushed", "A.attached",
                           "sys.pushed", "B.attached", "B.load", "B.show", "B.activate", "sys.processed"}));
    EXPECT_FALSE(a->is_loaded());
    EXPECT_FALSE(a->is_visible());
}

TEST_F(ScreenStackTest, ScreenClosingItselfInCalculateGoesInTheSameCall) {
    auto bottom = make("B");
    auto top = make("T");
    system.push(bottom);
    system.push_modal(top);
    system.calculate();
    take();
    // The bottom screen closes the modal one above it and then itself is not closed (not on
    // top); the top screen closes itself: both in one calculate call.
    bool once = true;
    // Captures once by reference, so the request is made on the first run only; once must outlive
    // the calls to calculate.
    top->on_calc = [&] {
        if (once)
            top->close();
        once = false;
    };
    system.calculate();
    // Screens are calculated from the bottom up, and a close requested on the way is carried out
    // before the call returns. B is activated but not shown, since it stayed visible under the
    // modal T.
    EXPECT_EQ(take(), (Log{"B.calculate", "T.calculate", "sys.close_requested", "T.deactivate", "T.hide",
                           "T.detached", "sys.closed", "B.activate", "sys.processed"}));
    EXPECT_TRUE(bottom->is_top());

    // A screen low in the snapshot that requests a close ends the pass: the screens above it
    // are not calculated before the request runs.
    auto upper = make("U");
    system.push_modal(upper);
    system.calculate();
    take();
    // Bottom is calculated before upper, so its request is already queued when upper's turn would
    // come.
    bottom->on_calc = [&] { system.close(upper.get()); };
    system.calculate();
    const Log calc = take();
    EXPECT_EQ(calc.front(), "B.calculate");
    EXPECT_EQ(std::count(calc.begin(), calc.end(), "U.calculate"), 0);
    EXPECT_FALSE(system.contains(upper.get()));
}

// A close that does not match the top screen still logs its request and a processed batch, but
// causes no screen hook and leaves both screens in place.
TEST_F(ScreenStackTest, RequestsThatChangeNothing) {
    auto a = make("A");
    auto b = make("B");
    system.push(a);
    system.push_modal(b);
    system.process_commands();
    take();
    struct Case {
        const char* what;
        std::function<void()> request;
    };
    const Case cases[] = {
        {"close of a screen that is not on top", [&] { system.close(a.get()); }},
        {"close of a screen never pushed",
         [&] {
             // The stranger is destroyed when the request returns, before the queue runs, so
             // handling the close must not follow the stored pointer.
             LoggingScreen stranger("S", log);
             system.close(&stranger);
         }},
    };
    for (const Case& c : cases) {
        c.request();
        system.process_commands();
        EXPECT_EQ(take(), (Log{"sys.close_requested", "sys.processed"})) << c.what;
        EXPECT_EQ(system.stack().size(), 2u) << c.what;
    }
    system.clear();
    // Clearing acts at once and calls no hide, deactivate or detached hook on the screens it
    // drops.
    EXPECT_EQ(take(), (Log{"sys.cleared"}));
    EXPECT_TRUE(system.stack_empty());
    EXPECT_TRUE(b->is_visible() && b->is_active());  // flags are left as they were
    system.close_top();
    system.process_commands();  // close on an empty stack
    EXPECT_EQ(take(), (Log{"sys.close_requested", "sys.processed"}));
}

// The stack goes A, B, then A, then A, B, then B, A. B is loaded in the first batch; A, covered at
// that time, is loaded when the first close uncovers it. Neither is loaded again.
TEST_F(ScreenStackTest, LoadRunsOnceAndARepeatedPushMovesTheScreenUp) {
    auto a = make("A");
    auto b = make("B");
    system.push(a);
    system.push(b);
    system.process_commands();
    system.close_top();
    system.process_commands();
    system.push(b);
    system.process_commands();
    system.push(a);  // already on the stack: moved to the top
    system.process_commands();
    const Log all = take();
    EXPECT_EQ(std::count(all.begin(), all.end(), "A.load"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "B.load"), 1);
    // Ends the test on a wrong size, because the next check indexes the stack.
    ASSERT_EQ(system.stack().size(), 2u);
    EXPECT_EQ(system.stack()[0], b);
    EXPECT_EQ(system.top_screen(), a);
}

TEST_F(ScreenStackTest, SuspendedSystemNeitherProcessesNorCalculates) {
    auto a = make("A");
    system.push(a);
    system.calculate();
    take();
    system.suspend();
    // Suspending deactivates the top screen immediately, without waiting for the queue, and does
    // not hide it.
    EXPECT_EQ(take(), (Log{"A.deactivate"}));
    // Queued while suspended: the request is logged now, stays in the queue through the next
    // calculate and empties the stack only after resume.
    system.close_top();
    system.calculate();
    EXPECT_EQ(take(), (Log{"sys.close_requested"}));
    system.resume();
    EXPECT_EQ(take(), (Log{"A.activate"}));
    system.calculate();
    EXPECT_TRUE(system.stack_empty());
}

// A screen set aside after a failure stops at once: hidden and inactive, it is never calculated,
// shown or activated again while a dialog comes over it and goes, and it closes as any screen does,
// uncovering the one below.
TEST_F(ScreenStackTest, AScreenSetAsideStopsUntilItCloses) {
    auto below = make("B");
    auto failed = make("F");
    auto dialog = make("D");
    system.push(below);
    system.calculate();
    system.push(failed);
    system.calculate();
    take();
    system.set_aside(*failed);
    // Setting aside takes effect inside the call, with no request queued and no processed entry.
    EXPECT_EQ(take(), (Log{"F.deactivate", "F.hide"}));
    EXPECT_TRUE(failed->is_set_aside());
    EXPECT_FALSE(failed->is_visible() || failed->is_active());
    system.calculate();
    EXPECT_TRUE(take().empty()) << "a screen set aside is not calculated";
    system.push_modal(dialog);
    system.calculate();
    system.calculate();
    system.close(dialog.get());
    system.calculate();
    // rfind with position 0 tests for a prefix: it returns 0 only when the entry starts with F
    // followed by a dot. Any entry from the failed screen therefore fails the check, while those
    // of the dialog and the system pass.
    for (const std::string& hook : take())
        EXPECT_NE(hook.rfind("F.", 0), 0u) << hook << ": the screen set aside took part";
    system.close(failed.get());
    system.calculate();
    // F is already inactive and hidden, so closing it gives only the detached hook. The queue runs
    // before the screens are calculated, which is why B is calculated in the same call that
    // uncovers it.
    EXPECT_EQ(take(), (Log{"sys.close_requested", "F.detached", "sys.closed", "B.show", "B.activate",
                           "sys.processed", "B.calculate"}));
    // A screen that is not on the stack is left as it is.
    auto other = make("O");
    system.set_aside(*other);
    EXPECT_FALSE(other->is_set_aside());
    EXPECT_TRUE(take().empty());
}

// Both of the screen's hooks run when it is set aside, whichever throws; the first failure reaches
// the caller.
TEST_F(ScreenStackTest, SettingAsideHidesAScreenWhoseHooksThrow) {
    struct Throwing : LoggingScreen {
        using LoggingScreen::LoggingScreen;
        // Throws without logging, so the single hide entry expected below proves that the second
        // hook ran although the first had failed.
        void on_deactivate() override { throw std::runtime_error("deactivate"); }
        void on_hide() override {
            note("hide");
            throw std::runtime_error("hide");
        }
    };
    auto failed = std::make_shared<Throwing>("F", log);
    system.push(failed);
    system.calculate();
    take();
    EXPECT_THROW(system.set_aside(*failed), std::runtime_error);
    EXPECT_EQ(take(), (Log{"F.hide"}));
    // The flags are cleared even though both hooks threw.
    EXPECT_FALSE(failed->is_visible() || failed->is_active());
    system.calculate();
    EXPECT_TRUE(take().empty());
}

// The held push is not lost: once allow is true again, the next calculate carries it out without a
// new request.
TEST_F(ScreenStackTest, MayProcessHoldsTheQueue) {
    auto a = make("A");
    system.allow = false;
    system.push(a);
    system.calculate();
    EXPECT_TRUE(system.stack_empty());
    EXPECT_EQ(take(), (Log{"sys.push_requested"}));
    system.allow = true;
    system.calculate();
    EXPECT_EQ(system.top_screen(), a);
}

// With A, B on the stack and C queued, closing now removes B and leaves the push of C waiting.
TEST_F(ScreenStackTest, CloseTopNowKeepsTheRequestsQueuedBefore) {
    auto a = make("A");
    auto b = make("B");
    auto c = make("C");
    system.push(a);
    system.push(b);
    system.process_commands();
    system.push(c);
    system.close_top_now();
    EXPECT_EQ(system.top_screen(), a);
    // pending_stack gives the stack as it would be after the queue ran, here A and C, while the
    // real stack still holds A alone.
    EXPECT_EQ(system.pending_stack(), (std::vector<std::shared_ptr<Screen>>{a, c}));
    system.process_commands();
    EXPECT_EQ(system.top_screen(), c);
}

// The question is answered by replaying the queue without running it: it is true when the topmost
// full screen would differ from the present one.
TEST_F(ScreenStackTest, ChangesMainScreenReplaysTheQueue) {
    auto full = make("F");
    auto modal = make("M");
    system.push(full);
    system.push_modal(modal);
    system.process_commands();
    struct Case {
        const char* what;
        std::function<void()> queue;
        bool changes;
        // The size of the stack that the queue would leave, not the number of requests.
        std::size_t pending;
    };
    auto other = make("O");
    // Each case starts from F with the modal M above it, a stack of 2. A full push of O gives 3
    // and makes O the main screen; a modal push also gives 3 but leaves F. One close gives 1 with
    // F still there, and two give 0 and no main screen.
    const Case cases[] = {
        {"nothing queued", [] {}, false, 2},
        {"a full push", [&] { system.push(other); }, true, 3},
        {"a modal push", [&] { system.push_modal(other); }, false, 3},
        {"closing the modal top", [&] { system.close_top(); }, false, 1},
        {"closing modal and full", [&] { system.close_top(), system.close_top(); }, true, 0},
        {"a modal push closed again", [&] { system.push_modal(other), system.close_top(); }, false, 2},
    };
    for (const Case& c : cases) {
        c.queue();
        EXPECT_EQ(system.changes_main_screen(), c.changes) << c.what;
        EXPECT_EQ(system.pending_stack().size(), c.pending) << c.what;
        system.clear();  // drops the queue and the stack, then the stack is made again
        system.push(full);
        system.push_modal(modal);
        system.process_commands();
    }
}

}  // namespace
