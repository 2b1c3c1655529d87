/*
 * Scales one generator step to a range: for (1, 3) the highest draw gives 1 + 1 * 3 = 4, which is
 * cut to 3.
 */
#include "game/logic/random_range.h"

#include "platform/crt.h"

namespace ostra::varnwick::logic {

float random_in_range(float min, float max) {
    const float r = static_cast<float>(platform::rand()) / static_cast<float>(platform::kRandMax);
    const float value = min + r * (max - min + 1.0f);
    return value > max ? max : value;
}

int random_in_range(int min, int max) {
    return static_cast<int>(random_in_range(static_cast<float>(min), static_cast<float>(max)));
}

}  // namespace ostra::varnwick::logic
