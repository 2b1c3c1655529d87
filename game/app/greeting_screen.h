// The paged story screen: each page is a picture from the common skin
// (R + "/screen-<i>/background"), over which balloons appear one after another
// (R + "/screen-<i>/messages/message-<j>": "position", "text_width", "flip_vertical",
// "flip_horizontal"; text at the message path + "/@label"). A click, Space, Enter, Escape or the
// OK button advances; the skip button ends the story. After the last page, or on skip, the close
// handler runs; it closes the screen. Serves "root/greeting" and "root/game-over".
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "game/app/game_basic_screen.h"

namespace ostra::lark {
class StringPushButton;
class TextTooltip;
}  // namespace ostra::lark

namespace ostra::varnwick::gui {

class GreetingScreen : public BasicModalScreen {
public:
    GreetingScreen(gui::ScreenSystem& screens, const std::string& root_path);
    ~GreetingScreen() override;

    void set_on_close(std::function<void()> handler);
    void on_show() override;
    void on_draw(Lark::Graphics& g) override;

    void next();
    void skip();
    int page() const noexcept;
    int message() const noexcept;
    // The balloon shown, null when none.
    lark::TextTooltip* balloon() const noexcept;
    lark::StringPushButton& ok_button() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

std::shared_ptr<GreetingScreen> create_greeting_screen(gui::ScreenSystem& screens,
                                                       const std::string& root_path);

}  // namespace ostra::varnwick::gui
