// Sounds by name: shared reference-counted ids, failed names, the placeholder file, handles,
// variants and the music helpers, over the headless sound manager.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <thread>

#include "base/resources/resource_manager.h"
#include "engine/media/DSoundManager.h"
#include "engine/media/MusicInterface.h"
#include "engine/media/resource_sound.h"
#include "engine/media/sound_files_internal.h"
#include "engine/media/sounds.h"
#include "engine/media/sounds_internal.h"
#include "platform/crt.h"
#include "tests/engine/media/media_fixture.h"
#include "tests/support/captured_log.h"
#include "tests/support/read_only_folder.h"

namespace {

using namespace media_test;
namespace lark = ostra::lark;

// A music back-end that loads any path whose name does not start with "bad".
class ListMusic : public Lark::MusicInterface {
public:
    bool LoadTrack(int id, const std::string& path) override {
        // rfind with start 0 can only match at the very front, so this tests the prefix. A refused
        // path is not recorded, which leaves the list holding just the accepted tracks with their
        // ids, in order.
        if (path.rfind("bad", 0) == 0)
            return false;
        loaded.emplace_back(id, path);
        return true;
    }
    std::vector<std::pair<int, std::string>> loaded;
};

// The application side of the sound functions: it owns the sound manager, the music back-end and
// the resource registry they reach through the host, and keeps the volumes passed to it so that a
// test can read them.
class TestHost : public lark::SoundHost {
public:
    Lark::SoundManager* sound_manager() override { return sounds.get(); }
    Lark::MusicInterface* music_interface() override { return &music; }
    void set_sfx_volume(double v) override { sfx = v; }
    void set_music_volume(double v) override { musicVolume = v; }
    ostra::resources::ResourceManager* resource_registry() override { return &resources; }

    std::unique_ptr<Lark::DSoundManager> sounds = std::make_unique<Lark::DSoundManager>(fake_window(), false);
    ListMusic music;
    ostra::resources::ResourceManager resources;
    // -1 lies outside the 0 to 1 range of real volumes, so a volume that was never passed on shows
    // up in a comparison.
    double sfx = -1;
    double musicVolume = -1;
};

// The tables of names, counts and handles are shared by the whole process, not kept in the host,
// so they are reset on both sides of a test. Otherwise a failed name or a handle number from one
// test would change the next.
class SoundsTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        lark::detail::reset_sound_tables();
        host_ = std::make_unique<TestHost>();
        host_->sounds->SetCacheFolder(path("cache"));
        lark::set_sound_host(host_.get());
        // A fixed seed makes the choice of variants the same in every run.
        platform::srand(1);
    }
    void TearDown() override {
        // The host is held by plain pointer, so it is detached before it is destroyed and no call
        // can reach it afterwards.
        lark::set_sound_host(nullptr);
        lark::detail::reset_sound_tables();
        host_.reset();
        MediaTest::TearDown();
    }
    Lark::DSoundManager& sounds() { return *host_->sounds; }

    std::unique_ptr<TestHost> host_;
};

TEST_F(SoundsTest, SpellingsOfOneNameShareOneCountedId) {
    put("a/b.wav", wav16(100));
    const int first = lark::acquire_sound("a/b", false);
    // Slash or backslash, with or without extension, both spellings fold to one name, so the
    // second request only raises the count to 2.
    const int second = lark::acquire_sound("a\\b.wav", false);
    ASSERT_NE(first, -1);
    EXPECT_EQ(second, first);
    EXPECT_EQ(lark::detail::sound_reference_count(first), 2);
    // The first release brings the count from 2 to 1 and the PCM stays loaded. The second brings
    // it to 0 and frees the sound in the manager.
    lark::release_sound(first);
    EXPECT_GT(lark::sound_byte_size(first), 0u);
    lark::release_sound(first);
    EXPECT_EQ(lark::detail::sound_reference_count(first), 0);
    EXPECT_EQ(sounds().GetSoundBytes(first), 0u);
    // -1 is what a failed request returns, so callers may release it or ask for its size without
    // checking.
    lark::release_sound(-1);
    EXPECT_EQ(lark::sound_byte_size(-1), 0u);
}

TEST_F(SoundsTest, AFailedNameIsNotTriedAgainWithoutAPlaceholder) {
    EXPECT_EQ(lark::acquire_sound("snd/gone", false), -1);
    // The failure was recorded under the folded name, so the other spelling finds it too.
    EXPECT_TRUE(lark::detail::is_failed_sound_name("snd\\gone"));
    put("snd/gone.wav", wav16(100));
    EXPECT_EQ(lark::acquire_sound("snd/gone", false), -1);  // the disk is not looked at again
    EXPECT_FALSE(exists("snd/gone_placeholder"));
    EXPECT_NE(lark::acquire_sound("snd/gone", true), -1);  // a placeholder request tries again
}

TEST_F(SoundsTest, AMissingSoundGetsASilentPlaceholderThatLoadsAtOnce) {
    // The name asks for an Ogg file, but the placeholder is written as .wav, and the same request
    // then loads it and returns a usable id.
    const int id = lark::acquire_sound("sfx/missing.ogg", true);
    ASSERT_NE(id, -1);
    EXPECT_EQ(test_support::read_file(path("sfx/missing.wav")), as_string(Lark::detail::PlaceholderWave()));
    EXPECT_EQ(lark::sound_byte_size(id), 4u);
    EXPECT_GT(lark::play_sound_id(id, false), 0);

    // An existing file is never overwritten.
    put("sfx/odd.wav", Bytes{'n', 'o', 't', ' ', 'w', 'a', 'v'});
    // odd.wav is there but is no sound, so the request fails even though a placeholder was
    // allowed.
    EXPECT_EQ(lark::acquire_sound("sfx/odd", true), -1);
    EXPECT_EQ(test_support::read_file(path("sfx/odd.wav")), "not wav");
}

TEST_F(SoundsTest, PlaceholdersAreWrittenOnlyInsideTheDataFolder) {
    // Four ways out of the folder: straight up, up through a subfolder, an absolute path and a
    // drive letter. Each name is folded first, as the function gets it in normal use.
    for (const char* name :
         {"..\\outside", "sub/../../outside", "/tmp/varnwick-absolute-placeholder", "c:\\x"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(lark::detail::write_placeholder_sound(lark::normalize_sound_name(name)));
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path("")).parent_path() / "outside.wav"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/varnwick-absolute-placeholder.wav"));
    // A name that stays inside is written, and its subfolder is made on the way, so the refusals
    // above are not just a function that never writes.
    EXPECT_TRUE(lark::detail::write_placeholder_sound("in\\side"));
    EXPECT_TRUE(exists("in/side.wav"));
}

// A data folder nobody can write into, root included: no placeholder is made there, and nothing
// is said about it.
TEST_F(SoundsTest, AReadOnlyDataFolderIsSkippedQuietly) {
    if (test_support::ran_in_own_mount_namespace())
        return;
    std::filesystem::create_directories(path("locked"));
    std::string error;
    ASSERT_TRUE(test_support::make_read_only(path("locked"), &error)) << error;
    EXPECT_EQ(lark::acquire_sound("locked/beep", true), -1);
    EXPECT_FALSE(exists("locked/beep.wav"));
    // The folder is made writable again before the fixture is torn down, so the cleanup can remove
    // it.
    ASSERT_TRUE(test_support::make_writable(path("locked")));
}

// A sound that does not load is asked for again at every play (a button's click makes its
// placeholder, which cannot stand in for a file that is there): the log names the file once, as
// it lies on disk with its extension (or the extensions tried when none is there), on a named
// channel, with why it does not load; the game plays on without it.
TEST_F(SoundsTest, ASoundThatDoesNotLoadIsLoggedOnceNamingItsFile) {
    const Bytes whole = wav16(2000);
    const Bytes ogg = music_samples::ogg_sine(1, 22050, 4000);
    // The names asked for differ in case from the files in the first two rows, so the record must
    // show the spelling on disk. For the missing sound there is no such spelling, so the asked
    // name appears with the three extensions tried.
    const struct Case {
        const char* what;
        const char* file;  // written under this name, nullptr for none
        Bytes bytes;
        const char* asked;  // the name the game plays
        const char* named;  // the record names this
        const char* why;
    } cases[] = {
        {"a WAV cut in half", "cut-wav/Click.wav", Bytes(whole.begin(), whole.begin() + whole.size() / 2),
         "cut-wav/click", "cut-wav/Click.wav", "(the data chunk is cut short)"},
        {"an Ogg cut in half", "cut-ogg/click.ogg", Bytes(ogg.begin(), ogg.begin() + ogg.size() / 2),
         "Cut-Ogg/click", "cut-ogg/click.ogg", "(the Ogg stream is cut short)"},
        {"not a sound", "odd/click.au", Bytes{'n', 'o', 't'}, "odd/click", "odd/click.au", "(not Sun audio"},
        {"missing", nullptr, {}, "Gone/click", "Gone/click.{wav,ogg,au}", "is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.file)
            put(c.file, c.bytes);
        // Every case writes to its own log, so a record from an earlier case cannot be taken for a
        // repeat.
        test_support::CapturedLog log(path("run-" + std::string(c.what) + ".log"));
        // as a scene's sound, and as a button's click, which tries the file again each time
        for (int play = 0; play < 5; ++play) {
            lark::play_sound(c.asked, false, false);
            // Only a sound with a file is asked for with a placeholder allowed. For the missing
            // one that request would write a silent WAV that loads, and the failure under test
            // would be gone.
            if (c.file)
                lark::play_sound(c.asked, false, true);
        }
        const std::string text = log.text();
        const std::string record = std::string("[Lark.Media] error: The sound ") + c.named + " ";
        const std::size_t first = text.find(record);
        ASSERT_NE(first, std::string::npos) << text;
        // The search starts behind the first record, so any later mention of the file fails. Where
        // a file exists, the ten plays above must leave just one.
        EXPECT_EQ(text.find(c.named, first + record.size()), std::string::npos) << "logged again:\n" << text;
        EXPECT_NE(text.find(c.why, first), std::string::npos) << text;
        EXPECT_NE(text.find("the game plays on without it", first), std::string::npos) << text;
        EXPECT_EQ(text.find("[] "), std::string::npos) << "a record without its channel's name:\n" << text;
    }
}

TEST_F(SoundsTest, HandlesCountFromOneAndStopForgetsThem) {
    put("click.wav", wav16(22050));
    // Handles are numbered per play and not per sound: three plays of one file give 1, 2 and 3.
    // That leaves 0 free to mean that nothing was played.
    EXPECT_EQ(lark::play_sound("click", false, true), 1);
    EXPECT_EQ(lark::play_sound("click", true, true), 2);
    const int handle = lark::play_sound("click", true, true);
    EXPECT_EQ(handle, 3);
    lark::fade_out_sound(handle, true, 0.5);
    lark::fade_in_sound(99, 0.5);  // unknown handles are ignored
    lark::seek_sound(handle, 0.5f);
    lark::stop_sound(handle);
    // The first stop has forgotten the handle, so the second finds nothing and must do no harm.
    lark::stop_sound(handle);
    EXPECT_EQ(lark::play_sound("nothing-here", false, false), 0);
    EXPECT_FLOAT_EQ(lark::sound_duration(lark::acquire_sound("click", false)), 1.0f);
}

// The index follows where the draw lies in the range 0 to 32767, not its remainder: 32767 with
// three variants gives 2, whereas 32767 % 3 would be 1.
TEST(SoundVariants, TheIndexIsUniformBelowTheCount) {
    EXPECT_EQ(lark::detail::variant_index(0, 3), 0);
    EXPECT_EQ(lark::detail::variant_index(32767, 3), 2);
    EXPECT_EQ(lark::detail::variant_index(12345, 1), 0);
    for (int n : {2, 3, 5, 7}) {
        std::vector<int> counts(static_cast<std::size_t>(n), 0);
        // All 32768 possible draws are counted. They do not divide evenly by 3, so the best split
        // is 10923, 10923 and 10922, which is why a difference of 1 is allowed.
        for (int r = 0; r <= 32767; ++r)
            ++counts[static_cast<std::size_t>(lark::detail::variant_index(r, n))];
        const auto [low, high] = std::minmax_element(counts.begin(), counts.end());
        EXPECT_LE(*high - *low, 1) << n;
    }
}

TEST_F(SoundsTest, VariantsPlayANumberedFileOrTheNameItself) {
    put("step.wav", wav16(100, 22050, 10));
    put("step_1.wav", wav16(200, 22050, 20));  // no step_0: the search ends at once
    EXPECT_GT(lark::play_sound_variant("step", false), 0);
    EXPECT_EQ(sounds().GetSoundName(511), "step");

    // The variants are numbered without a gap from 0 and may differ in type. There is no plain
    // "hit" file, so every successful play must have used one of the two.
    put("hit_0.ogg", music_samples::ogg_sine(1, 22050, 300));
    put("hit_1.wav", wav16(400));
    std::set<std::string> played;
    // Forty draws with the fixed seed are enough for both variants to come up.
    for (int i = 0; i < 40; ++i) {
        EXPECT_GT(lark::play_sound_variant("hit", false), 0);
        platform::headless::advance_virtual_clock(100);  // each sound ends and frees its channel
        // The names are gathered from every id the manager holds. "step" from the first half is
        // still loaded, so it belongs in the expected set.
        for (int id = 0; id < 512; ++id) {
            if (!sounds().GetSoundName(id).empty())
                played.insert(sounds().GetSoundName(id));
        }
    }
    EXPECT_EQ(played, (std::set<std::string>{"step", "hit_0", "hit_1"}));
}

TEST_F(SoundsTest, VolumesAndMusicGoThroughTheHost) {
    // Callers give volumes in percent and the host receives fractions, so 50 arrives as 0.5.
    lark::set_sound_volume(50);
    lark::set_music_volume(25);
    EXPECT_DOUBLE_EQ(host_->sfx, 0.5);
    EXPECT_DOUBLE_EQ(host_->musicVolume, 0.25);
    EXPECT_EQ(lark::load_music("music/a.ogg"), 0);
    // A refused track uses up no number: the next one loaded gets 1, not 2.
    EXPECT_EQ(lark::load_music("bad.ogg"), -1);
    EXPECT_EQ(lark::load_music("music/b.ogg"), 1);
    EXPECT_EQ(host_->music.loaded,
              (std::vector<std::pair<int, std::string>>{{0, "music/a.ogg"}, {1, "music/b.ogg"}}));
    EXPECT_FALSE(lark::is_music_playing(0));

    // With no host each call reports its usual failure, -1 for ids and 0 for handles.
    lark::set_sound_host(nullptr);
    EXPECT_EQ(lark::load_music("music/c.ogg"), -1);
    EXPECT_EQ(lark::acquire_sound("x", true), -1);
    EXPECT_EQ(lark::play_sound_id(5, false), 0);
}

TEST_F(SoundsTest, ANewHostStartsWithoutTheSoundsOfTheOldOne) {
    put("t/a.wav", wav16(200));
    // The id is acquired here and not released, and the sound loops, so both a count and a playing
    // instance are left over when the host goes.
    ASSERT_NE(lark::play_sound_id(lark::acquire_sound("t/a.wav", false), true), 0);
    // The application that played it goes, and its sound manager frees the instance; the next
    // one plays again, which first purges the finished sounds it knows.
    lark::set_sound_host(nullptr);
    host_ = std::make_unique<TestHost>();
    host_->sounds->SetCacheFolder(path("cache"));
    lark::set_sound_host(host_.get());
    const int id = lark::acquire_sound("t/a.wav", false);
    ASSERT_NE(id, -1);
    EXPECT_NE(lark::play_sound_id(id, false), 0);
    // The count left from the old host must be gone. Carried over, it would make this 2, and the
    // sound would outlive its last release.
    EXPECT_EQ(lark::detail::sound_reference_count(id), 1);
}

TEST_F(SoundsTest, LoadingThreadsShareIdsWithoutLosingCounts) {
    for (const char* name : {"t/a.wav", "t/b.wav", "t/c.wav"})
        put(name, wav16(200));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i) {
                // The offset by t puts the threads on different files at the same step: at i = 0
                // they ask for a, b, c and a. Each then moves through all three, so loads and
                // frees of one name overlap between threads.
                const std::string name = std::string("t/") + static_cast<char>('a' + (i + t) % 3);
                const int id = lark::acquire_sound(name, false);
                // ADD_FAILURE records the problem and lets the thread go on, so the release below
                // still runs and the loop completes.
                if (id == -1)
                    ADD_FAILURE() << name;
                lark::release_sound(id);
            }
        });
    }
    const int held = lark::acquire_sound("t/a", false);  // the main thread holds one throughout
    for (std::thread& thread : threads)
        thread.join();
    // The 400 acquires in the threads are matched by 400 releases, so only the main thread's hold
    // on "t/a" is left, while b and c have been freed.
    EXPECT_EQ(lark::detail::sound_reference_count(held), 1);
    EXPECT_EQ(sounds().GetSoundCount(), 1);
}

TEST_F(SoundsTest, SoundResourcesShareOneIdAndReleaseItWithTheirLastHolder) {
    // get_sound goes through the registry, so the loader for sounds has to be registered before
    // the first request.
    host_->resources.register_loader(lark::kSoundResourceKind, std::make_shared<lark::ResourceSoundLoader>());
    put("ui/click.wav", wav16(1000));
    std::shared_ptr<lark::Sound> held = lark::get_sound("ui/click", false);
    ASSERT_NE(held, nullptr);
    ASSERT_NE(held->id, -1);
    const int id = held->id;
    EXPECT_EQ(lark::detail::sound_reference_count(id), 1);

    // A resource made directly, outside the registry, acquires the sound for itself. The id is the
    // same, but the count goes to 2.
    auto resource = std::make_shared<lark::ResourceSound>("ui/click", "");
    EXPECT_EQ(resource->sound()->id, id);
    EXPECT_EQ(lark::detail::sound_reference_count(id), 2);
    EXPECT_EQ(resource->memory_size(), 2000u);
    EXPECT_FALSE(resource->is_empty());
    // The resource's own hold does not count as use. Only a pointer kept by someone else, like
    // extra below, does.
    EXPECT_FALSE(resource->is_in_use());
    std::shared_ptr<lark::Sound> extra = resource->sound();
    EXPECT_TRUE(resource->is_in_use());
    // The resource gives its count back only when its last holder is gone, so extra is dropped
    // before the count is read.
    extra.reset();
    resource.reset();
    EXPECT_EQ(lark::detail::sound_reference_count(id), 1);
    held.reset();

    lark::ResourceSound missing("ui/none", "");
    EXPECT_TRUE(missing.is_empty());
    EXPECT_EQ(missing.memory_size(), 0u);
    // Even with a placeholder allowed, this first request returns an object whose id is -1.
    // Callers have to check the id, not just the pointer.
    std::shared_ptr<lark::Sound> none = lark::get_sound("ui/none2", true);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->id, -1);
    EXPECT_TRUE(exists("ui/none2.wav"));  // written for the next request
}

}  // namespace
