// Conversions between the parsers' wide text and the narrow text of the library (the system
// code page, windows-1251), UTF-8 for pugixml documents, and the number texts the GUI library and
// the game's data readers share (lists of numbers in an attribute, zero-padded counters).
//
//     int xy[2];
//     if (ostra::lark::parse_ints("10;20", xy, 2) == 2) ...
//
// Numbers are read and written in the classic "C" form whatever the process's locale, so a data
// file reads the same on every machine. Nothing here throws or keeps state.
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

// Reads up to `count` numbers into `values`; after each number one character (the separator of
// any kind, leading white space skipped) is read and dropped, so "10;20;30" reads three numbers
// and "10 20 30" reads 10 only (the "2" is taken as the separator). Stops at the end or at the
// first text that does not parse as a number (out of range included), leaving the rest of the
// caller's array as it was; returns how many were stored. The decimal point is always ".".
int parse_ints(const std::string& text, int* values, int count);
int parse_floats(const std::string& text, float* values, int count);

}  // namespace ostra::lark
