/*
 * Lets Lark::Color do the unpacking and converts each channel unscaled, so full intensity is 255.0
 * and not 1.0.
 */
#include "game/app/color_components.h"

#include "engine/graphics/Color.h"

namespace ostra::varnwick::gui {

std::array<float, 4> color_components(std::uint32_t packed) {
    const Lark::Color colour(packed);
    return {static_cast<float>(colour.mAlpha), static_cast<float>(colour.mRed),
            static_cast<float>(colour.mGreen), static_cast<float>(colour.mBlue)};
}

}  // namespace ostra::varnwick::gui
