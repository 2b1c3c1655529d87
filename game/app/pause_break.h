// The two small modal screens that interrupt play. The pause screen ("root/game-pause") shows a
// message and resumes on a mouse release or the Space key (a press alone does not; Escape and
// Enter do nothing): it closes itself and calls its resume handler. The break screen
// ("root/game-break") is the in-game menu: continue (1, also Escape), options (2) and exit (0)
// are reported to its handler, which closes it; Enter does nothing. Neither cross-fades.
#pragma once

#include <functional>
#include <memory>

#include "game/app/game_basic_screen.h"

namespace ostra::lark {
class StringPushButton;
}

namespace ostra::varnwick::gui {

class GamePauseScreen : public BasicModalScreen {
public:
    explicit GamePauseScreen(ScreenSystem& screens);
    ~GamePauseScreen() override;

    void set_on_resume(std::function<void()> handler);
    void request_resume();
    bool resume_requested() const noexcept;
    void calculate() override;
    void on_draw(Lark::Graphics& g) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class GameBreakScreen : public BasicModalScreen {
public:
    enum ButtonId { kExit = 0, kContinue = 1, kOptions = 2 };

    explicit GameBreakScreen(ScreenSystem& screens);
    ~GameBreakScreen() override;

    void set_on_close(std::function<void(ButtonId)> handler);
    void report(ButtonId id);
    void on_escape() override { report(kContinue); }

    lark::StringPushButton& continue_button() const;
    lark::StringPushButton& options_button() const;
    lark::StringPushButton& exit_button() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

std::shared_ptr<GamePauseScreen> create_game_pause_screen(ScreenSystem& screens);
std::shared_ptr<GameBreakScreen> create_game_break_screen(ScreenSystem& screens);

}  // namespace ostra::varnwick::gui
