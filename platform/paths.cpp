// The case-insensitive path resolver, the program's folders and the name helpers.

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/internal.h"
#include "platform/time.h"

namespace {

char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

std::string folded(const std::string& s) {
    std::string out(s);
    for (char& c : out)
        c = fold(c);
    return out;
}

// One folder's names, identified by device and inode and checked against its modification time.
struct Listing {
    timespec mtime{};
    timespec read_at{};              // the wall clock when the names were read
    std::vector<std::string> names;  // sorted by byte order
    // Each name folded, beside the name itself; sorted, so the first of the names that fold
    // alike is the first of them in byte order.
    std::vector<std::pair<std::string, std::string>> folded_names;
};

// Whether the folder's last change lies well before its names were read. A change within the
// same tick of the file system's clock as the one before it leaves the modification time as it
// was, so only a listing read soon after a change can miss a name that came later; a listing
// read seconds after the change cannot, and a miss in it needs no second reading.
bool settled(const Listing& listing) {
    return listing.read_at.tv_sec - listing.mtime.tv_sec > 2;
}

struct PathCache {
    std::mutex mutex;
    std::map<std::pair<dev_t, ino_t>, Listing> listings;
};

PathCache& cache() {
    static auto* c = new PathCache;  // used until the very end of the process
    return *c;
}

bool read_listing(const std::string& folder, Listing& listing) {
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    clock_gettime(CLOCK_REALTIME, &listing.read_at);
    listing.names.clear();
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        listing.names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(listing.names.begin(), listing.names.end());
    listing.folded_names.clear();
    listing.folded_names.reserve(listing.names.size());
    for (const std::string& name : listing.names)
        listing.folded_names.emplace_back(folded(name), name);
    std::sort(listing.folded_names.begin(), listing.folded_names.end());
    return true;
}

enum class PathMatch { exact, folded, none, no_folder };

// The on-disk spelling of a name in a folder whose status is `st`. Exact names win; among names
// that differ only in case the first in byte order is taken, so the choice is stable.
PathMatch find_in_folder(const std::string& folder, const struct stat& st, const std::string& name,
                         std::string& found) {
    PathCache& c = cache();
    std::lock_guard lock(c.mutex);
    Listing& listing = c.listings[{st.st_dev, st.st_ino}];
    const bool fresh =
        listing.mtime.tv_sec == st.st_mtim.tv_sec && listing.mtime.tv_nsec == st.st_mtim.tv_nsec;
    const std::string key = folded(name);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!fresh || attempt == 1) {
            // A second look after a miss: a change within one tick of the folder's clock leaves
            // its modification time as it was.
            if (!read_listing(folder, listing)) {
                c.listings.erase({st.st_dev, st.st_ino});
                return PathMatch::no_folder;
            }
            listing.mtime = st.st_mtim;
        }
        if (std::binary_search(listing.names.begin(), listing.names.end(), name)) {
            found = name;
            return PathMatch::exact;
        }
        const auto candidate = std::lower_bound(listing.folded_names.begin(), listing.folded_names.end(),
                                                std::make_pair(key, std::string()));
        if (candidate != listing.folded_names.end() && candidate->first == key) {
            found = candidate->second;
            return PathMatch::folded;
        }
        if (!fresh || settled(listing))
            break;  // just read, or read long after the last change: no need to read again
    }
    return PathMatch::none;
}

PathMatch find_in_folder(const std::string& folder, const std::string& name, std::string& found) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return PathMatch::no_folder;
    return find_in_folder(folder, st, name, found);
}

// The folder statuses remembered for this thread while a FolderCheckScope lives.
struct FolderChecks {
    int scopes = 0;
    std::vector<std::pair<std::string, struct stat>> folders;
};

thread_local FolderChecks t_checks;

// The status of a folder, from this thread's checks when a scope remembers it; false when the
// path is not a folder.
bool folder_status(const std::string& folder, struct stat& st) {
    FolderChecks& checks = t_checks;
    if (checks.scopes > 0) {
        for (const auto& [name, status] : checks.folders) {
            if (name == folder) {
                st = status;
                return true;
            }
        }
    }
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (checks.scopes > 0)
        checks.folders.emplace_back(folder, st);
    return true;
}

std::string home_folder() {
    std::string home = platform::detail::env("HOME");
    if (!home.empty())
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/tmp";
}

std::string without_trailing_slash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// An XDG base folder: the variable when it holds an absolute path, else the default under home.
std::string xdg_folder(const char* variable, const char* default_below_home) {
    const std::string value = platform::detail::env(variable);
    if (!value.empty() && value[0] == '/')
        return without_trailing_slash(value);
    return home_folder() + "/" + default_below_home;
}

}  // namespace

namespace platform {

std::string detail::resolve_path(const std::string& path, bool& missing) {
    missing = false;
    if (path.empty())
        return path;
    std::string normal;
    normal.reserve(path.size());
    const bool absolute = path[0] == '/' || path[0] == '\\';
    const char last = path.back();
    const bool trailing = (last == '/' || last == '\\');
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&] {
        if (!part.empty() && part != ".")
            parts.push_back(part);
        part.clear();
    };
    for (char c : path) {
        if (c == '/' || c == '\\')
            flush();
        else
            part.push_back(c);
    }
    flush();

    if (absolute)
        normal.push_back('/');
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            normal += '/';
        normal += parts[i];
    }
    if (normal.empty())
        return ".";
    auto finish = [&](std::string result) {
        if (trailing && result.back() != '/')
            result += '/';
        return result;
    };

    struct stat st {};
    // Most paths lie in a folder spelt as on disk. Its listing, read once per change of the
    // folder, then answers for the last name with one status call: a name tried with one
    // extension after another costs no further calls for the names that are not there.
    if (!parts.empty() && parts.back() != "..") {
        const std::size_t slash = normal.rfind('/');
        const std::string parent = slash == std::string::npos
                                       ? std::string(".")
                                       : (slash == 0 ? std::string("/") : normal.substr(0, slash));
        if (folder_status(parent, st)) {
            std::string spelt;
            switch (find_in_folder(parent, st, parts.back(), spelt)) {
                case PathMatch::folded:
                    return finish(slash == std::string::npos ? spelt : normal.substr(0, slash + 1) + spelt);
                case PathMatch::none:
                    missing = true;
                    return finish(normal);
                case PathMatch::exact:
                case PathMatch::no_folder:  // a folder that cannot be listed keeps the caller's spelling
                    return finish(normal);
            }
        }
    } else if (lstat(normal.c_str(), &st) == 0) {
        return finish(normal);
    }

    std::string result = absolute ? "/" : "";
    bool matching = true;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& name = parts[i];
        std::string spelt = name;
        if (matching && name != "..") {
            const std::string folder = result.empty() ? "." : result;
            const PathMatch m = find_in_folder(folder, name, spelt);
            if (m == PathMatch::none || m == PathMatch::no_folder) {
                spelt = name;
                matching = false;  // the rest cannot exist either
            }
        }
        if (!result.empty() && result.back() != '/')
            result += '/';
        result += spelt;
    }
    return finish(result);
}

std::string resolve_path(const std::string& path) {
    bool missing = false;
    return detail::resolve_path(path, missing);
}

FolderCheckScope::FolderCheckScope() {
    ++t_checks.scopes;
}

FolderCheckScope::~FolderCheckScope() {
    if (--t_checks.scopes == 0)
        t_checks.folders.clear();
}

void detail::forget_folder_checks() {
    t_checks.folders.clear();
}

bool detail::reads_only(const char* mode) {
    return mode && !std::strpbrk(mode, "wa+");
}

void clear_path_cache() {
    PathCache& c = cache();
    std::lock_guard lock(c.mutex);
    c.listings.clear();
}

std::string program_path() {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return std::string();
        if (static_cast<std::size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

std::string program_folder() {
    const std::string exe = program_path();
    const auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

std::string temp_folder() {
    std::string folder = detail::env("TMPDIR");
    if (folder.empty() || folder[0] != '/')
        folder = "/tmp";
    folder = without_trailing_slash(folder);
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

std::string user_data_folder() {
    return xdg_folder("XDG_DATA_HOME", ".local/share");
}
std::string user_config_folder() {
    return xdg_folder("XDG_CONFIG_HOME", ".config");
}
std::string user_state_folder() {
    return xdg_folder("XDG_STATE_HOME", ".local/state");
}
std::string user_cache_folder() {
    return xdg_folder("XDG_CACHE_HOME", ".cache");
}
std::string common_data_folder() {
    return user_data_folder();
}

std::string runtime_folder() {
    const std::string value = detail::env("XDG_RUNTIME_DIR");
    if (!value.empty() && value[0] == '/')
        return without_trailing_slash(value);
    return without_trailing_slash(temp_folder());
}

std::FILE* fopen(const std::string& path, const char* mode) {
    bool missing = false;
    const std::string resolved = detail::resolve_path(path, missing);
    if (missing && detail::reads_only(mode)) {
        errno = ENOENT;  // the folder's listing, read since its last change, lacks the name
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    if (!detail::reads_only(mode))
        detail::forget_folder_checks();
    std::FILE* file = std::fopen(resolved.c_str(), mode);
    // A folder opens for reading here, and its stream would report a size of nearly 2^63 bytes: it is
    // refused as a file that cannot be opened, so that a reader sizing its buffer by it never sees it.
    struct stat st {};
    if (file && fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(file);
        file = nullptr;
        errno = EISDIR;
    }
    if (!file)
        set_last_error_from_errno();
    return file;
}

std::uint64_t file_write_time(const std::string& path) {
    struct stat st {};
    if (stat(resolve_path(path).c_str(), &st) != 0)
        return 0;
    return filetime_from_unix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

bool create_folders(const std::string& path) {
    const std::string resolved = resolve_path(path);
    if (resolved.empty())
        return false;
    std::string prefix;
    std::size_t pos = 0;
    while (pos <= resolved.size()) {
        std::size_t slash = resolved.find('/', pos);
        if (slash == std::string::npos)
            slash = resolved.size();
        prefix = resolved.substr(0, slash);
        pos = slash + 1;
        if (prefix.empty() || prefix == "." || prefix == "..")
            continue;
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            set_last_error_from_errno();
            return false;
        }
    }
    struct stat st {};
    if (stat(resolved.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return true;
}

bool wildcard_match(const std::string& pattern, const std::string& name) {
    if (pattern == "*.*" || pattern == "*")
        return true;
    std::size_t p = 0, n = 0, star = std::string::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

int compare_no_case(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(fold(a[i]));
        const auto cb = static_cast<unsigned char>(fold(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace platform
