/*
 * Computes where the logical screen lies in the client area and which strips around it remain.
 */
#include "engine/d3d/Letterbox.h"

#include <algorithm>
#include <cmath>

namespace Lark {

EdgeRect ComputeDrawnRect(int clientWidth, int clientHeight, int width, int height, bool stretch) {
    if (clientWidth <= 0 || clientHeight <= 0 || width <= 0 || height <= 0)
        return {0, 0, std::max(clientWidth, 0), std::max(clientHeight, 0)};
    const float clientAspect = float(clientWidth) / float(clientHeight);
    const float aspect = float(width) / float(height);
    // 1280x720 in a 1280x800 client compares 1.78 with 1.6 and fills the window, slightly
    // distorted.
    if (std::fabs(clientAspect - aspect) < 0.2f || stretch)
        return {0, 0, clientWidth, clientHeight};
    // The smaller ratio makes both sides fit: 800x600 in 1920x1080 gives min(2.4, 1.8) = 1.8, so
    // 1440x1080 with left 240.
    const float scale = std::min(float(clientWidth) / float(width), float(clientHeight) / float(height));
    const int drawnWidth = int(std::floor(float(width) * scale + 0.5f));
    const int drawnHeight = int(std::floor(float(height) * scale + 0.5f));
    const int left = (clientWidth - drawnWidth) / 2;
    const int top = (clientHeight - drawnHeight) / 2;
    return {left, top, left + drawnWidth, top + drawnHeight};
}

std::vector<EdgeRect> BorderBars(int clientWidth, int clientHeight, int left, int top, int width,
                                 int height) {
    std::vector<EdgeRect> bars;
    auto add = [&](EdgeRect r) {
        if (r.right > r.left && r.bottom > r.top)
            bars.push_back(r);
    };
    // The side bars take the full height and the others the full width. With a drawn area of 240,
    // 0, 1440, 1080 in 1920x1080, only {0, 0, 240, 1080} and {1680, 0, 1920, 1080} pass the test.
    add({0, 0, left, clientHeight});
    add({left + width, 0, clientWidth, clientHeight});
    add({0, 0, clientWidth, top});
    add({0, top + height, clientWidth, clientHeight});
    return bars;
}

}  // namespace Lark
