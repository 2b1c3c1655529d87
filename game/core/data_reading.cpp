/*
 * Opens XML data files as attribute maps and turns attribute text into numbers, flags, ids and
 * lists. A reader needs a map that open_map accepted; the typed number reads then look up paths in
 * it and report bad text as a DataError naming the attribute. fail_in_file adds the file's name on
 * the way out.
 */
#include "game/core/data_reading.h"

#include <filesystem>

#include "base/foundation/exception.h"
#include "platform/files.h"

namespace ostra::varnwick::core::data {

namespace {

// The lookup goes to the entries themselves, so the default stands in only for a missing attribute
// and never hides a malformed one.
template <class T, class Convert>
T converted(const AttributeMap& map, const std::string& path, T default_value, Convert convert) {
    const auto& entries = map.entries();
    auto found = entries.find(path);
    if (found == entries.end())
        return default_value;
    try {
        return convert(found->second);
    } catch (const std::exception& failure) {
        throw DataError(path + ": " + failure.what() + " ('" + found->second.text() + "')");
    }
}

}  // namespace

bool open_map(AttributeMap& map, const std::string& file) {
    // A folder opens as an empty stream here; it is not a file that can be read.
    std::error_code ignored;
    // The error code selects the overload that does not throw; a path that cannot be examined goes
    // on to load.
    if (std::filesystem::is_directory(platform::resolve_path(file), ignored))
        return false;
    if (!map.load(file.c_str()))
        return false;
    // The map keeps what it read before a syntax error; the same reading tells a complete file
    // from a broken one.
    if (!map.problem().empty())
        throw_data_file_error(OSTRA_HERE,
                              file + ": line " + std::to_string(map.problem_line()) + ": " + map.problem(),
                              file, false);
    return true;
}

void fail_in_file(const std::string& file, const std::exception& failure) {
    throw_data_file_error(OSTRA_HERE, file + ": " + failure.what(), file, false);
}

std::string text(const AttributeMap& map, const std::string& path) {
    return map.get_text(path);
}

std::string id_text(const AttributeMap& map, const std::string& path) {
    std::string id = map.get_text(path);
    // Exactly 200 passes, 201 throws; size() counts bytes, so a multi-byte character uses up more
    // than one.
    if (id.size() > kMaxIdLength)
        throw DataError(path + ": an id of " + std::to_string(id.size()) + " characters (at most " +
                        std::to_string(kMaxIdLength) + ": an id names files)");
    return id;
}

int get_int(const AttributeMap& map, const std::string& path, int default_value) {
    return converted(map, path, default_value, [](const auto& a) { return a.to_int(); });
}

unsigned get_uint(const AttributeMap& map, const std::string& path, unsigned default_value) {
    return converted(map, path, default_value, [](const auto& a) { return a.to_uint(); });
}

float get_float(const AttributeMap& map, const std::string& path, float default_value) {
    return converted(map, path, default_value, [](const auto& a) { return a.to_float(); });
}

bool get_bool(const AttributeMap& map, const std::string& path, bool default_value) {
    return map.get_bool(path, default_value);
}

std::vector<std::string> split_list(const std::string& text) {
    std::vector<std::string> tokens;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t stop = text.find_first_of(", ", start);
        const std::size_t end = stop == std::string::npos ? text.size() : stop;
        if (end > start)
            tokens.emplace_back(text, start, end - start);
        // Steps over one separator. For "a, b" the passes start at 0, 2 and 3: "a", then nothing
        // because the blank at 2 ends where it starts, then "b".
        start = end + 1;
    }
    return tokens;
}

bool read_int_pair(const AttributeMap& map, const std::string& path, int& x, int& y) {
    // The third slot exists to detect surplus: "10;20;30" counts 3 and is refused, whereas with
    // room for two it would look like a valid pair.
    int v[3];
    if (parse_ints(text(map, path), v, 3) != 2)
        return false;
    x = v[0];
    y = v[1];
    return true;
}

}  // namespace ostra::varnwick::core::data
