// The game's buttons: one state animation at a time and the states' shared centre, disabling with
// and without a "disabled" animation, the idle pulse over the virtual clock, and the item buttons'
// pictures.
#include "game/controls/game_buttons.h"

#include <gtest/gtest.h>

#include "framework/gui/animation_spot.h"
#include "framework/gui/statics.h"
#include "game/logic/items.h"
#include "platform/headless.h"
#include "tests/game/controls/controls_fixture.h"

namespace {

using namespace ostra::varnwick;
using gui::AnimationImagePushButton;
using ostra::lark::BasicButton;
using ostra::lark::SelectPressEvent;
using ostra::lark::SelectReleaseEvent;

// Runs the action and hands back the text of the std::exception it throws, or "no failure" when it
// returns normally. Comparing the result with an expected message therefore checks both that the
// action threw and what it said. Anything thrown that does not derive from std::exception passes
// through to the test.
std::string failure_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no failure";
}

struct ButtonsTest : game_controls_test::ControlsFixture {
    ostra::lark::BasicStatic parent;

    void SetUp() override {
        ControlsFixture::SetUp();
        parent.set_dimensions({800, 600});
        // The normal picture is 20 x 20 but its skin declares two rows, so one frame is 20 x 10,
        // the size the tests give their buttons.
        images["data/n.png"] = scene_test::solid(20, 20, 0xFF00FF00, 2);
        images["data/a.png"] = scene_test::solid(30, 20, 0xFFFF0000);
        images["data/s.png"] = scene_test::solid(20, 10, 0xFF0000FF);
        images["data/d.png"] = scene_test::solid(20, 10, 0xFF808080);
        auto state = [](const char* name, const char* file) {
            // The row count follows from the file name's first letter: "n.png" gets two rows, the
            // other pictures one. A new picture whose name starts with n would be split in two as
            // well.
            return std::string("<") + name + " path=\"" + file + "\" n_rows=\"" +
                   (file[0] == 'n' ? "2" : "1") + "\" play-time=\"0.5\"/>";
        };
        // Three skins that differ in the states they leave out: "all" has the four, "three" lacks
        // disabled and "one" has normal alone.
        load_skins("", "<b><all>" + state("normal", "n.png") + state("active", "a.png") +
                           state("selected", "s.png") + state("disabled", "d.png") + "</all><three>" +
                           state("normal", "n.png") + state("active", "a.png") + state("selected", "s.png") +
                           "</three><one>" + state("normal", "n.png") + "</one></b>");
    }
    // The states whose animations play, as a text such as "01".
    static std::string playing(const AnimationImagePushButton& b) {
        std::string s;
        // States are visited in ascending order and one without an animation is skipped. Two
        // animations playing at once would give "01", so comparing with a single digit also proves
        // that the others stand still.
        for (int state = 0; state < 4; ++state)
            if (b.animation(state) && b.animation(state)->is_playing())
                s += static_cast<char>('0' + state);
        return s;
    }
};

TEST_F(ButtonsTest, OneStateAnimationShowsAtATime) {
    struct Step {
        const char* action;
        std::string all, one;
    };
    AnimationImagePushButton all(&parent, "root/b/all"), one(&parent, "root/b/one");
    for (auto* b : {&all, &one})
        b->set_dimensions({20, 10});
    // The steps build on each other: each starts in the state the one before left. The release
    // gives "1", not "0", because the cursor is still over the button.
    const Step steps[] = {
        {"start", "0", "0"},   {"enter", "1", "0"}, {"press", "2", "0"},
        {"release", "1", "0"}, {"leave", "0", "0"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.action);
        const std::string a = step.action;
        // "start" matches no branch below, so its row checks the buttons as they were constructed.
        for (auto* b : {&all, &one}) {
            if (a == "enter")
                move(*b, 5, 5);
            else if (a == "press")
                send<SelectPressEvent>(*b);
            else if (a == "release")
                send<SelectReleaseEvent>(*b);
            else if (a == "leave")
                move(*b, 500, 500);
        }
        EXPECT_EQ(playing(all), step.all);
        EXPECT_EQ(playing(one), step.one) << "a single animation shows in every state";
    }
    // Every state takes the normal animation's centre: the 30 x 20 active frame at (-5, -5).
    EXPECT_EQ(all.animation(BasicButton::kActive)->position(), (ostra::lark::Point{-5, -5}));
    // The offset is half the difference from the 20 x 10 normal frame: (20 - 30) / 2 and (10 - 20)
    // / 2 give the active -5, -5, while the selected picture has the same size and stays at 0, 0.
    EXPECT_EQ(all.animation(BasicButton::kSelected)->position(), (ostra::lark::Point{0, 0}));
}

TEST_F(ButtonsTest, DisablingPlaysTheDisabledAnimationWhenThereIsOne) {
    AnimationImagePushButton all(&parent, "root/b/all"), three(&parent, "root/b/three");
    for (auto* b : {&all, &three}) {
        b->set_dimensions({20, 10});
        // Hovering first makes active the last state, so the "1" expected of the button without a
        // disabled animation cannot be mistaken for a return to normal, "0".
        move(*b, 5, 5);
        b->disable();
        b->update(0.1f);
    }
    EXPECT_FALSE(all.is_enabled());
    EXPECT_EQ(playing(all), "3");
    EXPECT_EQ(playing(three), "1") << "the last state's animation keeps showing";
}

TEST_F(ButtonsTest, ThePulseShrinksByAPixelWhileTheSineIsNegative) {
    platform::headless::use_virtual_clock(true, 1000);
    gui::PulseImageButton button(&parent, "root/b/pulse");
    button.set_normal_image(images["data/a.png"]);
    struct Case {
        // Time since the start of the test; r is its remainder by 1000. At 1000 the sine of 5
        // would be negative, yet the full size is expected because r is 0 again; 1700 counts as
        // 700, where sin(3.5) is about -0.35.
        int ms;
        ostra::lark::Size size;
    };
    // sin(r / 200) < 0 for r from 629 (2 pi x 100) to 999.
    const Case cases[] = {{0, {30, 20}},   {600, {30, 20}},  {628, {30, 20}},  {630, {29, 19}},
                          {999, {29, 19}}, {1000, {30, 20}}, {1700, {29, 19}}, {2100, {30, 20}}};
    int now = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        // The clock moves by differences, so the cases must be in ascending order: a negative step
        // would turn into a huge unsigned one.
        platform::headless::advance_virtual_clock(static_cast<DWORD>(c.ms - now));
        now = c.ms;
        EXPECT_EQ(button.pulse_size(), c.size);
    }
    // EXPECT_EQ lets the loop go on after a mismatch, so this line is still reached; an ASSERT
    // there would return first and leave the virtual clock on.
    platform::headless::use_virtual_clock(false);
}

TEST_F(ButtonsTest, ItemButtonsShowTheItemsPictures) {
    // The two pictures of the same item differ in size, so the size a button reports tells which
    // folder it read.
    images["data/Gui/Items/lamp"] = scene_test::solid(20, 10, 0xFFFFFFFF);
    images["data/Gui/Expedition-Toolbar-Items/lamp"] = scene_test::solid(12, 12, 0xFFFFFFFF);
    auto lamp = std::make_shared<logic::Item>("lamp", 1, 2, logic::Tags{"t"});
    gui::ShopItemButton shop(&parent, "a lamp", *session, lamp);
    EXPECT_EQ(shop.image_size(), (ostra::lark::Size{20, 10}));
    EXPECT_EQ(shop.normal_image(), images["data/Gui/Items/lamp"]);
    EXPECT_EQ(shop.active_image(), shop.normal_image());
    EXPECT_EQ(shop.disabled_image(), shop.normal_image());
    ASSERT_NE(shop.selected_image(), nullptr);
    EXPECT_EQ(shop.selected_image()->GetWidth(), 28) << "the pressed state glows";
    gui::ExpeditionToolbarButton toolbar(&parent, "", *session, lamp);
    EXPECT_EQ(toolbar.image_size(), (ostra::lark::Size{12, 12}));
    EXPECT_EQ(toolbar.item_id(), "lamp");
    // No picture is registered for the lamp in the active items' folder, so the constructor
    // throws, and the message must name the item, the path and the extensions.
    EXPECT_EQ(failure_of(
                  [&] { gui::ShopItemButton(&parent, "", *session, lamp, gui::ItemPictures::kActiveItems); }),
              "The picture of the item lamp "
              "(data/Gui/Expedition-Active-Items/lamp.{tga,jpg,gif,png,webp,wep,j2k,jp2}) "
              "does not load");
}

TEST_F(ButtonsTest, AToolbarItemDissolvesAlongItsOutline) {
    images["data/fx.png"] = scene_test::solid(4, 8, 0xFFFFFFFF, 2);
    load_skins("<expedition><disappearing-effect path=\"fx.png\" n_rows=\"2\"/></expedition>");
    struct Case {
        int side;
        unsigned effects;
    };
    // A 3 x 3 square's outline is 7 pixels long: one effect per pixel. A 20 x 20 square's is
    // 75: a step of 3.75 gives 20.
    for (const Case& c : {Case{3, 7}, Case{20, 20}}) {
        SCOPED_TRACE(c.side);
        // Pictures are cached by path: one item per case.
        const std::string id = "lamp" + std::to_string(c.side);
        images["data/Gui/Expedition-Toolbar-Items/" + id] = scene_test::solid(c.side, c.side, 0xFFFFFFFF);
        gui::ExpeditionToolbarButton toolbar(&parent, "", *session,
                                             std::make_shared<logic::Item>(id, 1, 2, logic::Tags{"t"}));
        toolbar.start_disappearing();
        EXPECT_EQ(toolbar.effects_count(), c.effects);
        toolbar.update_effects(0.5f);
        EXPECT_EQ(toolbar.effects_count(), c.effects);
        // 0.5 + 0.6 = 1.1 seconds in total, clearly past the one second, so the check does not
        // hang on float rounding at exactly 1.
        toolbar.update_effects(0.6f);
        EXPECT_EQ(toolbar.effects_count(), 0u) << "each effect plays once for a second";
    }
}

}  // namespace
