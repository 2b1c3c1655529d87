// The FMOD library table and the FMOD music back-end against a recording stand-in of
// "fmod.dll": the shared instance and its users, the sound manager's FMOD start-up, sample tracks
// on the channel of their id, and the sample cache keyed by path and checked against its source.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>

#include "base/util/Utilities.h"
#include "engine/media/DSoundManager.h"
#include "engine/media/FModLibrary.h"
#include "engine/media/FModMusicInterface.h"
#include "engine/media/MusicBackEnd.h"
#include "platform/modules.h"
#include "platform/music.h"
#include "tests/engine/media/media_fixture.h"

// The recording table's own body for a sample handle. A frame takes 4 bytes, so pcm.size() / 4 is
// the length in frames.
struct FSOUND_SAMPLE {
    std::vector<std::uint8_t> pcm;  // 16-bit stereo
    int frequency = 22050;
};
// Has no content because only its address is used, as a non-null song handle.
struct FMUSIC_MODULE {};

namespace {

using namespace media_test;
using Calls = std::vector<std::string>;

// Every recorded call in order, as text. Tests clear it just before the step they examine and then
// compare the whole list, so an extra or reordered call fails too.
Calls gCalls;
// Filled by f_play and emptied by f_stop, and the source of f_is_playing's answer. No sample ends
// by itself here.
std::set<int> gPlayingChannels;
// Owns the samples handed out as raw pointers. f_sample_free leaves them alone, so they stay valid
// until TearDown clears the list.
std::vector<std::unique_ptr<FSOUND_SAMPLE>> gSamples;
FMUSIC_MODULE gModule;

// Builds text such as "SetVolume(3,100)". The separator is empty for the first argument and a
// comma from then on; without arguments the result is "Close()".
template <typename... Args>
void record(const char* name, Args... args) {
    std::ostringstream out;
    out << name << "(";
    const char* separator = "";
    ((out << separator << args, separator = ","), ...);
    out << ")";
    gCalls.push_back(out.str());
}

signed char f_buffer_size(int ms) {
    record("SetBufferSize", ms);
    return 1;
}
// Succeeds without recording, so the start-up sequence in gCalls does not mention it.
signed char f_hwnd(void*) {
    return 1;
}
signed char f_init(int rate, int channels, unsigned flags) {
    record("Init", rate, channels, flags);
    return 1;
}
void f_close() {
    record("Close");
}
// Any file on disk loads as a sample of 100 frames.
FSOUND_SAMPLE* f_sample_load(int, const char* name, unsigned, int) {
    // Logs the part after the first "data/", so that the expected text does not depend on the
    // test's temporary folder: ".../data/cached/fmod/x/a.wav" becomes "cached/fmod/x/a.wav". A
    // path without "data/" is logged whole.
    const std::string path(name);
    record("Load", path.substr(path.find("data/") == std::string::npos ? 0 : path.find("data/") + 5));
    // Checked after recording, so attempts to load a missing file appear in the log as well.
    if (!std::filesystem::exists(name))
        return nullptr;
    gSamples.push_back(std::make_unique<FSOUND_SAMPLE>());
    // 400 bytes at 4 per frame are the 100 frames; the file's content is never read.
    gSamples.back()->pcm.assign(400, 7);
    return gSamples.back().get();
}
// The length counts frames, hence the 4 bytes for each. The memory starts as silence.
FSOUND_SAMPLE* f_sample_alloc(int, int length, unsigned, int frequency, int, int, int) {
    gSamples.push_back(std::make_unique<FSOUND_SAMPLE>());
    gSamples.back()->pcm.assign(static_cast<std::size_t>(length) * 4, 0);
    gSamples.back()->frequency = frequency;
    return gSamples.back().get();
}
void f_sample_free(FSOUND_SAMPLE*) {}
// Hands out the sample's own memory, from its first byte, as a single part. The size is capped at
// what the sample holds, and the second part is always empty.
signed char f_sample_lock(FSOUND_SAMPLE* s, int, int length, void** p1, void** p2, unsigned* n1,
                          unsigned* n2) {
    *p1 = s->pcm.data();
    *p2 = nullptr;
    *n1 = static_cast<unsigned>(std::min<std::size_t>(static_cast<std::size_t>(length), s->pcm.size()));
    *n2 = 0;
    return 1;
}
signed char f_sample_unlock(FSOUND_SAMPLE*, void*, void*, unsigned, unsigned) {
    return 1;
}
signed char f_loop_points(FSOUND_SAMPLE*, int start, int end) {
    record("LoopPoints", start, end);
    return 1;
}
unsigned f_length(FSOUND_SAMPLE* s) {
    return static_cast<unsigned>(s->pcm.size() / 4);
}
// Fills in the frequency alone, and only if asked; the caller's other variables keep their values.
signed char f_defaults(FSOUND_SAMPLE* s, int* frequency, int*, int*, int*) {
    if (frequency)
        *frequency = s->frequency;
    return 1;
}
unsigned f_mode(FSOUND_SAMPLE*) {
    return 0x10;  // 16-bit stereo
}
int f_play(int channel, FSOUND_SAMPLE*) {
    record("PlaySound", channel);
    gPlayingChannels.insert(channel);
    return channel;
}
signed char f_stop(int channel) {
    record("StopSound", channel);
    gPlayingChannels.erase(channel);
    return 1;
}
signed char f_volume(int channel, int volume) {
    record("SetVolume", channel, volume);
    return 1;
}
signed char f_paused(int channel, signed char paused) {
    // A signed char would be printed as a character, so it is widened to int to log a number.
    record("SetPaused", channel, int{paused});
    return 1;
}
signed char f_loop_mode(int channel, unsigned mode) {
    record("SetLoopMode", channel, mode);
    return 1;
}
signed char f_is_playing(int channel) {
    return gPlayingChannels.count(channel) ? 1 : 0;
}
// Fills entries 19 to 21 of the export table.
void* f_null() {
    return nullptr;
}
FMUSIC_MODULE* f_load_song(const char*) {
    return &gModule;
}
// Stands for two different exports, and f_song_int for four, so the log shows that a song function
// was called but not which one.
signed char f_song(FMUSIC_MODULE*) {
    record("Song");
    return 1;
}
signed char f_song_int(FMUSIC_MODULE*, int value) {
    record("SongValue", value);
    return 1;
}
// Always answers "not playing". The record is what matters: it shows that a song was asked about
// through the song functions and not through a channel.
signed char f_song_playing(FMUSIC_MODULE*) {
    record("SongIsPlaying");
    return 0;
}

template <typename F>
FARPROC fp(F f) {
    return reinterpret_cast<FARPROC>(f);
}

std::vector<platform::ModuleExport> fmod_exports() {
    // Entry i is exported under kExportNames[i], so the order must follow that list exactly; two
    // swapped entries would still compile.
    const FARPROC table[30] = {
        fp(&f_buffer_size),   fp(&f_hwnd),         fp(&f_init),        fp(&f_close),
        fp(&f_sample_load),   fp(&f_sample_alloc), fp(&f_sample_free), fp(&f_sample_lock),
        fp(&f_sample_unlock), fp(&f_loop_points),  fp(&f_length),      fp(&f_defaults),
        fp(&f_mode),          fp(&f_play),         fp(&f_stop),        fp(&f_volume),
        fp(&f_paused),        fp(&f_loop_mode),    fp(&f_is_playing),  fp(&f_null),
        fp(&f_null),          fp(&f_null),         fp(&f_load_song),   fp(&f_song),
        fp(&f_song),          fp(&f_song_int),     fp(&f_song_int),    fp(&f_song_int),
        fp(&f_song_int),      fp(&f_song_playing),
    };
    std::vector<platform::ModuleExport> exports;
    for (int i = 0; i < 30; ++i)
        exports.push_back({FMOD_INSTANCE::kExportNames[i], table[i]});
    return exports;
}

class FModTest : public MediaTest {
protected:
    // The logs are globals that outlive a test, so they are emptied here. The data folder ends in
    // "/" and is named "data", which is what f_sample_load looks for when it shortens a path.
    void SetUp() override {
        MediaTest::SetUp();
        gCalls.clear();
        gPlayingChannels.clear();
        platform::register_module("fmod.dll", fmod_exports());
        Lark::SetAppDataFolder(path("data") + "/");
    }
    void TearDown() override {
        Lark::SetAppDataFolder("");
        // Puts the built-in module back so that later tests do not run on the recording table. The
        // samples go last; the test's own objects, which may still point to them, are gone by
        // then.
        platform::register_fmod_module();
        gSamples.clear();
        MediaTest::TearDown();
    }
};

TEST_F(FModTest, TheSoundManagerStartsAndClosesTheSharedLibrary) {
    {
        // Each object counts as one user of the same library instance. They leave in reverse order
        // at the end of the block, and the log must show one Init and one Close for the two of
        // them.
        Lark::DSoundManager sounds(fake_window(), true);
        EXPECT_TRUE(sounds.IsDecodingWithFMod());
        EXPECT_EQ(Lark::SharedFModUsers(), 1);
        Lark::FModMusicInterface music;
        EXPECT_TRUE(music.IsAvailable());
        EXPECT_EQ(Lark::SharedFModUsers(), 2);
    }
    EXPECT_EQ(Lark::SharedFModUsers(), 0);
    EXPECT_EQ(gCalls, (Calls{"SetBufferSize(200)", "Init(44100,64,2)", "Close()"}));

    auto exports = fmod_exports();
    exports.pop_back();  // no "_FMUSIC_IsPlaying@4"
    platform::register_module("fmod.dll", exports);
    // One absent export makes the whole table unusable. The sound manager then still starts, but
    // without decoding through FMOD.
    EXPECT_EQ(Lark::AcquireSharedFMod(), nullptr);
    Lark::DSoundManager sounds(fake_window(), true);
    EXPECT_TRUE(sounds.IsInitialized());
    EXPECT_FALSE(sounds.IsDecodingWithFMod());
}

TEST_F(FModTest, SampleTracksPlayOnTheChannelOfTheirIdAndAnswerFromIt) {
    put("m/a.ogg", Bytes(10, 1));
    put("m/b.ogg", Bytes(10, 1));
    Lark::FModMusicInterface music;
    // Tracks 3 and 4 are samples, the first looping and the second not, which shows as loop mode 2
    // against 1. Track 5 is loaded as a song, so its state comes from the song functions.
    ASSERT_TRUE(music.LoadSampleTrack(3, "m/a", true));
    ASSERT_TRUE(music.LoadSampleTrack(4, "m/b", false));
    ASSERT_TRUE(music.LoadTrack(5, "m/a.ogg"));
    gCalls.clear();
    music.PlayTrack(3, -1, false);
    music.PlayTrack(4, -1, false);
    EXPECT_EQ(gCalls, (Calls{"PlaySound(3)", "SetLoopMode(3,2)", "SetVolume(3,100)", "PlaySound(4)",
                             "SetLoopMode(4,1)", "SetVolume(4,100)"}));
    EXPECT_TRUE(music.IsTrackPlaying(3));
    // Stopping track 3 frees channel 3 only; track 4 plays on.
    music.StopTrack(3);
    EXPECT_FALSE(music.IsTrackPlaying(3));
    EXPECT_TRUE(music.IsTrackPlaying(4));
    gCalls.clear();
    EXPECT_FALSE(music.IsTrackPlaying(5));
    EXPECT_EQ(gCalls, (Calls{"SongIsPlaying()"}));
}

TEST_F(FModTest, FadesStepOncePerUpdateAndStopOnlyWhenAsked) {
    put("m/a.ogg", Bytes(10, 1));
    Lark::FModMusicInterface music;
    ASSERT_TRUE(music.LoadSampleTrack(1, "m/a", true));
    ASSERT_TRUE(music.LoadSampleTrack(2, "m/a", true));
    music.PlayTrack(1, -1, false);
    music.PlayTrack(2, -1, false);
    // The volume drops by 0.5 per update: 1.0, 0.5, 0.0, and the third step would be -0.5. Both
    // tracks end their fade there, so the fourth update makes no calls.
    music.FadeOutTrack(1, true, 0.5);
    music.FadeOutTrack(2, false, 0.5);
    gCalls.clear();
    for (int i = 0; i < 4; ++i)
        music.Update();
    // At exactly 0 a fade goes on; the step below 0 ends it, stopping only the track that asked.
    EXPECT_EQ(gCalls, (Calls{"SetVolume(1,50)", "SetVolume(2,50)", "SetVolume(1,0)", "SetVolume(2,0)",
                             "StopSound(1)", "SetVolume(1,0)", "SetVolume(2,0)"}));
    EXPECT_FALSE(music.IsTrackPlaying(1));
    // Track 2 did not ask to be stopped, so it keeps playing at volume 0.
    EXPECT_TRUE(music.IsTrackPlaying(2));
    EXPECT_EQ(music.GetTrackVolume(2), 0.0);

    // Fading every track out, then in again up to the full volume.
    music.PlayTrack(1, -1, false);
    // Playing again also restores the full volume that the fades had taken to 0: the first step of
    // 0.6 below arrives at 40, not below 0. The second step passes 0 and stops both tracks.
    music.PlayTrack(2, -1, false);
    music.FadeOutAllTracks(true, 0.6);
    gCalls.clear();
    music.Update();
    music.Update();
    EXPECT_EQ(gCalls, (Calls{"SetVolume(1,40)", "SetVolume(2,40)", "StopSound(1)", "SetVolume(1,0)",
                             "StopSound(2)", "SetVolume(2,0)"}));
    music.FadeInTrack(1, -1, 0.75, false);
    music.Update();
    music.Update();
    // Two steps of 0.75 add up to 1.5, so the volume has to be held at 1.0.
    EXPECT_DOUBLE_EQ(music.GetTrackVolume(1), 1.0);
}

TEST_F(FModTest, TheSampleCacheIsKeyedByPathAndFollowsItsSource) {
    const std::string source = put("x/a.ogg", Bytes(10, 1));
    put("y/a.ogg", Bytes(10, 2));
    Lark::FModMusicInterface music;
    // Both sources are called "a.ogg" and differ only in their folder. A cache keyed by file name
    // alone would give the second track the first one's sound.
    ASSERT_TRUE(music.LoadSampleTrack(1, "x/a", false));
    ASSERT_TRUE(music.LoadSampleTrack(2, "y/a", false));
    EXPECT_TRUE(exists("data/cached/fmod/x/a.wav"));
    EXPECT_TRUE(exists("data/cached/fmod/y/a.wav"));
    gCalls.clear();
    ASSERT_TRUE(music.LoadSampleTrack(3, "x/a", false));
    EXPECT_EQ(gCalls, (Calls{"Load(cached/fmod/x/a.wav)"}));
    // The source is made older, not newer. The cached copy must still count as stale, so a check
    // that only looks for a newer source would not pass.
    std::filesystem::last_write_time(source,
                                     std::filesystem::last_write_time(source) - std::chrono::hours(2));
    gCalls.clear();
    ASSERT_TRUE(music.LoadSampleTrack(4, "x/a", false));
    ASSERT_EQ(gCalls.size(), 1u);  // stale: straight to the source
    EXPECT_NE(gCalls[0].find("x/a.ogg"), std::string::npos);
}

TEST_F(FModTest, AJoinedTrackLoopsOverItsSecondPart) {
    put("j/intro.ogg", Bytes(10, 1));
    put("j/loop.ogg", Bytes(10, 1));
    Lark::FModMusicInterface music;
    gCalls.clear();
    ASSERT_TRUE(music.LoadJoinedTrack(6, "j/intro", "j/loop", true));
    // Both parts have 100 frames, so the second one covers frames 100 to 199. The end point names
    // the last frame, not the one after it.
    EXPECT_EQ(gCalls.back(), "LoopPoints(100,199)");
}

}  // namespace

// ---- The built-in stand-in of "fmod.dll" ----------------------------------------------------------

namespace {

using namespace media_test;

// Runs against the module that the platform registers itself, with real decoding and mixing. The
// sample handles belong to that module, so these tests only pass them back to it and never look
// inside.
class FModStandInTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        platform::register_fmod_module();
        Lark::SetAppDataFolder(path("data") + "/");
    }
    void TearDown() override {
        Lark::SetAppDataFolder("");
        MediaTest::TearDown();
    }
};

// With the FMOD flag the sound manager decodes MP3 sound effects through the stand-in and keeps
// them in the sound cache like the other decoded kinds; without it an MP3 is no sound.
TEST_F(FModStandInTest, Mp3SoundEffectsLoadWithTheFModFlag) {
    put("snd/beep.mp3", music_samples::silent_mp3(20));
    for (bool flag : {true, false}) {
        SCOPED_TRACE(flag);
        // Without this, the WAV cached by the first round would still be there in the second,
        // which expects neither a sound nor a cache file.
        std::filesystem::remove_all(path("cache"));
        Lark::DSoundManager sounds(fake_window(), flag);
        ASSERT_TRUE(sounds.IsInitialized());
        sounds.SetCacheFolder(path("cache"));
        EXPECT_EQ(sounds.IsDecodingWithFMod(), flag);
        const int id = sounds.LoadSoundFile("snd\\beep");
        EXPECT_EQ(id != -1, flag);
        EXPECT_EQ(exists("cache/snd/beep.wav"), flag);
        if (flag) {
            // 16-bit mono: two bytes a frame, at most the 20 frames' 1152 samples each.
            const unsigned bytes = sounds.GetSoundBytes(id);
            // The lower bound allows the decoder to leave out up to two of the 20 frames, giving a
            // range from 41472 to 46080 bytes.
            EXPECT_GT(bytes, 2u * 18 * 1152);
            EXPECT_LE(bytes, 2u * 20 * 1152);
            EXPECT_EQ(bytes % 2, 0u);
        }
    }
    EXPECT_EQ(Lark::SharedFModUsers(), 0);
}

// Samples decode whole from WAV, Ogg Vorbis and MP3 as 16-bit PCM at the file's rate; anything
// else, or a missing file, is no sample.
TEST_F(FModStandInTest, SamplesDecodeWholeFromWavOggAndMp3) {
    put("a.wav", wav16(1000, 22050, 1000));
    put("b.ogg", music_samples::ogg_sine(2, 44100, 4410));
    put("c.mp3", music_samples::silent_mp3(4));
    put("d.wav", Bytes{'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd'});
    // FSOUND_Init is not called in this test, so samples must load and decode without an output
    // being started. The acquired user is given back at the end.
    FMOD_INSTANCE* fmod = Lark::AcquireSharedFMod();
    ASSERT_NE(fmod, nullptr);
    struct Case {
        const char* file;
        bool loads;
        int frequency;
        unsigned mode;  // 16-bit (0x10), mono (0x20) or stereo (0x40), no loop (0x01)
        unsigned min_length, max_length;
        std::optional<int> first;  // the first sample's value
    } cases[] = {
        {"a.wav", true, 22050, 0x10 | 0x20 | 0x01, 1000, 1000, 1000},
        {"b.ogg", true, 44100, 0x10 | 0x40 | 0x01, 4410, 4410, std::nullopt},
        {"c.mp3", true, 44100, 0x10 | 0x20 | 0x01, 2 * 1152, 4 * 1152, 0},
        {"d.wav", false, 0, 0, 0, 0, std::nullopt},
        {"missing.wav", false, 0, 0, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        FSOUND_SAMPLE* sample = fmod->FSOUND_Sample_Load(-1, path(c.file).c_str(), 0, 0);
        ASSERT_EQ(sample != nullptr, c.loads);
        if (!sample)
            continue;
        int frequency = 0, volume = 0;
        EXPECT_TRUE(fmod->FSOUND_Sample_GetDefaults(sample, &frequency, &volume, nullptr, nullptr));
        EXPECT_EQ(frequency, c.frequency);
        EXPECT_EQ(volume, 255);
        EXPECT_EQ(fmod->FSOUND_Sample_GetMode(sample), c.mode);
        const unsigned length = fmod->FSOUND_Sample_GetLength(sample);
        EXPECT_GE(length, c.min_length);
        EXPECT_LE(length, c.max_length);
        void* part1 = nullptr;
        void* part2 = nullptr;
        unsigned bytes1 = 0, bytes2 = 0;
        // Asks for far more bytes than any of the samples has, and must get exactly the whole
        // sample in one part: 1000 mono frames are 2000 bytes, 4410 stereo frames 17640.
        ASSERT_TRUE(fmod->FSOUND_Sample_Lock(sample, 0, 1 << 30, &part1, &part2, &bytes1, &bytes2));
        EXPECT_EQ(bytes1, length * ((c.mode & 0x20) ? 2u : 4u));
        EXPECT_EQ(part2, nullptr);
        std::int16_t first = 0;
        std::memcpy(&first, part1, 2);
        if (c.first)
            EXPECT_EQ(first, *c.first);
        EXPECT_TRUE(fmod->FSOUND_Sample_Unlock(sample, part1, part2, bytes1, bytes2));
        fmod->FSOUND_Sample_Free(sample);
        // The freed handle is passed in on purpose, so the module must recognise it as gone before
        // using what it points to.
        EXPECT_EQ(fmod->FSOUND_Sample_GetLength(sample), 0u) << "a freed sample is no sample";
    }
    Lark::ReleaseSharedFMod();
}

// A looping sample goes back to its loop start: a joined intro and loop play the intro once.
// The channel's volume, pause and stop act on what it plays.
TEST_F(FModStandInTest, ASamplePlaysOnItsChannelAndLoopsFromItsLoopStart) {
    FMOD_INSTANCE* fmod = Lark::AcquireSharedFMod();
    ASSERT_NE(fmod, nullptr);
    ASSERT_TRUE(fmod->FSOUND_Init(44100, 64, 2));
    // 16-bit mono, looping: 1000 frames at +8000, then 1000 at -8000.
    FSOUND_SAMPLE* joined = fmod->FSOUND_Sample_Alloc(-1, 2000, 0x10 | 0x20 | 0x02, 44100, 255, 128, 0);
    ASSERT_NE(joined, nullptr);
    void* data = nullptr;
    void* none = nullptr;
    unsigned bytes = 0, none_bytes = 0;
    // 2000 mono frames of 2 bytes each make the 4000 bytes.
    ASSERT_TRUE(fmod->FSOUND_Sample_Lock(joined, 0, 4000, &data, &none, &bytes, &none_bytes));
    ASSERT_EQ(bytes, 4000u);
    auto* pcm = static_cast<std::int16_t*>(data);
    for (int i = 0; i < 2000; ++i)
        pcm[i] = i < 1000 ? 8000 : -8000;
    fmod->FSOUND_Sample_Unlock(joined, data, none, bytes, none_bytes);
    // The end point is inclusive: with 2000 frames the last valid one is 1999.
    EXPECT_FALSE(fmod->FSOUND_Sample_SetLoopPoints(joined, 1000, 2000)) << "past the last frame";
    ASSERT_TRUE(fmod->FSOUND_Sample_SetLoopPoints(joined, 1000, 1999));

    // Capturing starts before the sample does, so that frame 0 of the mix is frame 0 of the intro.
    platform::headless::start_sound_capture(1.0);
    ASSERT_EQ(fmod->FSOUND_PlaySound(3, joined), 3);
    EXPECT_TRUE(fmod->FSOUND_IsPlaying(3));
    platform::headless::advance_virtual_clock(100);  // 4410 frames: the intro, then the loop twice and more
    EXPECT_TRUE(fmod->FSOUND_IsPlaying(3));
    const std::vector<std::int16_t> mix = platform::headless::captured_sound();
    // The mix is stereo, two values per frame. 4000 frames are needed to hear the loop return at
    // frames 2000 and 3000.
    ASSERT_GE(mix.size(), 2u * 4000);
    int intro = 0, later_positive = 0;
    for (std::size_t frame = 0; frame < mix.size() / 2; ++frame) {
        const std::int16_t left = mix[frame * 2];
        // The sign tells the parts apart, positive for the intro and negative for the loop. Frames
        // 990 to 1010 around the change are not judged, and 7000 instead of 8000 leaves room for
        // small losses in mixing.
        if (frame < 990)
            intro += left > 7000;
        else if (frame > 1010 && left > 0)
            ++later_positive;
    }
    EXPECT_EQ(intro, 990);
    EXPECT_EQ(later_positive, 0) << "the intro came back";

    EXPECT_TRUE(fmod->FSOUND_SetPaused(3, 1));
    // A paused channel does not count as playing, although it keeps its sample and goes on after
    // the pause.
    EXPECT_FALSE(fmod->FSOUND_IsPlaying(3));
    EXPECT_TRUE(fmod->FSOUND_SetPaused(3, 0));
    EXPECT_TRUE(fmod->FSOUND_IsPlaying(3));
    EXPECT_TRUE(fmod->FSOUND_SetVolume(3, 0));
    EXPECT_TRUE(fmod->FSOUND_StopSound(3));
    EXPECT_FALSE(fmod->FSOUND_IsPlaying(3));
    EXPECT_FALSE(fmod->FSOUND_StopSound(3)) << "nothing plays there";
    // Without a sample there is nothing to start, which is reported as -1 in place of a channel
    // number.
    EXPECT_EQ(fmod->FSOUND_PlaySound(4, nullptr), -1);
    fmod->FSOUND_Sample_Free(joined);
    fmod->FSOUND_Close();
    Lark::ReleaseSharedFMod();
}

// The FMOD music back-end plays through the stand-in: a module song and a sample track.
TEST_F(FModStandInTest, TheFModMusicBackEndPlaysSongsAndSampleTracks) {
    put("m/song.mod", music_samples::protracker(2));
    put("m/theme.ogg", music_samples::ogg_sine(2, 44100, 44100));
    Lark::DSoundManager sounds(fake_window(), true);  // starts FMOD, as the application does
    ASSERT_TRUE(sounds.IsDecodingWithFMod());
    auto music = Lark::CreateMusicInterface(false, true, fake_window());
    // The factory returns the general interface; the cast proves that its flags selected the FMOD
    // back-end and gives access to LoadSampleTrack.
    auto* fmod_music = dynamic_cast<Lark::FModMusicInterface*>(music.get());
    ASSERT_NE(fmod_music, nullptr);
    fmod_music->SetMasterVolume(1.0);
    ASSERT_TRUE(fmod_music->LoadTrack(1, "m/song.mod"));
    ASSERT_TRUE(fmod_music->LoadSampleTrack(2, "m/theme", true));
    EXPECT_TRUE(exists("data/cached/fmod/m/theme.wav"));
    platform::headless::start_sound_capture(1.0);
    // Track 1 is a module song and track 2 a sample on a channel. Both must go through the same
    // states, although the back-end reaches them by different functions.
    for (int id : {1, 2}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(fmod_music->IsTrackPlaying(id));
        fmod_music->PlayTrack(id, 0, false);
        EXPECT_TRUE(fmod_music->IsTrackPlaying(id));
        platform::headless::advance_virtual_clock(50);
        fmod_music->PauseTrack(id);
        EXPECT_FALSE(fmod_music->IsTrackPlaying(id));
        fmod_music->ResumeTrack(id);
        EXPECT_TRUE(fmod_music->IsTrackPlaying(id));
        fmod_music->StopTrack(id);
        EXPECT_FALSE(fmod_music->IsTrackPlaying(id));
    }
    // The peak is taken over the capture of both tracks together, so it shows that sound came out,
    // not which track made it. Widening to int keeps the absolute value of -32768 in range.
    int peak = 0;
    for (std::int16_t s : platform::headless::captured_sound())
        peak = std::max(peak, std::abs(int{s}));
    EXPECT_GT(peak, 1000);
}

}  // namespace
