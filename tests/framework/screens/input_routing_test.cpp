// Input from the widget manager reaching the screens' controls as events: the click-code table,
// the two-phase order, liveness, drops while screens change, Escape and Enter, and tooltips.
#include <memory>
#include <typeinfo>

#include "framework/gui/tooltip.h"
#include "framework/screens/screen_control.h"
#include "tests/framework/screens/screens_fixture.h"

namespace {

using namespace screens_test;
using namespace ostra::lark;

// Names the kinds of the events it receives.
class KindControl : public Control {
public:
    explicit KindControl(Log& log) : log(log) {}
    EventInterest wants_event(const events::Event&) override { return true; }
    EventHandled handle_event(const events::Event& event) override {
        if (auto* wheel = dynamic_cast<const WheelEvent*>(&event))
            log.push_back("wheel " + std::to_string(wheel->delta()));
        else if (auto* move = dynamic_cast<const PositionEvent*>(&event))
            log.push_back("move " + std::to_string(move->delta().x) + "," + std::to_string(move->delta().y));
        else if (auto* key = dynamic_cast<const KeyPressEvent*>(&event))
            log.push_back("key " + std::to_string(key->key_code()) +
                          (key->is_key_down(key->key_code()) ? " down" : ""));
        else if (dynamic_cast<const SelectPressEvent*>(&event))
            log.push_back("select");
        else if (dynamic_cast<const SelectReleaseEvent*>(&event))
            log.push_back("select-release");
        else if (dynamic_cast<const OpenEventA*>(&event))
            log.push_back("open");
        else if (dynamic_cast<const ContextPressEvent*>(&event))
            log.push_back("context");
        else if (dynamic_cast<const ContextOpenEvent*>(&event))
            log.push_back("context-open");
        else if (dynamic_cast<const MiddlePressEvent*>(&event))
            log.push_back("middle");
        else if (auto* c = dynamic_cast<const CharEvent*>(&event))
            log.push_back(std::string("char ") + c->character());
        else
            log.push_back("other");
        return false;
    }
    Log& log;
};

struct InputRoutingTest : ScreensTest {
    std::shared_ptr<LoggingScreen> shown(const char* name, bool modal = false) {
        auto s = screen(name);
        if (modal)
            screens.push_modal(s);
        else
            screens.push(s);
        screens.calculate();
        take();
        return s;
    }
};

TEST_F(InputRoutingTest, ClickCodesWheelKeysAndCharactersBecomeTheirEvents) {
    auto s = shown("S");
    Log kinds;
    auto* control = new KindControl(kinds);
    s->control().add_child(control);
    struct Case {
        std::function<void()> input;
        Log events;
    };
    const Case cases[] = {
        {[&] { manager.MouseDown(10, 10, 1); }, {"select"}},
        {[&] { manager.MouseDown(10, 10, 2); }, {"select", "open"}},  // a second press is a press too
        {[&] { manager.MouseDown(10, 10, -1); }, {"context"}},
        {[&] { manager.MouseDown(10, 10, -2); }, {"context", "context-open"}},
        {[&] { manager.MouseDown(10, 10, 3); }, {"middle"}},
        {[&] { manager.MouseUp(10, 10, 1); }, {"select-release"}},
        {[&] { manager.MouseUp(10, 10, 2); }, {}},
        {[&] { manager.MouseWheel(1); }, {"wheel 120"}},
        {[&] { manager.MouseMove(15, 12), manager.MouseMove(20, 10); }, {"move 5,2", "move 5,-2"}},
        {[&] { manager.KeyDown(65); }, {"key 65"}},  // still up while it is delivered
        {[&] { manager.KeyChar(L'x'); }, {"char x"}},
    };
    manager.MouseMove(10, 10);
    for (const Case& c : cases) {
        kinds.clear();
        c.input();
        EXPECT_EQ(kinds, c.events);
    }
    EXPECT_TRUE(screens.input().is_key_down(65));
    delete control;
}

TEST_F(InputRoutingTest, EveryInterestedControlIsOfferedTheEventChildrenFirst) {
    auto s = shown("S");
    LoggingControl parent("parent", log, true, false);
    LoggingControl child("child", log, true, true);
    LoggingControl bored("bored", log, false, true);
    LoggingControl upper("upper", log, true, false);
    s->control().add_child(&parent);
    parent.add_child(&child);
    s->control().add_child(&bored);
    s->control().add_child(&upper);
    manager.MouseDown(5, 5, 1);
    // The child handled it: the parent still gets it, the background click does not happen.
    EXPECT_EQ(take(), (Log{"upper", "child", "parent(after child)"}));

    child.set_visible(false);  // an invisible control is skipped with its subtree
    parent.disable();
    manager.MouseDown(5, 5, 1);
    EXPECT_EQ(take(), (Log{"upper", "S.background"}));
}

TEST_F(InputRoutingTest, ControlDestroyedByAnEarlierHandlerIsSkipped) {
    auto s = shown("S");
    auto* victim = new LoggingControl("victim", log);
    LoggingControl killer("killer", log, true, true);
    s->control().add_child(victim);
    s->control().add_child(&killer);  // above the victim: offered first
    killer.on_handle = [&] { delete victim; };
    manager.MouseDown(5, 5, 1);
    EXPECT_EQ(take(), (Log{"killer"}));  // the handled press does not reach the background either
}

TEST_F(InputRoutingTest, EventsAreDroppedWhileAScreenRequestIsQueued) {
    auto s = shown("S");
    LoggingControl control("control", log);
    s->control().add_child(&control);
    screens.push(screen("T"));
    manager.MouseDown(5, 5, 1);
    manager.KeyDown(27);
    EXPECT_TRUE(take().empty());
    screens.calculate();
}

TEST_F(InputRoutingTest, EscapeAndEnterReachTheScreenOnlyWhenUnhandled) {
    auto s = shown("S");
    LoggingControl taker("taker", log, true, true);
    s->control().add_child(&taker);
    manager.KeyDown(27);
    manager.KeyUp(27);
    EXPECT_EQ(take(), (Log{"taker", "taker"}));
    taker.handles = false;
    manager.KeyDown(27);
    manager.KeyDown(13);
    EXPECT_EQ(take(), (Log{"taker", "S.escape", "taker", "S.enter"}));

    // Under a modal screen the lower screen gets nothing of it.
    auto dialog = shown("D", true);
    manager.KeyDown(27);
    EXPECT_EQ(take(), (Log{"D.escape", "taker"}));
}

// A modal screen whose root lets the mouse through (a hint over the level lets the player act
// there): the click reaches the screen shown beneath it and is handled there. A button of a
// screen that the one beneath covers (not shown) sees it handled already and does nothing.
TEST_F(InputRoutingTest, AClickLetThroughAModalScreenIsHandledByTheScreenShownBeneathIt) {
    // Takes what nobody before it handled, as a button does.
    struct Button : Control {
        Button(std::string name, Log& log) : name(std::move(name)), log(log) {}
        EventInterest wants_event(const events::Event&) override { return true; }
        EventHandled handle_event(const events::Event& event) override {
            if (event.handled_by())
                return false;
            log.push_back(name);
            return true;
        }
        std::string name;
        Log& log;
    };
    auto hidden = shown("H");
    Button covered("covered", log);
    hidden->control().add_child(&covered);
    auto level = shown("L");
    LoggingControl spot("spot", log);
    level->control().add_child(&spot);
    auto hint = std::make_shared<ostra::lark::BasicScreen>("", new Control());
    hint->control().set_dimensions({800, 600});
    screens.push_modal(hint);
    screens.calculate();
    take();
    ASSERT_FALSE(hidden->is_visible());
    manager.MouseDown(5, 5, 1);
    manager.MouseUp(5, 5, 1);
    EXPECT_EQ(take(), (Log{"spot", "spot"}));
    screens.clear();
}

TEST_F(InputRoutingTest, TooltipsArePlacedOnTheApplication) {
    struct Case {
        int x, y;
        Point placed;
    };
    const Case cases[] = {{20, 300, {0, 262}}, {790, 300, {700, 262}}, {400, 10, {350, 0}}};
    for (const Case& c : cases) {
        auto tip = boost::shared_ptr<Tooltip>(new Tooltip("", kLangPropertyManagerId));
        tip->set_dimensions(Size{100, 40});
        screens.show_tooltip(tip, c.x, c.y);
        EXPECT_EQ(tip->get_position(), c.placed) << c.x;
        EXPECT_EQ(manager.mPopupWidget, tip->widget());
        EXPECT_EQ(screens.current_tooltip(), tip.get());
        manager.RemovePopup();
    }
}

// A control that shows a tooltip of its own.
class TipControl : public Control {
public:
    TipControl() : tip(new Tooltip("", kLangPropertyManagerId)) { tip->set_dimensions(Size{50, 20}); }
    boost::shared_ptr<Tooltip> get_tooltip() override { return tip; }
    boost::shared_ptr<Tooltip> tip;
};

TEST_F(InputRoutingTest, HoverShowsTheTooltipOfTheTopmostScreenOnly) {
    auto lower = shown("L");
    TipControl lower_control;
    lower_control.set_position(Point{0, 0});
    lower_control.set_dimensions(Size{100, 100});
    lower->control().add_child(&lower_control);
    manager.MouseHover(50, 50);
    EXPECT_EQ(screens.current_tooltip(), lower_control.tip.get());

    // The cursor moving onto the tooltip closes it.
    const Point at = lower_control.tip->get_absolute_position();
    manager.MouseMove(at.x + 1, at.y + 1);
    EXPECT_EQ(screens.current_tooltip(), nullptr);
    EXPECT_EQ(manager.mPopupWidget, nullptr);

    auto dialog = shown("D", true);
    dialog->control().set_dimensions(Size{400, 300});
    TipControl upper_control;
    upper_control.set_position(Point{0, 0});
    upper_control.set_dimensions(Size{10, 10});
    dialog->control().add_child(&upper_control);
    manager.MouseHover(50, 50);  // the lower screen's control is not covered, yet shows nothing
    EXPECT_EQ(screens.current_tooltip(), nullptr);
    const Point corner = dialog->control().get_absolute_position();
    manager.MouseHover(corner.x + 5, corner.y + 5);
    EXPECT_EQ(screens.current_tooltip(), upper_control.tip.get());
    EXPECT_GT(host.rearms, 0);
}

}  // namespace
