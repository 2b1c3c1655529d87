// FindFirstFileA / FindNextFileA / FindClose: wildcard searches with a stable, case-insensitive
// name order.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/internal.h"

namespace platform::detail {
// FindFirstFileA does the whole search at once: it splits the pattern into folder and mask, reads
// the folder, filters and sorts the names, and stores one finished record per entry in a
// FindObject behind the returned handle. FindNextFileA only steps an index through those records,
// so entries added or removed later do not change a running search. FindClose frees the object, so
// a successful first call has to be paired with one close.
void fill_find_data(const std::string& path, const struct stat& st, void* data);
}

namespace {

struct FindObject final : PlatformObject {
    FindObject() : PlatformObject(Kind::find) {}
    std::vector<WIN32_FIND_DATAA> results;
    std::size_t next = 0;
};

bool dot_name(const std::string& name) {
    return name == "." || name == "..";
}

// As std::sort requires, equal names compare false both ways. "a.txt" sorts before "B.txt"
// although its first byte is larger.
bool name_before(const std::string& a, const std::string& b) {
    // "." and ".." first, as the system reports them; then by name without regard to case, with
    // the byte order settling names that differ only in case.
    if (dot_name(a) != dot_name(b))
        return dot_name(a);
    const int c = platform::compare_no_case(a, b);
    return c != 0 ? c < 0 : a < b;
}

}  // namespace

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data) {
    if (!pattern || !data || !*pattern) {
        SetLastError(pattern && !*pattern ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string text(pattern);
    for (char& c : text) {
        if (c == '\\')
            c = '/';
    }
    const auto slash = text.rfind('/');
    const std::string mask = slash == std::string::npos ? text : text.substr(slash + 1);
    std::string folder = slash == std::string::npos ? std::string(".") : text.substr(0, slash + 1);
    folder = platform::resolve_path(folder);
    if (folder.back() != '/')
        folder += '/';

    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::vector<std::string> names;
    const bool root = folder == "/";
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (root && dot_name(name))
            continue;
        // A pattern ending in a separator leaves an empty mask, which matches nothing and ends in
        // ERROR_FILE_NOT_FOUND.
        if (!mask.empty() && platform::wildcard_match(mask, name))
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), name_before);

    auto* search = new FindObject;
    for (const std::string& name : names) {
        const std::string path = folder + name;
        struct stat st {};
        // stat follows links; lstat is the second try, so a link whose target is gone is still
        // listed with its own data.
        if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0)
            continue;  // vanished meanwhile
        WIN32_FIND_DATAA found{};
        platform::detail::fill_find_data(path, st, &found);
        const std::size_t length = std::min<std::size_t>(name.size(), MAX_PATH - 1);
        std::memcpy(found.cFileName, name.data(), length);
        found.cFileName[length] = '\0';
        search->results.push_back(found);
    }
    if (search->results.empty()) {
        delete search;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *data = search->results[0];
    // Record 0 has just been handed out, so the next call starts at 1.
    search->next = 1;
    SetLastError(ERROR_SUCCESS);
    return platform::detail::register_handle(search);
}

BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* data) {
    auto* search =
        static_cast<FindObject*>(platform::detail::lookup_handle(handle, PlatformObject::Kind::find));
    if (!search)
        return FALSE;
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (search->next >= search->results.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *data = search->results[search->next++];
    return TRUE;
}

BOOL FindClose(HANDLE handle) {
    // The kind is checked before anything is released, so a handle to another sort of object is
    // left alone.
    if (!platform::detail::lookup_handle(handle, PlatformObject::Kind::find))
        return FALSE;
    delete platform::detail::release_handle(handle);
    return TRUE;
}
