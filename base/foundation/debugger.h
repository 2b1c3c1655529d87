// The debugger as the failure reports (exception.h) and the log (log.h) see it: whether one
// traces the process, and a breakpoint trap. Any thread.
#pragma once

namespace ostra::detail {

// Stops in the debugger when one is attached (a breakpoint trap), otherwise does nothing.
void break_into_debugger();
// Whether a debugger traces the process.
bool debugger_attached();

}  // namespace ostra::detail
