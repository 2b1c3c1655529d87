// The result of an expedition in a small modal dialog: a picture, a text and OK, on the skin
// root the expedition screen chooses ("root/expedition-complete" or "root/expedition-failed").
// The text is the root's own "/@label" when the language texts have it, else the one under the
// expedition's id. Escape acts as OK; the OK handler closes the dialog.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "game/app/game_basic_screen.h"

namespace ostra::varnwick::core {
class ExpeditionDescriptor;
}

namespace ostra::varnwick::gui {

struct GameScreensContext;

class ExpeditionGameOverScreen : public BasicModalScreen {
public:
    ExpeditionGameOverScreen(GameScreensContext& context, const std::string& root,
                             const core::ExpeditionDescriptor& expedition);
    ~ExpeditionGameOverScreen() override;

    void set_on_ok(std::function<void()> on_ok);

    // The screen shows at once, without a loading screen.
    std::shared_ptr<ostra::lark::GrmLoadingScreen> make_loading_screen() override;
    void on_escape() override;
    void on_draw(Lark::Graphics& g) override;

    std::wstring text() const;
    void click_ok();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

std::shared_ptr<ExpeditionGameOverScreen> create_expedition_game_over_screen(
    GameScreensContext& context, const std::string& root, const core::ExpeditionDescriptor& expedition);

}  // namespace ostra::varnwick::gui
