#include "game/expedition/search_rules.h"

#include <algorithm>

namespace ostra::varnwick::gui {

int hint_candidate_index(int draw, int count) {
    if (count < 1)
        return 0;
    const double r = static_cast<double>(draw) / 32767.0 * count;
    return static_cast<int>(std::min(r, static_cast<double>(count - 1)));
}

float outline_sparkle_step(float total_length) {
    const float step = total_length / 200.0f;
    return step > 1.0f ? step : 1.0f;
}

int sparkle_count(float length, float step) {
    if (length <= 0.0f || step <= 0.0f)
        return 0;
    int n = 0;
    for (float t = 0.0f; t < length; t += step)
        ++n;
    return n;
}

std::pair<int, int> moved_item_position(float x, float y, int width, int height) {
    return {static_cast<int>(x) - width / 2, static_cast<int>(y) - height / 2};
}

std::pair<int, int> keep_on_screen(int x, int y, int width, int height, int screen_width, int screen_height) {
    if (x + width > screen_width)
        x = screen_width - width;
    if (y + height > screen_height)
        y = screen_height - height;
    return {std::max(x, 0), std::max(y, 0)};
}

}  // namespace ostra::varnwick::gui
