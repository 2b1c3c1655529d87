// The widgets driven by scripted input through a platform window: a small window procedure turns
// the window's mouse and keyboard messages into the widget manager's entry points, as the
// application's window procedure does.
#include <gtest/gtest.h>

#include <string>

#include "engine/widgets/Dialog.h"
#include "engine/widgets/EditWidget.h"
#include "engine/widgets/ListWidget.h"
#include "engine/widgets/ScrollbarWidget.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "tests/engine/widgets/widget_fixture.h"

namespace {

Lark::WidgetManager* gManager = nullptr;

LRESULT CALLBACK RouteToWidgets(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (gManager == nullptr)
        return DefWindowProcW(window, message, wparam, lparam);
    int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
    switch (message) {
        case WM_MOUSEMOVE:
            gManager->RemapMousePosition(&x, &y);
            gManager->MouseMove(x, y);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN: {
            const int code = message == WM_LBUTTONDOWN     ? 1
                             : message == WM_LBUTTONDBLCLK ? 2
                             : message == WM_RBUTTONDOWN   ? -1
                             : message == WM_RBUTTONDBLCLK ? -2
                                                           : 3;
            gManager->RemapMousePosition(&x, &y);
            gManager->MouseDown(x, y, code);
            return 0;
        }
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
            gManager->RemapMousePosition(&x, &y);
            gManager->MouseUp(x, y, message == WM_LBUTTONUP ? 1 : message == WM_RBUTTONUP ? -1 : 3);
            return 0;
        case WM_MOUSEWHEEL:
            gManager->MouseWheel(GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA);
            return 0;
        case WM_KEYDOWN:
            gManager->KeyDown(static_cast<int>(wparam));
            return 0;
        case WM_KEYUP:
            gManager->KeyUp(static_cast<int>(wparam));
            return 0;
        case WM_CHAR:
            gManager->KeyChar(static_cast<wchar_t>(wparam));
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

class WindowRouteTest : public widget_test::ManagerTest {
protected:
    void SetUp() override {
        platform::headless::reset();
        WNDCLASSW wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = RouteToWidgets;
        wc.lpszClassName = L"WidgetRoute";
        ASSERT_NE(RegisterClassW(&wc), 0);
        // A window twice the logical size: every position is halved on its way in.
        window = CreateWindowExW(0, L"WidgetRoute", L"", WS_POPUP, 0, 0, 1600, 1200, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        platform::headless::focus(window);
        manager.SetMouseRects(Lark::Rect(0, 0, 800, 600), Lark::Rect(0, 0, 1600, 1200));
        gManager = &manager;
        Pump();
    }
    void TearDown() override {
        gManager = nullptr;
        DestroyWindow(window);
        platform::headless::reset();
    }
    void Pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    void Click(int x, int y) {
        platform::headless::mouse_move(window, x, y);
        platform::headless::mouse_down(window, platform::headless::Button::left, x, y);
        platform::headless::mouse_up(window, platform::headless::Button::left, x, y);
        Pump();
    }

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
