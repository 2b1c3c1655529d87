// The application object's life cycle: construction and teardown, Init, the window and its
// Direct3D, screen-mode switches and shutdown. The loop, the messages, the settings and the
// cursors have files of their own (LarkAppBaseLoop.cpp, LarkAppBaseMessages.cpp,
// LarkAppBaseSettings.cpp, LarkAppBaseCursors.cpp).
#include "engine/app/LarkAppBase.h"

#include "base/foundation/log.h"
#include "base/pak/PakInterface.h"
#include "base/resources/resource_manager.h"
#include "base/util/Utilities.h"
#include "engine/app/AppHostAdapters.h"
#include "engine/app/DemoHooks.h"
#include "engine/app/DevState.h"
#include "engine/app/internal.h"
#include "engine/d3d/D3DInterface.h"
#include "engine/d3d/D3dScreenImage.h"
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
#include "platform/threads.h"
#include "platform/time.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#ifndef VARNWICK_VERSION
#define VARNWICK_VERSION "1.0.0.0"
#endif

namespace Lark {

namespace {

LarkAppBase* gApp = nullptr;

// Process exit code of a run without a window that found another copy running.
constexpr int kExitAnotherInstance = 3;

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
    if (mDemo && mRecording && !mDemoDiscarded)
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
    if (!HandleChangeDir(folder) && !folder.empty() && !SetCurrentDirectoryA(folder.c_str()) &&
        !mChangeDir.empty()) {
        // Going on would look for the data in whatever folder the run started in.
        const bool missing = GetLastError() == ERROR_PATH_NOT_FOUND;
        ShowFatalError("-changedir=" + mChangeDir + ": " +
                       (missing ? "no such folder" : "the folder cannot be entered"));
        std::exit(detail::kExitBadCommandLine);
    }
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
            std::exit(detail::kExitBadCommandLine);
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
    WakeCursorThread();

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
    // A new window is not active until the system says so (the show that follows activates it).
    mActive = GetActiveWindow() == mMainWindow;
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
    detail::AppLog().record() << "LarkAppBase::SwitchScreenMode(" << (windowed ? 1 : 0) << ", "
                              << (is3D ? 1 : 0) << ", " << (force ? 1 : 0) << ")" << std::endl;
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
    // A start that failed has nothing of its own to keep: the registry stays as it was.
    if (mRegistryRead && mRunBegun)
        WriteToRegistry();
}

void LarkAppBase::OnAnotherInstance() {
    if (!mSingleInstance)
        return;
    if (platform::chosen_backend() == platform::Backend::headless) {
        // No window to bring forward, and a run that did nothing must not pass for one that ran.
        // Nobody would see a box: the message itself goes to the standard error and the log.
        const std::string text =
            "Another copy of " + mProductName +
            " is running for this user; a run without a window does not start beside it.";
        detail::AppLog().record() << text << std::endl;
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
        std::exit(kExitAnotherInstance);
    }
    // Without a display this copy brings nothing to the front for the one who started it: it fails
    // as every start without a window does (the window system has said why on the standard error
    // and in the log), rather than passing for a copy that handed over to the running one.
    if (GetSystemMetrics(SM_CMONITORS) == 0) {
        detail::AppLog().record() << "No window can be shown beside the running copy: the run ends."
                                  << std::endl;
        std::exit(detail::kExitNoWindowSystem);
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

}  // namespace Lark
