// The application object's main loop: Start, the update pass, the fixed- and variable-step
// processing, demo fast forward, drawing and presenting frames, and the deferred deletion of
// widgets.
#include "engine/app/LarkAppBase.h"

#include "base/foundation/log.h"
#include "base/foundation/profiler.h"
#include "base/util/Utilities.h"
#include "engine/app/DemoHooks.h"
#include "engine/app/DevState.h"
#include "engine/app/internal.h"
#include "engine/d3d/D3DInterface.h"
#include "engine/d3d/D3dScreenImage.h"
#include "engine/graphics/Graphics.h"
#include "engine/media/MusicInterface.h"
#include "engine/media/SoundManager.h"
#include "engine/widgets/Widget.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/driver_choice.h"
#include "platform/headless.h"
#include "platform/present.h"
#include "platform/signals.h"
#include "platform/threads.h"
#include "platform/time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace Lark {

// Runs the application from the first shown window to the end of the main loop. Each step follows
// mUpdateState: 0 takes messages, 1 runs an update or, with none due, draws or waits, 2 runs the
// fractional part of an update, and 3 sends the next step back to 0. Process spends the time owed
// in mAccumulated in fixed steps, while ProcessUnfixed turns it into one step of variable length.
// DrawDirtyStuff decides whether a frame is presented at all, and widgets queued for deletion are
// freed between these phases.
void LarkAppBase::Start() {
    if (mShuttingDown)
        return;
    BeginRun();
    // The headless backend gets no cursor thread, so DrawDirtyStuff moves the drawn cursor itself
    // there.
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
    // Asks Windows for a timer resolution of 1 ms, which the short waits of the loop depend on;
    // the timeEndPeriod(1) below must match it.
    timeBeginPeriod(1);
    mRunning = true;
    DWORD started = timeGetTime();
    mLastModeSwitch = mLastInput = mLastTimerTick = started;
    MainLoop();
    // The update depth is back at its value from before the loop, so widgets queued inside the
    // loop all qualify for deletion now.
    ProcessSafeDeleteList();
    mRunning = false;
    StopCursorThread();
    std::string statistics = RunStatistics((timeGetTime() - started) / 1000.0);
    // RunStatistics ends its lines with CR LF; the log gets the LF alone.
    statistics.erase(std::remove(statistics.begin(), statistics.end(), '\r'), statistics.end());
    detail::AppLog().record() << statistics << std::flush;
    timeEndPeriod(1);
    AfterMainLoop();
    WriteToRegistry();
}

std::string LarkAppBase::RunStatistics(double seconds) const {
    std::string text;
    char line[64];
    auto add = [&](const char* format, auto value) {
        // A line longer than 63 characters would be cut, and each value must have the type its
        // format names, since snprintf cannot convert it.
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
    // The refresh function runs before the widgets draw, the draw function after them and just
    // before presenting. An empty function turns its half off.
    mOverlayRefresh = std::move(refresh);
    mOverlayDraw = std::move(draw);
}

void LarkAppBase::AddVideoTime(double milliseconds) {
    // The sum grows over several calls until DrawDirtyStuff copies it to the frame's statistics
    // and clears it.
    if (milliseconds > 0)
        mFrameVideoTime += milliseconds;
}

void LarkAppBase::MainLoop() {
    while (!mShuttingDown) {
        // The flag ends one UpdateApp call, not the loop, so it is cleared before each pass.
        mLeaveUpdatePass = false;
        UpdateApp();
    }
}

bool LarkAppBase::UpdateApp() {
    for (;;) {
        // Only the step that runs Process reports an update. In the other step modes this loop
        // therefore goes on until mLeaveUpdatePass is set.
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
    // Marks how deeply steps are nested. A step started from inside another has a higher depth,
    // which keeps its ProcessSafeDeleteList calls away from widgets the outer step queued.
    ++mUpdateDepth;
    // A demo that starts playing moves the cursor itself: the cursor thread goes back to looking
    // every 10 ms.
    if (const bool playing = mDemo && Playing(); mDemoPlayingAtomic.exchange(playing) != playing && playing)
        WakeCursorThread();
    if (mUpdateState == 0) {
        ostra::ProfileScope messages("LarkAppBase::UpdateAppStep.UPDATESTATE_MESSAGES");
        MSG msg;
        // Dispatching mostly just fills mDeferred through the window procedure; the widgets see
        // the messages in ProcessDeferredMessages below.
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
        // The count tells whether an update really ran, which the return value of Process does
        // not.
        int before = mUpdateCount;
        Process(mAllowSleep);
        *updated = mUpdateCount != before;
    } else if (mStepMode == 2) {
        ostra::ProfileScope sleep("LarkAppBase::UpdateAppStep.Sleep");
        // Mode 2 holds the game still: it waits one frame time, asks for messages next and keeps
        // the picture current without any update.
        SleepUntilStep(static_cast<DWORD>(mFrameTime));
        mUpdateState = 3;
        DrawDirtyStuff();
    } else {
        ostra::ProfileScope step("LarkAppBase::UpdateAppStep.DoUpdateFrames");
        // Every mode other than 0 and 2 runs a single update and drops to mode 2, so one request
        // moves the game by one step.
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
    // A last time of 0 means no reading yet, so the first call just sets the base. At speed 2, 16
    // ms add 32 to the time owed. The cap of 1000 ms keeps a long stall from being followed by a
    // long burst of updates.
    if (mLastTime != 0)
        mAccumulated = std::min(mAccumulated + mSpeed * static_cast<DWORD>(now - mLastTime), 1000.0);
    mLastTime = now;
}

void LarkAppBase::ResetTimeBase() {
    // Forgets the time owed, so that a pause such as dragging the window is not caught up
    // afterwards.
    mLastTime = timeGetTime();
    mAccumulated = 0;
}

bool LarkAppBase::Process(bool allowSleep) {
    ostra::ProfileScope scope("LarkAppBase::Process");
    if (mVariableStep)
        return ProcessUnfixed(allowSleep);
    // Paced means that presenting, by waiting for the display, sets the rhythm. Time is then added
    // after the present in DrawDirtyStuff and not below. A skipped draw did no such waiting, so it
    // switches pacing off for the next step.
    bool paced =
        !Playing() && mVSyncUpdates && !mLastDrawSkipped && !mVSyncRefused && (!mIsWindowed || mWaitForVSync);
    double interval;
    float fraction;
    // With a frame time of 10 ms and a refresh rate of 60, the interval is 16.67 ms at speed 1 and
    // the fraction is 1000 / 600 = 1.67 updates per refresh.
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
        // The jump is over. Sounds started by the skipped steps are stopped before unmuting, or
        // they would be heard all at once.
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
        // Limits the updates made without a draw. At speed 1 the limit is 10, so after at most
        // nine of them the step falls through to drawing, even if more time is owed.
        ++mUpdatesSinceDraw;
        if (mUpdatesSinceDraw < static_cast<int>(std::ceil(mSpeed * 10))) {
            // Unpaced, an update needs a full interval of time owed. Paced, the first update after
            // a draw runs at once and a further one needs three quarters of an interval: 16.67 ms
            // gives 12.5, cut to 12.
            bool hasThreshold = !paced || mUpdatePending;
            double threshold = !paced ? interval : std::floor(interval * 0.75);
            if (!hasThreshold || threshold <= mAccumulated) {
                // Checks about once per 1000 ms worth of updates whether pacing holds: a frame
                // time of 10 gives (10 + 999) / 10 = 100 updates. If they took 800 ms or less, the
                // display is not slowing the loop as expected, and three such results in a row
                // turn pacing off. One longer stretch resets the count.
                if (!Playing() && mSpeed == 1.0 && ++mVSyncCheckCount >= (mFrameTime + 999) / mFrameTime) {
                    if (now - mLastVSyncCheck > 800) {
                        mVSyncFailures = 0;
                    } else if (++mVSyncFailures >= 3) {
                        mVSyncRefused = true;
                    }
                    mLastVSyncCheck = now;
                    mVSyncCheckCount = 0;
                }
                // If the demo holds the update back, the state stays at 1 and the fractional part
                // is not run.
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
        // Carries the part of an update that each refresh leaves over. A fraction of 1.67 adds
        // 0.67 each time: the second refresh reaches 1.33, runs one extra update and keeps 0.33.
        mStepRemainder += fraction - 1;
        ProcessSafeDeleteList();
        while (mStepRemainder >= 1) {
            if (mDemo && Playing())
                mDemo->PlaybackStep();
            ++mUpdatesSinceDraw;
            // An extra update the demo refuses stays in the remainder and is tried again later.
            if (!DoUpdateFrames())
                break;
            ProcessSafeDeleteList();
            mStepRemainder -= 1;
        }
        DoUpdateFramesF(fraction);
        ProcessSafeDeleteList();
        // Unpaced, the exact rest is carried on, so late steps do not lower the average rate.
        // Paced, a further 0.2 ms is taken off and the result is held at 0 or above.
        mAccumulated = paced ? std::max(mAccumulated - interval - 0.2, 0.0) : mAccumulated - interval;
        ProcessSafeDeleteList();
        return true;
    }
    mUpdateState = 3;
    mUpdatesSinceDraw = 0;
    // An update has run since the last draw pass, so its result is drawn now; otherwise the step
    // has time to wait.
    if (mUpdatePending) {
        DrawDirtyStuff();
    } else {
        // The wait is cut to whole milliseconds: an interval of 10 with 3.4 owed waits 6.
        int wait = static_cast<int>(interval - mAccumulated);
        if (wait > 0) {
            if (!allowSleep)
                return false;
            ostra::ProfileScope sleep("LarkAppBase::Process.Sleep");
            ++mSleepCount;
            SleepUntilStep(static_cast<DWORD>(wait));
        }
    }
    ProcessSafeDeleteList();
    return true;
}

void LarkAppBase::SleepUntilStep(DWORD milliseconds) {
    // Arriving input does not shorten this sleep, unlike the wait below.
    if (platform::headless::virtual_clock_on()) {
        Sleep(milliseconds);
        return;
    }
    // Timers are left to the next step: the loop's own ticks every step are no reason to wake.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds, QS_ALLINPUT & ~QS_TIMER);
}

bool LarkAppBase::FastForward(float fraction) {
    // A single step through a demo keeps its sound; a longer jump is muted once, and Process
    // unmutes it at the end.
    if (!mFastForwardMuted && !mSingleStep) {
        Mute(true);
        mFastForwardMuted = true;
    }
    // Steps without drawing, one draw a second, until the target is reached.
    while (Playing() && (mUpdateCount < mJumpTarget || mFastForward)) {
        // The time base is renewed for each update, so the real time spent on the jump is not owed
        // when normal playback resumes.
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
        // The demo refused the update. Returning hands control back to the loop instead of
        // spinning here without progress.
        if (mUpdateCount == before)
            return true;
        DWORD now = timeGetTime();
        // Goes on without drawing until a second has passed since the last fast-forward draw. A
        // single step draws at once and uses up its flag.
        if (now - mLastFastForwardDraw < 1000 && !mSingleStep)
            continue;
        mSingleStep = false;
        mLastFastForwardDraw = now;
        DrawDirtyStuff();
        return true;
    }
    // Tells Process that nothing is left to skip, so it continues with a normal step in the same
    // call.
    return false;
}

bool LarkAppBase::ProcessUnfixed(bool allowSleep) {
    AccumulateTime();
    // Set before anything else, so that messages are taken between any two variable steps.
    mUpdateState = 3;
    if (allowSleep && 1000.0 / mRefreshRate > mAccumulated) {
        ostra::ProfileScope sleep("LarkAppBase::ProcessUnfixed.Sleep");
        // The loop waits for its next step (or, with nothing to draw, for the next change an
        // animation announced): input that arrives meanwhile wakes it and is taken at once,
        // before that step, the first one that can show its effect. The wait is rounded up to
        // the clock's whole milliseconds, so that one wait reaches the step (16.7 ms cut to 16
        // would need a second wait of 1 ms, and its own pass, at every frame).
        const DWORD step = static_cast<DWORD>(std::max(1.0, std::ceil(1000.0 / mRefreshRate - mAccumulated)));
        SleepUntilStep(std::max(step, IdleSleep()));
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
        // The step is a whole number of milliseconds and the rest stays owed: 16.7 gives a step of
        // 16 and leaves 0.7.
        mAccumulated -= mCurrentStep;
        bool shiftHeld = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
        // The order matters: a step of 0 ms runs no update, and the shutdown flag is read after
        // the update because the update may set it. While mPlaying is set, holding Shift leaves
        // out the draw, except during mLoadingPause.
        if (!mDemoPaused && mCurrentStep > 0 && DoUpdateFrames() && !mShuttingDown &&
            (!mPlaying || !shiftHeld || mLoadingPause))
            DrawDirtyStuff();
    }
    ProcessSafeDeleteList();
    return true;
}

bool LarkAppBase::DoUpdateFrames() {
    // False means that no update took place; callers then skip the fractional update that belongs
    // to it.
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
    // What animates asks again during this step for the time of its next change.
    mHasUpdateDeadline = false;
    // A minimised window stops the widgets only; the update still counts, and music and sound go
    // on.
    if (!mMinimized && mWidgetManager)
        mWidgetManager->UpdateFrame();
    if (mMusicInterface)
        mMusicInterface->Update();
    if (mSoundManager)
        mSoundManager->Update();
}

void LarkAppBase::DoUpdateFramesF(float fraction) {
    // Fractions exist only with display-paced updates. Otherwise each update covers a whole step
    // already.
    if (mVSyncUpdates && !mMinimized && mWidgetManager)
        mWidgetManager->UpdateFrameFraction(fraction);
}

bool LarkAppBase::FrameWanted() const {
    // A frame can be skipped only after a present that changed nothing on the screen, and with no
    // input, cursor change or playback since.
    if (!mFrameStill || mInputSinceDraw || mCursorImageChanged || Playing())
        return true;
    if ((mWidgetManager && mWidgetManager->IsDirty()) || (mDevState && mDevState->overlayOn))
        return true;
    // Windows moves a system cursor itself; only a drawn one needs a new frame when its position
    // differs from the one last presented.
    if (!mSystemCursorShown &&
        (mDrawnCursorX.load() != mPresentedCursorX || mDrawnCursorY.load() != mPresentedCursorY))
        return true;
    return false;
}

DWORD LarkAppBase::IdleSleep() const {
    // 0 turns the long sleep off and a positive value turns it on. A negative value turns it on
    // except under the virtual clock.
    if (mIdleSleep == 0 || (mIdleSleep < 0 && platform::headless::virtual_clock_on()))
        return 0;
    if (!mLastDrawSkipped || mShuttingDown || FrameWanted())
        return 0;
    if (!mHasUpdateDeadline)
        return kIdleLimitMs;
    // The signed difference stays right when the clock wraps. A deadline already passed gives 0,
    // and the caller then waits for its normal step.
    const int left = static_cast<int>(mUpdateDeadline - timeGetTime());
    return left <= 0 ? 0 : std::min(static_cast<DWORD>(left), kIdleLimitMs);
}

void LarkAppBase::UpdateWithin(int milliseconds) {
    const DWORD when = timeGetTime() + static_cast<DWORD>(std::max(milliseconds, 0));
    // The earliest request wins: 50 ms followed by 20 ms leaves the deadline at 20. The signed
    // comparison also holds across a clock wrap.
    if (!mHasUpdateDeadline || static_cast<int>(when - mUpdateDeadline) < 0)
        mUpdateDeadline = when;
    mHasUpdateDeadline = true;
}

bool LarkAppBase::DrawDirtyStuff() {
    ostra::ProfileScope scope("LarkAppBase::DrawDirtyStuff");
    AlternateRandomScope random;
    // Without the cursor thread (headless) the frame moves the drawn cursor itself.
    if (!mCursorThreadRunning.load())
        MoveDrawnCursor();
    // Clearing mUpdatePending lets Process wait in its next idle step instead of coming back here.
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
    // While this is set, Redraw does nothing, so a widget that asks for it cannot present a
    // half-drawn frame.
    mDrawing = true;
    ++mDrawPasses;
    const DWORD drawStart = timeGetTime();
    bool drawn = mD3D && mD3D->GetScreenImage() && mWidgetManager && mWidgetManager->DrawScreen();
    const DWORD drawTime = timeGetTime() - drawStart;
    if (device && device->in_scene()) {
        ostra::g::d3d::FrameStatistics now = device->statistics();
        // The counters run from the start of the scene: with 500 primitives before and 800 now,
        // this pass drew 300.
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
    // The maxima cover 100 draw passes at a time, and the pass that clears them is the first of
    // the new hundred.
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
    // Presents if something was drawn, the cursor image changed or a second has passed. The signed
    // test holds presents back while mLastPresentEnd lies ahead of now.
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
        // Noted before the present, so a cursor move that happens during it still differs and asks
        // for another frame.
        mPresentedCursorX = mDrawnCursorX.load();
        mPresentedCursorY = mDrawnCursorY.load();
        Redraw();
        // Without a main window this stays false, and every frame is wanted.
        mFrameStill = mMainWindow && !platform::last_present_changed(mMainWindow);
        mInputSinceDraw = false;
        // Adds the time spent presenting; a paced fixed step gets its time from this call.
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
    // The list takes over the widget, which may still be running the method that asked for this.
    // Each entry is deleted, so a widget must be queued only once.
    mSafeDelete.emplace_back(mUpdateDepth, widget);
}

void LarkAppBase::ProcessSafeDeleteList() {
    ostra::ProfileScope scope("LarkAppBase::ProcessSafeDeleteList");
    for (auto it = mSafeDelete.begin(); it != mSafeDelete.end();) {
        // A widget queued at depth 1 survives a nested step at depth 2, since the outer step may
        // still use it, and goes once the depth is back to 1.
        if (it->first >= mUpdateDepth) {
            Widget* w = it->second;
            // The entry leaves the list before the delete, so a destructor that leads back here
            // cannot find the same widget again.
            it = mSafeDelete.erase(it);
            delete w;
        } else {
            ++it;
        }
    }
}

}  // namespace Lark
