// The characters' walks over the obstacles grids: each character's mover is a wave controller
// of game/scene (SubjectAnimationWaveController) over the grid of its kind, which also moves the
// character and feeds its animation. Main thread only.
#pragma once

#include "game/desktop/desktop_core.h"

namespace ostra::varnwick::gui {

class ObstaclesGrid;

// Wave controllers over the obstacles grids, by kind of character; the grids outlive the movers.
MoverFactory make_wave_movers(const ObstaclesGrid* seller, const ObstaclesGrid* assistants,
                              const ObstaclesGrid* customers);

}  // namespace ostra::varnwick::gui
