// The engine's string helpers: case conversion, narrow <-> wide conversion, trimming,
// printf-style formatting, thousands grouping, number parsing that reports failure, XML
// entity decoding and the literal-token test of the font descriptor language.
//
// Narrow text is 8-bit text in the system code page; wide text is std::wstring holding
// 16-bit code units (one per wchar_t). None of these helpers throws: failures are reported
// by a false result or an empty string.
#pragma once

#include <cstdarg>
#include <string>

namespace Lark {

// towupper on every character.
std::wstring UpperCase(const std::wstring& text);

// tolower of the C library (C locale: only A-Z change) on every byte.
std::string LowerCase(const std::string& text);

// Every byte becomes the character with the same number (0-255); no code-page conversion.
std::wstring StringToWString(const std::string& text);

// The reverse of StringToWString: characters 0-255 become the byte of the same number.
// A character that cannot be converted makes the whole result empty. The result ends at
// the first zero character.
std::string WStringToString(const std::wstring& text);

// Without leading and trailing white space (isspace); all blanks give an empty string.
std::string Trim(const std::string& text);

// printf-style formatting into a string of any length.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* format, va_list args);

// The same with a wide format (swprintf conventions: %ls for wide strings, %s for narrow).
std::wstring FormatWString(const wchar_t* format, ...);
std::wstring FormatWStringV(const wchar_t* format, va_list args);

// Decimal digits with ',' between groups of three from the right: 1234567 -> "1,234,567".
// A negative number gives an empty string.
std::wstring GroupThousands(int value);

// Decimal integer with an optional leading '-', or hexadecimal after "0x"/"0X" (the 'x' at
// index 1). False (and value 0) for an empty text, any other character, or a number that
// does not fit: decimal beyond the int range, hexadecimal beyond 32 bits (hexadecimal values
// of 32 bits fill the int's bits, so 0xFFFFFFFF gives -1). A lone "-" gives 0 and true.
bool ParseInt(const std::string& text, int& value);
bool ParseInt(const std::wstring& text, int& value);

// Optional leading '-', decimal digits, optionally '.' and more digits. Any other
// character (a second '.', an exponent, '+') gives false and 0; an empty text gives false.
bool ParseDouble(const std::wstring& text, double& value);

// Hexadecimal digits of either case; any other character gives false (value keeps the
// digits added so far). An empty text gives true and 0. Leading zeros may make the text
// longer than 8 digits; a value beyond 32 bits gives false.
bool ParseHex(const std::string& text, unsigned& value);

// Decodes &lt; &amp; &gt; &quot; &apos; &nbsp; (a plain blank) and &cr; (a line feed); any
// other name between '&' and ';' gives a lone '&'; an '&' without a following ';' is kept.
std::wstring DecodeXmlEntities(const std::wstring& text);

// True when the first character is a digit, '-', '+', a single or a double quote.
bool IsLiteralToken(const std::wstring& text);

}  // namespace Lark
