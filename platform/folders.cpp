// Win32-shaped folder queries: current, temporary, module file, short names, special folders.

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/internal.h"
#include "platform/text.h"

namespace platform::detail {

// These functions answer folder and path queries from POSIX calls and the platform helpers, and
// differ in how they treat a short buffer. copy_out_path writes nothing when the text does not fit
// and answers the size needed with the terminator, 5 for "/tmp"; on success it answers the length
// without it, 4. The module-name queries use copy_cut instead, which writes a shortened name. The
// start folder is taken once during static initialisation, so later SetCurrentDirectoryA calls do
// not affect it.
DWORD copy_out_path(const std::string& text, char* buffer, DWORD capacity) {
    if (text.size() + 1 > capacity || !buffer)
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

// Sizes here count wchar_t units, not bytes. With a real buffer, an answer below the capacity
// means the text was copied, and one above it means nothing was written.
DWORD copy_out_path(const std::wstring& text, wchar_t* buffer, DWORD capacity) {
    if (text.size() + 1 > capacity || !buffer)
        return static_cast<DWORD>(text.size() + 1);
    std::wmemcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

}  // namespace platform::detail

namespace {

std::string current_folder() {
    std::vector<char> buffer(PATH_MAX);
    // PATH_MAX is only a first guess: ERANGE doubles the buffer and tries again, while any other
    // error sets the last error and gives an empty text.
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) {
            platform::set_last_error_from_errno();
            return std::string();
        }
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// The working folder the process started in, taken before main (the static data of this file is
// set up before the program runs, and nothing changes the folder before then).
const std::string& start_folder_of_process() {
    // A function-local static is filled on the first call, so code that asks during its own static
    // initialisation still gets a finished value.
    static const std::string folder = [] {
        std::string taken = current_folder();
        if (!taken.empty() && taken.back() != '/')
            taken += '/';
        return taken;
    }();
    return folder;
}
// This variable exists for its initialiser, which forces the folder to be read early. Without it
// the first reading could come after the current folder had changed.
[[maybe_unused]] const bool start_folder_taken = !start_folder_of_process().empty();

// Copies the module's name, cut to fit, by the rules of the module-name query.
template <typename Char>
DWORD copy_cut(const std::basic_string<Char>& name, Char* buffer, DWORD capacity) {
    // With no room even for the terminator nothing is written; capacity - 1 below would wrap
    // around for zero.
    if (!buffer || capacity == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // A name of 5 characters needs a capacity of 6. With 5, the code below copies 4 characters and
    // the terminator and answers 5, so an answer equal to the capacity marks a cut name.
    if (name.size() < capacity) {
        std::copy(name.begin(), name.end(), buffer);
        buffer[name.size()] = Char(0);
        return static_cast<DWORD>(name.size());
    }
    std::copy(name.begin(), name.begin() + (capacity - 1), buffer);
    buffer[capacity - 1] = Char(0);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return capacity;
}

bool is_program(HMODULE module) {
    return module == nullptr || module == platform::detail::program_module();
}

std::string special_folder(int csidl) {
    const std::string home =
        platform::detail::env("HOME").empty() ? std::string("/tmp") : platform::detail::env("HOME");
    // Callers may combine the create flag with the folder number: 0x801a is reduced to 0x001a,
    // CSIDL_APPDATA. A number not handled here gives an empty text, which the callers treat as an
    // error.
    switch (csidl & ~CSIDL_FLAG_CREATE) {
        case CSIDL_APPDATA:
        case CSIDL_LOCAL_APPDATA:
            return platform::user_data_folder();
        case CSIDL_COMMON_APPDATA:
            return platform::common_data_folder();
        case CSIDL_PERSONAL:
            return home + "/Documents";
        case CSIDL_DESKTOPDIRECTORY:
            return home + "/Desktop";
        default:
            return std::string();
    }
}

}  // namespace

std::string platform::start_folder() {
    return start_folder_of_process();
}

std::string platform::from_start_folder(const std::string& path) {
    if (path.empty() || path[0] == '/')
        return path;
    // The start folder ends in "/", so "/games/" and "maps/a.xml" join to "/games/maps/a.xml". If
    // it could not be read, the relative path comes back unchanged.
    return start_folder_of_process() + path;
}

DWORD GetCurrentDirectoryA(DWORD capacity, LPSTR buffer) {
    const std::string folder = current_folder();
    if (folder.empty())
        return 0;
    return platform::detail::copy_out_path(folder, buffer, capacity);
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Remembered folder checks name folders relative to the old current folder.
    platform::detail::forget_folder_checks();
    if (::chdir(platform::resolve_path(path).c_str()) != 0) {
        platform::set_last_error_from_errno();
        // A missing folder would otherwise be reported as a missing file.
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

DWORD GetTempPathA(DWORD capacity, LPSTR buffer) {
    return platform::detail::copy_out_path(platform::temp_folder(), buffer, capacity);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD capacity) {
    if (!is_program(module)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    return copy_cut(platform::program_path(), buffer, capacity);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD capacity) {
    if (!is_program(module)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    // Narrow paths are bytes of the system code page; the wide form converts back to the same bytes.
    return copy_cut(platform::wide_from_cp1251(platform::program_path()), buffer, capacity);
}

DWORD GetShortPathNameA(LPCSTR long_path, LPSTR short_path, DWORD capacity) {
    if (!long_path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The path is copied as given, without the resolver or a check that it exists.
    return platform::detail::copy_out_path(std::string(long_path), short_path, capacity);
}

DWORD GetShortPathNameW(LPCWSTR long_path, LPWSTR short_path, DWORD capacity) {
    if (!long_path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return platform::detail::copy_out_path(std::wstring(long_path), short_path, capacity);
}

BOOL SHGetSpecialFolderPathA(HWND, LPSTR path, int csidl, BOOL create) {
    const std::string folder = special_folder(csidl);
    // A length of MAX_PATH is already too long, because the terminator needs the last place.
    if (!path || folder.empty() || folder.size() >= MAX_PATH) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((create || (csidl & CSIDL_FLAG_CREATE)) && !platform::create_folders(folder))
        return FALSE;
    std::memcpy(path, folder.c_str(), folder.size() + 1);
    return TRUE;
}

BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create) {
    // The narrow call does the checks and any folder creation. The code page has one byte per
    // character, so what fits here also fits a wide buffer of MAX_PATH.
    char narrow[MAX_PATH];
    if (!path || !SHGetSpecialFolderPathA(owner, narrow, csidl, create))
        return FALSE;
    const std::wstring wide = platform::wide_from_cp1251(narrow);
    std::wmemcpy(path, wide.c_str(), wide.size() + 1);
    return TRUE;
}
