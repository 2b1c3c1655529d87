/*
 * Shows a message on a modal screen and waits for the resume signal of a control that spans it.
 * The signal only sets a flag through request_resume(); the next calculate() reads it, closes the
 * screen and calls the resume handler. The close thus happens in the per-frame step and not inside
 * the control's own callback.
 */
#include "game/app/game_pause_screen.h"

#include "framework/gui/skin.h"
#include "framework/gui/spots.h"
#include "game/app/game_screen_system.h"
#include "game/controls/screen_controls.h"

namespace ostra::varnwick::gui {

struct GamePauseScreen::Impl {
    std::unique_ptr<DummyAnyKeyScreenControl> catcher;
    std::function<void()> on_resume;
    bool resume_requested = false;
    lark::TextSpot message;
};

GamePauseScreen::GamePauseScreen(gui::ScreenSystem& screens)
    : BasicModalScreen(screens, "root/game-pause"), impl_(new Impl) {
    const std::string root = "root/game-pause";
    impl_->catcher = std::make_unique<DummyAnyKeyScreenControl>(&control());
    set_keep_background(false);
    impl_->catcher->set_position(lark::Point{0, 0});
    impl_->catcher->set_dimensions(control().get_dimensions());
    impl_->catcher->set_continue_handler([this] { request_resume(); });
    // Without a language skin the spot keeps its default font, place, size and colour, while
    // alignment and text are still set.
    if (lark::Skin* skin = lark::Skin::language_skin()) {
        impl_->message.set_font(skin->font_at_path(root + "/text/font"));
        impl_->message.set_position(skin->position(root + "/text"));
        impl_->message.set_dimensions(skin->dimensions(root + "/text"));
        impl_->message.set_color(skin->color(root + "/text"));
    }
    impl_->message.set_align(1);
    impl_->message.set_text(lark::Skin::text(root + "/text"));
}

GamePauseScreen::~GamePauseScreen() = default;

void GamePauseScreen::set_on_resume(std::function<void()> handler) {
    impl_->on_resume = std::move(handler);
}

void GamePauseScreen::request_resume() {
    impl_->resume_requested = true;
}

void GamePauseScreen::calculate() {
    BasicModalScreen::calculate();
    if (!impl_->resume_requested)
        return;
    // Cleared before the close, so several requests made between two steps still close one screen;
    // a flag left set would make a later calculate() close whatever is on top by then.
    impl_->resume_requested = false;
    get_screen_system().close_top();
    if (auto handler = impl_->on_resume)
        handler();
}

void GamePauseScreen::on_draw(Lark::Graphics& g) {
    // Only the message: the pause screen draws no caption, whatever its skin gives one.
    impl_->message.draw(&g);
}

std::shared_ptr<GamePauseScreen> create_game_pause_screen(gui::ScreenSystem& screens) {
    return std::make_shared<GamePauseScreen>(screens);
}

}  // namespace ostra::varnwick::gui
