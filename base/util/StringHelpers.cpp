/*
 * Converts, trims, formats and parses strings in free functions that keep no state between calls,
 * so they can be called in any order. Both ParseInt overloads run one template, which shares its
 * hexadecimal digit lookup with ParseHex. The variadic formatters hand their arguments to the
 * va_list forms, which copy the list for each attempt because one pass uses it up. The number
 * parsers zero their result before they look at the text, so the caller's variable is defined even
 * when they return false.
 */
#include "base/util/StringHelpers.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <vector>

namespace Lark {

namespace {

// Formatting gives up growing its buffer beyond this many characters (wide formats only:
// vswprintf cannot tell how much room it needs and fails the same way on encoding errors).
constexpr std::size_t kMaxWideFormat = 1u << 24;

int HexDigitValue(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    return -1;
}

template <class Text>
bool ParseIntImpl(const Text& text, int& value) {
    value = 0;
    if (text.empty())
        return false;
    std::size_t i = 0;
    const bool negative = text[0] == '-';
    if (negative)
        i = 1;
    // Accumulated without the sign; decimal numbers must fit in the int range, hexadecimal
    // ones in 32 bits (0xFFFFFFFF fills every bit of the int: colours are written that way).
    std::uint64_t magnitude = 0;
    int base = 10;
    for (; i < text.size(); ++i) {
        const wchar_t c = static_cast<wchar_t>(text[i]);
        int digit = -1;
        if (base == 10 && c >= L'0' && c <= L'9') {
            digit = c - L'0';
        } else if (base == 16) {
            digit = HexDigitValue(c);
        }
        if (digit < 0) {
            // The base can switch at the second character only while the magnitude is still 0. In
            // "0x1F" the x passes, then 1 and 15 give 31; "1x" fails because the magnitude is
            // already 1. A bare "0x" ends the loop and succeeds with 0.
            if ((c == L'x' || c == L'X') && i == 1 && magnitude == 0) {
                base = 16;
                continue;
            }
            value = 0;
            return false;
        }
        magnitude = magnitude * base + static_cast<unsigned>(digit);
        // Testing after each digit keeps the 64-bit sum from overflowing, since a value within the
        // limit still fits after another multiplication by 16. The negative limit is one larger so
        // that -2147483648 parses.
        const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : negative ? 2147483648ull : 2147483647ull;
        if (magnitude > limit) {
            value = 0;
            return false;
        }
    }
    std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    // Unsigned negation avoids signed overflow at the lowest int: 2147483648 is 0x80000000, and 0
    // minus that gives the same bits, which read as -2147483648.
    if (negative)
        bits = 0u - bits;
    value = static_cast<int>(bits);
    return true;
}

}  // namespace

std::wstring UpperCase(const std::wstring& text) {
    std::wstring result(text);
    for (auto& c : result)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return result;
}

std::string LowerCase(const std::string& text) {
    std::string result(text);
    // tolower is undefined for negative values other than EOF, and a plain char can be negative,
    // hence the cast to unsigned char.
    for (auto& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

std::wstring StringToWString(const std::string& text) {
    std::wstring result;
    result.reserve(text.size());
    for (char c : text)
        result.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return result;
}

std::string WStringToString(const std::wstring& text) {
    std::string result;
    result.reserve(text.size());
    for (wchar_t c : text) {
        // The zero test comes before the range test, so characters behind a terminator cannot
        // empty the result.
        if (c == L'\0')
            break;
        if (c < 0 || c > 0xFF)
            return std::string();
        result.push_back(static_cast<char>(static_cast<unsigned char>(c)));
    }
    return result;
}

std::string Trim(const std::string& text) {
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string FormatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string result = FormatStringV(format, args);
    va_end(args);
    return result;
}

std::string FormatStringV(const char* format, va_list args) {
    char small[161];
    va_list copy;
    va_copy(copy, args);
    // vsnprintf returns the full length without the terminator even when the output was cut. A
    // length of 160 fits the 161-character buffer; 161 takes the second pass with a buffer of 162.
    const int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0)
        return std::string();
    if (static_cast<std::size_t>(length) < sizeof small)
        return std::string(small, length);
    std::vector<char> big(static_cast<std::size_t>(length) + 1);
    va_copy(copy, args);
    std::vsnprintf(big.data(), big.size(), format, copy);
    va_end(copy);
    return std::string(big.data(), length);
}

std::wstring FormatWString(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring result = FormatWStringV(format, args);
    va_end(args);
    return result;
}

std::wstring FormatWStringV(const wchar_t* format, va_list args) {
    std::vector<wchar_t> buffer(161);
    for (;;) {
        va_list copy;
        va_copy(copy, args);
        const int length = std::vswprintf(buffer.data(), buffer.size(), format, copy);
        va_end(copy);
        if (length >= 0)
            return std::wstring(buffer.data(), length);
        if (buffer.size() >= kMaxWideFormat)
            return std::wstring();
        // Doubles the room for text and keeps one place for the terminator: 161, 321, 641. The
        // ceiling is tested before growing, so the last attempt has 20971521 characters.
        buffer.resize((buffer.size() - 1) * 2 + 1);
    }
}

std::wstring GroupThousands(int value) {
    if (value < 0)
        return std::wstring();
    const std::wstring digits = std::to_wstring(value);
    std::wstring result;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // The number of digits still to come. For 1234567 it is 6 after the 1 and 3 after the 4,
        // where the commas go; the test for 0 prevents a trailing comma.
        const std::size_t place = digits.size() - 1 - i;
        result.push_back(digits[i]);
        if (place != 0 && place % 3 == 0)
            result.push_back(L',');
    }
    return result;
}

bool ParseInt(const std::string& text, int& value) {
    return ParseIntImpl(text, value);
}

bool ParseInt(const std::wstring& text, int& value) {
    return ParseIntImpl(text, value);
}

bool ParseDouble(const std::wstring& text, double& value) {
    value = 0;
    if (text.empty())
        return false;
    std::size_t i = 0;
    const bool negative = text[0] == L'-';
    if (negative)
        i = 1;
    double result = 0;
    double weight = 0;  // 0 before the '.', then 0.1, 0.01, ...
    for (; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c >= L'0' && c <= L'9') {
            // A nonzero weight also records that the point has been seen, which is why a second
            // one fails. For "-1.25" the result grows 1, 1.2, 1.25, and the sign is applied at the
            // end.
            if (weight == 0) {
                result = result * 10 + (c - L'0');
            } else {
                result += (c - L'0') * weight;
                weight *= 0.1;
            }
        } else if (c == L'.' && weight == 0) {
            weight = 0.1;
        } else {
            return false;
        }
    }
    value = negative ? -result : result;
    return true;
}

bool ParseHex(const std::string& text, unsigned& value) {
    value = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const int digit = HexDigitValue(static_cast<unsigned char>(text[i]));
        if (digit < 0)
            return false;
        // The text length fixes the place of each digit: "1F" adds 1 << 4 and 15 << 0, giving 31.
        // A shift of 32 or more is undefined for a 32-bit unsigned, so those places are handled
        // separately.
        const std::size_t shift = 4 * (n - 1 - i);
        if (shift >= 32) {
            if (digit != 0)
                return false;  // beyond 32 bits; leading zeros are fine
            continue;
        }
        value += static_cast<unsigned>(digit) << shift;
    }
    return true;
}

std::wstring DecodeXmlEntities(const std::wstring& text) {
    std::wstring result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c != L'&') {
            result.push_back(c);
            continue;
        }
        // The nearest ';' ends the name however far away it is, and the text between is dropped
        // with an unknown name: "a & b; c" becomes "a & c".
        const std::size_t end = text.find(L';', i);
        if (end == std::wstring::npos) {
            result.push_back(c);
            continue;
        }
        const std::wstring name = text.substr(i + 1, end - i - 1);
        if (name == L"lt")
            result.push_back(L'<');
        else if (name == L"amp")
            result.push_back(L'&');
        else if (name == L"gt")
            result.push_back(L'>');
        else if (name == L"quot")
            result.push_back(L'"');
        else if (name == L"apos")
            result.push_back(L'\'');
        else if (name == L"nbsp")
            result.push_back(L' ');
        else if (name == L"cr")
            result.push_back(L'\n');
        else
            result.push_back(L'&');
        // Resumes behind the ';'. Decoded characters are not scanned again, so "&amp;lt;" becomes
        // "&lt;" and not '<'.
        i = end;
    }
    return result;
}

bool IsLiteralToken(const std::wstring& text) {
    if (text.empty())
        return false;
    const wchar_t c = text[0];
    return (c >= L'0' && c <= L'9') || c == L'-' || c == L'+' || c == L'\'' || c == L'"';
}

}  // namespace Lark
