// The FMOD library table and the FMOD music back-end against a recording stand-in of
// "fmod.dll": the shared instance and its users, the sound manager's FMOD start-up, sample tracks
// on the channel of their id, and the sample cache keyed by path and checked against its source.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "base/util/Utilities.h"
#include "engine/media/DSoundManager.h"
#include "engine/media/FModLibrary.h"
#include "engine/media/FModMusicInterface.h"
#include "platform/modules.h"
#include "tests/engine/media/media_fixture.h"

struct FSOUND_SAMPLE {
    std::vector<std::uint8_t> pcm;  // 16-bit stereo
    int frequency = 22050;
};
struct FMUSIC_MODULE {};

namespace {

using namespace media_test;
using Calls = std::vector<std::string>;

Calls gCalls;
std::set<int> gPlayingChannels;
std::vector<std::unique_ptr<FSOUND_SAMPLE>> gSamples;
FMUSIC_MODULE gModule;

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
    const std::string path(name);
    record("Load", path.substr(path.find("data/") == std::string::npos ? 0 : path.find("data/") + 5));
    if (!std::filesystem::exists(name))
        return nullptr;
    gSamples.push_back(std::make_unique<FSOUND_SAMPLE>());
    gSamples.back()->pcm.assign(400, 7);
    return gSamples.back().get();
}
FSOUND_SAMPLE* f_sample_alloc(int, int length, unsigned, int frequency, int, int, int) {
    gSamples.push_back(std::make_unique<FSOUND_SAMPLE>());
    gSamples.back()->pcm.assign(static_cast<std::size_t>(length) * 4, 0);
    gSamples.back()->frequency = frequency;
    return gSamples.back().get();
}
void f_sample_free(FSOUND_SAMPLE*) {}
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
void* f_null() {
    return nullptr;
}
FMUSIC_MODULE* f_load_song(const char*) {
    return &gModule;
}
signed char f_song(FMUSIC_MODULE*) {
    record("Song");
    return 1;
}
signed char f_song_int(FMUSIC_MODULE*, int value) {
    record("SongValue", value);
    return 1;
}
signed char f_song_playing(FMUSIC_MODULE*) {
    record("SongIsPlaying");
    return 0;
}

template <typename F>
FARPROC fp(F f) {
    return reinterpret_cast<FARPROC>(f);
}

std::vector<platform::ModuleExport> fmod_exports() {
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
    void SetUp() override {
        MediaTest::SetUp();
        gCalls.clear();
        gPlayingChannels.clear();
        platform::register_module("fmod.dll", fmod_exports());
        Lark::SetAppDataFolder(path("data") + "/");
    }
    void TearDown() override {
        Lark::SetAppDataFolder("");
        platform::unregister_module("fmod.dll");
        gSamples.clear();
        MediaTest::TearDown();
    }
};

TEST_F(FModTest, TheSoundManagerStartsAndClosesTheSharedLibrary) {
    {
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
    EXPECT_EQ(Lark::AcquireSharedFMod(), nullptr);
    Lark::DSoundManager sounds(fake_window(), true);
    EXPECT_TRUE(sounds.IsInitialized());
    EXPECT_FALSE(sounds.IsDecodingWithFMod());
}

TEST_F(FModTest, SampleTracksPlayOnTheChannelOfTheirIdAndAnswerFromIt) {
    put("m/a.ogg", Bytes(10, 1));
    put("m/b.ogg", Bytes(10, 1));
    Lark::FModMusicInterface music;
    ASSERT_TRUE(music.LoadSampleTrack(3, "m/a", true));
    ASSERT_TRUE(music.LoadSampleTrack(4, "m/b", false));
    ASSERT_TRUE(music.LoadTrack(5, "m/a.ogg"));
    gCalls.clear();
    music.PlayTrack(3, -1, false);
    music.PlayTrack(4, -1, false);
    EXPECT_EQ(gCalls, (Calls{"PlaySound(3)", "SetLoopMode(3,2)", "SetVolume(3,100)", "PlaySound(4)",
                             "SetLoopMode(4,1)", "SetVolume(4,100)"}));
    EXPECT_TRUE(music.IsTrackPlaying(3));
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
    music.FadeOutTrack(1, true, 0.5);
    music.FadeOutTrack(2, false, 0.5);
    gCalls.clear();
    for (int i = 0; i < 4; ++i)
        music.Update();
    // At exactly 0 a fade goes on; the step below 0 ends it, stopping only the track that asked.
    EXPECT_EQ(gCalls, (Calls{"SetVolume(1,50)", "SetVolume(2,50)", "SetVolume(1,0)", "SetVolume(2,0)",
                             "StopSound(1)", "SetVolume(1,0)", "SetVolume(2,0)"}));
    EXPECT_FALSE(music.IsTrackPlaying(1));
    EXPECT_TRUE(music.IsTrackPlaying(2));
    EXPECT_EQ(music.GetTrackVolume(2), 0.0);

    // Fading every track out, then in again up to the full volume.
    music.PlayTrack(1, -1, false);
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
    EXPECT_DOUBLE_EQ(music.GetTrackVolume(1), 1.0);
}

TEST_F(FModTest, TheSampleCacheIsKeyedByPathAndFollowsItsSource) {
    const std::string source = put("x/a.ogg", Bytes(10, 1));
    put("y/a.ogg", Bytes(10, 2));
    Lark::FModMusicInterface music;
    ASSERT_TRUE(music.LoadSampleTrack(1, "x/a", false));
    ASSERT_TRUE(music.LoadSampleTrack(2, "y/a", false));
    EXPECT_TRUE(exists("data/cached/fmod/x/a.wav"));
    EXPECT_TRUE(exists("data/cached/fmod/y/a.wav"));
    gCalls.clear();
    ASSERT_TRUE(music.LoadSampleTrack(3, "x/a", false));
    EXPECT_EQ(gCalls, (Calls{"Load(cached/fmod/x/a.wav)"}));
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
    EXPECT_EQ(gCalls.back(), "LoopPoints(100,199)");
}

}  // namespace
