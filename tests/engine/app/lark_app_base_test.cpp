// The application object on the virtual clock: the fixed-step loop, volumes and mutes, the
// deferred message queue, window placement, the command line, the cursor choice and the pictures
// drawn again only when something may have changed them.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "base/foundation/profiler.h"
#include "engine/app/LarkAppBase.h"
#include "engine/d3d/D3DInterface.h"
#include "engine/d3d/D3dScreenImage.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/widgets/Widget.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/present.h"
#include "platform/registry.h"
#include "platform/time.h"
#include "tests/support/captured_log.h"
#include "tests/support/temp_folder.h"
#include "tests/support/user_folders.h"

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
        lengths.push_back(mCurrentStep);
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
    // Passes until an update step ran; false when none ran within the bound.
    bool RunUntilAStep(int bound = 200) {
        const int before = steps;
        for (int i = 0; i < bound && steps == before; ++i) {
            bool updated = false;
            UpdateAppStep(&updated);
        }
        return steps != before;
    }
    int steps = 0;
    int stepsSinceDraw = 0;
    std::vector<int> groups;
    std::vector<int> lengths;  // the current step of every update step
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

// The variable-step discipline (the game's): one step of all the time gathered, drawn at once;
// below one refresh period it sleeps a millisecond at a time instead; a stall counts at most a
// second.
TEST_F(AppTest, VariableStepsTakeTheTimeGatheredAndDrawAfterEachStep) {
    struct Case {
        DWORD stall;
        int length;  // of the next step
        int sleeps;  // of one millisecond before it
    } cases[] = {{25, 25, 0}, {3, 10, 7}, {10, 10, 0}, {2000, 1000, 0}};
    for (const Case& c : cases) {
        LoopApp app;
        app.mVariableStep = true;
        app.RunPasses(4);
        app.ResetTimeBase();  // nothing gathered from here
        app.lengths.clear();
        app.groups.clear();
        const DWORD start = timeGetTime();
        platform::headless::advance_virtual_clock(c.stall);
        ASSERT_TRUE(app.RunUntilAStep()) << c.stall;
        EXPECT_EQ(app.lengths, std::vector<int>{c.length}) << c.stall;
        EXPECT_EQ(static_cast<int>(timeGetTime() - start) - static_cast<int>(c.stall), c.sleeps) << c.stall;
        EXPECT_EQ(app.groups, std::vector<int>{1}) << "drawn after the step, stall " << c.stall;
    }
}

// A system colour or display change reaches every widget (to make again what it keeps of the
// system) before the whole tree is redrawn.
class SystemWidget : public Lark::Widget {
public:
    void SystemChanged() override { ++changes; }
    int changes = 0;
};

TEST_F(AppTest, SystemColourAndDisplayChangesReachTheWidgets) {
    for (UINT message : {WM_SYSCOLORCHANGE, WM_DISPLAYCHANGE}) {
        LoopApp app;
        SystemWidget parent, child;
        parent.AddWidget(&child);
        app.GetWidgetManager()->AddWidget(&parent);
        child.mDirty = false;
        app.QueueMessage(nullptr, message, 0, 0);
        app.ProcessDeferredMessages(false);
        EXPECT_EQ(parent.changes, 1) << message;
        EXPECT_EQ(child.changes, 1) << message;
        EXPECT_TRUE(child.mDirty) << message;
        app.GetWidgetManager()->RemoveWidget(&parent);
        parent.RemoveWidget(&child);
    }
}

// The main loop's profiling scopes: "profile.log" shows where a frame goes, pass by pass.
TEST_F(AppTest, TheMainLoopOpensItsProfilingScopes) {
    test_support::TempFolder scratch("varnwick-profile");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(scratch.root());
    // A fresh thread has a tree of its own, written as the report's last block.
    std::thread([] {
        LoopApp app;
        app.RunPasses(20);
        platform::headless::advance_virtual_clock(50);
        app.RunPasses(40);
        app.mVariableStep = true;
        app.RunPasses(10);
        platform::headless::advance_virtual_clock(30);
        app.RunPasses(10);
        ostra::Profiler::write_report(0);
    }).join();
    std::istringstream report(test_support::read_file(scratch.path("profile.log")));
    std::filesystem::current_path(previous);
    std::vector<std::string> block;
    for (std::string line; std::getline(report, line);) {
        if (line.rfind("Time lost on profile: ", 0) == 0)
            block.clear();
        block.push_back(line.substr(0, line.find(": ")));
    }
    // Every scope with the one it lies directly in.
    std::map<std::string, std::set<std::string>> parents;
    std::vector<std::string> open;
    for (const std::string& line : block) {
        const std::size_t depth = line.find_first_not_of(' ') / 2;
        if (depth == 0 || depth > open.size() + 1)
            continue;
        open.resize(depth - 1);
        const std::string name = line.substr(depth * 2);
        parents[name].insert(open.empty() ? "" : open.back());
        open.push_back(name);
    }
    const std::pair<const char*, const char*> expected[] = {
        {"LarkAppBase::UpdateAppStep.UPDATESTATE_MESSAGES", "LarkAppBase::UpdateAppStep"},
        {"LarkAppBase::UpdateAppStep.Process", "LarkAppBase::UpdateAppStep"},
        {"LarkAppBase::Process", "LarkAppBase::UpdateAppStep.Process"},
        {"LarkAppBase::Process.UPDATESTATE_PROCESS_1", "LarkAppBase::Process"},
        {"LarkAppBase::Process.UPDATESTATE_PROCESS_2", "LarkAppBase::Process"},
        {"LarkAppBase::Process.Sleep", "LarkAppBase::Process"},
        {"UpdateFrames()", "LarkAppBase::Process.UPDATESTATE_PROCESS_1"},
        {"LarkAppBase::DrawDirtyStuff", "LarkAppBase::Process"},
        {"LarkAppBase::ProcessSafeDeleteList", "LarkAppBase::Process"},
        {"LarkAppBase::ProcessUnfixed", "LarkAppBase::Process"},
        {"LarkAppBase::ProcessUnfixed.Sleep", "LarkAppBase::Process"},
        {"UpdateFrames()", "LarkAppBase::ProcessUnfixed"},
    };
    for (const auto& [name, parent] : expected)
        EXPECT_TRUE(parents[name].count(parent)) << name << " in " << parent;
}

// Numbered demos: "-recnum=N" keeps at most N (5 without a number) and records the next number;
// "-playnum=N" plays the N-th newest. Other demo files do not count.
TEST_F(AppTest, NumberedDemosAreCountedKeptAndChosen) {
    struct Case {
        std::vector<int> present;
        const char* line;
        const char* file;
        std::vector<int> left;
    } cases[] = {
        {{3, 4, 5, 6, 7}, "-recnum", "larkapp8.dmo", {4, 5, 6, 7}},
        {{1, 2, 3}, "-recnum=2", "larkapp4.dmo", {2, 3}},
        {{1, 2}, "-recnum=10", "larkapp3.dmo", {1, 2}},
        {{}, "-recnum=3", "larkapp1.dmo", {}},
        {{3, 4, 5, 6, 7}, "-playnum=1", "larkapp7.dmo", {3, 4, 5, 6, 7}},
        {{3, 4, 5, 6, 7}, "-playnum=3", "larkapp5.dmo", {3, 4, 5, 6, 7}},
        {{3, 4, 5, 6, 7}, "-playnum=0", "larkapp7.dmo", {3, 4, 5, 6, 7}},
    };
    const std::filesystem::path previous = std::filesystem::current_path();
    for (const Case& c : cases) {
        test_support::TempFolder folder("varnwick-demos");
        for (int n : c.present)
            folder.file("larkapp" + std::to_string(n) + ".dmo");
        folder.file("larkapp.dmo");    // the plain demo
        folder.file("larkapp9x.dmo");  // not a number
        folder.file("other12.dmo");    // another prefix
        std::filesystem::current_path(folder.root());
        LoopApp app;
        app.ParseCommandLineText(c.line);
        std::filesystem::current_path(previous);
        EXPECT_EQ(app.mDemoFileName, c.file) << c.line;
        const bool recording = std::string(c.line).rfind("-recnum", 0) == 0;
        EXPECT_EQ(app.mRecording, recording) << c.line;
        EXPECT_EQ(app.mPlaying, !recording) << c.line;
        std::vector<int> left;
        for (int n = 0; n < 20; ++n)
            if (std::filesystem::exists(folder.path("larkapp" + std::to_string(n) + ".dmo")))
                left.push_back(n);
        EXPECT_EQ(left, c.left) << c.line;
        EXPECT_TRUE(std::filesystem::exists(folder.path("larkapp9x.dmo")));
    }
}

// The settings written at the end of a run are those read at the next start; a volume keeps
// whole percents, and only a mute of the user's is kept.
TEST_F(AppTest, RegistrySettingsRoundTrip) {
    test_support::TempFolder home("varnwick-registry");
    const test_support::PrivateUserFolders folders(test_support::user_folders_in(home.root()));
    const std::string key = "Ostravel42\\RoundTrip" + std::to_string(getpid());
    struct Case {
        bool userMute, autoMute;
        int mutedRead;
    } cases[] = {{true, false, 1}, {false, true, 0}, {true, true, 1}, {false, false, 0}};
    for (const Case& c : cases) {
        {
            LoopApp app;
            app.mRegKey = key;
            app.SetMusicVolume(0.857);
            app.SetSfxVolume(0.3);
            if (c.userMute)
                app.Mute(false);
            if (c.autoMute)
                app.Mute(true);
            app.mPreferredX = 120;
            app.mPreferredY = 45;
            app.mCustomCursors = true;
            app.mWaitForVSync = true;
            app.WriteToRegistry();
        }
        LoopApp app;
        app.mRegKey = key;
        app.ReadFromRegistry();
        EXPECT_DOUBLE_EQ(app.GetMusicVolume(), 0.85);
        EXPECT_DOUBLE_EQ(app.GetSfxVolume(), 0.3);
        EXPECT_EQ(app.GetMuteCount(), c.mutedRead) << c.userMute << c.autoMute;
        EXPECT_EQ(app.mPreferredX, 120);
        EXPECT_EQ(app.mPreferredY, 45);
        EXPECT_TRUE(app.mCustomCursors);
        EXPECT_TRUE(app.mWaitForVSync);
        // A run in progress says so from the end of its start until its settings are written at
        // the end; reading them marks nothing.
        DWORD type = 0, value = 0, length = sizeof value;
        ASSERT_TRUE(app.RegistryRead("InProgress", &type, &value, &length));
        EXPECT_EQ(value, 0u);
        app.BeginRun();
        ASSERT_TRUE(app.RegistryRead("InProgress", &type, &value, &length));
        EXPECT_EQ(value, 1u);
        app.WriteToRegistry();
        ASSERT_TRUE(app.RegistryRead("InProgress", &type, &value, &length));
        EXPECT_EQ(value, 0u);
    }
}

// A kept setting that is not the 4-byte number the settings read (another type or size, left by
// damage to the values file) keeps its default, and the log says so, naming the value and the
// registry's file; a damaged line of the file is told once, naming the file and the line, and the
// values after it keep their defaults too. Settings that read are not logged.
TEST_F(AppTest, DamagedRegistrySettingsKeepTheirDefaultsAndAreLogged) {
    test_support::TempFolder home("varnwick-registry");
    const test_support::PrivateUserFolders folders(test_support::user_folders_in(home.root()));
    const std::string key = "Ostravel42\\Damaged" + std::to_string(getpid());
    const std::string file = platform::registry_values_file("SOFTWARE\\" + key);
    {
        LoopApp app;
        app.mRegKey = key;
        app.SetSfxVolume(0.3);
        app.WriteToRegistry();  // makes the key
    }
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    test_support::write_file(file,
                             "varnwick registry 1\n"
                             "\"MusicVolume\" 4 320000\n"   // three bytes
                             "\"SfxVolume\" 1 32000000\n"   // a text
                             "\"PreferredX\" 4 2D020000\n"  // whole
                             "\"Muted\" 4 0000000Z\n"       // not a number: the end of what reads
                             "\"PreferredY\" 4 E3000000\n");
    test_support::CapturedLog log(home.path("run.log"));
    LoopApp app;
    app.mRegKey = key;
    const double music = app.GetMusicVolume(), sound = app.GetSfxVolume();
    app.ReadFromRegistry();
    EXPECT_DOUBLE_EQ(app.GetMusicVolume(), music);
    EXPECT_DOUBLE_EQ(app.GetSfxVolume(), sound);
    EXPECT_EQ(app.mPreferredX, 0x22D);
    EXPECT_EQ(app.mPreferredY, -1) << "after the damaged line";
    const std::string text = log.text();
    for (const std::string& said :
         {"The registry value \"MusicVolume\" in " + file +
              " is not a number of 4 bytes (type 4, 3 bytes): the setting keeps its default\n",
          "The registry value \"SfxVolume\" in " + file +
              " is not a number of 4 bytes (type 1, 4 bytes): the setting keeps its default\n",
          "registry: the file '" + file +
              "' is damaged at line 5 (\"Muted\" 4 0000000Z): the value there and those after it are not "
              "read, and keep their defaults\n"}) {
        const std::size_t at = text.find(said);
        EXPECT_NE(at, std::string::npos) << said << "\n" << text;
        EXPECT_EQ(text.find(said, at + 1), std::string::npos) << "told once: " << said;
    }
    EXPECT_EQ(text.find("PreferredX"), std::string::npos) << text;
}

// A start that fails (its window never made, its game's files missing) ends without writing the
// registry: its values stay as the last run left them, or absent on a first start. A run whose
// start is over marks itself in progress and writes its settings at the end.
TEST_F(AppTest, TheRegistryIsWrittenOnlyByARunWhoseStartIsOver) {
    for (const bool begun : {false, true}) {
        SCOPED_TRACE(begun ? "the start is over" : "the start failed");
        test_support::TempFolder home("varnwick-registry");
        const test_support::PrivateUserFolders folders(test_support::user_folders_in(home.root()));
        const std::string key = "Ostravel42\\FailedStart" + std::to_string(getpid());
        {
            LoopApp app;
            app.mRegKey = key;
            app.ReadFromRegistry();
            if (begun)
                app.BeginRun();
            app.SetMusicVolume(0.4);
            app.Shutdown();
        }
        LoopApp app;
        app.mRegKey = key;
        DWORD type = 0, value = 0, length = sizeof value;
        EXPECT_EQ(app.RegistryRead("MusicVolume", &type, &value, &length), begun);
        EXPECT_EQ(app.RegistryRead("InProgress", &type, &value, &length), begun);
        if (begun)
            EXPECT_EQ(value, 0u) << "ended in order";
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

// A black window with the drawn cursor: SetCursorImage's hot spot is the picture's pixel that
// stands where the pointer is, where a click lands; the picture's top left corner is the hot spot
// away from it, whatever the spot.
class CursorApp : public LoopApp {
public:
    CursorApp() {
        mWidth = 160;
        mHeight = 120;
        mNoSound = true;
        mCommandLineParsed = true;
        mRegKey.clear();
    }
    bool DrawDirtyStuff() override {
        if (mD3D) {
            Lark::Graphics g(mD3D->GetScreenImage());
            g.SetColor(Lark::Color(0, 0, 0));
            g.FillRect(0, 0, mWidth, mHeight);
        }
        return LoopApp::DrawDirtyStuff();
    }
    using LarkAppBase::InstallCursorPositionSource;
    using LarkAppBase::mMouseInWindow;
};

TEST_F(AppTest, TheDrawnCursorStandsOnItsHotSpot) {
    CursorApp app;
    app.Init();
    ASSERT_TRUE(app.IsInitialised());
    HWND window = app.GetWindow();
    ShowWindow(window, SW_SHOW);
    platform::headless::focus(window);
    app.InstallCursorPositionSource();
    const struct { int kind, x, y; } spots[] = {{0, 1, 1}, {1, 10, 1}, {2, 17, 17}, {2, 31, 0}};
    for (const auto& spot : spots) {
        SCOPED_TRACE(::testing::Message() << "hot spot " << spot.x << ";" << spot.y);
        // Blue, with the hot spot white.
        std::vector<std::uint32_t> pixels(32 * 32, 0xFF0000FFu);
        pixels[std::size_t(spot.y) * 32 + spot.x] = 0xFFFFFFFFu;
        // The application's own image, so that the device forgets it when it goes.
        auto image = boost::make_shared<Lark::MemoryImage>(&app);
        image->SetBits(pixels.data(), 32, 32, true);
        app.SetCursorImage(spot.kind, image, spot.x, spot.y);
        app.EnableCustomCursorImage(true);
        app.SetCursor(spot.kind);
        app.mMouseInWindow = true;
        const int x = 90 + spot.kind, y = 60;
        platform::headless::mouse_move(window, x, y);
        app.Redraw();
        app.RunPasses(20);
        std::vector<std::uint32_t> frame;
        int w = 0, h = 0;
        ASSERT_TRUE(platform::last_presented_frame(window, frame, w, h));
        ASSERT_EQ(w, 160);
        const auto at = [&](int px, int py) { return frame[std::size_t(py) * w + px] & 0xFFFFFFu; };
        EXPECT_EQ(at(x, y), 0xFFFFFFu) << "the hot spot is not where the pointer is";
        const int left = x - spot.x, top = y - spot.y;
        EXPECT_EQ(at(left + (spot.x == 0 ? 1 : 0), top), 0x0000FFu) << "the picture's top row";
        EXPECT_EQ(at(left + 31, top + 31), 0x0000FFu) << "the picture's bottom right corner";
        EXPECT_EQ(at(left + 32, top + 31), 0u) << "right of the picture";
        if (left > 0)
            EXPECT_EQ(at(left - 1, top), 0u) << "left of the picture";
    }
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
    // Relative paths are taken from the folder the program was started in, whatever folder it
    // works in by then.
    app.ParseCommandLineText("\"-demofile=a b.dmo\" -screensaver -changedir=x");
    EXPECT_EQ(app.mDemoFileName, platform::start_folder() + "a b.dmo");
    EXPECT_TRUE(app.mScreensaver);
    EXPECT_EQ(app.mChangeDir, platform::start_folder() + "x");
    app.ParseCommandLineText("-demofile=/full/a.dmo -changedir=/full");
    EXPECT_EQ(app.mDemoFileName, "/full/a.dmo");
    EXPECT_EQ(app.mChangeDir, "/full");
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

// Initialises the application in a 160 x 120 window of its own title, without sound.
void open_small_window(LoopApp& app, const std::wstring& title) {
    app.mWidth = 160;
    app.mHeight = 120;
    app.mNoSound = true;
    app.mCommandLineParsed = true;
    app.mTitle = title + std::to_wstring(getpid());
    app.Init();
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
// only when something changed it: a widget marked dirty or window input (not the frame timer).
// A change nobody marked waits for the next marked one, however long; the picture then runs on
// at every pass until it stands still again.
TEST_F(AppTest, AStillPictureIsDrawnAgainOnlyWhenSomethingMayHaveChangedIt) {
    LoopApp app;
    open_small_window(app, L"VarnwickStillTest");
    ASSERT_TRUE(app.IsInitialised());
    Lamp lamp;
    lamp.Resize(0, 0, 160, 120);
    app.GetWidgetManager()->AddWidget(&lamp);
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
        {"a change nobody marked", 10, 1, false},
        {"a second later: still not drawn", 1000, 0, false},
        {"a widget marked dirty shows it", 10, 2, true},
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

// Full screen shows the game in its own 4:3 shape, centred, the rest black, as a window of another
// shape does, whether the game starts in it or switches to it (Alt+Enter and the options call the
// same switch); a click lands on the game point shown under it.
TEST_F(AppTest, FullScreenKeepsTheGamesShapeWithBlackBarsAndMapsClicksBack) {
    struct Click {
        int x, y;            // on the screen
        int game_x, game_y;  // where the game sees it
    };
    struct Case {
        int width, height;  // the screen
        bool switched;      // started in a window, then switched
        Lark::Rect drawn;   // where the game's picture lies
        std::vector<Click> clicks;
    };
    const Case cases[] = {
        {1920,
         1080,
         false,
         {240, 0, 1440, 1080},
         {{240, 0, 0, 0}, {1679, 1079, 799, 599}, {960, 540, 400, 300}, {1240, 100, 555, 55}}},
        {1920, 1080, true, {240, 0, 1440, 1080}, {{960, 540, 400, 300}}},
        {2560,
         1440,
         false,
         {320, 0, 1920, 1440},
         {{320, 0, 0, 0}, {2239, 1439, 799, 599}, {1280, 720, 400, 300}}},
        {1024, 768, false, {0, 0, 1024, 768}, {{0, 0, 0, 0}, {1023, 767, 799, 599}, {512, 384, 400, 300}}},
        {800, 1000, false, {0, 200, 800, 600}, {{0, 200, 0, 0}, {799, 799, 799, 599}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << (c.switched ? " switched" : ""));
        platform::headless::reset();
        platform::headless::use_virtual_clock(true, 100000);
        platform::headless::set_screen_size(c.width, c.height);
        LoopApp app;
        app.mWidth = 800;
        app.mHeight = 600;
        app.mNoSound = true;
        app.mCommandLineParsed = true;
        app.mTitle = L"VarnwickFullScreenTest" + std::to_wstring(getpid());
        app.mWindowedRequested = c.switched;
        app.Init();
        ASSERT_TRUE(app.IsInitialised());
        if (c.switched)
            app.SwitchScreenMode(false);
        ASSERT_FALSE(app.IsWindowed());
        Lark::D3DInterface* d3d = app.GetD3DInterface();
        ASSERT_NE(d3d, nullptr);
        EXPECT_EQ(d3d->GetDrawnArea(), c.drawn);
        for (const Click& click : c.clicks) {
            int x = click.x, y = click.y;
            app.GetWidgetManager()->RemapMousePosition(&x, &y);
            EXPECT_EQ(x, click.game_x) << click.x << "," << click.y;
            EXPECT_EQ(y, click.game_y) << click.x << "," << click.y;
        }
        // The picture: the game's screen red, drawn twice (the bars are cleared after a present).
        Lamp lamp;
        lamp.on = true;
        lamp.Resize(0, 0, 800, 600);
        app.GetWidgetManager()->AddWidget(&lamp);
        for (int frame = 0; frame < 2; ++frame) {
            lamp.MarkDirty();
            app.DrawDirtyStuff();
        }
        app.GetWidgetManager()->RemoveWidget(&lamp);
        std::vector<std::uint32_t> pixels;
        int width = 0, height = 0;
        ASSERT_TRUE(platform::last_presented_frame(app.GetWindow(), pixels, width, height));
        ASSERT_EQ(width, c.width);
        ASSERT_EQ(height, c.height);
        const auto at = [&](int x, int y) {
            return pixels[static_cast<std::size_t>(y) * width + x] & 0xFFFFFF;
        };
        const Lark::Rect& d = c.drawn;
        const int mid_x = d.mX + d.mWidth / 2, mid_y = d.mY + d.mHeight / 2;
        EXPECT_EQ(at(mid_x, mid_y), 0xFF0000u);
        EXPECT_EQ(at(d.mX + 2, mid_y), 0xFF0000u);
        EXPECT_EQ(at(d.mX + d.mWidth - 3, d.mY + d.mHeight - 3), 0xFF0000u);
        if (d.mX > 0) {
            EXPECT_EQ(at(d.mX - 2, mid_y), 0u) << "the bar on the left";
            EXPECT_EQ(at(d.mX + d.mWidth + 1, mid_y), 0u) << "the bar on the right";
        }
        if (d.mY > 0) {
            EXPECT_EQ(at(mid_x, d.mY - 2), 0u) << "the bar above";
            EXPECT_EQ(at(mid_x, d.mY + d.mHeight + 1), 0u) << "the bar below";
        }
    }
}

// After a step with nothing to draw, the variable-step loop sleeps until the next change an
// animation announced, at most kIdleLimitMs; with something to draw, or idle sleeping off, it
// sleeps only up to its next step (10 ms at 100 Hz).
// The variable-step loop reaches its next step with one wait, also where the display's frame
// period is no whole number of milliseconds: the wait is rounded up, and the pass after it runs
// the step instead of waiting the rest.
TEST_F(AppTest, OneWaitReachesTheNextStepAtEveryRefreshRate) {
    LoopApp app;
    open_small_window(app, L"VarnwickWaitTest");
    ASSERT_TRUE(app.IsInitialised());
    app.mVariableStep = true;
    const struct {
        int rate;
        DWORD slept;
    } cases[] = {{60, 17}, {75, 14}, {100, 10}, {144, 7}, {1000, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        app.mRefreshRate = c.rate;
        app.ResetTimeBase();
        const DWORD before = timeGetTime();
        const int steps = app.steps;
        app.ProcessUnfixed(true);
        EXPECT_EQ(timeGetTime() - before, c.slept);
        EXPECT_EQ(app.steps, steps) << "the wait ran no step";
        app.ProcessUnfixed(true);
        EXPECT_EQ(timeGetTime() - before, c.slept) << "a second wait";
        EXPECT_EQ(app.steps, steps + 1) << "the pass after the wait runs the step";
        EXPECT_EQ(app.lengths.back(), static_cast<int>(c.slept));
    }
}

TEST_F(AppTest, WithNothingToDrawTheLoopSleepsUntilTheNextAnnouncedChange) {
    LoopApp app;
    open_small_window(app, L"VarnwickIdleTest");
    ASSERT_TRUE(app.IsInitialised());
    app.mVariableStep = true;
    app.mRefreshRate = 100;
    Lamp lamp;
    lamp.Resize(0, 0, 160, 120);
    app.GetWidgetManager()->AddWidget(&lamp);
    const DWORD limit = Lark::LarkAppBase::kIdleLimitMs;
    const struct {
        const char* what;
        int announced;  // UpdateWithin after the step, -1 none
        int also;       // a second animation's UpdateWithin, -1 none
        bool marked;    // the lamp marked dirty after the step
        bool idle_on;
        DWORD slept;
    } cases[] = {
        {"nothing announced: the bound", -1, -1, false, true, limit},
        {"the next frame in 40 ms", 40, -1, false, true, 40},
        {"two animations: the sooner", 120, 40, false, true, 40},
        {"a change beyond the bound", 5000, -1, false, true, limit},
        {"a change due now: the next step", 0, -1, false, true, 10},
        {"something to draw: the next step", -1, -1, true, true, 10},
        {"idle sleeping off", 40, -1, false, false, 10},
    };
    for (const auto& c : cases) {
        app.SetIdleSleep(c.idle_on);
        // Passes until the picture stands still and a pass had nothing to draw.
        for (int i = 0; i < 3; ++i) {
            platform::headless::advance_virtual_clock(10);
            app.DoUpdateFrames();
            app.DrawDirtyStuff();
        }
        app.DoUpdateFrames();
        app.DrawDirtyStuff();
        for (int ms : {c.announced, c.also})
            if (ms >= 0)
                app.UpdateWithin(ms);
        if (c.marked)
            lamp.MarkDirty();
        app.ResetTimeBase();
        const DWORD before = timeGetTime();
        app.ProcessUnfixed(true);
        EXPECT_EQ(timeGetTime() - before, c.slept) << c.what;
    }
    app.GetWidgetManager()->RemoveWidget(&lamp);
}

}  // namespace
