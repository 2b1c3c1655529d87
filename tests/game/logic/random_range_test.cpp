// The game's draw in a range on the program's rand: exact values for chosen generator states, the
// fold onto the upper bound, and the bounds and integers over many draws.
#include "game/logic/random_range.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/crt.h"

namespace {

using ostra::varnwick::logic::random_in_range;

// Sets the generator so that its next rand() answers the value: the state one step before
// (value << 16), stepped back through the inverse of the multiplier.
void next_rand_is(int value) {
    const std::uint32_t wanted = static_cast<std::uint32_t>(value) << 16;
    const std::uint32_t inverse = 0xB9B33155u;  // 214013 * inverse = 1 mod 2^32
    platform::set_rand_state((wanted - 2531011u) * inverse);
}

TEST(RandomInRange, FoldsOntoTheUpperBound) {
    struct Case {
        int rand;
        float fmin, fmax, fexpected;
        int imin, imax, iexpected;
    };
    const Case cases[] = {
        {0, 0.3f, 0.7f, 0.3f, 0, 1, 0},
        {16383, 0.3f, 0.7f, 0.7f, 0, 1, 0},  // 0.3 + 0.49998 * 1.4 > 0.7
        {16384, 2.0f, 4.0f, 3.5000458f, 0, 1, 1},
        {32767, 2.0f, 4.0f, 4.0f, 0, 1, 1},
        {8191, 2.0f, 4.0f, 2.7499313f, 3, 7, 4},
        {32767, 0.0f, 0.0f, 0.0f, 3, 7, 7},
    };
    for (const Case& c : cases) {
        next_rand_is(c.rand);
        EXPECT_FLOAT_EQ(random_in_range(c.fmin, c.fmax), c.fexpected) << c.rand;
        next_rand_is(c.rand);
        EXPECT_EQ(random_in_range(c.imin, c.imax), c.iexpected) << c.rand;
    }
    // Over many draws the float form never leaves its range.
    platform::srand(7);
    for (int i = 0; i < 2000; ++i) {
        const float v = random_in_range(0.3f, 0.7f);
        ASSERT_GE(v, 0.3f);
        ASSERT_LE(v, 0.7f);
    }
}

TEST(RandomInRange, ClampsToTheUpperBoundAndCoversIntegers) {
    platform::srand(7);
    int at_max = 0;
    for (int i = 0; i < 3000; ++i) {
        const float v = random_in_range(0.75f, 1.25f);
        ASSERT_GE(v, 0.75f);
        ASSERT_LE(v, 1.25f);
        at_max += v == 1.25f;
    }
    // Narrow ranges land on their upper bound about two times in three.
    EXPECT_GT(at_max, 1800);
    EXPECT_LT(at_max, 2200);
    int seen[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4000; ++i)
        ++seen[static_cast<int>(random_in_range(0.0f, 3.0f))];
    for (int n : seen)
        EXPECT_GT(n, 800);
}

TEST(RandomInRange, StaysWithinTheBounds) {
    for (int i = 0; i < 500; ++i) {
        const int value = random_in_range(3, 7);
        EXPECT_GE(value, 3);
        EXPECT_LE(value, 7);
    }
    EXPECT_EQ(random_in_range(4, 4), 4);
}

}  // namespace
