// The SDL back-end on a real X server: a private Xvfb display, input injected through XTest (real
// X events, not SDL's own queue) and read back as window messages and as the cursor position.

#include <SDL.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sanitizer/allocator_interface.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/messagebox.h"
#include "platform/present.h"
#include "platform/signals.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "platform/window/driver.h"
#include "signal_while_waiting.h"
#include "tests/support/program_progress.h"
#include "tests/support/sdl_backend.h"
#include "tests/support/xvfb_display.h"
#include "xtest_input.h"

extern char** environ;

// The system's D-Bus library, which SDL's video start-up loads, keeps a buffer for the life of the
// process; that is not this program's leak.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {

std::vector<MSG> g_messages;

LRESULT CALLBACK keep_all(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    g_messages.push_back(MSG{window, message, wparam, lparam, 0, {}});
    return DefWindowProcW(window, message, wparam, lparam);
}

class RealWindow : public ::testing::Test {
protected:
    // One server and one start of the back-end for all the tests: SDL's X11 video keeps state
    // of its first display for the life of the process.
    static void SetUpTestSuite() {
        // The server is up once it names its display (see tests/support/xvfb_display.h).
        server = new test_support::XvfbDisplay;
        if (!server->started()) {
            missing = server->missing();
            return;
        }
        connection = xtest::open(std::getenv("DISPLAY"));
        if (connection == nullptr) {
            missing = test_support::Missing::on_this_machine("the X server started but takes no client");
            return;
        }
        if (!xtest::has_xtest(connection)) {
            missing = test_support::Missing::on_this_machine("the X server has no XTest extension");
            return;
        }
        backend = new test_support::SdlBackend;
        if (!backend->chosen())
            missing = test_support::Missing::prerequisite("the back-end was already in use");
    }

    static void TearDownTestSuite() {
        delete backend;  // SDL lets go of the display before the server goes
        backend = nullptr;
        xtest::close(connection);
        connection = nullptr;
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        if (missing)
            return missing.report();
    }

    // Pumps real messages until `done`, for as long as the X server works; gives up once it has
    // done nothing for minutes (the event it owes is lost), however loaded the machine.
    template <typename Done>
    bool pump_until(Done done) {
        test_support::ProgramProgress progress(server->pid(), 60);
        MSG msg;
        for (;;) {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            if (done())
                return true;
            if (!progress.wait_a_moment())
                return false;
        }
    }

    // A window of its own class with a client area of that size, shown and focused.
    void open_focused_window(const wchar_t* class_name, int width, int height, HWND& window) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = keep_all;
        wc.lpszClassName = class_name;
        ASSERT_NE(RegisterClassW(&wc), 0);
        const DWORD style = WS_POPUPWINDOW | WS_DLGFRAME | WS_MINIMIZEBOX;
        RECT outer{0, 0, width, height};
        AdjustWindowRect(&outer, style, FALSE);
        window = CreateWindowExW(0, class_name, L"Varnwick", style, 40, 40, outer.right - outer.left,
                                 outer.bottom - outer.top, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr) << "error " << GetLastError();
        ShowWindow(window, SW_SHOW);
        SetForegroundWindow(window);
        ASSERT_TRUE(pump_until([&] { return GetFocus() == window; }));
    }

    static const MSG* find(UINT message) {
        for (const MSG& m : g_messages) {
            if (m.message == message)
                return &m;
        }
        return nullptr;
    }

    static inline xtest::Connection* connection = nullptr;
    static inline test_support::XvfbDisplay* server = nullptr;
    static inline test_support::SdlBackend* backend = nullptr;
    static inline test_support::Missing missing;  // why the suite cannot run here
};

TEST_F(RealWindow, AnXEventArrivesAsAMessageAndTheClientSizeIsTheOneAsked) {
    ASSERT_STREQ(platform::detail::window_driver().name(), "sdl");
    WNDCLASSW wc{};
    wc.lpfnWndProc = keep_all;
    wc.lpszClassName = L"MainWindow";
    ASSERT_NE(RegisterClassW(&wc), 0);
    const DWORD style = WS_POPUPWINDOW | WS_DLGFRAME | WS_MINIMIZEBOX;
    RECT outer{0, 0, 320, 240};
    AdjustWindowRect(&outer, style, FALSE);
    HWND window = CreateWindowExW(0, L"MainWindow", L"Varnwick", style, 100, 100, outer.right - outer.left,
                                  outer.bottom - outer.top, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr) << "error " << GetLastError();
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    EXPECT_TRUE(pump_until([&] { return GetFocus() == window; })) << "the window got the keyboard focus";

    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 240);
    int real_width = 0, real_height = 0;
    for (Uint32 id = 1; id < 16 && real_width == 0; ++id) {
        if (SDL_Window* w = SDL_GetWindowFromID(id))
            SDL_GetWindowSize(w, &real_width, &real_height);
    }
    EXPECT_EQ(real_width, 320) << "the real window's client width";
    EXPECT_EQ(real_height, 240);

    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    g_messages.clear();
    xtest::move_pointer(connection, origin.x + 10, origin.y + 20);
    ASSERT_TRUE(pump_until([] { return find(WM_MOUSEMOVE) != nullptr; })) << "no WM_MOUSEMOVE arrived";
    EXPECT_EQ(find(WM_MOUSEMOVE)->lParam, MAKELPARAM(10, 20));

    // The cursor position other threads read (the drawn cursor's thread asks GetCursorPos)
    // follows every motion over the window, also a pointer put there by a program (which makes
    // no raw input events), not only where a button was last pressed.
    for (const POINT at : {POINT{200, 150}, POINT{300, 30}, POINT{5, 230}}) {
        g_messages.clear();
        xtest::warp_pointer(connection, origin.x + at.x, origin.y + at.y);
        ASSERT_TRUE(pump_until([&] {
            const MSG* move = find(WM_MOUSEMOVE);
            return move && move->lParam == MAKELPARAM(at.x, at.y);
        })) << "no WM_MOUSEMOVE at "
            << at.x << ", " << at.y;
        // More passes of the message pump, as the game's loop makes.
        MSG msg;
        for (int pass = 0; pass < 20; ++pass) {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        POINT cursor{};
        ASSERT_TRUE(GetCursorPos(&cursor));
        EXPECT_EQ(cursor.x, origin.x + at.x);
        EXPECT_EQ(cursor.y, origin.y + at.y);
    }

    xtest::type_letter_a(connection);
    ASSERT_TRUE(pump_until([] { return find(WM_KEYUP) != nullptr; })) << "no key messages arrived";
    ASSERT_NE(find(WM_KEYDOWN), nullptr);
    EXPECT_EQ(find(WM_KEYDOWN)->wParam, WPARAM{'A'});
    EXPECT_EQ(find(WM_KEYUP)->wParam, WPARAM{'A'});
    ASSERT_NE(find(WM_CHAR), nullptr) << "text input gave no character";
    EXPECT_EQ(find(WM_CHAR)->wParam, WPARAM{'a'});

    const std::vector<std::uint32_t> pixels(320 * 240, 0x00336699);
    EXPECT_TRUE(platform::present_frame(window, platform::FrameView{pixels.data(), 320, 240, 320 * 4}));
    EXPECT_TRUE(DestroyWindow(window));
}

// Enter pressed on the keyboard as its window is taken away and made again (a switch of the screen
// mode): SDL lets go of the window's keys, a key-up for no window. Tapped, let go of while there is
// no window, the next press in the new window is a new one; held on, the key-downs its repeats
// bring the new window are no new presses (bit 30), and the press after its release is a new one.
TEST_F(RealWindow, AKeyPressedAsItsWindowIsMadeAgainIsNewOnlyOnceLetGo) {
    constexpr LPARAM kWasDown = LPARAM{1} << 30;
    const auto key_up_in_the_table = [] { return (GetAsyncKeyState(VK_RETURN) & 0x8000) == 0; };
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held on" : "tapped");
        HWND window = nullptr;
        ASSERT_NO_FATAL_FAILURE(
            open_focused_window(held ? L"HeldKeyFirst" : L"TappedKeyFirst", 200, 100, window));
        g_messages.clear();
        xtest::key_return(connection, true);
        ASSERT_TRUE(pump_until([] { return find(WM_KEYDOWN) != nullptr; })) << "the press arrived";
        EXPECT_TRUE(DestroyWindow(window));
        if (!held)
            xtest::key_return(connection, false);
        ASSERT_TRUE(pump_until(key_up_in_the_table)) << "the key came up for no window";
        ASSERT_NO_FATAL_FAILURE(
            open_focused_window(held ? L"HeldKeySecond" : L"TappedKeySecond", 200, 100, window));
        if (held) {
            g_messages.clear();
            ASSERT_TRUE(pump_until([] { return find(WM_KEYDOWN) != nullptr; })) << "the key repeats";
            for (const MSG& m : g_messages)
                if (m.message == WM_KEYDOWN)
                    EXPECT_NE(m.lParam & kWasDown, 0) << "a repeat of the key held on";
            xtest::key_return(connection, false);
            ASSERT_TRUE(pump_until([] { return find(WM_KEYUP) != nullptr; })) << "the release arrived";
        }
        g_messages.clear();
        xtest::key_return(connection, true);
        xtest::key_return(connection, false);
        ASSERT_TRUE(pump_until([] { return find(WM_KEYUP) != nullptr; })) << "the tap arrived";
        ASSERT_NE(find(WM_KEYDOWN), nullptr);
        EXPECT_EQ(find(WM_KEYDOWN)->lParam & kWasDown, 0) << "a new press";
        EXPECT_TRUE(DestroyWindow(window));
    }
}

// An X request that names a window of ours destroyed already is refused by the server (SDL can
// still send an event to a window a switch of the screen mode has just taken away): the program
// goes on, where libX11's own handler would end it.
TEST_F(RealWindow, AnXErrorNamingAWindowOfOursDestroyedAlreadyDoesNotEndTheProgram) {
    HWND window = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_focused_window(L"GoneWindow", 200, 100, window));
    const unsigned long gone = xtest::newest_sdl_window();
    ASSERT_NE(gone, 0u);
    ASSERT_TRUE(xtest::top_level_window_exists(connection, gone));
    EXPECT_TRUE(DestroyWindow(window));
    ASSERT_TRUE(pump_until([&] { return !xtest::top_level_window_exists(connection, gone); }))
        << "the server has let the window go";
    EXPECT_TRUE(xtest::send_event_and_wait(connection, gone)) << "the program is still here";
}

// A window shown at x2 (the desktop had room for it): the screen holds the program's 320 x 240
// frame as 2 x 2 blocks, a click on any pixel of a block arrives at that block's client point, and
// the cursor put on a client point by the program lies on a pixel of its block. Resized by the
// user to another shape, the picture keeps its aspect with black bars and the clicks follow; the
// program keeps its client size throughout.
TEST_F(RealWindow, AWindowShownAtTwiceItsSizeShowsAndMapsEveryPixel) {
    constexpr int kWidth = 320, kHeight = 240;
    HWND window = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_focused_window(L"ScaledWindow", kWidth, kHeight, window));
    ASSERT_TRUE(platform::set_window_scale(window, 2));
    EXPECT_FALSE(platform::set_window_scale(window, 0));

    SDL_Window* real = nullptr;
    for (Uint32 id = 1; id < 16 && !real; ++id)
        real = SDL_GetWindowFromID(id);
    ASSERT_NE(real, nullptr);
    int real_width = 0, real_height = 0;
    SDL_GetWindowSize(real, &real_width, &real_height);
    EXPECT_EQ(real_width, 2 * kWidth);
    EXPECT_EQ(real_height, 2 * kHeight);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, kWidth) << "the program keeps its client size";
    EXPECT_EQ(client.bottom, kHeight);

    // Every pixel of the frame its own colour: red and blue the column, green the row.
    std::vector<std::uint32_t> frame(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            frame[y * kWidth + x] = ((x & 0xFFu) << 16) | (static_cast<std::uint32_t>(y) << 8) | (x >> 8);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    // The screenshot of the window, compared with the frame drawn by `picture` (frame pixel of
    // each screen pixel, or -1 for a bar): the number of pixels that differ.
    auto differences = [&](int width, int height, auto picture) {
        const std::vector<std::uint32_t> shot =
            xtest::screen_pixels(connection, origin.x, origin.y, width, height);
        if (shot.size() != static_cast<std::size_t>(width) * height)
            return width * height;
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int source = picture(x, y);
                wrong += shot[y * width + x] != (source < 0 ? 0u : frame[source]);
            }
        return wrong;
    };
    auto twice = [&](int x, int y) { return (y / 2) * kWidth + x / 2; };
    int wrong = -1;
    EXPECT_TRUE(pump_until([&] {
        platform::present_frame(window, platform::FrameView{frame.data(), kWidth, kHeight, kWidth * 4});
        return (wrong = differences(2 * kWidth, 2 * kHeight, twice)) == 0;
    })) << wrong
        << " pixels of the screenshot differ from the frame at x2";

    // Clicks on screen pixels -> the client point the program gets.
    auto click_arrives_at = [&](int screen_x, int screen_y, POINT expected) {
        g_messages.clear();
        xtest::move_pointer(connection, origin.x + screen_x, origin.y + screen_y);
        xtest::click_left(connection);
        if (!pump_until([] { return find(WM_LBUTTONUP) != nullptr; }))
            return ::testing::AssertionFailure() << "no click arrived at " << screen_x << "," << screen_y;
        const LPARAM at = find(WM_LBUTTONDOWN)->lParam;
        if (at != MAKELPARAM(expected.x, expected.y))
            return ::testing::AssertionFailure()
                   << screen_x << "," << screen_y << " arrived at " << static_cast<short>(LOWORD(at)) << ","
                   << static_cast<short>(HIWORD(at));
        return ::testing::AssertionSuccess();
    };
    EXPECT_TRUE(click_arrives_at(0, 0, {0, 0}));
    EXPECT_TRUE(click_arrives_at(1, 1, {0, 0}));
    EXPECT_TRUE(click_arrives_at(2, 3, {1, 1}));
    EXPECT_TRUE(click_arrives_at(301, 200, {150, 100}));
    EXPECT_TRUE(click_arrives_at(639, 479, {319, 239}));

    // The program puts the cursor on a client point: the pointer lies on that point's block, and
    // the program reads the point back.
    ASSERT_TRUE(SetCursorPos(origin.x + 150, origin.y + 100));
    int pointer_x = 0, pointer_y = 0;
    ASSERT_TRUE(xtest::pointer_position(connection, pointer_x, pointer_y));
    EXPECT_EQ((pointer_x - origin.x) / 2, 150);
    EXPECT_EQ((pointer_y - origin.y) / 2, 100);
    POINT cursor{};
    ASSERT_TRUE(pump_until([&] { return GetCursorPos(&cursor) && cursor.x == origin.x + 150; }));
    EXPECT_EQ(cursor.y, origin.y + 100);
    EXPECT_TRUE(click_arrives_at(pointer_x - origin.x, pointer_y - origin.y, {150, 100}));

    // The user makes the window wide: 40-pixel bars left and right of a 480 x 360 picture.
    g_messages.clear();
    SDL_SetWindowSize(real, 560, 360);
    auto wide = [&](int x, int y) {
        if (x < 40 || x >= 520)
            return -1;
        return (y * kHeight / 360) * kWidth + (x - 40) * kWidth / 480;
    };
    EXPECT_TRUE(pump_until([&] {
        platform::present_frame(window, platform::FrameView{frame.data(), kWidth, kHeight, kWidth * 4});
        return (wrong = differences(560, 360, wide)) == 0;
    })) << wrong
        << " pixels of the screenshot differ from the frame with bars";
    EXPECT_EQ(find(WM_SIZE), nullptr) << "the program's client area did not change";
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, kWidth);
    EXPECT_TRUE(click_arrives_at(40, 0, {0, 0}));
    EXPECT_TRUE(click_arrives_at(519, 359, {319, 239}));
    EXPECT_TRUE(click_arrives_at(280, 180, {160, 120}));
    EXPECT_TRUE(DestroyWindow(window));
}

// The real back-end's wait for input is a wait of the window system's own queue: a stop asked for
// by SIGTERM must wake it at once, not when the next X event or the day-long timeout comes.
TEST_F(RealWindow, AStopSignalEndsALongWaitForInputAtOnce) {
    // The back-end is up before the signal: the game's windows start it long before any wait.
    platform::detail::window_driver();
    ASSERT_TRUE(platform::catch_stop_signals());
    ASSERT_FALSE(platform::take_stop_request());
    // Should the stop not wake it, an event of no meaning ends the wait so that the test fails
    // instead of waiting a day.
    test_support::SignalWhileWaiting sender(SIGTERM, [] {
        platform::request_stop();
        SDL_Event wake{};
        wake.type = SDL_USEREVENT;
        SDL_PushEvent(&wake);
    });
    const DWORD ended =
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 24 * 3600 * 1000, QS_ALLINPUT & ~QS_TIMER);
    sender.waited();
    EXPECT_FALSE(sender.rescued) << "the stop signal did not wake the window system's wait";
    EXPECT_EQ(ended, static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(platform::take_stop_request());
}

// The user resizes a scaled window under a pointer that stands still: the pointer now shows
// another client point, and the program hears of it at once as a move there (whatever follows
// the pointer, the game's drawn cursor among them, would otherwise stay at the old point until
// the pointer moves).
TEST_F(RealWindow, AResizeUnderAStillPointerMovesItInTheClientArea) {
    constexpr int kWidth = 320, kHeight = 240;
    HWND window = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_focused_window(L"RescaledWindow", kWidth, kHeight, window));
    ASSERT_TRUE(platform::set_window_scale(window, 2));
    SDL_Window* real = static_cast<SDL_Window*>(platform::detail::window_driver().native_handle(window));
    ASSERT_NE(real, nullptr);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    const auto moved_to = [](POINT client) {
        for (const MSG& m : g_messages)
            if (m.message == WM_MOUSEMOVE && m.lParam == MAKELPARAM(client.x, client.y))
                return true;
        return false;
    };
    g_messages.clear();
    xtest::move_pointer(connection, origin.x + 301, origin.y + 201);
    ASSERT_TRUE(pump_until([&] { return moved_to({150, 100}); })) << "the pointer came in at x2";

    struct Case {
        int width, height;  // the window the user makes
        POINT client;       // where the still pointer stands in the client area then
    };
    // x1.5; twice as wide as high (bars of 160 pixels left and right); x2 again.
    const Case cases[] = {{480, 360, {200, 134}}, {960, 480, {70, 100}}, {640, 480, {150, 100}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        g_messages.clear();
        SDL_SetWindowSize(real, c.width, c.height);
        EXPECT_TRUE(pump_until([&] { return moved_to(c.client); }));
        POINT cursor{};
        EXPECT_TRUE(GetCursorPos(&cursor));
        EXPECT_EQ(cursor.x, origin.x + c.client.x);
        EXPECT_EQ(cursor.y, origin.y + c.client.y);
    }
    EXPECT_TRUE(DestroyWindow(window));
}

// The forks of this process, seen from inside it: fork handlers count each one, however short
// the child's life (the process of a box SDL cannot draw, for want of fonts or of a helper
// program, ends at once, often before /proc shows it). While `hold` is set, each child waits
// instead, as a shown box waits for its player, until it is killed or the thread that forked it
// ends: the box stays up until something ends it, whether or not SDL could draw it here.
// With `delay_ms` set, each fork is held back that long before it is made (by the thread that
// forks), and the allocations the watched thread of AllocationWatch makes meanwhile are counted.
struct ForkWatch {
    std::atomic<int> forks{0};
    std::atomic<int> forks_while_inside{0};  // forks while `inside` was set
    std::atomic<bool> inside{false};         // the test's thread is inside the window system
    std::atomic<bool> hold{false};
    std::atomic<int> delay_ms{0};
    pid_t parent = 0;
};

// The allocations and frees one thread makes while counted, seen through the sanitizers' hooks of
// the memory allocator (installed once, for the rest of the process).
struct AllocationWatch {
    std::atomic<pid_t> thread{0};
    std::atomic<bool> counting{false};
    std::atomic<int> calls{0};
};
AllocationWatch g_allocations;

void note_allocation() {
    if (g_allocations.counting.load(std::memory_order_relaxed) && gettid() == g_allocations.thread.load())
        ++g_allocations.calls;
}

void install_allocation_hooks() {
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks([](const volatile void*, size_t) { note_allocation(); },
                                                  [](const volatile void*) { note_allocation(); });
    (void)installed;
}

ForkWatch& fork_watch() {
    static ForkWatch* watch = [] {
        auto* w = new ForkWatch;
        w->parent = getpid();
        pthread_atfork(
            [] {
                if (fork_watch().inside)
                    ++fork_watch().forks_while_inside;
                if (const int delay = fork_watch().delay_ms) {
                    g_allocations.counting = true;
                    const timespec pause_for{delay / 1000, (delay % 1000) * 1000000L};
                    nanosleep(&pause_for, nullptr);
                    g_allocations.counting = false;
                }
            },
            [] { ++fork_watch().forks; },
            [] {
                if (!fork_watch().hold)
                    return;
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() != fork_watch().parent)
                    _exit(1);
                for (;;)
                    pause();
            });
        return w;
    }();
    return *watch;
}

// SDL shows its box on X from a process it forks, and a lock of the X library that another
// thread held at that moment would stay locked in the child: the box waits until a call into the
// window system under way on another thread has ended, and only then may its process be forked.
// A stop request then ends the box, and every process SDL forked for it, as its close button does.
TEST_F(RealWindow, AMessageBoxIsForkedOnlyWhileNoOtherThreadIsInTheWindowSystem) {
    const auto children = [] {
        std::set<long> found;
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
            std::ifstream list(task.path() / "children");
            for (long pid = 0; list >> pid;)
                found.insert(pid);
        }
        return found;
    };
    const std::set<long> before = children();
    ForkWatch& watch = fork_watch();
    watch.forks = 0;
    watch.forks_while_inside = 0;
    watch.hold = true;
    platform::detail::WindowSystemGate& gate = platform::detail::window_system_gate();
    // This thread is inside the window system, as the game's main thread is in its message pump.
    watch.inside = true;
    auto inside = std::make_unique<platform::detail::WindowSystemGate::Use>(gate);
    // Shared with the box's thread, which a box that never ends leaves behind.
    const auto shared_answer = std::make_shared<std::atomic<int>>(0);
    std::atomic<int>& answer = *shared_answer;
    std::thread box(
        [shared_answer] { *shared_answer = MessageBoxA(nullptr, "Saved.", "Varnwick gate", MB_OKCANCEL); });
    while (!gate.someone_waits() && watch.forks == 0 && answer == 0)
        std::this_thread::yield();
    EXPECT_EQ(watch.forks, 0) << "the box's process was forked while another thread was in the window system";
    EXPECT_EQ(answer, 0);
    watch.inside = false;
    inside.reset();
    test_support::ProgramProgress progress(server->pid(), 60);
    while (watch.forks == 0 && answer == 0 && progress.wait_a_moment()) {
    }
    EXPECT_GT(watch.forks, 0) << "the box's process was not forked once the window system was free; "
                              << progress.why();
    EXPECT_EQ(watch.forks_while_inside, 0);
    platform::request_stop();
    progress.restart();
    while (answer == 0 && progress.wait_a_moment()) {
    }
    // The closing answer, not the default button a box that nobody saw takes.
    EXPECT_EQ(answer, IDCANCEL) << progress.why();
    std::vector<long> left;
    for (long child : children())
        if (!before.count(child))
            left.push_back(child);
    EXPECT_TRUE(left.empty()) << left.size() << " of the box's processes outlived the stop";
    watch.hold = false;
    for (long child : left)
        kill(static_cast<pid_t>(child), SIGKILL);
    if (answer != 0)
        box.join();
    else
        box.detach();
    platform::take_stop_request();
}

// The thread that shows a box watches for the process SDL forks for it from the box's own thread. A
// thread inside the memory allocator at the fork would leave the allocator locked in the child,
// which allocates as it opens its window: an allocator without fork handlers, as the sanitizers'
// is, then holds the box's process for ever. The watching thread allocates nothing until the
// process exists, however long the fork takes.
TEST_F(RealWindow, TheThreadWaitingForTheBoxAllocatesNothingWhileItsProcessIsForked) {
    const auto children = [] {
        std::set<long> found;
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
            std::ifstream list(task.path() / "children");
            for (long pid = 0; list >> pid;)
                found.insert(pid);
        }
        return found;
    };
    const std::set<long> before = children();
    install_allocation_hooks();
    ForkWatch& watch = fork_watch();
    watch.forks = 0;
    watch.hold = true;
    g_allocations.calls = 0;
    // Time for the watch to look for the process many times (it looks every 20 ms).
    watch.delay_ms = 400;
    const auto shared_answer = std::make_shared<std::atomic<int>>(0);
    std::atomic<int>& answer = *shared_answer;
    std::thread box([shared_answer] {
        g_allocations.thread = gettid();
        *shared_answer = MessageBoxA(nullptr, "Saved.", "Varnwick fork", MB_OKCANCEL);
    });
    test_support::ProgramProgress progress(server->pid(), 60);
    while (watch.forks == 0 && answer == 0 && progress.wait_a_moment()) {
    }
    watch.delay_ms = 0;
    EXPECT_GT(watch.forks, 0) << "the box's process was not forked; " << progress.why();
    EXPECT_EQ(g_allocations.calls, 0)
        << "allocations and frees of the waiting thread while the fork was made";
    platform::request_stop();
    progress.restart();
    while (answer == 0 && progress.wait_a_moment()) {
    }
    EXPECT_EQ(answer, IDCANCEL) << progress.why();
    watch.hold = false;
    for (long child : children())
        if (!before.count(child))
            kill(static_cast<pid_t>(child), SIGKILL);
    if (answer != 0)
        box.join();
    else
        box.detach();
    platform::take_stop_request();
}

}  // namespace
