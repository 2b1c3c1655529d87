// What the game's controls share: the two skins (a runtime error when one is not loaded) and the
// integer configuration values they read.
#pragma once

#include <string>

namespace ostra::lark {
class Skin;
}

namespace ostra::varnwick::gui::controls_detail {

ostra::lark::Skin& common_skin();
ostra::lark::Skin& language_skin();
// The application configuration's integer at the key; the default when the key is absent.
int config_int(const char* key, int default_value);
bool config_bool(const char* key, bool default_value);

}  // namespace ostra::varnwick::gui::controls_detail
