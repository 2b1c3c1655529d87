// Registry operations shared by the log channels, the settings reader and the crash handler.
#pragma once

namespace ostra::detail {

// Copies the default set's thresholds into every per-name entry.
void copy_default_levels_to_entries();
// Raises (true) or lowers (false) the calling thread's suspension count: no record opens on
// that thread while it is above 0.
void suspend_logging(bool suspend);
// Writes every log buffer's gathered records to its file, waiting at most a second for each
// buffer another thread holds: the crash handler's last step before the process ends.
void write_logs_after_crash();

}  // namespace ostra::detail
