// The application object: life cycle, the fixed-step loop, the deferred message queue, volumes,
// the registry, the command line and the cursor choice.
#include "engine/app/LarkAppBase.h"

#include "base/foundation/log.h"
#include "base/foundation/profiler.h"
#include "base/pak/PakInterface.h"
#include "base/resources/resource_manager.h"
#include "base/util/Utilities.h"
#include "engine/app/AppDemo.h"
#include "engine/app/DemoHooks.h"
#include "engine/app/DevKeys.h"
#include "engine/app/LarkAppBaseHosts.h"
#include "engine/d3d/D3DInterface.h"
#include "engine/d3d/D3dScreenImage.h"
#include "engine/graphics/Graphics.h"
#include "engine/media/DSoundManager.h"
#include "engine/media/MusicBackEnd.h"
#include "engine/media/VideoImage.h"
#include "engine/resources/AppHelpers.h"
#include "engine/resources/ImageLinkCache.h"
#include "engine/resources/ResourceManager.h"
#include "engine/widgets/Widget.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/crt.h"
#include "platform/driver_choice.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "platform/present.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/signals.h"
#include "platform/threads.h"
#include "platform/time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#ifndef VARNWICK_VERSION
#define VARNWICK_VERSION "1.0.0.0"
#endif

namespace Lark {

namespace {

LarkAppBase* gApp = nullptr;

// The application object's own records on the default log: what it did, not faults.
ostra::LogChannel& AppLog() {
    static ostra::LogChannel channel(static_cast<const char*>(nullptr), ostra::kLogInfoFlag, 0);
    return channel;
}

// Process exit code of a refused command line or demo.
constexpr int kExitBadCommandLine = 2;
// Process exit code of a run without a window that found another copy running.
constexpr int kExitAnotherInstance = 3;

std::wstring Widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

}  // namespace

LarkAppBase* GetApp() {
    return gApp;
}

POINT PlaceWindow(const RECT& work, int outerWidth, int outerHeight, int preferredX, int preferredY) {
    POINT p{};
    if (preferredX == -1) {
        p.x = work.left + (work.right - work.left - outerWidth) / 2;
        p.y = work.top + static_cast<int>((work.bottom - work.top - outerHeight) * 0.382);
        return p;
    }
    p.x = std::max<int>(preferredX, work.left + 4);
    p.y = std::max<int>(preferredY, work.top + 4);
    if (p.x + outerWidth >= work.right - 4)
        p.x = work.right - outerWidth - 4;
    if (p.y + outerHeight >= work.bottom - 4)
        p.y = work.bottom - outerHeight - 4;
    return p;
}

CursorChoice ChooseCursor(int kind, bool hasImage, bool customCursors, bool playingDemo, bool hidden,
                          bool mouseInWindow) {
    CursorChoice c;
    if (hidden || !mouseInWindow) {
        c.systemKind = 0;
        return c;
    }
    if (hasImage && (playingDemo || customCursors || kind == 12)) {
        c.useImage = true;
        c.systemKind = -1;
        return c;
    }
    c.systemKind = (kind == 11 || kind == 12) ? -1 : kind;
    return c;
}

bool IsRelativeDemoPath(const std::string& path) {
    if (!path.empty() && path[0] == '/')
        return false;  // a full path of this system
    return path.size() < 2 || (path[1] != ':' && (path.size() < 3 || path[2] != '\\'));
}

namespace {
// The video images' decoding time goes to the pass the application is drawing.
void AddVideoTimeToApp(double milliseconds) {
    if (LarkAppBase* app = GetApp())
        app->AddVideoTime(milliseconds);
}
}  // namespace

LarkAppBase::LarkAppBase() {
    gApp = this;
    mMainThreadId = std::this_thread::get_id();
    mMainThreadNumber = GetCurrentThreadId();
    mConstructionTick = GetTickCount();
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string exe(path, std::min<DWORD>(n, MAX_PATH));
    size_t cut = exe.find_last_of("/\\");
    mProgramFolder = cut == std::string::npos ? std::string() : exe.substr(0, cut + 1);
    mD3D = std::make_unique<D3DInterface>(this);
    mWidgetManager = std::make_unique<WidgetManager>(this);
    mHosts = std::make_unique<AppHostAdapters>(*this);
    mResourceManager = std::make_unique<ResourceManager>(&mHosts->mSounds);
    mDemoFileName = mDemoPrefix + ".dmo";
    mDemo = MakeAppDemoHooks(*this);
    mDevState = std::make_unique<DevState>();
    InstallDevKeys(*this);
    SetVideoDecodeTimeSink(&AddVideoTimeToApp);
    mTabletPC = GetSystemMetrics(SM_TABLETPC) != 0;
    SetDefaultMemoryImageOwner(this);
    ostra::lark::set_sound_host(this);
    mHosts->Install();
    mLastPresent = mLastPresentEnd = timeGetTime();
}

LarkAppBase::~LarkAppBase() {
    // Order matters: everything that may still call back into this object goes before the
    // objects it calls.
    StopCursorThread();
    mOverlayRefresh = nullptr;
    mOverlayDraw = nullptr;
    mDevState.reset();  // the overlay's font and image
    // The shared images (atlas textures and the link files read) belong to this run; a later
    // application reads them afresh.
    ImageLinkCache::Instance().ClearAll();
    ClearCursorImages();
    Shutdown();
    for (Dialog* dialog : mDialogList) {
        if (mWidgetManager)
            mWidgetManager->RemoveWidget(dialog);
        delete dialog;
    }
    mDialogMap.clear();
    mDialogList.clear();
    ProcessSafeDeleteList();
    mHosts->Remove();
    if (ostra::lark::sound_host() == this)
        ostra::lark::set_sound_host(nullptr);
    if (mInvisWindow) {
        SetWindowLongPtrW(mInvisWindow, GWLP_USERDATA, 0);
        DestroyWindow(mInvisWindow);
        mInvisWindow = nullptr;
    }
    if (GetWidgetHost() == this)
        SetWidgetHost(nullptr);
    mWidgetManager.reset();
    mResourceManager.reset();
    mResourceRegistry.reset();
    mMusicInterface.reset();
    mSoundManager.reset();
    // Images that outlive the application (held by whoever kept them) lose their textures and
    // their owner now, so that their own destruction later does not reach this object.
    {
        std::set<MemoryImage*> survivors;
        {
            AutoCrit hold(mD3D->GetLock());
            survivors.swap(mImages);
        }
        for (MemoryImage* image : survivors) {
            mD3D->RemoveTexture(image);
            if (image->mOwner == this)
                image->mOwner = nullptr;
        }
    }
    if (GetAppD3DInterface() == mD3D.get())
        SetAppD3DInterface(nullptr);
    mD3D.reset();
    if (mMainWindow) {
        SetWindowLongPtrW(mMainWindow, GWLP_USERDATA, 0);
        DestroyWindow(mMainWindow);
        mMainWindow = nullptr;
    }
    DestroyAppCursors();
    if (GetDefaultMemoryImageOwner() == this)
        SetDefaultMemoryImageOwner(nullptr);
    SetVideoDecodeTimeSink(nullptr);
    gApp = nullptr;
    if (mDemo && mRecording)
        mDemo->SaveDemoFile();
    if (mAppDataFolderSet)
        SetAppDataFolder("");
    if (mInstanceMutex)
        CloseHandle(mInstanceMutex);
}

bool LarkAppBase::IsWireframe() const {
    return mDevState && mDevState->wireframe;
}

std::string LarkAppBase::GetProductVersion() {
    return VARNWICK_VERSION;
}

bool LarkAppBase::HandleChangeDir(const std::string&) {
    return false;
}

bool LarkAppBase::HandleHotKey(int, bool, bool) {
    return false;
}

void LarkAppBase::Init() {
    mMainThreadId = std::this_thread::get_id();
    mMainThreadNumber = GetCurrentThreadId();
    if (mShuttingDown)
        return;
    SetWidgetHost(this);
    SetAppD3DInterface(mD3D.get());
    CreateResourceManager();
    RegisterResourceLoaders();
    ReadFromRegistry();
    // The application data folder: where the demos, screenshots and image dumps go, per user
    // (an installation's own folder is often not writable). One set before (a tool, a test) is
    // kept.
    if (GetAppDataFolder().empty()) {
        const std::string common = GetCommonAppDataFolder();
        if (!common.empty()) {
            SetAppDataFolder(common + "/" + mCompanyName + "/" + mProductName + "/");
            mAppDataFolderSet = true;
            mDemoFileName = InAppDataFolder(mDemoFileName);
        }
    }
    if (!mCommandLineParsed) {
        mRecording = true;
        mPlaying = false;
        ParseCommandLine();
    }
    if (mScreensaver)
        mSingleInstance = false;
    std::string folder = mChangeDir.empty() ? mProgramFolder : mChangeDir;
    if (!HandleChangeDir(folder) && !folder.empty())
        SetCurrentDirectoryA(folder.c_str());
    MountMainPak();

    mNotifyMessage = RegisterWindowMessageW((mTitle + L"Notify").c_str());
    SetLastError(0);
    mInstanceMutex = CreateMutexW(nullptr, TRUE, (mTitle + L"Mutex").c_str());
    if (GetLastError() == ERROR_ALREADY_EXISTS)
        OnAnotherInstance();

    // Seeded from the clock always: a recorded demo stores the seed, so playback still
    // reproduces the run while ordinary runs differ.
    mRandSeed = GetTickCount();
    SeedRandom(mRandSeed);
    platform::srand(mRandSeed);
    mDemoPlayingAtomic = Playing() && mDemo;
    if (Playing()) {
        std::string error = "Demo playback is not available.";
        if (!mDemo || !mDemo->LoadDemoFile(error)) {
            mPlaying = false;
            mDemoPlayingAtomic = false;
            ShowFatalError(error);
            // A demo that cannot be played is a failed run, not a normal end.
            std::exit(kExitBadCommandLine);
        }
    }

    // Registered at every start: the window system may have forgotten the classes of an earlier
    // application (a new headless session); registering a class that exists only fails.
    {
        WNDCLASSW wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &LarkAppBase::WindowProc;
        wc.lpszClassName = L"MainWindow";
        RegisterClassW(&wc);
        wc.style = 0;
        wc.lpszClassName = L"InvisWindow";
        RegisterClassW(&wc);
    }
    mInvisWindow =
        CreateWindowExW(0, L"InvisWindow", mTitle.c_str(), 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (mInvisWindow)
        SetWindowLongPtrW(mInvisWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    CreateAppCursors();
    BeforeFirstWindow();
    if (Playing() && mDemo)
        mDemo->ReadStartScreenMode();
    MakeWindow();
    if (mShuttingDown)
        return;
    if (!mSoundManager)
        mSoundManager = std::make_unique<DSoundManager>(mNoSound ? nullptr : mMainWindow, mUseFMod);
    SetSfxVolume(mSfxVolume);
    mMusicInterface = CreateMusicInterface(mNoSound, mUseFMod, mInvisWindow);
    SetMusicVolume(mMusicVolume);
    if (mScreensaver)
        SetCursor(11);
    AfterInit();
    mInitialized = true;
}

void LarkAppBase::MountMainPak() {
    auto* pak = dynamic_cast<packlib::PakInterface*>(packlib::shared_pak_interface());
    std::error_code ignored;
    if (pak && std::filesystem::exists(platform::resolve_path("main.pak"), ignored))
        pak->MountPak("main.pak");
}

namespace {
// Consecutive failures to set Direct3D up on a new window, across mode flips.
int gD3DFailures = 0;
}  // namespace

void LarkAppBase::MakeWindow() {
    if (mMainWindow) {
        SetWindowLongPtrW(mMainWindow, GWLP_USERDATA, 0);
        mCursorWindow = nullptr;
        DestroyWindow(mMainWindow);
        mMainWindow = nullptr;
        if (mWidgetManager)
            mWidgetManager->mImage = nullptr;
    }
    if (mSavedWidth > 0)
        mWidth = mSavedWidth, mSavedWidth = 0;
    if (mSavedHeight > 0)
        mHeight = mSavedHeight, mSavedHeight = 0;
    mScreenOffsetX = mScreenOffsetY = 0;
    if (mLetterboxWidth > 0 && mLetterboxHeight > 0 && mLetterbox) {
        mScreenOffsetX = (mWidth - mLetterboxWidth) / 2;
        mScreenOffsetY = (mHeight - mLetterboxHeight) / 2;
        mSavedWidth = mWidth;
        mSavedHeight = mHeight;
        mWidth = mLetterboxWidth;
        mHeight = mLetterboxHeight;
    }
    bool windowed = mPlaying || mWindowedRequested;
    if (windowed) {
        DWORD style = WS_POPUPWINDOW | WS_DLGFRAME | WS_CLIPCHILDREN | WS_MINIMIZEBOX;
        if (mMaximizeBox)
            style |= WS_MAXIMIZEBOX;
        RECT r{0, 0, mWidth, mHeight};
        AdjustWindowRect(&r, style, FALSE);
        RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        int ow = r.right - r.left, oh = r.bottom - r.top;
        POINT p = PlaceWindow(work, ow, oh, mPreferredX, mPreferredY);
        mMainWindow = CreateWindowExW(0, L"MainWindow", mTitle.c_str(), style, p.x, p.y, ow, oh, nullptr,
                                      nullptr, nullptr, nullptr);
    } else {
        mMainWindow = CreateWindowExW(WS_EX_TOPMOST, L"MainWindow", mTitle.c_str(), WS_POPUP | WS_VISIBLE, 0,
                                      0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                      nullptr, nullptr, nullptr, nullptr);
    }
    mIsWindowed = windowed;
    if (!mMainWindow) {
        mShuttingDown = mShuttingDownAtomic = true;
        return;
    }
    SetWindowLongPtrW(mMainWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    mCursorWindow = mMainWindow;

    // Direct3D on the new window; images give up what belonged to the old device first.
    ReleaseImages();
    mD3D->ReleaseDevice();
    bool ok = mD3D->InitFromWindow(mMainWindow, windowed);
    mRefreshRate = mD3D->GetRefreshRate() > 0 ? mD3D->GetRefreshRate() : mRefreshRate;
    if (mDemo && Recording())
        mDemo->RecordScreenMode();
    if (ok) {
        gD3DFailures = 0;
        Rect drawn = mD3D->GetDrawnArea();
        SetMouseMapping(Rect(0, 0, mD3D->GetLogicalWidth(), mD3D->GetLogicalHeight()), drawn);
    } else if (!mShuttingDown) {
        if (gD3DFailures++ == 1) {
            // The second failure in a row: the other mode may work where this one did not.
            if (windowed) {
                mWindowedRefused = true;
                SwitchScreenMode(false);
            } else {
                mModeToggleRefused = true;
                SwitchScreenMode(true);
            }
        }
        if (gD3DFailures > 0 && !mShuttingDown) {
            mModeToggleRefused = true;
            mWindowedRefused = false;
            SwitchScreenMode(true);
            // The switch may fail in its turn and tell the user itself; once is enough.
            if (!mShuttingDown)
                MessageBoxW(nullptr, L"This application requires 3D Acceleration to run.",
                            L"You need 3D Acceleration", MB_ICONERROR);
            mShuttingDown = mShuttingDownAtomic = true;
            return;
        }
    }
    if (mShuttingDown || !ok)
        return;
    mActive = GetActiveWindow() == mMainWindow || mActive;
    if (mMinimized) {
        if (mMuteOnFocusLoss)
            Unmute(true);
        mMinimized = false;
        UpdateFocusState();
    }
    NoteClientOrigin();
    RecoverImages();
    mWidgetManager->mImage = mD3D->GetScreenImage();
    mWidgetManager->MarkAllDirty();
    SetTimer(mMainWindow, 100, static_cast<UINT>(mFrameTime), nullptr);
    EnforceCursor();
}

void LarkAppBase::SwitchScreenMode(bool windowed, bool is3D, bool force) {
    if (mShuttingDown)
        return;
    AppLog().record() << "LarkAppBase::SwitchScreenMode(" << (windowed ? 1 : 0) << ", " << (is3D ? 1 : 0)
                      << ", " << (force ? 1 : 0) << ")" << std::endl;
    bool effective = windowed && !mWindowedRefused;
    if (effective == mWindowedRequested && !force)
        return;
    mWindowedRequested = mPlaying ? true : effective;
    MakeWindow();
    if (!mMainWindow)
        return;
    ShowWindow(mMainWindow, mUrlOpenPending ? SW_SHOWNOACTIVATE : SW_SHOW);
    if (!mUrlOpenPending)
        SetForegroundWindow(mMainWindow);
    if (mSoundManager)
        mSoundManager->SetCooperativeWindow(mMainWindow, 0);
    mLastModeSwitch = timeGetTime();
}

void LarkAppBase::Shutdown() {
    mShuttingDown = mShuttingDownAtomic = true;
    mLeaveUpdatePass = true;
    if (mShutdownDone)
        return;
    mShutdownDone = true;
    OnShutdown();
    if (Playing()) {
        // Give back what the demo key "S" took, so that the settings written below keep them.
        if (mSavedMusicVolume > 0)
            mMusicVolume = mSavedMusicVolume;
        if (mSavedSfxVolume > 0)
            mSfxVolume = mSavedSfxVolume;
        mSavedMusicVolume = mSavedSfxVolume = 0;
    }
    // The cursor thread ends on the flag; wait for it before the window goes.
    StopCursorThread();
    if (mMusicInterface)
        mMusicInterface->StopAllTracks();
    if (mMainWindow)
        ShowWindow(mMainWindow, SW_HIDE);
    if (mRegistryRead)
        WriteToRegistry();
}

void LarkAppBase::OnAnotherInstance() {
    if (!mSingleInstance)
        return;
    if (platform::chosen_backend() == platform::Backend::headless) {
        // No window to bring forward, and a run that did nothing must not pass for one that ran.
        ShowFatalError("Another copy of " + mProductName +
                       " is running for this user; a run without a window does not start beside it.");
        std::exit(kExitAnotherInstance);
    }
    PostMessageW(HWND_BROADCAST, mNotifyMessage, 0, 0);
    std::exit(0);
}

void LarkAppBase::OnNotifyMessage(WPARAM wParam, LPARAM) {
    // Only wParam 0 is defined; any other value from outside is ignored.
    if (wParam != 0 || !mMainWindow)
        return;
    ShowWindow(mMainWindow, SW_RESTORE);
    SetForegroundWindow(mMainWindow);
}

// ---- Main loop ------------------------------------------------------------------------------

void LarkAppBase::Start() {
    if (mShuttingDown)
        return;
    if (platform::chosen_backend() == platform::Backend::headless) {
        InstallCursorPositionSource();
    } else if (!mCursorThreadRunning.load()) {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
        StartCursorThread();
    }
    if (mMainWindow) {
        ShowWindow(mMainWindow, SW_SHOW);
        SetFocus(mMainWindow);
    }
    timeBeginPeriod(1);
    mRunning = true;
    DWORD started = timeGetTime();
    mLastModeSwitch = mLastInput = mLastTimerTick = started;
    MainLoop();
    ProcessSafeDeleteList();
    mRunning = false;
    StopCursorThread();
    std::string statistics = RunStatistics((timeGetTime() - started) / 1000.0);
    statistics.erase(std::remove(statistics.begin(), statistics.end(), '\r'), statistics.end());
    AppLog().record() << statistics << std::flush;
    timeEndPeriod(1);
    AfterMainLoop();
    WriteToRegistry();
}

std::string LarkAppBase::RunStatistics(double seconds) const {
    std::string text;
    char line[64];
    auto add = [&](const char* format, auto value) {
        std::snprintf(line, sizeof line, format, value);
        text += line;
    };
    add("Seconds       = %g\r\n", seconds);
    add("Sleep Count   = %d\r\n", mSleepCount);
    add("Update Count  = %d\r\n", mUpdateCount);
    add("Draw Count    = %d\r\n", mDrawCount);
    add("Draw Time     = %d\r\n", mDrawTime);
    add("Screen Blt    = %d\r\n", mLastPresentDuration);
    // Frames presented per second of the run (drawing time alone would make it thousands).
    if (seconds > 0)
        add("Avg FPS       = %d\r\n", static_cast<int>(std::lround(mDrawCount / seconds)));
    return text;
}

void LarkAppBase::SetFrameOverlay(std::function<void()> refresh, std::function<void(Graphics& g)> draw) {
    mOverlayRefresh = std::move(refresh);
    mOverlayDraw = std::move(draw);
}

void LarkAppBase::AddVideoTime(double milliseconds) {
    if (milliseconds > 0)
        mFrameVideoTime += milliseconds;
}

void LarkAppBase::MainLoop() {
    while (!mShuttingDown) {
        mLeaveUpdatePass = false;
        UpdateApp();
    }
}

bool LarkAppBase::UpdateApp() {
    for (;;) {
        bool updated = false;
        if (!UpdateAppStep(&updated))
            return false;
        if (updated)
            return true;
    }
}

bool LarkAppBase::UpdateAppStep() {
    bool updated = false;
    return UpdateAppStep(&updated);
}

bool LarkAppBase::UpdateAppStep(bool* updated) {
    ostra::ProfileScope scope("LarkAppBase::UpdateAppStep");
    *updated = false;
    if (mLeaveUpdatePass)
        return false;
    if (mUpdateState == 3)
        mUpdateState = 0;
    ++mUpdateDepth;
    mDemoPlayingAtomic = mDemo && Playing();
    if (mUpdateState == 0) {
        ostra::ProfileScope messages("LarkAppBase::UpdateAppStep.UPDATESTATE_MESSAGES");
        MSG msg;
        while (!mShuttingDown && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // A stop signal closes the game as its window's close button does.
        if (!mShuttingDown && platform::take_stop_request()) {
            if (mMainWindow)
                PostMessageW(mMainWindow, WM_CLOSE, 0, 0);
            else
                Shutdown();
        }
        if (mDemo && Playing())
            mDemo->PlaybackStep();
        ProcessDeferredMessages(false);
        if (mDeferred.empty())
            mUpdateState = 1;
    } else if (mStepMode == 0) {
        ostra::ProfileScope process("LarkAppBase::UpdateAppStep.Process");
        int before = mUpdateCount;
        Process(mAllowSleep);
        *updated = mUpdateCount != before;
    } else if (mStepMode == 2) {
        ostra::ProfileScope sleep("LarkAppBase::UpdateAppStep.Sleep");
        Sleep(static_cast<DWORD>(mFrameTime));
        mUpdateState = 3;
        DrawDirtyStuff();
    } else {
        ostra::ProfileScope step("LarkAppBase::UpdateAppStep.DoUpdateFrames");
        mStepMode = 2;
        DoUpdateFrames();
        DoUpdateFramesF(1.0f);
        DrawDirtyStuff();
    }
    --mUpdateDepth;
    return true;
}

void LarkAppBase::AccumulateTime() {
    DWORD now = timeGetTime();
    if (mLastTime != 0)
        mAccumulated = std::min(mAccumulated + mSpeed * static_cast<DWORD>(now - mLastTime), 1000.0);
    mLastTime = now;
}

void LarkAppBase::ResetTimeBase() {
    mLastTime = timeGetTime();
    mAccumulated = 0;
}

bool LarkAppBase::Process(bool allowSleep) {
    ostra::ProfileScope scope("LarkAppBase::Process");
    if (mVariableStep)
        return ProcessUnfixed(allowSleep);
    bool paced =
        !Playing() && mVSyncUpdates && !mLastDrawSkipped && !mVSyncRefused && (!mIsWindowed || mWaitForVSync);
    double interval;
    float fraction;
    if (mVSyncUpdates) {
        interval = 1000.0 / mRefreshRate / mSpeed;
        fraction = static_cast<float>(1000.0 / (static_cast<double>(mFrameTime) * mRefreshRate));
    } else {
        interval = mFrameTime / mSpeed;
        fraction = 1.0f;
    }
    mCurrentStep = mFrameTime;
    if (Playing()) {
        if ((mUpdateCount < mJumpTarget || mFastForward) && FastForward(fraction))
            return true;
        if (mFastForwardMuted) {
            mFastForwardMuted = false;
            if (mSoundManager)
                mSoundManager->StopAllSounds();
            Unmute(true);
        }
    }
    if (mDemoPaused || mSpeed <= 0) {
        ProcessSafeDeleteList();
        return true;
    }
    DWORD now = timeGetTime();
    if (!paced)
        AccumulateTime();
    if (mUpdateState == 1) {
        ostra::ProfileScope first("LarkAppBase::Process.UPDATESTATE_PROCESS_1");
        ++mUpdatesSinceDraw;
        if (mUpdatesSinceDraw < static_cast<int>(std::ceil(mSpeed * 10))) {
            bool hasThreshold = !paced || mUpdatePending;
            double threshold = !paced ? interval : std::floor(interval * 0.75);
            if (!hasThreshold || threshold <= mAccumulated) {
                if (!Playing() && mSpeed == 1.0 && ++mVSyncCheckCount >= (mFrameTime + 999) / mFrameTime) {
                    if (now - mLastVSyncCheck > 800) {
                        mVSyncFailures = 0;
                    } else if (++mVSyncFailures >= 3) {
                        mVSyncRefused = true;
                    }
                    mLastVSyncCheck = now;
                    mVSyncCheckCount = 0;
                }
                if (DoUpdateFrames())
                    mUpdateState = 2;
                mUpdatePending = true;
                ProcessSafeDeleteList();
                return true;
            }
        }
    } else if (mUpdateState == 2) {
        ostra::ProfileScope second("LarkAppBase::Process.UPDATESTATE_PROCESS_2");
        mUpdateState = 3;
        mStepRemainder += fraction - 1;
        ProcessSafeDeleteList();
        while (mStepRemainder >= 1) {
            if (mDemo && Playing())
                mDemo->PlaybackStep();
            ++mUpdatesSinceDraw;
            if (!DoUpdateFrames())
                break;
            ProcessSafeDeleteList();
            mStepRemainder -= 1;
        }
        DoUpdateFramesF(fraction);
        ProcessSafeDeleteList();
        mAccumulated = paced ? std::max(mAccumulated - interval - 0.2, 0.0) : mAccumulated - interval;
        ProcessSafeDeleteList();
        return true;
    }
    mUpdateState = 3;
    mUpdatesSinceDraw = 0;
    if (mUpdatePending) {
        DrawDirtyStuff();
    } else {
        int wait = static_cast<int>(interval - mAccumulated);
        if (wait > 0) {
            if (!allowSleep)
                return false;
            ostra::ProfileScope sleep("LarkAppBase::Process.Sleep");
            ++mSleepCount;
            Sleep(static_cast<DWORD>(wait));
        }
    }
    ProcessSafeDeleteList();
    return true;
}

bool LarkAppBase::FastForward(float fraction) {
    if (!mFastForwardMuted && !mSingleStep) {
        Mute(true);
        mFastForwardMuted = true;
    }
    // Steps without drawing, one draw a second, until the target is reached.
    while (Playing() && (mUpdateCount < mJumpTarget || mFastForward)) {
        mAccumulated = 0;
        mLastTime = timeGetTime();
        int before = mUpdateCount;
        if (DoUpdateFrames()) {
            mStepRemainder += fraction - 1;
            ProcessSafeDeleteList();
            while (mStepRemainder >= 1) {
                if (mDemo)
                    mDemo->PlaybackStep();
                if (!DoUpdateFrames())
                    break;
                ProcessSafeDeleteList();
                mStepRemainder -= 1;
            }
            DoUpdateFramesF(fraction);
            ProcessSafeDeleteList();
        }
        if (mUpdateCount == before)
            return true;
        DWORD now = timeGetTime();
        if (now - mLastFastForwardDraw < 1000 && !mSingleStep)
            continue;
        mSingleStep = false;
        mLastFastForwardDraw = now;
        DrawDirtyStuff();
        return true;
    }
    return false;
}

bool LarkAppBase::ProcessUnfixed(bool allowSleep) {
    AccumulateTime();
    mUpdateState = 3;
    if (allowSleep && 1000.0 / mRefreshRate > mAccumulated) {
        ostra::ProfileScope sleep("LarkAppBase::ProcessUnfixed.Sleep");
        // The loop waits for its next step in one sleep: input that arrives meanwhile is taken
        // before that step, the first one that can show its effect.
        Sleep(static_cast<DWORD>(std::max(1.0, 1000.0 / mRefreshRate - mAccumulated)));
    } else {
        ostra::ProfileScope scope("LarkAppBase::ProcessUnfixed");
        // A recorded length replayed at this step holds, also for the demo's last step, after
        // which playback has already ended.
        if (mStepLengthReplayed)
            mStepLengthReplayed = false;
        else if (!(mDemo && Playing()))
            mCurrentStep = static_cast<int>(mAccumulated);
        else
            mDemo->PlayVariableStep(mCurrentStep);
        if (mDemo && Recording())
            mDemo->RecordVariableStep(mCurrentStep);
        mAccumulated -= mCurrentStep;
        bool shiftHeld = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
        if (!mDemoPaused && mCurrentStep > 0 && DoUpdateFrames() && !mShuttingDown &&
            (!mPlaying || !shiftHeld || mLoadingPause))
            DrawDirtyStuff();
    }
    ProcessSafeDeleteList();
    return true;
}

bool LarkAppBase::DoUpdateFrames() {
    if (mDemo && Playing() && mDemo->UpdateMustWait())
        return false;
    if (mDemo && Recording())
        mDemo->RecordUpdateStep();
    UpdateFrames();
    return true;
}

void LarkAppBase::UpdateFrames() {
    ostra::ProfileScope scope("UpdateFrames()");
    ++mUpdateCount;
    if (!mMinimized && mWidgetManager)
        mWidgetManager->UpdateFrame();
    if (mMusicInterface)
        mMusicInterface->Update();
    if (mSoundManager)
        mSoundManager->Update();
}

void LarkAppBase::DoUpdateFramesF(float fraction) {
    if (mVSyncUpdates && !mMinimized && mWidgetManager)
        mWidgetManager->UpdateFrameFraction(fraction);
}

bool LarkAppBase::FrameWanted() const {
    if (!mFrameStill || mInputSinceDraw || mCursorImageChanged || Playing())
        return true;
    if ((mWidgetManager && mWidgetManager->IsDirty()) || (mDevState && mDevState->overlayOn))
        return true;
    if (!mSystemCursorShown &&
        (mDrawnCursorX.load() != mPresentedCursorX || mDrawnCursorY.load() != mPresentedCursorY))
        return true;
    return timeGetTime() - mLastPresent >= kStillProbeMs;
}

bool LarkAppBase::DrawDirtyStuff() {
    ostra::ProfileScope scope("LarkAppBase::DrawDirtyStuff");
    AlternateRandomScope random;
    // Without the cursor thread (headless) the frame moves the drawn cursor itself.
    if (!mCursorThreadRunning.load())
        MoveDrawnCursor();
    if (!FrameWanted()) {
        mLastDrawSkipped = true;
        mUpdatePending = false;
        return false;
    }
    if (mOverlayRefresh)
        mOverlayRefresh();
    // The device counts the work of a scene from its start; a scene still open from an earlier
    // pass (not presented yet) is measured by difference.
    ostra::g::d3d::Device* device = mD3D ? &mD3D->GetDevice() : nullptr;
    const bool sceneWasOpen = device && device->in_scene();
    const ostra::g::d3d::FrameStatistics before =
        device ? device->statistics() : ostra::g::d3d::FrameStatistics{};
    mFrameStats = RenderStatistics{};
    mDrawing = true;
    ++mDrawPasses;
    const DWORD drawStart = timeGetTime();
    bool drawn = mD3D && mD3D->GetScreenImage() && mWidgetManager && mWidgetManager->DrawScreen();
    const DWORD drawTime = timeGetTime() - drawStart;
    if (device && device->in_scene()) {
        ostra::g::d3d::FrameStatistics now = device->statistics();
        if (sceneWasOpen) {
            now.primitives -= before.primitives;
            now.render_state_changes -= before.render_state_changes;
            now.texture_stage_state_changes -= before.texture_stage_state_changes;
            now.sampler_state_changes -= before.sampler_state_changes;
            now.draw_calls -= before.draw_calls;
        }
        mFrameStats.triangles = now.primitives;
        mFrameStats.renderStates =
            now.render_state_changes + now.texture_stage_state_changes + now.sampler_state_changes;
        mFrameStats.drawCalls = now.draw_calls;
    }
    mFrameStats.videoTime = static_cast<int>(mFrameVideoTime);
    mFrameVideoTime = 0;
    if (--mMaximaCountdown <= 0) {
        mMaximaCountdown = 100;
        mFrameMaxima = RenderStatistics{};
    }
    mFrameMaxima.triangles = std::max(mFrameMaxima.triangles, mFrameStats.triangles);
    mFrameMaxima.renderStates = std::max(mFrameMaxima.renderStates, mFrameStats.renderStates);
    mFrameMaxima.videoTime = std::max(mFrameMaxima.videoTime, mFrameStats.videoTime);
    mFrameMaxima.drawCalls = std::max(mFrameMaxima.drawCalls, mFrameStats.drawCalls);
    mDrawing = false;
    DWORD now = timeGetTime();
    if ((drawn || now - mLastPresent > 999 || mCursorImageChanged) &&
        static_cast<int>(now - mLastPresentEnd) >= 0) {
        ++mDrawCount;
        mLastDrawSkipped = false;
        mDrawTime += static_cast<int>(drawTime);
        if (mOverlayDraw && mD3D && mD3D->GetScreenImage()) {
            Graphics g(mD3D->GetScreenImage());
            mOverlayDraw(g);
        }
        mLastPresent = now;
        mPresentedCursorX = mDrawnCursorX.load();
        mPresentedCursorY = mDrawnCursorY.load();
        Redraw();
        mFrameStill = mMainWindow && !platform::last_present_changed(mMainWindow);
        mInputSinceDraw = false;
        AccumulateTime();
        mLastPresentEnd = timeGetTime();
        mLastPresentDuration = static_cast<int>(mLastPresentEnd - mLastPresent);
        mUpdatePending = false;
        mCursorImageChanged = false;
        return true;
    }
    mLastDrawSkipped = true;
    mUpdatePending = false;
    return false;
}

void LarkAppBase::Redraw() {
    ostra::ProfileScope scope("LarkAppBase::Redraw");
    if (!mDrawing && !mShuttingDown && mD3D && mMainWindow && mD3D->Redraw(nullptr))
        ++mRedrawCount;
}

int LarkAppBase::TakeDrawPassCount() {
    int n = mDrawPasses;
    mDrawPasses = 0;
    return n;
}

void LarkAppBase::DeleteWidgetLater(Widget* widget) {
    mSafeDelete.emplace_back(mUpdateDepth, widget);
}

void LarkAppBase::ProcessSafeDeleteList() {
    ostra::ProfileScope scope("LarkAppBase::ProcessSafeDeleteList");
    for (auto it = mSafeDelete.begin(); it != mSafeDelete.end();) {
        if (it->first >= mUpdateDepth) {
            Widget* w = it->second;
            it = mSafeDelete.erase(it);
            delete w;
        } else {
            ++it;
        }
    }
}

// ---- Messages -------------------------------------------------------------------------------

LRESULT CALLBACK LarkAppBase::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* app = reinterpret_cast<LarkAppBase*>(GetWindowLongPtrW(window, GWLP_USERDATA));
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
    if (message == WM_ACTIVATEAPP && !Playing() && window == mMainWindow)
        mActive = wParam != 0;
    if (IsQueued(message)) {
        if (mPopupActive)
            return DefWindowProcW(window, message, wParam, lParam);
        if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_KEYUP ||
            message == WM_SYSKEYUP) {
            bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
            if (wParam == 17)
                mCtrlDown = down;
            if (wParam == 18)
                mAltDown = down;
            if (down && HandleHotKey(static_cast<int>(wParam), mCtrlDown, mAltDown))
                return 0;
        }
        if (Playing() && mDemo && message == WM_CHAR)
            mDemo->PlaybackKey(static_cast<wchar_t>(wParam));
        else if (Playing() && message == WM_KEYDOWN)
            DebugKeyDown(static_cast<int>(wParam));
        QueueMessage(window, message, wParam, lParam);
        if (message == WM_SYSKEYDOWN && wParam != VK_F4)
            return 0;
        if (message == WM_CLOSE) {
            OnCloseRequest();
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
        case WM_DESTROY:
            AppLog().record() << "DESTROYED HWND: "
                              << static_cast<int>(reinterpret_cast<std::intptr_t>(window)) << std::endl;
            break;
        case WM_SIZE: {
            int cw = LOWORD(lParam), ch = HIWORD(lParam);
            int ww = mD3D ? mD3D->GetClientWidth() : 0, wh = mD3D ? mD3D->GetClientHeight() : 0;
            if (cw > 0 && ch > 0 && ww > 0 && wh > 0) {
                Rect drawn = mD3D->GetDrawnArea();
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
            if (!CanRestoreWindow())
                return 0;
            break;
        case WM_NCLBUTTONDOWN: {
            LRESULT r = DefWindowProcW(window, message, wParam, lParam);
            ResetTimeBase();
            return r;
        }
        case WM_PAINT:
            if (mInitialized && !mHidden) {
                PAINTSTRUCT paint{};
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
            return 1;
        case WM_ERASEBKGND:
            return 1;
        case WM_SYSCHAR:
            if (SwallowsAltKey(static_cast<int>(wParam)))
                return 0;
            break;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_MONITORPOWER) {
                mLastMonitorPower = GetTickCount();
                if (!mAllowMonitorPowerOff)
                    return 0;
            } else if ((wParam & 0xFFF0) == SC_SCREENSAVE && !mIsWindowed) {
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
    if (mScreenSaverClosing)
        return false;
    *answer = 0;
    bool mainWindow = window == mMainWindow;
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
    return message != WM_CLOSE;
}

bool LarkAppBase::QueueMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!mDeferred.empty()) {
        if (message == WM_TIMER && mDeferred.back().message == WM_TIMER)
            return false;
        for (const DeferredMessage& m : mDeferred) {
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
        mDeferred.pop_front();
        if (mDemo && Recording() && !mShuttingDown)
            mDemo->RecordMessage(m);
        // The timer ticks with every frame period and changes nothing drawn by itself.
        if (m.message != WM_TIMER)
            mInputSinceDraw = true;
        if (!Playing() && mWidgetManager)
            DispatchDeferred(m);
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
                    UpdateFocusState();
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
                if (mActive && !mIsWindowed)
                    mWidgetManager->MarkAllDirty();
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
            if (m.message == WM_SYSKEYDOWN && key == VK_RETURN) {
                if (!mWindowedRefused && !mModeToggleRefused) {
                    SwitchScreenMode(!mWindowedRequested);
                    for (bool& down : mWidgetManager->mKeyDown)
                        down = false;
                    mCtrlDown = mAltDown = false;
                }
                break;
            }
            if (mWidgetManager->IsKeyDown(VK_CONTROL) && mWidgetManager->IsKeyDown(VK_MENU)) {
                if (key == VK_RETURN && !(mRecording && mLoadingPause)) {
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
    mWidgetManager->MouseMove(x, y);
    if (!mMouseInWindow) {
        if (mDemo && Recording())
            mDemo->RecordMouseInWindow(true);
        mMouseInWindow = true;
        EnforceCursor();
    }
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
        if (mMainWindow)
            SetCapture(mMainWindow);
        mWidgetManager->MouseDown(x, y, down);
    } else if (up != 0) {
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
    if (now - mLastTimerTick > 500)
        mTimerRunStart = now;
    mLastTimerTick = now;
    if (mUrlOpenPending && now - mTimerRunStart > 5000) {
        if (now - mUrlOpenTime > 8000 && !mActive)
            OnUrlOpened(mUrl);
        else if (now - mUrlOpenTime > 12000 && mActive)
            OnUrlOpenFailed(mUrl);
    }
    bool inside = false;
    POINT p{};
    if (mMainWindow && GetCursorPos(&p) && WindowFromPoint(p) == mMainWindow &&
        ScreenToClient(mMainWindow, &p)) {
        int w = mD3D ? mD3D->GetClientWidth() : mWidth, h = mD3D ? mD3D->GetClientHeight() : mHeight;
        inside = p.x >= 0 && p.y >= 0 && p.x < w && p.y < h;
    }
    if (inside == mMouseInWindow)
        return;
    if (mDemo && Recording() && !mShuttingDown)
        mDemo->RecordMouseInWindow(inside);
    if (!inside) {
        int x = p.x, y = p.y;
        mWidgetManager->RemapMousePosition(&x, &y);
        mWidgetManager->MouseExit(x, y);
    }
    mMouseInWindow = inside;
    EnforceCursor();
}

void LarkAppBase::UpdateFocusState() {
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
        if (mWidgetManager)
            mWidgetManager->ReleaseMouseButtons();
    }
}

// ---- Volumes --------------------------------------------------------------------------------

void LarkAppBase::SetMusicVolume(double volume) {
    mMusicVolume = volume;
    if (mMusicInterface)
        mMusicInterface->SetMasterVolume(mMuteCount > 0 ? 0.0 : volume);
}

void LarkAppBase::SetSfxVolume(double volume) {
    mSfxVolume = volume;
    if (mSoundManager)
        mSoundManager->SetVolume(mMuteCount > 0 ? 0.0 : volume);
}

void LarkAppBase::Mute(bool automatic) {
    ++mMuteCount;
    if (automatic)
        ++mAutoMuteCount;
    SetMusicVolume(mMusicVolume);
    SetSfxVolume(mSfxVolume);
}

void LarkAppBase::Unmute(bool automatic) {
    if (mMuteCount > 0) {
        --mMuteCount;
        if (automatic && mAutoMuteCount > 0)
            --mAutoMuteCount;
    }
    SetMusicVolume(mMusicVolume);
    SetSfxVolume(mSfxVolume);
}

void LarkAppBase::ToggleVolumes() {
    auto toggle = [](double volume, double& saved) {
        if (volume != 0) {
            saved = volume;
            return 0.0;
        }
        const double back = saved;
        saved = 0;
        return back;
    };
    SetMusicVolume(toggle(mMusicVolume, mSavedMusicVolume));
    SetSfxVolume(toggle(mSfxVolume, mSavedSfxVolume));
}

// ---- Registry -------------------------------------------------------------------------------

bool LarkAppBase::RegistryKeyPath(const std::string& name, std::string* key, std::string* value) const {
    if (mRegKey.empty())
        return false;
    *key = "SOFTWARE\\" + mRegKey;
    size_t cut = name.rfind('\\');
    if (cut == std::string::npos) {
        *value = name;
    } else {
        *key += "\\" + name.substr(0, cut);
        *value = name.substr(cut + 1);
    }
    return true;
}

bool LarkAppBase::RegistryWrite(const std::string& name, DWORD type, const void* data, DWORD length) {
    std::string key, value;
    if (!RegistryKeyPath(name, &key, &value))
        return false;
    if (Playing()) {
        // The recorded run's answer; the machine's registry is left alone.
        if (mQuittingByClose || !mDemo)
            return true;
        return mDemo->PlayRegistryWrite();
    }
    HKEY h = nullptr;
    bool ok = RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                              nullptr) == ERROR_SUCCESS;
    if (ok) {
        ok = RegSetValueExA(h, value.c_str(), 0, type, static_cast<const BYTE*>(data), length) ==
             ERROR_SUCCESS;
        RegCloseKey(h);
    }
    if (mDemo && Recording())
        mDemo->RecordRegistryWrite(ok);
    return ok;
}

bool LarkAppBase::RegistryWriteString(const std::string& name, const std::string& text) {
    return RegistryWrite(name, REG_SZ, text.data(), static_cast<DWORD>(text.size()));
}

void LarkAppBase::WriteRegistryString(const std::string& name, const std::string& value) {
    RegistryWriteString(name, value);
}

bool LarkAppBase::RegistryRead(const std::string& name, DWORD* type, void* data, DWORD* length) {
    std::string key, value;
    if (!RegistryKeyPath(name, &key, &value))
        return false;
    if (Playing())
        return !mQuittingByClose && mDemo && mDemo->PlayRegistryRead(type, data, length);
    HKEY h = nullptr;
    bool ok = RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h) == ERROR_SUCCESS;
    if (ok) {
        ok = RegQueryValueExA(h, value.c_str(), nullptr, type, static_cast<BYTE*>(data), length) ==
             ERROR_SUCCESS;
        RegCloseKey(h);
    }
    if (mDemo && Recording())
        mDemo->RecordRegistryRead(ok, ok ? *type : 0, data, ok ? *length : 0);
    return ok;
}

void LarkAppBase::ReadFromRegistry() {
    mRegistryRead = true;
    if (mRegKey.empty())
        return;
    auto read = [this](const char* name, int* out) {
        DWORD type = 0, v = 0, len = sizeof v;
        if (!RegistryRead(name, &type, &v, &len) || type != REG_DWORD || len != sizeof v)
            return false;
        *out = static_cast<int>(v);
        return true;
    };
    int v = 0;
    if (read("MusicVolume", &v))
        mMusicVolume = v / 100.0;
    if (read("SfxVolume", &v))
        mSfxVolume = v / 100.0;
    if (read("Muted", &v))
        mMuteCount = v;
    if (read("PreferredX", &v))
        mPreferredX = v;
    if (read("PreferredY", &v))
        mPreferredY = v;
    if (read("CustomCursors", &v)) {
        mCustomCursors = v != 0;
        EnforceCursor();
    }
    if (read("WaitForVSync", &v))
        mWaitForVSync = v != 0;
    read("InProgress", &v);
    if (!mScreensaver) {
        DWORD one = 1;
        RegistryWrite("InProgress", REG_DWORD, &one, sizeof one);
    }
}

void LarkAppBase::WriteToRegistry() {
    auto write = [this](const char* name, int value) {
        DWORD v = static_cast<DWORD>(value);
        RegistryWrite(name, REG_DWORD, &v, sizeof v);
    };
    write("MusicVolume", static_cast<int>(mMusicVolume * 100));
    write("SfxVolume", static_cast<int>(mSfxVolume * 100));
    write("Muted", mMuteCount - mAutoMuteCount > 0 ? 1 : 0);
    write("PreferredX", mPreferredX);
    write("PreferredY", mPreferredY);
    write("CustomCursors", mCustomCursors ? 1 : 0);
    write("InProgress", 0);
    write("WaitForVSync", mWaitForVSync ? 1 : 0);
}

// ---- Command line ---------------------------------------------------------------------------

void LarkAppBase::ParseCommandLine() {
    // The process command line, each argument with spaces quoted again.
    std::string text;
    if (FILE* f = std::fopen("/proc/self/cmdline", "rb")) {
        std::string arg;
        int c;
        auto add = [&] {
            if (!text.empty())
                text += ' ';
            text += arg.find(' ') != std::string::npos ? '"' + arg + '"' : arg;
            arg.clear();
        };
        while ((c = std::fgetc(f)) != EOF) {
            if (c == 0)
                add();
            else
                arg += static_cast<char>(c);
        }
        if (!arg.empty())
            add();
        std::fclose(f);
    }
    size_t i = 0;
    if (!text.empty() && text[0] == '"') {
        size_t close = text.find('"', 1);
        if (close == std::string::npos) {
            mCommandLineParsed = true;
            return;
        }
        i = close + 1;
    }
    size_t space = text.find(' ', i);
    if (space != std::string::npos)
        ParseCommandLineText(text.substr(space + 1));
    mCommandLineParsed = true;
}

void LarkAppBase::ParseCommandLineText(const std::string& text) {
    std::string name, value;
    bool inQuotes = false, afterEquals = false;
    auto flush = [&] {
        if (!name.empty())
            HandleCommandLineParam(name, value);
        name.clear();
        value.clear();
        afterEquals = false;
    };
    for (char c : text) {
        if (c == '"') {
            inQuotes = !inQuotes;
            if (!inQuotes)
                flush();
        } else if (c == ' ' && !inQuotes) {
            flush();
        } else if (c == '=') {
            afterEquals = true;
        } else if (afterEquals) {
            value += c;
        } else {
            name += c;
        }
    }
    flush();
}

std::string LarkAppBase::InAppDataFolder(const std::string& path) {
    return IsRelativeDemoPath(path) ? GetAppDataFolder() + path : path;
}

int LarkAppBase::NextDemoNumber(const std::string& prefix, int keep, bool deleteOldest) {
    std::vector<int> numbers;
    std::error_code ec;
    // The numbered demos are counted where they are written.
    const std::string folder = GetAppDataFolder().empty() ? std::string(".") : GetAppDataFolder();
    for (const auto& entry : std::filesystem::directory_iterator(platform::resolve_path(folder), ec)) {
        std::string file = entry.path().filename().string();
        if (file.size() <= prefix.size() + 4 || file.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (file.compare(file.size() - 4, 4, ".dmo") != 0)
            continue;
        std::string digits = file.substr(prefix.size(), file.size() - prefix.size() - 4);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
            digits.size() > 9)
            continue;
        numbers.push_back(std::atoi(digits.c_str()));
    }
    if (numbers.empty())
        return 0;
    std::sort(numbers.begin(), numbers.end());
    if (deleteOldest && keep - 1 < static_cast<int>(numbers.size())) {
        std::filesystem::remove(
            platform::resolve_path(InAppDataFolder(prefix + std::to_string(numbers.front()) + ".dmo")), ec);
    }
    return numbers.back();
}

bool LarkAppBase::HandleCommandLineParam(const std::string& name, const std::string& value) {
    if (name == "-play") {
        mPlaying = true;
        mRecording = false;
    } else if (name == "-playnum") {
        mPlaying = true;
        mRecording = false;
        int k = std::max(std::atoi(value.c_str()) - 1, 0);
        mDemoFileName =
            InAppDataFolder(mDemoPrefix + std::to_string(NextDemoNumber(mDemoPrefix, 0, false) - k) + ".dmo");
    } else if (name == "-record") {
        mRecording = true;
        mPlaying = false;
    } else if (name == "-recnum") {
        mRecording = true;
        mPlaying = false;
        int keep = std::atoi(value.c_str());
        if (keep <= 0)
            keep = 5;
        mDemoFileName = InAppDataFolder(mDemoPrefix +
                                        std::to_string(NextDemoNumber(mDemoPrefix, keep, true) + 1) + ".dmo");
    } else if (name == "-demofile") {
        mDemoFileName = InAppDataFolder(value);
    } else if (name == "-crash") {
        std::abort();
    } else if (name == "-screensaver") {
        mScreensaver = true;
    } else if (name == "-changedir") {
        mChangeDir = value;
    } else if (!HandleUnknownParam(name, value)) {
        std::wstring text = L"Invalid command line parameter: " + Widen(name);
        MessageBoxW(nullptr, text.c_str(), L"FATAL ERROR", MB_ICONERROR);
        // A refused command line is a failure, not a normal end.
        std::exit(kExitBadCommandLine);
    }
    return true;
}

bool LarkAppBase::HandleUnknownParam(const std::string&, const std::string&) {
    return false;
}

// ---- Cursors --------------------------------------------------------------------------------

void LarkAppBase::SetCursor(int kind) {
    mCursorKind = kind;
    EnforceCursor();
}

void LarkAppBase::EnableCustomCursorImage(bool on) {
    mCustomCursors = on;
    EnforceCursor();
}

void LarkAppBase::SetCursorImageAvailable(int kind, bool available) {
    if (kind < 0 || kind > 12)
        return;
    mCursorImages[kind] = available;
    EnforceCursor();
}

namespace {

// 32 x 32 monochrome masks drawn from a shape: outline black, inside white, the rest
// transparent.
template <class Inside>
void DrawCursorMasks(Inside inside, std::uint8_t andMask[128], std::uint8_t xorMask[128]) {
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            int bit = 7 - (x % 8), byte = y * 4 + x / 8;
            bool in = inside(x, y);
            bool edge =
                in && (!inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1));
            if (!in)
                andMask[byte] |= static_cast<std::uint8_t>(1 << bit);  // transparent
            else if (!edge)
                xorMask[byte] |= static_cast<std::uint8_t>(1 << bit);  // white
        }
    }
}

bool InBox(int x, int y, int left, int top, int right, int bottom) {
    return x >= left && x <= right && y >= top && y <= bottom;
}

// A hand with the index finger up; its tip is the hot spot (11, 4).
bool PointingHand(int x, int y) {
    return InBox(x, y, 9, 3, 13, 16) || InBox(x, y, 14, 11, 17, 16) || InBox(x, y, 18, 12, 21, 17) ||
           InBox(x, y, 22, 13, 24, 18) || InBox(x, y, 5, 15, 8, 20) || InBox(x, y, 7, 16, 24, 28);
}

// An open hand, four fingers apart and the thumb out; the palm's middle is the hot spot (15, 10).
bool OpenHand(int x, int y) {
    return InBox(x, y, 7, 4, 9, 13) || InBox(x, y, 11, 2, 13, 13) || InBox(x, y, 15, 2, 17, 13) ||
           InBox(x, y, 19, 4, 21, 13) || InBox(x, y, 3, 12, 6, 18) || InBox(x, y, 6, 8, 22, 24);
}

}  // namespace

void LarkAppBase::CreateAppCursors() {
    if (!mHandCursor) {
        std::uint8_t andMask[128] = {}, xorMask[128] = {};
        DrawCursorMasks(PointingHand, andMask, xorMask);
        mHandCursor = CreateCursor(nullptr, 11, 4, 32, 32, andMask, xorMask);
    }
    if (!mDraggingCursor) {
        std::uint8_t andMask[128] = {}, xorMask[128] = {};
        DrawCursorMasks(OpenHand, andMask, xorMask);
        mDraggingCursor = CreateCursor(nullptr, 15, 10, 32, 32, andMask, xorMask);
    }
}

void LarkAppBase::DestroyAppCursors() {
    if (mHandCursor)
        DestroyCursor(mHandCursor);
    if (mDraggingCursor)
        DestroyCursor(mDraggingCursor);
    mHandCursor = mDraggingCursor = nullptr;
}

void LarkAppBase::ClearCursorImages() {
    for (int kind = 0; kind < 13; ++kind) {
        mCursorDrawers[kind].reset();
        mCursorImages[kind] = false;
    }
    if (mD3D)
        mD3D->SetCursorDrawer(nullptr);
}

HCURSOR LarkAppBase::SystemCursorOfKind(int kind) const {
    switch (kind) {
        case 1:
            return mHandCursor;
        case 2:
            return mDraggingCursor;
        case 3:
            return LoadCursorW(nullptr, IDC_IBEAM);
        case 4:
            return LoadCursorW(nullptr, IDC_NO);
        case 5:
            return LoadCursorW(nullptr, IDC_SIZEALL);
        case 6:
            return LoadCursorW(nullptr, IDC_SIZENESW);
        case 7:
            return LoadCursorW(nullptr, IDC_SIZENS);
        case 8:
            return LoadCursorW(nullptr, IDC_SIZENWSE);
        case 9:
            return LoadCursorW(nullptr, IDC_SIZEWE);
        case 10:
            return LoadCursorW(nullptr, IDC_WAIT);
        case 11:
        case 12:
            return nullptr;
        default:
            return LoadCursorW(nullptr, IDC_ARROW);
    }
}

void LarkAppBase::EnforceCursor() {
    if (!mD3D)
        return;
    bool inRange = mCursorKind >= 0 && mCursorKind <= 12;
    bool hasImage = inRange && mCursorImages[mCursorKind];
    CursorChoice c = ChooseCursor(mCursorKind, hasImage, mCustomCursors, Playing(), mHidden, mMouseInWindow);
    if (c.useImage) {
        if (mCursorDrawers[mCursorKind] && mD3D->SetCursorDrawer(mCursorDrawers[mCursorKind]))
            mCursorImageChanged = true;
        if (!Playing()) {
            ::SetCursor(nullptr);
        } else {
            // The drawn cursor follows the recorded mouse; the real one shows where it may not act.
            POINT p{};
            bool inside = false;
            if (mMainWindow && GetCursorPos(&p) && ScreenToClient(mMainWindow, &p))
                inside = p.x >= 0 && p.y >= 0 && p.x < mWidth && p.y < mHeight;
            ::SetCursor(LoadCursorW(nullptr, inside ? IDC_NO : IDC_ARROW));
        }
    } else {
        HCURSOR shown = nullptr;
        if (c.systemKind == 0 && (mHidden || !mMouseInWindow))
            shown = LoadCursorW(nullptr, IDC_ARROW);
        else if (c.systemKind >= 0)
            shown = mCursorOverride ? mCursorOverride : SystemCursorOfKind(c.systemKind);
        ::SetCursor(shown);
        if (mD3D->SetCursorDrawer(nullptr))
            mCursorImageChanged = true;
    }
    mShownSystemCursor = c.systemKind;
    mSystemCursorShown = !c.useImage;
}

void LarkAppBase::AddMemoryImage(MemoryImage* image) {
    if (!mD3D)
        return;
    mD3D->GetLock().Lock();
    mImages.insert(image);
    mD3D->GetLock().Unlock();
}

void LarkAppBase::RemoveMemoryImage(MemoryImage* image) {
    if (!mD3D) {
        mImages.erase(image);
        return;
    }
    mD3D->GetLock().Lock();
    mImages.erase(image);
    mD3D->GetLock().Unlock();
    FreeImageTextures(image);
}

void LarkAppBase::FreeImageTextures(MemoryImage* image) {
    if (mD3D)
        mD3D->RemoveTexture(image);
}

bool LarkAppBase::IsWideAspect() const {
    return mWidth * 3 != mHeight * 4;
}

}  // namespace Lark
