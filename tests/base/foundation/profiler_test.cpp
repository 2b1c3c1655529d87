#include "base/foundation/profiler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

using ostra::Profiler;
using ostra::ProfileScope;

// A clock that moves only when the test says: 1000 ticks a second, so a tick is a millisecond
// and the profiler's own cost is exactly 0.
std::atomic<std::int64_t> now{1000};
std::int64_t test_clock() {
    return now.load();
}
void advance(std::int64_t ms) {
    now += ms;
}

// Runs in a scratch folder with the test clock; each test profiles on its own thread, so its
// report is the block of that thread alone.
class ProfilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(getcwd(previous_folder_, sizeof previous_folder_), nullptr);
        ASSERT_EQ(chdir(scratch_.path().c_str()), 0);
        ostra::testing::set_profile_clock(test_clock, 1000);
    }
    void TearDown() override {
        ostra::testing::set_profile_clock(nullptr, 0);
        ASSERT_EQ(chdir(previous_folder_), 0);
    }

    // Runs the body on a fresh thread (a fresh tree) and answers the report block of that tree:
    // the lines from its "Time lost on profile" line up to the next block.
    template <class Body>
    std::vector<std::string> profile(Body body, float threshold) {
        std::vector<std::string> block;
        std::thread([&] {
            body();
            Profiler::write_report(threshold);
            block = block_of_this_thread_();
        }).join();
        return block;
    }

    // The threads write their blocks in creation order, so this thread's block is the last.
    std::vector<std::string> block_of_this_thread_() {
        std::istringstream in(test_support::read_file(scratch_ / "profile.log"));
        std::vector<std::string> block;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("Time lost on profile: ", 0) == 0)
                block.clear();
            block.push_back(line);
        }
        return block;
    }

    test_support::TempFolder scratch_;
    char previous_folder_[4096];
};

TEST_F(ProfilerTest, LinesCarryCountsAveragesAndChildShares) {
    const auto report = profile(
        [] {
            ProfileScope outer("Outer");
            for (int i = 0; i < 4; ++i) {
                ProfileScope work("Work");
                advance(500);
            }
            advance(1000);
        },
        1);
    const std::vector<std::string> expected = {
        "Time lost on profile: 0",
        "all: 100.00%[100.00]. time: 3.00",
        "  Outer: 100.00%[66.67]. time: 3.00. n: 1. average: 3000.00",
        "    Work: 66.67%. time: 2.00. n: 4. average: 500.00",
    };
    EXPECT_EQ(report, expected);
}

TEST_F(ProfilerTest, ThresholdHidesWholeSubtrees) {
    auto body = [] {
        ProfileScope outer("Outer");
        {
            ProfileScope big("Big");
            advance(500);
        }
        {
            ProfileScope small("Small");  // 0.5 % of the total
            ProfileScope tiny("Tiny");
            advance(5);
        }
        advance(495);
    };
    const std::vector<std::string> at_one = {
        "Time lost on profile: 0",
        "all: 100.00%[100.00]. time: 1.00",
        "  Outer: 100.00%[50.50]. time: 1.00. n: 1. average: 1000.00",
        "    Big: 50.00%. time: 0.50. n: 1. average: 500.00",
    };
    EXPECT_EQ(profile(body, 1), at_one);

    const auto at_zero = profile(body, 0);
    ASSERT_EQ(at_zero.size(), 6u);
    EXPECT_EQ(at_zero[4], "    Small: 0.50%[100.00]. time: 0.01. n: 1. average: 5.00");
    EXPECT_EQ(at_zero[5], "      Tiny: 0.50%. time: 0.01. n: 1. average: 5.00");
}

// The tree keys nodes by the name's address, and a from-root scope hangs at the top.
TEST_F(ProfilerTest, TreeShapeFollowsNameAddressesAndFromRootScopes) {
    static const char first[] = "Same";
    static const char second[] = "Same";
    const auto report = profile(
        [] {
            ProfileScope outer("Outer");
            {
                ProfileScope rooted("Rooted", true);
                ProfileScope inner("Inner");
            }
            {
                ProfileScope a(first);  // back under Outer after the from-root scope closed
            }
            ProfileScope b(second);
        },
        0);
    std::vector<std::string> names;
    for (const std::string& line : report)
        names.push_back(line.substr(0, line.find(':')));
    const std::vector<std::string> expected = {
        "Time lost on profile", "all", "  Outer", "    Same", "    Same", "  Rooted", "    Inner",
    };
    EXPECT_EQ(names, expected);
}

TEST_F(ProfilerTest, ReportAfterResetCountsTheEnclosingScopeOnce) {
    std::vector<std::string> block;
    std::thread([&] {
        ProfileScope outer("Outer");
        {
            ProfileScope inner("Inner");
            advance(100);
        }
        advance(50);
        Profiler::reset();
        advance(30);
        Profiler::write_report(0);  // Outer is still running
        block = block_of_this_thread_();
    }).join();
    const std::vector<std::string> expected = {
        "Time lost on profile: 0",
        "all: 100.00%[100.00]. time: 0.03",
        "  Outer: 100.00%[0.00]. time: 0.03. n: 1. average: 30.00",
        "    Inner: 0.00%. time: 0.00",
    };
    EXPECT_EQ(block, expected);
}

TEST_F(ProfilerTest, OverheadIsTakenOutOfTheNodesAndReportedOnce) {
    // Every clock reading costs a tick: the scope's own cost shows as time lost, not as time.
    ostra::testing::set_profile_clock([] { return now.fetch_add(1) + 1; }, 1000);
    std::vector<std::string> first, second;
    std::thread([&] {
        {
            ProfileScope work("Costly");
            now += 1000;
        }
        Profiler::write_report(0);
        first = block_of_this_thread_();
        Profiler::write_report(0);
        second = block_of_this_thread_();
    }).join();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_NE(first[0], "Time lost on profile: 0");
    EXPECT_EQ(first[2].rfind("  Costly: 100.00%. time: 1.00. n: 1", 0), 0u) << first[2];
    // A second report without a reset shows the same figures.
    EXPECT_EQ(first, second);
}

// Scopes entering new nodes on other threads while the main thread reports and resets: the
// trees must stay walkable (the sanitizers see any use of a moved children vector).
TEST(ProfilerThreads, ReportsWhileOtherThreadsGrowTheirTrees) {
    static char names[64][16];
    for (int i = 0; i < 64; ++i)
        std::snprintf(names[i], sizeof names[i], "n%d", i);

    test_support::TempFolder scratch;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(scratch.path().c_str()), 0);

    std::atomic<bool> stop{false};
    std::atomic<long> rounds{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t)
        workers.emplace_back([&stop, &rounds, t] {
            for (int round = 0; !stop; ++round) {
                {
                    ProfileScope outer(names[(round + t) % 64]);
                    ProfileScope inner(names[(round * 7 + t) % 64]);
                }
                ++rounds;
            }
        });
    for (int i = 0; i < 40; ++i) {
        Profiler::write_report(0);
        Profiler::reset();
    }
    // On a busy machine the workers may not have run since the last reset: let some scopes
    // close after it (each worker may count one round that closed before it), so that the
    // final report has something to show.
    const long after_reset = rounds.load();
    for (int wait = 0; rounds.load() < after_reset + 6 && wait < 5000; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    for (auto& worker : workers)
        worker.join();
    Profiler::write_report(0);
    EXPECT_NE(test_support::read_file(scratch / "profile.log").find("  n"), std::string::npos);
    ASSERT_EQ(chdir(previous), 0);
}

TEST(ProfileClock, CountsForwardAndConvertsToMilliseconds) {
    const std::int64_t frequency = ostra::profile_clock_frequency();
    ASSERT_GT(frequency, 0);
    const std::int64_t before = ostra::profile_clock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::int64_t elapsed = ostra::ticks_to_ms(ostra::profile_clock() - before);
    EXPECT_GE(elapsed, 45);
    EXPECT_LT(elapsed, 1000);
    EXPECT_EQ(ostra::ticks_to_ms(frequency * 3), 3000);
}

}  // namespace
