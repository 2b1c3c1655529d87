// Building, listing and unpacking pack files (the varnwick-pak tool and its tests).
#pragma once

#include <string>
#include <vector>

#include "base/pak/PakFormat.h"

namespace packlib {

// Packs every regular file under folder (sub-folders included, in name order) into a new pack
// at pak_path. Names are stored relative to the folder with backslashes and their case as on
// disk. The pack is written beside its final name and renamed into place, so an interrupted run
// leaves no partial pack. Symbolic links and special files are never followed or packed; each
// one left out is described in `skipped` when given. False, with the reason, when a file cannot
// be read, a name is too long, two names differ only in case, or the pack would exceed the
// format's size.
bool create_pak(const std::string& pak_path, const std::string& folder, std::string& error,
                std::vector<std::string>* skipped = nullptr);

// The directory of a pack file. A folder, names that differ only in case and a name that is
// both a file and the folder of other entries are refused with the reason.
bool list_pak(const std::string& pak_path, std::vector<PakRecord>& records, std::string& error);

// Writes every entry of a pack under folder, creating sub-folders, with the entries' stored
// last-write times. Entries whose names would leave the folder (absolute names, "." or ".."
// components, empty components), names that differ only in case and a name that is both a file
// and a folder are refused before anything is written. Symbolic links already in the folder are
// never followed: an entry whose way passes through one, or that would replace one, is refused
// with the link's name and extraction stops there.
bool extract_pak(const std::string& pak_path, const std::string& folder, std::string& error);

}  // namespace packlib
