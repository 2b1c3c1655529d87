// The modal dialog before an expedition: its picture and description, what starting it costs
// and whether it can start now, with Yes and No when it can and a single OK (and the respect it
// requires) when it cannot. Yes calls the confirm handler; No, OK and Escape the cancel handler;
// the handlers close the dialog. Also the image-spot set-up the game's dialogs share.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "game/app/game_basic_screen.h"

namespace ostra::lark {
class ImageSpot;
}
namespace ostra::varnwick::core {
class ExpeditionDescriptor;
}

namespace ostra::varnwick::gui {

struct GameScreensContext;
class RespectSpot;

class ConfirmExpeditionScreen : public BasicModalScreen {
public:
    ConfirmExpeditionScreen(GameScreensContext& context, const core::ExpeditionDescriptor& expedition);
    ~ConfirmExpeditionScreen() override;

    void set_on_confirm(std::function<void()> on_confirm);
    void set_on_cancel(std::function<void()> on_cancel);

    // The dialog shows at once, without a loading screen.
    std::shared_ptr<ostra::lark::GrmLoadingScreen> make_loading_screen() override;
    void on_escape() override;
    void on_draw(Lark::Graphics& g) override;

    bool can_start() const;
    bool yes_visible() const;
    bool ok_visible() const;
    // The chosen text path, relative to "root/confirm-expedition", and the text shown.
    const std::string& text_path() const;
    // The required respect's stars.
    const RespectSpot& respect_spot() const;
    std::wstring text() const;
    void click_yes();
    void click_no();
    void click_ok();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

std::shared_ptr<ConfirmExpeditionScreen> create_confirm_expedition_screen(
    GameScreensContext& context, const core::ExpeditionDescriptor& expedition);

// Opens the expedition's confirmation dialog, from the table of the host's game screens, on the
// host's stack. A dialog that cannot be made joins the context's failed_expedition_dialogs, and
// its error goes on to the caller.
void push_confirm_expedition(GameScreensContext& context, const core::ExpeditionDescriptor& expedition,
                             std::function<void()> on_confirm, std::function<void()> on_cancel);

}  // namespace ostra::varnwick::gui
