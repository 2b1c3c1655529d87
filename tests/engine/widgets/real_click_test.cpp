// A button in the application's real window on a private X server, clicked with real X input
// (xdotool): the press travels through SDL, the application's window procedure, its deferred
// queue and the widget manager to the button's listener.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/app/LarkAppBase.h"
#include "engine/widgets/ButtonWidget.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/window.h"
#include "tests/support/program_progress.h"
#include "tests/support/sdl_backend.h"
#include "tests/support/xvfb_display.h"

// SDL's D-Bus start-up keeps a buffer for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {

class ClickRecorder : public Lark::ButtonListener {
public:
    void ButtonClicked(int id) override { clicked.push_back(id); }
    std::vector<int> clicked;
};

TEST(RealClick, AButtonInARealWindowRecordsAnXdotoolClick) {
    test_support::XvfbDisplay display;
    if (const test_support::Missing missing = test_support::missing_program("xdotool", "xdotool"))
        return missing.report();
    if (!display.started())
        return display.missing().report();
    test_support::SdlBackend sdl;
    ASSERT_TRUE(sdl.chosen());

    Lark::LarkAppBase app;
    app.mWidth = 800;
    app.mHeight = 600;
    app.mNoSound = true;
    app.mCommandLineParsed = true;  // the test program's switches are not the game's
    app.mTitle = L"VarnwickRealClick" + std::to_wstring(getpid());
    app.Init();
    ASSERT_TRUE(app.IsInitialised()) << "the window or its 3D set-up failed";
    ClickRecorder recorder;
    Lark::ButtonWidget button(7, &recorder);
    button.Resize(300, 250, 200, 100);
    app.GetWidgetManager()->AddWidget(&button);
    ShowWindow(app.GetWindow(), SW_SHOW);
    for (int i = 0; i < 20; ++i)
        app.UpdateAppStep();

    POINT centre{400, 300};
    ASSERT_TRUE(ClientToScreen(app.GetWindow(), &centre));
    ASSERT_EQ(test_support::run_program({"xdotool", "mousemove", "--sync", std::to_string(centre.x),
                                         std::to_string(centre.y), "click", "1"}),
              0);
    // The click is waited for as long as the X server works on it (a lost click leaves it idle).
    test_support::ProgramProgress server(display.pid(), 60);
    while (recorder.clicked.empty() && server.wait_a_moment())
        app.UpdateAppStep();
    EXPECT_EQ(recorder.clicked, std::vector<int>{7});
    app.GetWidgetManager()->RemoveWidget(&button);
}

}  // namespace
