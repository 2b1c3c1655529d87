// Lark::DemoHooks: the points at which the application object hands its run to a demo recorder
// or player. The application asks the installed hooks at each of these points; without hooks
// (the default) nothing is recorded and nothing is played back, and every call below is skipped.
//
//     app.SetDemoHooks(std::make_unique<MyDemo>(app));   // before Init
//
// The application decides *when* (recording or playing outside a loading pause, not shutting
// down where that matters); the hooks decide *what* goes into or comes out of the demo. Every
// call is made on the main thread, except HTTPTransfer's (through the application's HTTP demo
// host), which the transfer serialises itself, and DemoMousePosition (the cursor thread).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/window.h"

namespace Lark {

class Buffer;
class LarkAppBase;
struct DeferredMessage;

class DemoHooks {
public:
    virtual ~DemoHooks() = default;

    // ---- Files ----
    // Playback: loads the demo file (it sets the seed); false with the error text to show.
    virtual bool LoadDemoFile(std::string& error) = 0;
    // Recording: writes the demo file. False when nothing was written (not recording, or the
    // file could not be written: that is logged as an error naming the file).
    virtual bool SaveDemoFile() = 0;
    // Playback at start-up: reads the first command header and the screen-mode record that a
    // demo starts with, and sets the application's mode fields.
    virtual void ReadStartScreenMode() = 0;

    // ---- Recording ----
    // One deferred window message as it is taken from the queue.
    virtual void RecordMessage(const DeferredMessage& message) = 0;
    // One update step (command 9).
    virtual void RecordUpdateStep() = 0;
    // The length of a variable step in milliseconds (command 23).
    virtual void RecordVariableStep(int milliseconds) = 0;
    // The mouse entered (true) or left the window (commands 7 and 8).
    virtual void RecordMouseInWindow(bool inside) = 0;
    // The screen mode after every Direct3D set-up (command 20).
    virtual void RecordScreenMode() = 0;
    // The debug keys were toggled (command 31); the demo file is saved after this call.
    virtual void RecordDebugKeysToggled() = 0;
    // A registry read: found, and when found its type and bytes (command 11).
    virtual void RecordRegistryRead(bool found, DWORD type, const void* data, DWORD length) = 0;
    // A registry write and whether it succeeded (command 12).
    virtual void RecordRegistryWrite(bool succeeded) = 0;

    // ---- Playback ----
    // Replays the commands due at the current update count (messages state and catch-up steps).
    virtual void PlaybackStep() = 0;
    // True while the update count equals the frame of the pending command: the update step must
    // wait until the command has run.
    virtual bool UpdateMustWait() = 0;
    // The recorded variable-step length (command 23); false when none is due.
    virtual bool PlayVariableStep(int& milliseconds) = 0;
    // The recorded answer of a registry read; the bytes are copied into data up to length, and
    // length becomes the recorded length.
    virtual bool PlayRegistryRead(DWORD* type, void* data, DWORD* length) = 0;
    // The recorded answer of a registry write.
    virtual bool PlayRegistryWrite() = 0;
    // A playback key typed while a demo plays (WM_CHAR).
    virtual void PlaybackKey(wchar_t character) = 0;
    // The recorded mouse position in logical coordinates. Called from the cursor thread: keep
    // the two coordinates in atomics.
    virtual void DemoMousePosition(int& x, int& y) const = 0;

    // The frame of the last demo command (the update count resumes there after a loading
    // pause); -1 when unknown.
    virtual int LastCommandFrame() const { return -1; }
    // The demo's value map (key -> text): configuration values that take part in demos.
    virtual std::map<std::string, std::string>& DemoValues() = 0;

    // ---- Both ----
    // Recording: stores the text (command 15); playing: replaces it with the recorded one.
    virtual void SyncString(std::string& text) = 0;
    // The demo buffer and its command framing, for the HTTP transfer.
    virtual Buffer& DemoBuffer() = 0;
    virtual bool PrepareNextDemoCommand(int& longCommandNumber) = 0;
    virtual void ConsumeDemoCommand() = 0;
    virtual void WriteDemoTiming() = 0;
};

// The recorder and player every application is made with (AppDemo.h): Lark::Demo behind these
// hooks, replaying onto the widget manager and the application's fields.
std::unique_ptr<DemoHooks> MakeAppDemoHooks(LarkAppBase& app);

}  // namespace Lark
