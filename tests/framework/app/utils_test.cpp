// The GUI utilities' parsing, formatting, fitting and path helpers, and the system-font cache.
#include "framework/app/utils.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/font/SysFont.h"
#include "platform/crt.h"
#include "platform/window.h"

namespace {

using namespace ostra::lark;

// Reading stops at the first text that is no number or once count values are in, and the result is
// how many were read. Slots that still hold -1 were not written.
TEST(GuiUtils, ParseIntsTakesOneSeparatorCharacterAfterEachNumber) {
    struct Case {
        const char* text;
        int count;
        int read;
        std::vector<int> values;
    };
    // In the space-separated row the separator step eats the 2 of 20 and the 3 of 30, leaving a 0
    // to read each time, so three reads are still reported. In "5,6,7,8" a count of 2 ends the
    // parse before 7.
    const Case cases[] = {
        {"10,20;30", 3, 3, {10, 20, 30}},
        {"10 20 30", 3, 3, {10, 0, 0}},  // the first digit after a space is
                                         // eaten as the separator
        {"1,x,3", 3, 1, {1, -1, -1}},
        {"5,6,7,8", 2, 2, {5, 6, -1}},
        {"", 3, 0, {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        std::vector<int> values(3, -1);
        EXPECT_EQ(parse_ints(c.text, values.data(), c.count), c.read) << c.text;
        EXPECT_EQ(values, c.values) << c.text;
    }
    float floats[3] = {};
    EXPECT_EQ(parse_floats("1.5, 2.25,x", floats, 3), 2);
    EXPECT_FLOAT_EQ(floats[0], 1.5f);
    EXPECT_FLOAT_EQ(floats[1], 2.25f);
}

TEST(GuiUtils, ParseUintAnswersFalseWhenNothingWasRead) {
    struct Case {
        const char* text;
        bool ok;
        unsigned value;
    };
    const Case cases[] = {
        {"42", true, 42}, {" 7", true, 7}, {"12abc", true, 12}, {"", false, 99}, {"abc", false, 99}};
    for (const Case& c : cases) {
        // Preset to 99 so that a failed read can be seen to leave the caller's value alone.
        unsigned value = 99;
        EXPECT_EQ(parse_uint(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(GuiUtils, NumbersAndColours) {
    EXPECT_EQ(to_string_zero_padded(7), "00007");
    EXPECT_EQ(to_string_zero_padded(123456), "123456");
    struct Power {
        unsigned in, out;
    };
    // Zero goes up to 1 and exact powers stay put. 0x80000001 comes back unchanged, because the
    // next power, 2 to the 32nd, does not fit a 32-bit unsigned.
    for (const Power& p : {Power{0, 1}, Power{1, 1}, Power{600, 1024}, Power{1024, 1024},
                           Power{0x80000000u, 0x80000000u}, Power{0x80000001u, 0x80000001u}}) {
        unsigned n = p.in;
        next_power_of_two(n);
        EXPECT_EQ(n, p.out) << p.in;
    }
    struct Alpha {
        float alpha;
        int byte;
    };
    // Alphas out of range are clamped to 0 and 255. 0.5 x 255 is 127.5, so the expected 128 rules
    // out cutting off the fraction.
    for (const Alpha& a : {Alpha{-1.0f, 0}, Alpha{0.5f, 128}, Alpha{2.0f, 255}}) {
        const Lark::Color c = white_with_alpha(a.alpha);
        EXPECT_EQ(c.mAlpha, a.byte) << a.alpha;
        EXPECT_EQ(c.mRed + c.mGreen + c.mBlue, 3 * 255);
    }
}

TEST(GuiUtils, RandomFractionBetween) {
    platform::srand(5);
    const int next = platform::rand();
    // Seeding again restarts the sequence, so next must still be the first number drawn after the
    // two calls below. A reversed range counts as empty too and gives its first bound.
    platform::srand(5);
    EXPECT_EQ(random_fraction_between(2.0f, 2.0f), 2.0f);
    EXPECT_EQ(random_fraction_between(3.0f, 1.0f), 3.0f);
    EXPECT_EQ(platform::rand(), next);  // an empty range draws nothing
    for (int i = 0; i < 200; ++i) {
        const float f = random_fraction_between(0.0f, 1.0f);
        // Results lie on a grid of hundredths: scaled by 100, a value has to land within 0.001 of
        // a whole number.
        const float steps = f * 100.0f;
        EXPECT_NEAR(steps, static_cast<float>(static_cast<int>(steps + 0.5f)), 1e-3f);
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 1.0f);
    }
}

TEST(GuiUtils, FitInsideKeepsTheProportionsAndCentres) {
    struct Case {
        int box_w, box_h, w, h;
        int out_w, out_h, x, y;
    };
    // A 100 x 50 picture in an 80 x 80 box is scaled by 0.8 to 80 x 40, and the 40 spare rows are
    // halved into y = 20.
    const Case cases[] = {
        {800, 600, 400, 300, 800, 600, 0, 0},
        {80, 80, 100, 50, 80, 40, 0, 20},
        {80, 80, 50, 100, 40, 80, 20, 0},
    };
    for (const Case& c : cases) {
        int w = c.w, h = c.h, x = -1, y = -1;
        fit_inside(c.box_w, c.box_h, w, h, x, y);
        EXPECT_EQ((std::vector<int>{w, h, x, y}), (std::vector<int>{c.out_w, c.out_h, c.x, c.y}));
        float fw = static_cast<float>(c.w), fh = static_cast<float>(c.h), fx = -1, fy = -1;
        fit_inside(static_cast<float>(c.box_w), static_cast<float>(c.box_h), fw, fh, fx, fy);
        EXPECT_FLOAT_EQ(fw, static_cast<float>(c.out_w));
        EXPECT_FLOAT_EQ(fy, static_cast<float>(c.y));
    }
}

TEST(GuiUtils, PathParts) {
    struct Case {
        const char* path;
        const char* file;
        const char* folder;
        const char* base;
    };
    // Both kinds of slash end a folder, which keeps its last one. The base name loses just the
    // last extension, and a dot in a folder name starts none.
    const Case cases[] = {
        {"a/b\\c.png", "c.png", "a/b\\", "c"},
        {"c.tar.gz", "c.tar.gz", "", "c.tar"},
        {"data/dir.x/file", "file", "data/dir.x/", "file"},
        {"folder/", "", "folder/", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file_name(c.path), c.file) << c.path;
        EXPECT_EQ(directory_of(c.path), c.folder) << c.path;
        EXPECT_EQ(base_name(c.path), c.base) << c.path;
    }
}

TEST(GuiUtils, FontSpecs) {
    struct Case {
        const char* spec;
        bool ok;
        const char* face;
        int size;
    };
    // A missing or unreadable size falls back to 12, and 80 is cut to 50.
    const Case cases[] = {
        {"sys(Arial)", true, "Arial", 12},
        {"sys(  Times New Roman ,  80 )", true, "Times New Roman", 50},
        {"sys(Verdana,9)", true, "Verdana", 9},
        {"sys(Verdana, big)", true, "Verdana", 12},
        {"sys(\tVerdana\v,\f9 )", true, "Verdana", 9},  // every kind of white space is trimmed
        {"Arial", false, "", 0},
        {"sys(Arial", false, "", 0},
        {"sys Arial)", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string face;
        int size = 0;
        EXPECT_EQ(parse_font_spec(c.spec, face, size), c.ok) << c.spec;
        if (c.ok) {
            EXPECT_EQ(face, c.face) << c.spec;
            EXPECT_EQ(size, c.size) << c.spec;
        }
    }
}

TEST(GuiUtils, SystemFontsAreCachedByFaceAndSize) {
    // The cache outlives a single test, so it is emptied first for the count of two sizes below to
    // hold.
    clear_system_font_cache();
    EXPECT_FALSE(system_font("Arial"));
    const auto first = system_font("sys(DejaVu Sans, 14)");
    ASSERT_TRUE(first);
    // The parsed face and size are the key, so the spacing inside the spec makes no difference.
    EXPECT_EQ(system_font("sys(DejaVu Sans,14)"), first);
    EXPECT_NE(system_font("sys(DejaVu Sans, 15)"), first);
    EXPECT_EQ(system_font_cache()["DejaVu Sans"].size(), 2u);
    clear_system_font_cache();
    EXPECT_TRUE(system_font_cache().empty());
}

TEST(GuiUtils, ScreenAspectAndRowVectors) {
    const float ratio =
        static_cast<float>(GetSystemMetrics(SM_CXSCREEN)) / static_cast<float>(GetSystemMetrics(SM_CYSCREEN));
    EXPECT_TRUE(closer_to_screen_aspect(ratio, ratio + 1.0f));
    EXPECT_FALSE(closer_to_screen_aspect(ratio + 1.0f, ratio));
    EXPECT_FALSE(closer_to_screen_aspect(ratio - 0.5f, ratio + 0.5f));  // a tie

    const float m[4][4] = {{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}, {10, 20, 0, 1}};
    float v[4] = {1, 1, 0, 1};
    // The vector is a row, so the translation sits in the matrix's last row: x = 1 x 1 + 10 = 11
    // and y = 1 x 2 + 20 = 22.
    transform_vector4(v, m);
    EXPECT_EQ((std::vector<float>(v, v + 4)), (std::vector<float>{11, 22, 0, 1}));
}

}  // namespace
