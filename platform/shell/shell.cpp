// The desktop around the program: opening documents (checks here, the launch in the chosen
// driver), GUIDs, the system version, memory and processor figures, the debugger.

#include "platform/shell.h"

#include <errno.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/driver_choice.h"
#include "platform/files.h"
#include "platform/internal.h"
#include "platform/shell/driver.h"
#include "platform/text.h"
#include "platform/threads.h"

namespace {

// A URL: a scheme of letters, digits, "+", "-", "." followed by ":" (longer than a drive letter).
bool is_url(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon < 2)
        return false;
    // The first character must be a letter, so "/tmp/a:b" fails at its slash and stays a path
    // despite the colon.
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok)
            return false;
    }
    return true;
}

bool ends_with_no_case(const std::string& text, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    // The length test comes first because size() - n would wrap around for a text shorter than the
    // suffix.
    return text.size() >= n && platform::compare_no_case(text.substr(text.size() - n), suffix) == 0;
}

// The URL of an internet shortcut file ("URL=" in its "[InternetShortcut]" section).
std::string shortcut_url(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // getline removes only the "\n", so a file with CRLF line ends would otherwise leave a
        // "\r" at the end of the address.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A bare "URL=" is passed over and the search goes on. When no line matches, or the file
        // cannot be read, the empty result fails the caller's is_url test.
        if (line.size() > 4 && platform::compare_no_case(line.substr(0, 4), "URL=") == 0)
            return line.substr(4);
    }
    return std::string();
}

std::string proc_field(const char* file, const char* field) {
    std::ifstream in(file);
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line)) {
        // The colon must follow the name directly, so a longer field name with the same beginning
        // does not match. "VmRSS:   1234 kB" yields "1234 kB".
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') {
            std::size_t start = line.find_first_not_of(" \t", n + 1);
            return start == std::string::npos ? std::string() : line.substr(start);
        }
    }
    return std::string();
}

// A "<number> kB" field of a /proc file, in bytes.
std::uint64_t proc_kilobytes(const char* file, const char* field) {
    // strtoull stops at the space before the unit, so "16 kB" gives 16 * 1024 = 16384. A missing
    // field is an empty text and gives 0.
    return std::strtoull(proc_field(file, field).c_str(), nullptr, 10) * 1024;
}

}  // namespace

// A target that is not a URL must be an existing ".url" file, whose address then replaces it.
// Direct and shortcut addresses meet at the same scheme check before a driver sees them. Owner,
// parameters and show state are ignored.
HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR folder, int) {
    if (verb && *verb && _stricmp(verb, "open") != 0)
        return reinterpret_cast<HINSTANCE>(SE_ERR_NOASSOC);
    if (!file || !*file)
        return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(ERROR_FILE_NOT_FOUND));
    std::string target = file;
    const auto refuse = [&](const std::string& what) {
        platform::detail::log_and_stderr(
            ("shell: not opening " + what + ": only http, https and mailto addresses are opened").c_str());
        return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(SE_ERR_NOASSOC));
    };
    if (!is_url(target)) {
        // Only a relative name is joined to the folder: "play.url" with "/opt/game" becomes
        // "/opt/game/play.url". The earlier check for an empty file makes target[0] a real
        // character.
        if (folder && *folder && target[0] != '/' && target[0] != '\\')
            target = std::string(folder) + "/" + target;
        target = platform::resolve_path(target);
        struct stat st {};
        // Checked before any refusal, so that a missing file answers ERROR_FILE_NOT_FOUND without
        // a diagnostic.
        if (stat(target.c_str(), &st) != 0) {
            return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(ERROR_FILE_NOT_FOUND));
        }
        // An internet shortcut (the program's "play.url", "Homepage.url") opens the address it
        // holds: the player gets the web page rather than the shortcut file in an editor.
        if (!ends_with_no_case(target, ".url"))
            return refuse("the local file \"" + target + "\"");
        const std::string url = shortcut_url(target);
        if (!is_url(url))
            return refuse("the shortcut \"" + target + "\", which holds no address");
        target = url;
    }
    if (!platform::is_openable_address(target))
        return refuse("\"" + target + "\"");
    platform::detail::ShellDriver& driver = platform::chosen_backend() == platform::Backend::sdl
                                                ? platform::detail::sdl_shell_driver()
                                                : platform::detail::headless_shell_driver();
    // Any value above 32 means success to callers; open_url tests for just that.
    if (driver.open(target))
        return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(42));
    return reinterpret_cast<HINSTANCE>(SE_ERR_NOASSOC);
}

HRESULT CoCreateGuid(GUID* guid) {
    if (!guid)
        return E_FAIL;
    std::uint8_t bytes[16];
    std::size_t got = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // continues from what it has. The GUID is written only once all 16 bytes are there; a failure
    // leaves it unchanged.
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return E_FAIL;
        got += static_cast<std::size_t>(n);
    }
    // The low four bits stay random and the high four become 4: 0xAB turns into 0x4B. Below, the
    // top two bits become binary 10, so 0xFF turns into 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4: random
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // the standard variant
    // The fields are put together high byte first whatever the machine's byte order, so the
    // version digit from bytes[6] leads Data3 and the third group of guid_text.
    guid->Data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                  (std::uint32_t{bytes[2]} << 8) | bytes[3];
    guid->Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    guid->Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(guid->Data4, bytes + 8, 8);
    return S_OK;
}

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    // The caller fills in the size beforehand; it also tells which of the two structures the
    // pointer leads to.
    if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) &&
                  info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    info->dwMajorVersion = 6;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 7601;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    std::strcpy(info->szCSDVersion, "Service Pack 1");
    // The fields past szCSDVersion exist only in the larger structure, so writing them for the
    // smaller size would overrun the caller's memory.
    if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXA)) {
        auto* ex = reinterpret_cast<OSVERSIONINFOEXA*>(info);
        ex->wServicePackMajor = 1;
        ex->wServicePackMinor = 0;
        ex->wSuiteMask = 0x100;  // a single-user desktop
        ex->wProductType = 1;    // a workstation
        ex->wReserved = 0;
    }
    return TRUE;
}

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
    if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::uint64_t total = proc_kilobytes("/proc/meminfo", "MemTotal");
    const std::uint64_t available = proc_kilobytes("/proc/meminfo", "MemAvailable");
    const std::uint64_t swap_total = proc_kilobytes("/proc/meminfo", "SwapTotal");
    const std::uint64_t swap_free = proc_kilobytes("/proc/meminfo", "SwapFree");
    status->ullTotalPhys = total;
    status->ullAvailPhys = available;
    // Capping available at total keeps the unsigned subtraction from wrapping, and an unread total
    // of 0 skips the division. With 8000 in total and 2000 available, 6000 * 100 / 8000 gives 75.
    status->dwMemoryLoad = total ? static_cast<DWORD>((total - std::min(available, total)) * 100 / total) : 0;
    status->ullTotalPageFile = total + swap_total;
    status->ullAvailPageFile = available + swap_free;
    status->ullTotalVirtual = sizeof(void*) == 8 ? 0x7FFFFFFF0000ull : 0x7FFE0000ull;
    const std::uint64_t used = platform::process_memory().virtual_size;
    // Capped in the same way, so the result stops at 0 instead of wrapping.
    status->ullAvailVirtual = status->ullTotalVirtual - std::min(used, status->ullTotalVirtual);
    status->ullAvailExtendedVirtual = 0;
    return TRUE;
}

void GetSystemInfo(SYSTEM_INFO* info) {
    if (!info)
        return;
    // Fields not set below, such as the processor type, level and revision, read as 0.
    std::memset(info, 0, sizeof *info);
#if defined(__x86_64__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
#elif defined(__i386__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
#elif defined(__aarch64__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
#else
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif
    const long page = sysconf(_SC_PAGESIZE);
    info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(std::uintptr_t{0x10000});
    info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(
        static_cast<std::uintptr_t>(sizeof(void*) == 8 ? 0x7FFFFFFEFFFFull : 0x7FFEFFFFull));
    const unsigned count = platform::processor_count();
    info->dwNumberOfProcessors = count;
    // Shifting by the full width of the type is undefined, hence the separate case of all ones.
    // Four processors give (1 << 4) - 1 = 15, one bit for each.
    info->dwActiveProcessorMask =
        count >= sizeof(DWORD_PTR) * 8 ? ~DWORD_PTR{0} : (DWORD_PTR{1} << count) - 1;
    info->dwAllocationGranularity = 65536;
}

BOOL IsDebuggerPresent() {
    const std::string tracer = proc_field("/proc/self/status", "TracerPid");
    // The kernel reports tracer 0 when nothing traces the process. An unreadable status file also
    // counts as no debugger.
    return !tracer.empty() && tracer != "0" ? TRUE : FALSE;
}

void OutputDebugStringA(LPCSTR text) {
    if (text)
        std::fputs(text, stderr);
}

void OutputDebugStringW(LPCWSTR text) {
    if (text)
        std::fputs(platform::utf8_from_wide(text).c_str(), stderr);
}

void DebugBreak() {
    // Untraced, SIGTRAP would by default end the process, so it is raised only under a debugger.
    if (IsDebuggerPresent())
        raise(SIGTRAP);
}

namespace platform {

bool is_openable_address(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string scheme = text.substr(0, colon);
    return compare_no_case(scheme, "http") == 0 || compare_no_case(scheme, "https") == 0 ||
           compare_no_case(scheme, "mailto") == 0;
}

bool open_url(const std::string& url_or_path) {
    return reinterpret_cast<std::uintptr_t>(
               ShellExecuteA(nullptr, "open", url_or_path.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}

GUID new_guid() {
    // Zeroed first because CoCreateGuid's result is not passed on: if it fails, the caller gets an
    // all-zero GUID.
    GUID guid{};
    CoCreateGuid(&guid);
    return guid;
}

std::string guid_text(const GUID& g) {
    // Data4 is split after its second byte, which gives groups of 8, 4, 4, 4 and 12 digits.
    return format("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3, g.Data4[0],
                  g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

ProcessMemory process_memory() {
    ProcessMemory memory;
    // Each figure reads the status file anew, so the three may come from slightly different
    // moments. One that cannot be read is 0.
    memory.working_set = proc_kilobytes("/proc/self/status", "VmRSS");
    memory.peak_working_set = proc_kilobytes("/proc/self/status", "VmHWM");
    memory.virtual_size = proc_kilobytes("/proc/self/status", "VmSize");
    return memory;
}

std::string processor_name() {
    return proc_field("/proc/cpuinfo", "model name");
}

unsigned processor_mhz() {
    std::string text = proc_field("/proc/cpuinfo", "cpu MHz");
    return text.empty() ? 0u : static_cast<unsigned>(std::strtod(text.c_str(), nullptr) + 0.5);
}

}  // namespace platform
