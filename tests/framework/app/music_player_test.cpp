// The music player over a recording music back-end: playlist reading, order, fades, restarts
// and entries that cannot be loaded.
#include "framework/app/music_player.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/media/DSoundManager.h"
#include "engine/media/MusicInterface.h"
#include "engine/media/sounds.h"
#include "engine/media/sounds_internal.h"
#include "platform/crt.h"
#include "platform/headless.h"
#include "tests/support/temp_folder.h"

namespace {

using ostra::lark::MusicPlayer;

// Loads every name except empty ones and those starting with "bad"; a faded-in track plays
// until the test ends it.
class RecordingMusic : public Lark::MusicInterface {
public:
    // rfind with position 0 matches only at the start of the name: "bad1" is refused, "abad" is
    // accepted. A refused name is not recorded.
    bool LoadTrack(int id, const std::string& path) override {
        if (path.empty() || path.rfind("bad", 0) == 0)
            return false;
        names[id] = path;
        return true;
    }
    // The entry format is relied on by started() and by exact comparisons in the tests. to_string
    // gives six decimals, so a speed of 0.5 is logged as 0.500000.
    void FadeInTrack(int id, int offset, double speed, bool no_loop) override {
        log.push_back("in " + names[id] + " " + std::to_string(offset) + " " + std::to_string(speed) +
                      (no_loop ? " once" : " loop"));
        playing.insert(id);
    }
    // Only the request is logged. The track stays in the playing set, even with stop_when_faded,
    // until StopTrack or end_current removes it.
    void FadeOutTrack(int id, bool stop_when_faded, double speed) override {
        log.push_back("out " + names[id] + (stop_when_faded ? " stop " : " ") + std::to_string(speed));
    }
    // The name is kept after unloading, so later log entries for the same id can still show it.
    void UnloadTrack(int id) override { log.push_back("unload " + names[id]); }
    void StopTrack(int id) override {
        log.push_back("stop " + names[id]);
        playing.erase(id);
    }
    bool IsTrackPlaying(int id) override { return playing.count(id) != 0; }
    // Ends the track that played last.
    void end_current() { playing.erase(playing.rbegin() == playing.rend() ? -1 : *playing.rbegin()); }

    std::map<int, std::string> names;
    // Ordered by id, and end_current removes the highest one. That is the latest track as long as
    // later tracks get higher ids.
    std::set<int> playing;
    std::vector<std::string> log;
};

// Connects the player to the recording back-end. The pointers it hands out refer to its own
// members, so it must outlive their use. Volume changes are ignored.
class Host : public ostra::lark::SoundHost {
public:
    Lark::SoundManager* sound_manager() override { return sounds.get(); }
    Lark::MusicInterface* music_interface() override { return &music; }
    void set_sfx_volume(double) override {}
    void set_music_volume(double) override {}
    std::unique_ptr<Lark::DSoundManager> sounds =
        std::make_unique<Lark::DSoundManager>(reinterpret_cast<HWND>(0x1234), false);
    RecordingMusic music;
};

// Members are destroyed in reverse order, so the player goes before the host whose music it uses,
// and the folder goes last.
struct MusicPlayerTest : ::testing::Test {
    test_support::TempFolder folder{"varnwick-music"};
    std::unique_ptr<Host> host;
    MusicPlayer player;

    // The global state is reset before the host builds its sound manager, and the host is
    // registered only once it is complete.
    void SetUp() override {
        platform::headless::reset();
        ostra::lark::detail::reset_sound_tables();
        host = std::make_unique<Host>();
        ostra::lark::set_sound_host(host.get());
        platform::srand(1);
    }
    void TearDown() override {
        // The registered pointer does not own the host, so it is cleared here, before the
        // fixture's unique_ptr deletes the object.
        ostra::lark::set_sound_host(nullptr);
        ostra::lark::detail::reset_sound_tables();
    }
    // The file name is the same each time, so a test that loads several lists reuses one path.
    std::string playlist(const std::string& text) { return folder.write("playlist.txt", text); }
    // The names faded in, in order.
    std::vector<std::string> started() {
        std::vector<std::string> names;
        for (const std::string& entry : host->music.log)
            if (entry.rfind("in ", 0) == 0)
                names.push_back(entry.substr(3, entry.find(' ', 3) - 3));
        return names;
    }
    // Each round ends the current track and then lets update() notice and choose the next. After
    // play(), n rounds therefore give up to n + 1 starts.
    void play_through(int tracks) {
        for (int i = 0; i < tracks; ++i) {
            host->music.end_current();
            player.update();
        }
    }
};

TEST_F(MusicPlayerTest, PlaylistLinesLoseOneLineEnding) {
    ASSERT_TRUE(player.load_playlist(playlist("a.ogg\nb.ogg\r\n\nc.ogg\rd.ogg")));
    // "\r\n" is removed as one ending, a blank line stays as an empty entry, and a lone "\r"
    // remains part of the name. The last line counts without a line ending.
    EXPECT_EQ(player.playlist(), (std::vector<std::string>{"a.ogg", "b.ogg", "", "c.ogg\rd.ogg"}));
    EXPECT_EQ(player.playlist_file(), folder.path("playlist.txt"));

    // A file that cannot be opened keeps the old list.
    EXPECT_FALSE(player.load_playlist(folder.path("missing.txt")));
    EXPECT_EQ(player.playlist().size(), 4u);
    EXPECT_EQ(player.playlist_file(), folder.path("playlist.txt"));
}

TEST_F(MusicPlayerTest, FileOrderWrapsAndStopRestartsAtTheFirstEntry) {
    ASSERT_TRUE(player.load_playlist(playlist("a\nb\nc\n")));
    // Set before play() so that the first track already uses it, as the first log entry shows.
    player.set_fade_in_speed(0.5);
    player.play();
    play_through(3);
    EXPECT_EQ(started(), (std::vector<std::string>{"a", "b", "c", "a"}));
    // "once" matters: a track that looped would never end, and the player could not move on.
    EXPECT_EQ(host->music.log.front(), "in a 0 0.500000 once");

    player.stop();
    EXPECT_FALSE(player.is_playing());
    // -1 stands before the first entry, so the next play() begins with "a" and not with "b", which
    // would have followed.
    EXPECT_EQ(player.index(), -1);
    EXPECT_EQ(host->music.log.back(), "out a stop 0.002000");
    player.play();
    EXPECT_EQ(started().back(), "a");
}

// With one entry the next track is the same one. It must still be started again, giving one start
// from play() and two from the rounds.
TEST_F(MusicPlayerTest, OneEntryIsFadedInAnewEachTime) {
    ASSERT_TRUE(player.load_playlist(playlist("only\n")));
    player.play();
    play_through(2);
    EXPECT_EQ(started(), (std::vector<std::string>{"only", "only", "only"}));
}

TEST_F(MusicPlayerTest, EntriesThatCannotBeLoadedAreSkipped) {
    struct Case {
        const char* list;
        std::vector<std::string> started;
    };
    // In the first list "bad" and the blank entry are passed over, and the order wraps from "c" to
    // "a". In the second nothing loads, so play() and update() must give up instead of searching
    // forever.
    const Case cases[] = {
        {"a\nbad\nc\n\n", {"a", "c", "a", "c"}},  // a trailing blank line included
        {"bad1\nbad2\n", {}},
    };
    for (const Case& c : cases) {
        // The player and the log are shared by the cases. Clearing the log drops earlier starts,
        // and stop() sends the player back to the first entry.
        host->music.log.clear();
        player.stop();
        ASSERT_TRUE(player.load_playlist(playlist(c.list)));
        player.play();
        play_through(3);
        EXPECT_EQ(started(), c.started) << c.list;
    }
}

TEST_F(MusicPlayerTest, EmptyListPausesAndRandomOrder) {
    ASSERT_TRUE(player.load_playlist(playlist("")));
    player.play();
    EXPECT_TRUE(started().empty());
    EXPECT_EQ(player.current_track(), -1);

    ASSERT_TRUE(player.load_playlist(playlist("a\nb\nc\nd\n")));
    player.set_order(MusicPlayer::kRandomOrder);
    // The first play() had nothing to start, so it is called again now that the list has entries.
    player.play();
    play_through(20);
    for (const std::string& name : started())
        EXPECT_TRUE(name == "a" || name == "b" || name == "c" || name == "d");
    // One start from play() and 20 from the rounds. Only membership in the list is checked above,
    // not the order.
    EXPECT_EQ(started().size(), 21u);

    // Paused, an ended track is not followed by the next.
    player.pause();
    EXPECT_TRUE(player.is_paused());
    const std::size_t before = started().size();
    play_through(1);
    EXPECT_EQ(started().size(), before);
    // The track ended during the pause, so after resuming, exactly one new start is expected.
    player.resume();
    player.update();
    EXPECT_EQ(started().size(), before + 1);
}

}  // namespace
