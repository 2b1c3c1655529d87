/*
 * Builds the in-game menu from three skin-styled text buttons and turns a click on each into a
 * call of report(), which passes that button's value to the handler given to set_on_close(). The
 * screen does nothing else with the choice: closing it is left to the handler.
 */
#include "game/app/game_break_screen.h"

#include "framework/gui/buttons.h"
#include "framework/gui/skin.h"

namespace ostra::varnwick::gui {

struct GameBreakScreen::Impl {
    std::function<void(BreakButton)> handler;
    std::unique_ptr<lark::StringPushButton> continue_button;
    std::unique_ptr<lark::StringPushButton> options_button;
    std::unique_ptr<lark::StringPushButton> exit_button;
};

GameBreakScreen::GameBreakScreen(gui::ScreenSystem& screens)
    : BasicModalScreen(screens, "root/game-break"), impl_(new Impl) {
    const std::string root = "root/game-break";
    impl_->continue_button =
        std::make_unique<lark::StringPushButton>(&control(), root + "/continue", kMenuButtonStyle);
    impl_->options_button =
        std::make_unique<lark::StringPushButton>(&control(), root + "/options", kMenuButtonStyle);
    impl_->exit_button =
        std::make_unique<lark::StringPushButton>(&control(), root + "/exit", kMenuButtonStyle);
    // Has to come before the push, since the snapshot is taken when the push is requested; with it
    // off the capture returns at once and no picture is drawn over the menu.
    set_keep_background(false);
    impl_->continue_button->set_on_click([this] { report(kBreakContinue); });
    impl_->options_button->set_on_click([this] { report(kBreakOptions); });
    impl_->exit_button->set_on_click([this] { report(kBreakExit); });
}

GameBreakScreen::~GameBreakScreen() = default;

void GameBreakScreen::set_on_close(std::function<void(BreakButton)> handler) {
    impl_->handler = std::move(handler);
}

void GameBreakScreen::report(BreakButton button) {
    // Calls a copy, so the callable stays alive even if the handler replaces itself through
    // set_on_close() or releases this screen.
    if (auto handler = impl_->handler)
        handler(button);
}

lark::StringPushButton& GameBreakScreen::continue_button() const {
    return *impl_->continue_button;
}

lark::StringPushButton& GameBreakScreen::options_button() const {
    return *impl_->options_button;
}

lark::StringPushButton& GameBreakScreen::exit_button() const {
    return *impl_->exit_button;
}

std::shared_ptr<GameBreakScreen> create_game_break_screen(gui::ScreenSystem& screens) {
    return std::make_shared<GameBreakScreen>(screens);
}

}  // namespace ostra::varnwick::gui
