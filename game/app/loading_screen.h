// The loading screen shown while the resource group "Common" loads at start-up: the application
// title, a "loading" label and a bar that reveals an image from left to right. Loading starts at
// the first activation and advances by one resource (more within "screen/@loading_tick" ms) per
// drawn frame; when everything is loaded the screen closes itself and runs its continuation
// once. A resource that fails to load throws with the resource manager's text.
#pragma once

#include <functional>
#include <memory>

#include "game/app/game_basic_screen.h"

namespace ostra::lark {
class GroupLoader;
}

namespace ostra::varnwick::gui {

class LoadingScreen : public gui::BasicScreen {
public:
    // Loads through the screen system's resource manager (nothing to load without one).
    LoadingScreen(gui::ScreenSystem& screens, const std::string& group = "Common");
    // Loads through the given loader (not owned; it outlives the screen).
    LoadingScreen(gui::ScreenSystem& screens, const std::string& group, lark::GroupLoader* loader);
    ~LoadingScreen() override;

    void set_on_close(std::function<void()> continuation);
    void on_activate() override;
    void calculate() override;
    void on_draw(Lark::Graphics& g) override;
    // The loading manager's completion: queues the close, then runs the continuation.
    void on_group_loaded();

    // loaded / total of the group (0 before loading starts, 1 for an empty group once started).
    float progress() const;
    // The width of the progress image's part drawn at the current progress.
    int progress_width() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

std::shared_ptr<LoadingScreen> create_loading_screen(gui::ScreenSystem& screens);

}  // namespace ostra::varnwick::gui
