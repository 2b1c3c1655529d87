#include "base/foundation/debugger.h"

#include "platform/shell.h"

namespace ostra::detail {

bool debugger_attached() {
    return IsDebuggerPresent() != FALSE;
}

void break_into_debugger() {
    // Without a debugger the platform ignores the trap; the caller then simply throws.
    DebugBreak();
}

}  // namespace ostra::detail
