// The widgets driven by scripted input through the application's own window: the platform's
// messages go through the application object's window procedure, wait in its deferred queue
// and reach the widget manager from the update pass, as in the game.
#include <gtest/gtest.h>

#include <unistd.h>
#include <string>

#include "engine/app/LarkAppBase.h"
#include "engine/widgets/Dialog.h"
#include "engine/widgets/EditWidget.h"
#include "engine/widgets/ListWidget.h"
#include "engine/widgets/ScrollbarWidget.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "tests/engine/widgets/widget_fixture.h"

namespace {

class WindowRouteTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::headless::reset();
        // A window twice the logical size: every position is halved on its way in.
        app.mWidth = 1600;
        app.mHeight = 1200;
        app.mNoSound = true;
        app.mCommandLineParsed = true;  // the test program's switches are not the game's
        app.mTitle = L"VarnwickWidgetRoute" + std::to_wstring(getpid());
        app.Init();
        ASSERT_TRUE(app.IsInitialised());
        window = app.GetWindow();
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        platform::headless::focus(window);
        app.SetMouseMapping(Lark::Rect(0, 0, 800, 600), Lark::Rect(0, 0, 1600, 1200));
        Pump();
    }
    void TearDown() override { platform::headless::reset(); }
    // The message state of the update pass: pump the window's messages, then deliver the
    // deferred ones to the widgets.
    void Pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        app.ProcessDeferredMessages(false);
    }
    void Click(int x, int y) {
        platform::headless::mouse_move(window, x, y);
        platform::headless::mouse_down(window, platform::headless::Button::left, x, y);
        platform::headless::mouse_up(window, platform::headless::Button::left, x, y);
        Pump();
    }

    Lark::LarkAppBase app;
    Lark::WidgetManager& manager = *app.GetWidgetManager();
    HWND window = nullptr;
};

TEST_F(WindowRouteTest, ADialogIsTypedIntoAndConfirmed) {
    Lark::Dialog dialog(nullptr, nullptr, 7, true, L"Name", L"", L"", Lark::Dialog::BUTTONS_OK_CANCEL);
    dialog.Resize(200, 100, 400, 200);
    Lark::EditWidget edit(5, nullptr);
    edit.SetFont(widget_test::MakeFont());
    edit.Resize(30, 80, 340, 24);
    dialog.AddWidget(&edit);
    manager.AddWidget(&dialog);
    manager.AddBaseModal(&dialog);

    Click(2 * 240, 2 * 190);
    ASSERT_EQ(manager.mFocusWidget, &edit);
    platform::headless::type_text("Ann");
    platform::headless::key_down(VK_BACK);
    platform::headless::key_up(VK_BACK);
    platform::headless::type_text("e");
    Pump();
    EXPECT_EQ(edit.mString, L"Ane");
    const Lark::Rect ok = dialog.mYesButton->GetRect();
    Click(2 * (ok.mX + 5), 2 * (ok.mY + 5));
    EXPECT_EQ(dialog.mResult, 1000);

    manager.RemoveBaseModal(&dialog);
    manager.RemoveWidget(&dialog);
    dialog.RemoveWidget(&edit);
}

TEST_F(WindowRouteTest, AListIsScrolledByWheelArrowsAndThumb) {
    Lark::ListWidget list(1, widget_test::MakeFont(), nullptr);
    Lark::ScrollbarWidget bar(2, &list);
    list.mScrollbar = &bar;
    list.Resize(0, 0, 200, 128);
    bar.ResizeScrollbar(200, 0, 16, 200);
    manager.AddWidget(&list);
    manager.AddWidget(&bar);
    for (int i = 0; i < 100; ++i)
        list.AddLine(L"line " + std::to_wstring(i), false);
    manager.SetFocus(&list);

    platform::headless::wheel(window, -1, 100, 100);
    Pump();
    EXPECT_EQ(list.mPosition, 5);
    Click(2 * 205, 2 * 195);  // the down arrow
    EXPECT_EQ(list.mPosition, 6);
    Click(2 * 205, 2 * 5);  // the up arrow
    EXPECT_EQ(list.mPosition, 5);

    const int thumb = bar.GetThumbPosition();
    platform::headless::mouse_move(window, 2 * 205, 2 * (thumb + 2));
    platform::headless::mouse_down(window, platform::headless::Button::left, 2 * 205, 2 * (thumb + 2));
    platform::headless::mouse_move(window, 2 * 205, 2 * (thumb + 32));
    platform::headless::mouse_up(window, platform::headless::Button::left, 2 * 205, 2 * (thumb + 32));
    Pump();
    EXPECT_NEAR(list.mPosition, 90.0 * (thumb + 30 - 16) / 151, 1e-9);

    manager.RemoveWidget(&bar);
    manager.RemoveWidget(&list);
}

}  // namespace
