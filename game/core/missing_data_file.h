// A game data file asked for and not found, the failure that names it (an ostra::DataFileError, which
// the screens tell the player of): a descriptor no file describes, a file a descriptor names.
//
//     throw_missing_descriptor(OSTRA_HERE, "Attempt to take non-existent descriptor: " + id,
//                              levels_dir(), id + ".xml");
#pragma once

#include <string>

#include "base/foundation/exception.h"

namespace ostra::varnwick::core {

// What a failure about a descriptor that no file describes adds to its message, so that the
// data's author learns where it is looked for: "missing: no file in <folder> describes it
// (expected <folder>/<file>)". The file is the one its id names, or the folder's mask.
std::string missing_descriptor_note(const std::string& folder, const std::string& file);

// A game data file asked for and not found. The message says what asked for it and where it was
// looked for; file() names it on its own, as the game looks for it (relative to the game's
// folder), or the folder's mask where any file matching it would do.
class MissingDataFile : public DataFileError {
public:
    MissingDataFile(const std::string& message, const std::string& file);
};

// Reports the failure at `where`, as the OSTRA_* throws do, and throws MissingDataFile: the message
// followed by "; " and missing_descriptor_note(folder, file), the file folder + "/" + file.
[[noreturn]] void throw_missing_descriptor(const SourceLocation& where, const std::string& message,
                                           const std::string& folder, const std::string& file);

}  // namespace ostra::varnwick::core
