// Input events: which events a user action gives, the input state they read, the answers and
// the handler word.
#include "framework/gui/events.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "framework/gui/control.h"

namespace {

using namespace ostra::lark;

// Turns an event into a short text, so that a test can compare a whole sequence of events with a
// vector of strings. A wheel event carries its delta in the text, which makes the comparison cover
// the amount too. A type outside the chain gives "?", so an unexpected event shows up as a
// mismatch instead of being dropped.
std::string kind(const events::Event& e) {
    if (dynamic_cast<const SelectPressEvent*>(&e))
        return "SelectPress";
    if (dynamic_cast<const SelectReleaseEvent*>(&e))
        return "SelectRelease";
    if (dynamic_cast<const OpenEventA*>(&e))
        return "Open";
    if (dynamic_cast<const ContextPressEvent*>(&e))
        return "ContextPress";
    if (dynamic_cast<const ContextReleaseEvent*>(&e))
        return "ContextRelease";
    if (dynamic_cast<const ContextOpenEvent*>(&e))
        return "ContextOpen";
    if (dynamic_cast<const MiddlePressEvent*>(&e))
        return "MiddlePress";
    if (dynamic_cast<const MiddleReleaseEvent*>(&e))
        return "MiddleRelease";
    if (auto* w = dynamic_cast<const WheelEvent*>(&e))
        return "Wheel " + std::to_string(w->delta());
    return "?";
}

TEST(EventBuilderTest, ClicksGiveTheirEventsInOrder) {
    // Press code 2 gives two events, "SelectPress" and then "Open", and -2 does the same for the
    // context pair. A release with -2 gives nothing, which is why the second row ends at
    // "ContextOpen". Codes 7 and 0 give no events.
    struct Case {
        std::vector<std::pair<bool, int>> calls;  // (press?, click code)
        std::vector<std::string> expected;
    } cases[] = {
        // A double click is a press as well: the window's release after it is a plain one.
        {{{true, 1}, {false, 1}, {true, 2}, {false, 1}},
         {"SelectPress", "SelectRelease", "SelectPress", "Open", "SelectRelease"}},
        {{{true, -1}, {false, -1}, {true, -2}, {false, -2}},
         {"ContextPress", "ContextRelease", "ContextPress", "ContextOpen"}},
        {{{true, 3}, {false, 3}}, {"MiddlePress", "MiddleRelease"}},
        {{{true, 7}, {false, 0}}, {}},
    };
    for (const Case& c : cases) {
        // Input and builder are made anew for each row, so no button state carries over from the
        // row before.
        Input input;
        EventBuilder builder(&input);
        std::vector<std::string> seen;
        auto sink = [&](events::Event& e) { seen.push_back(kind(e)); };
        for (auto [press, code] : c.calls) {
            if (press)
                builder.mouse_pressed(code, sink);
            else
                builder.mouse_released(code, sink);
        }
        EXPECT_EQ(seen, c.expected);
    }
}

TEST(EventBuilderTest, WheelNotchesAreScaledBy120) {
    Input input;
    EventBuilder builder(&input);
    std::vector<std::string> seen;
    auto sink = [&](events::Event& e) { seen.push_back(kind(e)); };
    // One call gives one event whatever the count: two notches arrive as a single 240, not as 120
    // twice.
    builder.wheel(-1, sink);
    builder.wheel(2, sink);
    EXPECT_EQ(seen, (std::vector<std::string>{"Wheel -120", "Wheel 240"}));
}

TEST(EventBuilderTest, MovesAndKeysUpdateTheInputAroundDelivery) {
    Input input;
    EventBuilder builder(&input);
    std::vector<Point> deltas, positions;
    auto on_move = [&](events::Event& e) {
        auto& move = dynamic_cast<PositionEvent&>(e);
        deltas.push_back(move.delta());
        positions.push_back(move.position());
    };
    builder.mouse_moved(10, 20, on_move);
    // A move to the same point still delivers an event, with a delta of zero. The first delta of
    // (10, 20) is counted from (0, 0), where a new Input starts.
    builder.mouse_moved(10, 20, on_move);
    ASSERT_EQ(deltas.size(), 2u);
    EXPECT_EQ(deltas[0].x, 10);
    EXPECT_EQ(deltas[0].y, 20);
    EXPECT_EQ(deltas[1].x, 0);
    EXPECT_EQ(deltas[1].y, 0);
    EXPECT_EQ(positions[0].x, 10) << "the position is already the new one";

    // Starts as true so that the check after the call fails if the sink is not run. A key is
    // marked down only after its press is delivered, so the handler still reads it as up.
    bool down_during = true;
    builder.key_pressed(16, [&](events::Event& e) {
        auto& key = dynamic_cast<KeyPressEvent&>(e);
        down_during = key.is_key_down(16);
        EXPECT_EQ(key.key_code(), 16);
        EXPECT_TRUE(key.is_pressed());
    });
    EXPECT_FALSE(down_during);
    EXPECT_TRUE(input.is_key_down(16));
    builder.character('a', [&](events::Event& e) {
        auto& c = dynamic_cast<CharEvent&>(e);
        EXPECT_EQ(c.character(), 'a');
        // Key 16 is still held from the press above, and it is the key behind the first field of
        // the mask.
        EXPECT_EQ(c.flag_byte(), 1);
        EXPECT_TRUE(c.any_modifier_down());
        EXPECT_TRUE(c.modifiers_down(ModifierMask{1, 0, 0, 0}));
        EXPECT_FALSE(c.modifiers_down(ModifierMask{0, 1, 1, 1}));
        // An empty mask answers false, even while a modifier is held.
        EXPECT_FALSE(c.modifiers_down(ModifierMask::none()));
    });
    // The release mirrors the press: the handler still sees the key down, and the input changes
    // after delivery.
    builder.key_released(
        16, [&](events::Event& e) { EXPECT_TRUE(dynamic_cast<KeyReleaseEvent&>(e).is_key_down(16)); });
    EXPECT_FALSE(input.is_key_down(16));
    // Changes the state without delivering an event. Key 16 is up again by now, so the answer
    // rests on key 92 alone, which belongs to the fourth field.
    input.set_key(92, 1);
    KeyPressEvent windows(&input, 65);
    EXPECT_TRUE(windows.modifiers_down(ModifierMask{0, 0, 0, 1}));
}

TEST(EventDeliveryTest, EveryWantingControlGetsTheEventAndTheFirstHandlerIsRecorded) {
    Control a, b, c;
    std::vector<std::string> order;
    // Neither null nor one of the controls, so a handler of b that does not run can be told from
    // one that sees no earlier handler.
    Control* seen_by_b = reinterpret_cast<Control*>(1);
    a.set_interest_hook([](const events::Event&, Control*) { return EventInterest(true); });
    a.set_handle_hook([&](const events::Event&, Control*) {
        order.push_back("a");
        return EventHandled(true);
    });
    b.set_interest_hook([](const events::Event&, Control*) { return EventInterest(true); });
    b.set_handle_hook([&](const events::Event& e, Control*) {
        order.push_back("b");
        seen_by_b = e.handled_by();
        return EventHandled(true);
    });
    // c does not want it (default answer).
    Input input;
    SelectPressEvent event(&input);
    // Delivery does not stop at the first control that handles the event: b is called too and
    // already finds a recorded. Its own answer of true does not replace a.
    EXPECT_EQ(deliver_event(event, {&a, &b, &c}), &a);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(seen_by_b, &a);

    // Answers convert both ways; copies keep the handler.
    EventHandled handled(EventInterest(true));
    EXPECT_TRUE(handled.value());
    EXPECT_FALSE(EventInterest().value());
    SelectPressEvent copy(event);
    EXPECT_EQ(copy.handled_by(), &a);
}

}  // namespace
