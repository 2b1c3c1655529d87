// The SDL back-end on a real X server: a private Xvfb display, input injected through XTest (real
// X events, not SDL's own queue) and read back as window messages and as the cursor position.

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/present.h"
#include "platform/window.h"
#include "platform/window/driver.h"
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
    void SetUp() override {
        // The server is up once it names its display (see tests/support/xvfb_display.h).
        server_ = std::make_unique<test_support::XvfbDisplay>();
        if (!server_->started())
            GTEST_SKIP() << server_->reason();
        x_ = xtest::open(std::getenv("DISPLAY"));
        if (x_ == nullptr)
            GTEST_SKIP() << "the X server started but takes no client";
        if (!xtest::has_xtest(x_)) {
            GTEST_SKIP() << "the X server has no XTest extension";
        }
        sdl_.emplace();
        ASSERT_TRUE(sdl_->chosen()) << "the back-end was already in use";
    }

    void TearDown() override {
        sdl_.reset();  // SDL lets go of the display before the server goes
        xtest::close(x_);
        server_.reset();
    }

    // Pumps real messages until `done`, for as long as the X server works; gives up once it has
    // done nothing for minutes (the event it owes is lost), however loaded the machine.
    template <typename Done>
    bool pump_until(Done done) {
        test_support::ProgramProgress server(server_->pid(), 60);
        MSG msg;
        for (;;) {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            if (done())
                return true;
            if (!server.wait_a_moment())
                return false;
        }
    }

    static const MSG* find(UINT message) {
        for (const MSG& m : g_messages) {
            if (m.message == message)
                return &m;
        }
        return nullptr;
    }

    xtest::Connection* x_ = nullptr;
    std::unique_ptr<test_support::XvfbDisplay> server_;
    std::optional<test_support::SdlBackend> sdl_;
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
    xtest::move_pointer(x_, origin.x + 10, origin.y + 20);
    ASSERT_TRUE(pump_until([] { return find(WM_MOUSEMOVE) != nullptr; })) << "no WM_MOUSEMOVE arrived";
    EXPECT_EQ(find(WM_MOUSEMOVE)->lParam, MAKELPARAM(10, 20));

    // The cursor position other threads read (the drawn cursor's thread asks GetCursorPos)
    // follows every motion over the window, also a pointer put there by a program (which makes
    // no raw input events), not only where a button was last pressed.
    for (const POINT at : {POINT{200, 150}, POINT{300, 30}, POINT{5, 230}}) {
        g_messages.clear();
        xtest::warp_pointer(x_, origin.x + at.x, origin.y + at.y);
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

    xtest::type_letter_a(x_);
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

}  // namespace
