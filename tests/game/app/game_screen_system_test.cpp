// The game's screen system's helpers: the one push of a screen, the cursor pictures of a skin and
// the balloons' placement.
#include "game/app/game_screen_system.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "engine/graphics/MemoryImage.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/gui/skin.h"
#include "framework/screens/screen_system.h"
#include "game/app/session_controller.h"
#include "game/core/profiles_store.h"
#include "platform/headless.h"
#include "tests/support/golden_png.h"
#include "tests/support/temp_folder.h"

namespace {

namespace gui = ostra::varnwick::gui;

// A screen of the library's own kind, as the level screen and the tutorial's are: not one of the
// game's base screens.
class LibraryScreen : public ostra::screens::Screen {};

// The one push, normal or modal, with and without a session controller: it waits for the stack's
// next calculation, lays the screen on top as asked, and the controller (when there is one) keeps
// the screen, of whatever kind, until it has left the stack and lets it go at its next update.
TEST(GameScreenSystem, TheOnePushQueuesAsAskedAndTheControllerKeepsTheScreenUntilItCloses) {
    platform::headless::reset();
    test_support::TempFolder folder("varnwick-push");
    ostra::varnwick::core::ProfilesStore profiles(folder.path("profiles.dat"));
    const struct {
        bool modal;
        bool controller;
    } cases[] = {{false, true}, {true, true}, {false, false}, {true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.modal ? "modal" : "normal") + (c.controller ? ", controller" : ", stack"));
        Lark::WidgetManager manager;
        gui::ScreenSystem screens{&manager, nullptr, nullptr, gui::ScreenTable{}};
        std::shared_ptr<gui::SessionControllerBase> controller;
        if (c.controller) {
            controller = std::make_shared<gui::SessionControllerBase>(screens, profiles);
            screens.install_session_controllers({nullptr, controller});
        }
        auto below = std::make_shared<LibraryScreen>();
        gui::push_screen(screens, below);
        gui::push_screen(screens, nullptr);  // nothing
        screens.calculate();
        ASSERT_EQ(screens.top_screen(), below);

        auto screen = std::make_shared<LibraryScreen>();
        const std::weak_ptr<ostra::screens::Screen> pushed = screen;
        (c.modal ? gui::push_modal_screen : gui::push_screen)(screens, screen);
        EXPECT_EQ(screens.top_screen(), below) << "the push waits for the next calculation";
        screens.calculate();
        EXPECT_EQ(screens.top_screen(), screen);
        EXPECT_EQ(screen->is_modal(), c.modal);
        EXPECT_EQ(below->is_visible(), c.modal) << "a modal screen leaves the one below visible";
        if (c.controller)
            EXPECT_EQ(controller->screens().size(), 2u) << "the controller keeps both";

        screen.reset();
        screens.close_top();
        screens.calculate();  // the close, then the controller's update
        EXPECT_EQ(screens.top_screen(), below);
        EXPECT_TRUE(pushed.expired()) << "a closed screen is let go";
        if (c.controller)
            EXPECT_EQ(controller->screens().size(), 1u);
        screens.clear();
    }
    platform::headless::reset();
}

// The game cursors of a skin whose keys, like every skin's, start with its root element, with
// their hot spots: the skin's own, else the picture's centre.
TEST(GameScreenSystem, CursorPicturesBelowTheSkinsRootWithTheirHotSpots) {
    test_support::TempFolder folder("varnwick-cursors");
    const std::string file = folder.write(
        "skin.xml",
        "<root><cursor><pointer path=\"p\" hot-spot=\"1; 2\"/><hand path=\"h\"/></cursor></root>");
    std::vector<std::string> asked;
    ostra::lark::set_skin_image_source({[&](const std::string& path) -> boost::shared_ptr<Lark::Image> {
                                            asked.push_back(path);
                                            auto image = boost::make_shared<Lark::MemoryImage>();
                                            image->Create(32, 31);
                                            return image;
                                        },
                                        {}});
    {
        ostra::lark::Skin skin(false, file, nullptr);
        const gui::CursorPicture pointer = gui::cursor_picture(skin, "pointer");
        const gui::CursorPicture hand = gui::cursor_picture(skin, "hand");
        ASSERT_NE(pointer.image, nullptr);
        ASSERT_NE(hand.image, nullptr);
        EXPECT_EQ(pointer.hot_spot, (ostra::lark::Point{1, 2}));
        EXPECT_EQ(hand.hot_spot, (ostra::lark::Point{16, 15}));
        EXPECT_EQ(gui::cursor_picture(skin, "dragging").image, nullptr);
    }
    ostra::lark::set_skin_image_source({});
    // Below the skins' data folder (a game application run earlier in the process sets its own).
    const std::string data = ostra::lark::Skin::data_folder();
    EXPECT_EQ(asked, (std::vector<std::string>{data + "p", data + "h"}));
}

// Every game cursor the shipped skins give, by kind: its hot spot is a drawn pixel, and for the
// arrow and the pointing hands it is the tip they point with (no drawn pixel above it, nor left
// of the arrow's), so that the cursor drawn with it stands where a click lands.
TEST(GameScreenSystem, ShippedCursorsPointWithTheirHotSpots) {
    const std::string data = ostra::lark::Skin::data_folder();
    ostra::lark::set_skin_image_source(
        {[&](const std::string& path) -> boost::shared_ptr<Lark::Image> {
             std::vector<std::uint32_t> pixels;
             int width = 0, height = 0;
             const std::string name =
                 path.compare(0, data.size(), data) == 0 ? path.substr(data.size()) : path;
             if (!test_support::read_png(std::string(VARNWICK_SOURCE_DIR) + "/content/data/" + name + ".png",
                                         pixels, width, height))
                 return nullptr;
             auto image = boost::make_shared<Lark::MemoryImage>();
             image->SetBits(pixels.data(), width, height);
             return image;
         },
         {}});
    const struct {
        const char* skin;
        bool common;
        const char* path;
        int rows;       // frames of the picture, one above the other
        bool tip;       // points with its topmost pixel
        bool leftmost;  // ... which is also its leftmost
    } cases[] = {
        {"skin_en.xml", false, "root/cursor/pointer", 1, true, true},
        {"skin_en.xml", false, "root/cursor/hand", 1, true, false},
        {"skin_en.xml", false, "root/cursor/dragging", 1, false, false},
        {"common_skin.xml", true, "root/common/cursors/pointer", 1, true, true},
        {"common_skin.xml", true, "root/common/cursors/hand", 1, true, false},
        {"common_skin.xml", true, "root/common/cursors/dragging", 1, false, false},
        {"common_skin.xml", true, "root/expedition/cursors/hand-normal", 4, true, false},
        {"common_skin.xml", true, "root/expedition/cursors/hand-take", 4, false, false},
        {"common_skin.xml", true, "root/expedition/cursors/hand-put", 4, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ostra::lark::Skin skin(c.common, std::string(VARNWICK_SOURCE_DIR) + "/content/data/" + c.skin,
                               nullptr);
        const boost::shared_ptr<Lark::Image> image = skin.image_at_path(c.path);
        ASSERT_NE(image, nullptr);
        auto* memory = dynamic_cast<Lark::MemoryImage*>(image.get());
        ASSERT_NE(memory, nullptr);
        const int width = memory->GetWidth(), height = memory->GetHeight() / c.rows;
        const ostra::lark::Point hot = skin.xml_hot_spot(c.path, ostra::lark::Size{width, height});
        ASSERT_TRUE(hot.x >= 0 && hot.y >= 0 && hot.x < width && hot.y < height);
        const std::uint32_t* bits = memory->GetBits();
        const auto drawn = [&](int x, int y) { return (bits[y * memory->GetWidth() + x] >> 24) > 128; };
        for (int frame = 0; frame < c.rows; ++frame) {
            const int top = frame * height;
            EXPECT_TRUE(drawn(hot.x, top + hot.y)) << "frame " << frame;
            for (int y = 0; y < height && c.tip; ++y)
                for (int x = 0; x < width; ++x)
                    if (drawn(x, top + y) && (y < hot.y || (c.leftmost && x < hot.x)))
                        ADD_FAILURE() << "frame " << frame << ": drawn at " << x << ";" << y
                                      << " beyond the tip " << hot.x << ";" << hot.y;
        }
    }
    ostra::lark::set_skin_image_source({});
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
