// The screens the single-session controller starts the game with, after the logo: the loading
// screen, which runs the controller's continuation once everything is loaded, then the main
// menu. The controller knows them only through these factories, so that it needs none of the
// screens and none of them needs it.
//
//     StartScreens start = game_start_screens();
//     controller.push_screen(start.loading(screens, [&] { ... }));
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>

namespace ostra::varnwick::gui {

class BasicScreen;
class ScreenSystem;

struct StartScreens {
    // The loading screen; it calls `loaded` once everything is loaded.
    std::function<std::shared_ptr<BasicScreen>(ScreenSystem& screens, std::function<void()> loaded)> loading;
    std::function<std::shared_ptr<BasicScreen>(ScreenSystem& screens)> main_menu;
};

// The game's: the loading screen of the "Common" resources and the main menu.
StartScreens game_start_screens();

}  // namespace ostra::varnwick::gui
