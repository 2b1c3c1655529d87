// The unpacking of a packed colour.
#include "game/app/color_components.h"

#include <gtest/gtest.h>

namespace {

using ostra::varnwick::gui::color_components;

// Splits a packed colour into unscaled floats, top byte first: 0x80FF0102 gives 128, 255, 1, 2.
TEST(ColorComponents, MostSignificantFirst) {
    EXPECT_EQ(color_components(0x80FF0102u), (std::array<float, 4>{128, 255, 1, 2}));
    EXPECT_EQ(color_components(0xFFFFFFFFu), (std::array<float, 4>{255, 255, 255, 255}));
}

}  // namespace
