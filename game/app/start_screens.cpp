/*
 * Fills the two start factories with lambdas that capture nothing, so the returned struct depends
 * on no object that has to outlive it.
 */
#include "game/app/start_screens.h"

#include <utility>

#include "game/app/loading_screen.h"
#include "game/app/main_menu.h"

namespace ostra::varnwick::gui {

StartScreens game_start_screens() {
    StartScreens start;
    start.loading = [](ScreenSystem& screens, std::function<void()> loaded) -> std::shared_ptr<BasicScreen> {
        std::shared_ptr<LoadingScreen> loading = create_loading_screen(screens);
        // The continuation is tied to the screen's closing.
        loading->set_on_close(std::move(loaded));
        return loading;
    };
    start.main_menu = [](ScreenSystem& screens) -> std::shared_ptr<BasicScreen> {
        return create_main_menu_screen(screens);
    };
    return start;
}

}  // namespace ostra::varnwick::gui
