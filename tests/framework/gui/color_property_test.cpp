/*
 * Checks how semicolon-separated text becomes a colour and when reading it fails.
 */
#include "framework/gui/color_property.h"

#include <gtest/gtest.h>

namespace {

TEST(ColorProperty, ReadsChannelsFromText) {
    struct Case {
        const char* text;
        bool delivered;
        Lark::Color color;
    };
    // Alpha defaults to 255. Channels keep their low eight bits, so 256 becomes 0 and -1 becomes
    // 255. Two channels are too few.
    const Case cases[] = {
        {"10;20;30", true, Lark::Color(10, 20, 30, 255)},
        {"10;20;30;40", true, Lark::Color(10, 20, 30, 40)},
        {"256;-1;7", true, Lark::Color(0, 255, 7, 255)},
        {"10;20", false, Lark::Color()},
    };
    for (const Case& c : cases) {
        Lark::Color color;
        EXPECT_EQ(ostra::properties::PropertyTextConversion<Lark::Color>::read(c.text, color), c.delivered)
            << c.text;
        if (c.delivered) {
            EXPECT_EQ(color, c.color) << c.text;
        }
    }
}

}  // namespace
