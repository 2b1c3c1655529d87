// Where the game's logical screen lies inside the window's client area, and the black bars around
// it. Pure geometry: the screen image computes its drawn rectangle with it, the 3D interface
// clears the bars after every present.
#pragma once

#include <vector>

namespace Lark {

// A rectangle by its edges: left and top inside, right and bottom outside.
struct EdgeRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const EdgeRect&) const = default;
};

// The drawn rectangle of a logical screen of width x height in a client area: the whole area
// when the aspect ratios differ by less than 0.2 or when stretching is asked for, otherwise the
// largest centred rectangle of the logical aspect ratio (letterboxing).
EdgeRect ComputeDrawnRect(int clientWidth, int clientHeight, int width, int height, bool stretch);

// The bars of the client area outside the drawn area (left, top, width, height): left, right,
// top and bottom, each only when not empty.
std::vector<EdgeRect> BorderBars(int clientWidth, int clientHeight, int left, int top, int width, int height);

}  // namespace Lark
