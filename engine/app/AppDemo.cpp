// The application object's demo: the host that replays commands onto the application, and the
// calls the application makes at its demo points.
#include "engine/app/AppDemo.h"

#include "engine/app/AppDialogs.h"
#include "engine/app/Demo.h"
#include "engine/app/LarkAppBase.h"
#include "engine/app/util/HTTPTransfer.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/messagebox.h"
#include "platform/time.h"

#include <cstdlib>
#include <map>
#include <memory>

namespace Lark {

namespace {

// Exit code of a run whose demo cannot be played.
constexpr int kExitBadDemo = 3;

class AppDemoHost : public DemoHost {
public:
    explicit AppDemoHost(LarkAppBase& app) : mApp(app), mDemo(this) {}

    Demo& GetDemo() { return mDemo; }
    bool mTypedTextAsked = false;

    int DemoUpdateCount() override { return mApp.GetUpdateCount(); }
    bool DemoSuspended() override { return mApp.mLoadingPause; }
    bool DemoShuttingDown() override { return mApp.IsShuttingDown(); }
    bool DemoQuittingByClose() override { return mApp.mQuittingByClose; }
    bool DemoMouseInWindow() override { return mApp.mMouseInWindow; }
    void DemoRemapMouse(int& x, int& y) override {
        if (WidgetManager* wm = mApp.GetWidgetManager())
            wm->RemapMousePosition(&x, &y);
    }

    void Replay(const DemoEvent& e) override {
        WidgetManager* wm = mApp.GetWidgetManager();
        if (!wm)
            return;
        switch (e.kind) {
            case DemoEvent::MouseMove:
                wm->MouseMove(e.x, e.y);
                break;
            case DemoEvent::MouseDown:
                wm->MouseDown(e.x, e.y, e.value);
                break;
            case DemoEvent::MouseUp:
                wm->MouseUp(e.x, e.y, e.value);
                break;
            case DemoEvent::Activate:
                mApp.mActive = e.value != 0;
                mApp.UpdateFocusState();
                if (mApp.mActive && !mApp.mIsWindowed)
                    wm->MarkAllDirty();
                break;
            case DemoEvent::Minimized:
                if (!mApp.IsShuttingDown() && mApp.mMinimized != (e.value != 0)) {
                    mApp.mMinimized = e.value != 0;
                    if (mApp.mMinimized)
                        mApp.Mute(true);
                    else
                        mApp.Unmute(true);
                    wm->MarkAllDirty();
                }
                mApp.UpdateFocusState();
                break;
            case DemoEvent::KeyDown:
                wm->KeyDown(e.value);
                break;
            case DemoEvent::KeyUp:
                wm->KeyUp(e.value);
                break;
            case DemoEvent::Char:
                wm->KeyChar(static_cast<wchar_t>(e.value));
                break;
            case DemoEvent::Close:
                mApp.Shutdown();
                break;
            case DemoEvent::MouseEnter:
                mApp.mMouseInWindow = true;
                mApp.EnforceCursor();
                break;
            case DemoEvent::MouseExit:
                wm->MouseExit(e.x, e.y);
                mApp.mMouseInWindow = false;
                mApp.EnforceCursor();
                break;
            case DemoEvent::MouseWheel:
                wm->MouseWheel(e.value);
                break;
            case DemoEvent::ScreenMode:
                mApp.mIsWindowed = e.mode.windowed;
                mApp.mRefreshRate = e.mode.refreshRate;
                mApp.mSavedWidth = e.mode.savedWidth;
                mApp.mSavedHeight = e.mode.savedHeight;
                mApp.mWidth = e.mode.width;
                mApp.mHeight = e.mode.height;
                break;
            case DemoEvent::MouseHover:
                wm->MouseHover(e.x, e.y);
                break;
            case DemoEvent::MouseLeaveWindow:
                wm->MouseLeftWindow();
                break;
            case DemoEvent::StepLength:
                mApp.mCurrentStep = e.value;
                break;
        }
    }

private:
    LarkAppBase& mApp;
    Demo mDemo;
};

std::map<LarkAppBase*, std::unique_ptr<AppDemoHost>>& Hosts() {
    static std::map<LarkAppBase*, std::unique_ptr<AppDemoHost>> hosts;
    return hosts;
}

AppDemoHost& HostOf(LarkAppBase& app) {
    auto& slot = Hosts()[&app];
    if (!slot)
        slot = std::make_unique<AppDemoHost>(app);
    return *slot;
}

}  // namespace

Demo* GetAppDemo(LarkAppBase& app) {
    return &HostOf(app).GetDemo();
}

void DemoAppRecordAsked(LarkAppBase& app) {
    HostOf(app).mTypedTextAsked = true;
}

void DemoAppInit(LarkAppBase& app) {
    AppDemoHost& host = HostOf(app);
    Demo& demo = host.GetDemo();
    if (app.mPlaying) {
        std::string error;
        if (!demo.Load(app.mDemoFileName, LarkAppBase::GetProductVersion(), error)) {
            ShowAppFatalError(app, error);
            std::exit(kExitBadDemo);
        }
        app.mRandSeed = demo.Seed();
    } else if (app.mRecording) {
        demo.SetSeed(app.mRandSeed);
        demo.StartRecording(host.mTypedTextAsked);
    }
    SetHTTPDemoHost(&demo);
}

void DemoAppEnd(LarkAppBase& app) {
    auto it = Hosts().find(&app);
    if (it == Hosts().end())
        return;
    Demo& demo = it->second->GetDemo();
    if (demo.RecordingOn())
        demo.Save(app.mDemoFileName, LarkAppBase::GetProductVersion());
    if (GetHTTPDemoHost() == &demo)
        SetHTTPDemoHost(nullptr);
    Hosts().erase(it);
}

bool DemoAppSave(LarkAppBase& app) {
    auto it = Hosts().find(&app);
    if (it == Hosts().end() || !it->second->GetDemo().RecordingOn())
        return false;
    return it->second->GetDemo().Save(app.mDemoFileName, LarkAppBase::GetProductVersion());
}

void DemoAppMessage(LarkAppBase& app, UINT message, WPARAM wParam, LPARAM lParam) {
    HostOf(app).GetDemo().RecordMessage(message, wParam, lParam);
}

void DemoAppPlaybackStep(LarkAppBase& app) {
    HostOf(app).GetDemo().PlaybackStep();
}

bool DemoAppBeginUpdate(LarkAppBase& app) {
    Demo& demo = HostOf(app).GetDemo();
    if (!demo.UpdateAllowed())
        return false;
    demo.RecordUpdateStep();
    return true;
}

void DemoAppStepLength(LarkAppBase& app, int& milliseconds) {
    HostOf(app).GetDemo().SyncStepLength(milliseconds);
}

void DemoAppScreenMode(LarkAppBase& app, const DemoScreenMode& mode) {
    HostOf(app).GetDemo().RecordScreenMode(mode);
}

bool DemoAppPlaybackChar(LarkAppBase& app, wchar_t c) {
    Demo& demo = HostOf(app).GetDemo();
    const int frameTime = static_cast<int>(app.GetFrameTime() * 1000.0 + 0.5);
    switch (demo.PlaybackKey(c, app.mSpeed, frameTime)) {
        case DemoKeyAction::None:
            return false;
        case DemoKeyAction::Handled:
            break;
        case DemoKeyAction::ResetTimeBase:
            app.ResetTimeBase();
            break;
        case DemoKeyAction::ToggleMute:
            if (app.GetMuteCount() - app.GetAutoMuteCount() > 0)
                app.Unmute(false);
            else
                app.Mute(false);
            break;
        case DemoKeyAction::JumpToTime:
            ShowJumpToTimePrompt(app);
            break;
        case DemoKeyAction::MarkerList:
            ShowMarkerListPrompt(app);
            break;
    }
    return true;
}

void DemoAppRegistryRead(LarkAppBase& app, bool& found, DWORD& type, void* data, DWORD& length,
                         DWORD capacity) {
    HostOf(app).GetDemo().SyncRegistryRead(found, type, data, length, capacity);
}

void DemoAppRegistryWrite(LarkAppBase& app, bool& succeeded) {
    HostOf(app).GetDemo().SyncRegistryWrite(succeeded);
}

void DemoAppClipboard(LarkAppBase& app, std::string& text) {
    HostOf(app).GetDemo().SyncClipboard(text);
}

void ShowJumpToTimePrompt(LarkAppBase& app) {
    (void)app;
}

void ShowMarkerListPrompt(LarkAppBase& app) {
    (void)app;
}

}  // namespace Lark
