// The device layer's log: three information channels registered at start-up, each over its own
// log file in the program's log folder (ostra::log_folder(); the program's folder when none is
// set), started afresh by the first record of the session and not made before it. Every trace
// and error message of the device layer goes to "d3d.log"; the texture channels
// ("d3d_texture.log", "d3d_texture_errs.log") are registered for texture diagnostics and written
// by nothing yet, so their files never appear.
// Main thread only, like the rest of the layer.
//
//     ostra::g::d3d::d3d_log("found %d adapters\n", count);
#pragma once

#include "base/foundation/log.h"

namespace ostra::g::d3d {

// The unnamed channel over "d3d.log".
const ostra::LogChannel& log_channel();
// "d3d_texture" over "d3d_texture.log" and "d3d_texture_err" over "d3d_texture_errs.log".
const ostra::LogChannel& texture_log_channel();
const ostra::LogChannel& texture_errors_log_channel();

// Formats the arguments (printf rules) into one record of "d3d.log"; a text longer than 1023
// characters is replaced by "too long message". The text carries its own line breaks.
void d3d_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace ostra::g::d3d
