// The tutorial viewer: one push of the tutorial screen with its sound, actions presented one
// balloon at a time with next and close buttons, actions appended while the last one shows, a step
// without a button, the balloon pointed at its place, and actions seen before the screen was made.
#include "game/controls/tutorial_viewer.h"

#include <gtest/gtest.h>

#include "engine/widgets/WidgetManager.h"
#include "framework/gui/buttons.h"
#include "framework/gui/tooltip.h"
#include "framework/screens/lark_screen_system.h"
#include "framework/screens/screen_control.h"
#include "platform/headless.h"
#include "tests/game/controls/controls_fixture.h"

namespace {

using namespace ostra::varnwick;
using gui::TutorialViewerController;

// An action's skin: its balloon's place and flips, its text area and the button's place
// ("" leaves the button out).
std::string action(const std::string& name, const char* point, const char* button, bool flip_h = false,
                   bool flip_v = false, const std::string& more = "") {
    std::string xml =
        "<" + name + "><balloon position=\"" + point + "\" flip_horizontal=\"" + (flip_h ? "true" : "false") +
        "\" flip_vertical=\"" + (flip_v ? "true" : "false") +
        "\"><content dimensions=\"150;60\"/></balloon>"
        "<description position=\"0;0\" color=\"255;255;255\"><font id=\"fixed\"/></description>";
    if (*button)
        xml += std::string("<close-button position=\"") + button + "\"/>";
    return xml + more + "</" + name + ">";
}

struct TutorialTest : game_controls_test::ControlsFixture {
    Lark::WidgetManager manager;
    std::unique_ptr<ostra::lark::ScreenSystem> screens;
    std::shared_ptr<core::TutorialPlayer> player = std::make_shared<core::TutorialPlayer>();
    std::vector<std::string> sounds;
    int pushes = 0;

    void SetUp() override {
        ControlsFixture::SetUp();
        platform::headless::use_virtual_clock(true, 1000);
        manager.SetMouseRects(Lark::Rect(0, 0, 800, 600), Lark::Rect(0, 0, 800, 600));
        screens = std::make_unique<ostra::lark::ScreenSystem>(&manager, nullptr);
        session->profile()->set_property(player);
        fonts.add("fixed", boost::make_shared<game_controls_test::FixedFont>());
        images["data/next.png"] = scene_test::solid(20, 10, 0xFF00FF00);
        images["data/close.png"] = scene_test::solid(20, 10, 0xFFFF0000);
        load_skins(
            "<game><sounds><tutorial-activated path=\"tutorial.ogg\"/></sounds></game>",
            "<tutorial><balloon tail_offset=\"20\"/><balloon-content>"
            "<next><normal path=\"next.png\"/></next><close><normal path=\"close.png\"/></close>"
            "</balloon-content><actions>" +
                action("a1", "400;300", "180;90") + action("a2", "400;300", "180;90", true) +
                action("a3", "400;300", "180;90", false, true) +
                action("a4", "400;300", "180;90", true, true) +
                action("silent", "100;100", "", false, false,
                       "<input-box position=\"10;10\" dimensions=\"50;20\"/>") +
                action("trap", "100;100", "") + "</actions></tutorial>",
            "<tutorial><actions><a1 label=\"First\"/><a2 label=\"Second\"/><a3 label=\"Third\"/>"
            "<a4 label=\"Fourth\"/><silent label=\"Quiet\"/><trap label=\"Stuck?\"/></actions></tutorial>");
        // The buttons' size is a stored property, as the property files give it (set after the
        // skins, which start from empty property managers).
        for (const char* name : {"next", "close"})
            ostra::lark::LarkPropertyHolder(std::string("root/tutorial/balloon-content/") + name,
                                            ostra::lark::kLangPropertyManagerId)
                .add_dimensions_property("dimensions", {20, 10});
    }
    void TearDown() override {
        screens->clear();
        screens.reset();
        platform::headless::reset();
        ControlsFixture::TearDown();
    }
    std::unique_ptr<TutorialViewerController> controller() {
        gui::TutorialHost host;
        host.screens = screens.get();
        host.session = session.get();
        host.step_time_ms = [] { return std::uint64_t{32}; };
        host.modal_push = [this](const std::shared_ptr<ostra::screens::Screen>& s) {
            ++pushes;
            screens->push_modal(s);
        };
        host.play_sound = [this](const std::string& path) { sounds.push_back(path); };
        auto made = std::make_unique<TutorialViewerController>(host);
        made->screen()->root().control().set_dimensions({800, 600});
        return made;
    }
    // Runs the queued screen commands and one calculation.
    void step() { screens->calculate(); }
    // The name of the button on show: "next", "close" or "" without one.
    static std::string button_of(const gui::TutorialViewerScreen& screen) {
        const ostra::lark::ImagePushButton* b = screen.balloon_content()->button();
        if (!b)
            return "";
        const std::string& path = b->skin_path();
        return path.substr(path.rfind('/') + 1);
    }
    void press(gui::TutorialViewerScreen& screen) { click(*screen.balloon_content()->button()); }
};

TEST_F(TutorialTest, ShowPushesTheScreenOnceWithItsSound) {
    auto view = controller();
    player->add("a1");
    view->show();
    step();
    EXPECT_EQ(screens->top_screen(), view->screen());
    view->show();
    step();
    EXPECT_EQ(pushes, 1) << "not pushed while on top";
    EXPECT_EQ(sounds, std::vector<std::string>{"data/tutorial.ogg"});
    EXPECT_FALSE(view->screen()->root().control().modal_fader()) << "the level stays undimmed";
}

TEST_F(TutorialTest, ActionsArePresentedOneBalloonAtATime) {
    auto view = controller();
    player->add("a1");
    player->add("a2");
    view->show();
    step();
    gui::TutorialViewerScreen& screen = *view->screen();
    ASSERT_NE(screen.balloon(), nullptr);
    EXPECT_EQ(screen.balloon_content()->text(), L"First");
    EXPECT_EQ(button_of(screen), "next");
    press(screen);
    step();
    EXPECT_EQ(screen.balloon_content()->text(), L"Second");
    EXPECT_EQ(button_of(screen), "close");
    // An action appended while the last balloon shows is presented instead of closing.
    player->add("a3");
    press(screen);
    step();
    EXPECT_EQ(screen.balloon_content()->text(), L"Third");
    EXPECT_EQ(screens->top_screen(), view->screen());
    press(screen);
    step();
    EXPECT_NE(screens->top_screen(), view->screen()) << "closed after the last action";
    EXPECT_EQ(screen.next_index(), 3);
}

TEST_F(TutorialTest, TheBalloonPointsAtItsPlace) {
    struct Case {
        const char* action;
        ostra::lark::Point corner;
    };
    // A 200 x 100 balloon (button at (180, 90), 20 x 10) with a 20-pixel tail at (400, 300).
    const Case cases[] = {{"a1", {220, 200}}, {"a2", {380, 200}}, {"a3", {220, 300}}, {"a4", {380, 300}}};
    auto view = controller();
    for (const Case& c : cases)
        player->add(c.action);
    view->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        step();
        gui::TutorialViewerScreen& screen = *view->screen();
        ASSERT_EQ(screen.balloon()->get_dimensions(), (ostra::lark::Size{200, 100}));
        EXPECT_EQ(screen.balloon()->get_position(), c.corner);
        press(screen);
    }
}

TEST_F(TutorialTest, AStepWithoutAButtonPositionShowsNoButton) {
    auto view = controller();
    player->add("silent");
    view->show();
    step();
    EXPECT_EQ(view->screen()->balloon_content()->text(), L"Quiet");
    EXPECT_EQ(button_of(*view->screen()), "");
}

TEST_F(TutorialTest, AStepWithNeitherButtonNorInputAreaKeepsItsButtonUnderTheText) {
    auto view = controller();
    player->add("trap");
    view->show();
    step();
    gui::TutorialViewerScreen& screen = *view->screen();
    EXPECT_EQ(button_of(screen), "close");
    // "Stuck?" in 10-pixel characters, 12 high, at (0, 0): the 20 x 10 button under its right end.
    EXPECT_EQ(screen.balloon_content()->button()->get_position(), (ostra::lark::Point{40, 12}));
    press(screen);
    step();
    EXPECT_NE(screens->top_screen(), view->screen()) << "the player can always go on";
}

TEST_F(TutorialTest, ActionsWithoutAHintTextAreNeverPresented) {
    auto view = controller();
    // Nothing to present: nothing is pushed over the screen below, no sound.
    player->add("unknown");
    view->show();
    step();
    EXPECT_EQ(pushes, 0);
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(view->screen()->next_index(), 1);

    // Among others, they are passed over, and the last one with a text closes.
    player->add("unknown-2");
    player->add("a1");
    player->add("unknown-3");
    view->show();
    step();
    gui::TutorialViewerScreen& screen = *view->screen();
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(screen.balloon_content()->text(), L"First");
    EXPECT_EQ(button_of(screen), "close");
    press(screen);
    step();
    EXPECT_NE(screens->top_screen(), view->screen());
    EXPECT_EQ(screen.next_index(), 4);
}

TEST_F(TutorialTest, ActionsSeenBeforeTheScreenWasMadeAreNotPresentedAgain) {
    for (const char* name : {"s1", "s2", "s3", "s4", "s5"})
        player->add(name);
    auto view = controller();
    player->add("a1");
    view->show();
    step();
    EXPECT_EQ(view->screen()->balloon_content()->text(), L"First");
    EXPECT_EQ(view->screen()->next_index(), 6);
}

}  // namespace
