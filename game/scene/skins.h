// The two skins the level's scene and the game's controls draw from, loaded by the game program
// before any level screen exists: the common skin (pictures, positions, animations) and the
// language skin (texts and the pictures that carry text). Main thread only.
#pragma once

namespace ostra::lark {
class Skin;
}

namespace ostra::varnwick::gui {

// The loaded skin; a runtime error when it is not loaded.
ostra::lark::Skin& common_skin();
ostra::lark::Skin& language_skin();

}  // namespace ostra::varnwick::gui
