// The game's draw of a number in a range, from the program's 15-bit generator (platform/crt.h):
// the simulation, the scene's effects and the campaign's screens all draw through it, so one
// seed replays them all.
#pragma once

namespace ostra::varnwick::logic {

// min + rand() / 32767 * (max - min + 1) in float, folded onto max when above it: truncated,
// (a, b) gives each integer from a to b. The int form does the same on the bounds as floats and
// truncates toward zero, so (0, 1) answers 1 exactly when rand() >= 16384.
float random_in_range(float min, float max);
int random_in_range(int min, int max);

}  // namespace ostra::varnwick::logic
