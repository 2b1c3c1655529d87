// The base of every game screen: the skin-built library screen with a cross-fade (the new screen
// comes up over a snapshot of what was on the display when it was pushed), a closed flag the
// session controller uses to release the screen, and shortcuts to the game's screen system, its
// screen table and the session controller. BasicModalScreen adds the caption line of dialogs.
//
//     class MyScreen : public gui::BasicScreen {
//         MyScreen(gui::ScreenSystem& s) : BasicScreen(s, "root/my") {}
//         void calculate() override { BasicScreen::calculate(); ... }   // always call the base
//     };
//
// The game's screen system takes the snapshot when a push is requested (capture_background,
// or capture_dimmed_background for a modal push). Main thread only.
#pragma once

#include <memory>
#include <string>

#include "framework/screens/lark_basic_screen.h"
#include "game/app/game_screen_system.h"

namespace Lark {
class MemoryImage;
}
namespace ostra::lark {
class Control;
}
namespace ostra::varnwick::core {
class Session;
}

namespace ostra::varnwick::gui {

// The skin path of the text buttons of the menus and dialogs (OK, Cancel, Continue, ...).
inline constexpr char kMenuButtonStyle[] = "root/text-buttons/menu";

class SessionControl;

// "screen/@fader_speed" (alpha units per second, default 5) and "screen/@fader_accel" (per
// second squared, default 2).
float fader_speed_setting();
float fader_accel_setting();

class BasicScreen : public lark::BasicScreen, public ScreenSystemClient {
public:
    // Builds the library screen on the skin root; the screen belongs to `screens`.
    BasicScreen(gui::ScreenSystem& screens, const std::string& root_path);
    // The same hosted by a ready-made root control (owned by the screen).
    BasicScreen(gui::ScreenSystem& screens, const std::string& root_path, lark::Control* root_control);
    ~BasicScreen() override;

    gui::ScreenSystem& get_screen_system() const noexcept;
    // The screen system's table: every screen this one opens comes from it.
    const ScreenTable& screen_table() const noexcept;
    // The session controller held by the screen system (empty after the system was cleared).
    const std::shared_ptr<SessionControl>& get_session_controller() const;
    // The session controller's session; throws std::logic_error "The screen has no session" when
    // there is no controller or it holds no session.
    core::Session& get_session() const;

    // false: no snapshot is taken any more and a kept one is dropped (the screen appears
    // without the cross-fade).
    void set_keep_background(bool keep);
    bool keeps_background() const noexcept;
    bool is_closed() const noexcept;
    // Marks the screen as taken off the display (the screen system does it at a close).
    void mark_closed() noexcept override;

    // Take a snapshot of the display (darkened by half for the dimmed form) and restart the fade.
    void capture_background() override;
    void capture_dimmed_background() override;

    // The fade's state, for the drawing and for checks.
    float fade_alpha() const noexcept;
    float fade_speed() const noexcept;
    bool fade_done() const noexcept;
    bool has_snapshot() const noexcept;
    bool has_covering_control() const noexcept;
    // The snapshot (null when none); its pixels once the dimming is applied.
    const Lark::MemoryImage* snapshot() const noexcept;

    // The per-frame step: the library's, then the fade.
    void calculate() override;
    void after_widget_detach() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The alpha with which the snapshot is drawn at fade progress `alpha` (0 to 1):
// 255 - (int)(alpha * 255 + 0.5).
int snapshot_alpha(float alpha);
// Whether |a - b| is at most 2^-23 times the largest of |a|, |b| and 1: the fade's test of its
// alpha against 1.
bool nearly_equal(float a, float b);

class BasicModalScreen : public gui::BasicScreen {
public:
    BasicModalScreen(gui::ScreenSystem& screens, const std::string& root_path);
    BasicModalScreen(gui::ScreenSystem& screens, const std::string& root_path, lark::Control* root_control);
    ~BasicModalScreen() override;

    // Draws the caption when it has a size.
    void on_draw(Lark::Graphics& g) override;
    // Where the skin places a caption (the dialog has a title bar): a "title-bar" entry with
    // the caption drawn there since the last record, empty when none was.
    void record_drawing(Lark::Graphics& g) override;
    // The caption text (empty when the skin's texts have none for the root).
    const std::wstring& caption() const;

private:
    struct Caption;
    std::unique_ptr<Caption> caption_;
};

}  // namespace ostra::varnwick::gui
