/*
 * Pins a C-runtime style random generator to known values: its sequence after seed 1, a state that
 * belongs to each thread and can be saved and restored, and results within 15 bits. The shuffle
 * draws from that same generator, so its tests check both the order of the elements and how many
 * draws were used. Each test seeds before it draws.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/crt.h"

TEST(Rand, SeedOneGivesTheClassicSequence) {
    platform::srand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int value : expected)
        EXPECT_EQ(platform::rand(), value);
    EXPECT_EQ(platform::kRandMax, 32767);
}

TEST(Rand, EveryThreadStartsFromSeedOneAndKeepsItsOwnState) {
    platform::srand(12345);
    platform::rand();
    // -1 lies outside the generator's range, so a thread that never stored its draw is noticed.
    // The join must come before the value is read.
    int first_on_other_thread = -1;
    std::thread([&] { first_on_other_thread = platform::rand(); }).join();
    EXPECT_EQ(first_on_other_thread, 41);

    platform::srand(7);
    const std::uint32_t saved = platform::rand_state();
    const int a = platform::rand();
    platform::set_rand_state(saved);
    EXPECT_EQ(platform::rand(), a);
}

TEST(Rand, ValuesStayInFifteenBits) {
    platform::srand(987654321u);
    for (int i = 0; i < 100000; ++i) {
        const int v = platform::rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, platform::kRandMax);
    }
}

TEST(RandomShuffle, SmallCaseByHand) {
    // Draws after seed 1: 41, 18467, 6334, 26500. k=1: 41%2=1 (stay); k=2: 18467%3=2 (stay);
    // k=3: 6334%4=2 (swap 3,2); k=4: 26500%5=0 (swap 4,0).
    platform::srand(1);
    std::vector<int> v{0, 1, 2, 3, 4};
    platform::random_shuffle(v.begin(), v.end());
    EXPECT_EQ(v, (std::vector<int>{4, 1, 3, 2, 0}));

    std::vector<int> empty, one{7};
    platform::srand(1);
    platform::random_shuffle(empty.begin(), empty.end());
    platform::random_shuffle(one.begin(), one.end());
    EXPECT_EQ(one, std::vector<int>{7});
    EXPECT_EQ(platform::rand(), 41) << "no draws for fewer than two elements";
}

TEST(RandomShuffle, WidensTheDrawBeyondFifteenBits) {
    // 32769 elements: k = 1 .. 32766 take one draw each, k = 32767 and 32768 need two.
    std::vector<int> v(32769);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<int>(i);
    platform::srand(3);
    platform::random_shuffle(v.begin(), v.end());
    const std::uint32_t after_shuffle = platform::rand_state();
    platform::srand(3);
    for (int i = 0; i < 32766 + 4; ++i)
        platform::rand();
    EXPECT_EQ(platform::rand_state(), after_shuffle);

    // The last swap uses the widened draw: replay it by hand.
    platform::srand(3);
    std::vector<int> w(32769);
    for (std::size_t i = 0; i < w.size(); ++i)
        w[i] = static_cast<int>(i);
    for (std::size_t k = 1; k < w.size(); ++k) {
        std::uint64_t r = static_cast<std::uint64_t>(platform::rand());
        // k = 32766 has the bound 32767 and takes one draw; k = 32767 has the bound 32768 and
        // takes two. The first draw becomes the high 15 bits, so the order of the two matters.
        if (k + 1 > 32767)
            r = (r << 15) | static_cast<std::uint64_t>(platform::rand());
        std::swap(w[k], w[r % (k + 1)]);
    }
    EXPECT_EQ(v, w);
}
