// The sound manager over the headless sound output: ids, channels, volume, pan and pitch
// arithmetic, fades, the loader chain and the sound cache.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/media/DSoundManager.h"
#include "engine/media/FModLibrary.h"
#include "engine/media/sound_files_internal.h"
#include "platform/files.h"
#include "platform/modules.h"
#include "platform/music.h"
#include "platform/sound.h"
#include "tests/engine/media/media_fixture.h"
#include "tests/support/captured_log.h"

namespace {

using namespace media_test;
using Lark::DSoundInstance;
using Lark::DSoundManager;

// Each test gets its own manager on a fake window, with the cache folder placed under the test's
// data folder. put() writes the source files a test needs, so which loader answers and what lands
// in the cache depends only on that test.
class SoundManagerTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        manager_ = std::make_unique<DSoundManager>(fake_window(), false);
        ASSERT_TRUE(manager_->IsInitialized());
        manager_->SetCacheFolder(path("cache"));
    }
    void TearDown() override {
        // The manager goes before the base fixture is torn down, so its destructor still runs
        // inside the environment the base set up.
        manager_.reset();
        MediaTest::TearDown();
    }

    // The cast is unchecked, but a null from CreateInstance stays null through it, so callers can
    // test the result.
    DSoundInstance* instance(int id) { return static_cast<DSoundInstance*>(manager_->CreateInstance(id)); }

    // The PCM an id plays, read through one of its instances.
    Bytes pcm_of(int id) {
        // Reading takes a channel for a moment. With no instance, no buffer or a failed lock the
        // result is empty, which differs from the PCM of any sound that loaded.
        DSoundInstance* s = instance(id);
        if (!s || !s->GetBuffer())
            return {};
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        const DWORD bytes = manager_->GetSoundBytes(id);
        if (s->GetBuffer()->Lock(0, bytes, &p1, &n1, &p2, &n2, 0) != DS_OK)
            return {};
        // The lock starts at 0 and is no longer than the sound, so it does not wrap and the first
        // part holds everything. The copy is made before Unlock, after which the pointers may no
        // longer be used.
        Bytes out(static_cast<std::uint8_t*>(p1), static_cast<std::uint8_t*>(p1) + n1);
        s->GetBuffer()->Unlock(p1, n1, p2, n2);
        s->Release();
        return out;
    }

    std::unique_ptr<DSoundManager> manager_;
};

TEST_F(SoundManagerTest, IdsComeFromTheTopAndANameKeepsItsId) {
    put("a.wav", wav16(100));
    put("b.wav", wav16(100));
    // Valid ids are 0 to 511. Loading by name takes the highest free one, so "a" gets 511 and "b"
    // 510; asking for "a" again returns 511 and does not use up 509.
    EXPECT_EQ(manager_->LoadSoundFile("a"), 511);
    EXPECT_EQ(manager_->LoadSoundFile("b"), 510);
    EXPECT_EQ(manager_->LoadSoundFile("a"), 511);
    EXPECT_EQ(manager_->GetSoundName(511), "a");
    EXPECT_EQ(manager_->GetSoundName(512), "");
    EXPECT_EQ(manager_->GetSoundCount(), 2);
    // With only 510 and 511 taken the answer is 0, so this search hands out ids from the opposite
    // end to LoadSoundFile.
    EXPECT_EQ(manager_->GetFreeSoundId(), 0);
    manager_->ReleaseSound(511);
    EXPECT_EQ(manager_->GetSoundName(511), "");
    EXPECT_EQ(manager_->GetSoundBytes(511), 0u);
    EXPECT_EQ(manager_->GetSoundCount(), 1);
}

TEST_F(SoundManagerTest, AFailedLoadLeavesNoNameBehindSoTheFileLoadsOnceItExists) {
    EXPECT_EQ(manager_->LoadSoundFile("late"), -1);
    EXPECT_EQ(manager_->GetSoundName(511), "");
    // Asked again, the name does not answer with an id that holds nothing.
    EXPECT_EQ(manager_->LoadSoundFile("late"), -1);
    // 511 is the id the failed load would have used. It must hold no sound, or a caller could play
    // an empty slot.
    EXPECT_EQ(manager_->CreateInstance(511), nullptr);
    put("late.wav", wav16(100));
    EXPECT_EQ(manager_->LoadSoundFile("late"), 511);
    EXPECT_GT(manager_->GetSoundBytes(511), 0u);
}

TEST_F(SoundManagerTest, WithEveryIdTakenANewNameGetsNone) {
    put("a.wav", wav16(10));
    put("b.wav", wav16(10));
    // LoadSoundFileAt fills the id it is given even when another id already has the same name, so
    // a single file can occupy all 512 slots.
    for (int id = 0; id < 512; ++id)
        ASSERT_TRUE(manager_->LoadSoundFileAt(id, "a")) << id;
    // b.wav is on disk, so the -1 comes from the lack of an id and not from a missing file.
    EXPECT_EQ(manager_->LoadSoundFile("b"), -1);
    EXPECT_EQ(manager_->GetFreeSoundId(), -1);
    EXPECT_EQ(manager_->GetSoundCount(), 512);
    // 512 and -1 lie just outside the valid range on either side, and both are refused.
    EXPECT_FALSE(manager_->LoadSoundFileAt(512, "a"));
    EXPECT_FALSE(manager_->LoadSoundFileAt(-1, "a"));
}

TEST_F(SoundManagerTest, ThirtyTwoChannelsHoldTheInstances) {
    // The sound is played looping, so no instance ends by itself and gives its channel back while
    // the 32 are being counted.
    put("loop.wav", wav16(22050));
    const int id = manager_->LoadSoundFile("loop");
    std::vector<Lark::SoundInstance*> playing;
    for (int i = 0; i < 32; ++i) {
        Lark::SoundInstance* s = manager_->CreateInstance(id);
        ASSERT_NE(s, nullptr) << i;
        EXPECT_TRUE(s->Play(true, false));
        playing.push_back(s);
    }
    EXPECT_EQ(manager_->CreateInstance(id), nullptr);
    int total = 0, free = 0, busy = 0;
    manager_->GetChannelStats(total, free, busy);
    EXPECT_EQ(total, 32);
    EXPECT_EQ(free, 0);
    EXPECT_EQ(busy, 32);
    // Releasing one instance is enough to make room: the request that failed with 32 held now
    // succeeds.
    playing[5]->Release();
    EXPECT_NE(manager_->CreateInstance(id), nullptr);
    for (int bad : {512, 600, -1})
        EXPECT_EQ(manager_->CreateInstance(bad), nullptr) << bad;
    // This also frees the instance made just above, which was never played and whose pointer was
    // not kept, so all 32 channels count as free again.
    manager_->ReleaseAllInstances();
    manager_->GetChannelStats(total, free, busy);
    EXPECT_EQ(free, 32);
}

TEST(SoundVolume, AttenuationFollowsTheLogarithmWithSilenceBelowMinus2000) {
    // The values are DirectSound's hundredths of a decibel, but not on a plain decibel scale,
    // which would give -602 for 0.5 and -1204 for 0.25. The cut-off lies between 0.0432, which
    // still gives -2000, and 0.0430, which drops straight to -10000. Volumes above 1 give 0, since
    // the buffer cannot amplify.
    const std::pair<double, long> cases[] = {{1.0, 0},        {0.5, -605},      {0.25, -1138},  {0.0, -10000},
                                             {0.0432, -2000}, {0.0430, -10000}, {-1.0, -10000}, {2.0, 0}};
    for (const auto& [volume, attenuation] : cases)
        EXPECT_EQ(DSoundManager::VolumeToAttenuation(volume), attenuation) << volume;
}

TEST_F(SoundManagerTest, VolumePanAndPitchReachTheBuffer) {
    put("tone.wav", wav16(22050, 22050));
    const int id = manager_->LoadSoundFile("tone");
    // The base pan belongs to the sound and is added to each pan set on its instance: 300 + -200
    // gives the 100 read back below.
    manager_->SetBasePan(id, 300);
    DSoundInstance* s = instance(id);
    ASSERT_NE(s, nullptr);
    IDirectSoundBuffer* buffer = s->GetBuffer();
    ASSERT_NE(buffer, nullptr);
    LONG value = 0;
    s->SetVolume(0.5);
    buffer->GetVolume(&value);
    EXPECT_EQ(value, -605);
    // The master volume must reach an instance whose own volume was set earlier, without a further
    // call on that instance.
    manager_->SetVolume(0.5);  // master × volume = 0.25
    buffer->GetVolume(&value);
    EXPECT_EQ(value, -1138);
    s->SetPan(-200);
    buffer->GetPan(&value);
    EXPECT_EQ(value, 100);

    // Twelve semitones up double 22050 Hz to 44100. Twelve down give 11024, one below the exact
    // half, and the test pins that value. At -100 the formula gives about 68 Hz and at 100 several
    // million, so both end at the limits 100 and 100000.
    const std::pair<double, DWORD> pitches[] = {
        {12, 44100}, {0, 22050}, {-12, 11024}, {-100, 100}, {100, 100000}};
    for (const auto& [semitones, frequency] : pitches) {
        s->AdjustPitch(semitones);
        DWORD f = 0;
        buffer->GetFrequency(&f);
        EXPECT_EQ(f, frequency) << semitones;
    }
    // The pitch was last set to its upper limit, yet the length is still 22050 frames / 22050 Hz =
    // 1 second: it follows the sound's format and not the current playing frequency.
    EXPECT_FLOAT_EQ(manager_->GetSoundSeconds(id), 1.0f);
    EXPECT_FLOAT_EQ(s->GetLengthSeconds(), 1.0f);
    EXPECT_EQ(s->GetByteLength(), 44100u);
}

TEST_F(SoundManagerTest, FadesStopAtTheBaseVolumeOrAtSilence) {
    put("loop.wav", wav16(22050));
    const int id = manager_->LoadSoundFile("loop");
    // The base volume is where a fade in ends, so the rising instance must come to rest at 0.5 and
    // not at full volume.
    manager_->SetBaseVolume(id, 0.5);
    Lark::SoundInstance* rising = manager_->CreateInstance(id);
    rising->Play(true, false);
    rising->FadeIn(0.2);
    // FadeIn drops the volume to 0 at once, before the first Update, so the sound does not start
    // with a loud moment.
    EXPECT_EQ(rising->GetVolume(), 0.0);
    for (int i = 0; i < 5; ++i)
        manager_->Update();
    EXPECT_DOUBLE_EQ(rising->GetVolume(), 0.5);

    Lark::SoundInstance* stopping = manager_->CreateInstance(id);
    Lark::SoundInstance* quiet = manager_->CreateInstance(id);
    stopping->Play(true, false);
    quiet->Play(true, false);
    // The first argument decides what happens at silence: true stops the instance, false leaves it
    // running at volume 0 with its channel still taken.
    stopping->FadeOut(true, 0.3, false);
    quiet->FadeOut(false, 0.3, false);
    for (int i = 0; i < 5; ++i)
        manager_->Update();
    EXPECT_EQ(stopping->GetVolume(), 0.0);
    EXPECT_EQ(quiet->GetVolume(), 0.0);
    EXPECT_FALSE(stopping->IsPlaying());
    EXPECT_TRUE(quiet->IsPlaying());  // keeps playing, silently
    EXPECT_TRUE(rising->IsPlaying());
}

TEST_F(SoundManagerTest, StopAllSoundsKeepsAutoReleaseSoStoppedInstancesAreSwept) {
    put("loop.wav", wav16(22050));
    const int id = manager_->LoadSoundFile("loop");
    Lark::SoundInstance* autoRelease = manager_->CreateInstance(id);
    Lark::SoundInstance* kept = manager_->CreateInstance(id);
    // The second argument of Play asks for auto-release. StopAllSounds must leave that wish in
    // place, or nobody would give these channels back; the instance played without it still
    // belongs to its caller.
    autoRelease->Play(true, true);
    kept->Play(true, false);
    manager_->StopAllSounds();
    EXPECT_TRUE(autoRelease->IsReleased());
    EXPECT_FALSE(kept->IsReleased());
    // A plain Stop clears auto-release.
    Lark::SoundInstance* stopped = manager_->CreateInstance(id);
    stopped->Play(true, true);
    stopped->Stop();
    EXPECT_FALSE(stopped->IsReleased());
}

TEST_F(SoundManagerTest, LoaderChainCachesWhatItHadToDecode) {
    // Each name has a file of just one type, so only one loader of the chain can answer. The WAV
    // is read as it is and gets no cache file, while the Ogg and the Sun audio are decoded and do.
    put("wav.wav", wav16(500));
    put("ogg.ogg", music_samples::ogg_sine(1, 22050, 4000));
    put("sun.au", au_mulaw(Bytes(400, 0x80)));
    struct Case {
        const char* name;
        bool loads;
        bool cached;
    };
    for (const Case& c : {Case{"wav", true, false}, Case{"ogg", true, true}, Case{"sun", true, true},
                          Case{"none", false, false}}) {
        SCOPED_TRACE(c.name);
        const int id = manager_->LoadSoundFile(c.name);
        EXPECT_EQ(id != -1, c.loads);
        EXPECT_EQ(exists(std::string("cache/") + c.name + ".wav"), c.cached);
        if (c.loads)
            EXPECT_GT(manager_->GetSoundBytes(id), 0u);
    }
    // Both decode to 16-bit mono: 4000 samples make 8000 bytes, and 400 one-byte mu-law samples
    // make 800.
    EXPECT_EQ(manager_->GetSoundBytes(manager_->LoadSoundFile("ogg")), 4000u * 2);
    EXPECT_EQ(manager_->GetSoundBytes(manager_->LoadSoundFile("sun")), 800u);
}

TEST_F(SoundManagerTest, TheCacheReadsBackTheSamePcmAndAStaleOneIsRewritten) {
    const std::string source = put("snd/tone.ogg", music_samples::ogg_sine(2, 22050, 3000));
    const int id = manager_->LoadSoundFile("snd\\tone");
    ASSERT_NE(id, -1);
    const Bytes decoded = pcm_of(id);
    // Stereo 16-bit takes 4 bytes a frame, so 3000 frames make 12000 bytes.
    ASSERT_EQ(decoded.size(), 3000u * 4);
    const std::string cache = path("cache/snd/tone.wav");
    ASSERT_TRUE(std::filesystem::exists(cache));

    // Read back from the cache: same PCM, the cache file untouched.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    // With the cache file dated a day back, a rewrite would show up as a new time even if the
    // contents came out the same.
    std::filesystem::last_write_time(cache, old);
    // The id has to be released before each reload. A name that is still held answers with its id
    // and reads neither the source nor the cache.
    manager_->ReleaseSound(id);
    ASSERT_EQ(manager_->LoadSoundFile("snd\\tone"), id);
    EXPECT_EQ(pcm_of(id), decoded);
    EXPECT_EQ(std::filesystem::last_write_time(cache), old);

    // The source changes: the cache is stale, decoded again and rewritten with the new time.
    std::filesystem::last_write_time(source, old - std::chrono::hours(1));
    manager_->ReleaseSound(id);
    ASSERT_EQ(manager_->LoadSoundFile("snd\\tone"), id);
    EXPECT_NE(std::filesystem::last_write_time(cache), old);
    const std::string bytes = test_support::read_file(cache);
    Lark::detail::PcmSound check;
    // The rewritten file is parsed directly, so the check covers what is on disk and not just what
    // the manager plays.
    EXPECT_TRUE(Lark::detail::ParseWave(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
        [](const std::string& name) { return platform::file_write_time(name); }, check));
    EXPECT_EQ(check.bytes, decoded);

    // A damaged cache file costs a reload and a rewrite, nothing more.
    test_support::write_file(cache, bytes.substr(0, bytes.size() / 2));
    manager_->ReleaseSound(id);
    ASSERT_EQ(manager_->LoadSoundFile("snd\\tone"), id);
    EXPECT_EQ(pcm_of(id), decoded);
    EXPECT_EQ(test_support::read_file(cache).size(), bytes.size());
}

// The limit lies between two and three letters: "ogg" and "sun" are cached in the loader chain
// test, "ab" is not.
TEST_F(SoundManagerTest, ShortNamesAreNeverCached) {
    put("ab.ogg", music_samples::ogg_sine(1, 22050, 1000));
    EXPECT_NE(manager_->LoadSoundFile("ab"), -1);
    EXPECT_FALSE(exists("cache/ab.wav"));
    std::error_code ignored;
    // Either no cache folder was made or it is empty. The error code form keeps a missing folder
    // from throwing.
    EXPECT_TRUE(!std::filesystem::exists(path("cache"), ignored) || std::filesystem::is_empty(path("cache")));
}

// Whatever a sound's name, it is read from the data folder and its cache file lies inside the
// cache folder: names with "." and ".." that stay in the data folder are cached under their
// folded name, and a name that leads out of the data folder (with "..", or as an absolute path
// even to a file that exists) or to no file is refused with a log line naming it, writing
// nothing anywhere.
TEST_F(SoundManagerTest, TheCacheStaysInsideItsFolderWhateverTheName) {
    put("snd/tone.ogg", music_samples::ogg_sine(1, 22050, 1000));
    test_support::TempFolder outside("varnwick-outside");
    // A good Ogg file really lies at the outside path, so the refusals below cannot be put down to
    // a missing or damaged file.
    outside.file("tone.ogg", as_string(music_samples::ogg_sine(1, 22050, 1000)));
    const std::string up = "../" + std::filesystem::path(outside.root()).filename().string() + "/tone";
    const std::string absolute = outside.path("tone");
    struct Case {
        std::string name;
        const char* cacheFile;  // null: refused
    };
    // The fourth case drops the "../" from the outside name and climbs twice from "snd", reaching
    // the same place. The seventh writes the absolute path with a leading backslash, and the last
    // is an absolute path to a file that does lie in the data folder.
    const Case cases[] = {
        {"snd/./tone", "cache/snd/tone.wav"},
        {"other\\..\\snd/tone", "cache/snd/tone.wav"},
        {up, nullptr},
        {"snd/../../" + up.substr(3), nullptr},
        {"snd/..", nullptr},
        {absolute, nullptr},
        {"\\" + absolute.substr(1), nullptr},
        {path("snd/tone"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cache is emptied for each case, so a cache file found afterwards was written for
        // this name and not left by the one before.
        std::filesystem::remove_all(path("cache"));
        test_support::CapturedLog log(path("run.log"));
        const int id = manager_->LoadSoundFile(c.name);
        EXPECT_EQ(id != -1, c.cacheFile != nullptr);
        if (c.cacheFile) {
            EXPECT_TRUE(exists(c.cacheFile));
            // The next case may fold to the same file, so the id is given back to make it go
            // through loading and caching again.
            manager_->ReleaseSound(id);
        } else {
            EXPECT_NE(
                log.text().find("sound \"" + c.name + "\": the name leads to no file inside the data folder"),
                std::string::npos)
                << log.text();
        }
    }
    // Nothing was written beside the source outside, nor above the cache folder.
    std::vector<std::string> beside;
    // The walk goes into subfolders, so a cache folder made beside the outside source would be
    // found as well.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(outside.root()))
        beside.push_back(entry.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, std::vector<std::string>{"tone.ogg"});
    EXPECT_FALSE(exists("tone.wav"));
}

// Without a window there is no device, yet names still get an id and CreateInstance still returns
// an object. Game code can therefore go through its usual calls, with Play answering false and the
// length 0.
TEST_F(MediaTest, WithoutADeviceEveryNameLoadsAsTheTopIdAndNothingPlays) {
    DSoundManager silent(nullptr, false);
    EXPECT_FALSE(silent.IsInitialized());
    EXPECT_EQ(silent.LoadSoundFile("anything"), 511);
    EXPECT_EQ(silent.LoadSoundFile("other"), 511);
    EXPECT_EQ(silent.GetSoundCount(), 0);
    Lark::SoundInstance* s = silent.CreateInstance(511);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->Play(false, false));
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(s->GetLengthSeconds(), 0.0f);
}

TEST_F(MediaTest, AMissingSoundLibraryOrExportLeavesTheGameSilentNotEnded) {
    platform::unregister_module("dsound.dll");
    {
        DSoundManager manager(fake_window(), false);
        EXPECT_FALSE(manager.IsInitialized());
        EXPECT_EQ(manager.LoadSoundFile("x"), 511);
    }
    // Here the module is found but has no exports, so the failure comes one step later than with
    // the module gone.
    platform::register_module("dsound.dll", {});
    {
        DSoundManager manager(fake_window(), false);
        EXPECT_FALSE(manager.IsInitialized());
    }
    // The working sound module is put back, so only FMOD is missing in the last part.
    platform::register_sound_module();
    platform::unregister_module("fmod.dll");
    {
        DSoundManager manager(fake_window(), true);  // FMOD asked for, but there is none
        EXPECT_TRUE(manager.IsInitialized());
        EXPECT_FALSE(manager.IsDecodingWithFMod());
        EXPECT_EQ(Lark::AcquireSharedFMod(), nullptr);
        // The failed request above must not count as a user, or the count would never return to 0.
        EXPECT_EQ(Lark::SharedFModUsers(), 0);
    }
    // Module registration outlives the test, so FMOD is registered again for the tests that run
    // later in the same process.
    platform::register_fmod_module();
}

}  // namespace
