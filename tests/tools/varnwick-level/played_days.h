// Working days played at human speed on the game's own screens, for the tests of the human-speed
// player: a new player's days in the first shop, each run in a process of its own (the game is
// made for one session per process, as a player starts it), which hands the days' figures and
// the player's gestures back through a pipe; and the checks every played day must pass whatever
// its seed: the player's waits before a click, its looks, its reading of every order and hint by
// its words, its hovers, its clicks beside their target made again.
//
//     const std::vector<PlayedDay> days = play_days("first-time", {1001, 1002, 1003});
//     for (const PlayedDay& day : days)
//         check_gestures(human_profile("first-time"), day, "seed 1");
//     check_table(human_profile("first-time"), days);
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "game/campaign/campaign_actions.h"
#include "game/core/campaign_player.h"
#include "tests/support/program_progress.h"
#include "tests/support/temp_folder.h"
#include "tools/varnwick-level/human_player.h"
#include "tools/varnwick-level/human_timing.h"
#include "tools/varnwick-level/screen_game.h"

namespace ostra::varnwick::tools {

// The figures of a played day, as they go through the pipe.
struct PlayedFigures {
    bool completed = false;
    int served = 0;
    int lost = 0;
    int money = 0;
    // The campaign's respect before and after the day.
    float respect_before = 0.0f;
    float respect_after = 0.0f;
    float closing_seconds = 0.0f;  // DayFigures::closing_seconds
    HumanPlayerCounts counts;
    std::size_t gestures_made = 0;
};

// What a played day hands back to the test: its figures and what the player did.
struct PlayedDay : PlayedFigures {
    std::vector<HumanGesture> gestures;
};

namespace played_days_detail {

static_assert(std::is_trivially_copyable_v<HumanGesture>);
static_assert(std::is_trivially_copyable_v<PlayedFigures>);

// Writes the whole buffer to the pipe's end; false when it ends early.
inline bool write_all(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace played_days_detail

// The update steps of a day's play per drawn frame: one a game second. What the player sees
// (the desk's buttons and balloons, the items, the characters) moves on in the steps; drawing
// rarely keeps a day's cost down to that of its steps.
constexpr unsigned kPlayedDayDrawEvery = 50;

// Plays one working day per seed, in order, by a new player of the profile in the first shop, in
// a process of its own: each on the level the campaign has reached (the campaign moving on a day
// after each, as the game's own day does) or, when a level is named, on that level. The scene is
// drawn every kPlayedDayDrawEvery steps, and every step from each day's end. A day the process
// could not hand back fails the test (a wait bounded by the test's time limit, saying what it
// waited for) and comes back not completed.
inline std::vector<PlayedDay> play_days(const std::string& profile, const std::vector<unsigned>& seeds,
                                        const std::string& level = {}) {
    const std::string content = std::string(VARNWICK_SOURCE_DIR) + "/content";
    std::vector<PlayedDay> days(seeds.size());
    int ends[2];
    if (::pipe(ends) != 0) {
        ADD_FAILURE() << "no pipe for the days' figures";
        return days;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[0]);
        ScreenGameOptions options{content};
        options.draw_every = kPlayedDayDrawEvery;
        ScreenGame game(options);
        bool written = true;
        for (const unsigned seed : seeds) {
            PlayedFigures figures;
            figures.respect_before = gui::campaign_of(game.session()).respect();
            const DayFigures day = game.play_day("shop-0", human_profile(profile), seed, level);
            figures.completed = day.completed;
            figures.served = day.served;
            figures.lost = day.lost;
            figures.money = day.money;
            figures.respect_after = gui::campaign_of(game.session()).respect();
            figures.closing_seconds = day.closing_seconds;
            figures.counts = day.counts;
            figures.gestures_made = day.gestures.size();
            written = written && played_days_detail::write_all(ends[1], &figures, sizeof figures) &&
                      played_days_detail::write_all(ends[1], day.gestures.data(),
                                                    day.gestures.size() * sizeof(HumanGesture));
        }
        ::_exit(written ? 0 : 1);
    }
    ::close(ends[1]);
    // The reads and the wait follow the days' process, and give up, saying why, if it hangs.
    std::string why;
    bool read = pid > 0;
    for (std::size_t i = 0; i < days.size() && read; ++i) {
        const std::string what =
            profile + "'s day " + std::to_string(i + 1) + " of seed " + std::to_string(seeds[i]);
        PlayedDay& day = days[i];
        PlayedFigures& figures = day;
        read = test_support::read_from_program(ends[0], pid, &figures, sizeof figures, what, why);
        if (!read)
            break;
        day.gestures.resize(day.gestures_made);
        read = test_support::read_from_program(ends[0], pid, day.gestures.data(),
                                               day.gestures.size() * sizeof(HumanGesture), what, why);
        day.completed = day.completed && read;
    }
    ::close(ends[0]);
    const test_support::ProgramEnd end =
        pid > 0 ? test_support::wait_for_end(pid, profile + "'s days' process to end")
                : test_support::ProgramEnd{};
    if (!read || !end.ended)
        ADD_FAILURE() << (pid <= 0 ? "no process for " + profile + "'s days" : read ? end.why : why);
    return days;
}

inline bool inside(const gui::IntRect& r, gui::IntPoint p) {
    return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom;
}

// Days kept for the tests that look at a table of them: each test of one seed's days plays them and
// keeps them in <build>/varnwick-level/played-days/, a file for the profile, level and seeds. The
// tests over a table of seeds read them there (CTest runs the tests of the seeds first), and play
// the days a file does not hold themselves. A file holds what its days were played from: this
// test program and the sample content by size and time of change, the profile, the level and the
// seeds; days played from other inputs are not used.
namespace played_days_detail {

inline std::string kept_file(const std::string& profile, const std::vector<unsigned>& seeds,
                             const std::string& level) {
    std::string name = profile + "-" + (level.empty() ? std::string("campaign") : level);
    for (const unsigned seed : seeds)
        name += "-" + std::to_string(seed);
    return std::string(VARNWICK_BINARY_DIR) + "/varnwick-level/played-days/" + name + ".days";
}

inline std::string kept_inputs(const std::string& profile, const std::vector<unsigned>& seeds,
                               const std::string& level) {
    namespace fs = std::filesystem;
    std::ostringstream inputs;
    std::error_code error;
    const auto note = [&](const fs::path& file) {
        inputs << file.string() << " " << fs::file_size(file, error) << " "
               << fs::last_write_time(file, error).time_since_epoch().count() << "\n";
    };
    note(fs::read_symlink("/proc/self/exe", error));
    std::vector<fs::path> content;
    for (const char* folder : {"/content/data", "/content/config"})
        for (const auto& entry :
             fs::recursive_directory_iterator(std::string(VARNWICK_SOURCE_DIR) + folder, error))
            if (entry.is_regular_file())
                content.push_back(entry.path());
    std::sort(content.begin(), content.end());
    for (const fs::path& file : content)
        note(file);
    inputs << "profile " << profile << "\nlevel " << level << "\nseeds";
    for (const unsigned seed : seeds)
        inputs << " " << seed;
    inputs << "\n";
    return inputs.str();
}

// The inputs' text and its length first, then each day as the days' process sends it.
inline std::string kept_bytes(const std::string& inputs, const std::vector<PlayedDay>& days) {
    std::string bytes = std::to_string(inputs.size()) + "\n" + inputs;
    for (const PlayedDay& day : days) {
        const PlayedFigures& figures = day;
        bytes.append(reinterpret_cast<const char*>(&figures), sizeof figures);
        bytes.append(reinterpret_cast<const char*>(day.gestures.data()),
                     day.gestures.size() * sizeof(HumanGesture));
    }
    return bytes;
}

// The days the bytes hold for the inputs; false when they were kept for other inputs or are cut
// short.
inline bool read_kept(const std::string& bytes, const std::string& inputs, std::size_t count,
                      std::vector<PlayedDay>& days) {
    const std::string head = std::to_string(inputs.size()) + "\n" + inputs;
    if (bytes.compare(0, head.size(), head) != 0)
        return false;
    std::size_t at = head.size();
    days.assign(count, PlayedDay{});
    for (PlayedDay& day : days) {
        PlayedFigures& figures = day;
        if (bytes.size() - at < sizeof figures)
            return false;
        std::memcpy(&figures, bytes.data() + at, sizeof figures);
        at += sizeof figures;
        if ((bytes.size() - at) / sizeof(HumanGesture) < day.gestures_made)
            return false;
        day.gestures.resize(day.gestures_made);
        std::memcpy(day.gestures.data(), bytes.data() + at, day.gestures_made * sizeof(HumanGesture));
        at += day.gestures_made * sizeof(HumanGesture);
    }
    return at == bytes.size();
}

}  // namespace played_days_detail

// Plays the days as play_days() does and keeps them for the tests over a table of seeds, when
// every day was played to its end and handed back (a whole file appears, by a rename, or none).
inline std::vector<PlayedDay> play_and_keep_days(const std::string& profile,
                                                 const std::vector<unsigned>& seeds,
                                                 const std::string& level = {}) {
    namespace fs = std::filesystem;
    const std::vector<PlayedDay> days = play_days(profile, seeds, level);
    const bool whole =
        std::all_of(days.begin(), days.end(), [](const PlayedDay& day) { return day.completed; });
    const std::string file = played_days_detail::kept_file(profile, seeds, level);
    std::error_code error;
    fs::remove(file, error);
    if (!whole || ::testing::Test::HasFailure())
        return days;
    fs::create_directories(fs::path(file).parent_path(), error);
    const std::string part = file + ".part-" + std::to_string(::getpid());
    test_support::write_file(
        part, played_days_detail::kept_bytes(played_days_detail::kept_inputs(profile, seeds, level), days));
    fs::rename(part, file, error);
    EXPECT_FALSE(error) << file << ": " << error.message();
    return days;
}

// The days kept by play_and_keep_days() from this program and content, else played here (and
// said so on the standard output).
inline std::vector<PlayedDay> kept_or_played_days(const std::string& profile,
                                                  const std::vector<unsigned>& seeds,
                                                  const std::string& level = {}) {
    const std::string file = played_days_detail::kept_file(profile, seeds, level);
    std::error_code error;
    std::vector<PlayedDay> days;
    if (std::filesystem::exists(file, error) &&
        played_days_detail::read_kept(test_support::read_file(file),
                                      played_days_detail::kept_inputs(profile, seeds, level), seeds.size(),
                                      days))
        return days;
    std::printf("no days kept in %s from this program and content: played here\n", file.c_str());
    return play_days(profile, seeds, level);
}

// What every day of a player of the profile shows, whatever the seed: a look of the profile's
// seconds before each new thing to do and a reaction after it, every order and hint read in full
// before the next click, a look at each hovered item's name, each click beside its target made
// again at the same target after a second look, a reaction between two clicks, the counts
// agreeing with the gestures, looks only for a player new to the level, hovers only in a search
// and searches only for goods named in words. `where` names the day in the failures.
inline void check_gestures(const HumanProfile& profile, const PlayedDay& day, const std::string& where) {
    SCOPED_TRACE(where);
    const std::vector<HumanGesture>& g = day.gestures;
    ASSERT_FALSE(g.empty());
    const float shortest_reaction = profile.reaction * (1.0f - profile.reaction_spread);
    const float shortest_look = profile.look * (1.0f - profile.look_spread);
    const float longest_look = profile.look * (1.0f + profile.look_spread);
    unsigned presses = 0, hovers = 0, misses = 0, reads = 0, looks = 0;
    // Whether a press came since the last look.
    bool pressed_since_look = true;
    for (std::size_t i = 0; i < g.size(); ++i) {
        // The gesture after this one, and the next press.
        const HumanGesture* next = i + 1 < g.size() ? &g[i + 1] : nullptr;
        const HumanGesture* next_press = nullptr;
        for (std::size_t k = i + 1; k < g.size() && !next_press; ++k)
            if (g[k].kind == HumanGesture::press)
                next_press = &g[k];
        switch (g[i].kind) {
            case HumanGesture::look:
                ++looks;
                // A look of the profile's seconds, then a reaction before the click it decided on;
                // what a look took in is done without looking again, so every look leads to a
                // press before the next one.
                EXPECT_GE(g[i].reading, shortest_look - 1e-3f) << "look at " << g[i].at;
                EXPECT_LE(g[i].reading, longest_look + 1e-3f) << "look at " << g[i].at;
                if (next_press)
                    EXPECT_GE(next_press->at, g[i].at + g[i].reading + shortest_reaction - 1e-3f)
                        << "look at " << g[i].at;
                EXPECT_TRUE(pressed_since_look) << "a second look at " << g[i].at << " with no click since";
                pressed_since_look = false;
                break;
            case HumanGesture::read: {
                ++reads;
                // Nothing is clicked before the words are read.
                const float reading = reading_seconds(profile, g[i].words);
                EXPECT_NEAR(g[i].reading, reading, 1e-3f) << "read at " << g[i].at;
                if (next_press)
                    EXPECT_GE(next_press->at, g[i].at + reading - 1e-3f) << "read at " << g[i].at;
                break;
            }
            case HumanGesture::hover:
                ++hovers;
                // A look at the item's name before the next gesture.
                if (next)
                    EXPECT_GE(next->at, g[i].at + profile.hover - 1e-3f) << "hover at " << g[i].at;
                break;
            case HumanGesture::press:
                ++presses;
                pressed_since_look = true;
                if (g[i].missed) {
                    ++misses;
                    // Beside the target, then the same target again after a second look.
                    EXPECT_FALSE(inside(g[i].aimed, g[i].point)) << "miss at " << g[i].at;
                    ASSERT_NE(next_press, nullptr) << "miss at " << g[i].at;
                    EXPECT_TRUE(inside(next_press->aimed, next_press->point) || next_press->missed);
                    EXPECT_EQ(next_press->aimed.left, g[i].aimed.left) << "miss at " << g[i].at;
                    EXPECT_EQ(next_press->aimed.top, g[i].aimed.top) << "miss at " << g[i].at;
                    EXPECT_GE(next_press->at - g[i].at, 0.5f * shortest_reaction + profile.fitts_a)
                        << "miss at " << g[i].at;
                } else {
                    EXPECT_TRUE(inside(g[i].aimed, g[i].point)) << "press at " << g[i].at;
                }
                // A click that follows a click is thought of first: a reaction, then the
                // pointer's travel (a click after a hover, or a retry, is timed above).
                if (i > 0 && g[i - 1].kind == HumanGesture::press && !g[i - 1].missed)
                    EXPECT_GE(g[i].at - g[i - 1].at, shortest_reaction + profile.fitts_a)
                        << "press at " << g[i].at;
                break;
        }
    }
    EXPECT_EQ(presses, day.counts.clicks);
    EXPECT_EQ(hovers, day.counts.hovers);
    EXPECT_EQ(misses, day.counts.misses);
    EXPECT_EQ(reads, day.counts.hints_read + day.counts.orders_read);
    EXPECT_EQ(looks, day.counts.looks);
    EXPECT_EQ(looks > 0, profile.look > 0.0f) << looks << " looks";
    if (day.counts.searches == 0)
        EXPECT_EQ(hovers, 0u) << "hovers with no search";
    if (day.counts.in_words == 0)
        EXPECT_EQ(day.counts.searches, 0u) << "searches on a day whose orders showed only pictures";
}

// How rarely a check over a table of days may fail by chance alone: one table in a hundred.
constexpr double kTableChance = 0.01;

// The searches for goods named in words over days of one or more players: a player who does not
// know the goods of an order in words at sight searches for them, so days whose orders in words
// all went without a search come by chance only as often as the players' shares of goods known
// at sight, multiplied over those orders, say.
struct SearchTally {
    double no_search_chance = 1.0;
    unsigned in_words = 0;
    unsigned searches = 0;

    void add(const HumanProfile& profile, const std::vector<PlayedDay>& days) {
        for (const PlayedDay& day : days) {
            no_search_chance *= std::pow(profile.recognise, day.counts.in_words);
            in_words += day.counts.in_words;
            searches += day.counts.searches;
        }
    }
    // Expects a search when going without one is rarer than kTableChance.
    void check() const {
        if (no_search_chance < kTableChance)
            EXPECT_GT(searches, 0u) << "no search for " << in_words << " orders in words";
    }
};

// What a table of days of one player shows over all its seeds where chance alone would miss it on
// fewer than one table in a hundred: a player with a share of clicks beside their target has
// missed at least once and not far more often than that share says (four standard deviations),
// and a player who knows few goods at sight has searched for goods named in words.
inline void check_table(const HumanProfile& profile, const std::vector<PlayedDay>& days) {
    unsigned clicks = 0, misses = 0;
    for (const PlayedDay& day : days) {
        clicks += day.counts.clicks;
        misses += day.counts.misses;
    }
    constexpr double kChance = kTableChance;
    const double miss = profile.miss;
    if (std::pow(1.0 - miss, clicks) < kChance)
        EXPECT_GT(misses, 0u) << "no miss in " << clicks << " clicks";
    const double expected = clicks * miss;
    EXPECT_LE(misses, expected + 4.0 * std::sqrt(expected * (1.0 - miss)) + 1.0)
        << "misses in " << clicks << " clicks";
    SearchTally searches;
    searches.add(profile, days);
    searches.check();
}

// Whether two days went alike, gesture for gesture (kind, time, place, miss and reading) and to
// the money.
inline bool same_play(const PlayedDay& a, const PlayedDay& b) {
    return a.money == b.money &&
           std::equal(a.gestures.begin(), a.gestures.end(), b.gestures.begin(), b.gestures.end(),
                      [](const HumanGesture& x, const HumanGesture& y) {
                          return x.kind == y.kind && x.at == y.at && x.point.x == y.point.x &&
                                 x.point.y == y.point.y && x.missed == y.missed && x.reading == y.reading;
                      });
}

// Expects the second day to repeat the first one, naming the first gestures where it does not.
inline void expect_same_play(const PlayedDay& first, const PlayedDay& again) {
    ASSERT_EQ(first.gestures.size(), again.gestures.size());
    for (std::size_t i = 0; i < first.gestures.size(); ++i) {
        const HumanGesture& a = first.gestures[i];
        const HumanGesture& b = again.gestures[i];
        EXPECT_EQ(a.kind, b.kind) << i;
        EXPECT_FLOAT_EQ(a.at, b.at) << i;
        EXPECT_TRUE(a.point.x == b.point.x && a.point.y == b.point.y) << i;
        EXPECT_EQ(a.missed, b.missed) << i;
        EXPECT_FLOAT_EQ(a.reading, b.reading) << i;
    }
    EXPECT_EQ(first.money, again.money);
}

}  // namespace ostra::varnwick::tools
