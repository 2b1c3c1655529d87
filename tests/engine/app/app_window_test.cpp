// The application's window on a real X server (a private Xvfb display): it opens with an
// 800 x 600 drawing area, and a WM_CLOSE ends the main loop.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/app/LarkAppBase.h"
#include "platform/driver_choice.h"
#include "platform/window.h"

extern char** environ;

// SDL's D-Bus start-up keeps a buffer for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

class AppWindow : public ::testing::Test {
protected:
    void SetUp() override {
        for (int number = 260 + getpid() % 50; number < 400 && server_ == 0; number += 7) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            if (exists(socket) || exists("/tmp/.X" + std::to_string(number) + "-lock"))
                continue;
            std::string program = "Xvfb", display = ":" + std::to_string(number), screen = "0",
                        geometry = "1280x1024x24", tcp = "tcp";
            char screen_flag[] = "-screen", listen_flag[] = "-nolisten";
            char* argv[] = {program.data(),  display.data(), screen_flag, screen.data(),
                            geometry.data(), listen_flag,    tcp.data(),  nullptr};
            pid_t pid = 0;
            if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, argv, environ) != 0)
                break;
            bool up = false;
            for (int i = 0; i < 100 && !up; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                up = exists(socket);
                int status = 0;
                if (!up && waitpid(pid, &status, WNOHANG) == pid)
                    break;
            }
            if (up) {
                server_ = pid;
                setenv("DISPLAY", display.c_str(), 1);
            } else {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
        if (server_ == 0)
            GTEST_SKIP() << "no X server could be started (Xvfb from scripts/setup is missing or refused)";
        setenv("SDL_VIDEODRIVER", "x11", 1);
        if (!platform::set_backend(platform::Backend::sdl))
            GTEST_SKIP() << "this process already uses the headless back-end; run the test on its own";
    }
    void TearDown() override {
        if (server_ != 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }
    pid_t server_ = 0;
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
    const auto started = std::chrono::steady_clock::now();
    app.Start();  // returns once the close has shut the application down
    EXPECT_TRUE(app.IsShuttingDown());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
