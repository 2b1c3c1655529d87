// The tutorial's input area: its rectangle and border points, the particles running around it,
// the mouse let through inside and everything swallowed outside, the advance on a click inside
// once the step has shown for a second, and on Enter or Escape where the step allows.
#include "game/scene/tutorial_viewer_screen_control.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/widgets/Widget.h"
#include "framework/gui/events.h"
#include "framework/gui/particles.h"
#include "framework/screens/lark_basic_screen.h"
#include "game/core/profiles_store.h"
#include "game/core/session.h"
#include "game/logic/customer.h"
#include "game/logic/order.h"
#include "game/scene/item_visual.h"
#include "tests/game/core/session_fixture.h"
#include "tests/game/logic/level_fixture.h"
#include "tests/game/scene/scene_fixture.h"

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
    // The step's first two frames (the one it came up in, the one that drew it: their time is not
    // reading time), then `seconds` more.
    void show_for(float seconds) {
        area->update_effects(0.02f);
        area->update_effects(0.02f);
        area->update_effects(seconds);
    }
};

TEST_F(TutorialAreaTest, BorderPointsAndTheEffectRunningAroundThem) {
    area->setup_input_area("root/tutorial/box");
    EXPECT_EQ(area->input_rect(), (IntRect{10, 20, 110, 70}));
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
    EXPECT_EQ(area->input_rect(), IntRect{});
    EXPECT_TRUE(area->border_points().empty());
    EXPECT_FALSE(area->has_border_emitter());
    EXPECT_EQ(area->particles().emitter_count(), 0);
    EXPECT_FALSE(area->accepts_keys());
    EXPECT_TRUE(move(0, 0));
    EXPECT_FALSE(mouse_passes());

    // Without a level to look in, an item step keeps its skin rectangle.
    area->setup_input_area("root/tutorial/shop-item");
    EXPECT_FALSE(area->item_mode());
    EXPECT_EQ(area->input_rect(), (IntRect{1, 2, 4, 6}));
}

TEST_F(TutorialAreaTest, OnlyTheAreaTakesTheMouseAndAClickInsideAdvances) {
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
    // Once the step has shown for a while, a click inside reaches the level, and its release
    // advances (after the release has reached the level as well).
    show_for(1.2f);
    EXPECT_FALSE(cursor<ostra::lark::SelectPressEvent>(50, 40));
    EXPECT_EQ(advanced, 0);
    EXPECT_FALSE(cursor<ostra::lark::SelectReleaseEvent>(50, 40));
    EXPECT_EQ(advanced, 1);
    // A click outside is swallowed and advances nothing.
    EXPECT_TRUE(cursor<ostra::lark::SelectPressEvent>(200, 40));
    EXPECT_TRUE(cursor<ostra::lark::SelectReleaseEvent>(200, 40));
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

// A hint is not taken away by a click the player planned before it came up: until the step has
// shown for a second (application time, as the screen's frames count it), a click inside the area
// still reaches the level but leaves the step. Whether it ends the step is decided at the press.
TEST_F(TutorialAreaTest, AClickInsideEndsAStepOnlyAfterItsFirstSecond) {
    struct Case {
        float shown, before_release;  // seconds the step has shown at the press; more before the release
        int release_x;                // where the release comes
        bool ends;
    };
    // The last case's release comes outside the area: it still ends what its press began.
    const Case cases[] = {{0.0f, 0.0f, 50, false}, {0.2f, 0.0f, 50, false}, {0.9f, 0.0f, 50, false},
                          {0.2f, 1.0f, 50, false}, {1.2f, 0.0f, 50, true},  {5.0f, 0.0f, 50, true},
                          {1.2f, 0.0f, 200, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shown << " s, release at " << c.release_x);
        area->setup_input_area("root/tutorial/box");
        advanced = 0;
        // Frames of 32 ms up to the time shown.
        for (float t = 0.0f; t + 0.016f < c.shown; t += 0.032f)
            area->update_effects(0.032f);
        move(50, 40);
        EXPECT_FALSE(cursor<ostra::lark::SelectPressEvent>(50, 40)) << "the press reaches the level";
        EXPECT_TRUE(mouse_passes());
        area->update_effects(c.before_release);
        cursor<ostra::lark::SelectReleaseEvent>(c.release_x, 40);
        EXPECT_EQ(advanced, c.ends ? 1 : 0);
    }
    // After an early click the step stays, and a later one ends it.
    area->setup_input_area("root/tutorial/box");
    advanced = 0;
    show_for(0.2f);
    EXPECT_FALSE(cursor<ostra::lark::SelectPressEvent>(50, 40));
    EXPECT_FALSE(cursor<ostra::lark::SelectReleaseEvent>(50, 40));
    area->update_effects(1.0f);
    EXPECT_FALSE(cursor<ostra::lark::SelectPressEvent>(60, 40));
    EXPECT_FALSE(cursor<ostra::lark::SelectReleaseEvent>(60, 40));
    EXPECT_EQ(advanced, 1);
    // A new step starts its second again.
    area->setup_input_area("root/tutorial/box");
    EXPECT_FALSE(cursor<ostra::lark::SelectPressEvent>(50, 40));
    EXPECT_FALSE(cursor<ostra::lark::SelectReleaseEvent>(50, 40));
    EXPECT_EQ(advanced, 1);
    // On a slow machine the update a step comes up in, and the one after it that draws its first
    // frame, may each take a second: neither is time the step was read, and a click the moment
    // it shows leaves it.
    area->setup_input_area("root/tutorial/box");
    area->update_effects(1.0f);
    area->update_effects(1.0f);
    EXPECT_FALSE(cursor<ostra::lark::SelectPressEvent>(50, 40));
    EXPECT_FALSE(cursor<ostra::lark::SelectReleaseEvent>(50, 40));
    EXPECT_EQ(advanced, 1);
    area->update_effects(1.0f);
    EXPECT_FALSE(cursor<ostra::lark::SelectPressEvent>(50, 40));
    EXPECT_FALSE(cursor<ostra::lark::SelectReleaseEvent>(50, 40));
    EXPECT_EQ(advanced, 2);
}

// The item mode: the area is the picture of the first shop item that an open request of the
// first customer being served accepts, and its inside is the picture's opaque pixels.
TEST_F(TutorialAreaTest, AnItemStepTakesTheWantedItemsPicture) {
    namespace logic = ostra::varnwick::logic;
    varnwick_test::SessionData data;
    ostra::varnwick::core::ProfilesStore store(data.path("user/profiles.dat"));
    ostra::varnwick::core::SingleSession session(store);
    logic::Game game;
    logic::testing::Level level;
    level.waves = {{1, 1, 1000.0f}};
    logic::testing::start(game, level);
    game.update(1.0f);
    ASSERT_EQ(game.waves_manager().present_customers().size(), 1u);
    const std::shared_ptr<logic::Customer> customer = game.waves_manager().present_customers()[0];

    // 4 x 4 pictures whose bottom-right pixel is clear.
    std::vector<std::uint32_t> bits(16, 0xFF00FF00u);
    bits[15] = 0;
    auto items = std::make_shared<logic::ItemSystem>();
    const std::pair<const char*, logic::Point2f> stock[] = {{"ta", {30.7f, 40.2f}}, {"tb", {50.9f, 60.5f}}};
    for (const auto& [tag, at] : stock) {
        auto item = std::make_shared<logic::Item>(tag, 1, 2, logic::Tags{tag});
        auto picture = boost::make_shared<Lark::MemoryImage>();
        picture->SetBits(bits.data(), 4, 4);
        item->set_property(std::make_shared<ItemVisualProperty>(picture));
        item->set_position(at);
        items->add(item);
    }
    logic::set_level_items(session, items);
    area->set_level(&session, &game);

    struct Case {
        const char* name;
        int state;
        std::vector<const char*> wanted;  // request tags; a leading '+' marks one satisfied
        const char* item;                 // nullptr: the skin rectangle stays
        IntRect rect;
    } cases[] = {
        {"served, wants tb", logic::kCustomerAtDesk, {"tb"}, "tb", {50, 60, 54, 64}},
        {"served, ta already given", logic::kCustomerAtDesk, {"+ta", "tb"}, "tb", {50, 60, 54, 64}},
        {"served, wants ta then tb", logic::kCustomerAtDesk, {"ta", "tb"}, "ta", {30, 40, 34, 44}},
        {"served, nothing in the shop", logic::kCustomerAtDesk, {"tz"}, nullptr, {1, 2, 4, 6}},
        {"served, everything given", logic::kCustomerAtDesk, {"+tb"}, nullptr, {1, 2, 4, 6}},
        {"still waiting", logic::kCustomerWaiting, {"tb"}, nullptr, {1, 2, 4, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logic::CustomerOrder order(logic::kOrderByTag);
        for (const char* tag : c.wanted)
            order.add_request(logic::CustomerRequest("pack-0", 0, logic::Tags{tag + (tag[0] == '+')}));
        for (std::size_t i = 0; i < c.wanted.size(); ++i) {
            if (c.wanted[i][0] == '+')
                (order.requests_begin() + static_cast<std::ptrdiff_t>(i))->set_satisfied();
        }
        customer->order() = order;
        customer->set_state(c.state);
        area->setup_input_area("root/tutorial/shop-item");
        EXPECT_EQ(area->item_mode(), c.item != nullptr);
        EXPECT_EQ(area->target_item() ? area->target_item()->id() : "", c.item ? c.item : "");
        EXPECT_EQ(area->input_rect(), c.rect);
        // The border runs around whichever rectangle it is.
        EXPECT_EQ(area->border_points().size(),
                  2u * static_cast<std::size_t>(c.rect.right - c.rect.left + c.rect.bottom - c.rect.top));
    }

    // In item mode only the picture's opaque pixels let the mouse through and advance.
    customer->order() = logic::CustomerOrder(logic::kOrderByTag);
    customer->order().add_request(logic::CustomerRequest("pack-0", 0, logic::Tags{"tb"}));
    customer->set_state(logic::kCustomerAtDesk);
    area->setup_input_area("root/tutorial/shop-item");
    ASSERT_TRUE(area->item_mode());
    const struct {
        int x, y;
        bool inside;
    } places[] = {{50, 60, true}, {53, 62, true}, {53, 63, false}, {54, 61, false}, {49, 60, false}};
    for (const auto& p : places) {
        EXPECT_EQ(move(p.x, p.y), !p.inside) << p.x << "," << p.y;
        EXPECT_EQ(mouse_passes(), p.inside) << p.x << "," << p.y;
    }
    show_for(1.2f);
    EXPECT_TRUE(cursor<ostra::lark::SelectPressEvent>(53, 63));
    EXPECT_TRUE(cursor<ostra::lark::SelectReleaseEvent>(53, 63));
    EXPECT_EQ(advanced, 0);
    EXPECT_FALSE(cursor<ostra::lark::SelectPressEvent>(51, 61));
    EXPECT_FALSE(cursor<ostra::lark::SelectReleaseEvent>(51, 61));
    EXPECT_EQ(advanced, 1);
    area->set_level(nullptr, nullptr);
}

}  // namespace
