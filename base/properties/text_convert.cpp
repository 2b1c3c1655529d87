/*
 * Number lists are read through one template that both public readers call, so integers and floats
 * share the same separator and stopping rules. The wide and narrow conversions go through the
 * foundation helpers and turn a failure into an empty string, so a caller can't tell failure from
 * empty input. The UTF-8 pair passes straight to the platform layer.
 */
#include "base/properties/text_convert.h"

#include <locale>
#include <sstream>

#include "base/foundation/text.h"
#include "platform/text.h"

namespace ostra::lark {

namespace {

// The stream reads in the classic locale: under a process locale with a decimal comma or a
// thousands separator (set by std::locale::global) "1.5" would read as 1, and "1.000" as 1000.
template <class T>
int parse_numbers(const std::string& text, T* values, int count) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    int read = 0;
    while (read < count) {
        T value;
        // Reading into a local keeps a failed extraction, which may still write a number, out of
        // the caller's array.
        if (!(in >> value))
            break;
        values[read++] = value;
        char separator;
        in >> separator;
    }
    // For "10;20" with a count of 3, the separator read after 20 fails at the end, the next number
    // read then fails too, and 2 is returned.
    return read;
}

}  // namespace

std::string to_narrow_string(std::wstring_view text) {
    std::string narrow;
    // A negative result means failure; whatever was already written to the output is dropped.
    if (text.empty() || ostra::narrow_from_wide(text.data(), text.size(), narrow) < 0)
        return std::string();
    return narrow;
}

std::wstring to_wide_string(std::string_view text) {
    std::wstring wide;
    if (text.empty() || ostra::wide_from_narrow(text.data(), text.size(), wide) < 0)
        return std::wstring();
    return wide;
}

std::string utf8_from_narrow(std::string_view text) {
    return platform::utf8_from_cp1251(text);
}

std::string narrow_from_utf8(std::string_view text) {
    return platform::cp1251_from_utf8(text);
}

std::string to_string_zero_padded(int number) {
    std::string text = std::to_string(number);
    if (text.size() < 5)
        text.insert(0, 5 - text.size(), '0');
    return text;
}

int parse_ints(const std::string& text, int* values, int count) {
    return parse_numbers(text, values, count);
}

int parse_floats(const std::string& text, float* values, int count) {
    return parse_numbers(text, values, count);
}

}  // namespace ostra::lark
