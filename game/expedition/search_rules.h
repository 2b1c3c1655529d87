// The small exact rules of the expedition search game, apart from its controls so that they can be
// checked by value: the hint's random choice, the spacing of sparkles along an outline, where a
// moved item lands and how an info text is kept on the screen. Pure functions, any thread.
#pragma once

#include <utility>

namespace ostra::varnwick::gui {

// The index among `count` hint candidates for a draw of the 15-bit generator (0 .. 32767):
// draw / 32767 * count, capped at count - 1, truncated toward zero. 0 for count < 1.
int hint_candidate_index(int draw, int count);

// The distance between two sparkles on outlines of the given total length: total / 200 when that
// is above 1, else 1 (short outlines get one sparkle per pixel of length).
float outline_sparkle_step(float total_length);

// How many sparkles an outline of that length gets with the step: t = 0, step, 2 step, ... while
// t < length; none for a length of 0 or less.
int sparkle_count(float length, float step);

// The top-left of an item of size (width, height) whose centre ends at (x, y): the point minus the
// integer halves of the size.
std::pair<int, int> moved_item_position(float x, float y, int width, int height);

// The top-left of a box of size (width, height) at (x, y) moved inside a screen of the given size:
// a negative coordinate becomes 0, a box beyond the right or bottom edge ends at it.
std::pair<int, int> keep_on_screen(int x, int y, int width, int height, int screen_width, int screen_height);

}  // namespace ostra::varnwick::gui
