// Buttons: the hover and press state machine with its sounds and cursor, input masks, hiding and
// disabling, check buttons and string push buttons.
#include "framework/gui/buttons.h"

#include <gtest/gtest.h>

#include "controls_fixture.h"

namespace {

using namespace ostra::lark;
using controls_test::ManagerFixture;

// A button that logs its click, sound names and hover calls.
struct LoggedButton {
    // The handlers capture the log pointer and not this object, so the wrapper may go before the
    // button does. The log has to outlive both.
    explicit LoggedButton(std::vector<std::string>* log, BasicButton* button) : button(button) {
        button->set_dimensions({100, 40});
        // The button puts the name of the event in place of %state%, so a hover asks for
        // "snd/activated".
        button->set_sound("snd/%state%");
        button->set_sound_handler([log](const std::string& name) { log->push_back("sound " + name); });
        button->set_on_click([log] { log->push_back("click"); });
    }
    BasicButton* button;
};

struct ButtonTest : ManagerFixture {
    std::vector<std::string> log;
    // Shared by at() and press(): at() stores the pointer position here, and the next press or
    // release is sent from that position.
    Input input;

    EventHandled send(BasicButton& button, events::Event& event) { return button.handle_event(event); }
    // Sends a move straight to the button, without the manager. With taken_by set, the event
    // arrives already handled by that control, as it would after an earlier control had taken it.
    EventHandled at(BasicButton& button, int x, int y, Control* taken_by = nullptr) {
        input.set_position({x, y});
        PositionEvent event(&input, Point{0, 0});
        if (taken_by)
            event.set_handled_by(taken_by);
        return button.handle_event(event);
    }
    template <class E>
    EventHandled press(BasicButton& button, Control* taken_by = nullptr) {
        E event(&input);
        if (taken_by)
            event.set_handled_by(taken_by);
        return button.handle_event(event);
    }
};

TEST_F(ButtonTest, AClickThroughTheManagerGivesHoverSoundCursorAndClickInOrder) {
    // The host writes its cursor changes into the same log as the sounds and clicks, which is what
    // makes their order checkable.
    host.log = &log;
    BasicButton button;
    LoggedButton logged(&log, &button);
    button.use_own_hand_cursor();
    button.set_position({10, 10});
    manager.AddWidget(button.widget());
    move(20, 20);
    manager.MouseDown(20, 20, 1);
    manager.MouseUp(20, 20, 1);
    move(300, 300);
    // The click comes between the selected and deselected sounds, so a click handler runs before
    // the release is announced. On entry the sound precedes the cursor change, and so it does on
    // leaving.
    EXPECT_EQ(log, (std::vector<std::string>{"sound snd/activated", "cursor 1", "sound snd/selected", "click",
                                             "sound snd/deselected", "sound snd/deactivated", "cursor 0"}));
    manager.RemoveWidget(button.widget());
}

TEST_F(ButtonTest, ReleaseOutsideEndsThePressWithoutAClick) {
    BasicButton button;
    LoggedButton logged(&log, &button);
    at(button, 5, 5);
    EXPECT_TRUE(press<SelectPressEvent>(button).value());
    EXPECT_TRUE(button.is_selected());
    // Leaving with the button held ends the hover but not the press. The log is cleared afterwards
    // so that just the release is judged.
    at(button, 500, 5);
    log.clear();
    EXPECT_TRUE(press<SelectReleaseEvent>(button).value()) << "the release counts as handled";
    EXPECT_EQ(log, std::vector<std::string>{"sound snd/deselected"});
    EXPECT_FALSE(button.is_selected());
}

TEST_F(ButtonTest, TakenEventsEndPressesAndHoverWithoutBeingHandled) {
    BasicButton button, other;
    LoggedButton logged(&log, &button);
    at(button, 5, 5);
    press<SelectPressEvent>(button);
    log.clear();
    // A release that another control took still has to end the press, or the button would stay
    // down. It gives the deselected sound, no click, and is reported as not handled.
    EXPECT_FALSE(press<SelectReleaseEvent>(button, &other).value());
    EXPECT_EQ(log, std::vector<std::string>{"sound snd/deselected"});
    EXPECT_FALSE(button.is_selected());

    EXPECT_TRUE(button.is_active());
    EXPECT_FALSE(at(button, 5, 5, &other).value());
    EXPECT_FALSE(button.is_active()) << "a move another control took makes the button inactive";
    // A press that is already taken can't start a new one.
    EXPECT_FALSE(press<SelectPressEvent>(button, &other).value());
    EXPECT_FALSE(button.is_selected());
}

// The button asks the application for its cursor: once something else has changed it, the next
// move over the button sets the hand again; while it is still the hand, nothing is set.
TEST_F(ButtonTest, TheHandComesBackAfterSomethingElseChangedTheCursor) {
    BasicButton button;
    LoggedButton logged(&log, &button);
    button.use_own_hand_cursor();
    button.set_position({10, 10});
    manager.AddWidget(button.widget());
    move(20, 20);
    EXPECT_EQ(host.GetCursor(), Lark::CURSOR_HAND);
    struct Step {
        int other;  // a cursor set by someone else first (-1: none)
        std::vector<int> set;
    } steps[] = {
        {-1, {}}, {Lark::CURSOR_POINTER, {Lark::CURSOR_HAND}}, {Lark::CURSOR_TEXT, {Lark::CURSOR_HAND}}};
    // Each step moves on by a pixel, so the manager is given a new position and not a repeat of
    // the last one.
    int x = 21;
    for (const Step& s : steps) {
        if (s.other >= 0)
            host.SetCursor(s.other);
        // The host records the foreign change as well; clearing after it leaves just what the
        // button sets. The first step expects nothing, since the hand is still in place.
        host.cursors.clear();
        move(x++, 20);
        EXPECT_EQ(host.cursors, s.set) << s.other;
        EXPECT_EQ(host.GetCursor(), Lark::CURSOR_HAND);
    }
    manager.RemoveWidget(button.widget());
}

TEST_F(ButtonTest, TransparentMaskPixelsAreOutside) {
    BasicButton button;
    LoggedButton logged(&log, &button);
    auto mask = controls_test::filled_image(100, 40, 0xFF000000u);
    // Pixels lie row by row, 100 to a row, so this clears (5, 5) alone. One pixel to the right,
    // (6, 5) stays opaque and activates the button at the end of the test.
    mask->GetBits()[5 * 100 + 5] = 0;
    mask->BitsChanged();
    button.set_input_mask(mask);
    button.set_position({0, 0});
    manager.AddWidget(button.widget());
    host.cursors.clear();
    move(5, 5);
    manager.MouseDown(5, 5, 1);
    manager.MouseUp(5, 5, 1);
    EXPECT_FALSE(button.is_active());
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(std::find(host.cursors.begin(), host.cursors.end(), 1) == host.cursors.end());
    move(6, 5);
    EXPECT_TRUE(button.is_active());
    manager.RemoveWidget(button.widget());
}

// The three parts differ in what survives. Hiding a hovered button drops hover and press without a
// sound. Hiding one that is pressed but no longer hovered keeps the press. Disabling ends the
// hover with its sound and also keeps the press.
TEST_F(ButtonTest, HidingAndDisabling) {
    BasicButton button;
    LoggedButton logged(&log, &button);
    at(button, 5, 5);
    press<SelectPressEvent>(button);
    log.clear();
    button.hide();
    EXPECT_FALSE(button.is_active());
    EXPECT_FALSE(button.is_selected());
    EXPECT_TRUE(log.empty()) << "hiding is silent";

    BasicButton pressed;
    LoggedButton logged2(&log, &pressed);
    at(pressed, 5, 5);
    press<SelectPressEvent>(pressed);
    at(pressed, 500, 5);
    pressed.hide();
    EXPECT_TRUE(pressed.is_selected()) << "hidden while pressed but not hovered";

    BasicButton hovered;
    LoggedButton logged3(&log, &hovered);
    at(hovered, 5, 5);
    press<SelectPressEvent>(hovered);
    log.clear();
    hovered.disable();
    EXPECT_FALSE(hovered.is_active());
    EXPECT_TRUE(hovered.is_selected());
    EXPECT_EQ(log, std::vector<std::string>{"sound snd/deactivated"});
    // Disabled outranks selected: the press is still on, yet the state is kDisabled.
    EXPECT_EQ(hovered.get_state(), BasicButton::kDisabled);
    EXPECT_EQ(BasicButton::state_name(hovered.get_state()), "disabled");
    // A number that is no state gives an empty name instead of an error.
    EXPECT_EQ(BasicButton::state_name(7), "");
}

// The click handler runs before the value flips, so code in it that needs the new value has to use
// the checked handler instead.
TEST_F(ButtonTest, CheckButtonClickSeesTheOldValueAndTheCheckedHandlerTheNew) {
    ImageCheckButton check(nullptr, "");
    check.set_dimensions({20, 20});
    std::vector<std::string> seen;
    check.set_on_click([&] { seen.push_back(std::string("click ") + (check.is_checked() ? "on" : "off")); });
    check.set_on_checked_changed(
        [&](bool on) { seen.push_back(std::string("checked ") + (on ? "on" : "off")); });
    at(check, 5, 5);
    press<SelectPressEvent>(check);
    press<SelectReleaseEvent>(check);
    EXPECT_EQ(seen, (std::vector<std::string>{"click off", "checked on"}));
    EXPECT_TRUE(check.is_checked());
}

// A press whose release went elsewhere (a hint that closed on it): the next click is a click,
// once, for push and check buttons alike.
TEST_F(ButtonTest, AClickAfterAPressWithoutReleaseClicksOnce) {
    ImagePushButton push;
    ImageCheckButton check(nullptr, "");
    for (BasicButton* button : {static_cast<BasicButton*>(&push), static_cast<BasicButton*>(&check)}) {
        button->set_dimensions({20, 20});
        int clicks = 0;
        button->set_on_click([&] { ++clicks; });
        at(*button, 5, 5);
        press<SelectPressEvent>(*button);
        // The second press finds the button still selected. It must not count as a click of its
        // own, so one release gives one click.
        press<SelectPressEvent>(*button);
        press<SelectReleaseEvent>(*button);
        EXPECT_EQ(clicks, 1);
        EXPECT_FALSE(button->is_selected());
    }
    // Two toggles would cancel out and leave the button unchecked, so this tells one from two.
    EXPECT_TRUE(check.is_checked()) << "one click toggles once";
}

TEST_F(ButtonTest, AClickHandlerMayDestroyItsButton) {
    auto button = std::make_unique<ImagePushButton>();
    button->set_dimensions({50, 50});
    bool clicked = false;
    // The button dies inside its own release handling, so once the handler returns that code may
    // not touch the button's members again.
    button->set_on_click([&] {
        clicked = true;
        button.reset();
    });
    manager.AddWidget(button->widget());
    click(10, 10);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(button, nullptr);
    // The button was not removed from the manager by hand; this move would reach a stale widget if
    // its destruction had left one registered.
    move(20, 20);
}

TEST_F(ButtonTest, HoverAndSoundHandlersMayDestroyTheirButton) {
    // The hover handler is tried on push, check and string buttons, as each type may do work of
    // its own after the hover call, when the object is already gone.
    for (int kind = 0; kind < 3; ++kind) {
        std::unique_ptr<BasicButton> button;
        if (kind == 0)
            button = std::make_unique<ImagePushButton>();
        else if (kind == 1)
            button = std::make_unique<ImageCheckButton>(nullptr, "");
        else
            button = std::make_unique<StringPushButton>(nullptr);
        button->set_dimensions({50, 50});
        button->set_on_hover([&](bool) { button.reset(); });
        at(*button, 5, 5);
        EXPECT_EQ(button, nullptr) << kind;
    }
    auto button = std::make_unique<ImagePushButton>();
    button->set_dimensions({50, 50});
    button->set_sound_handler([&](const std::string&) { button.reset(); });
    // No sound name was set, yet entering the button still calls the sound handler.
    at(*button, 5, 5);
    EXPECT_EQ(button, nullptr);
}

TEST_F(ButtonTest, StringPushButtonRendersItsLabelPerState) {
    StringPushButton button(nullptr);
    button.set_font(controls_test::make_font());
    EXPECT_EQ(button.get_dimensions().width, 0) << "an empty label gives zero-width images";
    button.set_label(L"Play");
    // The size comes from the rendered text: four letters give 40 x 12, so 10 pixels a letter in
    // this font.
    EXPECT_EQ(button.get_dimensions().width, 40);
    EXPECT_EQ(button.get_dimensions().height, 12);
    EXPECT_EQ(button.drawn_image(), button.state_image(BasicButton::kNormal));
    at(button, 5, 5);
    // The images are compared by pointer: each state has its own rendered image, and drawing picks
    // the one for the current state.
    EXPECT_EQ(button.drawn_image(), button.state_image(BasicButton::kActive));
    press<SelectPressEvent>(button);
    EXPECT_EQ(button.drawn_image(), button.state_image(BasicButton::kSelected));
}

}  // namespace
