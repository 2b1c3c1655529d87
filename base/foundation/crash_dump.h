// Crash dumps: when the process receives a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT), the call stack of the crashing thread goes to the log file and a text crash record
// (signal, registers, frames) to "<module>.dmp" next to the program, keeping the previous dump
// as "<module>.prev.dmp". The engine's crash handler uses the same writer.
#pragma once

#include <ucontext.h>

#include <string>

namespace ostra {

// What the signal handler knows of a crash.
struct ExceptionPointers {
    int signal = 0;
    int code = 0;                         // the signal's si_code
    const void* address = nullptr;        // the faulting address, when the signal has one
    const ucontext_t* context = nullptr;  // the machine context at the crash
};

// Installs the fatal-signal handlers on an alternate stack, once per process (repeated calls do
// nothing). The handler does only async-signal-safe work: it hands the crash to a thread
// prepared here, which runs crash_filter, and then lets the signal take the course it had
// before (the system's default unless something else handled it).
void install_crash_handler();

// The installed filter (see set_crash_filter) with the pointers, else write_crash_dump; 0: the
// crash continues to its default handling.
long crash_filter(const ExceptionPointers* pointers);

// A filter the prepared thread runs in place of write_crash_dump (the engine's crash report
// installs one); null restores the plain dump. Answers the previous filter.
using CrashFilter = long (*)(const ExceptionPointers* pointers);
CrashFilter set_crash_filter(CrashFilter filter);

// "SIGSEGV", "SIGBUS", "SIGFPE", "SIGILL" or "SIGABRT"; "signal" for any other number.
const char* signal_name(int signal);

// Writes the dump to dump_file_name(). True when it was written.
bool write_crash_dump(const ExceptionPointers* pointers);

// Logs the call stack of the crash (or of the calling thread when pointers is null) into the
// default log stream, then writes the crash record to the path through the fallback opener.
// True when the record was written.
bool write_minidump(const char* path, const ExceptionPointers* pointers);

// The configured dump path when one is set, else the path of the last dump actually written
// (empty when none was), for the crash report that sends it.
std::string dump_path();

// The name write_crash_dump writes to: the configured path, else the log folder (log.h) and the
// module's base name with ".dmp" ("minidump.dmp" when the module's name cannot be had).
std::string dump_file_name();

}  // namespace ostra
