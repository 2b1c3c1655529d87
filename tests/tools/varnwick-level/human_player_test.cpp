// The human-speed player on the game's own level screen, on the sample's first day: what each
// kind of player does (its waits before a click, the first-time player's looks over the level
// before a new thing to do, the reading of every order and hint by its words, the hovers while
// searching for the goods an order names in words, the clicks beside their target made again),
// and one seed giving one play. A day at human speed is the dearest
// thing here, so the tests share one suite (one process) and each day is played once for all of
// them.
#include "tools/varnwick-level/human_player.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tests/support/program_progress.h"
#include "tools/varnwick-level/human_timing.h"
#include "tools/varnwick-level/screen_game.h"

namespace ostra::varnwick::tools {
namespace {

const std::string kContent = std::string(VARNWICK_SOURCE_DIR) + "/content";
// The first day, whose hints every new player reads, played in the first shop.
constexpr char kShop[] = "shop-0";
constexpr char kFirstDay[] = "level_001";
constexpr unsigned kSeed = 10;

static_assert(std::is_trivially_copyable_v<HumanGesture>);
static_assert(std::is_trivially_copyable_v<HumanPlayerCounts>);

// What a played day hands back to the test.
struct Played {
    bool completed = false;
    int served = 0;
    int money = 0;
    HumanPlayerCounts counts;
    std::vector<HumanGesture> gestures;
};

// Reads or writes the whole buffer through the pipe's end; false when it ends early.
template <typename Io, typename Byte>
bool whole(Io io, int fd, Byte* bytes, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = io(fd, bytes + done, size - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The game is made for one session per process, as a player starts it: each day is played by a
// new player in a process of its own, which hands the figures back through a pipe.
Played play(const std::string& profile, unsigned seed) {
    int ends[2];
    if (::pipe(ends) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[0]);
        ScreenGameOptions options{kContent};
        options.draw_every = 10;
        ScreenGame game(options);
        const DayFigures day = game.play_day(kShop, human_profile(profile), seed, kFirstDay);
        const std::size_t n = day.gestures.size();
        const int head[3] = {day.completed ? 1 : 0, day.served, day.money};
        const bool written =
            whole(::write, ends[1], reinterpret_cast<const char*>(head), sizeof head) &&
            whole(::write, ends[1], reinterpret_cast<const char*>(&day.counts), sizeof day.counts) &&
            whole(::write, ends[1], reinterpret_cast<const char*>(&n), sizeof n) &&
            whole(::write, ends[1], reinterpret_cast<const char*>(day.gestures.data()),
                  n * sizeof(HumanGesture));
        ::_exit(written ? 0 : 1);
    }
    ::close(ends[1]);
    Played played;
    int head[3] = {0, 0, 0};
    std::size_t n = 0;
    // The reads and the wait follow the day's process, and give up, saying why, if it hangs.
    std::string why;
    const auto from_day = [&](void* data, std::size_t size) {
        return test_support::read_from_program(ends[0], pid, data, size, "the day's figures", why);
    };
    bool read = pid > 0 && from_day(head, sizeof head) && from_day(&played.counts, sizeof played.counts) &&
                from_day(&n, sizeof n);
    if (read) {
        played.gestures.resize(n);
        read = from_day(played.gestures.data(), n * sizeof(HumanGesture));
    }
    ::close(ends[0]);
    const test_support::ProgramEnd end = test_support::wait_for_end(pid, "the day's process to end");
    if (!read || !end.ended) {
        ADD_FAILURE() << (read ? end.why : why);
        return {};
    }
    played.completed = head[0] != 0;
    played.served = head[1];
    played.money = head[2];
    return played;
}

// The day the player of the profile plays with the seed, played the first time a test asks for it
// and kept for the tests after it; a test that needs a day played anew calls play().
const Played& day_of(const std::string& profile, unsigned seed) {
    static std::map<std::pair<std::string, unsigned>, Played> days;
    const auto [at, fresh] = days.try_emplace({profile, seed});
    if (fresh)
        at->second = play(profile, seed);
    return at->second;
}

bool same_point(gui::IntPoint a, gui::IntPoint b) {
    return a.x == b.x && a.y == b.y;
}

bool inside(const gui::IntRect& r, gui::IntPoint p) {
    return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom;
}

// What the table checks of one player's day.
struct Case {
    const char* profile;
    // The player reads at least this many hints and orders.
    unsigned hints, orders;
    // Whether it hovers items while searching and misses clicks on this day.
    bool hovers, misses;
    // Whether it looks the level over before a new thing to do.
    bool looks;
};

TEST(HumanPlayer, EachKindOfPlayerWaitsReadsSearchesAndRetriesAsItsProfileSays) {
    const Case cases[] = {
        {"first-time", 3, 5, true, true, true},
        {"novice", 3, 5, true, true, false},
        {"casual", 3, 5, false, true, false},
        {"expert", 3, 5, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        const HumanProfile profile = human_profile(c.profile);
        const Played& day = day_of(c.profile, kSeed);
        ASSERT_TRUE(day.completed);
        EXPECT_EQ(day.served, 5);
        EXPECT_GE(day.counts.hints_read, c.hints);
        EXPECT_GE(day.counts.orders_read, c.orders);
        EXPECT_EQ(day.counts.hovers > 0, c.hovers) << day.counts.hovers << " hovers";
        EXPECT_EQ(day.counts.misses > 0, c.misses) << day.counts.misses << " misses";
        EXPECT_EQ(day.counts.looks > 0, c.looks) << day.counts.looks << " looks";
        const std::vector<HumanGesture>& g = day.gestures;
        ASSERT_FALSE(g.empty());
        const float shortest_reaction = profile.reaction * (1.0f - profile.reaction_spread);
        const float shortest_look = profile.look * (1.0f - profile.reaction_spread);
        const float longest_look = profile.look * (1.0f + profile.reaction_spread);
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
                    // A look of about the profile's seconds, then a reaction before the click it
                    // decided on; what a look took in is done without looking again, so every
                    // look leads to a press before the next one.
                    EXPECT_GE(g[i].reading, shortest_look - 1e-3f) << "look at " << g[i].at;
                    EXPECT_LE(g[i].reading, longest_look + 1e-3f) << "look at " << g[i].at;
                    if (next_press)
                        EXPECT_GE(next_press->at, g[i].at + g[i].reading + shortest_reaction - 1e-3f)
                            << "look at " << g[i].at;
                    EXPECT_TRUE(pressed_since_look)
                        << "a second look at " << g[i].at << " with no click since";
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
    }
}

TEST(HumanPlayer, OneSeedGivesOnePlay) {
    // The novice, and the first-time player whose looks are drawn as well.
    for (const char* profile : {"novice", "first-time"}) {
        SCOPED_TRACE(profile);
        const Played& first = day_of(profile, kSeed);
        const Played again = play(profile, kSeed);
        ASSERT_TRUE(first.completed);
        ASSERT_EQ(first.gestures.size(), again.gestures.size());
        for (std::size_t i = 0; i < first.gestures.size(); ++i) {
            const HumanGesture& a = first.gestures[i];
            const HumanGesture& b = again.gestures[i];
            EXPECT_EQ(a.kind, b.kind) << i;
            EXPECT_FLOAT_EQ(a.at, b.at) << i;
            EXPECT_TRUE(same_point(a.point, b.point)) << i;
            EXPECT_EQ(a.missed, b.missed) << i;
            EXPECT_FLOAT_EQ(a.reading, b.reading) << i;
        }
        EXPECT_EQ(first.money, again.money);
        const Played other = play(profile, kSeed + 1);
        ASSERT_TRUE(other.completed);
        const bool differs = other.gestures.size() != first.gestures.size() ||
                             !std::equal(first.gestures.begin(), first.gestures.end(), other.gestures.begin(),
                                         [](const HumanGesture& a, const HumanGesture& b) {
                                             return a.at == b.at && same_point(a.point, b.point);
                                         });
        EXPECT_TRUE(differs) << "another seed played the same day";
    }
}

}  // namespace
}  // namespace ostra::varnwick::tools
