// Test support of the device layer's log: the folder its three files are written to.
#pragma once

#include <string>

namespace ostra::g::d3d::detail {

// Closes the three log files and starts them again, empty, in `folder` (the program's folder
// when empty). References from earlier calls to the channel getters become invalid.
void set_log_folder(const std::string& folder);
// The full path of "d3d.log" as it is currently set.
std::string log_path();

}  // namespace ostra::g::d3d::detail
