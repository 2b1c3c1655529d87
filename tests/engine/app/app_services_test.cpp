// The application object's services beside the loop: the hooks it fills for other libraries,
// dialogs, screensaver logging, URLs, the clipboard, crash information, the cursor thread and
// the demo call points.
#include <gtest/gtest.h>

#include "base/util/Buffer.h"
#include "base/util/CrashCatcher.h"
#include "base/util/HTTPTransfer.h"
#include "base/util/Utilities.h"
#include "engine/app/DemoHooks.h"
#include "engine/app/LarkAppBase.h"
#include "engine/font/FontHost.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/resources/ImageCodec.h"
#include "engine/resources/ImageLinkCache.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/crt.h"
#include "platform/headless.h"
#include "platform/messagebox.h"
#include "platform/registry.h"
#include "platform/time.h"
#include "tests/support/temp_folder.h"
#include "tests/support/user_folders.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

namespace {

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::headless::reset();
        platform::headless::use_virtual_clock(true, 100000);
    }
    void TearDown() override {
        Lark::SetUrlOpener(Lark::UrlOpener());
        platform::headless::reset();
    }
};

// Records the button presses the application receives.
class PressApp : public Lark::LarkAppBase {
public:
    using Lark::ButtonListener::ButtonPressed;
    void ButtonPressed(int id) override { pressed.push_back(id); }
    std::vector<int> pressed;
};

TEST_F(ServicesTest, HooksAreFilledWhileTheApplicationLivesAndClearedAfter) {
    {
        Lark::LarkAppBase app;
        EXPECT_NE(Lark::GetFontHost(), nullptr);
        EXPECT_NE(Lark::GetHTTPDemoHost(), nullptr);
        Lark::CrashHost* crash = Lark::SetCrashHost(nullptr);
        EXPECT_NE(crash, nullptr);
        Lark::SetCrashHost(crash);
        // Without a demo recorder the HTTP transfer neither records nor plays.
        EXPECT_FALSE(Lark::GetHTTPDemoHost()->IsRecordingDemo());
        EXPECT_FALSE(Lark::GetHTTPDemoHost()->IsPlayingDemo());
        EXPECT_EQ(app.GetMainThreadId(), std::this_thread::get_id());
        EXPECT_TRUE(app.IsMainThread());
        std::thread([&app] { EXPECT_FALSE(app.IsMainThread()); }).join();
    }
    EXPECT_EQ(Lark::GetFontHost(), nullptr);
    EXPECT_EQ(Lark::GetHTTPDemoHost(), nullptr);
    EXPECT_EQ(Lark::SetCrashHost(nullptr), nullptr);
}

// The shared images (atlas textures and the link files read) go with the application: nothing
// stays registered after its teardown, a view that outlives it still shows its pixels and goes
// quietly, and the next application reads the link files afresh.
TEST_F(ServicesTest, SharedImagesAreForgottenAtTeardown) {
    test_support::TempFolder folder{"varnwick-shared-images"};
    ImageCodec::Image atlas;
    ASSERT_TRUE(atlas.Allocate(8, 8));
    for (int i = 0; i < 64; ++i)
        atlas.mBits[i] = 0xFF000000u | static_cast<std::uint32_t>(i);
    ASSERT_TRUE(ImageCodec::SavePng(folder.path("atlas.png"), atlas));
    const std::string sprite = folder.path("sprite.png");
    auto link = [&](const char* rect) {
        test_support::write_file(folder.path("sprite.ilnk"),
                                 std::string("texture=atlas.png\nrect=") + rect + "\n");
    };
    Lark::ImageLinkCache& cache = Lark::ImageLinkCache::Instance();
    boost::shared_ptr<Lark::MemoryImage> survivor;
    {
        Lark::LarkAppBase app;
        link("0,0,2,2");
        survivor = cache.LoadLinkedImage(sprite, false);
        ASSERT_TRUE(survivor);
        EXPECT_EQ(survivor->GetWidth(), 2);
        EXPECT_EQ(cache.TextureCount(), 1u);
    }
    EXPECT_EQ(cache.TextureCount(), 0u);
    EXPECT_EQ(cache.ViewCount(folder.path("atlas.png")), 0);
    ASSERT_NE(survivor->GetBits(), nullptr);
    EXPECT_EQ(survivor->GetBits()[0] & 0xFFFFFF, 0u);
    survivor.reset();

    Lark::LarkAppBase second;
    link("4,4,3,2");  // the first application's reading of the link file is gone
    boost::shared_ptr<Lark::MemoryImage> view = cache.LoadLinkedImage(sprite, false);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetWidth(), 3);
    EXPECT_EQ(view->GetHeight(), 2);
    EXPECT_EQ(cache.TextureCount(), 1u);
}

// Records the mode of every window it makes.
class ModeApp : public Lark::LarkAppBase {
public:
    ModeApp(int width, int height) {
        mWidth = width;
        mHeight = height;
        mNoSound = true;
        mCommandLineParsed = true;
    }
    void MakeWindow() override {
        windowed.push_back(mWindowedRequested);
        LarkAppBase::MakeWindow();
    }
    std::vector<bool> windowed;
};

// 3D that cannot be set up (a window wider than any back buffer, on a screen as wide, so that full
// screen fails too): the first failure tells the user and stops; a second failure in a row (the
// count is kept for the process) first tries the other mode, then the windowed one, and tells the
// user once.
TEST_F(ServicesTest, Failing3DFlipsTheModeOnTheSecondFailureAndTellsOnce) {
    const auto boxes = [] {
        int n = 0;
        for (const auto& box : platform::headless::shown_message_boxes()) {
            EXPECT_EQ(box.caption, "You need 3D Acceleration");
            EXPECT_EQ(box.text, "This application requires 3D Acceleration to run.");
            ++n;
        }
        return n;
    };
    {
        ModeApp working(320, 240);  // a success clears the count of failures
        working.Init();
        ASSERT_TRUE(working.IsInitialised());
    }
    platform::headless::set_screen_size(17000, 100);
    struct Case {
        std::vector<bool> windowed;  // the modes of the windows made, in order
    };
    const Case cases[] = {{{true}}, {{true, false, true}}};
    for (const Case& c : cases) {
        const int before = boxes();
        ModeApp app(17000, 100);
        app.Init();
        EXPECT_FALSE(app.IsInitialised());
        EXPECT_TRUE(app.IsShuttingDown());
        EXPECT_EQ(app.windowed, c.windowed);
        EXPECT_EQ(boxes(), before + 1);
        EXPECT_TRUE(app.ModeToggleRefused());
        EXPECT_FALSE(app.WindowedRefused());
        EXPECT_EQ(app.GetSoundManager(), nullptr);
    }
}

TEST_F(ServicesTest, DialogsArePlacedReplacedRoutedAndRemoved) {
    PressApp app;
    app.mWidth = 800;
    app.mHeight = 600;
    Lark::Dialog* first = app.ShowDialog(5, false, L"Header", L"Lines", L"", Lark::Dialog::BUTTONS_YES_NO);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mWidth, 400);
    EXPECT_EQ(first->mX, 200);
    EXPECT_EQ(first->mY, 120);
    EXPECT_EQ(app.FindDialog(5), first);

    // The same id again replaces the first dialog, whose deletion is deferred.
    Lark::Dialog* second = app.ShowDialog(5, true, L"Again", L"", L"", Lark::Dialog::BUTTONS_OK_CANCEL);
    EXPECT_NE(second, first);
    EXPECT_EQ(app.FindDialog(5), second);
    EXPECT_EQ(app.DialogCount(), 1);
    EXPECT_EQ(first->mResult, 0);  // closed without a button

    const std::pair<int, int> presses[] = {{1000, 2005}, {1001, 3005}};
    for (auto [button, expected] : presses) {
        app.pressed.clear();
        app.DialogButtonPressed(5, button);
        ASSERT_EQ(app.pressed.size(), 1u);
        EXPECT_EQ(app.pressed[0], expected);
    }
    app.pressed.clear();
    app.DialogButtonPressed(5, 7);
    EXPECT_TRUE(app.pressed.empty());

    EXPECT_FALSE(app.RemoveDialog(99, true, true));
    EXPECT_TRUE(app.RemoveDialog(5, true, true));
    EXPECT_EQ(app.FindDialog(5), nullptr);
    EXPECT_EQ(app.DialogCount(), 0);
    app.ProcessSafeDeleteList();
}

TEST_F(ServicesTest, ScreensaverModeLogsInsteadOfShowingBoxes) {
    test_support::TempFolder tmp;
    auto old = std::filesystem::current_path();
    std::filesystem::current_path(tmp.root());
    {
        Lark::LarkAppBase app;
        app.mScreensaver = true;
        EXPECT_EQ(app.ShowMessageBox("first", "Caption", MB_OK), 1);
        app.ShowFatalError("second");
        app.ShowFatalErrorW(L"third");
    }
    {
        // A new run starts the file afresh.
        Lark::LarkAppBase app;
        app.mScreensaver = true;
        app.ShowFatalError("fourth");
        app.ShowFatalError("fifth");
    }
    std::filesystem::current_path(old);
    EXPECT_TRUE(platform::headless::shown_message_boxes().empty());
    std::istringstream lines(test_support::read_file(tmp / "ScrError.txt"));
    std::vector<std::string> texts;
    for (std::string line; std::getline(lines, line);)
        texts.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(texts, (std::vector<std::string>{"fourth", "fifth"}));
}

TEST_F(ServicesTest, UrlsGoToTheOpenerAsOneArgument) {
    std::vector<std::string> opened;
    bool answer = true;
    Lark::SetUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return answer;
    });
    Lark::LarkAppBase app;
    const std::string url = "http://example.com/a b?x=\"1\";$(touch y)";
    EXPECT_TRUE(app.OpenUrl(url, true));
    EXPECT_TRUE(app.UrlOpenPending());
    EXPECT_TRUE(app.OpenUrl(url, true));  // already pending: not opened twice
    EXPECT_EQ(opened, std::vector<std::string>{url});
    app.OnUrlOpened(url);
    EXPECT_FALSE(app.UrlOpenPending());
    EXPECT_TRUE(app.IsShuttingDown());  // asked to shut down after the URL

    Lark::LarkAppBase other;
    answer = false;
    EXPECT_FALSE(other.OpenUrl("http://nowhere", false));
    EXPECT_FALSE(other.UrlOpenPending());
    EXPECT_FALSE(other.IsShuttingDown());

    // Addresses that are not web or mail addresses never reach the opener.
    answer = true;
    opened.clear();
    for (const char* refused :
         {"file:///etc/passwd", "javascript:alert(1)", "/etc/passwd", "data/readme.txt"}) {
        SCOPED_TRACE(refused);
        Lark::LarkAppBase refusing;
        EXPECT_FALSE(refusing.OpenUrl(refused, true));
        EXPECT_FALSE(refusing.UrlOpenPending());
        EXPECT_FALSE(refusing.IsShuttingDown());
    }
    EXPECT_TRUE(opened.empty());
    Lark::LarkAppBase mail;
    EXPECT_TRUE(mail.OpenUrl("mailto:shop@example.org", false));
    EXPECT_EQ(opened, std::vector<std::string>{"mailto:shop@example.org"});
}

TEST_F(ServicesTest, ClipboardTextRoundTripsAndAnUnterminatedBlockIsCut) {
    Lark::LarkAppBase app;
    ASSERT_TRUE(app.CopyToClipboard("caf\xe9 text"));
    EXPECT_EQ(app.GetClipboard(), "caf\xe9 text");

    // A block without its terminator is read to its end, not past it.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
    char* p = static_cast<char*>(GlobalLock(block));
    std::memcpy(p, "abcd", 4);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
    std::string text = app.GetClipboard();
    EXPECT_EQ(text.substr(0, 4), "abcd");
    EXPECT_LE(text.size(), 4u);
}

TEST_F(ServicesTest, CrashInformationShowsTheTimeSinceLoading) {
    Lark::LarkAppBase app;
    app.mProductName = "Varnwick";
    platform::headless::advance_virtual_clock(3725u * 1000u);
    std::string info = app.GetCrashInfo();
    EXPECT_NE(info.find("Product: Varnwick\r\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Time Loaded: 01:02:05\r\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Fullscreen: No\r\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Primary ThreadId: "), std::string::npos) << info;
}

TEST_F(ServicesTest, CursorThreadPollsUntilShutdown) {
    Lark::LarkAppBase app;
    std::atomic<int> polls{0};
    app.SetCursorPositionSource([&](int& x, int& y) {
        x = 10 + polls.load();
        y = 20;
        ++polls;
        return true;
    });
    app.StartCursorThread();
    EXPECT_TRUE(app.CursorThreadRunning());
    // Waits for the polls however slow the machine: a thread that never polls keeps the test
    // waiting until CTest's time-out names it.
    while (polls.load() < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    app.Shutdown();  // waits for the thread
    EXPECT_FALSE(app.CursorThreadRunning());
    int after = polls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(polls.load(), after);
}

TEST_F(ServicesTest, CursorThreadSleepsWhileThePointerStandsStillAndWakesWhenItMoves) {
    Lark::LarkAppBase app;  // the default source: the platform's pointer
    app.mNoSound = true;
    app.mCommandLineParsed = true;
    app.Init();
    ASSERT_TRUE(app.IsInitialised());
    SetCursorPos(40, 50);
    app.StartCursorThread();
    while (app.CursorThreadLooks() < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A thread that looked every 10 ms would look about twenty times here, however loaded the
    // machine; one that waits for the pointer looks again only after its longest wait. The
    // position is meanwhile stored again where it stands, as the message pump does at every pass,
    // and the window's timer notes its unmoved place.
    const int still = app.CursorThreadLooks();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < until) {
        SetCursorPos(40, 50);
        app.TimerTick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_LE(app.CursorThreadLooks() - still, 1);
    const int before_move = app.CursorThreadLooks();
    SetCursorPos(41, 50);
    while (app.CursorThreadLooks() == before_move)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    app.Shutdown();
    EXPECT_FALSE(app.CursorThreadRunning());
}

// Records which demo points the application reached.
class FakeDemo : public Lark::DemoHooks {
public:
    bool LoadDemoFile(std::string&) override { return true; }
    bool SaveDemoFile() override {
        calls.push_back("save");
        return true;
    }
    void ReadStartScreenMode() override {}
    void RecordMessage(const Lark::DeferredMessage& m) override {
        calls.push_back("message " + std::to_string(m.message));
    }
    void RecordUpdateStep() override { calls.push_back("step"); }
    void RecordVariableStep(int ms) override { calls.push_back("variable " + std::to_string(ms)); }
    void RecordMouseInWindow(bool inside) override { calls.push_back(inside ? "enter" : "leave"); }
    void RecordScreenMode() override { calls.push_back("mode"); }
    void RecordDebugKeysToggled() override { calls.push_back("debug"); }
    void RecordRegistryRead(bool found, DWORD, const void*, DWORD) override {
        calls.push_back(found ? "read found" : "read missing");
    }
    void RecordRegistryWrite(bool ok) override { calls.push_back(ok ? "write ok" : "write failed"); }
    void PlaybackStep() override { calls.push_back("playback"); }
    bool UpdateMustWait() override { return wait; }
    bool PlayVariableStep(int& ms) override {
        ms = 7;
        return true;
    }
    bool PlayRegistryRead(DWORD* type, void* data, DWORD* length) override {
        *type = REG_DWORD;
        *static_cast<DWORD*>(data) = 42;
        *length = sizeof(DWORD);
        return true;
    }
    bool PlayRegistryWrite() override { return true; }
    void PlaybackKey(wchar_t) override {}
    void DemoMousePosition(int& x, int& y) const override { x = y = 0; }
    std::map<std::string, std::string>& DemoValues() override { return values; }
    void SyncString(std::string& text) override {
        if (playing)
            text = "recorded";
        calls.push_back("sync " + text);
    }
    Lark::Buffer& DemoBuffer() override { return buffer; }
    bool PrepareNextDemoCommand(int&) override { return false; }
    void ConsumeDemoCommand() override {}
    void WriteDemoTiming() override {}

    std::vector<std::string> calls;
    std::map<std::string, std::string> values;
    Lark::Buffer buffer;
    bool wait = false;
    bool playing = false;
};

TEST_F(ServicesTest, DemoHooksAreCalledAtTheirPoints) {
    test_support::TempFolder tmp;
    const test_support::PrivateUserFolders folders(test_support::user_folders_in(tmp.root()));
    Lark::LarkAppBase app;
    auto owned = std::make_unique<FakeDemo>();
    FakeDemo* demo = owned.get();
    app.SetDemoHooks(std::move(owned));
    app.mRegKey = "Ostravel42\\DemoTest";

    // Recording: messages, steps, registry answers and clipboard text go into the demo.
    app.mRecording = true;
    DWORD value = 5;
    EXPECT_TRUE(app.RegistryWrite("Value", REG_DWORD, &value, sizeof value));
    DWORD type = 0, read = 0, length = sizeof read;
    EXPECT_TRUE(app.RegistryRead("Value", &type, &read, &length));
    EXPECT_FALSE(app.RegistryRead("Missing", &type, &read, &length));
    app.QueueMessage(nullptr, WM_CHAR, 'a', 0);
    app.ProcessDeferredMessages(false);
    app.DoUpdateFrames();
    app.CopyToClipboard("live");
    app.GetClipboard();
    const std::vector<std::string> recorded = {"write ok",    "read found", "read missing",
                                               "message 258", "step",       "sync live"};
    EXPECT_EQ(demo->calls, recorded);

    // Playing: the demo answers and the machine is not asked; a pending command holds the step.
    demo->calls.clear();
    app.mRecording = false;
    app.mPlaying = true;
    demo->playing = true;
    read = 0;
    EXPECT_TRUE(app.RegistryRead("Missing", &type, &read, &length));
    EXPECT_EQ(read, 42u);
    EXPECT_EQ(app.GetClipboard(), "recorded");
    demo->wait = true;
    int before = app.GetUpdateCount();
    EXPECT_FALSE(app.DoUpdateFrames());
    EXPECT_EQ(app.GetUpdateCount(), before);
    app.mPlaying = false;
}

// A loading pause leaves the recorded random sequence as if nothing had been drawn during it
// (the generator is saved once, however often the pause is asked for), records nothing, and on
// leaving resumes the update count at the frame of the demo's last command.
class LastFrameDemo : public FakeDemo {
public:
    int LastCommandFrame() const override { return 42; }
};

TEST_F(ServicesTest, ALoadingPauseKeepsTheRandomSequenceAndResumesAtTheLastCommand) {
    const auto draw = [](int n) {
        Lark::AlternateRandomScope engine;
        std::vector<int> drawn;
        for (int i = 0; i < n; ++i)
            drawn.push_back(Lark::Random());
        return drawn;
    };
    Lark::SeedRandom(7);
    const std::vector<int> expected = draw(3);

    Lark::LarkAppBase app;
    auto owned = std::make_unique<LastFrameDemo>();
    FakeDemo* demo = owned.get();
    app.SetDemoHooks(std::move(owned));
    app.mRecording = true;
    Lark::SeedRandom(7);
    app.SetLoadingPause(true);
    draw(2);
    app.SetLoadingPause(true);  // already paused: the state saved first stays
    draw(2);
    EXPECT_FALSE(app.IsRecordingDemo());
    app.DoUpdateFrames();
    EXPECT_TRUE(demo->calls.empty()) << demo->calls.front();
    app.SetLoadingPause(false);
    EXPECT_EQ(draw(3), expected);
    EXPECT_EQ(app.GetUpdateCount(), 42);
    EXPECT_TRUE(app.IsRecordingDemo());
    app.mRecording = false;
}

// The game draws from the program's generator (the C library's rand, and Random() outside the
// engine's sections), and a loading takes as many frames as the machine needs, each drawing for
// what moves on the screen meanwhile: whatever a loading drew, the game's draws after it are those
// it would have made without the loading, for each seed.
TEST_F(ServicesTest, ALoadingPauseKeepsTheProgramsSequenceHoweverManyFramesItTook) {
    const auto draw = [](int n) {
        std::vector<int> drawn;
        for (int i = 0; i < n; ++i)
            drawn.push_back(i % 2 ? platform::rand() : Lark::Random());
        return drawn;
    };
    for (const unsigned seed : {1u, 7u, 100000u, 4294967295u}) {
        platform::srand(seed);
        draw(5);
        const std::vector<int> expected = draw(6);
        for (const int during : {0, 1, 2, 31, 1000}) {
            Lark::LarkAppBase app;
            platform::srand(seed);
            draw(5);
            app.SetLoadingPause(true);
            draw(during);
            app.SetLoadingPause(true);  // already paused: the state saved first stays
            draw(during);
            app.SetLoadingPause(false);
            EXPECT_EQ(draw(6), expected)
                << "seed " << seed << ", " << 2 * during << " draws during the loading";
        }
    }
}

}  // namespace

namespace {

// An application with its headless window made.
class WindowedApp : public Lark::LarkAppBase {
public:
    WindowedApp() {
        mWidth = 800;
        mHeight = 600;
        mNoSound = true;
        mCommandLineParsed = true;  // the test program's switches are not the game's
        mTitle = L"VarnwickServicesTest" + std::to_wstring(getpid());
    }
    void Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam = 0) {
        HandleMessage(window, message, wParam, lParam);
        ProcessDeferredMessages(false);
    }
    void RefuseToggle() { mModeToggleRefused = true; }
    // The window system's input through the message pump, as the main loop takes it.
    void PumpInput() {
        MSG msg;
        for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        ProcessDeferredMessages(false);
    }
};

TEST_F(ServicesTest, AltEnterAsksForFullScreenUnlessRefused) {
    {
        WindowedApp app;
        app.Init();
        ASSERT_TRUE(app.IsInitialised());
        app.RefuseToggle();
        app.Deliver(app.GetWindow(), WM_SYSKEYDOWN, VK_RETURN);
        EXPECT_TRUE(app.IsWindowed());
        EXPECT_FALSE(app.IsShuttingDown());
        EXPECT_TRUE(platform::headless::shown_message_boxes().empty());
    }
    {
        // The headless device offers the virtual screen's mode: the window goes full screen and
        // back, and the program goes on.
        WindowedApp app;
        app.Init();
        ASSERT_TRUE(app.IsInitialised());
        app.Deliver(app.GetWindow(), WM_SYSKEYDOWN, VK_RETURN);
        EXPECT_FALSE(app.IsWindowed());
        EXPECT_FALSE(app.IsShuttingDown());
        app.Deliver(app.GetWindow(), WM_SYSKEYDOWN, VK_RETURN);
        EXPECT_TRUE(app.IsWindowed());
        EXPECT_FALSE(app.IsShuttingDown());
        EXPECT_TRUE(platform::headless::shown_message_boxes().empty());
    }
}

// A held Alt+Enter repeats its key-down, each repeat marked as a key that was down before (bit 30
// of lParam): the mode switches at the first press only, and the repeats make no new window; the
// next press, after the key came up, switches back.
TEST_F(ServicesTest, AHeldAltEnterSwitchesTheModeOnce) {
    constexpr LPARAM kRepeat = LPARAM{1} << 30;
    WindowedApp app;
    app.Init();
    ASSERT_TRUE(app.IsInitialised());
    app.Deliver(app.GetWindow(), WM_SYSKEYDOWN, VK_RETURN);
    ASSERT_FALSE(app.IsWindowed());
    for (int repeat = 0; repeat < 5; ++repeat) {
        app.Deliver(app.GetWindow(), WM_SYSKEYDOWN, VK_RETURN, kRepeat);
        EXPECT_FALSE(app.IsWindowed()) << "repeat " << repeat;
    }
    app.Deliver(app.GetWindow(), WM_SYSKEYUP, VK_RETURN);
    app.Deliver(app.GetWindow(), WM_SYSKEYDOWN, VK_RETURN);
    EXPECT_TRUE(app.IsWindowed());
}

// Alt+Enter pressed on the keyboard: the window the mode switch takes away lets go of the keys
// (their key-ups come for no window), and the new window gets the keyboard. Each tap switches the
// mode, however late its release comes; a held Alt+Enter switches once, whatever its key-downs
// into the new window, and the press after its release switches back.
TEST_F(ServicesTest, EveryTapOfAltEnterSwitchesTheModeAndAHeldOneOnce) {
    namespace hl = platform::headless;
    const auto press = [](WindowedApp& app) {
        hl::key_down(VK_MENU);
        hl::key_down(VK_RETURN);
        app.PumpInput();
    };
    const auto release = [](WindowedApp& app) {
        hl::key_up(VK_RETURN);
        hl::key_up(VK_MENU);
        app.PumpInput();
    };
    {
        SCOPED_TRACE("six taps, each let go of once the window is made again");
        WindowedApp app;
        app.Init();
        ASSERT_TRUE(app.IsInitialised());
        ShowWindow(app.GetWindow(), SW_SHOW);  // as the program's start shows it
        hl::focus(app.GetWindow());
        app.PumpInput();
        for (int tap = 1; tap <= 6; ++tap) {
            press(app);
            app.PumpInput();  // the new window has the keyboard before the key comes up
            release(app);
            app.PumpInput();
            EXPECT_EQ(app.IsWindowed(), tap % 2 == 0) << "tap " << tap;
        }
    }
    {
        SCOPED_TRACE("held on through the new window, then let go and pressed again");
        WindowedApp app;
        app.Init();
        ASSERT_TRUE(app.IsInitialised());
        ShowWindow(app.GetWindow(), SW_SHOW);
        hl::focus(app.GetWindow());
        app.PumpInput();
        press(app);
        ASSERT_FALSE(app.IsWindowed());
        app.PumpInput();
        // The window system presses the keys held on again for the new window: Alt as the window
        // gets the keyboard, Enter at its next repeat.
        hl::key_down(VK_MENU);
        hl::key_down(VK_RETURN);
        app.PumpInput();
        for (int repeat = 0; repeat < 5; ++repeat) {
            hl::key_repeat(VK_RETURN);
            app.PumpInput();
        }
        EXPECT_FALSE(app.IsWindowed());
        release(app);
        press(app);
        EXPECT_TRUE(app.IsWindowed());
    }
}

// The program's own generator (the one the game and demos draw from) starts from the clock
// at start-up, so a run is reproduced by the seed a demo stores.
TEST_F(ServicesTest, InitSeedsTheProgramsGeneratorFromTheClock) {
    platform::headless::advance_virtual_clock(4321);
    const DWORD seed = GetTickCount();
    platform::srand(seed);
    std::vector<int> expected;
    for (int i = 0; i < 4; ++i)
        expected.push_back(platform::rand());
    platform::srand(seed + 1);  // something else, so that only Init can restore the sequence
    WindowedApp app;
    app.Init();
    ASSERT_TRUE(app.IsInitialised());
    std::vector<int> drawn;
    for (int i = 0; i < 4; ++i)
        drawn.push_back(platform::rand());
    EXPECT_EQ(drawn, expected);
}

// A re-made window is active only once the system activates it: the mode switch's show does
// that, and its message arrives with the next pump.
TEST_F(ServicesTest, ARemadeWindowIsActiveOnlyOnceTheSystemActivatesIt) {
    WindowedApp app;
    app.Init();
    ASSERT_TRUE(app.IsInitialised());
    const auto pump = [] {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    };
    ShowWindow(app.GetWindow(), SW_SHOW);  // as the start of the main loop does
    pump();
    ASSERT_TRUE(app.IsActive());
    app.Deliver(app.GetWindow(), WM_SYSKEYDOWN, VK_RETURN);  // to full screen: a new window
    ASSERT_FALSE(app.IsWindowed());
    EXPECT_FALSE(app.IsActive());
    pump();
    EXPECT_TRUE(app.IsActive());
    EXPECT_EQ(GetActiveWindow(), app.GetWindow());
}

TEST_F(ServicesTest, LosingActivationMutesAutomaticallyAndAUserMuteStays) {
    WindowedApp app;
    app.Init();
    ASSERT_TRUE(app.IsInitialised());
    app.Mute(false);  // the user's
    app.Deliver(app.GetWindow(), WM_ACTIVATEAPP, 0);
    EXPECT_EQ(app.GetMuteCount(), 2);
    EXPECT_EQ(app.GetAutoMuteCount(), 1);
    app.Deliver(app.GetWindow(), WM_ACTIVATEAPP, 1);
    EXPECT_EQ(app.GetMuteCount(), 1);
    EXPECT_EQ(app.GetAutoMuteCount(), 0);
    EXPECT_TRUE(app.IsMuted());
}

TEST_F(ServicesTest, AJumpInADemoRunsItsStepsWhileMuted) {
    Lark::LarkAppBase app;
    app.mVariableStep = false;
    app.SetDemoHooks(std::make_unique<FakeDemo>());
    app.mPlaying = true;
    app.mJumpTarget = 50;
    app.Process(true);  // the first step is followed by a draw attempt at once
    EXPECT_EQ(app.GetUpdateCount(), 1);
    EXPECT_EQ(app.GetAutoMuteCount(), 1);
    app.Process(true);  // the rest within the same second: no draw, then the mute is lifted
    EXPECT_EQ(app.GetUpdateCount(), 50);
    EXPECT_EQ(app.GetAutoMuteCount(), 0);
    EXPECT_EQ(app.GetMuteCount(), 0);
    app.mPlaying = false;
}

TEST(ServicesDeathTest, ADemoThatCannotBePlayedEndsWithFailure) {
    EXPECT_EXIT(
        {
            platform::headless::reset();
            WindowedApp app;
            app.mPlaying = true;  // "-play" without a demo player
            app.Init();
            std::exit(0);
        },
        ::testing::ExitedWithCode(2), "");
}

}  // namespace
