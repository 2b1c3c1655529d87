// The level screen's flow over a desktop on the sample data, with a screen stack that runs
// pushes and closes at once.
#include "game/desktop/level_screen_flow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/properties/lark_property_manager.h"
#include "game/core/campaign_player.h"
#include "game/core/session.h"
#include "game/desktop/desktop_core.h"
#include "game/logic/game.h"
#include "game/logic/game_action.h"
#include "tests/game/desktop/fixed_places.h"
#include "tests/game/desktop/recording_host.h"
#include "tests/game/desktop/sample_level.h"
#include "tools/varnwick-level/headless_level.h"

namespace ostra::varnwick::gui {
namespace {

// The stack: "level" at the bottom; the top screen's function is kept to be "pressed".
struct Stack : desktop_test::RecordingHost<LevelScreenHost> {
    std::vector<std::string> screens{"level"};
    LevelScreenFlow* flow = nullptr;
    unsigned forgotten = 0;

    bool level_screen_on_top() override { return screens.back() == "level"; }
    bool break_menu_on_top() override { return screens.back() == "break"; }
    void push(const char* name) override {
        if (screens.back() == "level")
            flow->on_deactivate();
        screens.push_back(name);
    }
    void close_top() override {
        screens.pop_back();
        if (!screens.empty() && screens.back() == "level")
            flow->on_activate();
    }
    void forget_item_press() override { ++forgotten; }
};

struct Screen {
    tools::HeadlessLevel runner;
    std::unique_ptr<ostra::lark::LarkPropertyManager> properties;
    desktop_test::FixedPlaces places;
    DesktopView view;
    DesktopCore desktop;
    Stack stack;
    LevelScreenFlow flow;

    Screen()
        : runner(desktop_test::sample_level()),
          properties(desktop_test::level_properties()),
          desktop(runner.session(), view, places, {}, DesktopSettings{}, properties.get()),
          flow(desktop, stack) {
        stack.flow = &flow;
    }
    // The pause counter is exactly 0: one pause stops the game, one resume starts it.
    bool counter_is_zero() {
        if (desktop.is_game_paused())
            return false;
        desktop.pause_game();
        const bool paused = desktop.is_game_paused();
        desktop.resume_game();
        return paused && !desktop.is_game_paused();
    }
    std::shared_ptr<core::CampaignPlayer> campaign() {
        return runner.session().profile()->get_property<core::CampaignPlayer>();
    }
};

TEST(LevelScreenFlow, FirstFramePreparesAndAdvancesNothing) {
    Screen s;
    s.flow.calculate(0.032f);
    EXPECT_TRUE(s.desktop.is_prepared());
    EXPECT_EQ(s.stack.music, 1u);
    EXPECT_EQ(s.desktop.game().game_time(), 0.0f);
    s.flow.calculate(0.032f);
    EXPECT_FLOAT_EQ(s.desktop.game().game_time(), 0.032f);
}

TEST(LevelScreenFlow, PausesAndBreaksEndWithTheCounterAtZero) {
    Screen s;
    s.flow.calculate(0.032f);

    // Two Escapes, one break menu; continue resumes once.
    s.flow.show_game_break();
    s.flow.show_game_break();
    EXPECT_EQ(s.stack.screens, (std::vector<std::string>{"level", "break"}));
    EXPECT_TRUE(s.desktop.is_game_paused());
    EXPECT_EQ(s.stack.forgotten, 1u);
    // Losing the focus under the break menu pushes nothing; getting it back neither.
    s.stack.app_active = false;
    s.flow.calculate(0.032f);
    s.stack.app_active = true;
    s.flow.calculate(0.032f);
    EXPECT_EQ(s.stack.screens.size(), 2u);
    s.stack.break_result(kBreakContinue);
    EXPECT_TRUE(s.counter_is_zero());

    // Options keep the game paused until they close, then it resumes exactly once.
    s.flow.show_game_break();
    s.stack.break_result(kBreakOptions);
    EXPECT_EQ(s.stack.screens, (std::vector<std::string>{"level", "options"}));
    EXPECT_TRUE(s.desktop.is_game_paused());
    s.stack.options_closed();
    EXPECT_EQ(s.stack.screens, (std::vector<std::string>{"level"}));
    EXPECT_TRUE(s.counter_is_zero());

    // The focus lost on top: the pause screen; its resume and the activation resume once.
    s.stack.app_active = false;
    s.flow.calculate(0.032f);
    EXPECT_EQ(s.stack.screens, (std::vector<std::string>{"level", "pause"}));
    EXPECT_TRUE(s.desktop.is_game_paused());
    s.stack.close_top();
    s.stack.resume();
    EXPECT_TRUE(s.counter_is_zero());
}

TEST(LevelScreenFlow, ExitRollsTheDayBackAndCompleteCommitsIt) {
    {
        Screen s;
        s.flow.calculate(0.032f);
        const int money = s.campaign()->money();
        s.runner.session().change_money(500);
        s.flow.show_game_break();
        s.stack.break_result(kBreakExit);
        EXPECT_TRUE(s.stack.screens.empty());
        EXPECT_EQ(s.campaign()->money(), money);
        EXPECT_FALSE(s.runner.session().profile()->in_transaction<core::CampaignPlayer>());
        EXPECT_FALSE(s.desktop.is_prepared());
        EXPECT_TRUE(s.counter_is_zero());
    }
    {
        Screen s;
        s.flow.calculate(0.032f);
        const int money = s.campaign()->money();
        s.runner.session().change_money(500);
        // The mission ends (its state is always complete): the day closes, the message follows.
        s.desktop.game().add_action(logic::make_mission_over(1));
        s.flow.calculate(0.032f);
        EXPECT_EQ(s.stack.screens, (std::vector<std::string>{"level", "mission-complete"}));
        EXPECT_FALSE(s.runner.session().profile()->in_transaction<core::CampaignPlayer>());
        EXPECT_EQ(s.campaign()->money(), money + 500);
        s.stack.message_closed();
        EXPECT_TRUE(s.stack.screens.empty());
        EXPECT_TRUE(s.counter_is_zero());
    }
}

}  // namespace
}  // namespace ostra::varnwick::gui
