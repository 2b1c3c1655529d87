// The game's data folder as the application keeps it: "data/@path", normalised when it is set
// (lower case, "/" separators, a trailing "/", parent steps resolved). The application finds its
// property files in it.
//
//     set_data_folder("Data\\Music\\..\\");   // stored as "data/"
//     game_data_folder() + "properties.xml";  // "data/properties.xml"
//
// The data folder is process-wide; set it once at start-up on the main thread.
#pragma once

#include <string>

namespace ostra::varnwick::gui {

// Stores the folder and normalises the stored copy.
void set_data_folder(const std::string& folder);
// The stored data folder ("" until set_data_folder).
const std::string& game_data_folder();

// Lower case, "\" as "/", a trailing "/", parent steps resolved where they name a real element
// ("Data\Music\..\" gives "data/"; a drive is never removed: "C:\.." gives "c:/"); a path that
// begins with "." is made absolute against the current folder first; an emptied path is ".".
void normalize_folder(std::string& path);

}  // namespace ostra::varnwick::gui
