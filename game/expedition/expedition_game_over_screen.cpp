/*
 * Shows how an expedition ended in a modal dialog made of a picture, a text and one button. The
 * constructor fills all three from the skin root and the expedition's id, and after that drawing
 * just reads them. A click on the button, Escape and click_ok() all lead to Impl::call(), which
 * runs the handler last given to set_on_ok(). The dialog does not close itself, so that handler
 * has to do it.
 */
#include "game/expedition/expedition_game_over_screen.h"

#include "framework/gui/buttons.h"
#include "framework/gui/spots.h"
#include "framework/screens/lark_basic_screen.h"
#include "game/app/game_screens_context.h"
#include "game/campaign/screen_skin.h"
#include "game/core/expedition_descriptor.h"

namespace ostra::varnwick::gui {

struct ExpeditionGameOverScreen::Impl {
    std::string root;
    std::function<void()> on_ok;
    std::unique_ptr<ostra::lark::StringPushButton> ok;
    ostra::lark::TextSpot text;
    ostra::lark::ImageSpot image;

    // Calling an empty std::function throws, so OK without a handler does nothing.
    void call() const {
        if (on_ok)
            on_ok();
    }
};

ExpeditionGameOverScreen::ExpeditionGameOverScreen(GameScreensContext& context, const std::string& root,
                                                   const core::ExpeditionDescriptor& expedition)
    : BasicModalScreen(context.host->game_screens(), root), impl_(std::make_unique<Impl>()) {
    (void)context;
    Impl& d = *impl_;
    d.root = root;
    d.ok = std::make_unique<ostra::lark::StringPushButton>(&control(), root + "/ok", kMenuButtonStyle);
    // Looks the handler up at the time of the click, so one set after construction is found.
    d.ok->set_on_click([this] { impl_->call(); });
    const std::string& id = expedition.descriptor_id();
    setup_image_spot(d.image, root + "/image", {{"%expedition-id%", id}});
    detail::style_text_spot(d.text, root + "/text");
    // One text for every expedition when the root has its own, else one per expedition.
    d.text.set_text(detail::skin_text_exists(root + "/@label")
                        ? detail::skin_text(root + "/@label")
                        : detail::skin_text(root + "/" + id + "/@label"));
}

// Defined here because std::unique_ptr needs the complete Impl to delete it.
ExpeditionGameOverScreen::~ExpeditionGameOverScreen() = default;

void ExpeditionGameOverScreen::set_on_ok(std::function<void()> on_ok) {
    impl_->on_ok = std::move(on_ok);
}

std::shared_ptr<ostra::lark::GrmLoadingScreen> ExpeditionGameOverScreen::make_loading_screen() {
    return nullptr;
}

void ExpeditionGameOverScreen::on_escape() {
    impl_->call();
}

// The text is drawn after the picture and so lies over it.
void ExpeditionGameOverScreen::on_draw(Lark::Graphics& g) {
    impl_->image.draw(&g);
    impl_->text.draw(&g);
}

std::wstring ExpeditionGameOverScreen::text() const {
    return impl_->text.text();
}
void ExpeditionGameOverScreen::click_ok() {
    impl_->call();
}

std::shared_ptr<ExpeditionGameOverScreen> create_expedition_game_over_screen(
    GameScreensContext& context, const std::string& root, const core::ExpeditionDescriptor& expedition) {
    return std::make_shared<ExpeditionGameOverScreen>(context, root, expedition);
}

}  // namespace ostra::varnwick::gui
