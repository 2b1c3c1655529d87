// The game's screen system's helpers: the cursor pictures of a skin and the balloons' placement.
#include "game/app/game_screen_system.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "engine/graphics/MemoryImage.h"
#include "framework/gui/skin.h"
#include "tests/support/temp_folder.h"

namespace {

namespace gui = ostra::varnwick::gui;

// The game cursors of a skin whose keys, like every skin's, start with its root element.
TEST(GameScreenSystem, CursorImagesBelowTheSkinsRoot) {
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
        EXPECT_NE(gui::cursor_image(skin, "pointer"), nullptr);
        EXPECT_NE(gui::cursor_image(skin, "hand"), nullptr);
        EXPECT_EQ(gui::cursor_image(skin, "dragging"), nullptr);
    }
    ostra::lark::set_skin_image_source({});
    // Below the skins' data folder (a game application run earlier in the process sets its own).
    const std::string data = ostra::lark::Skin::data_folder();
    EXPECT_EQ(asked, (std::vector<std::string>{data + "p", data + "h"}));
}

TEST(GameScreenSystem, BalloonPlacement) {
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
