/*
 * Fills path buffers from system queries, splits paths by position and makes the folders a file
 * needs. The folder queries end in store or store_wide, and on failure they leave the buffer empty
 * and return 0. split_path copies no text: its ranges are positions in the caller's string and
 * mean nothing without it. create_directories works from the left, one component at a time, and
 * relocate_file runs it before moving.
 */
#include "base/foundation/path.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/foundation/text.h"
#include "platform/files.h"
#include "platform/text.h"

namespace ostra {

bool PathBuffer::assign(const char* text, std::size_t count) noexcept {
    // No terminator is stored, so exactly 260 characters still fit.
    if (count > kCapacity)
        return false;
    // An empty view may carry a null pointer, so a zero count skips the copy. memmove allows text
    // to lie inside this buffer.
    if (count)
        std::memmove(text_, text, count);
    length_ = count;
    return true;
}

// length_ never exceeds kCapacity, so the subtraction in the test cannot wrap, whereas length_ +
// count could for a huge count.
bool PathBuffer::append(const char* text, std::size_t count) noexcept {
    // The buffer has a hard capacity: refuse rather than write past it.
    if (count > kCapacity - length_)
        return false;
    if (count)
        std::memmove(text_ + length_, text, count);
    length_ += count;
    return true;
}

void PathBuffer::erase(std::size_t position, std::size_t count) noexcept {
    if (position >= length_)
        return;
    // Comparing with what is left avoids position + count, which would overflow for npos. With
    // length 10, position 4 and npos, count becomes 6, nothing is moved and the length ends at 4.
    const std::size_t available = length_ - position;
    if (count > available)
        count = available;
    std::memmove(text_ + position, text_ + position + count, available - count);
    length_ -= count;
}

namespace {

// Stores a system answer of the given length (the Win32 convention: a length not below the
// capacity is the size that would have been needed).
std::size_t store(PathBuffer& out, const char* text, DWORD length) {
    out.clear();
    // The longest answer accepted is therefore 259 characters, one less than the buffer could
    // hold.
    if (length == 0 || length >= PathBuffer::kCapacity)
        return 0;
    out.assign(text, length);
    return out.size();
}

// Wide text, converted to narrow in the system code page, into the buffer.
std::size_t store_wide(PathBuffer& out, const wchar_t* text) {
    out.clear();
    std::string narrow;
    if (narrow_from_wide(text, narrow) < 0)
        return 0;
    // One wide character can become several narrow bytes, so a path that fitted as wide text may
    // still be refused here.
    if (!out.assign(narrow))
        return 0;
    return out.size();
}

}  // namespace

std::size_t current_folder(PathBuffer& out) {
    char text[PathBuffer::kCapacity];
    return store(out, text, GetCurrentDirectoryA(PathBuffer::kCapacity, text));
}

std::size_t temp_folder(PathBuffer& out) {
    char text[PathBuffer::kCapacity];
    return store(out, text, GetTempPathA(PathBuffer::kCapacity, text));
}

std::size_t module_file_name(PathBuffer& out) {
    wchar_t text[PathBuffer::kCapacity];
    const DWORD length = GetModuleFileNameW(nullptr, text, PathBuffer::kCapacity);
    // A length equal to the capacity means the name was cut off. Refusing it also keeps the
    // terminator written below inside the array.
    if (length == 0 || length >= PathBuffer::kCapacity) {
        out.clear();
        return 0;
    }
    text[length] = L'\0';
    return store_wide(out, text);
}

std::size_t short_path_name(const wchar_t* wide_path, PathBuffer& out) {
    wchar_t short_form[MAX_PATH + 1] = {};
    // A null path gives length 0 and so takes the same way out as a failed query.
    const DWORD length = wide_path ? GetShortPathNameW(wide_path, short_form, MAX_PATH) : 0;
    if (length == 0 || length >= MAX_PATH) {
        out.clear();
        return 0;
    }
    return store_wide(out, short_form);
}

std::size_t special_folder(PathBuffer& out, int folder_id) {
    wchar_t folder[MAX_PATH + 1] = {};
    if (!SHGetSpecialFolderPathW(nullptr, folder, folder_id, FALSE)) {
        out.clear();
        return 0;
    }
    return short_path_name(folder, out);
}

std::size_t app_data_folder(PathBuffer& out) {
    return special_folder(out, CSIDL_APPDATA);
}

std::size_t find_last_of(std::string_view text, TextRange range, std::string_view set) {
    // i stands one past the character examined, so the unsigned index stops at range.first without
    // going below zero. A match returns at least range.first + 1, which keeps it distinct from no
    // match.
    for (std::size_t i = range.last; i > range.first; --i) {
        if (set.find(text[i - 1]) != std::string_view::npos)
            return i;
    }
    return range.first;
}

SplitPath split_path(std::string_view text, TextRange range) {
    SplitPath parts;
    const std::size_t after_separator = find_last_of(text, range, "\\/");
    if (after_separator != range.first) {
        // The separator belongs to neither part. For data/a.xml after_separator is 5, so the
        // folder is [0, 4) and the name [5, 10); the dot at 6 then leaves the name [5, 6) and the
        // extension [6, 10). For /a the folder is empty, just as when there is no separator.
        parts.folder = {range.first, after_separator - 1};
        parts.name = {after_separator, range.last};
    } else {
        parts.folder = {range.first, range.first};
        parts.name = range;
    }
    const std::size_t after_mark = find_last_of(text, parts.name, "./\\");
    // A leading dot counts too: .cfg gives an empty name and the extension .cfg.
    if (after_mark != parts.name.first && text[after_mark - 1] == '.') {
        parts.extension = {after_mark - 1, parts.name.last};
        parts.name.last = after_mark - 1;
    } else {
        parts.extension = {parts.name.last, parts.name.last};
    }
    return parts;
}

SplitPath split_path(std::string_view text) {
    return split_path(text, TextRange{0, text.size()});
}

namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

}  // namespace

bool create_directories(const char* path) {
    if (!path)
        return false;
    const std::string_view text(path);
    const bool has_drive = text.size() >= 2 && text[1] == ':';
    // result grows into the path of each folder in turn. For C:/a/b.txt it starts as C:, folder is
    // /a/, and the one folder tested is C:/a.
    std::string result(has_drive ? text.substr(0, 2) : std::string_view());  // the drive
    const std::size_t start = has_drive ? 2 : 0;
    // Only the folder part: the last component counts as a file name.
    std::size_t end = start;
    for (std::size_t i = start; i < text.size(); ++i)
        if (is_separator(text[i]))
            end = i + 1;
    std::string_view folder = text.substr(start, end - start);

    if (folder.size() > 2 && is_separator(folder[0]) && is_separator(folder[1])) {
        // A network path: the server part is taken as it is.
        std::size_t next = 2;
        while (next < folder.size() && !is_separator(folder[next]))
            ++next;
        if (next >= folder.size())
            return true;
        // For //srv/share/f.txt result becomes //srv and folder is cut to share/, so the server
        // itself is never created.
        result.append(folder.substr(0, next));
        folder.remove_prefix(next + 1);
    } else if (!folder.empty() && is_separator(folder[0]) && result.empty()) {
        // An absolute path of this system.
        result.assign(1, '/');
    }

    std::size_t i = 0;
    while (i < folder.size()) {
        std::size_t j = i;
        while (j < folder.size() && !is_separator(folder[j]))
            ++j;
        const std::string_view component = folder.substr(i, j - i);
        i = j + 1;
        // Leading and doubled separators give empty components, which add nothing to the path.
        if (component.empty())
            continue;
        if (!result.empty() && !is_separator(result.back()))
            result += '/';
        result.append(component);
        // These stay in the path, so later components resolve through them, but there is no folder
        // to create for them.
        if (component == "." || component == "..")
            continue;
        if (!file_exists(result) && !CreateDirectoryA(result.c_str(), nullptr)) {
            // The reason the folder could not be made stays the caller's to report.
            const int reason = errno;
            // Another thread or process may have made the folder since the first test, so a failed
            // creation counts only if it is still absent. This second lookup may change errno,
            // hence the saved copy.
            if (!file_exists(result)) {
                errno = reason;
                return false;
            }
        }
    }
    return true;
}

bool create_directories(const std::string& path) {
    return create_directories(path.c_str());
}

bool file_exists(const char* path) {
    return path && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool file_exists(const std::string& path) {
    return file_exists(path.c_str());
}

bool delete_file(const char* path) {
    return path && DeleteFileA(path);
}

bool relocate_file(const char* existing_path, const char* new_path) {
    if (!existing_path || !new_path)
        return false;
    // Folders made here remain even if the move below then fails.
    if (!create_directories(new_path))
        return false;
    return MoveFileA(existing_path, new_path) != FALSE;
}

std::uint64_t file_write_time(const char* path) {
    return path ? platform::file_write_time(path) : 0;
}

std::string system_path(const char* path) {
    // A null path is resolved as an empty one, because a std::string must not be built from null.
    return platform::resolve_path(path ? path : "");
}

}  // namespace ostra
