// The random-interval sounds: reading the list, looped and scheduled starts with a known rand,
// and stopping the looped ones.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/campaign/random_sounds_player.h"
#include "platform/crt.h"
#include "tests/support/captured_log.h"
#include "tests/support/temp_folder.h"

namespace gui = ostra::varnwick::gui;

namespace {

struct Recorder {
    std::vector<std::string> started;
    std::vector<int> stopped;
    int next = 0;
    gui::RandomSoundsPlayer::SoundOutput output() {
        return {[this](const std::string& file, bool looped) {
                    started.push_back(file + (looped ? " looped" : ""));
                    return file.find("missing") == std::string::npos ? ++next : 0;
                },
                [this](int handle) { stopped.push_back(handle); }};
    }
};

std::string sound(int n, const std::string& attributes) {
    return "<sound" + std::to_string(n) + " " + attributes + "/>";
}

}  // namespace

TEST(RandomSoundsPlayer, ReadsEntriesUntilTheFirstIncompleteOne) {
    test_support::TempFolder folder("varnwick-sounds");
    folder.file("s.xml",
                "<data><sounds>" + sound(0, "fname=\"a.ogg\" looped=\"true\" time_interval=\"1;2\"") +
                    sound(1, "fname=\"b.ogg\" time_interval=\"1;2\"") +
                    sound(2, "fname=\"c.ogg\" looped=\"false\" time_interval=\"2;4\"") + "</sounds></data>");
    Recorder recorder;
    gui::RandomSoundsPlayer player("data/", recorder.output());
    player.load(folder.path("s.xml"));
    ASSERT_EQ(player.entries().size(), 1u);
    EXPECT_EQ(recorder.started, std::vector<std::string>{"data/a.ogg looped"});

    // An unreadable file leaves the list as it was; a malformed interval reads as atof does.
    player.load(folder.path("none.xml"));
    EXPECT_EQ(player.entries().size(), 1u);
    folder.file("t.xml", "<data><sounds>" + sound(0, "fname=\"x\" looped=\"no\" time_interval=\"abc\"") +
                             "</sounds></data>");
    player.load(folder.path("t.xml"));
    ASSERT_EQ(player.entries().size(), 1u);
    EXPECT_FALSE(player.entries()[0].looped);
    EXPECT_EQ(player.entries()[0].min, 0.0f);
    EXPECT_EQ(player.entries()[0].max, 0.0f);
    // The looped sound of the first list was stopped when the second replaced it.
    EXPECT_EQ(recorder.stopped, std::vector<int>{1});
}

// A scene's list of sounds that is missing or cut short plays nothing (a list cut short would
// play the sounds before the cut as if it held no more); the scene asks for it again at every
// visit, and the log names it once, as it lies on disk, and why.
TEST(RandomSoundsPlayer, AListThatCannotBeReadIsLoggedOnceAndPlaysNothing) {
    test_support::TempFolder folder("varnwick-sounds");
    folder.file("Lists/Cut.xml", "<data><sounds>" +
                                     sound(0, "fname=\"a.ogg\" looped=\"true\" time_interval=\"1;2\"") +
                                     "<sound1 fname=\"b.o");
    const struct {
        const char* asked;
        std::string said;
    } cases[] = {
        {"lists/cut.xml", "The sound list " + folder.path("Lists/Cut.xml") + " cannot be read (line 1: "},
        {"lists/gone.xml", "The sound list " + folder.path("Lists/gone.xml") + " is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        test_support::CapturedLog log(folder.path("run.log"));
        Recorder recorder;
        gui::RandomSoundsPlayer player("data/", recorder.output());
        for (int visit = 0; visit < 3; ++visit)
            player.load(folder.path(c.asked));
        EXPECT_TRUE(player.entries().empty());
        EXPECT_TRUE(recorder.started.empty());
        const std::string text = log.text();
        const std::size_t first = text.find(c.said);
        ASSERT_NE(first, std::string::npos) << text;
        EXPECT_EQ(text.find("The sound list", first + 1), std::string::npos) << "logged again:\n" << text;
        EXPECT_NE(text.find(": the scene plays without its sounds", first), std::string::npos) << text;
    }
}

TEST(RandomSoundsPlayer, ScheduledStartsFollowTheDrawsAndLoopedOnesStop) {
    test_support::TempFolder folder("varnwick-sounds");
    folder.file("s.xml", "<data><sounds>" + sound(0, "fname=\"wind\" looped=\"true\" time_interval=\"0;0\"") +
                             sound(1, "fname=\"bird\" looped=\"false\" time_interval=\"2;4\"") +
                             sound(2, "fname=\"missing\" looped=\"true\" time_interval=\"0;0\"") +
                             "</sounds></data>");
    Recorder recorder;
    gui::RandomSoundsPlayer player("", recorder.output());
    platform::srand(1);  // draws 41, 18467, 6334, 26500 ...
    player.load(folder.path("s.xml"));
    // 2 + 41/32767 * 3
    EXPECT_NEAR(player.entries()[1].next_start, 2.0037537f, 1e-5f);
    EXPECT_EQ(recorder.started, (std::vector<std::string>{"wind looped", "missing looped"}));

    player.update(2.0f);  // not yet: the first start comes after one pause
    EXPECT_EQ(recorder.started.size(), 2u);
    player.update(0.01f);
    EXPECT_EQ(recorder.started.back(), "bird");
    // 2 + 18467/32767 * 3 = 3.69 from clock 2.01
    EXPECT_NEAR(player.entries()[1].next_start, 2.01f + 3.6907864f, 1e-4f);
    player.update(3.6f);
    EXPECT_EQ(recorder.started.size(), 3u);
    player.update(0.1f);
    EXPECT_EQ(recorder.started.size(), 4u);
    // The third draw, 6334, gives 2 + 0.58.
    EXPECT_NEAR(player.entries()[1].next_start - player.clock(), 2.5799127f, 1e-4f);

    // Only the looped sound that plays is stopped; updates never restart it.
    player.stop_looped();
    EXPECT_EQ(recorder.stopped, std::vector<int>{1});
    player.update(0.5f);
    EXPECT_EQ(std::count(recorder.started.begin(), recorder.started.end(), "wind looped"), 1);
}

TEST(RandomSoundsPlayer, ZeroBoundsRestartOnEveryUpdateOnceDue) {
    test_support::TempFolder folder("varnwick-sounds");
    folder.file("s.xml", "<data><sounds>" +
                             sound(0, "fname=\"tick\" looped=\"false\" time_interval=\"0;0\"") +
                             "</sounds></data>");
    Recorder recorder;
    gui::RandomSoundsPlayer player("", recorder.output());
    player.load(folder.path("s.xml"));
    for (int i = 0; i < 3; ++i)
        player.update(0.02f);
    EXPECT_EQ(recorder.started.size(), 3u);
}
