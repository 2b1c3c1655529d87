/*
 * Runs the game's clock over lists of customer waves and checks when waves come, how many
 * customers they bring, of which kind, and how these move from the queue into the hall. A wave
 * puts its customers in the queue, and later updates let them enter one at a time, so the tests
 * read both the queue and the customers present. The generator is seeded where sizes or kinds are
 * drawn, which keeps those runs repeatable.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "level_fixture.h"
#include "platform/crt.h"

namespace ostra::varnwick::logic {
namespace {

using testing::Level;

// Entering the hall moves a customer from one count to the other, so the sum stays put then and
// changes when a wave arrives.
unsigned created(Game& game) {
    return game.waves_manager().queued_number() +
           static_cast<unsigned>(game.waves_manager().present_customers().size());
}

TEST(Waves, StartAtTheTimesOfTheRepeatingList) {
    Game game;
    Level level;
    level.settings.level_time = 1000.0f;
    // The third value is the delay until the following wave. The first wave comes at the start,
    // then the list repeats: 0, 0 + 5 = 5, 5 + 20 = 25, 25 + 5 = 30, 50, 55.
    level.waves = {{1, 1, 5.0f}, {1, 1, 20.0f}};
    testing::start(game, level);
    std::vector<int> wave_times{0};
    unsigned seen = created(game);
    for (int t = 1; t <= 60; ++t) {
        game.update(1.0f);
        if (created(game) != seen)
            wave_times.push_back(t);
        seen = created(game);
    }
    EXPECT_EQ(wave_times, (std::vector<int>{0, 5, 25, 30, 50, 55}));
}

TEST(Waves, SizesBetweenMinimumAndMaximum) {
    struct SizeCase {
        int min, max;
        std::map<int, int> allowed;  // size -> seen
    };
    SizeCase cases[] = {{2, 2, {{2, 0}}}, {0, 3, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}}};
    platform::srand(7);
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max));
        for (int round = 0; round < 200; ++round) {
            Game game;
            Level level;
            level.waves = {{c.min, c.max, 10.0f}};
            testing::start(game, level);
            const int size = static_cast<int>(game.waves_manager().queued_number());
            // Checked before the count below, since indexing the map with a size that is not
            // allowed would insert it.
            ASSERT_TRUE(c.allowed.count(size)) << size;
            ++c.allowed[size];
        }
        for (const auto& [size, seen] : c.allowed)
            EXPECT_GT(seen, 0) << "size " << size;
    }
}

TEST(Waves, AtMostSixWaitInTheHall) {
    struct CapCase {
        int waiting;
        int wave;
        unsigned added;
    };
    // A wave is cut to the places left of six: with 4 waiting, a wave of 5 adds 6 - 4 = 2.
    const CapCase cases[] = {{0, 3, 3}, {4, 5, 2}, {6, 3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.waiting);
        Game game;
        Level level;
        level.waves = {{c.waiting, c.waiting, 10.0f}, {c.wave, c.wave, 1000.0f}};
        testing::start(game, level);
        // Nine seconds let the first wave leave the queue for the hall, so that the queue measured
        // below holds the second wave alone.
        for (int t = 1; t < 10; ++t)
            game.update(1.0f);
        ASSERT_EQ(game.waves_manager().waiting_number(), static_cast<unsigned>(c.waiting));
        game.update(1.0f);  // the second wave
        EXPECT_EQ(game.waves_manager().queued_number(), c.added);
    }
}

TEST(Waves, KindsFollowTheCumulativeKeysAndMinusOneBringsNobody) {
    struct KindCase {
        const char* name;
        std::map<float, int> keys;
        unsigned created;
    };
    const KindCase cases[] = {
        {"draws beyond the last key take the last kind", {{0.5f, kCustomerMonk}}, 6},
        {"kind -1 brings nobody", {{1.0f, kCustomerNone}}, 0},
        {"no keys bring nobody", {}, 0},
    };
    platform::srand(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Game game;
        Level level;
        level.settings.customer_kind_probabilities = c.keys;
        level.waves = {{6, 6, 1000.0f}};
        testing::start(game, level);
        EXPECT_EQ(game.waves_manager().queued_number(), c.created);
        while (auto customer = game.waves_manager().next_customer())
            EXPECT_EQ(customer->kind(), kCustomerMonk);
    }
}

TEST(Waves, AWaitingTimeMissingForADrawnKindIsAnError) {
    Game game;
    Level level;
    // Keeps the indexes below the boy's, so his own is the first one missing.
    level.settings.waiting_times.resize(kCustomerBoy);  // no entry for the boy
    level.waves = {{1, 1, 1000.0f}};
    game.start(level);
    // The error comes while the actions are drained; the start itself must pass.
    EXPECT_THROW(testing::drain(game), std::runtime_error);
}

TEST(Waves, AnEmptyWaveListGeneratesNothing) {
    Game game;
    Level level;
    testing::start(game, level);
    for (int t = 0; t < 100; ++t)
        game.update(1.0f);
    EXPECT_EQ(created(game), 0u);
}

TEST(Waves, GoneCustomersLeaveAtTheNextUpdateAndNextWaitingWraps) {
    Game game;
    Level level;
    level.waves = {{3, 3, 1000.0f}};
    testing::start(game, level);
    // One customer enters per update, so three updates bring in all three.
    for (int t = 0; t < 3; ++t)
        game.update(0.1f);
    testing::drain(game);
    // A copy of the list, so the indexes below stay valid after the manager drops a customer.
    const auto present = game.waves_manager().present_customers();
    ASSERT_EQ(present.size(), 3u);

    present[1]->set_walking_to_desk();
    EXPECT_EQ(game.waves_manager().next_waiting_customer(present[1]), present[2]);
    present[2]->set_walking_to_desk();
    // With the second and third on their way, the search runs past the end and returns to the
    // first.
    EXPECT_EQ(game.waves_manager().next_waiting_customer(present[1]), present[0]);

    present[1]->set_gone();
    game.update(0.1f);
    EXPECT_EQ(testing::drain(game), std::vector<int>{kActionCustomerDisappeared});
    EXPECT_EQ(game.waves_manager().present_customers().size(), 2u);
    EXPECT_FALSE(present[1]->attached());
}

TEST(Waves, NoCustomerEntersOnceTheLevelTimeIsReached) {
    Game game;
    Level level;
    level.settings.level_time = 10.0f;
    // The empty first wave serves as a delay of 9.5 seconds.
    level.waves = {{0, 0, 9.5f}, {2, 2, 1000.0f}};
    testing::start(game, level);
    for (int t = 0; t < 30; ++t)
        game.update(0.5f);
    // The wave came at 9.5: one customer entered at 10 - 0.5, the other stays queued.
    EXPECT_EQ(game.waves_manager().present_customers().size(), 1u);
    EXPECT_EQ(game.waves_manager().queued_number(), 1u);
}

}  // namespace
}  // namespace ostra::varnwick::logic
