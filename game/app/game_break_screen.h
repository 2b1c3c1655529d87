// The break screen ("root/game-break"), the in-game menu, a modal screen that interrupts play:
// continue (1, also Escape), options (2) and exit (0) are reported to its handler, which closes
// it; Enter does nothing. It does not cross-fade.
#pragma once

#include <functional>
#include <memory>

#include "game/app/game_basic_screen.h"
#include "game/desktop/break_button.h"

namespace ostra::lark {
class StringPushButton;
}

namespace ostra::varnwick::gui {

class GameBreakScreen : public BasicModalScreen {
public:
    explicit GameBreakScreen(gui::ScreenSystem& screens);
    ~GameBreakScreen() override;

    void set_on_close(std::function<void(BreakButton)> handler);
    void report(BreakButton button);
    void on_escape() override { report(kBreakContinue); }

    lark::StringPushButton& continue_button() const;
    lark::StringPushButton& options_button() const;
    lark::StringPushButton& exit_button() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

std::shared_ptr<GameBreakScreen> create_game_break_screen(gui::ScreenSystem& screens);

}  // namespace ostra::varnwick::gui
