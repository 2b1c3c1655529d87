// What the game's controls share: the integer configuration values they read. The two skins they
// draw from are the scene's (game/scene/skins.h).
#pragma once

namespace ostra::varnwick::gui::controls_detail {

// The application configuration's integer at the key; the default when the key is absent.
int config_int(const char* key, int default_value);

}  // namespace ostra::varnwick::gui::controls_detail
