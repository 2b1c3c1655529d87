/*
 * Defines the shared opaque white and opaque black colour constants.
 */
#include "engine/graphics/Color.h"

namespace Lark {

const Color Color::White(255, 255, 255, 255);
const Color Color::Black(0, 0, 0, 255);

}  // namespace Lark
