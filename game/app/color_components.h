// The unpacking of a packed 0xAARRGGBB colour into the four float components the game's GUI
// layer works with.
#pragma once

#include <array>
#include <cstdint>

namespace ostra::varnwick::gui {

// The four bytes of a packed 0xAARRGGBB colour, most significant first, each 0 to 255.
std::array<float, 4> color_components(std::uint32_t packed);

}  // namespace ostra::varnwick::gui
