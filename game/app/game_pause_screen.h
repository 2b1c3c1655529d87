// The pause screen ("root/game-pause"), a modal screen that interrupts play: it shows its caption
// and a message and resumes on a mouse release or the Space key (a press alone does not; Escape
// and Enter do nothing): it closes itself and calls its resume handler. It does not cross-fade.
#pragma once

#include <functional>
#include <memory>

#include "game/app/game_basic_screen.h"

namespace ostra::varnwick::gui {

class GamePauseScreen : public BasicModalScreen {
public:
    explicit GamePauseScreen(gui::ScreenSystem& screens);
    ~GamePauseScreen() override;

    void set_on_resume(std::function<void()> handler);
    void request_resume();
    void calculate() override;
    void on_draw(Lark::Graphics& g) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

std::shared_ptr<GamePauseScreen> create_game_pause_screen(gui::ScreenSystem& screens);

}  // namespace ostra::varnwick::gui
