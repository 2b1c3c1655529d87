// One of the game's GUI utilities: the four channels of a packed 0xAARRGGBB colour as floats, for
// code that works on colours channel by channel. The screens and renderers take their colours
// as Lark::Color (which unpacks the same way), so nothing in the program calls it.
#pragma once

#include <array>
#include <cstdint>

namespace ostra::varnwick::gui {

// Alpha, red, green and blue of the packed colour, in this order (most significant byte first),
// each 0 to 255. Never fails.
std::array<float, 4> color_components(std::uint32_t packed);

}  // namespace ostra::varnwick::gui
