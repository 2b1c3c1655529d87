#pragma once
// The per-user registry: HKEY_CURRENT_USER kept as a tree of folders under
// $XDG_CONFIG_HOME/varnwick/registry (default ~/.config), one folder per key and one values
// file per key, behind the Win32 subset the program uses. Key and value names compare without
// regard to ASCII case. Types and bytes round-trip exactly. Every write replaces the key's
// values file atomically (a temporary file, then a rename), so a kill never leaves a torn file.

#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

extern const HKEY HKEY_CLASSES_ROOT;
extern const HKEY HKEY_CURRENT_USER;
extern const HKEY HKEY_LOCAL_MACHINE;
extern const HKEY HKEY_USERS;

using REGSAM = DWORD;
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_OPTION_VOLATILE = 1;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Sub-key paths use "\" between keys ("/" belongs to a key name, as on Windows); an empty or
// null sub-key opens the key itself.
// Results are Win32 codes: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND (no such key or value),
// ERROR_MORE_DATA (the buffer is too small; *size then holds the size needed),
// ERROR_INVALID_HANDLE, ERROR_ACCESS_DENIED (a write through a key opened for reading, or any
// root but HKEY_CURRENT_USER), ERROR_INVALID_PARAMETER, ERROR_CANTWRITE (the disk refused).
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD options, REGSAM access, HKEY* result);
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD reserved, LPSTR key_class, DWORD options,
                        REGSAM access, SECURITY_ATTRIBUTES* security, HKEY* result, DWORD* disposition);
LSTATUS RegCloseKey(HKEY key);
// A null or empty name is the key's default value. With data null only the type and size are
// answered. REG_SZ data is stored as given (the terminating NUL only when the caller counted it).
LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LSTATUS RegDeleteValueA(HKEY key, LPCSTR name);
// Deletes a key that has no sub-keys.
LSTATUS RegDeleteKeyA(HKEY key, LPCSTR sub_key);

inline LSTATUS RegOpenKeyEx(HKEY key, LPCSTR sub_key, DWORD options, REGSAM access, HKEY* result) {
    return RegOpenKeyExA(key, sub_key, options, access, result);
}
inline LSTATUS RegCreateKeyEx(HKEY key, LPCSTR sub_key, DWORD reserved, LPSTR key_class, DWORD options,
                              REGSAM access, SECURITY_ATTRIBUTES* security, HKEY* result,
                              DWORD* disposition) {
    return RegCreateKeyExA(key, sub_key, reserved, key_class, options, access, security, result, disposition);
}
inline LSTATUS RegQueryValueEx(HKEY key, LPCSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) {
    return RegQueryValueExA(key, name, reserved, type, data, size);
}
inline LSTATUS RegSetValueEx(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                             DWORD size) {
    return RegSetValueExA(key, name, reserved, type, data, size);
}

namespace platform {

// The folder that holds HKEY_CURRENT_USER (read from the environment on every call).
std::string registry_folder();

// One stored value.
struct RegistryValue {
    std::string name;  // empty: the default value
    DWORD type = REG_NONE;
    std::string bytes;
};

// The file that keeps the values of HKEY_CURRENT_USER's sub-key, for messages that name it.
std::string registry_values_file(const std::string& sub_key);

// The values file of one key, as text. parse answers false (and leaves out nothing it could
// read before the fault) on a damaged file, with the damaged line in `fault` when given ("line 3
// (\"Muted\" 4 0Z)"); serialize then parse gives the same values back.
bool parse_registry_values(std::string_view text, std::vector<RegistryValue>& values,
                           std::string* fault = nullptr);
std::string serialize_registry_values(const std::vector<RegistryValue>& values);

}  // namespace platform
