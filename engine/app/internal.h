// What the application object's files share: its record channel on the default log and the exit
// codes of a refused command line or demo and of a start without a window system.
#pragma once

#include "base/foundation/log.h"

namespace Lark::detail {

// The application object's own records on the default log: what it did, not faults.
inline ostra::LogChannel& AppLog() {
    static ostra::LogChannel channel(static_cast<const char*>(nullptr), ostra::kLogInfoFlag, 0);
    return channel;
}

// Process exit code of a refused command line or demo.
inline constexpr int kExitBadCommandLine = 2;
// Process exit code of a start that cannot show a window (no display), as the program's own
// failed start ends.
inline constexpr int kExitNoWindowSystem = 255;

}  // namespace Lark::detail
