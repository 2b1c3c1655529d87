#pragma once
// The C runtime's random-number generator as the program expects it: a 15-bit linear
// congruential sequence (state = state * 214013 + 2531011, result = (state >> 16) & 0x7FFF),
// seed 1 by default, one state per thread. Every "rand" of the program is this one, never the
// system's.

#include <cstdint>
#include <iterator>
#include <utility>

namespace platform {

inline constexpr int kRandMax = 32767;

// The calling thread's next number, 0 to kRandMax.
int rand();
// Restarts the calling thread's sequence from the seed.
void srand(unsigned seed);

// The calling thread's generator state, for code that saves and restores it.
std::uint32_t rand_state();
void set_rand_state(std::uint32_t state);

// The runtime library's random shuffle: for k = 1 .. n-1, swaps element k with element
// r mod (k + 1), where r is one 15-bit draw widened by further draws (r = r << 15 | rand())
// while k + 1 exceeds the range drawn so far.
template <typename RandomIt>
void random_shuffle(RandomIt first, RandomIt last) {
    using Diff = typename std::iterator_traits<RandomIt>::difference_type;
    const Diff count = last - first;
    for (Diff k = 1; k < count; ++k) {
        const std::uint64_t needed = static_cast<std::uint64_t>(k) + 1;
        std::uint64_t range = kRandMax;
        std::uint64_t r = static_cast<std::uint64_t>(rand());
        while (range < needed && range != ~std::uint64_t{0}) {
            r = (r << 15) | static_cast<std::uint64_t>(rand());
            range = (range << 15) | kRandMax;
        }
        using std::swap;
        swap(first[k], first[static_cast<Diff>(r % needed)]);
    }
}

}  // namespace platform
