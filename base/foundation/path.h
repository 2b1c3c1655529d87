// Path helpers: fixed-capacity path buffers filled from the system, the split of a path into
// folder, name and extension, creation of missing folders and one-line file wrappers. Every
// path goes through the platform's case-insensitive resolver ("\" is "/").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ostra {

// A path of at most 260 characters. Not NUL-terminated by the filling operations; c_str()
// terminates a copy.
class PathBuffer {
public:
    static constexpr std::size_t kCapacity = 260;

    std::size_t size() const noexcept { return length_; }
    bool empty() const noexcept { return length_ == 0; }
    const char* data() const noexcept { return text_; }
    char* data() noexcept { return text_; }
    std::string str() const { return std::string(text_, length_); }
    std::string_view view() const noexcept { return std::string_view(text_, length_); }

    void clear() noexcept { length_ = 0; }
    // Replaces the text; false (buffer unchanged) when it does not fit.
    bool assign(const char* text, std::size_t count) noexcept;
    bool assign(std::string_view text) noexcept { return assign(text.data(), text.size()); }
    // Appends count characters; false (buffer unchanged) when they would not fit.
    bool append(const char* text, std::size_t count) noexcept;
    bool append(std::string_view text) noexcept { return append(text.data(), text.size()); }
    // Removes up to count characters from the position (npos: to the end).
    void erase(std::size_t position, std::size_t count = npos) noexcept;

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    char text_[kCapacity] = {};
    std::size_t length_ = 0;
};

// Filled from the system; each returns the length, 0 on failure (also when the system's answer
// does not fit the buffer).
std::size_t current_folder(PathBuffer& out);
// The temporary folder, ending in a separator.
std::size_t temp_folder(PathBuffer& out);
// The full file name of the program.
std::size_t module_file_name(PathBuffer& out);
// The short form of a wide path (the path itself here), as narrow text in the system code page.
std::size_t short_path_name(const wchar_t* wide_path, PathBuffer& out);
// A special folder (a CSIDL_* id of platform/files.h), not created; 0 when the system fails.
std::size_t special_folder(PathBuffer& out, int folder_id);
// The per-user application-data folder ($XDG_DATA_HOME).
std::size_t app_data_folder(PathBuffer& out);

// A range of positions [first, last) in a text.
struct TextRange {
    std::size_t first = 0;
    std::size_t last = 0;
    bool empty() const noexcept { return first == last; }
    std::size_t size() const noexcept { return last - first; }
};

// The position just after the last character of the range that is in the set; the range's
// start when there is none.
std::size_t find_last_of(std::string_view text, TextRange range, std::string_view set);

struct SplitPath {
    TextRange folder;
    TextRange name;
    TextRange extension;
};
// Folder before the last "\" or "/", name after it, extension from the last "." of the name
// (dot included). data\levels\a.b.xml gives data\levels, a.b and .xml.
SplitPath split_path(std::string_view text, TextRange range);
SplitPath split_path(std::string_view text);

// Creates every missing folder of the path's folder part (the last component counts as a file
// name). True when they all exist afterwards.
bool create_directories(const char* path);
bool create_directories(const std::string& path);

// A file or a folder exists.
bool file_exists(const char* path);
bool file_exists(const std::string& path);
bool delete_file(const char* path);
// Creates the new path's folders, then moves the file.
bool relocate_file(const char* existing_path, const char* new_path);
// The last-write time as a 64-bit file time (100 ns units since 1601); 0 when unreadable.
std::uint64_t file_write_time(const char* path);

// The system path of a library path: separators turned to "/", case resolved.
std::string system_path(const char* path);

}  // namespace ostra
