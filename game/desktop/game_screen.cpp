/*
 * Joins one desktop and one flow to a screen. The constructor hangs the desktop under the screen's
 * root control, wraps the host, and gives the flow the desktop's core together with that wrapper.
 * Activation, deactivation and update steps run the base class first and then the flow, while the
 * desktop's break and pause requests travel back to the flow through two handlers.
 */
#include "game/desktop/game_screen.h"

#include "framework/gui/control.h"
#include "framework/screens/lark_screen_system.h"

namespace ostra::varnwick::gui {

// The cast gives null both for an unattached screen and for a screen system of another type; the
// step then lasts 0 seconds.
float GameScreenHost::step_seconds(const ostra::lark::BasicScreen& screen) {
    const auto* system = dynamic_cast<const ostra::lark::ScreenSystem*>(screen.screen_system());
    return system ? system->step_seconds() : 0.0f;
}

namespace {

// The level screen's host as the flow sees it: the items ranger's press is the desktop's.
class FlowHost final : public LevelScreenHost {
public:
    FlowHost(GameScreenHost& host, std::function<void()> forget_press)
        : host_(host), forget_press_(std::move(forget_press)) {}
    bool is_app_active() override { return host_.is_app_active(); }
    bool level_screen_on_top() override { return host_.level_screen_on_top(); }
    bool break_menu_on_top() override { return host_.break_menu_on_top(); }
    void push_pause_screen(std::function<void()> on_resume) override {
        host_.push_pause_screen(std::move(on_resume));
    }
    void push_break_menu(std::function<void(BreakButton)> on_result) override {
        host_.push_break_menu(std::move(on_result));
    }
    void push_options(std::function<void()> on_closed) override { host_.push_options(std::move(on_closed)); }
    void push_mission_complete(std::function<void()> on_closed) override {
        host_.push_mission_complete(std::move(on_closed));
    }
    void close_top() override { host_.close_top(); }
    void play_next_music() override { host_.play_next_music(); }
    // The one call that is more than a forward: the desktop drops its press before the real host
    // is told.
    void forget_item_press() override {
        forget_press_();
        host_.forget_item_press();
    }

private:
    GameScreenHost& host_;
    std::function<void()> forget_press_;
};

}  // namespace

// Members are destroyed in reverse order, so keep the flow last: it refers to the desktop's core
// and to flow_host, and its destructor still calls into the core.
struct GameScreen::Impl {
    GameScreenHost& host;
    std::unique_ptr<GameDesktop> desktop;
    std::unique_ptr<FlowHost> flow_host;
    std::unique_ptr<LevelScreenFlow> flow;
};

GameScreen::GameScreen(GameScreenHost& host, GameDesktopSetup setup)
    : lark::BasicScreen("root/game"), impl_(std::make_unique<Impl>(Impl{host, nullptr, nullptr, nullptr})) {
    impl_->desktop = std::make_unique<GameDesktop>(&control(), host.session(), std::move(setup));
    impl_->desktop->set_position({0, 0});
    impl_->desktop->set_dimensions(control().get_dimensions());
    // The desktop is looked up when the lambda runs, so impl_ must still hold one whenever the
    // flow can report a deactivation.
    impl_->flow_host = std::make_unique<FlowHost>(host, [this] { impl_->desktop->reset_press(); });
    impl_->flow = std::make_unique<LevelScreenFlow>(impl_->desktop->core(), *impl_->flow_host);
    // The handlers capture the heap object behind this reference, not the local name, so they stay
    // valid after the constructor returns but not if impl_->flow is replaced.
    LevelScreenFlow& flow = *impl_->flow;
    impl_->desktop->set_on_break([&flow] { flow.show_game_break(); });
    impl_->desktop->set_on_pause([&flow] { flow.show_pause_screen(); });
}

GameScreen::~GameScreen() {
    // The flow unhooks itself from the desktop first, then the desktop goes, then the base.
    impl_->flow.reset();
    impl_->desktop.reset();
    impl_.reset();
}

void GameScreen::on_activate() {
    lark::BasicScreen::on_activate();
    impl_->flow->on_activate();
}

void GameScreen::on_deactivate() {
    lark::BasicScreen::on_deactivate();
    impl_->flow->on_deactivate();
}

void GameScreen::layout() {
    lark::BasicScreen::layout();
    impl_->desktop->set_position({0, 0});
    impl_->desktop->set_dimensions(control().get_dimensions());
}

void GameScreen::calculate() {
    lark::BasicScreen::calculate();
    // The size is compared on each step as well as in layout(), so a change of the root control
    // that came without a layout still reaches the desktop before the flow runs.
    if (impl_->desktop->get_dimensions() != control().get_dimensions())
        impl_->desktop->set_dimensions(control().get_dimensions());
    impl_->flow->calculate(impl_->host.step_seconds(*this));
    // Marked dirty on every step, paused or not, without asking whether anything moved.
    impl_->desktop->mark_dirty();
}

GameDesktop& GameScreen::desktop() {
    return *impl_->desktop;
}

LevelScreenFlow& GameScreen::flow() {
    return *impl_->flow;
}

std::shared_ptr<GameScreen> create_game_screen(GameScreenHost& host, GameDesktopSetup setup) {
    return std::make_shared<GameScreen>(host, std::move(setup));
}

}  // namespace ostra::varnwick::gui
