// The game's GUI helpers: the unpacking of a packed colour.
#include "game/app/game_utils.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using namespace ostra::varnwick::gui;

TEST(GameUtils, ColourComponents) {
    EXPECT_EQ(color_components(0x80FF0102u), (std::array<float, 4>{128, 255, 1, 2}));
    EXPECT_EQ(color_components(0xFFFFFFFFu), (std::array<float, 4>{255, 255, 255, 255}));
}

}  // namespace
