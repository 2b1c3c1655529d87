// The application object's demo: one Lark::Demo per LarkAppBase, replaying onto the widget
// manager and the application's fields. The application calls these at the points named below;
// each is one line in the application's code.
//
//     Init, after the command line:       DemoAppInit(*this);
//     the deferred-message processor:     DemoAppMessage(*this, m.message, m.wParam, m.lParam);
//     the message state of an update pass
//     and before every catch-up step:     DemoAppPlaybackStep(*this);
//     DoUpdateFrames, before the step:    if (!DemoAppBeginUpdate(*this)) return false;
//     ProcessUnfixed, with the step:      DemoAppStepLength(*this, mCurrentStep);
//     the window procedure's WM_CHAR:     if (DemoAppPlaybackChar(*this, c)) return 0;
//     the destructor:                     DemoAppEnd(*this);
#pragma once

#include "platform/window.h"

#include <string>

namespace Lark {

class LarkAppBase;
class Demo;
struct DemoScreenMode;

// The application's demo, made at the first call; null after DemoAppEnd.
Demo* GetAppDemo(LarkAppBase& app);

// "-record" or "-recnum" was given: typed text is recorded too.
void DemoAppRecordAsked(LarkAppBase& app);
// Starts recording or loads the demo to play (app.mRecording / app.mPlaying, the demo file
// name). A demo that cannot be loaded shows its error in a "FATAL ERROR" box and ends the
// process with a non-zero exit code. Installs the demo as the HTTP transfers' demo host.
void DemoAppInit(LarkAppBase& app);
// Saves a recording and removes the demo (and the HTTP demo host).
void DemoAppEnd(LarkAppBase& app);
// Saves the recording now (the debug keys were toggled, a crash is reported); false when
// nothing was recorded. The recording goes on.
bool DemoAppSave(LarkAppBase& app);

void DemoAppMessage(LarkAppBase& app, UINT message, WPARAM wParam, LPARAM lParam);
void DemoAppPlaybackStep(LarkAppBase& app);
// Records the update step, or, during playback, answers false while a command is due first.
bool DemoAppBeginUpdate(LarkAppBase& app);
void DemoAppStepLength(LarkAppBase& app, int& milliseconds);
void DemoAppScreenMode(LarkAppBase& app, const DemoScreenMode& mode);
// Playback keys; true when the character was one.
bool DemoAppPlaybackChar(LarkAppBase& app, wchar_t c);
// Registry answers through the demo: RegistryRead and RegistryWrite call these with the live
// answer (recording) and get the recorded one back (playback).
void DemoAppRegistryRead(LarkAppBase& app, bool& found, DWORD& type, void* data, DWORD& length,
                         DWORD capacity);
void DemoAppRegistryWrite(LarkAppBase& app, bool& succeeded);
void DemoAppClipboard(LarkAppBase& app, std::string& text);

// The developer prompts of playback (message boxes).
void ShowJumpToTimePrompt(LarkAppBase& app);
void ShowMarkerListPrompt(LarkAppBase& app);

}  // namespace Lark
