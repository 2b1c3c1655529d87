// Saving a whole file so that a kill or a failure at any moment leaves a loadable file with
// either the old or the new contents: the bytes go to "<path>.tmp", are flushed to the disk,
// the old file is kept as "<name>.prev<extension>" and the temporary file is renamed over the
// path. The profiles and the best-results files are saved this way.
#pragma once

#include <functional>
#include <string>

namespace ostra::varnwick::core {

enum class SaveStep { create_folders, write_temporary, flush_temporary, keep_previous, replace, count };

// Stops a save before a step, as a kill would, leaving whatever the earlier steps made; at
// write_temporary only the first half of the bytes is written. For tests; null to clear.
using SaveInterruption = std::function<bool(SaveStep step)>;
void set_save_interruption(SaveInterruption interruption);

// False with the reason in `error` when the file could not be saved (the old file is then as
// it was). The path goes through the platform's resolver. With keep_previous false the old
// file is not moved to the previous-file name: a damaged file must not replace a previous copy
// that is the last one known to be good.
bool save_file_safely(const std::string& path, const std::string& bytes, std::string& error,
                      bool keep_previous = true);

// "<folder>/<name>.prev<extension>": where the previous contents are kept.
std::string previous_file_path(const std::string& path);

// Copies the file to the path with the suffix (a damaged file kept aside before anything
// overwrites it); false when it could not be copied.
bool keep_file_aside(const std::string& path, const std::string& suffix);

}  // namespace ostra::varnwick::core
