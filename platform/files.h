#pragma once
// Files and paths. Every path the program names goes through platform::resolve_path: "\" is
// "/", doubled separators collapse, and each component is matched case-insensitively against
// what is on disk (an exact match wins), so "Data\Levels-Xml\Level_001.xml" and
// "data/levels-xml/level_001.xml" name the same file. Paths are narrow texts; new components
// keep the caller's spelling.

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/types.h"

// ---- The resolver and the program's folders ---------------------------------------------------

namespace platform {

// The path as it is on disk. Existing components take their on-disk spelling; the first
// component that does not exist and everything after it keep the caller's spelling. "\" becomes
// "/", runs of separators collapse to one, "." components are dropped (a path of only "." stays
// "."), ".." is kept, and a trailing separator is kept. An empty path stays empty. Directory
// listings are cached and re-read when the folder's modification time changes.
std::string resolve_path(const std::string& path);

// Forgets every cached listing (the resolver also notices changes by itself).
void clear_path_cache();

// While one lives, the resolver on this thread checks each folder's status once for all the
// names looked up in it, instead of once per name: a name tried with one extension after another
// then costs one call in all. Files this thread writes or moves through platform::fopen,
// CreateFileA, CopyFileA and MoveFileExA, and a change of the current folder by
// SetCurrentDirectoryA, end the remembered checks at once; a file another thread
// or program adds to a folder while a scope lives may be missed until the scope ends, so keep it
// around a short run of lookups. Scopes nest; the outermost one's end forgets the checks.
class FolderCheckScope {
public:
    FolderCheckScope();
    ~FolderCheckScope();
    FolderCheckScope(const FolderCheckScope&) = delete;
    FolderCheckScope& operator=(const FolderCheckScope&) = delete;
};

// The program's own file (/proc/self/exe) and its folder (ending in "/").
std::string program_path();
std::string program_folder();

// The working folder the process was started in, ending in "/" (empty when it could not be
// read): the folder a path given relative on the command line is taken from, wherever the program
// has gone since.
std::string start_folder();
// The path taken from the start folder when relative; an empty or absolute path as it is.
std::string from_start_folder(const std::string& path);

// The temporary folder ($TMPDIR, else /tmp), ending in "/".
std::string temp_folder();

// The per-user application-data folder ($XDG_DATA_HOME, default ~/.local/share), the
// per-user configuration folder ($XDG_CONFIG_HOME, default ~/.config), the per-user state folder
// for logs and the like ($XDG_STATE_HOME, default ~/.local/state), the per-user cache folder for
// what can be made again ($XDG_CACHE_HOME, default ~/.cache), and the folder shared by all users
// of the machine (the per-user one here: a desktop has one player). A variable that does not name
// an absolute path is passed over. None ends in "/".
std::string user_data_folder();
std::string user_config_folder();
std::string user_state_folder();
std::string user_cache_folder();
std::string common_data_folder();

// The folder for lock files and the like ($XDG_RUNTIME_DIR, else the temp folder), no "/".
std::string runtime_folder();

// Opens a C stream through the resolver (fopen modes). A folder is not opened: null, errno EISDIR and
// the last error ERROR_ACCESS_DENIED.
std::FILE* fopen(const std::string& path, const char* mode);

// The last-write time of a path as a file time number, 0 when the path cannot be read.
std::uint64_t file_write_time(const std::string& path);

// Creates the folder and every missing parent; true when the folder exists afterwards.
bool create_folders(const std::string& path);

// True when the name matches the pattern of "*" (any run) and "?" (one character), compared
// without regard to ASCII case. As on Windows, "*.*" also matches names without a dot.
bool wildcard_match(const std::string& pattern, const std::string& name);

// Case-insensitive comparison of two narrow texts (ASCII letters folded); <0, 0 or >0.
int compare_no_case(const std::string& a, const std::string& b);

}  // namespace platform

// ---- Win32-shaped file handles ----------------------------------------------------------------

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD FILE_SHARE_DELETE = 0x4;
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
inline constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;
inline constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;

inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;

// Opens or creates a file. Share modes are accepted and not enforced (POSIX files are always
// shared). New files are created with mode 0666 less the umask; attributes are otherwise ignored.
// Fails with ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND / ERROR_FILE_EXISTS / ERROR_ACCESS_DENIED.
// CREATE_ALWAYS and OPEN_ALWAYS on an existing file succeed and set ERROR_ALREADY_EXISTS.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD disposition,
                   DWORD flags_and_attributes, HANDLE template_file);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, DWORD* read, void* overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, DWORD* written, void* overlapped);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* new_position, DWORD method);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method);
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
DWORD GetFileSize(HANDLE file, DWORD* size_high);
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* last_access, FILETIME* last_write);

namespace platform {
// The POSIX descriptor behind a file handle, -1 for anything else.
int file_descriptor(HANDLE file);
}  // namespace platform

// ---- Paths and attributes ---------------------------------------------------------------------

// FILE_ATTRIBUTE_DIRECTORY for folders, FILE_ATTRIBUTE_READONLY when not writable,
// FILE_ATTRIBUTE_HIDDEN for names starting with "."; FILE_ATTRIBUTE_NORMAL when none applies.
DWORD GetFileAttributesA(LPCSTR path);

struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};
enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0 };
BOOL GetFileAttributesExA(LPCSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID information);

BOOL DeleteFileA(LPCSTR path);
BOOL MoveFileA(LPCSTR existing, LPCSTR new_path);  // fails with ERROR_ALREADY_EXISTS when the target exists
inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
BOOL MoveFileExA(LPCSTR existing, LPCSTR new_path, DWORD flags);
BOOL CopyFileA(LPCSTR existing, LPCSTR new_path, BOOL fail_if_exists);
BOOL CreateDirectoryA(LPCSTR path, SECURITY_ATTRIBUTES* security);  // ERROR_ALREADY_EXISTS when present
BOOL RemoveDirectoryA(LPCSTR path);

DWORD GetCurrentDirectoryA(DWORD capacity, LPSTR buffer);  // length; the needed size when too small
BOOL SetCurrentDirectoryA(LPCSTR path);
DWORD GetTempPathA(DWORD capacity, LPSTR buffer);  // ends in "/"

// The program's file name (module null or the program's module). Answers the length; when the
// buffer is too small the name is cut, terminated, and ERROR_INSUFFICIENT_BUFFER is set.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD capacity);
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD capacity);

// Paths have no short form here: copies the path (answers the length, or the needed size).
DWORD GetShortPathNameW(LPCWSTR long_path, LPWSTR short_path, DWORD capacity);
DWORD GetShortPathNameA(LPCSTR long_path, LPSTR short_path, DWORD capacity);

// Special folders: the per-user and common application-data folders, the local one, the
// documents folder ($XDG_DOCUMENTS_DIR, else ~/Documents) and the desktop. The buffer holds
// MAX_PATH characters; with create set the folder is created when missing.
inline constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
inline constexpr int CSIDL_PERSONAL = 0x0005;
inline constexpr int CSIDL_APPDATA = 0x001a;
inline constexpr int CSIDL_LOCAL_APPDATA = 0x001c;
inline constexpr int CSIDL_COMMON_APPDATA = 0x0023;
inline constexpr int CSIDL_FLAG_CREATE = 0x8000;
BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create);
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create);

// ---- Finding files ----------------------------------------------------------------------------

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};

// Searches a folder for names matching the last component of the pattern ("*" and "?",
// case-insensitive); the folder part goes through the resolver. Results come sorted by name
// without regard to case, so the order is the same on every machine; "." and ".." are reported
// first for any folder but the root when the pattern matches them. A pattern naming an existing
// entry without wildcards finds that entry. Answers INVALID_HANDLE_VALUE with
// ERROR_FILE_NOT_FOUND (nothing matched) or ERROR_PATH_NOT_FOUND (no such folder).
HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data);  // FALSE with ERROR_NO_MORE_FILES at the end
BOOL FindClose(HANDLE search);
