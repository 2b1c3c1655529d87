// The application object on the virtual clock: the fixed-step loop, volumes and mutes, the
// deferred message queue, window placement, the command line, the cursor choice and the pictures
// drawn again only when something may have changed them.
#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/app/LarkAppBase.h"
#include "engine/graphics/Graphics.h"
#include "engine/widgets/Widget.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/headless.h"
#include "platform/time.h"

namespace {

// Counts steps and draws; a draw is recorded with the number of steps since the previous one.
class LoopApp : public Lark::LarkAppBase {
public:
    LoopApp() {
        mVariableStep = false;
        mFrameTime = 10;
    }
    bool DoUpdateFrames() override {
        ++steps;
        ++stepsSinceDraw;
        return LarkAppBase::DoUpdateFrames();
    }
    bool DrawDirtyStuff() override {
        groups.push_back(stepsSinceDraw);
        stepsSinceDraw = 0;
        return LarkAppBase::DrawDirtyStuff();
    }
    // Runs passes of the update state machine.
    void RunPasses(int passes) {
        for (int i = 0; i < passes; ++i) {
            bool updated = false;
            UpdateAppStep(&updated);
        }
    }
    int steps = 0;
    int stepsSinceDraw = 0;
    std::vector<int> groups;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::headless::reset();
        platform::headless::use_virtual_clock(true, 100000);
    }
    void TearDown() override { platform::headless::reset(); }
};

TEST_F(AppTest, StallsGiveFixedStepsInBoundedGroups) {
    struct Case {
        DWORD stall;
        int steps;
        int largestGroup;
    };
    for (Case c : {Case{50, 5, 5}, Case{2000, 100, 9}}) {
        LoopApp app;
        app.RunPasses(20);        // takes the time base
        app.mAllowSleep = false;  // from here the clock moves only by the stall
        app.RunPasses(10);        // finishes the step under way
        app.steps = 0;
        app.stepsSinceDraw = 0;
        app.groups.clear();
        platform::headless::advance_virtual_clock(c.stall);
        app.RunPasses(1000);
        EXPECT_EQ(app.steps, c.steps) << "stall " << c.stall;
        int largest = 0;
        for (int g : app.groups)
            largest = std::max(largest, g);
        EXPECT_EQ(largest, c.largestGroup) << "stall " << c.stall;
    }
}

// Without drawing time the run statistics have no average frame rate.
TEST_F(AppTest, RunStatisticsOfARunWithoutDrawing) {
    Lark::LarkAppBase app;
    EXPECT_EQ(app.RunStatistics(0),
              "Seconds       = 0\r\nSleep Count   = 0\r\nUpdate Count  = 0\r\n"
              "Draw Count    = 0\r\nDraw Time     = 0\r\nScreen Blt    = 0\r\n");
}

TEST_F(AppTest, ZeroSpeedUpdatesNothingAndSleepsNot) {
    LoopApp app;
    app.mSpeed = 0;
    app.RunPasses(5);
    platform::headless::advance_virtual_clock(100);
    app.RunPasses(20);
    EXPECT_EQ(app.steps, 0);
    EXPECT_EQ(app.GetSleepCount(), 0);
}

TEST_F(AppTest, ProcessWithoutSleepAnswersFalseWhenAhead) {
    LoopApp app;
    app.RunPasses(20);
    // Nothing pending and no time has passed: a sleep is wanted.
    bool answered = true;
    for (int i = 0; i < 10 && answered; ++i)
        answered = app.Process(false);
    EXPECT_FALSE(answered);
}

TEST_F(AppTest, MutesCountAndAutomaticOnesAreNotStored) {
    LoopApp app;
    app.Mute(true);
    app.Mute(true);
    app.Unmute(true);
    EXPECT_TRUE(app.IsMuted());
    EXPECT_EQ(app.GetMuteCount() - app.GetAutoMuteCount(), 0);  // "Muted" would be written 0
    app.Mute(false);
    app.Unmute(true);
    app.Unmute(true);
    EXPECT_FALSE(app.IsMuted());
    app.Unmute(false);
    EXPECT_EQ(app.GetMuteCount(), 0);
}

TEST_F(AppTest, QueueCoalescesTimersDisplayChangesAndAfterClose) {
    LoopApp app;
    HWND w = reinterpret_cast<HWND>(1);
    EXPECT_TRUE(app.QueueMessage(w, WM_TIMER, 100, 0));
    EXPECT_FALSE(app.QueueMessage(w, WM_TIMER, 100, 0));
    EXPECT_TRUE(app.QueueMessage(w, WM_SYSCOLORCHANGE, 0, 0));
    EXPECT_FALSE(app.QueueMessage(w, WM_DISPLAYCHANGE, 0, 0));
    EXPECT_TRUE(app.QueueMessage(w, WM_TIMER, 100, 0));  // not right behind another timer
    EXPECT_TRUE(app.QueueMessage(w, WM_KEYDOWN, 'A', 0));
    EXPECT_TRUE(app.QueueMessage(w, WM_CLOSE, 0, 0));
    EXPECT_FALSE(app.QueueMessage(w, WM_KEYDOWN, 'B', 0));
    EXPECT_EQ(app.DeferredQueue().size(), 5u);
    app.ProcessDeferredMessages(false);
    EXPECT_TRUE(app.IsShuttingDown());
}

TEST(AppPlacement, CentredAtGoldenSectionOrHeldInsideWorkArea) {
    struct Case {
        RECT work;
        int w, h, px, py, x, y;
    };
    const Case cases[] = {
        {{0, 0, 1024, 768}, 806, 628, -1, -1, 109, 53},     // 218/2, 140 * 0.382
        {{0, 0, 1024, 768}, 806, 628, 0, 0, 4, 4},          // held 4 inside
        {{0, 0, 1024, 768}, 806, 628, 500, 500, 214, 136},  // right and bottom edges
        {{0, 40, 1024, 768}, 806, 628, 50, 60, 50, 60},
    };
    for (const Case& c : cases) {
        POINT p = Lark::PlaceWindow(c.work, c.w, c.h, c.px, c.py);
        EXPECT_EQ(p.x, c.x) << c.px;
        EXPECT_EQ(p.y, c.y) << c.py;
    }
}

TEST(AppCursor, DecisionTable) {
    struct Case {
        int kind;
        bool image, custom, playing, hidden, inside;
        bool useImage;
        int system;
    };
    const Case cases[] = {
        {0, false, false, false, false, true, false, 0},
        {11, false, false, false, false, true, false, -1},  // hidden entirely
        {11, true, false, false, false, true, false, -1},
        {1, true, false, false, false, true, false, 1},  // image unused without custom cursors
        {1, true, true, false, false, true, true, -1},
        {1, true, false, true, false, true, true, -1},    // demo playback draws the image
        {12, true, false, false, false, true, true, -1},  // always its image
        {12, false, false, false, false, true, false, -1},
        {3, true, true, false, false, false, false, 0},  // outside the window: arrow
        {3, true, true, false, true, true, false, 0},    // hidden application: arrow
    };
    for (const Case& c : cases) {
        Lark::CursorChoice r = Lark::ChooseCursor(c.kind, c.image, c.custom, c.playing, c.hidden, c.inside);
        EXPECT_EQ(r.useImage, c.useImage) << "kind " << c.kind;
        EXPECT_EQ(r.systemKind, c.system) << "kind " << c.kind;
    }
}

TEST_F(AppTest, CursorImageOfKind13IsIgnored) {
    LoopApp app;
    app.SetCursorImageAvailable(13, true);
    app.SetCursor(13);
    app.mMouseInWindow = true;
    app.EnforceCursor();
    EXPECT_TRUE(app.SystemCursorShown());
}

class ParamApp : public LoopApp {
public:
    bool HandleCommandLineParam(const std::string& name, const std::string& value) override {
        seen.emplace_back(name, value);
        return true;
    }
    std::vector<std::pair<std::string, std::string>> seen;
};

TEST_F(AppTest, CommandLineSplitsQuotedParameters) {
    using P = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* text;
        P expected;
    };
    const Case cases[] = {
        {"-play", {{"-play", ""}}},
        {"-recnum=3 -screensaver", {{"-recnum", "3"}, {"-screensaver", ""}}},
        {"\"-demofile=my demo.dmo\"", {{"-demofile", "my demo.dmo"}}},
        {"  -a  -b=", {{"-a", ""}, {"-b", ""}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        ParamApp app;
        app.ParseCommandLineText(c.text);
        EXPECT_EQ(app.seen, c.expected) << c.text;
    }
}

TEST_F(AppTest, KnownSwitchesSetTheirFlags) {
    LoopApp app;
    app.ParseCommandLineText("\"-demofile=a b.dmo\" -screensaver -changedir=x");
    EXPECT_EQ(app.mDemoFileName, "a b.dmo");
    EXPECT_TRUE(app.mScreensaver);
    EXPECT_EQ(app.mChangeDir, "x");
    app.ParseCommandLineText("-play");
    EXPECT_TRUE(app.mPlaying);
    EXPECT_FALSE(app.mRecording);
}

TEST(AppCommandLineDeathTest, UnknownSwitchExitsWithFailure) {
    EXPECT_EXIT(
        {
            platform::headless::reset();
            LoopApp app;
            app.ParseCommandLineText("-bogus");
        },
        ::testing::ExitedWithCode(2), "");
}

TEST(AppPaths, RelativeDemoPaths) {
    EXPECT_TRUE(Lark::IsRelativeDemoPath("a"));
    EXPECT_TRUE(Lark::IsRelativeDemoPath("demo.dmo"));
    EXPECT_FALSE(Lark::IsRelativeDemoPath("c:\\x.dmo"));
    EXPECT_FALSE(Lark::IsRelativeDemoPath("/home/player/x.dmo"));
    EXPECT_FALSE(Lark::IsRelativeDemoPath("\\\\\\x"));
}

}  // namespace

namespace {

TEST_F(AppTest, ServicesAreInstalledWhileTheApplicationLives) {
    {
        LoopApp app;
        EXPECT_EQ(Lark::GetApp(), &app);
        EXPECT_EQ(Lark::GetDefaultMemoryImageOwner(), &app);
        EXPECT_EQ(ostra::lark::sound_host(), &app);
        app.SetMusicVolume(0.5);
        EXPECT_DOUBLE_EQ(app.GetMusicVolume(), 0.5);
    }
    EXPECT_EQ(Lark::GetApp(), nullptr);
    EXPECT_EQ(Lark::GetDefaultMemoryImageOwner(), nullptr);
    EXPECT_EQ(ostra::lark::sound_host(), nullptr);
}

// A picture that shows one colour or another; it counts how often it was drawn.
class Lamp : public Lark::Widget {
public:
    void Draw(Lark::Graphics* g) override {
        ++draws;
        g->SetColor(on ? Lark::Color(255, 0, 0) : Lark::Color(0, 0, 0));
        g->FillRect(0, 0, mWidth, mHeight);
    }
    bool on = false;
    int draws = 0;
};

// A picture that stands still (its last frame showed what the one before did) is drawn again
// only when something may have changed it: a widget marked dirty, window input (not the frame
// timer), or the probe once kStillProbeMs passed. A change nothing marked shows at that probe,
// and the picture then runs on at every pass until it stands still again.
TEST_F(AppTest, AStillPictureIsDrawnAgainOnlyWhenSomethingMayHaveChangedIt) {
    LoopApp app;
    app.mWidth = 160;
    app.mHeight = 120;
    app.mNoSound = true;
    app.mCommandLineParsed = true;
    app.mTitle = L"VarnwickStillTest" + std::to_wstring(getpid());
    app.Init();
    ASSERT_TRUE(app.IsInitialised());
    Lamp lamp;
    lamp.Resize(0, 0, 160, 120);
    app.GetWidgetManager()->AddWidget(&lamp);
    const DWORD probe = Lark::LarkAppBase::kStillProbeMs;
    const struct {
        const char* what;
        DWORD advance;  // virtual milliseconds before the pass
        int event;      // 0 none, 1 the lamp switched without marking, 2 marked dirty, 3 mouse move, 4 timer
        bool drawn;
    } passes[] = {
        {"the first picture", 10, 0, true},
        {"the same again: now still", 10, 0, true},
        {"nothing changed", 10, 0, false},
        {"the frame timer", 10, 4, false},
        {"a widget marked dirty", 10, 2, true},
        {"still again", 10, 0, false},
        {"a mouse move", 10, 3, true},
        {"a change nobody marked, before the probe", 10, 1, false},
        {"the probe finds it", probe, 0, true},
        {"running: drawn again", 10, 0, true},
        {"the same picture: still", 10, 0, false},
    };
    for (const auto& p : passes) {
        platform::headless::advance_virtual_clock(p.advance);
        switch (p.event) {
            case 1:
                lamp.on = !lamp.on;
                break;
            case 2:
                lamp.MarkDirty();
                break;
            case 3:
                app.HandleMessage(app.GetWindow(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
                app.ProcessDeferredMessages(false);
                break;
            case 4:
                app.HandleMessage(app.GetWindow(), WM_TIMER, 100, 0);
                app.ProcessDeferredMessages(false);
                break;
            default:
                break;
        }
        const int before = lamp.draws;
        app.DrawDirtyStuff();
        EXPECT_EQ(lamp.draws > before, p.drawn) << p.what;
    }
    app.GetWidgetManager()->RemoveWidget(&lamp);
}

}  // namespace
