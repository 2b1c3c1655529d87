// The application's demo hooks over Lark::Demo.
#include "engine/app/AppDemo.h"

#include "base/util/TextPrompt.h"
#include "engine/app/Demo.h"
#include "engine/app/LarkAppBase.h"
#include "engine/media/SoundManager.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/driver_choice.h"
#include "platform/messagebox.h"
#include "platform/registry.h"
#include "platform/time.h"
#include "platform/window.h"

#include <cstdio>
#include <cstring>

namespace Lark {

namespace {

// Ties the application to Lark::Demo, which keeps the recorded events. One object serves both
// sides: the application calls it as DemoHooks to record or play, and the Demo calls it as
// DemoHost to ask for application state and to hand back events through Replay. While recording,
// calls go through Recorder(), which starts the recording when first needed. While playing, each
// step may be followed by a run ahead, which executes updates without drawing until a jump target
// or the demo's end. The run-ahead flags, the Demo's jump settings and the application's mPlaying
// and mSpeed are shared by these paths, so they must change together.
std::vector<std::string> ProcessArguments() {
    std::vector<std::string> arguments;
    std::FILE* f = std::fopen("/proc/self/cmdline", "rb");
    if (!f)
        return arguments;
    std::string arg;
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        // Each argument ends in a zero byte, so an empty argument is kept as an empty string.
        if (c == 0) {
            arguments.push_back(arg);
            arg.clear();
        } else {
            arg += static_cast<char>(c);
        }
    }
    // Keeps a last argument that has no zero byte after it.
    if (!arg.empty())
        arguments.push_back(arg);
    std::fclose(f);
    return arguments;
}

// Refers to the application without owning it, so the application must outlive this object. The
// Demo is a member and ends with it.
class AppDemoHooks : public DemoHooks, public DemoHost {
public:
    // mApp is declared before mDemo, so it is already bound when the Demo receives this object as
    // its host.
    explicit AppDemoHooks(LarkAppBase& app) : mApp(app), mDemo(this) {
        mTypedText = RecordingAskedFor(ProcessArguments());
    }

    Demo& GetDemo() { return mDemo; }
    LarkAppBase& App() { return mApp; }

    // ---- DemoHost
    int DemoUpdateCount() override { return mApp.GetUpdateCount(); }
    bool DemoSuspended() override { return mApp.mLoadingPause; }
    bool DemoShuttingDown() override { return mApp.IsShuttingDown(); }
    bool DemoQuittingByClose() override { return mApp.mQuittingByClose; }
    void DemoRemapMouse(int& x, int& y) override {
        if (WidgetManager* wm = mApp.GetWidgetManager())
            wm->RemapMousePosition(&x, &y);
    }
    void Replay(const DemoEvent& e) override;

    // ---- DemoHooks: files
    bool LoadDemoFile(std::string& error) override {
        if (!mDemo.Load(mApp.mDemoFileName, LarkAppBase::GetProductVersion(), error))
            return false;
        // Replayed input leads to the same run only with the same random numbers, so the recorded
        // seed replaces the application's. A failed load leaves mRandSeed as it was.
        mApp.mRandSeed = mDemo.Seed();
        return true;
    }
    void SaveDemoFile() override {
        // Asks mDemo directly, because Recorder() would start a recording here. A run that
        // recorded nothing writes no file.
        if (!mDemo.RecordingOn())
            return;
        // The seed is taken at saving time, so mRandSeed must still hold the value the run began
        // with.
        mDemo.SetSeed(mApp.mRandSeed);
        mDemo.Save(mApp.mDemoFileName, LarkAppBase::GetProductVersion());
    }
    void ReadStartScreenMode() override {
        int number = -1;
        // Steps only when the next command is the screen mode; another command is left for normal
        // playback.
        if (mDemo.PrepareNextDemoCommand(number) && number == kDemoScreenMode)
            mDemo.PlaybackStep();
    }

    // ---- DemoHooks: recording
    void RecordMessage(const DeferredMessage& m) override {
        Recorder().RecordMessage(m.message, m.wParam, m.lParam);
    }
    void RecordUpdateStep() override { Recorder().RecordUpdateStep(); }
    void RecordVariableStep(int milliseconds) override { Recorder().SyncStepLength(milliseconds); }
    void RecordMouseInWindow(bool inside) override { Recorder().RecordMouseInWindow(inside); }
    void RecordScreenMode() override {
        // These nine fields are the ones Replay copies back for DemoEvent::ScreenMode; a field
        // added on one side is needed on the other.
        DemoScreenMode mode;
        mode.windowed = mApp.IsWindowed();
        mode.refreshRate = mApp.mRefreshRate;
        mode.savedWidth = mApp.mSavedWidth;
        mode.savedHeight = mApp.mSavedHeight;
        mode.width = mApp.mWidth;
        mode.height = mApp.mHeight;
        mode.offsetX = mApp.mScreenOffsetX;
        mode.offsetY = mApp.mScreenOffsetY;
        mode.letterbox = mApp.mLetterbox;
        Recorder().RecordScreenMode(mode);
    }
    void RecordDebugKeysToggled() override { Recorder().RecordFiller(); }
    void RecordRegistryRead(bool found, DWORD type, const void* data, DWORD length) override {
        // SyncRegistryRead serves both directions and fills the buffer in playback, hence the
        // local copies and the cast. The length goes in both as the data's size and as its
        // capacity.
        DWORD t = type, n = length;
        Recorder().SyncRegistryRead(found, t, const_cast<void*>(data), n, length);
    }
    void RecordRegistryWrite(bool succeeded) override { Recorder().SyncRegistryWrite(succeeded); }

    // ---- DemoHooks: playback
    void PlaybackStep() override {
        // EndWhenDone comes last because either the step or the run ahead may use up the demo.
        mDemo.PlaybackStep();
        RunAhead();
        EndWhenDone();
    }
    bool UpdateMustWait() override {
        // The answer is taken before EndWhenDone, which may end playback and change the state it
        // depends on.
        const bool wait = !mDemo.UpdateAllowed();
        EndWhenDone();
        return wait;
    }
    bool PlayVariableStep(int& milliseconds) override { return mDemo.PlayStepLength(milliseconds); }
    bool PlayRegistryRead(DWORD* type, void* data, DWORD* length) override {
        bool found = false;
        DWORD t = 0, n = 0;
        // Follows the registry call's convention: *length is the buffer's capacity on entry and
        // the data's size on return. A null length means a capacity of 0.
        const DWORD capacity = length ? *length : 0;
        mDemo.SyncRegistryRead(found, t, data, n, capacity);
        if (type)
            *type = t;
        if (length)
            *length = n;
        return found;
    }
    bool PlayRegistryWrite() override {
        bool succeeded = false;
        mDemo.SyncRegistryWrite(succeeded);
        return succeeded;
    }
    void PlaybackKey(wchar_t character) override;
    void DemoMousePosition(int& x, int& y) const override {
        x = mDemo.MouseX();
        y = mDemo.MouseY();
    }
    std::map<std::string, std::string>& DemoValues() override { return mDemo.Values(); }

    // ---- DemoHooks: both. The application syncs only the clipboard's text through this.
    void SyncString(std::string& text) override {
        // Only the recording branch may go through Recorder(), since that can start a recording.
        if (mApp.IsRecordingDemo())
            Recorder().SyncClipboard(text);
        else
            mDemo.SyncClipboard(text);
    }
    Buffer& DemoBuffer() override { return mDemo.DemoBuffer(); }
    bool PrepareNextDemoCommand(int& longCommandNumber) override {
        return mDemo.PrepareNextDemoCommand(longCommandNumber);
    }
    void ConsumeDemoCommand() override { mDemo.ConsumeDemoCommand(); }
    void WriteDemoTiming() override { Recorder().WriteDemoTiming(); }

    void ShowJumpToTime();
    void ShowMarkerList();

private:
    // Headless, the recorded mouse is the system's mouse too: what reads the system's cursor
    // position (the game's particle cursor, hover checks) then sees what it saw while recording.
    // A real mouse stays the player's; the cursor thread draws the recorded one over it.
    void MoveSystemMouse(int x, int y);
    // The recorder, started at its first use: the application decides when it records.
    Demo& Recorder() {
        // Does nothing once a recording runs, and never starts one over a demo that is playing.
        if (!mDemo.RecordingOn() && !mDemo.PlayingOn())
            mDemo.StartRecording(mTypedText);
        return mDemo;
    }
    // Playback ran out: the run goes on live (and a run ahead that was under way ends).
    void EndWhenDone() {
        // mPlaying is cleared first, so this acts once per playback. When called from within
        // RunAhead's loop, the cleanup is left to RunAhead, which sees that playing stopped and
        // calls EndRunAhead itself.
        if (mApp.mPlaying && !mDemo.PlayingOn()) {
            mApp.mPlaying = false;
            if (!mRunningAhead)
                EndRunAhead(mDemo.SingleStep());
        }
    }
    // Runs update steps without drawing (sounds muted) up to the jump target or, for fast
    // forward, to the end of the demo. It draws once a second and then leaves the rest to the
    // following passes of the main loop, which take the window's messages in between; a single
    // step draws at once.
    void RunAhead();
    // Unmutes and stops the sounds of a finished run ahead and forgets the jump.
    void EndRunAhead(bool single);
    // Falls back to 10 ms when no frame time is set, so conversions between time and frames never
    // get 0 or less.
    int FrameTimeMs() const { return mApp.mFrameTime > 0 ? mApp.mFrameTime : 10; }
    // The registry's "DemoJumpTime" text, read and written past the demo.
    std::string ReadJumpTime();
    void WriteJumpTime(const std::string& text);

    LarkAppBase& mApp;
    Demo mDemo;
    bool mTypedText = false;
    bool mRunningAhead = false;   // RunAhead is on the stack
    bool mAheadUnderway = false;  // a run ahead began and has not ended yet
    // Whether this run ahead muted the application; EndRunAhead unmutes only then, which keeps the
    // two calls paired.
    bool mAheadMuted = false;
    // timeGetTime() of the last draw, or of the run ahead's start. It outlives one RunAhead call,
    // so the one-second spacing carries over between passes.
    DWORD mLastAheadDraw = 0;
    double mSpeedBeforePause = 1.0;
};

void AppDemoHooks::MoveSystemMouse(int x, int y) {
    if (platform::chosen_backend() != platform::Backend::headless)
        return;
    // The headless window's client area is the logical screen.
    POINT p{x, y};
    // Without a window the point is used unconverted.
    if (HWND window = mApp.GetWindow())
        ClientToScreen(window, &p);
    SetCursorPos(p.x, p.y);
}

void AppDemoHooks::Replay(const DemoEvent& e) {
    WidgetManager* wm = mApp.GetWidgetManager();
    // Without a widget manager the whole event is dropped, even kinds that touch only the
    // application.
    if (!wm)
        return;
    switch (e.kind) {
        case DemoEvent::MouseMove:
            // The system cursor moves first, so a handler that reads it during wm->MouseMove sees
            // the new position. The button events keep the same order.
            MoveSystemMouse(e.x, e.y);
            wm->MouseMove(e.x, e.y);
            break;
        case DemoEvent::MouseDown:
            MoveSystemMouse(e.x, e.y);
            wm->MouseDown(e.x, e.y, e.value);
            break;
        case DemoEvent::MouseUp:
            MoveSystemMouse(e.x, e.y);
            wm->MouseUp(e.x, e.y, e.value);
            break;
        case DemoEvent::Activate:
            mApp.mActive = e.value != 0;
            mApp.UpdateFocusState();
            // A full-screen picture is redrawn whole when the application becomes active again.
            if (mApp.mActive && !mApp.IsWindowed())
                wm->MarkAllDirty();
            // Losing activation while a URL is being opened completes that request, with an empty
            // string as its text.
            if (!mApp.mActive && mApp.UrlOpenPending())
                mApp.OnUrlOpened(std::string());
            break;
        case DemoEvent::Minimized:
            // Acts only on a real change: a repeated event with the same value would otherwise
            // mute or unmute a second time.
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
            // Ctrl+Alt+Enter toggles the letterbox. The test relies on the Ctrl and Alt presses
            // having been replayed to the widget manager earlier, and the flag flips before the
            // mode switch so that the switch sees the new value. Enter still reaches the widgets
            // afterwards.
            if (e.value == VK_RETURN && wm->IsKeyDown(VK_CONTROL) && wm->IsKeyDown(VK_MENU)) {
                mApp.mLetterbox = !mApp.mLetterbox;
                mApp.SwitchScreenMode(mApp.mWindowedRequested, true, true);
            }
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
            // The flag is set before EnforceCursor so that the cursor is chosen for the new state.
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
            // Copies the recorded values only; no mode switch is requested here.
            mApp.mIsWindowed = e.mode.windowed;
            mApp.mRefreshRate = e.mode.refreshRate;
            mApp.mSavedWidth = e.mode.savedWidth;
            mApp.mSavedHeight = e.mode.savedHeight;
            mApp.mWidth = e.mode.width;
            mApp.mHeight = e.mode.height;
            mApp.mScreenOffsetX = e.mode.offsetX;
            mApp.mScreenOffsetY = e.mode.offsetY;
            mApp.mLetterbox = e.mode.letterbox;
            break;
        case DemoEvent::MouseHover:
            wm->MouseHover(e.x, e.y);
            break;
        case DemoEvent::MouseLeaveWindow:
            wm->MouseLeftWindow();
            break;
        case DemoEvent::StepLength:
            mApp.mCurrentStep = e.value;
            // Marks mCurrentStep as coming from the demo.
            mApp.mStepLengthReplayed = true;
            break;
    }
}

void AppDemoHooks::RunAhead() {
    // An update run by the loop below may lead back here; such a nested call returns at once.
    if (mRunningAhead)
        return;
    const bool single = mDemo.SingleStep();
    // With no jump asked for, the target is -1 and this ends at once. At update 500, a target of
    // 800 runs on, while 500 or an earlier one is dropped.
    if (!mDemo.PlayingOn() || (!mDemo.FastForward() && mDemo.JumpTarget() <= mApp.GetUpdateCount())) {
        EndRunAhead(single);
        return;
    }
    mRunningAhead = true;
    // True only on the first pass. Passes resumed after a draw skip this, so the mute is not
    // applied twice. A single step keeps its sound.
    if (!mAheadUnderway) {
        mAheadUnderway = true;
        mAheadMuted = !single;
        if (mAheadMuted)
            mApp.Mute(true);
        mLastAheadDraw = timeGetTime();
    }
    // Every pass replays a command or runs a step; the guard only stops a run that diverged.
    for (long long guard = 0; guard < (1LL << 31) && mDemo.PlayingOn() && !mApp.IsShuttingDown(); ++guard) {
        // Tested before the next command is replayed, so a jump to 800 stops with the count at 800
        // and later commands untouched.
        if (!mDemo.FastForward() && mApp.GetUpdateCount() >= mDemo.JumpTarget())
            break;
        mDemo.PlaybackStep();
        // The replayed command may have been the last one or a close; no update may follow it.
        if (!mDemo.PlayingOn() || mApp.IsShuttingDown())
            break;
        // DoUpdateFrames stands first in the condition, so it runs on every pass. The unsigned
        // difference stays right when the millisecond counter wraps.
        if (mApp.DoUpdateFrames() && !single && timeGetTime() - mLastAheadDraw >= 1000) {
            mApp.DrawDirtyStuff();
            mLastAheadDraw = timeGetTime();
            // Back to the main loop after each draw: its next pass takes the window's messages
            // (a close, a playback key) and then runs on from here.
            mApp.ResetTimeBase();
            // Must be cleared before returning, or the next call would take itself for a nested
            // one. mAheadUnderway, the mute and the target stay set, which is how that call knows
            // to go on.
            mRunningAhead = false;
            return;
        }
    }
    mRunningAhead = false;
    EndRunAhead(single);
}

// May be called with no run ahead under way; then it only clears the settings.
void AppDemoHooks::EndRunAhead(bool single) {
    if (mAheadUnderway) {
        // The loop never draws for a single step, so its result is shown here.
        if (single)
            mApp.DrawDirtyStuff();
        if (mAheadMuted) {
            mApp.Unmute(true);
            // Sounds started while muted may still be playing and would become audible after the
            // unmute.
            if (SoundManager* sounds = mApp.GetSoundManager())
                sounds->StopAllSounds();
        }
        // Keeps the main loop from treating the time spent running ahead as time it has to catch
        // up.
        mApp.ResetTimeBase();
    }
    mAheadUnderway = false;
    mAheadMuted = false;
    // Cleared in every case, so a target already passed cannot linger and act later.
    mDemo.SetJumpTarget(-1);
    mDemo.SetFastForward(false);
    mDemo.SetSingleStep(false);
}

void AppDemoHooks::PlaybackKey(wchar_t character) {
    // Read before the Demo handles the key, since handling it may change the paused state.
    const bool wasPaused = mDemo.Paused();
    switch (mDemo.PlaybackKey(character, mApp.mSpeed, FrameTimeMs())) {
        case DemoKeyAction::None:
        case DemoKeyAction::Handled:
            break;
        case DemoKeyAction::ResetTimeBase:
            // A speed of 0 holds the loop; the speed before the pause comes back with it.
            if (!wasPaused) {
                // With speed 2.0, pausing stores 2.0 and sets 0, and resuming restores 2.0. A
                // speed already at 0 is stored as 1.0, so resuming cannot leave the loop held.
                mSpeedBeforePause = mApp.mSpeed > 0 ? mApp.mSpeed : 1.0;
                mApp.mSpeed = 0;
            } else {
                mApp.mSpeed = mSpeedBeforePause;
            }
            mApp.ResetTimeBase();
            break;
        case DemoKeyAction::ToggleMute:
            mApp.ToggleVolumes();
            break;
        case DemoKeyAction::JumpToTime:
            ShowJumpToTime();
            break;
        case DemoKeyAction::MarkerList:
            ShowMarkerList();
            break;
    }
}

std::string AppDemoHooks::ReadJumpTime() {
    // Without a registry key name nothing is kept between runs and the prompt opens empty.
    if (mApp.mRegKey.empty())
        return {};
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, ("SOFTWARE\\" + mApp.mRegKey).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return {};
    char text[512] = {};
    // One byte less than the zero-filled buffer, so the text stays terminated even if the stored
    // value has no zero at its end.
    DWORD type = 0, length = sizeof text - 1;
    const bool ok = RegQueryValueExA(key, "DemoJumpTime", nullptr, &type, reinterpret_cast<BYTE*>(text),
                                     &length) == ERROR_SUCCESS &&
                    type == REG_SZ;
    RegCloseKey(key);
    // The stored length normally counts the terminating zero, which strnlen leaves out: "0:1:30"
    // is stored as 7 bytes and read back as 6 characters. A missing value or another type gives an
    // empty string.
    return ok ? std::string(text, strnlen(text, std::min<DWORD>(length, sizeof text - 1))) : std::string();
}

void AppDemoHooks::WriteJumpTime(const std::string& text) {
    if (mApp.mRegKey.empty())
        return;
    HKEY key = nullptr;
    // Creates the key when it does not exist yet, so the first accepted time can be kept too.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, ("SOFTWARE\\" + mApp.mRegKey).c_str(), 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    // The size includes the terminating zero, as REG_SZ data requires.
    RegSetValueExA(key, "DemoJumpTime", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
}

void AppDemoHooks::ShowJumpToTime() {
    // The prompt opens on the time kept in "DemoJumpTime" (h:m:s before the end of the demo).
    std::string time = ReadJumpTime();
    TextPromptOptions prompt;
    prompt.caption = "Jump To Time";
    prompt.message = "Time before the end of the demo (h:m:s):";
    prompt.accept = TextPromptOptions::TimeCharacters;
    prompt.width = 300;
    // The prompt must stand between these two calls, and AfterSystemPopup runs on cancel as well.
    mApp.BeforeSystemPopup();
    const bool accepted = RunTextPrompt(prompt, time);
    mApp.AfterSystemPopup();
    if (accepted) {
        // Only an accepted time is stored; cancelling keeps the previous one and sets no jump.
        WriteJumpTime(time);
        // This only sets the target. The running itself happens in RunAhead, after the next
        // playback step.
        mDemo.SetJumpTarget(mDemo.JumpTargetForTime(Demo::ParseJumpTime(time), FrameTimeMs()));
    }
    // Time spent in the dialog must not count as time to catch up, whether it was accepted or not.
    mApp.ResetTimeBase();
}

void AppDemoHooks::ShowMarkerList() {
    // One question per marker ahead: Yes jumps to it, No offers the next, Cancel closes.
    for (const DemoMarkerItem& item : mDemo.MarkerItems(FrameTimeMs())) {
        const int answer = mApp.ShowMessageBox("Jump to " + item.text + "?", "Marker List", MB_YESNOCANCEL);
        if (answer == IDYES) {
            mDemo.SetJumpTarget(static_cast<int>(item.frame));
            break;
        }
        // An answer other than Yes or No ends the list, so a box that fails to open does not lead
        // to one for every marker.
        if (answer != IDNO)
            break;
    }
    mApp.ResetTimeBase();
}

}  // namespace

// Compares the name before '=' exactly: "-record" and "-record=x" match, "-recorder" does not. A
// quote in front is dropped, so an argument quoted as a whole, such as "-recnum=5" with its
// quotes, is recognised too.
bool RecordingAskedFor(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        std::string name = argument.substr(0, argument.find('='));
        if (!name.empty() && name.front() == '"')
            name.erase(0, 1);
        if (name == "-record" || name == "-recnum")
            return true;
    }
    return false;
}

// The caller owns the result, which keeps a reference to app and so must not outlive it.
std::unique_ptr<DemoHooks> MakeAppDemoHooks(LarkAppBase& app) {
    return std::make_unique<AppDemoHooks>(app);
}

// Gives null when the application has no hooks or hooks of another class. The Demo belongs to the
// hooks, so the pointer is valid only as long as they are.
Demo* GetAppDemo(LarkAppBase& app) {
    auto* hooks = dynamic_cast<AppDemoHooks*>(app.GetDemoHooks());
    return hooks ? &hooks->GetDemo() : nullptr;
}

}  // namespace Lark
