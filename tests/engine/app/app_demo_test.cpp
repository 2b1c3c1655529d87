// A headless run recorded by the application's demo hooks and played back: the widgets receive
// the same input (typed text included) at the same update steps, the system's mouse is where it was, and the
// device shows the same frames.
#include "base/util/CrashCatcher.h"
#include "base/util/Utilities.h"
#include "engine/app/AppDemo.h"
#include "engine/app/Demo.h"
#include "engine/app/LarkAppBase.h"
#include "engine/graphics/Graphics.h"
#include "engine/widgets/Widget.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/present.h"
#include "platform/registry.h"
#include "platform/time.h"
#include "platform/window.h"
#include "tests/support/temp_folder.h"
#include "tests/support/user_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Logs its input with the update step, and draws a square where the mouse was last seen.
class Pad : public Lark::Widget {
public:
    explicit Pad(Lark::LarkAppBase& app) : mApp(app) { mWantsFocus = true; }
    void MouseMove(int x, int y) override {
        mX = x;
        mY = y;
        Log("move " + std::to_string(x) + "," + std::to_string(y) + SystemMouse());
        MarkDirty();
    }
    void MouseDown(int x, int y, int button, int clicks) override {
        Log("down " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(button) + "/" +
            std::to_string(clicks));
        mPressed = !mPressed;
        MarkDirty();
    }
    void MouseUp(int x, int y, int button, int clicks) override {
        Log("up " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(button) + "/" +
            std::to_string(clicks));
    }
    void KeyDown(int key) override {
        Log("key " + std::to_string(key));
        MarkDirty();
    }
    void KeyChar(wchar_t character) override { Log("char " + std::to_string(static_cast<int>(character))); }
    void Draw(Lark::Graphics* g) override {
        g->SetColor(Lark::Color(0, 0, 0));
        g->FillRect(0, 0, mWidth, mHeight);
        g->SetColor(mPressed ? Lark::Color(255, 0, 0) : Lark::Color(0, 255, 0));
        g->FillRect(mX - 4, mY - 4, 8, 8);
    }
    std::vector<std::string> log;

private:
    void Log(const std::string& text) { log.push_back(std::to_string(mApp.GetUpdateCount()) + " " + text); }
    // Where the system's mouse is, as code that reads it rather than the widgets' input sees it.
    std::string SystemMouse() const {
        POINT p{};
        GetCursorPos(&p);
        ScreenToClient(mApp.GetWindow(), &p);
        return " at " + std::to_string(p.x) + "," + std::to_string(p.y);
    }
    Lark::LarkAppBase& mApp;
    int mX = 0;
    int mY = 0;
    bool mPressed = false;
};

// Hashes every presented frame under the update step it shows.
class HashApp : public Lark::LarkAppBase {
public:
    HashApp() {
        mWidth = 320;
        mHeight = 240;
        mNoSound = true;
        mCommandLineParsed = true;  // the test program's switches are not the game's
        mVariableStep = false;
        mFrameTime = 10;
        mRegKey.clear();
        SetDemoHooks(Lark::MakeAppDemoHooks(*this));
    }
    bool DrawDirtyStuff() override {
        const bool drawn = LarkAppBase::DrawDirtyStuff();
        std::vector<std::uint32_t> pixels;
        int w = 0, h = 0;
        if (GetWindow() && platform::last_presented_frame(GetWindow(), pixels, w, h)) {
            std::uint64_t hash = 1469598103934665603ull;
            for (std::uint32_t p : pixels)
                hash = (hash ^ p) * 1099511628211ull;
            frames[GetUpdateCount()] = hash;
        }
        return drawn;
    }
    void Pass() {
        bool updated = false;
        UpdateAppStep(&updated);
    }
    std::map<int, std::uint64_t> frames;
};

class AppDemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::headless::reset();
        platform::headless::use_virtual_clock(true, 100000);
    }
    void TearDown() override { platform::headless::reset(); }
    test_support::TempFolder folder{"varnwick-app-demo"};
};

TEST_F(AppDemoTest, APlayedBackRunSeesTheSameInputAndFrames) {
    const std::string file = folder.path("run.dmo");
    std::vector<std::string> recordedLog;
    std::map<int, std::uint64_t> recordedFrames;
    int recordedSteps = 0;
    {
        HashApp app;
        app.mRecording = true;
        app.mDemoFileName = file;
        app.Init();
        ASSERT_TRUE(app.IsInitialised());
        Pad pad(app);
        pad.Resize(0, 0, 320, 240);
        app.GetWidgetManager()->AddWidget(&pad);
        app.GetWidgetManager()->SetFocus(&pad);
        HWND window = app.GetWindow();
        // Shown and focused, as the main loop's start leaves it: keys go to the focused window.
        ShowWindow(window, SW_SHOW);
        platform::headless::focus(window);
        // Input arrives between passes, as the window system delivers it.
        struct Input {
            int pass;
            int kind;  // 0 move, 1 down, 2 up, 3 key, 4 typed text (a name, as a player types it)
            int x, y;
        };
        const Input script[] = {{10, 0, 40, 30},   {12, 0, 45, 28},   {14, 1, 45, 28}, {15, 2, 45, 28},
                                {30, 0, 200, 180}, {31, 3, VK_F9, 0}, {38, 4, 0, 0},   {45, 0, 190, 170},
                                {46, 1, 190, 170}, {47, 2, 190, 170}};
        std::size_t next = 0;
        for (int pass = 0; pass < 120; ++pass) {
            while (next < std::size(script) && script[next].pass == pass) {
                const Input& in = script[next++];
                switch (in.kind) {
                    case 0:
                        platform::headless::mouse_move(window, in.x, in.y);
                        break;
                    case 1:
                        platform::headless::mouse_down(window, platform::headless::Button::left, in.x, in.y);
                        break;
                    case 2:
                        platform::headless::mouse_up(window, platform::headless::Button::left, in.x, in.y);
                        break;
                    case 4:
                        platform::headless::type_text("Zed");
                        break;
                    default:
                        platform::headless::key_down(static_cast<UINT>(in.x));
                        platform::headless::key_up(static_cast<UINT>(in.x));
                        break;
                }
            }
            app.Pass();
            Sleep(3);
        }
        recordedLog = pad.log;
        recordedFrames = app.frames;
        recordedSteps = app.GetUpdateCount();
        app.GetWidgetManager()->RemoveWidget(&pad);
    }
    ASSERT_FALSE(recordedLog.empty());
    ASSERT_GT(recordedSteps, 20);
    // A demo recorded without asking for it keeps the typed text too.
    ASSERT_EQ(std::count_if(recordedLog.begin(), recordedLog.end(),
                            [](const std::string& line) { return line.find(" char ") != std::string::npos; }),
              3);

    HashApp app;
    app.mPlaying = true;
    app.mRecording = false;
    app.mDemoFileName = file;
    app.Init();
    ASSERT_TRUE(app.IsInitialised());
    Pad pad(app);
    pad.Resize(0, 0, 320, 240);
    app.GetWidgetManager()->AddWidget(&pad);
    app.GetWidgetManager()->SetFocus(&pad);
    // No input: everything comes from the demo, until it runs out and the run goes on live.
    for (int pass = 0; pass < 2000 && app.GetUpdateCount() < recordedSteps; ++pass) {
        app.Pass();
        Sleep(3);
    }
    EXPECT_EQ(pad.log, recordedLog);
    // Input of a step may come before or after that step's last drawing in the live run; the
    // frames of steps without input show the same picture in both runs.
    std::set<int> inputSteps;
    for (const std::string& line : recordedLog)
        inputSteps.insert(std::stoi(line));
    int compared = 0;
    std::set<std::uint64_t> pictures;
    for (const auto& [step, hash] : app.frames) {
        auto it = recordedFrames.find(step);
        if (it == recordedFrames.end() || inputSteps.count(step))
            continue;
        ++compared;
        pictures.insert(hash);
        EXPECT_EQ(hash, it->second) << "frame at step " << step;
    }
    EXPECT_GE(compared, 4);
    EXPECT_GE(pictures.size(), 3u);  // the input changed what was drawn
    app.GetWidgetManager()->RemoveWidget(&pad);
}

// Starts playing the file, the window shown and focused so that typed keys reach it.
template <class App>
void StartPlayback(App& app, const std::string& file) {
    app.mPlaying = true;
    app.mRecording = false;
    app.mDemoFileName = file;
    app.Init();
    ASSERT_TRUE(app.IsInitialised());
    ShowWindow(app.GetWindow(), SW_SHOW);
    platform::headless::focus(app.GetWindow());
}

// "J" during playback opens the "Jump To Time" prompt on the time kept in "DemoJumpTime" (h:m:s
// before the end), selected: Enter accepts it, typing replaces it, Escape changes nothing. An
// accepted time is kept and playback runs ahead to it at once.
TEST_F(AppDemoTest, JumpToTimeTakesATypedTime) {
    const test_support::PrivateUserFolders folders(test_support::user_folders_in(folder.root()));
    const std::string file = folder.path("jump.dmo");
    int total = 0;
    {
        HashApp app;
        app.mRecording = true;
        app.mDemoFileName = file;
        app.Init();
        ASSERT_TRUE(app.IsInitialised());
        for (int pass = 0; pass < 5000 && app.GetUpdateCount() < 1000; ++pass) {
            app.Pass();
            Sleep(10);
        }
        total = app.GetUpdateCount();
    }
    ASSERT_EQ(total, 1000);

    HashApp app;
    app.mRegKey = "Ostravel42\\JumpTest";
    StartPlayback(app, file);
    for (int pass = 0; pass < 40; ++pass)
        app.Pass();
    ASSERT_LT(app.GetUpdateCount(), 100);
    const std::string key = "SOFTWARE\\Ostravel42\\JumpTest";
    auto storedTime = [&] {
        HKEY k = nullptr;
        char text[64] = {};
        DWORD type = 0, length = sizeof text - 1;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
            return std::string("<none>");
        RegQueryValueExA(k, "DemoJumpTime", nullptr, &type, reinterpret_cast<BYTE*>(text), &length);
        RegCloseKey(k);
        return std::string(text);
    };
    struct Case {
        const char* kept;   // put into "DemoJumpTime" first (null: left as it is)
        const char* typed;  // after the "J" that opens the prompt
        UINT closingKey;
        int reached;  // the update count afterwards (-1: unchanged)
        const char* stored;
    };
    const Case cases[] = {
        {nullptr, "3x", VK_ESCAPE, -1, "<none>"},    // cancelled: nothing kept, no jump
        {nullptr, "0:0a7", VK_RETURN, 200, "0:07"},  // letters are not taken; (7 + 1) s before the end
        {"0:05", "", VK_RETURN, 400, "0:05"},        // the kept time, accepted as offered
        {"0:05", "2", VK_RETURN, 700, "2"},          // typing replaces the offered time
    };
    for (const Case& c : cases) {
        if (c.kept) {
            HKEY k = nullptr;
            ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                      &k, nullptr),
                      ERROR_SUCCESS);
            RegSetValueExA(k, "DemoJumpTime", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.kept),
                           static_cast<DWORD>(std::strlen(c.kept) + 1));
            RegCloseKey(k);
        }
        const int before = app.GetUpdateCount();
        platform::headless::type_text(std::string("J") + c.typed);
        platform::headless::key_down(c.closingKey);
        platform::headless::key_up(c.closingKey);
        for (int pass = 0; pass < 4; ++pass)
            app.Pass();
        // (one ordinary step of playback may follow)
        EXPECT_NEAR(app.GetUpdateCount(), c.reached < 0 ? before : c.reached, 1) << c.typed;
        EXPECT_EQ(storedTime(), c.stored) << c.typed;
    }
}

// The demos live in the per-user application data folder (the common data folder, the company,
// the product): the default file and numbered demos go there; a "-demofile" name is the user's,
// a relative one taken from the folder the program was started in, a full path as given. A demo
// that cannot be written is not reported as saved.
TEST_F(AppDemoTest, DemosLiveInTheApplicationDataFolder) {
    const test_support::PrivateUserFolders folders(test_support::user_folders_in(folder.root()));
    const std::string games = folder.path("home") + "/Co/Game/";
    std::filesystem::create_directories(games);
    for (int n = 3; n <= 7; ++n)
        folder.write("home/Co/Game/larkapp" + std::to_string(n) + ".dmo", "old");
    {
        HashApp app;
        app.mCompanyName = "Co";
        app.mProductName = "Game";
        app.mRecording = true;
        app.Init();
        ASSERT_TRUE(app.IsInitialised());
        EXPECT_EQ(Lark::GetAppDataFolder(), games);
        EXPECT_EQ(app.mDemoFileName, games + "larkapp.dmo");
        const struct {
            const char* line;
            std::string file;
        } cases[] = {
            {"-demofile=mine.dmo", platform::start_folder() + "mine.dmo"},
            {"-demofile=/elsewhere/mine.dmo", "/elsewhere/mine.dmo"},
            {"-recnum", games + "larkapp8.dmo"},  // keeps five: the oldest goes
            {"-playnum=1", games + "larkapp7.dmo"},
        };
        for (const auto& c : cases) {
            app.ParseCommandLineText(c.line);
            EXPECT_EQ(app.mDemoFileName, c.file) << c.line;
        }
        EXPECT_FALSE(std::filesystem::exists(games + "larkapp3.dmo"));
        app.mPlaying = false;
        app.mRecording = true;
        app.mDemoFileName = games + "larkapp.dmo";
        for (int pass = 0; pass < 20; ++pass)
            app.Pass();
    }
    EXPECT_TRUE(std::filesystem::exists(games + "larkapp.dmo")) << "written when the application ends";
    EXPECT_EQ(Lark::GetAppDataFolder(), "") << "forgotten with the application that set it";

    // A folder that cannot be made (a file stands in its way): the crash report gets no demo.
    folder.write("blocked", "a file");
    HashApp app;
    app.mRecording = true;
    app.mDemoFileName = folder.path("blocked") + "/run.dmo";
    app.Init();
    for (int pass = 0; pass < 20; ++pass)
        app.Pass();
    Lark::CrashHost* host = Lark::SetCrashHost(nullptr);
    Lark::SetCrashHost(host);
    ASSERT_NE(host, nullptr);
    std::string demo = "none";
    EXPECT_FALSE(host->SaveDemoForCrash(demo));
    EXPECT_EQ(demo, "none");
}

// Records a run of at least `steps` update steps into the file, sleeping `sleep` ms per pass.
template <class App>
int RecordRun(const std::string& file, int steps, DWORD sleep) {
    App app;
    app.mRecording = true;
    app.mDemoFileName = file;
    app.Init();
    EXPECT_TRUE(app.IsInitialised());
    for (int pass = 0; pass < 20 * steps && app.GetUpdateCount() < steps; ++pass) {
        app.Pass();
        Sleep(sleep);
    }
    return app.GetUpdateCount();
}

// "S" while a demo plays sets both volumes to 0 and gives them back the next time, without a
// mute; shutting down during playback gives back what "S" took, so the stored settings keep
// the player's volumes.
TEST_F(AppDemoTest, KeySZeroesBothVolumesAndShuttingDownGivesThemBack) {
    const std::string file = folder.path("volumes.dmo");
    ASSERT_GE(RecordRun<HashApp>(file, 300, 10), 300);
    struct Case {
        int presses;  // of "S"
        double music, sfx;
    } cases[] = {{0, 0.6, 0.4}, {1, 0, 0}, {2, 0.6, 0.4}, {3, 0, 0}};
    for (const Case& c : cases) {
        HashApp app;
        StartPlayback(app, file);
        app.SetMusicVolume(0.6);
        app.SetSfxVolume(0.4);
        app.Pass();
        for (int i = 0; i < c.presses; ++i) {
            platform::headless::type_text("S");
            for (int pass = 0; pass < 3; ++pass)  // one of them takes the window's messages
                app.Pass();
        }
        ASSERT_TRUE(app.IsPlayingDemo());
        EXPECT_DOUBLE_EQ(app.GetMusicVolume(), c.music) << c.presses;
        EXPECT_DOUBLE_EQ(app.GetSfxVolume(), c.sfx) << c.presses;
        EXPECT_FALSE(app.IsMuted()) << c.presses;
        app.Shutdown();
        EXPECT_DOUBLE_EQ(app.GetMusicVolume(), 0.6) << c.presses;
        EXPECT_DOUBLE_EQ(app.GetSfxVolume(), 0.4) << c.presses;
    }
}

// Runs the variable-step discipline and notes the length of every update step.
class StepApp : public HashApp {
public:
    StepApp() { mVariableStep = true; }
    bool DoUpdateFrames() override {
        const bool ran = HashApp::DoUpdateFrames();
        if (ran)
            lengths.push_back(mCurrentStep);
        return ran;
    }
    static std::vector<int> recorded;
    ~StepApp() override {
        if (mRecording)
            recorded = lengths;
    }
    std::vector<int> lengths;
};
std::vector<int> StepApp::recorded;

// Every step of a variable-step demo, the last one too, runs with the recorded length, however
// the time runs during playback.
TEST_F(AppDemoTest, AVariableStepDemoReplaysEveryStepLength) {
    const std::string file = folder.path("steps.dmo");
    const int steps = RecordRun<StepApp>(file, 60, 25);
    ASSERT_GE(steps, 60);
    const std::vector<int> recorded = StepApp::recorded;
    ASSERT_EQ(static_cast<int>(recorded.size()), steps);
    StepApp app;
    StartPlayback(app, file);
    for (int pass = 0; pass < 4000 && app.GetUpdateCount() < steps + 2; ++pass) {
        app.Pass();
        Sleep(3);
    }
    ASSERT_GE(static_cast<int>(app.lengths.size()), steps + 1);
    EXPECT_EQ(std::vector<int>(app.lengths.begin(), app.lengths.begin() + steps), recorded);
    EXPECT_LT(app.lengths[steps], 25) << "after the demo the steps are live";
}

// Moves the virtual clock 10 ms with every update step, and closes the window at one step.
class ClockWidget : public Lark::Widget {
public:
    ClockWidget(Lark::LarkAppBase& app, int closeAt) : mApp(app), mCloseAt(closeAt) {}
    void Update() override {
        Widget::Update();
        platform::headless::advance_virtual_clock(10);
        if (mApp.GetUpdateCount() == mCloseAt)
            PostMessageW(mApp.GetWindow(), WM_CLOSE, 0, 0);
    }

private:
    Lark::LarkAppBase& mApp;
    int mCloseAt;
};

// A jump runs ahead without drawing but goes back to the main loop after each draw (once a
// second), so the window's messages are taken meanwhile: a close arriving during a jump to the
// end ends the run within two seconds of steps.
TEST_F(AppDemoTest, AJumpTakesTheWindowsMessagesOnceASecond) {
    const std::string file = folder.path("long.dmo");
    const int total = RecordRun<HashApp>(file, 2500, 10);
    ASSERT_GE(total, 2500);
    HashApp app;
    StartPlayback(app, file);
    constexpr int kCloseAt = 600;
    ClockWidget clock(app, kCloseAt);
    clock.Resize(0, 0, 1, 1);
    app.GetWidgetManager()->AddWidget(&clock);
    app.Pass();
    platform::headless::type_text("0");  // run to the end
    for (int pass = 0; pass < 200 && !app.IsShuttingDown(); ++pass)
        app.Pass();
    EXPECT_TRUE(app.IsShuttingDown());
    EXPECT_GT(app.GetUpdateCount(), kCloseAt);
    EXPECT_LT(app.GetUpdateCount(), kCloseAt + 300);
    app.GetWidgetManager()->RemoveWidget(&clock);
}

}  // namespace
