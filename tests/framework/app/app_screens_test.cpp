// The GUI screen system made by the maker's application: screens calculated by the application's
// steps, and a click and a key sent to the window reaching a screen's controls.
#include "framework/app/app_screens.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "framework/gui/control.h"
#include "framework/screens/lark_basic_screen.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "tests/support/temp_folder.h"
#include "tests/support/user_folders.h"

namespace {

using namespace ostra::lark;

// Counts what reaches the screen. calculate still runs the base class's work before counting,
// while the two input handlers replace the base's and do nothing but count.
class RecordingScreen : public ostra::lark::BasicScreen {
public:
    // The screen covers 800 x 600, so the click sent to (100, 100) falls on its background.
    RecordingScreen() { control().set_dimensions(Size{800, 600}); }
    void calculate() override {
        ostra::lark::BasicScreen::calculate();
        ++calculations;
    }
    void on_escape() override { ++escapes; }
    void on_background_click() override { ++clicks; }
    int calculations = 0;
    int escapes = 0;
    int clicks = 0;
};

class ScreensApp : public App {
public:
    explicit ScreensApp(const std::string& program_folder) {
        mProductName = "Varnwick";
        // The process id keeps the titles of test programs running at the same time apart.
        mTitle = L"VarnwickScreensTest" + std::to_wstring(getpid());
        mNoSound = true;
        mCommandLineParsed = true;
        mProgramFolder = program_folder;
        // This changes the directory of the whole process; the test saves the old one before
        // making the application and puts it back at the end.
        std::filesystem::current_path(program_folder);
    }
    std::unique_ptr<ScreenSystemHook> create_screen_system() override {
        auto hook = make_screen_system_hook(
            *this, std::make_unique<ostra::lark::ScreenSystem>(GetWidgetManager(), nullptr));
        // The cast relies on make_screen_system_hook returning an AppScreenSystemHook. The pointer
        // does not own the screens: the hook does, and it is handed to the caller, so the pointer
        // may not be used once the hook is gone.
        screens = &static_cast<AppScreenSystemHook&>(*hook).screens();
        return hook;
    }
    ostra::lark::ScreenSystem* screens = nullptr;
};

TEST(AppScreens, TheApplicationDrivesTheScreensAndTheirInput) {
    test_support::TempFolder tmp;
    tmp.folder("program");
    const std::filesystem::path old = std::filesystem::current_path();
    platform::headless::reset();
    platform::headless::use_virtual_clock(true, 100000);
    const test_support::PrivateUserFolders folders(test_support::user_folders_in(tmp.root()));
    {
        ScreensApp app(tmp / "program/");
        app.Init();
        ASSERT_TRUE(app.IsInitialised());
        ASSERT_NE(app.screens, nullptr);
        EXPECT_NE(screen_system_host(), nullptr);
        app.MakeWindow();
        auto screen = std::make_shared<RecordingScreen>();
        app.screens->push(screen);
        // Time stands still unless moved by hand, so a step comes after 10 ms of virtual time; 20
        // steps make 200 ms.
        auto steps = [&](int count) {
            for (int i = 0; i < count; ++i) {
                platform::headless::advance_virtual_clock(10);
                app.UpdateAppStep();
            }
        };
        steps(20);
        EXPECT_TRUE(screen->is_top());
        EXPECT_GT(screen->calculations, 0);

        SendMessageW(app.GetWindow(), WM_MOUSEMOVE, 0, MAKELPARAM(100, 100));
        // Button down and up at the same point make one click. The key sent after them, 27, is
        // Escape.
        SendMessageW(app.GetWindow(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
        SendMessageW(app.GetWindow(), WM_LBUTTONUP, 0, MAKELPARAM(100, 100));
        SendMessageW(app.GetWindow(), WM_KEYDOWN, 27, 0);
        SendMessageW(app.GetWindow(), WM_KEYUP, 27, 0);
        // The counts are read after five more steps, so that input held back for the update pass
        // has arrived.
        steps(5);
        EXPECT_EQ(screen->clicks, 1);
        EXPECT_EQ(screen->escapes, 1);
    }
    // The application was destroyed at the end of the block above, and its screen host must have
    // gone with it.
    EXPECT_EQ(screen_system_host(), nullptr);
    std::filesystem::current_path(old);
    platform::headless::reset();
}

}  // namespace
