// Building, listing and unpacking pack files (the varnwick-pak tool and its tests).
#pragma once

#include <string>
#include <vector>

#include "engine/resources/pak/PakFormat.h"

namespace packlib {

// Packs every regular file under folder (sub-folders included, in name order) into a new pack
// at pak_path. Names are stored relative to the folder with backslashes and their case as on
// disk. The pack is written beside its final name and renamed into place, so an interrupted run
// leaves no partial pack. False, with the reason, when a file cannot be read, a name is too
// long, two names differ only in case, or the pack would exceed the format's size.
bool create_pak(const std::string& pak_path, const std::string& folder, std::string& error);

// The directory of a pack file.
bool list_pak(const std::string& pak_path, std::vector<PakRecord>& records, std::string& error);

// Writes every entry of a pack under folder, creating sub-folders, with the entries' stored
// last-write times. Entries whose names would leave the folder (absolute names, "." or ".."
// components, empty components) are refused before anything is written.
bool extract_pak(const std::string& pak_path, const std::string& folder, std::string& error);

}  // namespace packlib
