// The tutorial's input area: its rectangle and border points, the particles running around it,
// the mouse let through inside and everything swallowed outside, the advance on a press inside
// and on Enter or Escape where the step allows.
#include "Gui/scene/tutorial_input_area.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/widgets/Widget.h"
#include "ostra/lark/gui/basic_screen.h"
#include "ostra/lark/gui/events.h"
#include "ostra/lark/gui/particles.h"
#include "tests/Gui/scene/scene_fixture.h"

namespace {

using namespace ostra::varnwick::gui;
using IntPoint = ostra::math::Point2<int>;

struct TutorialAreaTest : scene_test::SceneFixture {
    std::unique_ptr<ostra::lark::BasicScreen> screen;
    std::unique_ptr<TutorialViewerScreenControl> area;
    ostra::lark::Input input;
    int advanced = 0;

    void SetUp() override {
        SceneFixture::SetUp();
        std::ifstream effect(std::string(VARNWICK_SOURCE_DIR) + "/content/data/particles/available.psi",
                             std::ios::binary);
        std::ostringstream bytes;
        bytes << effect.rdbuf();
        folder.write("data/border.psi", bytes.str());
        load_skins("<particles><tutorial-input-area psi=\"border.psi\"/></particles>",
                   "<tutorial><box><input-box position=\"10;20\" dimensions=\"100;50\"/>"
                   "<close-button position=\"5;5\"/></box>"
                   "<flat><input-box position=\"10;20\" dimensions=\"100;0\"/></flat>"
                   "<shop-item><input-box position=\"1;2\" dimensions=\"3;4\" item_from_shop=\"true\"/>"
                   "</shop-item></tutorial>");
        screen = std::make_unique<ostra::lark::BasicScreen>("root/tutorial");
        area = std::make_unique<TutorialViewerScreenControl>("root/tutorial", screen.get());
        area->set_callback([this] { ++advanced; });
    }
    void TearDown() override {
        area.reset();
        screen.reset();
        SceneFixture::TearDown();
    }

    bool mouse_passes() const {
        return (screen->control().widget()->mWidgetFlagsMod.mRemoveFlags & Lark::WIDGETFLAGS_ALLOW_MOUSE) !=
               0;
    }
    template <class Event>
    bool cursor(int x, int y) {
        input.set_position({x, y});
        return static_cast<bool>(area->handle_event(Event(&input)));
    }
    bool move(int x, int y) {
        input.set_position({x, y});
        return static_cast<bool>(area->handle_event(ostra::lark::PositionEvent(&input, {0, 0})));
    }
    bool key(int code) {
        return static_cast<bool>(area->handle_event(ostra::lark::KeyPressEvent(&input, code)));
    }
};

TEST_F(TutorialAreaTest, BorderPointsAndTheEffectRunningAroundThem) {
    area->setup_input_area("root/tutorial/box");
    EXPECT_EQ(area->input_rect(), (SceneRect{10, 20, 110, 70}));
    EXPECT_TRUE(area->accepts_keys());
    const std::vector<IntPoint> border = area->border_points();
    ASSERT_EQ(border.size(), 300u);
    EXPECT_EQ(border[0], (IntPoint{10, 20}));
    EXPECT_EQ(border[100], (IntPoint{110, 20}));
    EXPECT_EQ(border[150], (IntPoint{110, 70}));
    EXPECT_EQ(border[250], (IntPoint{10, 70}));
    EXPECT_EQ(border[299], (IntPoint{10, 21}));
    ASSERT_TRUE(area->has_border_emitter());
    EXPECT_EQ(area->particles().emitter_count(), 1);
    // 500 pixels a second: after 0.1 s the emitter is 50 pixels along the top edge.
    area->update_effects(0.1f);
    EXPECT_NEAR(area->border_emitter_position().x, 60.0f, 0.01f);
    EXPECT_NEAR(area->border_emitter_position().y, 20.0f, 0.01f);
    area->update_effects(0.2f);  // 150 pixels: round the corner, to the bottom right
    EXPECT_NEAR(area->border_emitter_position().x, 110.0f, 0.01f);
    EXPECT_NEAR(area->border_emitter_position().y, 70.0f, 0.01f);

    // An empty area: no points, no emitter, every cursor event outside.
    area->setup_input_area("root/tutorial/flat");
    EXPECT_EQ(area->input_rect(), SceneRect{});
    EXPECT_TRUE(area->border_points().empty());
    EXPECT_FALSE(area->has_border_emitter());
    EXPECT_EQ(area->particles().emitter_count(), 0);
    EXPECT_FALSE(area->accepts_keys());
    EXPECT_TRUE(move(0, 0));
    EXPECT_FALSE(mouse_passes());

    // Without a level to look in, an item step keeps its skin rectangle.
    area->setup_input_area("root/tutorial/shop-item");
    EXPECT_FALSE(area->item_mode());
    EXPECT_EQ(area->input_rect(), (SceneRect{1, 2, 4, 6}));
}

TEST_F(TutorialAreaTest, OnlyTheAreaTakesTheMouseAndAPressInsideAdvances) {
    area->setup_input_area("root/tutorial/box");
    EXPECT_TRUE(area->wants_event(ostra::lark::CharEvent(&input, 'a')));
    EXPECT_FALSE(mouse_passes());
    struct Case {
        int x, y;
        bool inside;
    };
    const Case places[] = {
        {10, 20, true}, {109, 69, true}, {110, 40, false}, {50, 70, false}, {9, 20, false}};
    for (const Case& c : places) {
        EXPECT_EQ(move(c.x, c.y), !c.inside) << c.x << "," << c.y;
        EXPECT_EQ(mouse_passes(), c.inside) << c.x << "," << c.y;
    }
    EXPECT_EQ(advanced, 0);
    // A press inside advances and still reaches the level; a release does not advance.
    EXPECT_FALSE(cursor<ostra::lark::SelectPressEvent>(50, 40));
    EXPECT_EQ(advanced, 1);
    EXPECT_FALSE(cursor<ostra::lark::SelectReleaseEvent>(50, 40));
    EXPECT_EQ(advanced, 1);
    EXPECT_TRUE(cursor<ostra::lark::SelectPressEvent>(200, 40));
    EXPECT_EQ(advanced, 1);
    // A right click inside counts as outside.
    EXPECT_TRUE(cursor<ostra::lark::ContextPressEvent>(50, 40));
    EXPECT_FALSE(mouse_passes());

    // Enter and Escape advance where the step has a close button, and never reach the level.
    move(50, 40);
    EXPECT_TRUE(key(13));
    EXPECT_EQ(advanced, 2);
    EXPECT_FALSE(mouse_passes());
    EXPECT_TRUE(key(27));
    EXPECT_TRUE(key(32));
    EXPECT_EQ(advanced, 3);
    area->setup_input_area("root/tutorial/flat");
    EXPECT_TRUE(key(13));
    EXPECT_EQ(advanced, 3);
}

}  // namespace
