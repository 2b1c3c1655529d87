/*
 * Forwards to the host, which must be set; a step of 20 ms becomes 0.02 seconds.
 */
#include "game/app/game_screens_context.h"

#include "framework/screens/screen_system.h"

namespace ostra::varnwick::gui {

void GameScreensContext::close_top() const {
    host->screen_stack().close_top();
}

float GameScreensContext::step_seconds() const {
    return static_cast<float>(host->get_step_time_ms()) / 1000.0f;
}

}  // namespace ostra::varnwick::gui
