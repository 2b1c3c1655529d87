// The per-user registry as a folder tree: one folder per key (names escaped so that any key
// name is a safe folder name) holding a ".values" text file. Writes replace that file
// atomically: a temporary file is written and synced, then renamed over the old one.

#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/internal.h"

// Implements the registry calls on a folder tree, where an open key is a heap object holding an
// escaped path and its access rights, not an open file. Calls take the process-wide mutex, check
// the handle against the set of open keys, then turn its path into a folder. A query parses the
// whole values file and picks one entry. A set or delete locks the folder, parses the file,
// changes the list and writes it all back, so nothing is cached between calls. Parsing and
// serializing share one escape scheme and must change together.
struct HKEY__ {
    bool root_of_user = false;  // HKEY_CURRENT_USER itself
    bool other_root = false;    // a root this layer does not keep
    std::string path;           // escaped key folders below the root, "/"-separated
    REGSAM access = 0;
};

namespace {

// The predefined roots are static objects, so they are recognised by address and are not entered
// in open_keys(). A root with other_root set has no folder: opening a key or querying a value
// there answers ERROR_FILE_NOT_FOUND, while creating, setting and deleting answer
// ERROR_ACCESS_DENIED.
HKEY__ g_classes_root{false, true, {}, KEY_ALL_ACCESS};
HKEY__ g_current_user{true, false, {}, KEY_ALL_ACCESS};
HKEY__ g_local_machine{false, true, {}, KEY_ALL_ACCESS};
HKEY__ g_users{false, true, {}, KEY_ALL_ACCESS};

constexpr const char* kValuesFile = ".values";
constexpr const char* kHeader = "varnwick registry 1";

// Held by each Reg function from before the handle check until it returns, so another thread
// cannot close and delete a key that is still in use. It does not reach other processes;
// FolderLock does that.
std::mutex& registry_mutex() {
    static std::mutex m;
    return m;
}
// Touch only with registry_mutex() held. The set is allocated once and never destroyed, so calls
// made while static objects are torn down at exit still find it.
std::set<HKEY>& open_keys() {
    static auto* keys = new std::set<HKEY>;
    return *keys;
}

const char kHex[] = "0123456789ABCDEF";

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Escapes bytes outside printable ASCII and the characters given as %XX.
std::string escape(const std::string& text, const char* special) {
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // "%" is escaped whatever `special` holds, so each "%" in the result starts an escape and
        // unescape() can reverse it. For example "/" is 0x2F and becomes "%2F", and a space
        // becomes "%20".
        if (u <= 0x20 || u >= 0x7F || c == '%' || std::strchr(special, c)) {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// Reverses escape(), taking hex digits in either case. Answers false on a "%" without two hex
// digits after it; `out` then holds only the part decoded so far.
bool unescape(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%41" has size 3 and passes with i = 0, while "%4"
        // has size 2 and fails.
        if (i + 2 >= text.size())
            return false;
        const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

// A key name as a folder name: "/" and a leading "." escaped, letters kept so that the
// resolver's case folding gives the registry's case-insensitive names.
std::string folder_name(const std::string& key_name) {
    std::string name = escape(key_name, "/\\");
    // Without this a key named ".." would climb out of the tree, and one named ".values" would
    // collide with the values file of its parent. They become "%2E." and "%2Evalues".
    if (!name.empty() && name[0] == '.')
        name = "%2E" + name.substr(1);
    return name;
}

// Folds ASCII letters only, independent of the locale; bytes from 0x80 up compare exactly.
std::string fold(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    }
    return s;
}

std::string root_folder() {
    return platform::registry_folder() + "/HKEY_CURRENT_USER";
}

// The path is not yet resolved: pass it through platform::resolve_path before testing or opening
// it, so that a folder whose name differs only in case is found.
std::string key_folder(const HKEY__& key) {
    return key.path.empty() ? root_folder() : root_folder() + "/" + key.path;
}

// The escaped path of a sub-key below a key; empty components are skipped.
std::string sub_key_path(const HKEY__& base, LPCSTR sub_key) {
    std::string path = base.path;
    if (!sub_key)
        return path;
    std::string part;
    // Runs at each backslash and once more at the end for the last component. Skipping empty parts
    // makes leading, doubled and trailing backslashes harmless: "Software\\Foo Bar\" below the
    // root gives "Software/Foo%20Bar".
    auto flush = [&] {
        if (part.empty())
            return;
        if (!path.empty())
            path.push_back('/');
        path.append(folder_name(part));
        part.clear();
    };
    for (const char* p = sub_key; *p; ++p) {
        if (*p == '\\')
            flush();
        else
            part += *p;
    }
    flush();
    return path;
}

bool is_folder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Compares the pointer without reading through it, so a closed or made-up handle can be refused
// without touching freed memory. The caller holds registry_mutex().
HKEY__* live_key(HKEY key) {
    if (key == &g_current_user || key == &g_classes_root || key == &g_local_machine || key == &g_users)
        return key;
    return open_keys().count(key) ? key : nullptr;
}

bool read_file(const std::string& path, std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    std::fclose(file);
    return true;
}

// The values of a key folder; false when the file is damaged (what could be read is kept). The
// damage is told once, naming the file and the line: the values from there on keep the defaults
// of the program that reads them.
bool load_values(const std::string& folder, std::vector<platform::RegistryValue>& values) {
    std::string text;
    const std::string file = platform::resolve_path(folder + "/" + kValuesFile);
    if (!read_file(file, text))
        return true;  // no values yet
    std::string fault;
    // On a fault `values` already holds the entries before the damaged line, so a query can still
    // answer those.
    if (platform::parse_registry_values(text, values, &fault))
        return true;
    platform::detail::diagnostic_once(
        "registry damage " + file + " " + fault,
        "registry: the file '" + file + "' is damaged at " + fault +
            ": the value there and those after it are not read, and keep their defaults");
    return false;
}

// Writes the values file atomically. A damaged file that is about to be replaced is kept
// beside it first, so nothing that could not be read is thrown away.
LSTATUS store_values(const std::string& folder, const std::vector<platform::RegistryValue>& values,
                     bool damaged) {
    const std::string target = platform::resolve_path(folder + "/" + kValuesFile);
    if (damaged) {
        const std::string keep = target + ".damaged";
        std::rename(target.c_str(), keep.c_str());
        platform::diagnostic(
            ("registry: the damaged file '" + target + "' was kept as '" + keep + "'").c_str());
    }
    // The temporary file lies in the same folder as the target, because a rename is atomic only
    // within one file system. The process id keeps two programs from writing to the same temporary
    // file.
    const std::string temporary = target + ".tmp" + std::to_string(getpid());
    const std::string text = platform::serialize_registry_values(values);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return ERROR_CANTWRITE;
    bool ok = true;
    // write() may take only part of the text, so the loop goes on from `done`. An interrupted call
    // is repeated; another error, or a write of zero bytes, ends the loop as a failure.
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    // The calls stand left of "&& ok" so that they run even after a failed write; otherwise the
    // descriptor would leak. The sync comes before the rename, so the new name does not point at
    // data that has not reached the disk.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

// The one place that decides whether two value names are the same; query, set, delete and the
// parser all go through it. Answers end() when there is no match.
std::vector<platform::RegistryValue>::iterator find_value(std::vector<platform::RegistryValue>& values,
                                                          const std::string& name) {
    const std::string key = fold(name);
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (fold(it->name) == key)
            return it;
    }
    return values.end();
}

// Holds a key folder's lock while its values are read, changed and written back, so that two
// programs changing one key do not lose each other's values.
class FolderLock {
public:
    // Locks the folder rather than the values file, since each write replaces that file and a lock
    // on the old one would no longer keep others out. The call waits until the other holder is
    // done. O_CLOEXEC keeps a started program from inheriting the descriptor and with it the lock.
    explicit FolderLock(const std::string& folder)
        : fd_(::open(platform::resolve_path(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0)
            flock(fd_, LOCK_EX);
    }
    ~FolderLock() {
        // Closing the descriptor releases the lock.
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

// The handle stays valid until RegCloseKey takes it out of the set and deletes it. The caller
// holds registry_mutex().
HKEY new_key(const std::string& path, REGSAM access) {
    auto* key = new HKEY__{false, false, path, access};
    open_keys().insert(key);
    return key;
}

}  // namespace

const HKEY HKEY_CLASSES_ROOT = &g_classes_root;
const HKEY HKEY_CURRENT_USER = &g_current_user;
const HKEY HKEY_LOCAL_MACHINE = &g_local_machine;
const HKEY HKEY_USERS = &g_users;

// The requested access is only recorded here; the value functions test it later. Once `result` is
// known to be given it is cleared first, so a failed open leaves a null handle.
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD, REGSAM access, HKEY* result) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::lock_guard lock(registry_mutex());
    HKEY__* base = live_key(key);
    if (!base)
        return ERROR_INVALID_HANDLE;
    if (base->other_root)
        return ERROR_FILE_NOT_FOUND;
    const std::string path = sub_key_path(*base, sub_key);
    // An empty path is HKEY_CURRENT_USER itself, which opens even before its folder exists;
    // RegSetValueExA creates that folder at the first write.
    if (!path.empty() && !is_folder(platform::resolve_path(root_folder() + "/" + path)))
        return ERROR_FILE_NOT_FOUND;
    *result = new_key(path, access);
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD, LPSTR, DWORD, REGSAM access, SECURITY_ATTRIBUTES*,
                        HKEY* result, DWORD* disposition) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::lock_guard lock(registry_mutex());
    HKEY__* base = live_key(key);
    if (!base)
        return ERROR_INVALID_HANDLE;
    if (base->other_root)
        return ERROR_ACCESS_DENIED;
    const std::string path = sub_key_path(*base, sub_key);
    const std::string folder = path.empty() ? root_folder() : root_folder() + "/" + path;
    // Must be asked before the folders are created, since the disposition reports whether the key
    // was there beforehand.
    const bool existed = is_folder(platform::resolve_path(folder));
    if (!existed && !platform::create_folders(folder))
        return ERROR_CANTWRITE;
    if (disposition)
        *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *result = new_key(path, access);
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
    std::lock_guard lock(registry_mutex());
    // Closing a predefined root succeeds and leaves it usable; these objects are static and must
    // not reach the delete below.
    if (key == &g_current_user || key == &g_classes_root || key == &g_local_machine || key == &g_users) {
        return ERROR_SUCCESS;
    }
    // Erasing first makes a second close of the same handle answer ERROR_INVALID_HANDLE instead of
    // deleting twice.
    if (!open_keys().erase(key))
        return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(registry_mutex());
    HKEY__* k = live_key(key);
    if (!k)
        return ERROR_INVALID_HANDLE;
    if (k->other_root)
        return ERROR_FILE_NOT_FOUND;
    if (!(k->access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    std::vector<platform::RegistryValue> values;
    // No folder lock is needed to read: the file is replaced by a rename, so the reader gets
    // either the old text or the new one, whole. The result is ignored because values before a
    // damaged line still count.
    load_values(key_folder(*k), values);
    auto it = find_value(values, name ? name : "");
    if (it == values.end())
        return ERROR_FILE_NOT_FOUND;
    if (it->bytes.size() > 0xFFFFFFFFu)
        return ERROR_BADDB;
    const auto length = static_cast<DWORD>(it->bytes.size());
    // Set before the size is checked, so the caller learns the type along with ERROR_MORE_DATA
    // too.
    if (type)
        *type = it->type;
    if (!data) {
        if (size)
            *size = length;
        return ERROR_SUCCESS;
    }
    // A 4-byte value with *size = 2 sets *size to 4 and copies nothing; the caller can repeat the
    // call with a larger buffer.
    if (*size < length) {
        *size = length;
        return ERROR_MORE_DATA;
    }
    if (length)
        std::memcpy(data, it->bytes.data(), length);
    *size = length;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(registry_mutex());
    HKEY__* k = live_key(key);
    if (!k)
        return ERROR_INVALID_HANDLE;
    if (k->other_root || !(k->access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    const std::string folder = key_folder(*k);
    if (!is_folder(platform::resolve_path(folder))) {
        // The key itself was deleted meanwhile, or the root was never created.
        if (!k->path.empty())
            return ERROR_BADKEY;
        if (!platform::create_folders(folder))
            return ERROR_CANTWRITE;
    }
    // Taken only once the folder exists, because the lock opens the folder itself. It is held
    // until the new file is in place, so the list read below cannot go stale before it is written.
    FolderLock folder_lock(folder);
    std::vector<platform::RegistryValue> values;
    const bool damaged = !load_values(folder, values);
    const std::string value_name = name ? name : "";
    auto it = find_value(values, value_name);
    // A new value goes in empty and is then filled by the same lines as an existing one. An
    // existing value keeps its stored spelling: setting "VOLUME" over "Volume" changes type and
    // bytes, not the name.
    if (it == values.end())
        it = values.insert(values.end(), platform::RegistryValue{value_name, type, {}});
    it->type = type;
    it->bytes.assign(reinterpret_cast<const char*>(data), size);
    return store_values(folder, values, damaged);
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR name) {
    std::lock_guard lock(registry_mutex());
    HKEY__* k = live_key(key);
    if (!k)
        return ERROR_INVALID_HANDLE;
    if (k->other_root || !(k->access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    const std::string folder = key_folder(*k);
    // If the key's folder has been deleted there is nothing to lock or read, so the search below
    // fails and the answer is ERROR_FILE_NOT_FOUND.
    FolderLock folder_lock(folder);
    std::vector<platform::RegistryValue> values;
    const bool damaged = !load_values(folder, values);
    auto it = find_value(values, name ? name : "");
    // Returns before store_values, so a name that is not found leaves the file as it is, damaged
    // or not.
    if (it == values.end())
        return ERROR_FILE_NOT_FOUND;
    values.erase(it);
    return store_values(folder, values, damaged);
}

LSTATUS RegDeleteKeyA(HKEY key, LPCSTR sub_key) {
    if (!sub_key || !*sub_key)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(registry_mutex());
    HKEY__* base = live_key(key);
    if (!base)
        return ERROR_INVALID_HANDLE;
    if (base->other_root)
        return ERROR_ACCESS_DENIED;
    const std::string folder = platform::resolve_path(root_folder() + "/" + sub_key_path(*base, sub_key));
    if (!is_folder(folder))
        return ERROR_FILE_NOT_FOUND;
    ::unlink((folder + "/" + kValuesFile).c_str());
    if (::rmdir(folder.c_str()) != 0)
        return errno == ENOTEMPTY || errno == EEXIST ? ERROR_ACCESS_DENIED : ERROR_CANTWRITE;
    return ERROR_SUCCESS;
}

namespace platform {

std::string registry_folder() {
    return user_config_folder() + "/varnwick/registry";
}

// Builds the path by the same steps as the value functions, so a message names the file they
// really read and write.
std::string registry_values_file(const std::string& sub_key) {
    const std::string path = sub_key_path(g_current_user, sub_key.c_str());
    return resolve_path((path.empty() ? root_folder() : root_folder() + "/" + path) + "/" + kValuesFile);
}

// Merges into `values` without clearing it, so pass an empty list to get the file's content alone.
// Stops at the first fault.
bool parse_registry_values(std::string_view text, std::vector<RegistryValue>& values, std::string* fault) {
    std::size_t pos = 0;
    int number = 0;
    auto next_line = [&](std::string_view& line) {
        if (pos >= text.size())
            return false;
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        line = text.substr(pos, end - pos);
        // May step past the end of the text when the last line has no newline; the check at the
        // top of the lambda then ends the reading. A final newline does not count as one more,
        // empty line.
        pos = end + 1;
        ++number;
        return true;
    };
    std::string_view line;
    // The damaged line, as its number and its first characters, the bytes outside printable
    // ASCII escaped.
    const auto damaged = [&] {
        if (fault) {
            constexpr std::size_t kShown = 60;
            std::string shown;
            for (const char c : line.substr(0, kShown)) {
                const auto u = static_cast<unsigned char>(c);
                if (u < 0x20 || u >= 0x7F)
                    shown += std::string("%") + kHex[u >> 4] + kHex[u & 15];
                else
                    shown += c;
            }
            *fault = "line " + std::to_string(std::max(number, 1)) + " (" + shown +
                     (line.size() > kShown ? "..." : "") + ")";
        }
        return false;
    };
    if (!next_line(line) || line != kHeader)
        return damaged();
    while (next_line(line)) {
        if (line.empty())
            continue;
        // "name" type hex
        if (line.size() < 2 || line[0] != '"')
            return damaged();
        // The first quote after the opening one ends the name, since the serializer writes a quote
        // inside a name as "%22".
        const std::size_t close = line.find('"', 1);
        if (close == std::string_view::npos || close + 1 >= line.size() || line[close + 1] != ' ')
            return damaged();
        // Filled on the side and added only when its whole line has parsed, so a faulty line
        // leaves no half-read value behind.
        RegistryValue value;
        if (!unescape(line.substr(1, close - 1), value.name))
            return damaged();
        std::size_t p = close + 2;
        std::uint64_t type = 0;
        const std::size_t type_start = p;
        // Ten digits are enough for the largest DWORD, 4294967295, and cannot overflow the 64-bit
        // sum. With an eleventh digit the loop stops on it, and the test for a space below rejects
        // the line.
        while (p < line.size() && line[p] >= '0' && line[p] <= '9' && p - type_start < 10) {
            type = type * 10 + static_cast<std::uint64_t>(line[p] - '0');
            ++p;
        }
        if (p == type_start || type > 0xFFFFFFFFu || p >= line.size() || line[p] != ' ')
            return damaged();
        value.type = static_cast<DWORD>(type);
        const std::string_view hex = line.substr(p + 1);
        // "-" stands for no bytes. A line that ends right after the type's space is therefore
        // damage, not an empty value.
        if (hex != "-") {
            if (hex.empty() || hex.size() % 2 != 0)
                return damaged();
            value.bytes.reserve(hex.size() / 2);
            for (std::size_t i = 0; i < hex.size(); i += 2) {
                const int hi = hex_value(hex[i]), lo = hex_value(hex[i + 1]);
                if (hi < 0 || lo < 0)
                    return damaged();
                value.bytes += static_cast<char>(hi * 16 + lo);
            }
        }
        // When a name occurs twice, compared without case, the later line replaces the earlier one
        // in its position.
        auto it = find_value(values, value.name);
        if (it != values.end())
            *it = std::move(value);
        else
            values.push_back(std::move(value));
    }
    return true;
}

// Writes one line per value in list order. A value named a"b of type 1 with the bytes "Hi" and a
// NUL becomes "a%22b" 1 486900. Escaping also turns newlines in names into "%0A", so a value
// cannot spread over two lines.
std::string serialize_registry_values(const std::vector<RegistryValue>& values) {
    std::string text = kHeader;
    text += '\n';
    for (const RegistryValue& value : values) {
        text += '"';
        text += escape(value.name, "\"");
        text += "\" ";
        text += std::to_string(value.type);
        text += ' ';
        if (value.bytes.empty())
            text += '-';
        for (char c : value.bytes) {
            const auto u = static_cast<unsigned char>(c);
            text += kHex[u >> 4];
            text += kHex[u & 15];
        }
        text += '\n';
    }
    return text;
}

}  // namespace platform
