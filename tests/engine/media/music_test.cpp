// Music back-ends: the call sequences of the BASS back-end against a recording stand-in of the
// music table, its fades, the silent back-end and the fall-back when the library is missing,
// and one track played through the real table.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>

#include "engine/media/BassMusicInterface.h"
#include "engine/media/FModMusicInterface.h"
#include "engine/media/MusicBackEnd.h"
#include "engine/media/MusicInterface.h"
#include "platform/modules.h"
#include "platform/music.h"
#include "tests/engine/media/media_fixture.h"
#include "tests/support/captured_log.h"

namespace {

using namespace media_test;
using Calls = std::vector<std::string>;

// ---- the recording stand-in of "bass.dll" ----

Calls gBassCalls;
// Streams and modules draw on this one counter, so handles follow the order of loading whatever
// the kind: the first load gets 100, the second 101. The expected call lists spell these numbers
// out, so each test has to start from 100 again.
DWORD gNextHandle = 100;
std::map<DWORD, DWORD> gActive;  // scripted answers of BASS_ChannelIsActive

// Appends one call as text, such as "ChannelPlay(100,1)", to gBassCalls. The tests compare whole
// lists of these strings, so the order of the calls, the choice of recorded arguments and the way
// each prints are all part of what is tested.
template <typename... Args>
void record_bass(const char* name, Args... args) {
    std::ostringstream out;
    out << name << "(";
    // Empty before the first argument and a comma from then on. With no arguments the fold does
    // nothing, which gives "Free()".
    const char* separator = "";
    ((out << separator << args, separator = ","), ...);
    out << ")";
    gBassCalls.push_back(out.str());
}

// The window and the GUID pointer stay out of the record, so the expected text is
// "Init(1,44100,0)" whatever window a test passes.
BOOL rec_init(int device, DWORD freq, DWORD flags, HWND, const GUID*) {
    record_bass("Init", device, freq, flags);
    return TRUE;
}
BOOL rec_free() {
    record_bass("Free");
    return TRUE;
}
BOOL rec_start() {
    record_bass("Start");
    return TRUE;
}
BOOL rec_stop() {
    record_bass("Stop");
    return TRUE;
}
BOOL rec_set_config(DWORD option, DWORD value) {
    record_bass("SetConfig", option, value);
    return TRUE;
}
BOOL rec_channel_stop(DWORD h) {
    record_bass("ChannelStop", h);
    return TRUE;
}
BOOL rec_channel_play(DWORD h, BOOL restart) {
    record_bass("ChannelPlay", h, restart);
    return TRUE;
}
BOOL rec_channel_pause(DWORD h) {
    record_bass("ChannelPause", h);
    return TRUE;
}
BOOL rec_set_attributes(DWORD h, int freq, int volume, int pan) {
    record_bass("SetAttributes", h, freq, volume, pan);
    return TRUE;
}
// Written in hex so that the two halves of a packed module position can be read: order 2 of a
// module is expected as "ffffffff80000002", while a plain stream offset of 7 stays "7".
BOOL rec_set_position(DWORD h, QWORD position) {
    std::ostringstream hex;
    hex << std::hex << position;
    record_bass("SetPosition", h, hex.str());
    return TRUE;
}
// Answers from the script and records nothing, so state queries do not show in the expected lists.
// A handle without an entry counts as stopped, and the recorded play, pause and stop calls do not
// change the script: a test sets each state itself.
DWORD rec_is_active(DWORD h) {
    return gActive.count(h) ? gActive[h] : BASS_ACTIVE_STOPPED;
}
// Flags are recorded in hex here but in decimal by rec_music_load, so the numbers in
// "SetFlags(101,8204)" and "MusicLoad(1,64,516)" are in different bases.
BOOL rec_set_flags(DWORD h, DWORD flags) {
    std::ostringstream hex;
    hex << std::hex << flags;
    record_bass("SetFlags", h, hex.str());
    return TRUE;
}
// Looks at neither the data nor the offset and always hands out a handle, so any non-empty filler
// file will do as a module. The recorded length is what shows that the whole file was passed on.
DWORD rec_music_load(BOOL mem, const void*, QWORD, DWORD length, DWORD flags, DWORD) {
    record_bass("MusicLoad", mem, length, flags);
    return gNextHandle++;
}
BOOL rec_music_free(DWORD h) {
    record_bass("MusicFree", h);
    return TRUE;
}
DWORD rec_music_set_attribute(DWORD h, DWORD attribute, DWORD value) {
    record_bass("MusicSetAttribute", h, attribute, value);
    return 0;
}
DWORD rec_stream_create(BOOL mem, const void*, QWORD, QWORD length, DWORD flags) {
    record_bass("StreamCreate", mem, length, flags);
    return gNextHandle++;
}
BOOL rec_stream_free(DWORD h) {
    record_bass("StreamFree", h);
    return TRUE;
}

template <typename F>
FARPROC bass_proc(F f) {
    return reinterpret_cast<FARPROC>(f);
}

// Every export the table resolves: the recorded ones and, for the rest, the real table's.
std::vector<platform::ModuleExport> stand_in_exports() {
    // An entry that leads to the real function leaves nothing in gBassCalls. If a test is to see
    // calls to one of those, it needs a recording function and an entry here, and the existing
    // expected lists may then grow.
    return {
        {"BASS_Init", bass_proc(&rec_init)},
        {"BASS_Free", bass_proc(&rec_free)},
        {"BASS_Stop", bass_proc(&rec_stop)},
        {"BASS_Start", bass_proc(&rec_start)},
        {"BASS_SetGlobalVolumes", bass_proc(&::BASS_SetGlobalVolumes)},
        {"BASS_SetVolume", bass_proc(&::BASS_SetVolume)},
        {"BASS_SetConfig", bass_proc(&rec_set_config)},
        {"BASS_GetConfig", bass_proc(&::BASS_GetConfig)},
        {"BASS_GetVolume", bass_proc(&::BASS_GetVolume)},
        {"BASS_GetInfo", bass_proc(&::BASS_GetInfo)},
        {"BASS_GetVersion", bass_proc(&::BASS_GetVersion)},
        {"BASS_ChannelStop", bass_proc(&rec_channel_stop)},
        {"BASS_ChannelPlay", bass_proc(&rec_channel_play)},
        {"BASS_ChannelPause", bass_proc(&rec_channel_pause)},
        {"BASS_ChannelSetAttributes", bass_proc(&rec_set_attributes)},
        {"BASS_ChannelGetAttributes", bass_proc(&::BASS_ChannelGetAttributes)},
        {"BASS_ChannelSetPosition", bass_proc(&rec_set_position)},
        {"BASS_ChannelGetPosition", bass_proc(&::BASS_ChannelGetPosition)},
        {"BASS_ChannelIsActive", bass_proc(&rec_is_active)},
        {"BASS_ChannelSetFlags", bass_proc(&rec_set_flags)},
        {"BASS_ChannelSlideAttributes", bass_proc(&::BASS_ChannelSlideAttributes)},
        {"BASS_ChannelIsSliding", bass_proc(&::BASS_ChannelIsSliding)},
        {"BASS_ChannelGetLevel", bass_proc(&::BASS_ChannelGetLevel)},
        {"BASS_ChannelSetSync", bass_proc(&::BASS_ChannelSetSync)},
        {"BASS_ChannelRemoveSync", bass_proc(&::BASS_ChannelRemoveSync)},
        {"BASS_ChannelGetData", bass_proc(&::BASS_ChannelGetData)},
        {"BASS_FXSetParameters", bass_proc(&::BASS_FXSetParameters)},
        {"BASS_FXGetParameters", bass_proc(&::BASS_FXGetParameters)},
        {"BASS_ChannelSetFX", bass_proc(&::BASS_ChannelSetFX)},
        {"BASS_ChannelRemoveFX", bass_proc(&::BASS_ChannelRemoveFX)},
        {"BASS_MusicLoad", bass_proc(&rec_music_load)},
        {"BASS_MusicFree", bass_proc(&rec_music_free)},
        {"BASS_MusicGetAttribute", bass_proc(&::BASS_MusicGetAttribute)},
        {"BASS_MusicSetAttribute", bass_proc(&rec_music_set_attribute)},
        {"BASS_StreamCreateFile", bass_proc(&rec_stream_create)},
        {"BASS_StreamFree", bass_proc(&rec_stream_free)},
        {"BASS_MusicGetOrders", bass_proc(&::BASS_MusicGetOrders)},
        {"BASS_MusicGetOrderPosition", bass_proc(&::BASS_MusicGetOrderPosition)},
        {"BASS_SampleLoad", bass_proc(&::BASS_SampleLoad)},
        {"BASS_SampleFree", bass_proc(&::BASS_SampleFree)},
        {"BASS_SampleSetInfo", bass_proc(&::BASS_SampleSetInfo)},
        {"BASS_SampleGetInfo", bass_proc(&::BASS_SampleGetInfo)},
        {"BASS_SampleGetChannel", bass_proc(&::BASS_SampleGetChannel)},
        {"BASS_SampleStop", bass_proc(&::BASS_SampleStop)},
        {"BASS_ErrorGetCode", bass_proc(&::BASS_ErrorGetCode)},
    };
}

// Works on its own copy of the list, so one table can be cut down in several ways. A name that is
// not in the list removes nothing and raises no error; a misspelt one would leave the table
// complete.
std::vector<platform::ModuleExport> without(std::vector<platform::ModuleExport> exports,
                                            std::initializer_list<const char*> names) {
    for (const char* name : names) {
        exports.erase(
            std::remove_if(exports.begin(), exports.end(), [&](const auto& e) { return e.name == name; }),
            exports.end());
    }
    return exports;
}

class BassRecordingTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        gBassCalls.clear();
        gActive.clear();
        gNextHandle = 100;
        platform::register_module("bass.dll", stand_in_exports());
        put("music/theme.ogg", Bytes(64, 1));
        put("music/song.mod", Bytes(64, 2));
    }
    // The registered module outlives the fixture. Without this step a later test in the same
    // process, such as the one that plays a real track, would still meet the recording functions.
    void TearDown() override {
        platform::register_music_module();
        MediaTest::TearDown();
    }

    // A back-end with one stream (id 1, handle 100) and one module (id 2, handle 101) loaded.
    std::unique_ptr<Lark::BassMusicInterface> loaded() {
        // Uses EXPECT and not ASSERT, because a fatal assertion can only return from a function
        // without a result. The load order fixes the handles named above, and the final clear
        // drops the start-up and loading calls, so a test sees just what it causes itself.
        auto music = std::make_unique<Lark::BassMusicInterface>(fake_window());
        EXPECT_TRUE(music->LoadTrack(1, "music\\theme.ogg"));
        EXPECT_TRUE(music->LoadTrack(2, "music/song.mod"));
        gBassCalls.clear();
        return music;
    }
};

TEST_F(BassRecordingTest, OpensTheOutputAndLoadsStreamsAndModules) {
    {
        // The inner block ends the back-end's life before the last check, which looks at the calls
        // its destructor makes.
        Lark::BassMusicInterface music(fake_window());
        EXPECT_TRUE(music.IsAvailable());
        EXPECT_EQ(gBassCalls, (Calls{"Init(1,44100,0)", "SetConfig(0,2000)", "Start()"}));
        gBassCalls.clear();
        EXPECT_TRUE(music.LoadTrack(1, "music\\theme.ogg"));
        // The file was written as song.mod, so this also shows that neither finding the file nor
        // telling a module from a stream depends on upper or lower case.
        EXPECT_TRUE(music.LoadTrack(2, "music/SONG.MOD"));
        EXPECT_FALSE(music.LoadTrack(3, "music/missing.ogg"));
        // An id in use keeps its track; nothing new is made (and so nothing leaks).
        EXPECT_FALSE(music.LoadTrack(1, "music/song.mod"));
        // Four loads were asked for but two calls are expected: the missing file and the id in use
        // are both turned down before the library is asked to create anything.
        EXPECT_EQ(gBassCalls, (Calls{"StreamCreate(1,64,0)", "MusicLoad(1,64,516)"}));
        gBassCalls.clear();
        // A track is stopped before its stream is freed, and unloading the unknown id 7 adds no
        // call.
        music.UnloadTrack(1);
        music.UnloadTrack(7);
        EXPECT_EQ(gBassCalls, (Calls{"ChannelStop(100)", "StreamFree(100)"}));
        gBassCalls.clear();
    }
    EXPECT_EQ(gBassCalls, (Calls{"Stop()", "Free()"}));
}

TEST_F(BassRecordingTest, PlayingAStreamRestartsOnlyForAnOffsetAndSeeksOnlyPastZero) {
    auto music = loaded();
    struct Case {
        int offset;
        bool noLoop;
        Calls calls;
    };
    // Offset -1 plays with restart 0 and no seek, 0 plays with restart 1 and no seek, and 7 plays
    // with restart 1 and then seeks, because a restart after the seek would undo it. The loop
    // choice shows in SetFlags: 4 when looping, 0 with noLoop.
    const Case cases[] = {
        {-1,
         false,
         {"SetAttributes(100,-1,100,-101)", "ChannelStop(100)", "SetFlags(100,4)", "ChannelPlay(100,0)"}},
        {0,
         false,
         {"SetAttributes(100,-1,100,-101)", "ChannelStop(100)", "SetFlags(100,4)", "ChannelPlay(100,1)"}},
        {7,
         true,
         {"SetAttributes(100,-1,100,-101)", "ChannelStop(100)", "SetFlags(100,0)", "ChannelPlay(100,1)",
          "SetPosition(100,7)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        gBassCalls.clear();
        music->PlayTrack(1, c.offset, c.noLoop);
        EXPECT_EQ(gBassCalls, c.calls);
    }
    // A module goes the other way round from a stream: it is positioned first and then played with
    // restart 0, so that the start keeps the position. Offset 2 lands in the low half of the
    // packed value.
    gBassCalls.clear();
    music->PlayTrack(2, 2, false);
    EXPECT_EQ(gBassCalls,
              (Calls{"SetAttributes(101,-1,100,-101)", "ChannelStop(101)", "ChannelStop(101)",
                     "SetPosition(101,ffffffff80000002)", "SetFlags(101,8204)", "ChannelPlay(101,0)"}));
    gBassCalls.clear();
    // The fade-in records volume 100, not 0, as the track still stands at full volume from the
    // PlayTrack above. Here offset -1 goes with restart 1, unlike in PlayTrack, and no flags are
    // set.
    music->FadeInTrack(2, -1, 0.1, true);
    EXPECT_EQ(gBassCalls,
              (Calls{"ChannelStop(101)", "SetAttributes(101,-1,100,-101)", "ChannelPlay(101,1)"}));
    gBassCalls.clear();
    music->PlayTrack(9, 0, false);  // unknown: nothing
    EXPECT_TRUE(gBassCalls.empty());
}

TEST_F(BassRecordingTest, FadesStepOncePerUpdateAndStopOnlyWhenAsked) {
    auto music = loaded();
    music->PlayTrack(1, -1, false);
    music->PlayTrack(2, -1, false);
    // A quarter is exact in binary, so four steps from 1.0 give 0.75, 0.5, 0.25 and exactly 0. A
    // speed such as 0.1 could miss 0 by a rounding error and change the number of steps.
    music->FadeOutTrack(1, true, 0.25);
    music->FadeOutTrack(2, false, 0.25);
    gBassCalls.clear();
    // Each update handles track 1 and then track 2, which is why their calls alternate. The fifth
    // update would reach -0.25: it ends both fades with the volume held at 0.
    for (int i = 0; i < 5; ++i)
        music->Update();
    // At exactly 0 a fade goes on; the step below 0 ends it, stopping only the track that asked.
    EXPECT_EQ(gBassCalls,
              (Calls{"SetAttributes(100,-1,75,-101)", "SetAttributes(101,-1,75,-101)",
                     "SetAttributes(100,-1,50,-101)", "SetAttributes(101,-1,50,-101)",
                     "SetAttributes(100,-1,25,-101)", "SetAttributes(101,-1,25,-101)",
                     "SetAttributes(100,-1,0,-101)", "SetAttributes(101,-1,0,-101)", "ChannelStop(100)",
                     "SetAttributes(100,-1,0,-101)", "SetAttributes(101,-1,0,-101)"}));
    EXPECT_EQ(music->GetTrackVolume(1), 0.0);
    // Both fades are over, so a further update must not touch the channels.
    gBassCalls.clear();
    music->Update();
    EXPECT_TRUE(gBassCalls.empty());

    // A volume limit lowers a louder track at once and caps a later fade-in.
    music->SetTrackVolume(1, 0.8);
    // The limit is below the 0.8 just set, so the volume drops to 0.5 without an update. It also
    // outlasts StopTrack, which puts the volume to 0 and so gives the fade-in its starting point.
    music->SetTrackVolumeLimit(1, 0.5);
    EXPECT_DOUBLE_EQ(music->GetTrackVolume(1), 0.5);
    music->StopTrack(1);
    EXPECT_EQ(music->GetTrackVolume(1), 0.0);
    // The steps are 0.2 and 0.4; the third would be 0.6 and is held at 0.5, where the last two
    // updates leave it.
    music->FadeInTrack(1, -1, 0.2, false);
    for (int i = 0; i < 5; ++i)
        music->Update();
    EXPECT_DOUBLE_EQ(music->GetTrackVolume(1), 0.5);
}

TEST_F(BassRecordingTest, PauseAndResumeAllFollowEachChannelsState) {
    auto music = loaded();
    ASSERT_TRUE(music->LoadTrack(3, "music/theme.ogg"));  // handle 102
    // One channel in each state. The script stays as it is during the test, so ResumeAllTracks
    // still sees 100 as playing and resumes just 101, with restart 0 to go on from where it
    // paused. The stopped channel is left alone by both calls.
    gActive = {{100, BASS_ACTIVE_PLAYING}, {101, BASS_ACTIVE_PAUSED}, {102, BASS_ACTIVE_STOPPED}};
    gBassCalls.clear();
    music->PauseAllTracks();
    music->ResumeAllTracks();
    EXPECT_EQ(gBassCalls, (Calls{"ChannelPause(100)", "ChannelPlay(101,0)"}));
    // A paused track does not count as playing, and an unknown id answers false.
    EXPECT_TRUE(music->IsTrackPlaying(1));
    EXPECT_FALSE(music->IsTrackPlaying(2));
    EXPECT_FALSE(music->IsTrackPlaying(8));
    gBassCalls.clear();
    // Volumes are handed over as whole hundredths: 0.5 becomes 50, set under two config options,
    // and 0.75 becomes 75. The amplification goes to a module attribute, so the test uses track 2,
    // the module.
    music->SetMasterVolume(0.5);
    music->SetTrackAmplification(2, 0.75);
    EXPECT_EQ(gBassCalls, (Calls{"SetConfig(6,50)", "SetConfig(5,50)", "MusicSetAttribute(101,0,75)"}));
    gBassCalls.clear();
    // All channels are stopped before the first one is freed, and each handle goes to the free
    // function of its own kind.
    music->UnloadAllTracks();
    EXPECT_EQ(gBassCalls, (Calls{"ChannelStop(100)", "ChannelStop(101)", "ChannelStop(102)",
                                 "StreamFree(100)", "MusicFree(101)", "StreamFree(102)"}));
}

TEST_F(BassRecordingTest, AMissingLibraryOrFunctionGivesTheSilentBackEnd) {
    // The second table lacks both volume functions at once, so it says nothing about a table that
    // lacks just one of them.
    const std::vector<std::vector<platform::ModuleExport>> broken = {
        without(stand_in_exports(), {"BASS_ChannelPlay"}),
        without(stand_in_exports(), {"BASS_SetGlobalVolumes", "BASS_SetVolume"}),
    };
    for (const auto& exports : broken) {
        // Registering under the same name replaces the table of the previous round.
        platform::register_module("bass.dll", exports);
        auto music = Lark::CreateMusicInterface(false, false, fake_window());
        EXPECT_EQ(dynamic_cast<Lark::BassMusicInterface*>(music.get()), nullptr);
        // The file is there, written by SetUp, so the refusal comes from the silent back-end and
        // not from a missing file.
        EXPECT_FALSE(music->LoadTrack(0, "music/theme.ogg"));
    }
    platform::unregister_module("bass.dll");
    EXPECT_EQ(dynamic_cast<Lark::BassMusicInterface*>(
                  Lark::CreateMusicInterface(false, false, fake_window()).get()),
              nullptr);
    // Without the FMOD library the FMOD choice is silent too.
    platform::unregister_module("fmod.dll");
    auto fmod = Lark::CreateMusicInterface(false, true, fake_window());
    EXPECT_EQ(dynamic_cast<Lark::FModMusicInterface*>(fmod.get()), nullptr);
    // TearDown brings back the BASS module alone, so the FMOD one has to be registered again here
    // for later tests.
    platform::register_fmod_module();
    // BASS_Init is present in both broken tables, yet it was never called: an incomplete table is
    // turned down before any of its recorded functions is used.
    EXPECT_TRUE(gBassCalls.empty());
}

TEST(SilentMusic, AnswersZeroAndFalseAndNeverFails) {
    // The first argument asks for silence outright, so neither a library nor a window is needed
    // and the test does without the fixture. The calls without an expectation just have to return.
    auto music = Lark::CreateMusicInterface(true, false, nullptr);
    EXPECT_FALSE(music->LoadTrack(0, "x.ogg"));
    music->PlayTrack(0, -1, false);
    music->FadeInTrack(0, 0, 0.1, false);
    music->FadeOutAllTracks(true, 0.1);
    music->SetMasterVolume(0.3);
    music->Update();
    EXPECT_EQ(music->GetTrackVolume(0), 0.0);
    EXPECT_FALSE(music->IsTrackPlaying(0));
}

// Where the last page of Ogg data begins.
std::size_t last_page(const Bytes& ogg) {
    // The search starts at 1, so the page at offset 0 does not count: data of a single page, or
    // none at all, answers 0. Writing the bound as at + 4 keeps each comparison inside the data
    // and avoids an unsigned wrap for short input.
    std::size_t last = 0;
    for (std::size_t at = 1; at + 4 <= ogg.size(); ++at)
        if (std::memcmp(ogg.data() + at, "OggS", 4) == 0)
            last = at;
    return last;
}

TEST_F(MediaTest, ATrackPlaysThroughTheRealMusicTable) {
    put("music/tone.ogg", music_samples::ogg_sine(2, 44100, 44100, 440.0, 0.5f));
    auto music = Lark::CreateMusicInterface(false, false, fake_window());
    ASSERT_NE(dynamic_cast<Lark::BassMusicInterface*>(music.get()), nullptr);
    ASSERT_TRUE(music->LoadTrack(0, "music\\tone.ogg"));
    // Capture starts before the track does, so the mix holds its beginning. Time is virtual here:
    // the test moves the clock itself instead of waiting.
    platform::headless::start_sound_capture(1.0);
    music->PlayTrack(0, -1, true);
    EXPECT_TRUE(music->IsTrackPlaying(0));
    platform::headless::advance_virtual_clock(300);
    const std::vector<std::int16_t> mix = platform::headless::captured_sound();
    ASSERT_FALSE(mix.empty());
    int peak = 0;
    // Widened to int because -32768 has no 16-bit opposite. The bound of 8000 is about a quarter
    // of full scale: clearly not silence, yet loose enough not to depend on exact decoded values.
    for (std::int16_t s : mix)
        peak = std::max(peak, std::abs(int{s}));
    EXPECT_GT(peak, 8000);
    music->StopTrack(0);
    EXPECT_FALSE(music->IsTrackPlaying(0));
}

// A track that does not load is asked for again whenever the playlist comes round to it: the
// log names its file once, as it lies on disk, with why, and the music goes on without it. A
// track cut short would play its first part as if it ended there: it does not load.
TEST_F(MediaTest, ATrackThatDoesNotLoadIsLoggedOnceNamingItsFile) {
    const Bytes ogg = music_samples::ogg_sine(2, 44100, 44100, 440.0, 0.5f);
    // The second case is cut at a page boundary, so each page left is whole and just the end of
    // the stream is missing. "asked" differs from "file" in case where the log has to show the
    // spelling on disk.
    const struct Case {
        const char* what;
        const char* file;  // written under this name, nullptr for none
        Bytes bytes;
        const char* asked;
        const char* said;  // the record: the file as named, then this
    } cases[] = {
        {"an Ogg cut in half", "music/Cut.ogg", Bytes(ogg.begin(), ogg.begin() + ogg.size() / 2),
         "Music/cut.ogg",
         "music/Cut.ogg cannot be read (damaged, cut short or of a kind the music cannot play)"},
        {"an Ogg without its last page", "music/short.ogg", Bytes(ogg.begin(), ogg.begin() + last_page(ogg)),
         "music/short.ogg", "music/short.ogg cannot be read ("},
        {"an empty file", "music/empty.ogg", {}, "music/empty.ogg", "music/empty.ogg is empty"},
        {"missing", nullptr, {}, "Music/gone.ogg", "music/gone.ogg is missing"},
    };
    auto music = Lark::CreateMusicInterface(false, false, fake_window());
    ASSERT_NE(dynamic_cast<Lark::BassMusicInterface*>(music.get()), nullptr);
    // Every attempt takes a new id, so none is refused for an id in use, and logging once has to
    // go by the file and not by the id. Four cases of three rounds use 0 to 11, which leaves 12
    // for the whole file.
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.file)
            put(c.file, c.bytes);
        test_support::CapturedLog log(path("run-" + std::string(c.what) + ".log"));
        for (int round = 0; round < 3; ++round)
            EXPECT_FALSE(music->LoadTrack(id++, c.asked));
        const std::string text = log.text();
        const std::string record = std::string("[Lark.Media] error: The music ") + c.said;
        const std::size_t first = text.find(record);
        // Has to be fatal, because the searches below start from this position.
        ASSERT_NE(first, std::string::npos) << text;
        // Looks for any further record and not just the same one, so a repeat with another reason
        // is caught too. The closing words "the music goes on" do not match, as the search minds
        // the capital letter.
        EXPECT_EQ(text.find("The music", first + record.size()), std::string::npos) << "logged again:\n"
                                                                                    << text;
        EXPECT_NE(text.find(": the music goes on without it", first), std::string::npos) << text;
    }
    // After twelve failures the same back-end must still load a good file.
    put("music/whole.ogg", ogg);
    EXPECT_TRUE(music->LoadTrack(id, "music/whole.ogg"));
}

}  // namespace
