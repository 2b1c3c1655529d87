// Lark::Demo: records what makes a run non-deterministic (window messages, update steps, step
// lengths, registry answers, clipboard reads, HTTP results, screen modes) as a bit-packed command
// stream and plays it back so that a replayed run takes the same path.
//
// Every command starts with a timing block: the update steps since the previous command in 4
// bits (a longer gap is written as 15 followed by the filler command 31, repeated, then the
// remainder), then a form bit (1 short, 0 long) and the command number (1 or 5 bits).
//
//     Lark::Demo demo(&host);               // host: update count, replay of the commands
//     demo.StartRecording(false);
//     demo.RecordMessage(WM_KEYDOWN, VK_F1, 0);
//     demo.RecordUpdateStep();
//     demo.Save("larkapp.dmo", version);    // keeps one earlier copy as "prev_larkapp.dmo"
//
// Typed text (character messages and the keys that produce characters) is recorded only when the
// recording is started with it (the application's demos always are), and clipboard contents are
// never recorded.
#pragma once

#include "base/util/Buffer.h"
#include "base/util/HTTPTransfer.h"
#include "platform/window.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ostra::io {
class IStream;
class OStream;
}  // namespace ostra::io

namespace Lark {

inline constexpr std::uint32_t kDemoMagic = 0x42BEEF78;
inline constexpr std::uint32_t kDemoVersion = 3;

// What a demo may ask of the application; the reader refuses a demo that asks for more, as a
// recorded run never does.
// The longest variable step: the main loop carries at most one second of elapsed time into one
// step, so a recorded step lasts 0 to 1000 ms. The wait before a replayed step is never longer
// than the step before it (or one refresh), so no sleep of a replay exceeds a second.
inline constexpr int kMaxDemoStepMs = 1000;
// The most update steps a demo spans (its end, its markers, its commands' timing): 2^30 steps
// are over 120 days at 100 steps a second, and a jump target reckoned back from the end (two
// minutes of 1 ms steps at most) stays within int.
inline constexpr std::uint32_t kMaxDemoFrames = 1u << 30;
// A recorded screen mode: sizes and offsets within 16384 pixels (wider than any display) and a
// refresh rate of 1 to 255 Hz (one byte; the loop divides by it).
inline constexpr int kMaxDemoScreenSize = 16384;

// Command numbers of the long form; the short form has 0 (relative mouse move) and 1 (mouse
// button).
enum DemoCommand : int {
    kDemoShortMouseMove = 0,
    kDemoShortMouseButton = 1,
    kDemoMousePosition = 0,
    kDemoActivate = 1,
    kDemoMinimized = 2,
    kDemoKeyDown = 3,
    kDemoKeyUp = 4,
    kDemoChar = 5,
    kDemoClose = 6,
    kDemoMouseEnter = 7,
    kDemoMouseExit = 8,
    kDemoUpdateStep = 9,
    kDemoRegistryRead = 11,
    kDemoRegistryWrite = 12,
    kDemoHttpResult = 14,
    kDemoPassThrough = 15,
    kDemoMouseWheel = 18,
    kDemoScreenMode = 20,
    kDemoMouseHover = 21,
    kDemoMouseLeaveWindow = 22,
    kDemoStepLength = 23,
    kDemoFiller = 31,
};

// The screen-mode record (command 20).
struct DemoScreenMode {
    bool windowed = true;
    int refreshRate = 0;
    int savedWidth = 0;
    int savedHeight = 0;
    int width = 0;
    int height = 0;
    int offsetX = 0;
    int offsetY = 0;
    bool letterbox = false;
    bool operator==(const DemoScreenMode&) const = default;
};

// One replayed command as the application receives it.
struct DemoEvent {
    enum Kind {
        MouseMove,         // x, y: the demo mouse position after the move
        MouseDown,         // x, y, clicks (1 left, 2 left double, -1 right, -2 right double, 3 middle)
        MouseUp,           // x, y, clicks
        Activate,          // value: 1 active
        Minimized,         // value: 1 minimised
        KeyDown,           // value: virtual key
        KeyUp,             // value: virtual key
        Char,              // value: the character
        Close,             //
        MouseEnter,        //
        MouseExit,         // x, y
        MouseWheel,        // value: notches
        ScreenMode,        // mode
        MouseHover,        // x, y
        MouseLeaveWindow,  //
        StepLength,        // value: milliseconds
    };
    Kind kind = MouseMove;
    int x = 0;
    int y = 0;
    int value = 0;
    DemoScreenMode mode;
    bool operator==(const DemoEvent&) const = default;
};

// What the demo needs of the application.
class DemoHost {
public:
    virtual ~DemoHost();
    // The number of update steps run so far.
    virtual int DemoUpdateCount() = 0;
    // A loading pause suspends recording and playback.
    virtual bool DemoSuspended() { return false; }
    virtual bool DemoShuttingDown() { return false; }
    // The run is ending because the window was closed during playback.
    virtual bool DemoQuittingByClose() { return false; }
    // Window position to logical position.
    virtual void DemoRemapMouse(int& /*x*/, int& /*y*/) {}
    // Carries out one replayed command.
    virtual void Replay(const DemoEvent& event) = 0;
};

struct DemoMarker {
    std::string name;
    std::uint32_t frame = 0;
    bool operator==(const DemoMarker&) const = default;
};

// The contents of a demo file after the archive header.
struct DemoFileData {
    std::uint32_t seed = 0;
    std::string productVersion;
    std::vector<DemoMarker> markers;
    std::map<std::string, std::string> blocks;
    std::map<std::string, std::string> values;
    std::uint32_t totalFrames = 0;
    std::string data;
};

// Reads the fields after the archive header. Every stored count and length is bounded by the
// bytes that remain, and the command stream is read through once to check what it asks for
// against the bounds above. On failure error holds "Invalid demo file.", "Invalid demo file
// version.", "Invalid demo file: " and what asks beyond which bound, or, for a product version
// other than expected (when expected is not empty), "This demo file appears to be for
// '<version>'".
bool ReadDemoFileData(ostra::io::IStream& in, DemoFileData& data, std::string& error,
                      const std::string& expectedVersion);
void WriteDemoFileData(ostra::io::OStream& out, const DemoFileData& data);

// Reads the whole file (through the pack-aware file functions) into the buffer: Clear, then
// SetData. False when the file cannot be opened or read.
bool ReadFileToBuffer(const std::string& path, Buffer& buffer);

// What a playback key asks of the application beyond the demo's own state.
enum class DemoKeyAction {
    None,           // not a playback key
    Handled,        // the demo or the speed changed; nothing else to do
    ResetTimeBase,  // pause toggled
    ToggleMute,     //
    JumpToTime,     // show the "Jump To Time" prompt
    MarkerList,     // show the "Marker List" prompt
};

// One line of the "Marker List" prompt.
struct DemoMarkerItem {
    std::string text;  // "%s (%02d:%02d:%02d)"
    std::uint32_t frame = 0;
};

class Demo : public HTTPDemoHost {
public:
    explicit Demo(DemoHost* host = nullptr);
    ~Demo() override;
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;

    void SetHost(DemoHost* host) { mHost = host; }

    // Starts recording into an empty buffer, timed from update step 0; typedText: character messages and the
    // keys that produce characters are recorded too.
    void StartRecording(bool typedText);
    // Stops both recording and playback; the buffer is kept.
    void Stop();
    bool RecordingOn() const { return mRecording; }
    bool PlayingOn() const { return mPlaying; }
    // Recording or playing and not in a loading pause.
    bool IsRecordingDemo() const override;
    bool IsPlayingDemo() const override;

    // ---- The file
    // Reads the file and starts playback. False with the error text set when it cannot be used
    // ("Demo file not found: " + path, or the path, ": " and the reader's text); the seed is then
    // not changed.
    bool Load(const std::string& path, const std::string& productVersion, std::string& error);
    // Starts playback of data already read (the seed is taken, the generators are not touched).
    void StartPlayingData(const DemoFileData& data);
    // Only while recording: keeps the previous file as "prev_" + name (for a relative name),
    // creates the folders along the path and writes the file. Errors are ignored (false).
    bool Save(const std::string& path, const std::string& productVersion);
    // The seed stored in the file; reseeds both random generators when loaded.
    std::uint32_t Seed() const { return mSeed; }
    void SetSeed(std::uint32_t seed) { mSeed = seed; }
    std::uint32_t TotalFrames() const { return mTotalFrames; }
    std::vector<DemoMarker>& Markers() { return mMarkers; }
    std::map<std::string, std::string>& Blocks() { return mBlocks; }
    std::map<std::string, std::string>& Values() { return mValues; }

    // ---- The command stream
    Buffer& DemoBuffer() override { return mBuffer; }
    const Buffer& GetBuffer() const { return mBuffer; }
    // Timing block for the current update count; remembers it as the last command frame.
    void WriteDemoTiming() override;
    // When a header is needed, reads the timing block, the form bit and the number. True when
    // the pending command is due at the current update count.
    bool ReadDemoCommandHeader();
    bool PrepareNextDemoCommand(int& longCommandNumber) override;
    void ConsumeDemoCommand() override { mNeedRead = true; }
    bool PendingShortForm() const { return mShortForm; }
    int PendingCommand() const { return mCommand; }
    int LastCommandFrame() const { return mLastCommandFrame; }

    // ---- Recording (each does nothing unless recording outside a loading pause)
    // A window message from the deferred queue: mouse messages, activation, keys, characters,
    // close, wheel, hover and leave.
    void RecordMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Command 9, once per update step.
    void RecordUpdateStep();
    // Commands 7 and 8: the mouse entered or left the window.
    void RecordMouseInWindow(bool inside);
    // Command 31: the debug keys were toggled.
    void RecordFiller();
    void RecordScreenMode(const DemoScreenMode& mode);

    // ---- Recorded answers: recording writes them, playback replaces them
    // Command 23 for a variable step.
    void SyncStepLength(int& milliseconds);
    // Playback: the recorded step length when command 23 is due; false otherwise.
    bool PlayStepLength(int& milliseconds);
    // Command 11. capacity: the size of data; a replayed value is copied at most that far, and
    // a longer one answers found = false with the needed length.
    void SyncRegistryRead(bool& found, DWORD& type, void* data, DWORD& length, DWORD capacity);
    // Command 12.
    void SyncRegistryWrite(bool& succeeded);
    // Command 15: the buffer's contents.
    void DemoSyncBuffer(Buffer& buffer);
    void DemoSyncString(std::string& text);
    // Clipboard reads: the demo records only that the clipboard was unavailable (an empty
    // text), and playback answers that.
    void SyncClipboard(std::string& text);

    // ---- Playback
    // Replays the commands due at the current update count; at the end of the data playback
    // stops and the run goes on live.
    void PlaybackStep();
    // False while the pending command is due at the current update count: the update step must
    // wait for it.
    bool UpdateAllowed();
    int MouseX() const { return mMouseX; }
    int MouseY() const { return mMouseY; }

    // Playback keys (characters while playing). speed: the application's speed.
    DemoKeyAction PlaybackKey(wchar_t key, double& speed, int frameTimeMs);
    int JumpTarget() const { return mJumpTarget; }
    void SetJumpTarget(int frame) { mJumpTarget = frame; }
    bool FastForward() const { return mFastForward; }
    void SetFastForward(bool on) { mFastForward = on; }
    bool SingleStep() const { return mSingleStep; }
    void SetSingleStep(bool on) { mSingleStep = on; }
    bool Paused() const { return mPaused; }

    // "1:30" is 90 seconds; each ":"-separated number folds as total * 60 + number.
    static int ParseJumpTime(const std::string& text);
    // The jump target for a "Jump To Time" answer.
    int JumpTargetForTime(int seconds, int frameTimeMs) const;
    // The markers ahead of the current update count, as the "Marker List" shows them.
    std::vector<DemoMarkerItem> MarkerItems(int frameTimeMs);

private:
    int UpdateCount() const;
    void WriteLong(int command);
    void WriteMouse(int x, int y);
    // Reads and drops the payload of a command that another operation consumes.
    void SkipPayload(int command);
    // No further command fits in the bits that remain.
    bool AtStreamEnd() const;
    // Whole bytes that remain to be read.
    int BytesLeft() const;

    DemoHost* mHost = nullptr;
    Buffer mBuffer;
    bool mRecording = false;
    bool mPlaying = false;
    bool mTypedText = false;
    bool mNeedRead = true;
    bool mShortForm = false;
    int mCommand = -1;
    int mLastCommandFrame = 0;
    int mMouseX = 0;
    int mMouseY = 0;
    int mJumpTarget = -1;
    bool mFastForward = false;
    bool mSingleStep = false;
    bool mPaused = false;
    std::uint32_t mSeed = 0;
    std::uint32_t mTotalFrames = 0;
    std::vector<DemoMarker> mMarkers;
    std::map<std::string, std::string> mBlocks;
    std::map<std::string, std::string> mValues;
};

}  // namespace Lark
