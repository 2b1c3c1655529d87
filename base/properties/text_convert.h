// Conversions between the parsers' wide text and the narrow text of the library (the system
// code page, windows-1251), and UTF-8 for pugixml documents.
#pragma once

#include <string>
#include <string_view>

namespace ostra::lark {

// Wide to windows-1251; empty when the text cannot be converted.
std::string to_narrow_string(std::wstring_view text);
// windows-1251 to wide.
std::wstring to_wide_string(std::string_view text);

// windows-1251 <-> UTF-8: names and paths handed to pugixml and read from it.
std::string utf8_from_narrow(std::string_view text);
std::string narrow_from_utf8(std::string_view text);

// The number in decimal, padded on the left with "0" to at least five characters (1 gives
// "00001", 123456 gives "123456"): the counter appended to numbered element paths.
std::string to_string_zero_padded(int number);

}  // namespace ostra::lark
