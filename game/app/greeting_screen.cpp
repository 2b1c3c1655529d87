/*
 * Steps through a story whose length is set by the common skin: it ends at the first page number
 * without a background picture, and a page ends at the first message number without a position.
 * The OK button and the any-key catcher lead to next and the skip button to skip; both hand over
 * to Impl, which holds the page and message counters and the current balloon. on_show starts at
 * page 0. The end of the story only runs the close handler, so with no handler set the screen
 * stays open.
 */
#include "game/app/greeting_screen.h"

#include "framework/gui/buttons.h"
#include "framework/gui/skin.h"
#include "framework/gui/spots.h"
#include "framework/gui/tooltip.h"
#include "game/app/any_key_catcher.h"
#include "game/app/game_screen_system.h"

namespace ostra::varnwick::gui {

struct GreetingScreen::Impl {
    GreetingScreen* owner = nullptr;
    std::string root;
    // The buttons below are its children; declared before them, it is destroyed after them.
    std::unique_ptr<detail::AnyKeyCatcher> catcher;
    std::function<void()> on_close;
    std::unique_ptr<lark::StringPushButton> ok;
    std::unique_ptr<lark::StringPushButton> skip;
    int page = 0;
    // The index of the next message to show, and so also the number already shown on this page.
    int message = 0;
    lark::ImageSpot background;
    boost::shared_ptr<lark::TextTooltip> balloon;

    std::string page_path(int i) const { return root + "/screen-" + std::to_string(i); }

    // Runs a copy of the handler, so the callable stays alive even if it replaces on_close or
    // destroys this screen.
    void close() {
        if (auto handler = on_close)
            handler();
    }

    // Without a picture, or without a common skin, the story is over: page and message keep their
    // values and the close handler runs.
    void show_page(int i) {
        lark::Skin* common = lark::Skin::common_skin();
        boost::shared_ptr<Lark::Image> picture =
            common ? common->image_at_path(page_path(i) + "/background") : nullptr;
        if (!picture) {
            close();
            return;
        }
        background.set_image(picture);
        page = i;
        message = 0;
        drop_balloon();
    }

    void drop_balloon() {
        if (balloon)
            balloon->detach();
        balloon.reset();
    }

    void next() {
        // With root "root/greeting", page 0 and message 1 this is
        // "root/greeting/screen-0/messages/message-1"; when that has no position, page 1 is tried.
        const std::string path = page_path(page) + "/messages/message-" + std::to_string(message);
        lark::Skin* common = lark::Skin::common_skin();
        if (common && common->has_attribute(path, "position")) {
            show_message(path);
            ++message;
        } else {
            show_page(page + 1);
        }
    }

    // Needs the common skin, which next() has checked before the call. The old balloon goes first,
    // so at most one is shown.
    void show_message(const std::string& path) {
        lark::Skin* common = lark::Skin::common_skin();
        drop_balloon();
        balloon = lark::TextTooltip::create(root + "/balloon", std::wstring());
        catcher->add_child(balloon.get());
        balloon->set_max_width(common->int_variator_or(path, "text_width", 0));
        balloon->set_text(lark::Skin::text(path + "/@label"));
        int tail_offset = 0;
        if (lark::Skin* skin = lark::Skin::language_skin())
            tail_offset = skin->int_variator_or(root + "/balloon", "tail_offset", 0);
        if (common->boolean(path, "flip_vertical", false))
            balloon->mirror_vertically();
        if (common->boolean(path, "flip_horizontal", false))
            balloon->mirror_horizontally();
        balloon->place_at(common->position(path), tail_offset);
    }
};

GreetingScreen::GreetingScreen(gui::ScreenSystem& screens, const std::string& root_path)
    : BasicModalScreen(screens, root_path), impl_(new Impl) {
    Impl& d = *impl_;
    d.owner = this;
    d.root = root_path;
    d.catcher = std::make_unique<detail::AnyKeyCatcher>(&control());
    d.ok = std::make_unique<lark::StringPushButton>(d.catcher.get(), root_path + "/ok", kMenuButtonStyle);
    d.skip = std::make_unique<lark::StringPushButton>(d.catcher.get(), root_path + "/skip", kMenuButtonStyle);
    d.ok->set_on_click([this] { next(); });
    d.skip->set_on_click([this] { skip(); });
    d.catcher->set_position(lark::Point{0, 0});
    d.catcher->set_dimensions(control().get_dimensions());
    d.catcher->set_callback([this] { next(); });
    d.background.set_position(lark::Point{0, 0});
    d.background.set_dimensions(control().get_dimensions());
}

GreetingScreen::~GreetingScreen() {
    // Takes the balloon off the catcher while the catcher still exists.
    impl_->drop_balloon();
}

void GreetingScreen::set_on_close(std::function<void()> handler) {
    impl_->on_close = std::move(handler);
}

void GreetingScreen::on_show() {
    BasicModalScreen::on_show();
    impl_->show_page(0);
}

void GreetingScreen::on_draw(Lark::Graphics& g) {
    impl_->background.draw(&g);
}

void GreetingScreen::next() {
    impl_->next();
}

void GreetingScreen::skip() {
    impl_->close();
}

int GreetingScreen::page() const noexcept {
    return impl_->page;
}

int GreetingScreen::message() const noexcept {
    return impl_->message;
}

lark::TextTooltip* GreetingScreen::balloon() const noexcept {
    return impl_->balloon.get();
}

lark::StringPushButton& GreetingScreen::ok_button() const {
    return *impl_->ok;
}

std::shared_ptr<GreetingScreen> create_greeting_screen(gui::ScreenSystem& screens,
                                                       const std::string& root_path) {
    return std::make_shared<GreetingScreen>(screens, root_path);
}

}  // namespace ostra::varnwick::gui
