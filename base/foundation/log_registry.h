// Registry operations shared by the log channels and the settings reader.
#pragma once

namespace ostra::detail {

// Copies the default set's thresholds into every per-name entry.
void copy_default_levels_to_entries();
// Raises (true) or lowers (false) the calling thread's suspension count: no record opens on
// that thread while it is above 0.
void suspend_logging(bool suspend);

}  // namespace ostra::detail
