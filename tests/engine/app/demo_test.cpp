// Demos: the bit layout of the command stream, recording and playback of messages and recorded
// answers, the file with its errors, and the playback keys.
#include "engine/app/Demo.h"

#include "base/foundation/io_stream.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Lark::Demo;
using Lark::DemoEvent;

// A host whose update count the test moves; replayed events are kept with their step.
class FakeHost : public Lark::DemoHost {
public:
    // The demo asks the host for the step number instead of counting itself, so a test places a
    // command at a step just by setting count before the call.
    int DemoUpdateCount() override { return count; }
    // The step is read at the moment of replay, so a command replayed one step early or late shows
    // up as a wrong first member of the pair.
    void Replay(const DemoEvent& e) override { events.push_back({count, e}); }

    int count = 0;
    std::vector<std::pair<int, DemoEvent>> events;
};

// Reads the bit fields of a recorded buffer in order.
struct BitReader {
    // Rewinding on construction makes each reader start at bit 0, whatever has read the buffer
    // before. Because the buffer is held by reference and not copied, AtReadEnd on the demo's own
    // buffer follows the reads made here, and the demo has to outlive the reader.
    explicit BitReader(const Lark::Buffer& b) : buffer(b) { buffer.RewindRead(); }
    int operator()(int bits, bool isSigned = false) { return buffer.ReadBits(bits, isSigned); }
    const Lark::Buffer& buffer;
};

// Packs a position as mouse messages carry it: x in the low 16 bits, y above them. The mask keeps
// the sign bits of a negative x from overwriting y.
LPARAM MouseAt(int x, int y) {
    return static_cast<LPARAM>((y << 16) | (x & 0xFFFF));
}

// Each command opens with a 4-bit count of steps since the command before it, so one header can
// express at most 15. A gap of 40 becomes 15 + 15 + 10: two fillers that carry nothing but their
// gap, then the real command with the remaining 10.
TEST(DemoStreamTest, LongGapsAreCutIntoFillers) {
    FakeHost host;
    Demo demo(&host);
    demo.StartRecording(false);
    host.count = 40;
    demo.RecordUpdateStep();
    BitReader read(demo.GetBuffer());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(read(4), 15);
        // The bit after the gap selects the form: 0 is followed by a 5-bit command number, 1 by a
        // single-bit one for the short mouse commands.
        EXPECT_EQ(read(1), 0);
        EXPECT_EQ(read(5), Lark::kDemoFiller);
    }
    EXPECT_EQ(read(4), 10);
    EXPECT_EQ(read(1), 0);
    EXPECT_EQ(read(5), Lark::kDemoUpdateStep);
    // The fillers' steps count as well: 15 + 15 + 10 brings the last command to step 40, the base
    // from which the next gap is measured.
    EXPECT_EQ(demo.LastCommandFrame(), 40);
}

// The short form stores the movement as two signed 6-bit numbers, the long form the absolute
// position as two unsigned 12-bit ones. Six signed bits could hold -32, yet the limit is the same
// in both directions: 31 and -31 are short, 32 and -32 long. One axis out of range is enough for
// the long form, as the last two cases show.
TEST(DemoStreamTest, MouseMovesTakeTheShortFormBelow32) {
    struct Case {
        int dx, dy;
        bool shortForm;
    };
    for (Case c : {Case{31, -31, true}, Case{-31, 31, true}, Case{32, 0, false}, Case{0, -32, false}}) {
        FakeHost host;
        Demo demo(&host);
        demo.StartRecording(false);
        demo.RecordMessage(WM_MOUSEMOVE, 0, MouseAt(100, 100));  // long form: from (0, 0)
        Lark::Buffer& buffer = demo.DemoBuffer();
        // Everything before this bit belongs to the first move, which is there to give the second
        // one a known position to be measured from.
        const int start = buffer.GetWriteBitPosition();
        demo.RecordMessage(WM_MOUSEMOVE, 0, MouseAt(100 + c.dx, 100 + c.dy));
        buffer.RewindRead();
        // Skips the first message. The value is of no interest, only that the read position now
        // stands at the second message's header.
        buffer.ReadBits(start, false);
        // The host's count has not moved between the two messages, so the gap is 0.
        EXPECT_EQ(buffer.ReadBits(4, false), 0);
        ASSERT_EQ(buffer.ReadBits(1, false), c.shortForm ? 1 : 0) << c.dx << "," << c.dy;
        if (c.shortForm) {
            EXPECT_EQ(buffer.ReadBits(1, false), Lark::kDemoShortMouseMove);
            EXPECT_EQ(buffer.ReadBits(6, true), c.dx);
            EXPECT_EQ(buffer.ReadBits(6, true), c.dy);
        } else {
            EXPECT_EQ(buffer.ReadBits(5, false), Lark::kDemoMousePosition);
            EXPECT_EQ(buffer.ReadBits(12, false), 100 + c.dx);
            EXPECT_EQ(buffer.ReadBits(12, false), 100 + c.dy);
        }
        // Nothing may follow the second move: a stray bit here would shift every later command in
        // a longer recording.
        EXPECT_TRUE(buffer.AtReadEnd());
    }
}

// The pointer is already at (10, 10) when the button goes down, so no move is written in front of
// it. The message takes 10 bits: gap 4, form 1, command 1, one bit for the press and 3 for the
// button.
TEST(DemoStreamTest, AButtonWithoutMovementWritesOnlyTheButton) {
    FakeHost host;
    Demo demo(&host);
    demo.StartRecording(false);
    demo.RecordMessage(WM_MOUSEMOVE, 0, MouseAt(10, 10));
    const int start = demo.GetBuffer().GetWriteBitPosition();
    demo.RecordMessage(WM_RBUTTONDOWN, 0, MouseAt(10, 10));
    EXPECT_EQ(demo.GetBuffer().GetWriteBitPosition() - start, 4 + 1 + 1 + 1 + 3);
    BitReader read(demo.GetBuffer());
    read(start);
    EXPECT_EQ(read(4), 0);
    EXPECT_EQ(read(1), 1);
    EXPECT_EQ(read(1), Lark::kDemoShortMouseButton);
    EXPECT_EQ(read(1), 1);
    // The button is a signed number: -1 for the right one here, while a left click replays as 1 in
    // the playback test below.
    EXPECT_EQ(read(3, true), -1);
}

// Without the typed flag the whole keystroke is dropped: the character and also the down and up of
// 'A', since the key codes alone would reveal the text. F1 types nothing and stays in both runs.
TEST(DemoStreamTest, TypedTextIsRecordedOnlyWhenAsked) {
    for (bool typed : {false, true}) {
        FakeHost host;
        Demo demo(&host);
        demo.StartRecording(typed);
        demo.RecordMessage(WM_KEYDOWN, 'A', 0);
        demo.RecordMessage(WM_CHAR, L'a', 0);
        demo.RecordMessage(WM_KEYUP, 'A', 0);
        demo.RecordMessage(WM_KEYDOWN, VK_F1, 0);  // not text: always recorded

        BitReader read(demo.GetBuffer());
        std::vector<int> commands;
        // The stream has no length marks, so the loop must consume exactly the payload of each
        // command to find the next header: 1 + 16 bits after a character, 8 after a key going down
        // or up. One bit too few or too many would turn the rest into nonsense commands.
        while (!demo.GetBuffer().AtReadEnd()) {
            read(4);
            read(1);
            const int command = read(5);
            commands.push_back(command);
            if (command == Lark::kDemoChar)
                read(1), read(16);
            else
                read(8);
        }
        const std::vector<int> expected = typed ? std::vector<int>{Lark::kDemoKeyDown, Lark::kDemoChar,
                                                                   Lark::kDemoKeyUp, Lark::kDemoKeyDown}
                                                : std::vector<int>{Lark::kDemoKeyDown};
        EXPECT_EQ(commands, expected) << typed;
    }
}

// ---- Recording then playback ------------------------------------------------------------------

class DemoFileTest : public ::testing::Test {
protected:
    // Records a short run: messages at several steps, then saves it.
    std::string RecordRun(const std::string& name) {
        FakeHost host;
        Demo demo(&host);
        demo.SetSeed(1234);
        demo.Markers().push_back({"boss", 30});
        demo.Values()["speed"] = "2";
        demo.StartRecording(true);
        // The host's count is itself the loop variable, so the demo sees the steps pass. Messages
        // are recorded ahead of RecordUpdateStep, which puts them before the update of the same
        // step on playback. The count is 50 when the loop ends, and Save stores that as the demo's
        // length.
        for (host.count = 0; host.count < 50; ++host.count) {
            if (host.count == 3)
                demo.RecordMessage(WM_MOUSEMOVE, 0, MouseAt(200, 150));
            if (host.count == 4) {
                // From (200, 150) this is a movement of 5 and -10, within the short form, while
                // the move at step 3 from (0, 0) needed the long one. Together they take both
                // forms through the file.
                demo.RecordMessage(WM_MOUSEMOVE, 0, MouseAt(205, 140));
                demo.RecordMessage(WM_LBUTTONDOWN, 0, MouseAt(205, 140));
                demo.RecordMessage(WM_LBUTTONUP, 0, MouseAt(205, 140));
            }
            if (host.count == 25) {
                demo.RecordMessage(WM_KEYDOWN, VK_ESCAPE, 0);
                demo.RecordMessage(WM_CHAR, 0x416, 0);  // a Cyrillic letter: 16 bits
                // The wheel distance sits in the upper 16 bits of wParam, 120 to a notch. -240 is
                // therefore two notches towards the user and replays as -2.
                demo.RecordMessage(WM_MOUSEWHEEL, static_cast<WPARAM>(-240) << 16, 0);
                demo.RecordMessage(WM_ACTIVATEAPP, 0, 0);
            }
            if (host.count == 40)
                demo.RecordScreenMode({false, 60, 800, 600, 1024, 768, 12, 0, true});
            if (host.count == 45)
                demo.RecordMessage(WM_CLOSE, 0, 0);
            demo.RecordUpdateStep();
        }
        const std::string path = folder.path(name);
        EXPECT_TRUE(demo.Save(path, "1.2.3"));
        return path;
    }

    // A fresh folder for each test, so the file counts and the names of earlier copies do not
    // depend on other tests.
    test_support::TempFolder folder{"varnwick-demo"};
};

TEST_F(DemoFileTest, PlaybackReplaysEveryCommandAtItsStep) {
    const std::string path = RecordRun("run.dmo");
    FakeHost host;
    Demo demo(&host);
    std::string error;
    ASSERT_TRUE(demo.Load(path, "1.2.3", error)) << error;
    EXPECT_EQ(demo.Seed(), 1234u);
    EXPECT_EQ(demo.TotalFrames(), 50u);
    ASSERT_EQ(demo.Markers().size(), 1u);
    EXPECT_EQ(demo.Markers()[0], (Lark::DemoMarker{"boss", 30}));
    EXPECT_EQ(demo.Values().at("speed"), "2");

    // The loop of the application: the playback step, then an update step unless a command is
    // still due.
    int steps = 0;
    // The pass limit only keeps a demo that fails to end from hanging the test. Passes can
    // outnumber steps, because one in which a command is still due does not advance the count.
    for (int pass = 0; pass < 500 && demo.PlayingOn(); ++pass) {
        demo.PlaybackStep();
        if (demo.UpdateAllowed()) {
            ++host.count;
            ++steps;
        }
    }
    EXPECT_FALSE(demo.PlayingOn());
    // Events are compared whole, so fields a command does not use must come back as zero, which
    // the defaults stand for.
    auto event = [](DemoEvent::Kind kind, int x = 0, int y = 0, int value = 0) {
        DemoEvent e;
        e.kind = kind;
        e.x = x;
        e.y = y;
        e.value = value;
        return e;
    };
    DemoEvent mode = event(DemoEvent::ScreenMode);
    mode.mode = {false, 60, 800, 600, 1024, 768, 12, 0, true};
    // Commands sharing a step must also keep their order: at step 4 the move comes before the
    // press and release, otherwise the click would land at the old position.
    const std::vector<std::pair<int, DemoEvent>> expected = {
        {3, event(DemoEvent::MouseMove, 200, 150)},
        {4, event(DemoEvent::MouseMove, 205, 140)},
        {4, event(DemoEvent::MouseDown, 205, 140, 1)},
        {4, event(DemoEvent::MouseUp, 205, 140, 1)},
        {25, event(DemoEvent::KeyDown, 0, 0, VK_ESCAPE)},
        {25, event(DemoEvent::Char, 0, 0, 0x416)},
        {25, event(DemoEvent::MouseWheel, 0, 0, -2)},
        {25, event(DemoEvent::Activate, 0, 0, 0)},
        {40, mode},
        {45, event(DemoEvent::Close)},
    };
    EXPECT_EQ(host.events, expected);
}

// Saving over an existing file first sets it aside under the prefix "prev_". The third save
// replaces that copy instead of adding another, so three saves leave two files.
TEST_F(DemoFileTest, SavingTwiceKeepsOneEarlierCopy) {
    const std::string path = RecordRun("keep.dmo");
    const std::string first = test_support::read_file(path);
    RecordRun("keep.dmo");
    EXPECT_EQ(test_support::read_file(folder.path("prev_keep.dmo")), first);
    RecordRun("keep.dmo");
    EXPECT_TRUE(std::filesystem::exists(folder.path("prev_keep.dmo")));
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.root()))
        ++files;
    EXPECT_EQ(files, 2);
}

TEST_F(DemoFileTest, BadFilesAreRefusedWithTheirReason) {
    const std::string good = test_support::read_file(RecordRun("good.dmo"));
    // The archive header comes first; the magic follows it.
    const std::size_t magicAt = good.find("\x78\xEF\xBE\x42");
    ASSERT_NE(magicAt, std::string::npos);
    // Works on a copy, so each case has exactly one damaged byte and the good content stays usable
    // for the next.
    auto patched = [&](std::size_t at, char byte) {
        std::string s = good;
        s[at] = byte;
        return s;
    };
    struct Case {
        std::string bytes;
        const char* error;
    };
    // The version field directly follows the four bytes of the magic, hence the offset of 4. The
    // cuts fall inside the magic, halfway through and one byte before the end, so a file that
    // lacks even its last byte is refused as a whole.
    const std::vector<Case> cases = {
        {patched(magicAt, 0x79), "Invalid demo file."},
        {patched(magicAt + 4, 2), "Invalid demo file version."},
        {good.substr(0, magicAt + 2), "Invalid demo file."},
        {good.substr(0, good.size() - 1), "Invalid demo file."},
        {good.substr(0, good.size() / 2), "Invalid demo file."},
        // A data length far beyond the file.
        {good.substr(0, good.size() - 20) + std::string("\xff\xff\xff\x7f", 4), "Invalid demo file."},
    };
    for (const Case& c : cases) {
        const std::string path = folder.write("bad.dmo", c.bytes);
        FakeHost host;
        Demo demo(&host);
        std::string error;
        EXPECT_FALSE(demo.Load(path, "1.2.3", error));
        EXPECT_EQ(error, path + ": " + c.error);
        // A refused file must leave the demo idle, or the main loop would go on to play commands
        // from half-read data.
        EXPECT_FALSE(demo.PlayingOn());
    }
    // A host is not needed for loading. The same good file is refused here purely because the
    // running version differs, and the message names the version it was recorded with.
    Demo demo;
    std::string error;
    EXPECT_FALSE(demo.Load(folder.path("good.dmo"), "2.0", error));
    EXPECT_EQ(error, folder.path("good.dmo") + ": This demo file appears to be for '1.2.3'");
    EXPECT_FALSE(demo.Load(folder.path("missing.dmo"), "1.2.3", error));
    EXPECT_EQ(error, "Demo file not found: " + folder.path("missing.dmo"));
}

// A demo asks the application for no more than a recorded run does: a step of at most a second
// (the replay sleeps that long before it), a screen mode a display can have, markers within its
// length, a length the jump keys can reckon with. A demo that asks for more is refused with its
// name and the reason, before anything of it is played.
TEST_F(DemoFileTest, DemosAskingBeyondARecordedRunAreRefused) {
    // Records 20 steps and lets the case add its request just before the update of step 5.
    // Recording and saving accept out-of-range requests, so it is Load that has to turn them away.
    const auto recorded = [&](const std::function<void(Demo&)>& at_step_5) {
        FakeHost host;
        Demo demo(&host);
        demo.StartRecording(false);
        for (host.count = 0; host.count < 20; ++host.count) {
            if (host.count == 5)
                at_step_5(demo);
            demo.RecordUpdateStep();
        }
        const std::string path = folder.path("asks.dmo");
        EXPECT_TRUE(demo.Save(path, "1.2.3"));
        return path;
    };
    const auto step = [](int ms) {
        // SyncStepLength takes its argument by reference, since playback overwrites it with the
        // recorded length; the captured value therefore needs a local variable.
        return [ms](Demo& d) {
            int length = ms;
            d.SyncStepLength(length);
        };
    };
    const auto mode = [](int width, int rate) {
        return [=](Demo& d) { d.RecordScreenMode({true, rate, 800, 600, width, 600, 0, 0, false}); };
    };
    const std::string screen =
        " (a recorded mode is at most 16384 pixels a side, at 1 to 255 Hz) at update step 5";
    struct Case {
        std::function<void(Demo&)> damage;
        std::string reason;  // empty: played
    };
    // The limits are tested from both sides: 1000 ms passes and 1001 does not, 0 passes and -1
    // does not, a width of 16384 passes and 16385 does not. The recording ends at step 20, so a
    // marker at 21 is the first one too late.
    const std::vector<Case> cases = {
        {step(1000), ""},
        {step(0), ""},
        {step(173000), "a step of 173000 ms (a recorded step lasts 0 to 1000 ms) at update step 5"},
        {step(1001), "a step of 1001 ms (a recorded step lasts 0 to 1000 ms) at update step 5"},
        {step(-1), "a step of -1 ms (a recorded step lasts 0 to 1000 ms) at update step 5"},
        {mode(16384, 255), ""},
        {mode(800, 0), "a screen mode of 800x600 (saved 800x600, offset 0,0) at 0 Hz" + screen},
        {mode(16385, 60), "a screen mode of 16385x600 (saved 800x600, offset 0,0) at 60 Hz" + screen},
        {[](Demo& d) {
             d.Markers().push_back({"late", 21});
         },
         "the marker 'late' at update step 21 lies after the demo's last step 20"},
    };
    for (const Case& c : cases) {
        const std::string path = recorded(c.damage);
        SCOPED_TRACE(c.reason);
        FakeHost host;
        Demo demo(&host);
        std::string error;
        EXPECT_EQ(demo.Load(path, "1.2.3", error), c.reason.empty());
        EXPECT_EQ(error, c.reason.empty() ? "" : path + ": Invalid demo file: " + c.reason + ".");
    }

    // A length beyond what the jump keys reckon with, and commands timed after the demo's end.
    struct FileCase {
        std::uint32_t totalFrames;
        std::string stream;
        std::string reason;
    };
    // Bits are taken from the lowest upwards. 0x2f gives 1111, a gap of 15, then 0 for the long
    // form, then 1, 0, 0; the lowest two bits of 0x01 add 1 and 0, making command 1 + 8 = 9. A
    // command exactly at the last step is still accepted, as the demo of 15 shows.
    const std::vector<FileCase> files = {
        {Lark::kMaxDemoFrames + 1, "", "it lasts 1073741825 update steps (a demo spans at most 1073741824)"},
        // 15 steps ahead, then an update step (long form, command 9): at step 15 of a demo of 14.
        {14, std::string("\x2f\x01", 2), "a command at update step 15, after the demo's last step 14"},
        {15, std::string("\x2f\x01", 2), ""},
    };
    // These files are written straight from DemoFileData, because the recorder takes both the
    // length and the timing from the host and would not produce such a mismatch. The archive
    // header has to go out first, as the reader expects it before the magic.
    for (const FileCase& c : files) {
        SCOPED_TRACE(c.reason);
        Lark::DemoFileData data;
        data.productVersion = "1.2.3";
        data.totalFrames = c.totalFrames;
        data.data = c.stream;
        std::stringbuf bytes;
        ostra::io::OStream out(&bytes);
        out.write_header();
        Lark::WriteDemoFileData(out, data);
        const std::string path = folder.write("made.dmo", bytes.str());
        Demo demo;
        std::string error;
        EXPECT_EQ(demo.Load(path, "1.2.3", error), c.reason.empty());
        EXPECT_EQ(error, c.reason.empty() ? "" : path + ": Invalid demo file: " + c.reason + ".");
    }
}

// ---- Recorded answers -------------------------------------------------------------------------

TEST(DemoAnswersTest, PlaybackGivesTheRecordedAnswers) {
    // The Sync methods work in both directions: while recording they store the caller's answer,
    // during playback they replace it with the stored one. Playback must ask in the recorded
    // order: registry read, registry write, clipboard, string, then the update step.
    FakeHost host;
    Demo recorder(&host);
    recorder.StartRecording(false);
    host.count = 2;
    bool found = true;
    DWORD type = 4, length = 4;
    std::uint32_t value = 77;
    recorder.SyncRegistryRead(found, type, &value, length, sizeof value);
    bool written = false;
    recorder.SyncRegistryWrite(written);
    std::string clipboard = "secret password";
    recorder.SyncClipboard(clipboard);
    EXPECT_EQ(clipboard, "secret password");  // the live answer stays with the caller
    std::string text = "pass-through";
    recorder.DemoSyncString(text);
    recorder.RecordUpdateStep();

    // The clipboard's contents never reach the stream.
    const Lark::Buffer& recorded = recorder.GetBuffer();
    // The length is passed explicitly because the stream is binary, and a zero byte would
    // otherwise end the string early.
    const std::string bytes(reinterpret_cast<const char*>(recorded.GetData()), recorded.GetDataLength());
    EXPECT_EQ(bytes.find("secret"), std::string::npos);

    test_support::TempFolder folder("varnwick-demo");
    // The update of step 2 is done, so the count moves on to 3 before Save, as it would in the
    // running application.
    host.count = 3;
    ASSERT_TRUE(recorder.Save(folder.path("a.dmo"), "v"));
    Demo player(&host);
    std::string error;
    ASSERT_TRUE(player.Load(folder.path("a.dmo"), "v", error)) << error;
    host.count = 0;
    player.PlaybackStep();
    EXPECT_TRUE(player.UpdateAllowed());  // the answers belong to step 2
    host.count = 2;
    // Each variable is set to something other than the recorded answer before playback, so a
    // method that left it alone would be noticed.
    found = false;
    type = 0;
    length = 0;
    value = 0;
    player.SyncRegistryRead(found, type, &value, length, sizeof value);
    EXPECT_TRUE(found);
    EXPECT_EQ(type, 4u);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(value, 77u);
    written = true;
    player.SyncRegistryWrite(written);
    EXPECT_FALSE(written);
    clipboard = "live text";
    player.SyncClipboard(clipboard);
    // The clipboard was recorded as empty, and playback hands out that empty text in place of the
    // live one, so a replay does not depend on what the player's clipboard holds.
    EXPECT_EQ(clipboard, "");
    text.clear();
    player.DemoSyncString(text);
    EXPECT_EQ(text, "pass-through");
    EXPECT_FALSE(player.UpdateAllowed());  // the update step's command is due
    // This call consumes the recorded update step, the last command in the stream, and so frees
    // the update that was held back one line earlier.
    player.PlaybackStep();
    EXPECT_TRUE(player.UpdateAllowed());
}

// The 16 recorded bytes do not fit the 4 offered on playback. The answer turns into "not found"
// with the buffer untouched, while the length still reports 16. The bytes must nevertheless be
// read past in the stream, or the next command would start in the middle of them.
TEST(DemoAnswersTest, ARecordedValueLongerThanTheCallersBufferIsNotCopied) {
    FakeHost host;
    Demo recorder(&host);
    recorder.StartRecording(false);
    bool found = true;
    DWORD type = 3, length = 16;
    char value[16] = "0123456789abcde";
    recorder.SyncRegistryRead(found, type, value, length, sizeof value);
    // The host's count stays 0 throughout, so this is a demo of length 0 with its commands at step
    // 0, which Load accepts because they do not lie after the end.
    recorder.RecordUpdateStep();

    test_support::TempFolder folder("varnwick-demo");
    ASSERT_TRUE(recorder.Save(folder.path("r.dmo"), "v"));
    Demo player(&host);
    std::string error;
    ASSERT_TRUE(player.Load(folder.path("r.dmo"), "v", error));
    char small[4] = {'x', 'x', 'x', 'x'};
    found = true;
    length = 0;
    player.SyncRegistryRead(found, type, small, length, sizeof small);
    EXPECT_FALSE(found);
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(std::string(small, 4), "xxxx");
    // The stream stays in step: the update step follows.
    player.PlaybackStep();
    EXPECT_TRUE(player.UpdateAllowed());
}

// ---- Playback keys ------------------------------------------------------------------------------

TEST_F(DemoFileTest, PlaybackKeysMoveSpeedAndJumps) {
    const std::string path = RecordRun("keys.dmo");
    FakeHost host;
    Demo demo(&host);
    std::string error;
    ASSERT_TRUE(demo.Load(path, "1.2.3", error));
    host.count = 7;
    // The jump targets depend on this: at 10 ms a step, one second is 100 steps.
    const int frameTime = 10;  // 50 frames: 0.5 s of demo
    double speed = 1.0;
    EXPECT_EQ(demo.PlaybackKey(L'+', speed, frameTime), Lark::DemoKeyAction::Handled);
    // Plus and minus undo each other by the factor 1.5: 1.0 to 1.5, back to 1.0, then down to 1 /
    // 1.5. The equals key returns to normal speed from anywhere.
    EXPECT_DOUBLE_EQ(speed, 1.5);
    demo.PlaybackKey(L'-', speed, frameTime);
    demo.PlaybackKey(L'-', speed, frameTime);
    EXPECT_DOUBLE_EQ(speed, 1.0 / 1.5);
    demo.PlaybackKey(L'=', speed, frameTime);
    EXPECT_DOUBLE_EQ(speed, 1.0);
    struct Case {
        wchar_t key;
        int target;
    };
    // Digits jump to a distance from the end: '0' is the end itself, '9' lies 500 steps or 5
    // seconds before it, '4' 12000 steps or 2 minutes. In a demo this short the targets go
    // negative and are not clamped. 'n' aims at the step after the current 7 and comes last,
    // because the single-step check below relies on it.
    for (Case c : {Case{L'0', 50}, Case{L'9', 50 - 500}, Case{L'4', 50 - 12000}, Case{L'n', 8}}) {
        demo.PlaybackKey(c.key, speed, frameTime);
        EXPECT_EQ(demo.JumpTarget(), c.target) << static_cast<char>(c.key);
    }
    EXPECT_TRUE(demo.SingleStep());
    // Some keys change state inside the demo, others come back as an action for the caller to
    // carry out. Pausing does both: Paused is set and the caller is told to reset its time base.
    EXPECT_EQ(demo.PlaybackKey(L'P', speed, frameTime), Lark::DemoKeyAction::ResetTimeBase);
    EXPECT_TRUE(demo.Paused());
    EXPECT_EQ(demo.PlaybackKey(L's', speed, frameTime), Lark::DemoKeyAction::ToggleMute);
    EXPECT_EQ(demo.PlaybackKey(L'J', speed, frameTime), Lark::DemoKeyAction::JumpToTime);
    EXPECT_EQ(demo.PlaybackKey(L'l', speed, frameTime), Lark::DemoKeyAction::MarkerList);
    EXPECT_EQ(demo.PlaybackKey(L'x', speed, frameTime), Lark::DemoKeyAction::None);
    demo.PlaybackKey(L'M', speed, frameTime);
    EXPECT_TRUE(demo.FastForward());

    // Jump To Time: "0:0" is the last second; markers ahead are listed with the time left.
    EXPECT_EQ(Demo::ParseJumpTime("1:30"), 90);
    // Two fields are minutes and seconds, three include hours: 2 * 3600 + 0 * 60 + 5 = 7205.
    EXPECT_EQ(Demo::ParseJumpTime("2:00:05"), 7205);
    EXPECT_EQ(Demo::ParseJumpTime(""), 0);
    // Time is counted back from the end with one second added: 0 seconds gives 50 - 100 steps.
    EXPECT_EQ(demo.JumpTargetForTime(0, frameTime), 50 - 100);
    // With 1000 ms a step, the marker at 30 shows the 20 seconds from there to the demo's end at
    // 50, not the 23 from the current step 7. Once the count reaches 30 the marker is no longer
    // ahead and drops out of the list.
    const auto items = demo.MarkerItems(1000);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, "boss (00:00:20)");
    EXPECT_EQ(items[0].frame, 30u);
    host.count = 30;
    EXPECT_TRUE(demo.MarkerItems(1000).empty());
}

TEST(DemoKeysTest, KeysDoNothingWithoutPlayback) {
    FakeHost host;
    Demo demo(&host);
    double speed = 1.0;
    // Without a playing demo the keys must report None, so that the caller can treat them as
    // ordinary input.
    EXPECT_EQ(demo.PlaybackKey(L'+', speed, 10), Lark::DemoKeyAction::None);
    EXPECT_DOUBLE_EQ(speed, 1.0);
}

}  // namespace

namespace {

// The seed input of the demo reader's fuzz target, built bit by bit outside the program: its
// layout is read as written.
TEST(DemoFileLayoutTest, AHandBuiltFileReadsAndPlays) {
    ostra::io::IFStream in;
    // The path starts from the source folder given by the build, so the test does not depend on
    // the directory it is run from.
    in.open(std::string(VARNWICK_SOURCE_DIR) + "/fuzz/corpus/demo_file/recorded.dmo");
    ASSERT_TRUE(in.is_open());
    Lark::DemoFileData data;
    std::string error;
    ASSERT_TRUE(Lark::ReadDemoFileData(in, data, error, "1.0.0.0")) << error;
    EXPECT_EQ(data.seed, 1234u);
    EXPECT_EQ(data.markers, (std::vector<Lark::DemoMarker>{{"boss", 30}}));
    EXPECT_EQ(data.blocks.at("blk"), "xy");
    EXPECT_EQ(data.values.at("key"), "value");
    EXPECT_EQ(data.totalFrames, 60u);

    // A character makes the application read the clipboard at once; the registry is read by the
    // update step.
    struct ReadingHost : FakeHost {
        // The clipboard answer is fetched from inside the replay, while PlaybackStep is still
        // running. It follows the character in the stream, so the demo must already have moved
        // past the character when it calls the host; otherwise the nested call would read the
        // wrong bits.
        void Replay(const DemoEvent& e) override {
            FakeHost::Replay(e);
            if (e.kind == DemoEvent::Char) {
                std::string text = "live";
                demo->SyncClipboard(text);
                answers.push_back("text " + text);
            }
        }
        Demo* demo = nullptr;
        std::vector<std::string> answers;
    } host;
    Demo demo(&host);
    // Demo takes its host on construction and this host needs the demo, so the link back is made
    // afterwards, and before the first PlaybackStep can replay a character.
    host.demo = &demo;
    demo.StartPlayingData(data);
    for (int pass = 0; pass < 200 && demo.PlayingOn(); ++pass) {
        demo.PlaybackStep();
        if (!demo.UpdateAllowed())
            continue;
        // The count goes up before the registry is read, so the step an answer is matched against
        // is the one already counted. The read is made on every update step, but the recording
        // holds a single answer; on the other steps found stays false and nothing is noted.
        ++host.count;
        bool found = false;
        DWORD type = 0, length = 0;
        std::uint32_t value = 0;
        demo.SyncRegistryRead(found, type, &value, length, sizeof value);
        if (found)
            host.answers.push_back("registry " + std::to_string(value));
    }
    // The order matters too: the registry's 85 is handed out in an update before the character at
    // step 6 is replayed. "abc" in place of "live" shows that the nested call received the
    // recorded text.
    EXPECT_EQ(host.answers, (std::vector<std::string>{"registry 85", "text abc"}));
    std::vector<std::pair<int, int>> kinds;
    for (const auto& [step, e] : host.events)
        kinds.emplace_back(step, e.kind);
    const std::vector<std::pair<int, int>> expected = {
        {3, DemoEvent::MouseMove},   {3, DemoEvent::MouseDown}, {3, DemoEvent::MouseMove},
        {5, DemoEvent::KeyDown},     {6, DemoEvent::Char},      {46, DemoEvent::ScreenMode},
        {46, DemoEvent::MouseWheel}, {47, DemoEvent::Close},
    };
    EXPECT_EQ(kinds, expected);
    // The third event is the second move of step 3, the seventh the wheel at step 46. The list
    // above compares just steps and kinds, so these lines check that payloads are decoded as well,
    // including a negative one.
    EXPECT_EQ(host.events[2].second.x, 205);
    EXPECT_EQ(host.events[2].second.y, 147);
    EXPECT_EQ(host.events[6].second.value, -2);
}

}  // namespace
