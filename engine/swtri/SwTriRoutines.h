// Internal to the rasterizer: the routine that belongs in each entry of the routine table.
#pragma once

#include "engine/swtri/SwTri.h"

namespace swtri {

// The routine of table entry `index` (0-127); entries that share a routine return the same
// pointer. Never null for an index in range.
TriangleRoutine RoutineFor(int32_t index);

// The routine of entry `index` for the additive or multiplicative draw mode; null for any other
// mode or an index out of range.
TriangleRoutine ModeRoutineFor(int32_t drawMode, int32_t index);

}  // namespace swtri
