// The small exact rules of the expedition search game, apart from its controls so that they can be
// checked by value: the hint's random choice, the spacing of sparkles along an outline, where a
// moved item lands, how an info text is kept on the screen and what an order's line still names.
// Pure functions, any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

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

// An order's line as it stands once some of its items are found. A line that names the items
// one by one, in the order the request lists them ("Rope, bell, chart" for rope_coil, ship_bell
// and sea_chart: as many names as items, parted by ", "), keeps the names of the items still to
// find, so that each found item leaves it at once; the first name left starts with a capital
// when the line did. `all` is the request's item ids, `left` those still to find (found ones
// are taken from the front, as the game takes them). Any other line (one name, a count) is
// given back as it is.
std::wstring names_left_to_find(const std::wstring& line, const std::vector<std::string>& all,
                                const std::vector<std::string>& left);

}  // namespace ostra::varnwick::gui
