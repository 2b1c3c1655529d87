// The game's GUI helpers: folders, times, colours and the outline image.
#include "game/app/game_utils.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "engine/graphics/MemoryImage.h"
#include "framework/gui/skin.h"
#include "game/app/best_results_screen.h"
#include "game/app/game_basic_screen.h"
#include "game/app/game_screen_system.h"
#include "game/app/main_menu.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace ostra::varnwick::gui;
namespace gui = ostra::varnwick::gui;

TEST(GameUtils, NormalizeFolder) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Data\\Music\\..\\", "data/"},
        {"C:\\..", "c:/"},
        {"", ""},
        {"Data/", "data/"},
        {"a/b/../../", "."},
        {"x/../../y", "../y/"},
        {"a/..b/", "a/..b/"},
        {"a/b/c/../../d", "a/d/"},
    };
    for (const auto& c : cases) {
        std::string path = c.in;
        normalize_folder(path);
        EXPECT_EQ(path, c.out) << c.in;
    }
}

TEST(GameUtils, TimesColoursNumbersAndNames) {
    const struct {
        std::uint64_t ms;
        const char* text;
    } times[] = {{59999, "00:59"}, {3725000, "02:05"}, {3600000, "00:00"}, {0, "00:00"}, {61000, "01:01"}};
    for (const auto& t : times)
        EXPECT_EQ(format_time(t.ms), t.text) << t.ms;
    EXPECT_EQ(color_components(0x80FF0102u), (std::array<float, 4>{128, 255, 1, 2}));
    EXPECT_EQ(color_components(0xFFFFFFFFu), (std::array<float, 4>{255, 255, 255, 255}));
    EXPECT_EQ(format_number(-5), L"-5");
    EXPECT_EQ(format_number(1234567), L"1234567");
    // One pass: a name holding the placeholder is written as it is.
    EXPECT_EQ(substitute_name(L"Not %name%?", L"%name%"), L"Not %name%?");
    EXPECT_EQ(substitute_name(L"%name% and %name%", L"Al"), L"Al and Al");
    EXPECT_EQ(substitute_name(L"no key", L"Al"), L"no key");
}

TEST(GameUtils, DataPathWithAndWithoutAFolder) {
    set_data_folder("");
    EXPECT_EQ(data_path("Gui/x.png"), "Gui/x.png");
    set_data_folder("Data\\Music\\..\\");
    EXPECT_EQ(data_path("Gui/x.png"), "data/Gui/x.png");
    set_data_folder("");
}

TEST(GameUtils, OutlineImage) {
    Lark::MemoryImage clear;
    clear.Create(3, 2);
    auto outline = make_outline_image(clear);
    ASSERT_EQ(outline->GetWidth(), 11);
    ASSERT_EQ(outline->GetHeight(), 10);
    const std::uint32_t* bits = outline->GetBits();
    for (int i = 0; i < 110; ++i)
        ASSERT_EQ(bits[i] >> 24, 0u) << i;

    Lark::MemoryImage dot;
    dot.Create(1, 1);
    dot.GetBits()[0] = 0xFFFFFFFFu;
    dot.BitsChanged();
    auto ring = make_outline_image(dot);
    const std::uint32_t* r = ring->GetBits();
    auto at = [&](int x, int y) { return r[y * 9 + x]; };
    EXPECT_EQ(at(4, 4) >> 24, 0u) << "the shape itself stays clear";
    EXPECT_EQ(at(5, 4), (15u << 24) | 0x00FF00u) << "next to the shape";
    EXPECT_EQ(at(8, 4), (255u << 24) | 0x00FF00u) << "four pixels away";
    EXPECT_EQ(at(8, 8) >> 24, 0u) << "beyond the radius";
}

TEST(GameUtils, FadeValues) {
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

// The game cursors of a skin whose keys, like every skin's, start with its root element.
TEST(GameUtils, CursorImagesBelowTheSkinsRoot) {
    test_support::TempFolder folder("varnwick-cursors");
    const std::string file =
        folder.write("skin.xml", "<root><cursor><pointer path=\"p\"/><hand path=\"h\"/></cursor></root>");
    std::vector<std::string> asked;
    ostra::lark::set_skin_image_source({[&](const std::string& path) -> boost::shared_ptr<Lark::Image> {
        asked.push_back(path);
        return boost::make_shared<Lark::MemoryImage>();
    }});
    {
        ostra::lark::Skin skin(false, file, nullptr);
        EXPECT_NE(cursor_image(skin, "pointer"), nullptr);
        EXPECT_NE(cursor_image(skin, "hand"), nullptr);
        EXPECT_EQ(cursor_image(skin, "dragging"), nullptr);
    }
    ostra::lark::set_skin_image_source({});
    // Below the skins' data folder (a game application run earlier in the process sets its own).
    const std::string data = ostra::lark::Skin::data_folder();
    EXPECT_EQ(asked, (std::vector<std::string>{data + "p", data + "h"}));
}

TEST(GameUtils, BalloonPlacement) {
    const struct {
        int x, y, w, h;
        int px, py;
        bool mh, mv;
    } cases[] = {
        {400, 300, 100, 50, 315, 250, false, false},  // above and to the left of the point
        {50, 300, 100, 50, 35, 250, true, false},     // mirrored horizontally
        {400, 20, 100, 50, 315, 20, false, true},     // mirrored vertically
        {50, 20, 100, 50, 35, 20, true, true},        // both
        {5, 300, 100, 50, 0, 250, true, false},       // still left of the screen: x 0
        {790, 300, 100, 50, 700, 250, false, false},  // never past the right edge
    };
    for (const auto& c : cases) {
        const gui::BalloonPlacement p = gui::place_balloon(c.x, c.y, c.w, c.h, 0, 0, 800);
        EXPECT_EQ(p.x, c.px) << c.x << "," << c.y;
        EXPECT_EQ(p.y, c.py) << c.x << "," << c.y;
        EXPECT_EQ(p.mirrored_horizontally, c.mh) << c.x << "," << c.y;
        EXPECT_EQ(p.mirrored_vertically, c.mv) << c.x << "," << c.y;
    }
}

}  // namespace
