// Internal to the rasterizer: the routine that belongs in each entry of the routine table.
#pragma once

#include "engine/graphics/swtri/SwTri.h"

namespace swtri {

// The routine of table entry `index` (0-127); entries that share a routine return the same
// pointer. Never null for an index in range.
TriangleRoutine RoutineFor(int32_t index);

}  // namespace swtri
