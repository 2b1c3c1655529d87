// The change-screen effect's state machine, driven step by step as an installed effect would be
// (the suspended screen system itself runs neither the held commands nor the effect's update).
#include "framework/screens/screen_effects.h"

#include "tests/framework/screens/screens_fixture.h"

namespace {

using namespace screens_test;
using ostra::lark::ChangeScreenEffect;

struct ChangeEffectTest : ScreensTest {
    std::shared_ptr<LoggingScreen> first;
    std::shared_ptr<ChangeScreenEffect> effect;

    void SetUp() override {
        ScreensTest::SetUp();
        first = screen("A");
        screens.push(first);
        screens.calculate();
        effect = std::make_shared<ChangeScreenEffect>(&screens, "missing.a3d");  // play time 0
        screens.set_change_effect(effect);
        take();
    }
    void TearDown() override {
        screens.set_change_effect(nullptr);
        effect.reset();
        ScreensTest::TearDown();
    }
    // One update step of an installed effect: the held commands run while it allows them.
    void step() {
        if (effect->may_process())
            screens.process_commands();
        effect->update(0.032f);
    }
};

TEST_F(ChangeEffectTest, FullChangeGoesThroughTheFourStates) {
    int callbacks = 0;
    effect->set_before_complete_callback([&] { ++callbacks; });
    auto second = screen("B");
    screens.push(second);
    EXPECT_TRUE(effect->is_change_pending());
    EXPECT_FALSE(effect->may_process());  // the push waits for the effect

    std::vector<int> states;
    for (int i = 0; i < 6 && (states.empty() || effect->is_running()); ++i) {
        step();
        states.push_back(effect->state());
    }
    EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(screens.top_screen(), second);
    EXPECT_FALSE(screens.is_suspended());
    EXPECT_TRUE(second->is_active());
}

TEST_F(ChangeEffectTest, ProgressAndPlacementWhileRunning) {
    auto second = screen("B");
    screens.push(second);
    step();  // covering; an animation of play time 0 reads as complete
    EXPECT_FLOAT_EQ(effect->progress(), 1.0f);
    EXPECT_EQ(effect->control().parent(), &first->control());
    step();  // commands still held: changing
    EXPECT_EQ(effect->state(), ChangeScreenEffect::changing);
    step();  // the push ran: uncovering over the new screen
    EXPECT_EQ(effect->state(), ChangeScreenEffect::uncovering);
    EXPECT_EQ(effect->control().parent(), &second->control());
    step();
    EXPECT_EQ(effect->state(), ChangeScreenEffect::idle);
    EXPECT_FLOAT_EQ(effect->progress(), 0.0f);
    EXPECT_EQ(effect->control().parent(), nullptr);
}

TEST_F(ChangeEffectTest, ChangesThatNeverStartTheEffect) {
    struct Case {
        const char* what;
        std::function<void()> queue;
    };
    const Case cases[] = {
        {"a modal push", [&] { screens.push_modal(screen("M")); }},
        {"a change that empties the stack", [&] { screens.close_top(); }},
    };
    for (const Case& c : cases) {
        c.queue();
        EXPECT_TRUE(effect->may_process()) << c.what;
        step();
        EXPECT_EQ(effect->state(), ChangeScreenEffect::idle) << c.what;
        EXPECT_TRUE(screens.nothing_pending()) << c.what;
    }
}

TEST_F(ChangeEffectTest, DisabledEffectLetsCommandsRunAndDrawsNothing) {
    effect->set_enabled(false);
    screens.push(screen("B"));
    EXPECT_FALSE(effect->is_change_pending());
    EXPECT_TRUE(effect->may_process());
    step();
    EXPECT_EQ(effect->state(), ChangeScreenEffect::idle);
    EXPECT_TRUE(screens.nothing_pending());
}

TEST_F(ChangeEffectTest, WithoutTheFirstHalfTheChangeStartsAtOnceAndTheFlagComesBack) {
    effect->set_animate_first_half(false, true);
    screens.push(screen("B"));
    step();
    EXPECT_EQ(effect->state(), ChangeScreenEffect::changing);
    step();
    step();
    EXPECT_EQ(effect->state(), ChangeScreenEffect::idle);

    screens.push(screen("C"));  // the next run animates its first half again
    step();
    EXPECT_EQ(effect->state(), ChangeScreenEffect::covering);
}

}  // namespace
