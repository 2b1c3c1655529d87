// The engine's application object: one per process, reachable through GetApp. It owns the
// widget manager, the 3D interface, the sound manager and the music interface, runs the
// fixed-step (Process) or variable-step (ProcessUnfixed) main loop, queues window messages and
// delivers them from the update pass, keeps the registry settings and parses the command line.
//
//     MyApp app;           // derived from LarkAppBase
//     app.Init();          // window, 3D, sound and music
//     app.Start();         // runs until Shutdown
#pragma once

#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/d3d/D3DApplication.h"
#include "engine/resources/media/sounds.h"
#include "engine/widgets/WidgetHost.h"
#include "platform/window.h"

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <set>
#include <string>

namespace Lark {

class WidgetManager;
class Widget;
class D3DInterface;
class SoundManager;
class MusicInterface;

// One window message waiting for the update pass.
struct DeferredMessage {
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// Where a new window goes: centred horizontally and at 38.2 % of the spare height of the work
// area when no position is preferred (x = -1), else the preferred position held 4 pixels inside
// the work area.
POINT PlaceWindow(const RECT& work, int outerWidth, int outerHeight, int preferredX, int preferredY);

// What EnforceCursor shows for a cursor kind.
struct CursorChoice {
    bool useImage = false;  // the kind's image is drawn by the 3D interface
    int systemKind = 0;     // the system cursor's kind when no image is used; -1: none
};
CursorChoice ChooseCursor(int kind, bool hasImage, bool customCursors, bool playingDemo, bool hidden,
                          bool mouseInWindow);

// A path is relative when it is shorter than two characters or has neither ':' second nor '\'
// third.
bool IsRelativeDemoPath(const std::string& path);

class LarkAppBase : public WidgetHost,
                    public D3DApplication,
                    public MemoryImageOwner,
                    public ostra::lark::SoundHost {
public:
    LarkAppBase();
    ~LarkAppBase() override;
    LarkAppBase(const LarkAppBase&) = delete;
    LarkAppBase& operator=(const LarkAppBase&) = delete;

    // ---- Life cycle
    virtual void Init();
    virtual void Start();
    virtual void Shutdown();
    virtual void MakeWindow();
    virtual void AfterInit() {}
    virtual void OnShutdown() {}
    virtual void AfterMainLoop() {}
    virtual void BeforeFirstWindow() {}
    virtual bool HandleChangeDir(const std::string& folder);
    virtual void OnAnotherInstance();
    virtual void OnNotifyMessage(WPARAM wParam, LPARAM lParam);
    virtual void OnCloseRequest() {}
    virtual bool HandleHotKey(int key, bool ctrl, bool alt);
    virtual void OnGotFocus() {}
    virtual void OnLostFocus() {}

    // ---- Main loop
    virtual void MainLoop();
    virtual bool UpdateApp();
    bool UpdateAppStep(bool* updated);
    bool UpdateAppStep() override;
    virtual bool Process(bool allowSleep);
    virtual bool ProcessUnfixed(bool allowSleep);
    virtual bool DoUpdateFrames();
    virtual void UpdateFrames();
    virtual void DoUpdateFramesF(float fraction);
    virtual bool DrawDirtyStuff();
    virtual void Redraw();
    virtual void DeleteWidgetLater(Widget* widget);
    void ProcessSafeDeleteList();
    // Resets the time base (after a modal stall).
    void ResetTimeBase();

    // ---- Window messages
    // The window procedure of both window classes.
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The message handling of the window procedure for a window of this application.
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Appends a message to the deferred queue unless it is coalesced away; true when appended.
    bool QueueMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool ProcessDeferredMessages(bool oneOnly);
    const std::deque<DeferredMessage>& DeferredQueue() const { return mDeferred; }
    void UpdateFocusState();

    // ---- Sound
    virtual double GetMusicVolume() { return mMusicVolume; }
    virtual double GetSfxVolume() { return mSfxVolume; }
    virtual bool IsMuted() { return mMuteCount > 0; }
    virtual void SetMusicVolume(double volume);
    virtual void SetSfxVolume(double volume);
    virtual void Mute(bool automatic);
    virtual void Unmute(bool automatic);
    int GetMuteCount() const { return mMuteCount; }
    int GetAutoMuteCount() const { return mAutoMuteCount; }

    // ---- Registry and command line
    bool RegistryWrite(const std::string& name, DWORD type, const void* data, DWORD length);
    bool RegistryWriteString(const std::string& name, const std::string& text);
    bool RegistryRead(const std::string& name, DWORD* type, void* data, DWORD* length);
    virtual void ReadFromRegistry();
    virtual void WriteToRegistry();
    virtual void ParseCommandLine();
    virtual void ParseCommandLineText(const std::string& text);
    virtual bool HandleCommandLineParam(const std::string& name, const std::string& value);
    virtual bool HandleUnknownParam(const std::string& name, const std::string& value);
    // The highest numbered demo (prefix + N + ".dmo") in the working directory, 0 when none;
    // deletes the lowest one first when asked and keep - 1 is below their count.
    static int NextDemoNumber(const std::string& prefix, int keep, bool deleteOldest);

    // ---- Cursors
    void SetCursor(int kind) override;
    int GetCursor() const { return mCursorKind; }
    void EnableCustomCursorImage(bool on);
    // An image per kind (0..12); other kinds are ignored.
    void SetCursorImageAvailable(int kind, bool available);
    virtual void EnforceCursor();
    bool SystemCursorShown() const { return mSystemCursorShown; }
    // The system cursor kind last set by EnforceCursor (-1: hidden).
    int ShownSystemCursor() const { return mShownSystemCursor; }

    // ---- Widget host and 3D application hooks
    void SetOverrideCursor(HCURSOR cursor) override { mCursorOverride = cursor; }
    bool IsActive() override { return mActive && !mMinimized; }
    HWND GetWindow() override { return mMainWindow; }
    int GetLogicalWidth() override { return mWidth; }
    int GetLogicalHeight() override { return mHeight; }
    double GetFrameTime() override { return mFrameTime / 1000.0; }
    int GetWidth() const override { return mWidth; }
    int GetHeight() const override { return mHeight; }
    bool IsMinimized() const override { return mMinimized; }
    bool StretchToWindow() const override { return mStretchToWindow; }
    int TakeDrawPassCount() override;
    void WriteRegistryString(const std::string& name, const std::string& value) override;

    // ---- Live memory images, guarded by the 3D interface's lock
    void AddMemoryImage(MemoryImage* image) override;
    void RemoveMemoryImage(MemoryImage* image) override;
    void FreeImageTextures(MemoryImage* image) override;
    std::size_t MemoryImageCount() const { return mImages.size(); }

    // ---- The sound helpers' host
    SoundManager* sound_manager() override { return mSoundManager.get(); }
    MusicInterface* music_interface() override { return mMusicInterface.get(); }
    void set_sfx_volume(double volume) override { SetSfxVolume(volume); }
    void set_music_volume(double volume) override { SetMusicVolume(volume); }

    WidgetManager* GetWidgetManager() const { return mWidgetManager.get(); }
    D3DInterface* GetD3DInterface() const { return mD3D.get(); }
    SoundManager* GetSoundManager() const { return mSoundManager.get(); }
    MusicInterface* GetMusicInterface() const { return mMusicInterface.get(); }
    int GetRealWidth() const { return mSavedWidth > 0 ? mSavedWidth : mWidth; }
    int GetRealHeight() const { return mSavedHeight > 0 ? mSavedHeight : mHeight; }
    bool IsWideAspect() const;
    bool IsShuttingDown() const { return mShuttingDown; }
    bool IsInitialised() const { return mInitialized; }

    // Counters of the loop.
    int GetUpdateCount() const { return mUpdateCount; }
    int GetDrawCount() const { return mDrawCount; }
    int GetSleepCount() const { return mSleepCount; }

    // The product version compiled into the program.
    static std::string GetProductVersion();

    // Fields the maker's layer and the game set before Init.
    std::string mCompanyName;
    std::string mProductName = "Product";
    std::wstring mTitle = L"LarkApp";
    std::string mRegKey;
    std::string mProgramFolder;
    std::string mChangeDir;
    int mPreferredX = -1;
    int mPreferredY = -1;
    int mWidth = 640;
    int mHeight = 480;
    int mSavedWidth = 0;
    int mSavedHeight = 0;
    double mMusicVolume = 0.85;
    double mSfxVolume = 0.85;
    bool mNoSound = false;
    bool mUseFMod = false;
    bool mWindowedRequested = true;
    bool mIsWindowed = true;
    bool mStretchToWindow = true;
    bool mScreensaver = false;
    bool mSingleInstance = true;
    bool mMuteOnFocusLoss = true;
    bool mCustomCursors = false;
    bool mWaitForVSync = false;
    bool mVSyncUpdates = false;
    bool mVariableStep = true;
    bool mAllowSleep = true;
    bool mRecording = false;
    bool mPlaying = false;
    bool mLoadingPause = false;
    bool mActive = true;
    bool mMinimized = false;
    bool mHasFocus = true;
    bool mHidden = false;
    bool mMouseInWindow = false;
    bool mPopupActive = false;
    bool mQuittingByClose = false;
    bool mCommandLineParsed = false;
    int mFrameTime = 10;
    int mCurrentStep = 0;
    int mRefreshRate = 100;
    int mStepMode = 0;
    double mSpeed = 1.0;
    uint32_t mRandSeed = 0;
    std::string mDemoPrefix = "larkapp";
    std::string mDemoFileName;

protected:
    bool Playing() const { return mPlaying && !mLoadingPause; }
    bool Recording() const { return mRecording && !mLoadingPause; }
    void AccumulateTime();
    bool RegistryKeyPath(const std::string& name, std::string* key, std::string* value) const;

    std::unique_ptr<WidgetManager> mWidgetManager;
    std::unique_ptr<D3DInterface> mD3D;
    std::unique_ptr<SoundManager> mSoundManager;
    std::unique_ptr<MusicInterface> mMusicInterface;
    HWND mMainWindow = nullptr;
    HWND mInvisWindow = nullptr;
    HANDLE mInstanceMutex = nullptr;
    UINT mNotifyMessage = 0;
    HCURSOR mCursorOverride = nullptr;
    bool mShuttingDown = false;
    bool mLeaveUpdatePass = false;
    bool mInitialized = false;
    bool mRunning = false;
    bool mRegistryRead = false;
    bool mWindowDisabled = false;
    bool mCtrlDown = false;
    bool mAltDown = false;
    bool mDrawing = false;
    bool mUpdatePending = true;
    bool mLastDrawSkipped = false;
    bool mVSyncRefused = false;
    bool mDemoPaused = false;
    bool mSystemCursorShown = true;
    bool mCursorImageChanged = false;
    bool mCursorImages[13] = {};
    int mShownSystemCursor = 0;
    int mCursorKind = 0;
    int mMuteCount = 0;
    int mAutoMuteCount = 0;
    int mUpdateState = 0;
    int mUpdateDepth = 0;
    int mUpdatesSinceDraw = 0;
    int mUpdateCount = 0;
    int mDrawCount = 0;
    int mSleepCount = 0;
    int mRedrawCount = 0;
    int mDrawPasses = 0;
    int mVSyncCheckCount = 0;
    int mVSyncFailures = 0;
    double mAccumulated = 0;
    double mStepRemainder = 0;
    DWORD mLastTime = 0;
    DWORD mLastPresent = 0;
    DWORD mLastPresentEnd = 0;
    DWORD mLastVSyncCheck = 0;
    DWORD mLastTimerTick = 0;
    DWORD mLastInput = 0;
    std::deque<DeferredMessage> mDeferred;
    std::set<MemoryImage*> mImages;
    std::list<std::pair<int, Widget*>> mSafeDelete;
};

// The process-wide application object, or null.
LarkAppBase* GetApp();

}  // namespace Lark
