// The engine's application object: one per process, reachable through GetApp. It owns the
// widget manager, the 3D interface, the sound manager and the music interface, runs the
// fixed-step (Process) or variable-step (ProcessUnfixed) main loop, queues window messages and
// delivers them from the update pass, keeps the registry settings and parses the command line.
//
//     MyApp app;           // derived from LarkAppBase
//     app.Init();          // window, 3D, sound and music
//     app.Start();         // runs until Shutdown
#pragma once

#include "engine/d3d/D3DApplication.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/Rect.h"
#include "engine/media/sounds.h"
#include "engine/widgets/ButtonWidget.h"
#include "engine/widgets/Dialog.h"
#include "engine/widgets/WidgetHost.h"
#include "platform/window.h"

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ostra::resources {
class ResourceManager;
}

namespace Lark {

class WidgetManager;
class Widget;
class D3DInterface;
class SoundManager;
class MusicInterface;
class ResourceManager;
class ResourceSoundHost;
class BaseCursorDrawer;
class Image;
class DemoHooks;
class AppHostAdapters;
class Graphics;
struct DevState;

// The 3D work of one drawing pass (triangles, render-state changes, video decoding time in ms,
// draw calls); the application also keeps the largest of each over windows of 100 passes.
struct RenderStatistics {
    int triangles = 0;
    int renderStates = 0;
    int videoTime = 0;
    int drawCalls = 0;
};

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

// The cursor thread's view of the application: where the mouse is in logical coordinates.
// Answers false while there is no window to ask.
using CursorPositionSource = std::function<bool(int& x, int& y)>;

// How URLs are opened: the platform's opener by default (the URL is one argument, never part of
// a shell command). Tests install their own.
using UrlOpener = std::function<bool(const std::string& url)>;
void SetUrlOpener(UrlOpener opener);

class LarkAppBase : public ButtonListener,
                    public DialogListener,
                    public WidgetHost,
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
    // The start is over and the run goes on: the program says so once its window is made, Start
    // says so itself. From here on the registry marks the run in progress until its orderly end,
    // and the end writes the settings the run keeps; a start that fails before writes none of the
    // user's files. Does nothing after the first call.
    virtual void BeginRun();
    bool HasRunBegun() const { return mRunBegun; }
    virtual void OnNotifyMessage(WPARAM wParam, LPARAM lParam);
    virtual void OnCloseRequest() {}
    virtual bool HandleHotKey(int key, bool ctrl, bool alt);
    virtual void OnGotFocus() {}
    virtual void OnLostFocus() {}
    // The run's demo is not written when the application ends: a run whose start failed has
    // nothing to replay, and the last run's demo and the one before it stay as they are.
    void DiscardDemo() { mDemoDiscarded = true; }
    // The thread that constructed the application (and later ran Init).
    std::thread::id GetMainThreadId() const { return mMainThreadId; }
    bool IsMainThread() const { return std::this_thread::get_id() == mMainThreadId; }
    // The mouse mapping of the widget manager (logical rectangle, window area showing it), kept
    // also where the cursor thread can read it.
    void SetMouseMapping(const Rect& destination, const Rect& source);
    // Window client pixels to logical coordinates with the last mapping; any thread.
    void RemapCursorPosition(int& x, int& y) const;

    // ---- Resources
    // The resource registry (the maker's layer makes a group resource manager); null before Init.
    virtual void CreateResourceManager();
    virtual void DeleteResourceManager();
    virtual void RegisterResourceLoaders();
    ostra::resources::ResourceManager* GetResourceRegistry() const { return mResourceRegistry.get(); }
    // The engine's resource manager ("data/resources.xml").
    ResourceManager* GetResourceManager() const { return mResourceManager.get(); }
    void SetResourceManager(std::unique_ptr<ResourceManager> manager);
    virtual boost::shared_ptr<MemoryImage> GetSharedImage(const std::string& path);
    // Walks the live memory images under the 3D interface's lock: re-attach device data,
    // free derived pixel data, declare the pixels changed and drop the textures.
    virtual void RecoverImages();
    virtual void ReleaseImages();
    virtual void RefreshImages();

    // ---- Screen modes
    virtual void SwitchScreenMode(bool windowed, bool is3D, bool force);
    void SwitchScreenMode(bool windowed) { SwitchScreenMode(windowed, true, false); }
    void SwitchScreenMode() { SwitchScreenMode(mWindowedRequested, true, true); }
    bool IsWindowed() const { return mIsWindowed; }
    bool WindowedRefused() const { return mWindowedRefused; }
    bool ModeToggleRefused() const { return mModeToggleRefused; }
    virtual bool CanRestoreWindow() { return !mWindowDisabled; }

    // ---- Dialogs and message boxes
    virtual Dialog* MakeDialog(int id, bool modal, const std::wstring& header, const std::wstring& lines,
                               const std::wstring& footer, int buttonMode);
    virtual Dialog* ShowDialog(int id, bool modal, const std::wstring& header, const std::wstring& lines,
                               const std::wstring& footer, int buttonMode);
    virtual void AddDialog(int id, Dialog* dialog);
    virtual void AddDialog(Dialog* dialog);
    virtual bool RemoveDialog(int id, bool removeWidget, bool deleteWidget);
    void RemoveDialog(int id) override { RemoveDialog(id, true, true); }
    virtual bool RemoveDialog(Dialog* dialog);
    virtual Dialog* FindDialog(int id);
    virtual int DialogCount() { return static_cast<int>(mDialogMap.size()); }
    virtual void OnModalOpen() {}
    virtual void OnModalClose() {}
    DialogListener* GetDialogListener() override { return this; }
    void DialogButtonPressed(int dialogId, int buttonId) override;
    void DialogButtonClicked(int dialogId, int buttonId) override;
    virtual void BeforeSystemPopup();
    virtual void AfterSystemPopup();
    virtual int ShowMessageBox(const std::string& text, const std::string& caption, UINT type);
    virtual int ShowMessageBoxW(const std::wstring& text, const std::wstring& caption, UINT type);
    virtual void ShowFatalError(const std::string& text);
    virtual void ShowFatalErrorW(const std::wstring& text);
    // Screensaver mode: one line per would-be message box in "ScrError.txt" (the first of a run
    // truncates the file).
    virtual void LogScreenSaverError(const std::string& text);
    // Where LogScreenSaverError writes: "ScrError.txt" in the program's log folder when it named
    // one (ostra::log_folder()), else in the working directory, or in the per-user folder when
    // the working directory cannot be written.
    std::string ScreenSaverLogPath() const;

    // ---- Crash reports
    // Music off, window hidden, cursor work stopped.
    virtual void OnCrash();
    virtual std::string GetCrashInfo();
    virtual void GetCrashReportFields(std::map<std::string, std::string>& fields) { (void)fields; }
    // Shows the crash report; the crash reporter installs the real window.
    virtual void ShowCrashWindow(const std::string& title, const std::string& text,
                                 const std::string& demoFile);

    // ---- URLs and clipboard
    virtual bool OpenUrl(const std::string& url, bool shutDownAfter);
    virtual void OnUrlOpened(const std::string& url);
    virtual void OnUrlOpenFailed(const std::string& url);
    bool UrlOpenPending() const { return mUrlOpenPending; }
    bool CopyToClipboard(const std::string& text) override;
    std::string GetClipboardString() override { return GetClipboard(); }
    std::string GetClipboard();

    // ---- Demos (the recorder and player are installed through DemoHooks)
    void SetDemoHooks(std::unique_ptr<DemoHooks> hooks);
    DemoHooks* GetDemoHooks() const { return mDemo.get(); }
    bool IsRecordingDemo() const { return Recording(); }
    bool IsPlayingDemo() const { return Playing(); }
    // Suspends demo timing during logo and loading screens. Both generators (the engine's and
    // the program's, which the game draws from) are kept aside on entering and put back on
    // leaving: how many frames a loading took, which depends on the machine, changes nothing the
    // game draws after it.
    void SetLoadingPause(bool on);
    // Recording: stores the text; playing: replaces it with the recorded one.
    void DemoSyncString(std::string& text);
    // Developer keys of the engine; the developer tools install their handler.
    virtual bool DebugKeyDown(int key);
    void SetDebugKeyHandler(std::function<bool(int key)> handler) { mDebugKeyHandler = std::move(handler); }
    bool DebugKeysOn() const { return mDebugKeys; }
    // The developer aids' state (overlay, wireframe, overlay image and font); lives and dies with
    // this object, so a later application starts clean.
    DevState& GetDevState() { return *mDevState; }

    // ---- Frame statistics and the frame's developer drawing
    // Before every drawing pass, refresh (when set) runs; after the widget tree is drawn, draw
    // (when set) draws into the screen image on every frame that is presented. The developer
    // overlay is drawn through these.
    void SetFrameOverlay(std::function<void()> refresh, std::function<void(Graphics& g)> draw);
    // The last drawing pass's 3D work and the maxima of the current window of 100 passes.
    const RenderStatistics& GetFrameStatistics() const { return mFrameStats; }
    const RenderStatistics& GetFrameMaxima() const { return mFrameMaxima; }
    // Adds video decoding time (the video images report it as they decode, in the update steps);
    // it counts for the next drawing pass.
    void AddVideoTime(double milliseconds);
    // The lines Start writes when the loop ends ("Seconds       = ...\r\n" and the rest).
    std::string RunStatistics(double seconds) const;
    int GetDrawTime() const { return mDrawTime; }
    int GetLastPresentDuration() const { return mLastPresentDuration; }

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
    // Draws and presents a frame when one is wanted (see FrameWanted); true when one was presented.
    virtual bool DrawDirtyStuff();
    virtual void Redraw();
    // Whether the next drawing pass may show something new. A picture that stands still (the
    // last frame showed what the one before did) is drawn again only when something changed it:
    // a widget marked itself dirty, input came, the drawn cursor moved or changed, a demo plays
    // or the developer overlay is on. Every animation marks what it changes: one that did not
    // would show its change only with the next one somebody marked.
    bool FrameWanted() const;
    // How much longer than up to its next step the variable-step loop may sleep after a step
    // that had nothing to draw: until the next change an animation announced (UpdateWithin),
    // at most kIdleLimitMs (the bound on how late a timer nobody announced is served); 0 when a
    // frame is wanted, the last pass drew one, a demo plays or idle sleeping is off. Input and a
    // stop signal end the sleep at once; the step after it runs with the whole time slept.
    DWORD IdleSleep() const;
    static constexpr DWORD kIdleLimitMs = 250;
    // Idle sleeping is on by default, except under the virtual clock, where scripts and tests
    // count steps; a test turns it on to see it.
    void SetIdleSleep(bool on) { mIdleSleep = on ? 1 : 0; }
    // Sleeps until the next step is due; input that arrives meanwhile ends the sleep (it is
    // taken at once), and so does a stop asked for by a signal. Under the virtual clock the
    // sleep moves the clock on by the whole time.
    void SleepUntilStep(DWORD milliseconds);
    virtual void DeleteWidgetLater(Widget* widget);
    void ProcessSafeDeleteList();
    // Resets the time base (after a modal stall).
    void ResetTimeBase();
    // The last switch of screen mode (or a modal report standing in for one): the loop does not
    // count the time before it as game time.
    DWORD LastModeSwitch() const { return mLastModeSwitch; }
    void SetLastModeSwitch(DWORD when) { mLastModeSwitch = when; }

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
    // True for the characters whose Alt form is swallowed without a beep (Enter, "r", "R").
    virtual bool SwallowsAltKey(int character);
    // One WM_TIMER of the main window: URL-open timing and the mouse entering or leaving.
    void TimerTick();

    // ---- Sound
    virtual double GetMusicVolume() { return mMusicVolume; }
    virtual double GetSfxVolume() { return mSfxVolume; }
    virtual bool IsMuted() { return mMuteCount > 0; }
    virtual void SetMusicVolume(double volume);
    virtual void SetSfxVolume(double volume);
    virtual void Mute(bool automatic);
    virtual void Unmute(bool automatic);
    // The demo key "S": a volume that is not 0 is kept and set to 0, one that is 0 gets the kept
    // value back; the music and the sound effects each on their own.
    void ToggleVolumes();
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
    // The highest numbered demo (prefix + N + ".dmo") in the application data folder (the working
    // directory while none is set), 0 when none; deletes the lowest one first when asked and
    // keep - 1 is below their count.
    static int NextDemoNumber(const std::string& prefix, int keep, bool deleteOldest);
    // A relative path prefixed with the application data folder; other paths as they are.
    static std::string InAppDataFolder(const std::string& path);

    // ---- Cursors
    void SetCursor(int kind) override;
    int GetCursor() const override { return mCursorKind; }
    void EnableCustomCursorImage(bool on);
    // An image per kind (0..12); other kinds are ignored.
    void SetCursorImageAvailable(int kind, bool available);
    // The kind's image (0..12; other kinds are ignored) becomes a cursor drawer of the 3D
    // interface, its centre on the mouse position; an empty image removes it.
    void SetCursorImage(int kind, const boost::shared_ptr<Image>& image);
    // The same with the image's pixel (hotX, hotY) on the mouse position, where a click lands.
    void SetCursorImage(int kind, const boost::shared_ptr<Image>& image, int hotX, int hotY);
    // The cursor thread: hands the logical mouse position to the 3D interface when it moves,
    // looking every 10 ms while a demo plays or another source is set, and otherwise waiting for
    // the platform's pointer to move. Started once by Start, except headless, where each drawn
    // frame moves the cursor instead (frames on the virtual clock must not depend on real
    // time); Shutdown waits for it.
    void StartCursorThread();
    void StopCursorThread();
    bool CursorThreadRunning() const { return mCursorThreadRunning.load(); }
    // How many times the cursor thread has looked at the position since it started.
    int CursorThreadLooks() const { return mCursorThreadLooks.load(); }
    // Where the cursor thread reads the mouse; the default asks the platform for the cursor
    // position in the main window's client area and maps it to logical coordinates.
    void SetCursorPositionSource(CursorPositionSource source);
    // The system cursor handles made for kinds 1 (hand) and 2 (dragging).
    HCURSOR GetHandCursor() const { return mHandCursor; }
    HCURSOR GetDraggingCursor() const { return mDraggingCursor; }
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
    // Keeps the earliest time asked for since the current update step began.
    void UpdateWithin(int milliseconds) override;
    int GetWidth() const override { return mWidth; }
    int GetHeight() const override { return mHeight; }
    bool IsMinimized() const override { return mMinimized; }
    bool IsWireframe() const override;
    bool StretchToWindow() const override { return mStretchToWindow; }
    int TakeDrawPassCount() override;
    void WriteRegistryString(const std::string& name, const std::string& value) override;

    // ---- Live memory images, guarded by the 3D interface's lock
    void AddMemoryImage(MemoryImage* image) override;
    void RemoveMemoryImage(MemoryImage* image) override;
    void FreeImageTextures(MemoryImage* image) override;
    std::size_t MemoryImageCount() const { return mImages.size(); }
    const std::set<MemoryImage*>& GetMemoryImages() const { return mImages; }  // under the 3D lock

    // ---- The sound helpers' host
    SoundManager* sound_manager() override { return mSoundManager.get(); }
    MusicInterface* music_interface() override { return mMusicInterface.get(); }
    void set_sfx_volume(double volume) override { SetSfxVolume(volume); }
    void set_music_volume(double volume) override { SetMusicVolume(volume); }
    // The resource registry (the maker's group manager in the application layer).
    ostra::resources::ResourceManager* resource_registry() override { return GetResourceRegistry(); }

    // ---- Volumes through the sound manager
    virtual void PlaySample(int id, int pan);
    virtual void PlaySample(int id);

    WidgetManager* GetWidgetManager() const { return mWidgetManager.get(); }
    D3DInterface* GetD3DInterface() const { return mD3D.get(); }
    SoundManager* GetSoundManager() const { return mSoundManager.get(); }
    MusicInterface* GetMusicInterface() const { return mMusicInterface.get(); }
    int GetRealWidth() const { return mSavedWidth > 0 ? mSavedWidth : mWidth; }
    int GetRealHeight() const { return mSavedHeight > 0 ? mSavedHeight : mHeight; }
    bool IsWideAspect() const;
    POINT GetScreenOffset() const { return POINT{mScreenOffsetX, mScreenOffsetY}; }
    bool UsesCaret() override { return mTabletPC; }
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
    // A client area of another shape than the game's (full screen, a maximised window) shows the
    // game in its own shape with black bars, as a scaled window does, unless this is set.
    bool mStretchToWindow = false;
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
    // The program generator's state when the loading pause began.
    uint32_t mLoadingRandState = 0;
    bool mActive = true;
    bool mMinimized = false;
    bool mHasFocus = true;
    bool mHidden = false;
    bool mMouseInWindow = false;
    bool mPopupActive = false;
    bool mQuittingByClose = false;
    bool mCommandLineParsed = false;
    bool mAllowMonitorPowerOff = true;
    bool mMaximizeBox = false;
    bool mTabletPC = false;
    // The letterbox window size (both positive and letterbox on: the logical area is centred in
    // a window of this size).
    int mLetterboxWidth = 0;
    int mLetterboxHeight = 0;
    bool mLetterbox = false;
    int mScreenOffsetX = 0;
    int mScreenOffsetY = 0;
    // The volumes the demo key "S" set to 0 (0 when none is kept); shutting down during playback
    // gives them back, so the stored settings keep the player's volumes.
    double mSavedMusicVolume = 0;
    double mSavedSfxVolume = 0;
    // The length of the current variable step came from the demo (command 23).
    bool mStepLengthReplayed = false;
    int mFrameTime = 10;
    int mCurrentStep = 0;
    int mRefreshRate = 100;
    int mStepMode = 0;
    double mSpeed = 1.0;
    uint32_t mRandSeed = 0;
    // Demo playback: run to this update count, run to the end, advance one step and draw.
    int mJumpTarget = 0;
    bool mFastForward = false;
    bool mSingleStep = false;
    bool mDemoPaused = false;
    std::string mDemoPrefix = "larkapp";
    std::string mDemoFileName;

protected:
    friend class AppHostAdapters;
    bool Playing() const { return mPlaying && !mLoadingPause; }
    bool Recording() const { return mRecording && !mLoadingPause; }
    void AccumulateTime();
    bool RegistryKeyPath(const std::string& name, std::string* key, std::string* value) const;
    // Logs a kept value of the name that is not the 4-byte number the settings read (another type
    // or size, left by damage), naming the registry's file: the setting then keeps its default.
    // Nothing when the value is not kept or a demo plays.
    void ReportUnreadableRegistryValue(const std::string& name);
    // What a resource manager asks of the application for its sounds (ids, files, volume and
    // pan); a derived application hands it to the resource manager it installs.
    ResourceSoundHost* GetResourceSoundHost() const;

    std::unique_ptr<WidgetManager> mWidgetManager;
    std::unique_ptr<D3DInterface> mD3D;
    std::unique_ptr<SoundManager> mSoundManager;
    std::unique_ptr<MusicInterface> mMusicInterface;
    std::unique_ptr<ostra::resources::ResourceManager> mResourceRegistry;
    std::unique_ptr<ResourceManager> mResourceManager;
    std::unique_ptr<DemoHooks> mDemo;
    // The hooks of other libraries this object fills (fonts, crash reports, HTTP demos, resource
    // sounds), installed by the constructor and removed by the destructor.
    std::unique_ptr<AppHostAdapters> mHosts;
    std::function<bool(int key)> mDebugKeyHandler;
    std::unique_ptr<DevState> mDevState;
    std::function<void()> mOverlayRefresh;
    std::function<void(Graphics& g)> mOverlayDraw;
    RenderStatistics mFrameStats;
    RenderStatistics mFrameMaxima;
    double mFrameVideoTime = 0;
    int mMaximaCountdown = 100;
    int mDrawTime = 0;
    int mLastPresentDuration = 0;
    std::map<int, Dialog*> mDialogMap;
    std::list<Dialog*> mDialogList;
    std::thread::id mMainThreadId;
    DWORD mMainThreadNumber = 0;
    std::atomic<HWND> mCursorWindow{nullptr};
    std::atomic<bool> mShuttingDownAtomic{false};
    std::atomic<bool> mDemoPlayingAtomic{false};
    std::atomic<int> mMapSource[4] = {};
    std::atomic<int> mClientOriginX{0};
    std::atomic<int> mClientOriginY{0};
    void NoteClientOrigin();
    std::atomic<int> mMapDest[4] = {};
    DWORD mConstructionTick = 0;
    std::thread mCursorThread;
    std::atomic<bool> mCursorThreadRunning{false};
    std::atomic<bool> mCursorThreadStop{false};
    CursorPositionSource mCursorPositionSource;
    // The default source is installed (the platform's pointer, whose moves can be waited for).
    std::atomic<bool> mCursorSourceIsPointer{false};
    std::atomic<int> mCursorThreadLooks{0};
    // Makes the cursor thread look at the position again (its source's mapping changed, or it
    // must stop).
    void WakeCursorThread();
    // The cursor position the 3D interface was last given (-1, -1 before the first).
    std::atomic<int> mDrawnCursorX{-1};
    std::atomic<int> mDrawnCursorY{-1};
    // Hands the mouse position (the recorded one while a demo plays) to the 3D interface when
    // it moved; false when the position is unknown.
    bool MoveDrawnCursor();
    // The default position source (the platform's cursor in the main window) unless one is set.
    void InstallCursorPositionSource();
    std::shared_ptr<BaseCursorDrawer> mCursorDrawers[13];
    HCURSOR mHandCursor = nullptr;
    HCURSOR mDraggingCursor = nullptr;
    bool mWindowedRefused = false;
    bool mModeToggleRefused = false;
    bool mDebugKeys = false;
    bool mUrlOpenPending = false;
    bool mShutDownAfterUrl = false;
    std::string mUrl;
    DWORD mUrlOpenTime = 0;
    DWORD mTimerRunStart = 0;
    DWORD mLastModeSwitch = 0;
    bool mScreenSaverLogStarted = false;
    bool mShutdownDone = false;
    bool mFastForwardMuted = false;
    DWORD mLastFastForwardDraw = 0;
    // Demo fast forward inside Process: steps without drawing, sounds muted.
    bool FastForward(float fraction);
    // Screensaver mode: the filter in front of the window procedure; true when it answered.
    bool ScreenSaverFilter(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* answer);
    void DispatchDeferred(const DeferredMessage& message);
    void DispatchMouse(UINT message, int x, int y);
    bool mScreenSaverClosing = false;
    bool mScreenSaverCursorNoted = false;
    int mScreenSaverMoves = 0;
    POINT mScreenSaverCursor{};
    DWORD mLastMonitorPower = 0;
    void MountMainPak();
    void CreateAppCursors();
    void DestroyAppCursors();
    void ClearCursorImages();
    HCURSOR SystemCursorOfKind(int kind) const;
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
    bool mRunBegun = false;          // BeginRun: the start is over, the end writes the settings
    bool mDemoDiscarded = false;     // DiscardDemo: the end writes no demo
    bool mAppDataFolderSet = false;  // Init set the application data folder (cleared again at the end)
    bool mWindowDisabled = false;
    bool mCtrlDown = false;
    bool mAltDown = false;
    bool mDrawing = false;
    bool mUpdatePending = true;
    bool mLastDrawSkipped = false;
    bool mVSyncRefused = false;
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
    bool mFrameStill = false;         // the last frame presented showed the same picture as the one before
    int mIdleSleep = -1;              // 1 on, 0 off, -1 on unless the virtual clock runs
    bool mHasUpdateDeadline = false;  // an animation asked for an update by mUpdateDeadline
    DWORD mUpdateDeadline = 0;
    bool mInputSinceDraw = false;  // window input was handled since the last frame
    int mPresentedCursorX = -1;    // where the drawn cursor was in the last frame
    int mPresentedCursorY = -1;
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
