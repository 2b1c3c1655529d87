#include "game/app/game_screens_context.h"

#include "framework/screens/screen_system.h"

namespace ostra::varnwick::gui {

void GameScreensContext::close_top() const {
    if (screens != nullptr)
        screens->close_top();
}

float GameScreensContext::step_seconds() const {
    return step_time_ms ? static_cast<float>(step_time_ms()) / 1000.0f : 0.0f;
}

}  // namespace ostra::varnwick::gui
