// The application's window on a real X server (a private Xvfb display): it opens with an
// 800 x 600 drawing area, and a WM_CLOSE ends the main loop.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "engine/app/LarkAppBase.h"
#include "platform/window.h"
#include "tests/support/sdl_backend.h"
#include "tests/support/xvfb_display.h"

// SDL's D-Bus start-up keeps a buffer for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {

class AppWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!display_.started())
            return display_.missing().report();
        sdl_.emplace();
        ASSERT_TRUE(sdl_->chosen());
    }
    test_support::XvfbDisplay display_;
    std::optional<test_support::SdlBackend> sdl_;  // goes before the display
};

TEST_F(AppWindow, OpensAt800x600AndClosesOnWmClose) {
    Lark::LarkAppBase app;
    app.mWidth = 800;
    app.mHeight = 600;
    app.mNoSound = true;
    app.mCommandLineParsed = true;  // the test program's own switches are not the game's
    app.mTitle = L"VarnwickAppWindowTest" + std::to_wstring(getpid());
    app.Init();
    ASSERT_TRUE(app.IsInitialised()) << "the window or its 3D set-up failed";
    RECT client{};
    ASSERT_TRUE(GetClientRect(app.GetWindow(), &client));
    EXPECT_EQ(client.right - client.left, 800);
    EXPECT_EQ(client.bottom - client.top, 600);
    PostMessageW(app.GetWindow(), WM_CLOSE, 0, 0);
    const int updates = app.GetUpdateCount();
    app.Start();  // returns once the close has shut the application down
    EXPECT_TRUE(app.IsShuttingDown());
    // Counted in the loop's own steps rather than the wall clock: the close waiting in the queue
    // ends the loop at its first look at the window's messages.
    EXPECT_LE(app.GetUpdateCount() - updates, 2) << "update steps run after the close was posted";
}

}  // namespace
