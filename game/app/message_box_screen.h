// The message box: the one modal dialog through which the game asks for a confirmation or shows
// a notice. The skin root gives the caption, the text ("/text", its escapes expanded), the buttons
// ("/ok", "/cancel", "/custom") and their labels; the kind's bits show the buttons (1 OK, 2 Cancel,
// 4 custom). A text given to the box is shown in place of the skin's as it is, so a player's
// name in it reads as typed: a caller that builds it from language texts expands their escapes
// first (lark::expand_text_escapes).
// The box never closes itself: it reports 1 (OK or Enter), 2 (Cancel or Escape) or 4 (custom)
// to the handler its creator installs, whatever buttons are shown, and the handler closes it.
//
//     auto box = create_message_box_screen(screens, "root/exit-confirmation",
//                                          MessageBoxScreen::kOk | MessageBoxScreen::kCancel, L"");
//     box->set_on_close([&](int answer) { screens.close_top(); if (answer == MessageBoxScreen::kOk) ...; });
//     push_modal_screen(screens, box);
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "game/app/game_basic_screen.h"

namespace ostra::lark {
class StringPushButton;
}

namespace ostra::varnwick::gui {

class MessageBoxScreen : public BasicModalScreen {
public:
    enum Kind : unsigned { kOk = 1, kCancel = 2, kCustom = 4 };

    MessageBoxScreen(gui::ScreenSystem& screens, const std::string& root_path, unsigned kind,
                     const std::wstring& text);
    ~MessageBoxScreen() override;

    void set_on_close(std::function<void(int)> handler);
    void on_enter() override;
    void on_escape() override;
    void on_custom();
    void on_draw(Lark::Graphics& g) override;

    const std::wstring& text() const;
    lark::StringPushButton& ok_button() const;
    lark::StringPushButton& cancel_button() const;
    lark::StringPushButton& custom_button() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

std::shared_ptr<MessageBoxScreen> create_message_box_screen(gui::ScreenSystem& screens,
                                                            const std::string& root_path, unsigned kind,
                                                            const std::wstring& text);

}  // namespace ostra::varnwick::gui
