// The demo's command stream, its file and its playback.
#include "engine/app/Demo.h"

#include "base/foundation/io_stream.h"
#include "base/pak/PakInterface.h"
#include "base/util/Utilities.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "platform/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Lark {

namespace {

// As a signed number this is -2. WriteDemoFileData writes plain counts without it, so it matters
// for reading alone.
constexpr std::uint32_t kCountFlag = 0xFFFFFFFEu;

// The wheel message lies just past this range and has to stay out: its lParam holds screen
// coordinates, not window ones, and RecordMessage handles it in its second switch.
bool IsMouseMessage(UINT message) {
    return message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK;
}

// Virtual keys whose key messages carry typed text: space, digits, letters, the numeric pad's
// digits and operators, and the punctuation keys.
bool IsTextKey(int key) {
    // Enter, Backspace, Tab and the arrow keys are not in the list, so RecordMessage stores them
    // even when typed text is left out.
    return key == 0x20 || (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') ||
           (key >= 0x60 && key <= 0x6F) || (key >= 0xBA && key <= 0xC0) || (key >= 0xDB && key <= 0xDF) ||
           key == 0xE2;
}

// A count read as u32 with the flag value -2 announcing the real count.
bool ReadCount(ostra::io::IStream& in, std::uint32_t& count) {
    in.read_int32(count);
    // A stored 5 is the count itself; a stored 0xFFFFFFFE followed by 70000 gives 70000. The check
    // below applies to whichever number was taken last.
    if (in && count == kCountFlag)
        in.read_int32(count);
    return static_cast<bool>(in) && in.check_count(count);
}

// Reads the payload of a command that replays as an event into e, moving the demo's mouse for
// mouse commands. False, with nothing read, for the commands that carry an answer (registry,
// HTTP, pass-through) or nothing (update step, filler) and for numbers no command has.
bool ReadEvent(const Buffer& in, bool shortForm, int command, int& mouseX, int& mouseY, DemoEvent& e) {
    if (shortForm) {
        if (command == kDemoShortMouseMove) {
            // Short moves are signed differences: from (100, 50), the values -3 and 4 lead to (97,
            // 54). The position carries over between calls, so leaving out one mouse command would
            // shift the short moves after it until a kDemoMousePosition sets the position anew.
            mouseX += in.ReadBits(6, true);
            mouseY += in.ReadBits(6, true);
            e.kind = DemoEvent::MouseMove;
        } else {
            const bool down = in.ReadBits(1, false) != 0;
            e.kind = down ? DemoEvent::MouseDown : DemoEvent::MouseUp;
            // Three signed bits hold -4 to 3, which covers the click codes -2 to 3 that
            // RecordMessage writes. The command has no coordinates of its own and takes the
            // position reached so far.
            e.value = in.ReadBits(3, true);
        }
        e.x = mouseX;
        e.y = mouseY;
        return true;
    }
    switch (command) {
        case kDemoMousePosition:
            // Absolute and unsigned, 0 to 4095, this replaces the running position that later
            // short moves build on.
            mouseX = in.ReadBits(12, false);
            mouseY = in.ReadBits(12, false);
            e.kind = DemoEvent::MouseMove;
            e.x = mouseX;
            e.y = mouseY;
            return true;
        case kDemoActivate:
            e.kind = DemoEvent::Activate;
            e.value = in.ReadBits(1, false);
            return true;
        case kDemoMinimized:
            e.kind = DemoEvent::Minimized;
            e.value = in.ReadBool() ? 1 : 0;
            return true;
        case kDemoKeyDown:
        case kDemoKeyUp:
            e.kind = command == kDemoKeyDown ? DemoEvent::KeyDown : DemoEvent::KeyUp;
            e.value = in.ReadBits(8, false);
            return true;
        case kDemoChar: {
            // The flag picks the width of the character. RecordMessage writes the 16-bit form, and
            // the 8-bit form is accepted here too.
            const bool wide = in.ReadBits(1, false) != 0;
            e.kind = DemoEvent::Char;
            e.value = in.ReadBits(wide ? 16 : 8, false);
            return true;
        }
        case kDemoClose:
            e.kind = DemoEvent::Close;
            return true;
        case kDemoMouseEnter:
            e.kind = DemoEvent::MouseEnter;
            return true;
        case kDemoMouseExit:
            e.kind = DemoEvent::MouseExit;
            e.x = mouseX;
            e.y = mouseY;
            return true;
        case kDemoMouseWheel:
            e.kind = DemoEvent::MouseWheel;
            e.value = in.ReadBits(8, true);
            return true;
        case kDemoScreenMode:
            e.kind = DemoEvent::ScreenMode;
            // The fields have no tags, so their order and widths must match RecordScreenMode
            // exactly. Two swapped sizes would be read without any error.
            e.mode.windowed = in.ReadBool();
            e.mode.refreshRate = in.ReadByte();
            e.mode.savedWidth = in.ReadInt32();
            e.mode.savedHeight = in.ReadInt32();
            e.mode.width = in.ReadInt32();
            e.mode.height = in.ReadInt32();
            e.mode.offsetX = in.ReadInt32();
            e.mode.offsetY = in.ReadInt32();
            e.mode.letterbox = in.ReadBool();
            return true;
        case kDemoMouseHover:
            e.kind = DemoEvent::MouseHover;
            // Hover brings its own position and leaves the running one alone, just as
            // RecordMessage writes it without touching mMouseX and mMouseY. Storing it there would
            // throw off the next short move.
            e.x = in.ReadBits(12, false);
            e.y = in.ReadBits(12, false);
            return true;
        case kDemoMouseLeaveWindow:
            e.kind = DemoEvent::MouseLeaveWindow;
            return true;
        case kDemoStepLength:
            e.kind = DemoEvent::StepLength;
            e.value = in.ReadInt32();
            return true;
        default:
            return false;
    }
}

// Whole bytes that remain to be read.
int BytesLeftIn(const Buffer& in) {
    // 17 remaining bits give 2 bytes. The result is never negative, because callers pass it to
    // std::clamp as the upper bound, which must not lie below the lower bound of 0.
    return std::max((in.GetDataBitSize() - in.GetReadBitPosition()) / 8, 0);
}

// Why a replayed event asks for more than a recorded run does; empty when it does not.
std::string EventBeyondBounds(const DemoEvent& e) {
    if (e.kind == DemoEvent::StepLength && (e.value < 0 || e.value > kMaxDemoStepMs))
        return "a step of " + std::to_string(e.value) + " ms (a recorded step lasts 0 to " +
               std::to_string(kMaxDemoStepMs) + " ms)";
    if (e.kind != DemoEvent::ScreenMode)
        return {};
    const DemoScreenMode& m = e.mode;
    // The current size must be at least 1 pixel a side, while a saved size of 0 passes. The
    // refresh rate needs no upper check below, since ReadEvent takes it from a single byte.
    const auto size = [](int v, int least) { return v >= least && v <= kMaxDemoScreenSize; };
    const auto offset = [](int v) { return v >= -kMaxDemoScreenSize && v <= kMaxDemoScreenSize; };
    if (m.refreshRate >= 1 && size(m.width, 1) && size(m.height, 1) && size(m.savedWidth, 0) &&
        size(m.savedHeight, 0) && offset(m.offsetX) && offset(m.offsetY))
        return {};
    return "a screen mode of " + std::to_string(m.width) + "x" + std::to_string(m.height) + " (saved " +
           std::to_string(m.savedWidth) + "x" + std::to_string(m.savedHeight) + ", offset " +
           std::to_string(m.offsetX) + "," + std::to_string(m.offsetY) + ") at " +
           std::to_string(m.refreshRate) + " Hz (a recorded mode is at most " +
           std::to_string(kMaxDemoScreenSize) + " pixels a side, at 1 to 255 Hz)";
}

// Reads the command stream through as playback would and answers what in it asks for more than
// a recorded run does (empty when nothing does): a step or screen mode beyond its bounds, a
// length beyond the bytes that remain, a command number no command has, or timing that runs
// past the demo's last update step.
std::string CommandStreamFault(const std::string& stream, std::uint32_t lastFrame) {
    // This walk must consume exactly the bits that PlaybackStep consumes. A new command therefore
    // needs a case in ReadEvent, or one both in the switch below and in SkipPayload; otherwise the
    // headers after it are read from the wrong bits.
    Buffer in;
    in.SetData(reinterpret_cast<const std::uint8_t*>(stream.data()), static_cast<int>(stream.size()));
    in.RewindRead();
    std::int64_t frame = 0;
    int mouseX = 0, mouseY = 0;
    // The shortest command takes 10 bits; fewer are the padding of the last byte.
    while (in.GetDataBitSize() - in.GetReadBitPosition() >= 10) {
        // Each header holds the distance from the command before it, so 15, 15 and 10 add up to
        // step 40. The sum is 64 bits wide and cannot wrap before it is compared with lastFrame.
        frame += in.ReadBits(4, false);
        const std::string at = " at update step " + std::to_string(frame);
        if (frame > lastFrame)
            return "a command" + at + ", after the demo's last step " + std::to_string(lastFrame);
        const bool shortForm = in.ReadBits(1, false) != 0;
        const int command = in.ReadBits(shortForm ? 1 : 5, false);
        DemoEvent e;
        if (ReadEvent(in, shortForm, command, mouseX, mouseY, e)) {
            const std::string beyond = EventBeyondBounds(e);
            if (!beyond.empty())
                return beyond + at;
            continue;
        }
        // The lengths of recorded answers, against the bytes that remain.
        std::int64_t length = 0;
        // In the switch, continue means the command is fully read, and break means that length
        // bytes follow, to be checked and skipped below.
        const char* what = nullptr;
        switch (command) {
            case kDemoUpdateStep:
            case kDemoFiller:
                continue;
            case kDemoRegistryWrite:
                in.ReadBits(1, false);
                continue;
            case kDemoRegistryRead:
                // A value that was not found is recorded as this one bit, with no type, length or
                // bytes after it.
                if (in.ReadBits(1, false) == 0)
                    continue;
                in.ReadInt32();
                length = in.ReadInt32();
                what = "a registry value";
                break;
            case kDemoHttpResult: {
                in.ReadInt32();
                in.ReadByte();
                // The low byte is read in a statement of its own because C++ does not fix which
                // operand of | is evaluated first. Bytes 0x2C and 0x01 give 300; 0xFF and 0xFF
                // give -1, which the length check refuses.
                const unsigned low = in.ReadByte();
                length = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (in.ReadByte() << 8)));
                what = "an HTTP answer";
                break;
            }
            case kDemoPassThrough:
                length = in.ReadInt32();
                what = "a passed-through text";
                break;
            default:
                return "the unknown command " + std::to_string(command) + at;
        }
        // The check comes before the skip loop, so a huge length cannot keep the loop running past
        // the end of the stream.
        if (length < 0 || length > BytesLeftIn(in))
            return what + std::string(" of ") + std::to_string(length) + " bytes" + at + ", where " +
                   std::to_string(BytesLeftIn(in)) + " remain";
        for (std::int64_t i = 0; i < length; ++i)
            in.ReadByte();
    }
    return {};
}

// Why the demo's end or markers lie beyond its bounds; empty when they do not.
std::string FramesFault(const DemoFileData& data) {
    if (data.totalFrames > kMaxDemoFrames)
        return "it lasts " + std::to_string(data.totalFrames) + " update steps (a demo spans at most " +
               std::to_string(kMaxDemoFrames) + ")";
    for (const DemoMarker& m : data.markers) {
        // A marker on the last step itself is accepted.
        if (m.frame > data.totalFrames)
            return "the marker '" + m.name + "' at update step " + std::to_string(m.frame) +
                   " lies after the demo's last step " + std::to_string(data.totalFrames);
    }
    return {};
}

}  // namespace

DemoHost::~DemoHost() = default;

// ---- The file -------------------------------------------------------------------------------

bool ReadDemoFileData(ostra::io::IStream& in, DemoFileData& data, std::string& error,
                      const std::string& expectedVersion) {
    // Nothing from an earlier use of data survives. After a false answer it may hold the part that
    // was read before the fault, so callers should not use it then.
    data = DemoFileData();
    std::uint32_t magic = 0, version = 0;
    in.read_int32(magic);
    if (!in || magic != kDemoMagic) {
        error = "Invalid demo file.";
        return false;
    }
    in.read_int32(version);
    if (!in || version != kDemoVersion) {
        error = "Invalid demo file version.";
        return false;
    }
    in.read_int32(data.seed);
    in.read_string(data.productVersion);
    if (!in) {
        error = "Invalid demo file.";
        return false;
    }
    // With an empty expectedVersion a demo of any product version is accepted.
    if (!expectedVersion.empty() && data.productVersion != expectedVersion) {
        error = "This demo file appears to be for '" + data.productVersion + "'";
        return false;
    }
    std::uint32_t count = 0;
    // Each marker takes at least 8 bytes, each block entry 8, each value entry 8.
    if (ReadCount(in, count) && in.check_count(std::uint64_t{count} * 8)) {
        for (std::uint32_t i = 0; i < count && in; ++i) {
            DemoMarker marker;
            in.read_string(marker.name);
            in.read_int32(marker.frame);
            // A marker is kept only when both its name and its step were read; a stream that fails
            // midway ends the loop.
            if (in)
                data.markers.push_back(std::move(marker));
        }
    }
    if (in && ReadCount(in, count) && in.check_count(std::uint64_t{count} * 8)) {
        for (std::uint32_t i = 0; i < count && in; ++i) {
            std::string name;
            std::uint32_t length = 0;
            in.read_string(name);
            in.read_int32(length);
            // The length is checked against the stream before the string below is allocated, so a
            // damaged number cannot ask for gigabytes. When a name occurs twice, the later bytes
            // replace the earlier ones.
            if (!in || !in.check_count(length))
                break;
            std::string bytes(length, '\0');
            if (length)
                in.read_raw(bytes.data(), length);
            if (in)
                data.blocks[name] = std::move(bytes);
        }
    }
    if (in) {
        // This count is a plain u32: the announcing flag that ReadCount understands is not looked
        // for here.
        in.read_int32(count);
        if (in && in.check_count(std::uint64_t{count} * 8)) {
            for (std::uint32_t i = 0; i < count && in; ++i) {
                std::string key, value;
                in.read_string(key);
                in.read_string(value);
                if (in)
                    data.values[key] = std::move(value);
            }
        }
    }
    std::uint32_t length = 0;
    if (in)
        in.read_int32(data.totalFrames);
    if (in)
        in.read_int32(length);
    // The command stream is addressed by bit positions held in 32-bit integers.
    if (!in || length > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max() / 8) ||
        !in.check_count(length)) {
        error = "Invalid demo file.";
        return false;
    }
    // The limit above is 2147483647 / 8 = 268435455 bytes, whose 2147483640 bits still fit a
    // signed 32-bit position.
    data.data.assign(length, '\0');
    if (length)
        in.read_raw(data.data.data(), length);
    if (!in) {
        error = "Invalid demo file.";
        return false;
    }
    // Both checks run at load time, so a demo with a bad command is refused as a whole and does
    // not stop halfway through a run. The stream walk is held against totalFrames, which is why
    // that number is checked first.
    std::string fault = FramesFault(data);
    if (fault.empty())
        fault = CommandStreamFault(data.data, data.totalFrames);
    if (!fault.empty()) {
        error = "Invalid demo file: " + fault + ".";
        return false;
    }
    return true;
}

// The layout has no field tags: the order here and in ReadDemoFileData must stay the same, and any
// change to it needs a new kDemoVersion so that older files are turned away.
void WriteDemoFileData(ostra::io::OStream& out, const DemoFileData& data) {
    auto u32 = [&out](std::uint32_t v) { out.write_int32(v); };
    u32(kDemoMagic);
    u32(kDemoVersion);
    u32(data.seed);
    out.write_string(data.productVersion);
    u32(static_cast<std::uint32_t>(data.markers.size()));
    for (const DemoMarker& m : data.markers) {
        out.write_string(m.name);
        u32(m.frame);
    }
    u32(static_cast<std::uint32_t>(data.blocks.size()));
    for (const auto& [name, bytes] : data.blocks) {
        out.write_string(name);
        u32(static_cast<std::uint32_t>(bytes.size()));
        out.write_raw(bytes.data(), bytes.size());
    }
    u32(static_cast<std::uint32_t>(data.values.size()));
    for (const auto& [key, value] : data.values) {
        out.write_string(key);
        out.write_string(value);
    }
    u32(data.totalFrames);
    u32(static_cast<std::uint32_t>(data.data.size()));
    out.write_raw(data.data.data(), data.data.size());
}

// Learns the size by seeking to the end, then reads the whole file into a local vector. The buffer
// is replaced only after a complete read, so it keeps its old content when the answer is false. An
// empty file succeeds and leaves the buffer empty.
bool ReadFileToBuffer(const std::string& path, Buffer& buffer) {
    packlib::PakFile* file = packlib::pak_fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bool ok = packlib::pak_fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? packlib::pak_ftell(file) : -1;
    // SetData takes its length as an int, so a larger file is refused here and not cut short by
    // the cast below.
    ok = ok && size >= 0 && size <= std::numeric_limits<int>::max() &&
         packlib::pak_fseek(file, 0, SEEK_SET) == 0;
    std::vector<std::uint8_t> bytes(ok ? static_cast<std::size_t>(size) : 0);
    if (ok && size > 0)
        ok = packlib::pak_fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    packlib::pak_fclose(file);
    if (!ok)
        return false;
    buffer.Clear();
    buffer.SetData(bytes.data(), static_cast<int>(bytes.size()));
    return true;
}

// ---- State ----------------------------------------------------------------------------------

Demo::Demo(DemoHost* host) : mHost(host) {}

Demo::~Demo() = default;

// Starts from step 0 and mouse position (0, 0), the same values StartPlayingData sets, because the
// stream holds only differences from them. The seed, markers, blocks and values are left as they
// are, and Save writes whatever they hold by then.
void Demo::StartRecording(bool typedText) {
    mBuffer.Clear();
    mRecording = true;
    mPlaying = false;
    mTypedText = typedText;
    mLastCommandFrame = 0;
    mMouseX = mMouseY = 0;
}

// The recorded stream stays in the buffer, but Save answers false once recording has stopped, so a
// recording has to be saved before this call.
void Demo::Stop() {
    mRecording = false;
    mPlaying = false;
}

// Without a host the count stays 0, so only commands of step 0 ever come due.
int Demo::UpdateCount() const {
    return mHost ? mHost->DemoUpdateCount() : 0;
}

// While the host suspends the demo, both this and IsPlayingDemo answer false though the flags stay
// set, so the demo carries on afterwards where it was.
bool Demo::IsRecordingDemo() const {
    return mRecording && !(mHost && mHost->DemoSuspended());
}

bool Demo::IsPlayingDemo() const {
    return mPlaying && !(mHost && mHost->DemoSuspended());
}

bool Demo::Load(const std::string& path, const std::string& productVersion, std::string& error) {
    ostra::io::IFStream in;
    in.open(path);
    if (!in.is_open() || !in) {
        error = "Demo file not found: " + path;
        return false;
    }
    // The file is read into a local object, so a demo that is refused leaves the current recording
    // or playback untouched.
    DemoFileData data;
    if (!ReadDemoFileData(in, data, error, productVersion)) {
        error = path + ": " + error;  // the player learns which file it was
        return false;
    }
    StartPlayingData(data);
    // Both random generators start from the demo's seed. StartPlayingData does not do this, so
    // whoever calls it directly has to seed them.
    platform::srand(mSeed);
    SeedRandom(mSeed);
    return true;
}

void Demo::StartPlayingData(const DemoFileData& data) {
    mSeed = data.seed;
    mMarkers = data.markers;
    mBlocks = data.blocks;
    mValues = data.values;
    mTotalFrames = data.totalFrames;
    mBuffer.Clear();
    mBuffer.SetData(reinterpret_cast<const std::uint8_t*>(data.data.data()),
                    static_cast<int>(data.data.size()));
    mBuffer.RewindRead();
    mPlaying = true;
    mRecording = false;
    // True means that no header is held, so the next look at the stream reads one. A header left
    // over from an earlier demo must not be matched against the new data.
    mNeedRead = true;
    mLastCommandFrame = 0;
    mMouseX = mMouseY = 0;
}

bool Demo::Save(const std::string& path, const std::string& productVersion) {
    if (!mRecording || path.empty())
        return false;
    const std::string folder = GetPathDirectory(path, true);
    const std::string previous = folder + "prev_" + GetPathFileName(path);
    if (FileExists(path)) {
        // MoveFileA fails when its target exists, so the older copy has to go first. Saving over
        // run.dem leaves the former file as prev_run.dem, and one such generation is kept.
        DeleteFileA(previous.c_str());
        MoveFileA(path.c_str(), previous.c_str());
    }
    // A folder that cannot be made ends the save with its reason still in errno.
    if (!folder.empty() && !platform::create_folders(folder))
        return false;
    DemoFileData data;
    data.seed = mSeed;
    data.productVersion = productVersion;
    data.markers = mMarkers;
    data.blocks = mBlocks;
    data.values = mValues;
    // The demo's length is the step count at the moment of saving. ReadDemoFileData refuses
    // commands that lie after it.
    data.totalFrames = static_cast<std::uint32_t>(UpdateCount());
    if (const std::uint8_t* bytes = mBuffer.GetData())
        data.data.assign(reinterpret_cast<const char*>(bytes),
                         static_cast<std::size_t>(mBuffer.GetDataLength()));
    ostra::io::OFStream out;
    out.open(path, 16);
    if (!out.is_open() || !out)
        return false;
    WriteDemoFileData(out, data);
    // The answer is that of close, so a failure it reports makes the whole save false.
    return out.close();
}

// ---- The command stream ---------------------------------------------------------------------

void Demo::WriteDemoTiming() {
    const int now = UpdateCount();
    int delta = std::max(now - mLastCommandFrame, 0);
    // Four bits hold a distance of at most 15, so longer gaps are bridged by fillers. A gap of 40
    // steps becomes a filler at 15, another at 15 and then 10 for the real command. The caller
    // must write its command right after this, since the last four bits are the start of that
    // header.
    while (delta > 15) {
        mBuffer.WriteBits(15, 4);
        mBuffer.WriteBits(0, 1);
        mBuffer.WriteBits(kDemoFiller, 5);
        delta -= 15;
    }
    mBuffer.WriteBits(delta, 4);
    mLastCommandFrame = now;
}

bool Demo::ReadDemoCommandHeader() {
    // A header is read once and then kept in mShortForm and mCommand until it is consumed. Further
    // calls before its step only repeat the comparison below, so polling does not move the read
    // position or add the distance twice.
    if (mNeedRead) {
        if (AtStreamEnd())
            return false;
        mLastCommandFrame += mBuffer.ReadBits(4, false);
        mShortForm = mBuffer.ReadBits(1, false) != 0;
        // One bit tells the two short mouse commands apart; a long command number takes five bits,
        // 0 to 31.
        mCommand = mBuffer.ReadBits(mShortForm ? 1 : 5, false);
        mNeedRead = false;
    }
    return UpdateCount() == mLastCommandFrame;
}

// Looks for a recorded answer due at the current step. Short commands are mouse input and never
// answers, so they give false. Whatever the caller does not consume stays pending for
// PlaybackStep, and longCommandNumber is set only when the answer is true.
bool Demo::PrepareNextDemoCommand(int& longCommandNumber) {
    if (!IsPlayingDemo() || (mHost && mHost->DemoQuittingByClose()))
        return false;
    if (!ReadDemoCommandHeader() || mShortForm)
        return false;
    longCommandNumber = mCommand;
    return true;
}

bool Demo::AtStreamEnd() const {
    // The shortest command takes 10 bits; fewer are the padding of the last byte.
    return mBuffer.GetDataBitSize() - mBuffer.GetReadBitPosition() < 10;
}

int Demo::BytesLeft() const {
    return BytesLeftIn(mBuffer);
}

// Writes a long header: the distance in steps, a 0 bit for the long form and the number. The
// payload has to follow at once, in the layout ReadEvent or the matching Sync method reads.
void Demo::WriteLong(int command) {
    WriteDemoTiming();
    mBuffer.WriteBits(0, 1);
    mBuffer.WriteBits(command, 5);
}

void Demo::WriteMouse(int x, int y) {
    const int dx = x - mMouseX, dy = y - mMouseY;
    // Differences of -31 to 31 on both axes take the short form. From (100, 50), a move to (131,
    // 50) is short and one to (132, 50) is written as a full position. A mouse that did not move
    // writes nothing.
    if (dx > -32 && dx < 32 && dy > -32 && dy < 32) {
        if (dx != 0 || dy != 0) {
            WriteDemoTiming();
            mBuffer.WriteBits(1, 1);
            mBuffer.WriteBits(kDemoShortMouseMove, 1);
            mBuffer.WriteBits(dx, 6);
            mBuffer.WriteBits(dy, 6);
        }
    } else {
        WriteLong(kDemoMousePosition);
        mBuffer.WriteBits(x, 12);
        mBuffer.WriteBits(y, 12);
    }
    // This must follow what ReadEvent computes during playback, because the next short move is
    // measured from here.
    mMouseX = x;
    mMouseY = y;
}

// ---- Recording ------------------------------------------------------------------------------

void Demo::RecordMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive while the application shuts down are left out.
    if (!IsRecordingDemo() || (mHost && mHost->DemoShuttingDown()))
        return;
    if (IsMouseMessage(message)) {
        int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        if (mHost)
            mHost->DemoRemapMouse(x, y);
        // The long form holds 12 bits per coordinate.
        x = std::clamp(x, 0, 4095);
        y = std::clamp(y, 0, 4095);
        // The position goes first because the button command below carries none; playback presses
        // the button wherever the last move left the mouse.
        WriteMouse(x, y);
        // The click code tells button and count together: 1 is left, 2 a left double click, -1
        // right, -2 a right double click and 3 middle. A plain move leaves it at 0 and writes no
        // button command.
        int clicks = 0;
        bool down = true;
        switch (message) {
            case WM_LBUTTONDOWN:
                clicks = 1;
                break;
            case WM_LBUTTONDBLCLK:
                clicks = 2;
                break;
            case WM_RBUTTONDOWN:
                clicks = -1;
                break;
            case WM_RBUTTONDBLCLK:
                clicks = -2;
                break;
            case WM_MBUTTONDOWN:
                clicks = 3;
                break;
            case WM_LBUTTONUP:
                clicks = 1, down = false;
                break;
            case WM_RBUTTONUP:
                clicks = -1, down = false;
                break;
            case WM_MBUTTONUP:
                clicks = 3, down = false;
                break;
            default:
                break;
        }
        if (clicks != 0) {
            WriteDemoTiming();
            mBuffer.WriteBits(1, 1);
            mBuffer.WriteBits(kDemoShortMouseButton, 1);
            mBuffer.WriteBits(down ? 1 : 0, 1);
            mBuffer.WriteBits(clicks, 3);
        }
        return;
    }
    switch (message) {
        case WM_ACTIVATEAPP:
            WriteLong(kDemoActivate);
            mBuffer.WriteBits(wParam != 0 ? 1 : 0, 1);
            break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            const int key = static_cast<int>(wParam & 0xFF);
            // The check stands before WriteLong, so a left-out key leaves nothing in the stream,
            // not even the step it was pressed on.
            if (!mTypedText && IsTextKey(key))
                break;
            const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
            WriteLong(down ? kDemoKeyDown : kDemoKeyUp);
            mBuffer.WriteBits(key, 8);
            break;
        }
        case WM_CHAR:
            if (!mTypedText)
                break;
            WriteLong(kDemoChar);
            // The 1 bit announces the 16-bit form that ReadEvent expects.
            mBuffer.WriteBits(1, 1);
            mBuffer.WriteBits(static_cast<int>(wParam & 0xFFFF), 16);
            break;
        case WM_CLOSE:
            WriteLong(kDemoClose);
            break;
        case WM_MOUSEWHEEL:
            WriteLong(kDemoMouseWheel);
            // The wheel is stored in whole notches of 120 units: 240 becomes 2 and -120 becomes
            // -1. ReadEvent reads the eight bits back as a signed number.
            mBuffer.WriteBits(GET_WHEEL_DELTA_WPARAM(wParam) / 120, 8);
            break;
        case WM_MOUSEHOVER: {
            int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
            if (mHost)
                mHost->DemoRemapMouse(x, y);
            // Written as a position of its own, without WriteMouse, so the running mouse position
            // does not change.
            WriteLong(kDemoMouseHover);
            mBuffer.WriteBits(std::clamp(x, 0, 4095), 12);
            mBuffer.WriteBits(std::clamp(y, 0, 4095), 12);
            break;
        }
        case WM_MOUSELEAVE:
            WriteLong(kDemoMouseLeaveWindow);
            break;
        default:
            break;
    }
}

// Playback passes over this command without acting on it. Like any header it moves
// mLastCommandFrame on, so the next distance is counted from this step.
void Demo::RecordUpdateStep() {
    if (IsRecordingDemo())
        WriteLong(kDemoUpdateStep);
}

// Neither command has a payload. On exit, playback fills in the last mouse position from the
// stream.
void Demo::RecordMouseInWindow(bool inside) {
    if (IsRecordingDemo())
        WriteLong(inside ? kDemoMouseEnter : kDemoMouseExit);
}

void Demo::RecordFiller() {
    if (IsRecordingDemo())
        WriteLong(kDemoFiller);
}

void Demo::RecordScreenMode(const DemoScreenMode& mode) {
    if (!IsRecordingDemo())
        return;
    WriteLong(kDemoScreenMode);
    mBuffer.WriteBool(mode.windowed);
    // The rate takes one byte, so 0 to 255 can be stored, and a demo holding 0 is refused when it
    // is loaded.
    mBuffer.WriteByte(static_cast<std::uint8_t>(mode.refreshRate));
    for (int v : {mode.savedWidth, mode.savedHeight, mode.width, mode.height, mode.offsetX, mode.offsetY})
        mBuffer.WriteInt32(v);
    mBuffer.WriteBool(mode.letterbox);
}

// ---- Recorded answers -----------------------------------------------------------------------

void Demo::SyncStepLength(int& milliseconds) {
    // This half only records. During playback the length comes from PlayStepLength, or as a
    // StepLength event if PlaybackStep reaches the command first.
    if (IsRecordingDemo()) {
        WriteLong(kDemoStepLength);
        mBuffer.WriteInt32(milliseconds);
    }
}

// False leaves milliseconds as it was, whether there is no playback, nothing is due at this step
// or a different command is next.
bool Demo::PlayStepLength(int& milliseconds) {
    int number = -1;
    if (!PrepareNextDemoCommand(number) || number != kDemoStepLength)
        return false;
    ConsumeDemoCommand();
    milliseconds = mBuffer.ReadInt32();
    return true;
}

// While recording, stores the answer the registry has just given; during playback, replaces the
// arguments with the stored one. When neither runs, or another command is next, the arguments keep
// the caller's values.
void Demo::SyncRegistryRead(bool& found, DWORD& type, void* data, DWORD& length, DWORD capacity) {
    if (IsRecordingDemo()) {
        WriteLong(kDemoRegistryRead);
        mBuffer.WriteBits(found ? 1 : 0, 1);
        if (found) {
            // The length may exceed what the caller's buffer holds, as for a 300-byte value and a
            // 100-byte buffer. No more than the 100 bytes actually there may be copied.
            const DWORD stored = std::min(length, capacity);
            mBuffer.WriteInt32(static_cast<std::int32_t>(type));
            mBuffer.WriteInt32(static_cast<std::int32_t>(stored));
            mBuffer.WriteBytes(static_cast<const std::uint8_t*>(data), static_cast<int>(stored));
        }
        return;
    }
    int number = -1;
    if (!PrepareNextDemoCommand(number) || number != kDemoRegistryRead)
        return;
    ConsumeDemoCommand();
    found = mBuffer.ReadBits(1, false) != 0;
    if (!found)
        return;
    type = static_cast<DWORD>(mBuffer.ReadInt32());
    const std::int32_t stored = mBuffer.ReadInt32();
    // The clamp also rules out negative lengths, so the cast to DWORD in the next line cannot turn
    // one into a huge number.
    const int available = std::clamp(stored, 0, BytesLeft());
    if (static_cast<DWORD>(available) > capacity || !data) {
        // The caller's buffer cannot take the recorded value: skip it and answer not found, with
        // the length it would need, as the registry does for a buffer too small.
        std::vector<std::uint8_t> skip(static_cast<std::size_t>(available));
        // The bytes must be read even though they are thrown away, since the next header begins
        // right behind them.
        mBuffer.ReadBytes(skip.data(), available);
        found = false;
        length = static_cast<DWORD>(available);
        return;
    }
    mBuffer.ReadBytes(static_cast<std::uint8_t*>(data), available);
    length = static_cast<DWORD>(available);
}

// Only success or failure is recorded, not the value written. In playback the caller's flag
// changes only if a recorded write is due at this step.
void Demo::SyncRegistryWrite(bool& succeeded) {
    if (IsRecordingDemo()) {
        WriteLong(kDemoRegistryWrite);
        mBuffer.WriteBits(succeeded ? 1 : 0, 1);
        return;
    }
    int number = -1;
    if (!PrepareNextDemoCommand(number) || number != kDemoRegistryWrite)
        return;
    ConsumeDemoCommand();
    succeeded = mBuffer.ReadBits(1, false) != 0;
}

// Recording stores the buffer and leaves it unchanged; playback replaces its whole content with
// the recorded bytes. If no pass-through command is due, the buffer keeps what the caller put in.
void Demo::DemoSyncBuffer(Buffer& buffer) {
    if (IsRecordingDemo()) {
        WriteLong(kDemoPassThrough);
        mBuffer.WriteInt32(buffer.GetDataLength());
        if (const std::uint8_t* bytes = buffer.GetData())
            mBuffer.WriteBytes(bytes, buffer.GetDataLength());
        return;
    }
    int number = -1;
    if (!PrepareNextDemoCommand(number) || number != kDemoPassThrough)
        return;
    ConsumeDemoCommand();
    const int length = std::clamp(mBuffer.ReadInt32(), 0, BytesLeft());
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    mBuffer.ReadBytes(bytes.data(), length);
    buffer.Clear();
    buffer.SetData(bytes.data(), length);
}

void Demo::DemoSyncString(std::string& text) {
    Buffer buffer;
    buffer.SetData(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size()));
    // The state is noted so that text is copied back in playback alone; a recording or plain live
    // run keeps its own string. The copy goes by length, so zero bytes inside the text survive.
    const bool replaying = IsPlayingDemo();
    DemoSyncBuffer(buffer);
    if (replaying) {
        const std::uint8_t* bytes = buffer.GetData();
        text.assign(bytes ? reinterpret_cast<const char*>(bytes) : "",
                    static_cast<std::size_t>(buffer.GetDataLength()));
    }
}

void Demo::SyncClipboard(std::string& text) {
    if (IsRecordingDemo()) {
        std::string unavailable;
        DemoSyncString(unavailable);
        return;
    }
    if (IsPlayingDemo()) {
        // Cleared first, so that the clipboard of the machine playing the demo is not used when no
        // recorded text is due.
        text.clear();
        DemoSyncString(text);
    }
}

// ---- Playback -------------------------------------------------------------------------------

void Demo::SkipPayload(int command) {
    // Each case must read as many bits as the matching Sync method would have taken, or the
    // following headers are read from the wrong place. Commands without a payload fall to the
    // default.
    switch (command) {
        case kDemoRegistryRead:
            if (mBuffer.ReadBits(1, false) != 0) {
                mBuffer.ReadInt32();
                const int length = std::clamp(mBuffer.ReadInt32(), 0, BytesLeft());
                for (int i = 0; i < length; ++i)
                    mBuffer.ReadByte();
            }
            break;
        case kDemoRegistryWrite:
            mBuffer.ReadBits(1, false);
            break;
        case kDemoHttpResult:
            mBuffer.ReadInt32();
            mBuffer.ReadByte();
            mBuffer.ReadString();
            break;
        case kDemoPassThrough: {
            const int length = std::clamp(mBuffer.ReadInt32(), 0, BytesLeft());
            for (int i = 0; i < length; ++i)
                mBuffer.ReadByte();
            break;
        }
        default:
            break;
    }
}

// Carries out the commands due at the current step, in recorded order, and stops at the first one
// for a later step. That header stays held for the next call.
void Demo::PlaybackStep() {
    if (!IsPlayingDemo())
        return;
    if (mNeedRead && AtStreamEnd()) {
        // The run goes on live, with nothing recorded.
        mPlaying = false;
        return;
    }
    // Both conditions are tested again each round because Replay runs host code, which may stop
    // the demo or begin the shutdown, for instance on a replayed close.
    while (mPlaying && !(mHost && mHost->DemoShuttingDown())) {
        if (mNeedRead && AtStreamEnd()) {
            mPlaying = false;
            return;
        }
        if (!ReadDemoCommandHeader())
            return;  // the command is for a later step
        // The header is marked as used before Replay runs. Host code handling the event may ask
        // for a recorded answer itself, and PrepareNextDemoCommand must then read the following
        // header and not find this one again.
        mNeedRead = true;
        DemoEvent e;
        if (!ReadEvent(mBuffer, mShortForm, mCommand, mMouseX, mMouseY, e)) {
            // Update steps and fillers do nothing; answers that no operation took at their step
            // (a run that went another way) are passed over.
            SkipPayload(mCommand);
            continue;
        }
        if (mHost)
            mHost->Replay(e);
    }
}

// During playback an update may run only when no command is waiting for the current step, so
// PlaybackStep has to be called first to work those off. A finished stream holds nothing back, and
// neither does recording.
bool Demo::UpdateAllowed() {
    if (IsRecordingDemo()) {
        return true;
    }
    if (!IsPlayingDemo())
        return true;
    if (mNeedRead && AtStreamEnd())
        return true;
    return !ReadDemoCommandHeader();
}

DemoKeyAction Demo::PlaybackKey(wchar_t key, double& speed, int frameTimeMs) {
    if (!IsPlayingDemo())
        return DemoKeyAction::None;
    // At least 1, because the jump keys divide by it.
    const int frameTime = std::max(frameTimeMs, 1);
    const int total = static_cast<int>(mTotalFrames);
    switch (key) {
        case L'+':
            speed *= 1.5;
            return DemoKeyAction::Handled;
        case L'-':
            speed /= 1.5;
            return DemoKeyAction::Handled;
        case L'=':
            speed = 1.0;
            return DemoKeyAction::Handled;
        case L'0':
            mJumpTarget = total;
            return DemoKeyAction::Handled;
        case L'4':
        case L'5':
        case L'6':
        case L'7':
        case L'8':
        case L'9': {
            static const int kSeconds[] = {120, 90, 60, 30, 10, 5};
            // The keys 4 to 9 jump to 120, 90, 60, 30, 10 or 5 seconds before the end. With 20000
            // steps of 10 ms, key 6 goes to 20000 - 60 * 1000 / 10 = 14000. In a demo shorter than
            // the chosen time the target is negative.
            mJumpTarget = total - kSeconds[key - L'4'] * 1000 / frameTime;
            return DemoKeyAction::Handled;
        }
        case L'j':
        case L'J':
            return DemoKeyAction::JumpToTime;
        case L'l':
        case L'L':
            return DemoKeyAction::MarkerList;
        case L'm':
        case L'M':
            mFastForward = true;
            return DemoKeyAction::Handled;
        case L'n':
        case L'N':
            // One step beyond the current one, with mSingleStep telling this apart from an
            // ordinary jump.
            mJumpTarget = UpdateCount() + 1;
            mSingleStep = true;
            return DemoKeyAction::Handled;
        case L'p':
        case L'P':
            mPaused = !mPaused;
            return DemoKeyAction::ResetTimeBase;
        case L's':
        case L'S':
            return DemoKeyAction::ToggleMute;
        default:
            return DemoKeyAction::None;
    }
}

// Each colon multiplies the total so far by 60 and adds the number before it: 1:02:03 goes 1, 62,
// 3723 seconds. Other characters are ignored, so "1m30" reads as 130, and text without digits
// gives 0. Both running values are capped at half the int range, which keeps long inputs from
// overflowing.
int Demo::ParseJumpTime(const std::string& text) {
    long long total = 0, number = 0;
    auto fold = [&] {
        total = std::min<long long>(total * 60 + number, std::numeric_limits<int>::max() / 2);
        number = 0;
    };
    for (char c : text) {
        if (c >= '0' && c <= '9')
            number = std::min<long long>(number * 10 + (c - '0'), std::numeric_limits<int>::max() / 2);
        else if (c == ':')
            fold();
    }
    fold();
    return static_cast<int>(total);
}

int Demo::JumpTargetForTime(int seconds, int frameTimeMs) const {
    const long long frames = (static_cast<long long>(seconds) + 1) * 1000 / std::max(frameTimeMs, 1);
    return static_cast<int>(
        std::max<long long>(static_cast<long long>(mTotalFrames) - frames, std::numeric_limits<int>::min()));
}

std::vector<DemoMarkerItem> Demo::MarkerItems(int frameTimeMs) {
    std::vector<DemoMarkerItem> items;
    const long long now = UpdateCount();
    for (const DemoMarker& m : mMarkers) {
        // Markers at or before the current step are left out, so the list holds only those still
        // ahead.
        if (static_cast<long long>(m.frame) <= now)
            continue;
        const long long ms = (static_cast<long long>(mTotalFrames) - m.frame) * frameTimeMs;
        // The time shown is what remains from the marker to the end, not from the start. 3725000
        // ms become 3725 seconds and print as 01:02:05.
        const long long seconds = std::max<long long>(ms / 1000, 0);
        char time[48];
        std::snprintf(time, sizeof time, " (%02lld:%02lld:%02lld)", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
        items.push_back({m.name + time, m.frame});
    }
    return items;
}

}  // namespace Lark
