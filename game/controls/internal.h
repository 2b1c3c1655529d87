// What the game's controls share: the two skins (a runtime error when one is not loaded) and the
// integer configuration values they read.
#pragma once

#include <string>

namespace ostra::lark {
class Skin;
}

// The scene's own accessors (game/scene/internal.h) serve the controls too.
namespace ostra::varnwick::gui::detail {
ostra::lark::Skin& common_skin();
ostra::lark::Skin& language_skin();
}  // namespace ostra::varnwick::gui::detail

namespace ostra::varnwick::gui::controls_detail {

using detail::common_skin;
using detail::language_skin;
// The application configuration's integer at the key; the default when the key is absent.
int config_int(const char* key, int default_value);

}  // namespace ostra::varnwick::gui::controls_detail
