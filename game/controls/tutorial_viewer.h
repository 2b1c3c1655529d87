// The tutorial's view: short hints (tutorial actions) shown as speech balloons over the running
// level. The session appends due action names to the profile's TutorialPlayer and calls the
// view's show(); TutorialViewerController then pushes the modal TutorialViewerScreen, which
// presents the new actions one balloon at a time (TutorialViewerTooltipControl: the hint's text
// and a next or close button) and closes after the last. Skin data lives under "root/tutorial"
// of the language skin, one subtree per action at "root/tutorial/actions/<name>".
//
//     auto view = std::make_shared<TutorialViewerController>(host);
//     session.set_tutorial_view(view);
//
// The screen runs on application time. Its root control limits where the player may click while
// a hint shows (TutorialViewerScreenControl); it reads the level's game, which the desktop
// stores with set_current_game when it prepares a level. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "framework/gui/control.h"
#include "framework/screens/lark_basic_screen.h"
#include "game/core/tutorial_player.h"

namespace Lark {
class Graphics;
}
namespace ostra::lark {
class ImagePushButton;
class ScreenControl;
class Tooltip;
}  // namespace ostra::lark
namespace ostra::varnwick::core {
class Session;
}
namespace ostra::varnwick::logic {
class Game;
}

namespace ostra::varnwick::gui {

// What the tutorial needs of the game's screen system.
struct TutorialHost {
    ostra::screens::ScreenSystem* screens = nullptr;
    core::Session* session = nullptr;
    // The last update step in milliseconds; empty: 0.
    std::function<std::uint64_t()> step_time_ms;
    // Pushes a modal screen: the game's one push (push_modal_screen of the game's screen system) in
    // the program. Required: showing a hint without it throws std::logic_error.
    std::function<void(const std::shared_ptr<ostra::screens::Screen>&)> modal_push;
    // Plays a sound by its file path; empty: the sound helpers' play_sound.
    std::function<void(const std::string&)> play_sound;
};

// The tutorial screen's root control as the screen drives it. The screen takes ownership of
// control() when it is made.
class TutorialRootControl {
public:
    virtual ~TutorialRootControl();
    virtual ostra::lark::ScreenControl& control() = 0;
    // Runs when the player finishes a step inside the input area (or by Enter or Escape).
    virtual void set_step_callback(std::function<void()> callback) = 0;
    // Sets the input area of the action's skin subtree.
    virtual void setup_input_area(const std::string& action_path) = 0;
    // Advances the frame around the input area.
    virtual void update(float dt) = 0;
    // Where item steps find the level's items and customers; the game may be null.
    virtual void set_level(core::Session* session, logic::Game* game) = 0;
};
class TutorialViewerTooltipControl : public ostra::lark::Control {
public:
    // The button is content path + "/close" when last, else + "/next"; the text and its place
    // come from the action path.
    TutorialViewerTooltipControl(const std::string& content_path, const std::string& action_path, bool last);
    ~TutorialViewerTooltipControl() override;

    void on_draw(Lark::Graphics* g) override;
    void set_click_callback(std::function<void()> callback);
    // Null when the action gives no button position.
    ostra::lark::ImagePushButton* button() const;
    const std::wstring& text() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class TutorialViewerScreen : public ostra::lark::BasicScreen {
    struct RootMaker;

public:
    explicit TutorialViewerScreen(const TutorialHost& host);
    ~TutorialViewerScreen() override;

    // Presents the next action; shown again while a balloon is up (after another screen covered
    // it), keeps that balloon and starts its input area over.
    void on_show() override;
    // Presents a pending action; advances the input area's frame by application time.
    void calculate() override;

    // Presents the next action, or closes the screen when none waits.
    void next_step();
    // Moves past the waiting actions that have no hint text (they are never presented); true
    // when an action with a hint waits.
    bool has_action_to_present();
    TutorialRootControl& root() const;
    // The balloon on show; null before the first.
    ostra::lark::Tooltip* balloon() const;
    TutorialViewerTooltipControl* balloon_content() const;
    // The index of the next action to present in the profile's TutorialPlayer.
    int next_index() const;
    // The level's game that item steps look at; null outside a level.
    void set_current_game(logic::Game* game);

private:
    TutorialViewerScreen(const TutorialHost& host, RootMaker&& maker);
    void update_(float dt);
    void show_action_(const std::string& name);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class TutorialViewerController : public core::TutorialViewBase {
public:
    explicit TutorialViewerController(const TutorialHost& host);
    ~TutorialViewerController() override;

    // Pushes the tutorial screen and plays "root/game/sounds/tutorial-activated" unless the
    // screen is already on top or none of the new actions has a hint text to present.
    void show() override;
    const std::shared_ptr<TutorialViewerScreen>& screen() const;
    // The level's game (not owned), stored by the desktop when it prepares a level; null
    // outside a level.
    void set_current_game(logic::Game* game);
    logic::Game* current_game() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::gui
