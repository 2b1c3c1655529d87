// Helpers shared by the game-data readers: opening a data file as an attribute map, typed reads
// whose failures name the attribute, failures that name the file, the list rule and the number
// lists of position-like attributes.
//
//     return data::load_file(file, [&](const AttributeMap& map) { read(map); });
//     // false when the file cannot be opened; failures name the file
#pragma once

#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "base/foundation/exception.h"
#include "base/properties/attribute_map.h"
#include "base/properties/text_convert.h"

namespace ostra::varnwick::core::data {

using ostra::lark::xml::AttributeMap;

// A data file or value that cannot be read. The message names the file and the attribute.
class DataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Loads the file into the map. False when it cannot be opened; a file that is not well-formed
// XML (a syntax error, an element left open at the end, no element at all) throws
// ostra::DataFileError naming the file, "<file>: line <n>: <problem>".
bool open_map(AttributeMap& map, const std::string& file);

// Reports the failure and throws ostra::DataFileError naming the file (one that does not load)
// whose message is "<file>: " and the failure's.
[[noreturn]] void fail_in_file(const std::string& file, const std::exception& failure);

// Runs the reader; any failure it raises leaves as an ostra::DataFileError naming the file, or
// the one it names already (a file the reader opened in turn).
template <class Reader>
decltype(auto) in_file(const std::string& file, Reader&& reader) {
    try {
        return reader();
    } catch (const ostra::DataFileError&) {
        throw;
    } catch (const std::exception& failure) {
        fail_in_file(file, failure);
    }
}

// Opens the file as a map and runs read(map) on it with failures naming the file (as in_file).
// False when the file cannot be opened; otherwise the reader's result when it returns a bool,
// true when it returns nothing.
template <class Reader>
bool load_file(const std::string& file, Reader&& read) {
    AttributeMap map;
    if (!open_map(map, file))
        return false;
    return in_file(file, [&]() -> bool {
        if constexpr (std::is_void_v<std::invoke_result_t<Reader&, const AttributeMap&>>) {
            read(map);
            return true;
        } else {
            return read(map);
        }
    });
}

// Replaces the state with a fresh State read from the file by state.read(map), as load_file does:
// false, the state untouched, when the file cannot be opened. The descriptors load this way.
template <class State>
bool load_state(const std::string& file, State& state) {
    return load_file(file, [&](const AttributeMap& map) {
        state = State{};
        state.read(map);
    });
}

// The attribute's text, empty when absent.
std::string text(const AttributeMap& map, const std::string& path);
// The text of an id attribute. Ids name files ("bonuses-settings-<id>.xml"), so one longer
// than kMaxIdLength characters throws DataError "<path>: an id of <n> characters (at most ...)".
inline constexpr std::size_t kMaxIdLength = 200;
std::string id_text(const AttributeMap& map, const std::string& path);
// Typed reads: the default when absent; a text that does not convert throws DataError
// "<path>: Cannot convert value to Int ('<text>')" (UInt, float likewise).
int get_int(const AttributeMap& map, const std::string& path, int default_value);
unsigned get_uint(const AttributeMap& map, const std::string& path, unsigned default_value);
float get_float(const AttributeMap& map, const std::string& path, float default_value);
// "true" and "1" are true, any other text false; never fails.
bool get_bool(const AttributeMap& map, const std::string& path, bool default_value);

// Splits at every "," and " "; runs of them separate once, no empty tokens ("a, b,c" -> a b c).
std::vector<std::string> split_list(const std::string& text);

// Reads up to count numbers, each followed by one separator character of any kind (blanks
// skipped): "10;20;" gives 10 and 20, whatever the process's locale (text_convert.h).
using ostra::lark::parse_floats;
using ostra::lark::parse_ints;
// Reads a position-like attribute of exactly two whole numbers ("10;20") into x and y; a third
// number, too few, or no attribute leaves both as they are. True when it stored them.
bool read_int_pair(const AttributeMap& map, const std::string& path, int& x, int& y);

// Reads the numbered elements stem + "0", stem + "1", ... while read(path) returns true.
template <class Read>
void for_numbered(const std::string& stem, Read&& read) {
    for (unsigned n = 0;; ++n)
        if (!read(stem + std::to_string(n)))
            return;
}

// Copies the first min(n, size) elements into the caller's array; returns how many.
template <class T>
unsigned copy_first(const std::vector<T>& from, T* out, unsigned n) {
    const unsigned count = n < from.size() ? n : static_cast<unsigned>(from.size());
    for (unsigned i = 0; i < count; ++i)
        out[i] = from[i];
    return count;
}

}  // namespace ostra::varnwick::core::data
