// Where two pictures of the same size first differ, said in a line a failed check can show
// instead of both pictures whole.
//
//     EXPECT_EQ(test_support::first_difference(shown, expected, width), "") << "frame " << f;
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace test_support {

// "" when the pictures (rows of `width` pixels, compared under `mask`) are equal; otherwise the
// first differing pixel in reading order, its two values and how many pixels differ:
// "pixel (12, 3): 0x00FF8040, expected 0x00FF8041 (7 pixels differ)". Pictures of other sizes
// are said to differ in size.
inline std::string first_difference(const std::vector<std::uint32_t>& actual,
                                    const std::vector<std::uint32_t>& expected, int width,
                                    std::uint32_t mask = 0xFFFFFFFFu) {
    if (actual.size() != expected.size() || width <= 0)
        return "pictures of " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) +
               " pixels";
    std::size_t first = actual.size();
    std::size_t count = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if ((actual[i] & mask) == (expected[i] & mask))
            continue;
        if (count++ == 0)
            first = i;
    }
    if (count == 0)
        return "";
    char text[128];
    std::snprintf(text, sizeof text, "pixel (%d, %d): 0x%08X, expected 0x%08X (%zu pixels differ)",
                  static_cast<int>(first % static_cast<std::size_t>(width)),
                  static_cast<int>(first / static_cast<std::size_t>(width)), actual[first] & mask,
                  expected[first] & mask, count);
    return text;
}

}  // namespace test_support
