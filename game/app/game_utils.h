// The game's small GUI helpers shared by its screens: the unpacking of a packed colour and the
// standard button tooltip.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ostra::lark {
class Control;
}

namespace ostra::varnwick::gui {

// The four bytes of a packed 0xAARRGGBB colour, most significant first, each 0 to 255.
std::array<float, 4> color_components(std::uint32_t packed);

// Gives the control the standard text tooltip of "root/tooltip" with the text.
void create_tooltip(lark::Control& control, const std::wstring& text);

}  // namespace ostra::varnwick::gui
