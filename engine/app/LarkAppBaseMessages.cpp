// The application object's window messages: the window procedure, the screensaver's filter, the
// deferred message queue and its delivery to the widgets from the update pass, the timer tick and
// the focus state.
#include "engine/app/LarkAppBase.h"

#include "base/foundation/log.h"
#include "engine/app/DemoHooks.h"
#include "engine/app/internal.h"
#include "engine/d3d/D3DInterface.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/time.h"

#include <cstdint>

namespace Lark {

// Takes the window's messages and turns them into calls on the widgets and changes of the
// application's state. HandleMessage answers some messages on arrival and puts input, timer,
// activation and display messages into mDeferred. The update pass later empties that queue through
// ProcessDeferredMessages, which records each message for a demo and hands it to DispatchDeferred.
// During playback the queue is still emptied, but its messages do not reach the widgets. With the
// screensaver on, ScreenSaverFilter sees each message first and may swallow it.
LRESULT CALLBACK LarkAppBase::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* app = reinterpret_cast<LarkAppBase*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that arrive while the window holds no object pointer get the default handling.
    if (!app)
        return DefWindowProcW(window, message, wParam, lParam);
    return app->HandleMessage(window, message, wParam, lParam);
}

namespace {
bool IsQueued(UINT m) {
    switch (m) {
        case WM_MOVE:
        case WM_CLOSE:
        case WM_SYSCOLORCHANGE:
        case WM_DISPLAYCHANGE:
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_TIMER:
        case WM_MOUSEWHEEL:
        case WM_MOUSEHOVER:
        case WM_MOUSELEAVE:
        case WM_ACTIVATEAPP:
            return true;
        default:
            // This range holds mouse movement and the down, up and double-click messages of the
            // left, right and middle buttons.
            return m >= WM_MOUSEMOVE && m <= WM_MBUTTONDBLCLK;
    }
}
}  // namespace

LRESULT LarkAppBase::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (mScreensaver) {
        LRESULT answer = 0;
        if (ScreenSaverFilter(window, message, wParam, lParam, &answer))
            return answer;
    }
    // The flag changes on arrival, while the focus handling that reads it waits for the queued
    // message. During playback the live state is left alone.
    if (message == WM_ACTIVATEAPP && !Playing() && window == mMainWindow)
        mActive = wParam != 0;
    if (IsQueued(message)) {
        // While a popup is active, these messages go to Windows alone and the widgets never see
        // them.
        if (mPopupActive)
            return DefWindowProcW(window, message, wParam, lParam);
        if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_KEYUP ||
            message == WM_SYSKEYUP) {
            bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
            // 17 and 18 are the Windows key codes of Ctrl and Alt. They are followed on arrival
            // because hot keys are tested right here, ahead of the queue.
            if (wParam == 17)
                mCtrlDown = down;
            if (wParam == 18)
                mAltDown = down;
            // A hot key that was handled is neither queued nor given to Windows.
            if (down && HandleHotKey(static_cast<int>(wParam), mCtrlDown, mAltDown))
                return 0;
        }
        // Playback keeps queued messages from the widgets, so characters go straight to the demo
        // and key presses to the debug keys.
        if (Playing() && mDemo && message == WM_CHAR)
            mDemo->PlaybackKey(static_cast<wchar_t>(wParam));
        else if (Playing() && message == WM_KEYDOWN)
            DebugKeyDown(static_cast<int>(wParam));
        QueueMessage(window, message, wParam, lParam);
        // Alt combinations end here, so Windows does not act on them as well. Alt+F4 passes,
        // because the default handling turns it into WM_CLOSE.
        if (message == WM_SYSKEYDOWN && wParam != VK_F4)
            return 0;
        if (message == WM_CLOSE) {
            // The default handling would destroy the window at once. Returning here leaves the end
            // to the queued message, which calls Shutdown from the update pass.
            OnCloseRequest();
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
        case WM_DESTROY:
            detail::AppLog().record()
                << "DESTROYED HWND: " << static_cast<int>(reinterpret_cast<std::intptr_t>(window))
                << std::endl;
            break;
        case WM_SIZE: {
            int cw = LOWORD(lParam), ch = HIWORD(lParam);
            int ww = mD3D ? mD3D->GetClientWidth() : 0, wh = mD3D ? mD3D->GetClientHeight() : 0;
            // A minimised window reports size 0; skipping it avoids an empty mapping, and the
            // other two tests avoid dividing by zero.
            if (cw > 0 && ch > 0 && ww > 0 && wh > 0) {
                Rect drawn = mD3D->GetDrawnArea();
                // Scales the drawn area from the 3D interface's client size to the new one: an
                // area starting at 100 in a width of 800 starts at 200 in a width of 1600.
                Rect source(drawn.mX * cw / ww, drawn.mY * ch / wh, drawn.mWidth * cw / ww,
                            drawn.mHeight * ch / wh);
                SetMouseMapping(Rect(0, 0, mD3D->GetLogicalWidth(), mD3D->GetLogicalHeight()), source);
            }
            break;
        }
        case WM_ENABLE:
            mWindowDisabled = wParam == 0;
            break;
        case WM_QUERYOPEN:
            // Answering 0 tells Windows not to restore the minimised window.
            if (!CanRestoreWindow())
                return 0;
            break;
        case WM_NCLBUTTONDOWN: {
            // The default handling keeps control while the user drags the window and returns when
            // the button is released. The time base is then reset so that the game does not catch
            // up on the drag.
            LRESULT r = DefWindowProcW(window, message, wParam, lParam);
            ResetTimeBase();
            return r;
        }
        case WM_PAINT:
            if (mInitialized && !mHidden) {
                PAINTSTRUCT paint{};
                // The BeginPaint and EndPaint pair marks the area as painted; without it Windows
                // would keep sending WM_PAINT.
                BeginPaint(window, &paint);
                if (mRunning && mWidgetManager) {
                    mWidgetManager->MarkAllDirty();
                    DrawDirtyStuff();
                }
                EndPaint(window, &paint);
                return 0;
            }
            break;
        case WM_ENDSESSION:
            Shutdown();
            break;
        case WM_SETCURSOR:
            if (!mHidden)
                EnforceCursor();
            // A nonzero answer stops the default handling from putting the window class's cursor
            // back.
            return 1;
        case WM_ERASEBKGND:
            // Reports the background as erased, so Windows does not fill it between two frames.
            return 1;
        case WM_SYSCHAR:
            if (SwallowsAltKey(static_cast<int>(wParam)))
                return 0;
            break;
        case WM_SYSCOMMAND:
            // Windows uses the low four bits of the command itself, so they are masked off before
            // comparing.
            if ((wParam & 0xFFF0) == SC_MONITORPOWER) {
                mLastMonitorPower = GetTickCount();
                if (!mAllowMonitorPowerOff)
                    return 0;
            } else if ((wParam & 0xFFF0) == SC_SCREENSAVE && !mIsWindowed) {
                // The system's screensaver is held back in full screen only; in a window it may
                // start.
                return 0;
            }
            break;
        default:
            if (mNotifyMessage != 0 && message == mNotifyMessage && window == mMainWindow) {
                OnNotifyMessage(wParam, lParam);
                return 0;
            }
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool LarkAppBase::SwallowsAltKey(int character) {
    return character == VK_RETURN || character == 'r' || character == 'R';
}

bool LarkAppBase::ScreenSaverFilter(HWND window, UINT message, WPARAM wParam, LPARAM, LRESULT* answer) {
    // Once closing has begun everything passes, including the WM_CLOSE posted below.
    if (mScreenSaverClosing)
        return false;
    *answer = 0;
    bool mainWindow = window == mMainWindow;
    // For one second after a monitor power command, mouse movement and activation changes do not
    // end the screensaver, as switching the display can cause them. Keys and buttons still do.
    bool afterMonitorPower = GetTickCount() - mLastMonitorPower < 1000;
    switch (message) {
        case WM_CREATE:
            if (!mScreenSaverCursorNoted) {
                GetCursorPos(&mScreenSaverCursor);
                mScreenSaverCursorNoted = true;
            }
            return false;
        case WM_SYSCOMMAND: {
            WPARAM command = wParam & 0xFFF0;
            return command == SC_NEXTWINDOW || command == SC_PREVWINDOW || command == SC_CLOSE ||
                   command == SC_SCREENSAVE;
        }
        case WM_MOUSEMOVE: {
            POINT p{};
            GetCursorPos(&p);
            // Windows also sends WM_MOUSEMOVE when the mouse has not moved, so only a changed
            // position counts. The first three moves are swallowed and the fourth ends the
            // screensaver.
            if (p.x != mScreenSaverCursor.x || p.y != mScreenSaverCursor.y) {
                mScreenSaverCursor = p;
                ++mScreenSaverMoves;
            }
            if (mScreenSaverMoves <= 3 || !mainWindow || afterMonitorPower)
                return true;
            break;
        }
        case WM_ACTIVATE:
        case WM_ACTIVATEAPP:
        case WM_NCACTIVATE:
            // Only the main window losing activation ends the screensaver; a nonzero wParam means
            // it is gaining it.
            if (wParam != 0 || !mainWindow || afterMonitorPower)
                return false;
            break;
        case WM_CLOSE:
            if (!mainWindow || afterMonitorPower)
                return false;
            break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            if (!mainWindow)
                return false;
            break;
        default:
            return false;
    }
    // Any of the above ends the screensaver (there is no password check on this system).
    mScreenSaverClosing = true;
    PostMessageW(window, WM_CLOSE, 0, 0);
    // The message that ended the screensaver is swallowed, but a WM_CLOSE goes on to its normal
    // handling.
    return message != WM_CLOSE;
}

bool LarkAppBase::QueueMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!mDeferred.empty()) {
        // Timer ticks in a row are merged into one, so a slow pass does not pile them up.
        if (message == WM_TIMER && mDeferred.back().message == WM_TIMER)
            return false;
        for (const DeferredMessage& m : mDeferred) {
            // Nothing is queued behind a close request. A second display or colour change is
            // dropped too while one waits, since the first makes the widgets refresh everything.
            if (m.message == WM_CLOSE)
                return false;
            bool display = m.message == WM_SYSCOLORCHANGE || m.message == WM_DISPLAYCHANGE;
            if (display && (message == WM_SYSCOLORCHANGE || message == WM_DISPLAYCHANGE))
                return false;
        }
    }
    mDeferred.push_back({window, message, wParam, lParam});
    return true;
}

bool LarkAppBase::ProcessDeferredMessages(bool oneOnly) {
    while (!mDeferred.empty()) {
        DeferredMessage m = mDeferred.front();
        // The message is copied and taken off before it is handled, so a nested call from a
        // handler cannot deliver it twice.
        mDeferred.pop_front();
        if (mDemo && Recording() && !mShuttingDown)
            mDemo->RecordMessage(m);
        // The timer ticks with every frame period and changes nothing drawn by itself.
        if (m.message != WM_TIMER)
            mInputSinceDraw = true;
        if (!Playing() && mWidgetManager)
            DispatchDeferred(m);
        // Outside the test above, so closing the window works during playback too.
        if (m.message == WM_CLOSE) {
            mQuittingByClose = true;
            Shutdown();
        }
        if (oneOnly)
            break;
    }
    return !mDeferred.empty();
}

void LarkAppBase::DispatchDeferred(const DeferredMessage& m) {
    // Read as signed values, because a captured mouse can report positions left of or above the
    // window. They have a meaning only for the mouse messages.
    int x = GET_X_LPARAM(m.lParam), y = GET_Y_LPARAM(m.lParam);
    switch (m.message) {
        case WM_MOVE:
            if (m.window == mMainWindow && mIsWindowed) {
                WINDOWPLACEMENT placement{};
                placement.length = sizeof placement;
                if (GetWindowPlacement(mMainWindow, &placement)) {
                    UINT show = placement.showCmd;
                    mMinimized = show == SW_HIDE || show == SW_SHOWMINIMIZED || show == SW_MINIMIZE ||
                                 show == 11;  // forced minimise
                    // Comes after mMinimized is set, because the focus state is worked out from
                    // it.
                    UpdateFocusState();
                    // Only a normal placement updates the preferred position; a minimised or
                    // maximised window leaves the last one in force.
                    if (show == SW_SHOWNORMAL || show == SW_SHOW) {
                        mPreferredX = placement.rcNormalPosition.left;
                        mPreferredY = placement.rcNormalPosition.top;
                    }
                }
            }
            break;
        case WM_ACTIVATEAPP:
            if (m.window == mMainWindow && !mHidden && !mShuttingDown) {
                UpdateFocusState();
                // In full screen the whole picture is drawn again when the application becomes
                // active.
                if (mActive && !mIsWindowed)
                    mWidgetManager->MarkAllDirty();
                // Losing activation while a page is being opened is taken as the sign that the
                // browser came up.
                if (mUrlOpenPending && !mActive)
                    OnUrlOpened(mUrl);
            }
            break;
        case WM_SYSCOLORCHANGE:
        case WM_DISPLAYCHANGE:
            // Widgets that keep something of the system (a colour, a surface of the display's
            // format) make it again before the whole tree is redrawn.
            mWidgetManager->SystemChangedAll();
            mWidgetManager->MarkAllDirty();
            break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            mLastInput = mLastTimerTick;
            int key = static_cast<int>(m.wParam);
            // A key held down repeats its key-down (bit 30: it was down before): the screen mode,
            // which makes the window again, switches at the first one only.
            const bool repeated = (m.lParam & (LPARAM{1} << 30)) != 0;
            if (m.message == WM_SYSKEYDOWN && key == VK_RETURN) {
                if (!repeated && !mWindowedRefused && !mModeToggleRefused) {
                    SwitchScreenMode(!mWindowedRequested);
                    // Keys released during the switch may never be reported to the new window, so
                    // all of them are marked as up; otherwise Alt would seem to stay held.
                    for (bool& down : mWidgetManager->mKeyDown)
                        down = false;
                    mCtrlDown = mAltDown = false;
                }
                break;
            }
            // Asks the widget manager's key state, because mCtrlDown and mAltDown change on
            // arrival and may already be ahead of the message delivered here.
            if (mWidgetManager->IsKeyDown(VK_CONTROL) && mWidgetManager->IsKeyDown(VK_MENU)) {
                if (key == VK_RETURN && !repeated && !(mRecording && mLoadingPause)) {
                    mLetterbox = !mLetterbox;
                    SwitchScreenMode(mWindowedRequested, true, true);
                } else if (key == 'D') {
                    mDebugKeys = !mDebugKeys;
                    if (mDemo && Recording()) {
                        mDemo->RecordDebugKeysToggled();
                        mDemo->SaveDemoFile();
                    }
                }
            }
            // A key used by the debug keys does not reach the widgets.
            if (mDebugKeys && DebugKeyDown(key))
                break;
            mWidgetManager->KeyDown(key);
            break;
        }
        case WM_KEYUP:
        case WM_SYSKEYUP:
            mLastInput = mLastTimerTick;
            mWidgetManager->KeyUp(static_cast<int>(m.wParam));
            break;
        case WM_CHAR:
            mLastInput = mLastTimerTick;
            mWidgetManager->KeyChar(static_cast<wchar_t>(m.wParam));
            break;
        case WM_TIMER:
            if (!mHidden && mRunning)
                TimerTick();
            break;
        case WM_MOUSEWHEEL:
            // One wheel notch is 120, so 240 gives 2 and -120 gives -1; a delta smaller than one
            // notch gives 0.
            mWidgetManager->MouseWheel(static_cast<signed char>(GET_WHEEL_DELTA_WPARAM(m.wParam) / 120));
            break;
        case WM_MOUSELEAVE:
            mWidgetManager->MouseLeftWindow();
            break;
        case WM_MOUSEHOVER:
            mWidgetManager->RemapMousePosition(&x, &y);
            mWidgetManager->MouseHover(x, y);
            break;
        default:
            if (m.message >= WM_MOUSEMOVE && m.message <= WM_MBUTTONDBLCLK && !mHidden)
                DispatchMouse(m.message, x, y);
            break;
    }
}

void LarkAppBase::DispatchMouse(UINT message, int x, int y) {
    mWidgetManager->RemapMousePosition(&x, &y);
    mLastInput = mLastTimerTick;
    // The position is reported before any press or release, so the widget manager knows where the
    // mouse is when the button arrives.
    mWidgetManager->MouseMove(x, y);
    // A mouse message shows that the mouse is back without waiting for the next timer tick. The
    // flag is set before EnforceCursor, which reads it.
    if (!mMouseInWindow) {
        if (mDemo && Recording())
            mDemo->RecordMouseInWindow(true);
        mMouseInWindow = true;
        EnforceCursor();
    }
    // The sign tells left from right and 2 stands for a double click, so a right double click is
    // -2; the middle button is 3.
    int down = 0, up = 0;
    switch (message) {
        case WM_LBUTTONDOWN:
            down = 1;
            break;
        case WM_LBUTTONDBLCLK:
            down = 2;
            break;
        case WM_RBUTTONDOWN:
            down = -1;
            break;
        case WM_RBUTTONDBLCLK:
            down = -2;
            break;
        case WM_MBUTTONDOWN:
            down = 3;
            break;
        case WM_LBUTTONUP:
            up = 1;
            break;
        case WM_RBUTTONUP:
            up = -1;
            break;
        case WM_MBUTTONUP:
            up = 3;
            break;
        default:
            break;
    }
    if (down != 0) {
        // Capturing keeps the messages of a drag coming after the mouse leaves the window,
        // including the release.
        if (mMainWindow)
            SetCapture(mMainWindow);
        mWidgetManager->MouseDown(x, y, down);
    } else if (up != 0) {
        // The high bit means the button is held now. The capture stays until the last button is
        // up, so a drag with one button survives a click of another.
        bool others =
            (GetAsyncKeyState(VK_LBUTTON) | GetAsyncKeyState(VK_RBUTTON) | GetAsyncKeyState(VK_MBUTTON)) &
            0x8000;
        if (!others)
            ReleaseCapture();
        mWidgetManager->MouseUp(x, y, up);
    }
}

void LarkAppBase::TimerTick() {
    NoteClientOrigin();
    DWORD now = GetTickCount();
    // A gap of more than 500 ms between ticks starts a new run, so time in which the application
    // stood still does not count below.
    if (now - mLastTimerTick > 500)
        mTimerRunStart = now;
    mLastTimerTick = now;
    // Judges only after more than 5 seconds of steady ticks. Inactive 9 seconds after the request,
    // the page counts as opened; still active after 13 seconds, it counts as failed.
    if (mUrlOpenPending && now - mTimerRunStart > 5000) {
        if (now - mUrlOpenTime > 8000 && !mActive)
            OnUrlOpened(mUrl);
        else if (now - mUrlOpenTime > 12000 && mActive)
            OnUrlOpenFailed(mUrl);
    }
    bool inside = false;
    POINT p{};
    // WindowFromPoint rules out a place covered by another window. It needs screen coordinates, so
    // it comes before ScreenToClient, which changes the point in place.
    if (mMainWindow && GetCursorPos(&p) && WindowFromPoint(p) == mMainWindow &&
        ScreenToClient(mMainWindow, &p)) {
        int w = mD3D ? mD3D->GetClientWidth() : mWidth, h = mD3D ? mD3D->GetClientHeight() : mHeight;
        inside = p.x >= 0 && p.y >= 0 && p.x < w && p.y < h;
    }
    // Only a change goes further, so the demo and the widgets hear of each entry and exit once.
    if (inside == mMouseInWindow)
        return;
    if (mDemo && Recording() && !mShuttingDown)
        mDemo->RecordMouseInWindow(inside);
    if (!inside) {
        int x = p.x, y = p.y;
        mWidgetManager->RemapMousePosition(&x, &y);
        mWidgetManager->MouseExit(x, y);
    }
    // Stored before EnforceCursor, whose choice depends on it.
    mMouseInWindow = inside;
    EnforceCursor();
}

void LarkAppBase::UpdateFocusState() {
    // A minimised window has no focus even if it is active. Both callers may come here for one
    // change, and the comparison below lets only the first act.
    bool focus = mActive && !mMinimized;
    if (focus == mHasFocus)
        return;
    mHasFocus = focus;
    if (focus) {
        if (mMuteOnFocusLoss)
            Unmute(true);
        if (mWidgetManager)
            mWidgetManager->AppGotFocus();
        OnGotFocus();
    } else {
        if (mMuteOnFocusLoss)
            Mute(true);
        if (mWidgetManager)
            mWidgetManager->AppLostFocus();
        OnLostFocus();
        // The release of a held button may go to another window once the focus is lost, so the
        // buttons are let go here.
        if (mWidgetManager)
            mWidgetManager->ReleaseMouseButtons();
    }
}

}  // namespace Lark
