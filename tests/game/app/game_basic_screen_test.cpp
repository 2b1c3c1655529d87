// The screen bases' fade values: the snapshot's alpha and the float comparison that ends the fade.
#include "game/app/game_basic_screen.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

namespace gui = ostra::varnwick::gui;

TEST(GameBasicScreen, FadeValues) {
    const struct {
        float alpha;
        int drawn;
    } cases[] = {{0.0f, 255}, {1.0f, 0}, {0.5f, 127}, {0.1008f, 229}, {0.999f, 0}, {0.998f, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(gui::snapshot_alpha(c.alpha), c.drawn) << c.alpha;
    EXPECT_TRUE(gui::nearly_equal(1.0f, 1.0f));
    EXPECT_TRUE(gui::nearly_equal(1.0f, std::nextafter(1.0f, 0.0f)));
    EXPECT_FALSE(gui::nearly_equal(1.0f, 0.9999f));
    EXPECT_TRUE(gui::nearly_equal(1000.0f, std::nextafter(1000.0f, 2000.0f)));
    EXPECT_FALSE(gui::nearly_equal(0.5f, 0.5f + 3e-7f));
}

}  // namespace
