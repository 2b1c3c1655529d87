// The full screen on which one expedition is played: it hosts the search game, plays the
// expedition's music, offers the pause, break and options menus, keeps the expedition's
// bookkeeping (ExpeditionRun) and shows the result dialog. The finish function runs after the
// result dialog of a completed or failed expedition has closed, never when the player leaves
// through the break menu. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "game/app/game_basic_screen.h"

namespace ostra::varnwick::gui {

struct GameScreensContext;
class ExpeditionGameControl;

class ExpeditionScreen : public gui::BasicScreen {
public:
    explicit ExpeditionScreen(GameScreensContext& context);
    ~ExpeditionScreen() override;

    void set_on_finish(std::function<void()> on_finish);

    void on_show() override;
    void on_hide() override;
    void on_activate() override;
    void on_deactivate() override;
    void calculate() override;
    // The screen shows at once, without a loading screen.
    std::shared_ptr<ostra::lark::GrmLoadingScreen> make_loading_screen() override;
    void on_escape() override;
    void on_draw(Lark::Graphics& g) override;

    ExpeditionGameControl& game();
    bool is_paused() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

std::shared_ptr<ExpeditionScreen> create_expedition_screen(GameScreensContext& context);

}  // namespace ostra::varnwick::gui
