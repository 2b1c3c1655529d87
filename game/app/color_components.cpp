#include "game/app/color_components.h"

namespace ostra::varnwick::gui {

std::array<float, 4> color_components(std::uint32_t packed) {
    return {static_cast<float>(packed / 0x1000000u), static_cast<float>((packed >> 16) & 0xFF),
            static_cast<float>((packed >> 8) & 0xFF), static_cast<float>(packed & 0xFF)};
}

}  // namespace ostra::varnwick::gui
