// The hidden-object search game an expedition screen hosts. This is the control's interface as
// the screen uses it; the game itself (items, orders, toolbar, clock, hint, cursor) is not here
// yet: the control fills the screen, keeps the expedition's random-interval sounds and ends the
// game only when asked through finish(). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ostra/lark/gui/control.h"

namespace ostra::varnwick::gui {

struct GameScreensContext;
class RandomSoundsPlayer;

class ExpeditionGameControl : public ostra::lark::Control {
public:
    ExpeditionGameControl(GameScreensContext& context, ostra::lark::Control* parent,
                          const std::string& skin_path);
    ~ExpeditionGameControl() override;

    void set_on_complete(std::function<void()> on_complete);
    void set_on_failed(std::function<void()> on_failed);
    void set_on_menu(std::function<void()> on_menu);

    // Lays out a new game of the expedition: game state running, the sounds file loaded.
    void start();
    // One frame while the screen is not paused; nothing once the game has ended.
    void update(float dt);
    void show_cursor();
    void hide_cursor();
    // Stops the scene's looped sounds.
    void stop_sounds();

    // Ends a running game: true calls the complete function, false the failed one.
    void finish(bool complete);
    // Asks for the menu as the menu button does.
    void open_menu();
    // 0 running, 1 complete, 2 failed.
    int game_state() const noexcept;
    // The expedition played: "debug/@expedition_number", or the campaign's when that is -1.
    int expedition_index() const noexcept;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::gui
