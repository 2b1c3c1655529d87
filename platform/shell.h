#pragma once
// The desktop around the program: opening URLs and documents, GUIDs, the system version, memory
// and processor figures, the debugger and its output.

#include <cstdint>
#include <string>

#include "platform/types.h"

// Opens a web or mail address with the desktop's handler (xdg-open) without waiting: only http,
// https and mailto addresses are handed on, and an internet shortcut (".url") opens the address it
// holds under the same rule; any other scheme ("file:", "javascript:") and any other local file
// are refused with a diagnostic, since the handler would open or run whatever they name. Only the
// verbs "open" and null are known. The address is handed over as one argument, never through a
// shell. Answers a value above 32 on success, SE_ERR_NOASSOC (refused, or no handler) or
// ERROR_FILE_NOT_FOUND (a local file that does not exist) otherwise.
inline constexpr int SE_ERR_NOASSOC = 31;
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR folder, int show);

// A new random (version 4) GUID. Answers 0 (S_OK).
using HRESULT = LONG;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
HRESULT CoCreateGuid(GUID* guid);

// The system version: answered as Windows NT 6.1 build 7601 so the newer-system paths run.
// dwOSVersionInfoSize must be sizeof(OSVERSIONINFOA) (148) or sizeof(OSVERSIONINFOEXA) (156);
// anything else fails with ERROR_INSUFFICIENT_BUFFER.
inline constexpr DWORD VER_PLATFORM_WIN32s = 0;
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
struct OSVERSIONINFOEXA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
BOOL GetVersionExA(OSVERSIONINFOA* info);  // an OSVERSIONINFOEXA is passed by its first member

// Memory of the machine (/proc/meminfo).
struct MEMORYSTATUSEX {
    DWORD dwLength;
    DWORD dwMemoryLoad;  // percent in use
    ULONGLONG ullTotalPhys;
    ULONGLONG ullAvailPhys;
    ULONGLONG ullTotalPageFile;
    ULONGLONG ullAvailPageFile;
    ULONGLONG ullTotalVirtual;
    ULONGLONG ullAvailVirtual;
    ULONGLONG ullAvailExtendedVirtual;
};
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
inline constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
inline constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
inline constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
inline constexpr WORD PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;
void GetSystemInfo(SYSTEM_INFO* info);

// A debugger traces this process (TracerPid in /proc/self/status).
BOOL IsDebuggerPresent();
// Debug output goes to stderr as it is (no newline is added).
void OutputDebugStringA(LPCSTR text);
void OutputDebugStringW(LPCWSTR text);
// Stops in the debugger (SIGTRAP); without a debugger the signal is ignored.
void DebugBreak();

namespace platform {

// Opens a web or mail address (see ShellExecuteA); true when the handler was started.
bool open_url(const std::string& url_or_path);

// Whether the text is an address the program hands to the desktop: its scheme (compared without
// case) is http, https or mailto.
bool is_openable_address(const std::string& text);

// A new GUID and its "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" upper-case text.
GUID new_guid();
std::string guid_text(const GUID& guid);

// The process's memory (/proc/self/status): resident and peak resident bytes, and virtual bytes.
struct ProcessMemory {
    std::uint64_t working_set = 0;
    std::uint64_t peak_working_set = 0;
    std::uint64_t virtual_size = 0;
};
ProcessMemory process_memory();

// The processor's model text (/proc/cpuinfo "model name"), empty when unknown, and its
// clock in MHz (0 when unknown).
std::string processor_name();
unsigned processor_mhz();

}  // namespace platform
