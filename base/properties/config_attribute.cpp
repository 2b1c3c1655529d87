/*
 * Turns the stored text into bool, int, unsigned int or float and writes such values back as text.
 * The integer readers share parse_integer(), which splits off the sign and bounds the magnitude,
 * so each caller only has to apply its own range and sign rule. A numeric text that does not
 * convert ends in fail(), which throws, while to_bool() accepts any text. The assignments go
 * through text_of(), so a value assigned here has the same spelling as one formatted on its own.
 */
#include "base/properties/config_attribute.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

#include "base/foundation/exception.h"

namespace ostra::lark {

namespace {

// The source named in failure reports: the file the conversions have always been reported from.
constexpr const char* kSourceName = "..\\src\\ostra\\lark\\ConfigAttribute";

[[noreturn]] void fail(int line, const char* function, const char* message) {
    ostra::throw_domain_error(SourceLocation{kSourceName, line, function}, message);
}

// An optional sign, then decimal digits filling the whole text. The magnitude must not exceed
// `limit`.
bool parse_integer(const std::string& text, bool& negative, std::uint64_t& magnitude, std::uint64_t limit) {
    const char* first = text.data();
    const char* last = first + text.size();
    negative = false;
    if (first != last && (*first == '+' || *first == '-')) {
        negative = (*first == '-');
        ++first;
    }
    // Both "" and a lone "-" stop here, before *first could be read past the end; "+-5" is refused
    // because its second sign is not a digit.
    if (first == last || *first < '0' || *first > '9')
        return false;
    auto [end, error] = std::from_chars(first, last, magnitude);
    // The error test comes first because a failed from_chars leaves magnitude unset, and the
    // callers pass it uninitialised. Comparing end with last refuses trailing characters, as in
    // "12x" or "12 ".
    return error == std::errc() && end == last && magnitude <= limit;
}

}  // namespace

bool ConfigAttribute::to_bool() const noexcept {
    return text_ == "true" || text_ == "1";
}

int ConfigAttribute::to_int() const {
    bool negative;
    std::uint64_t magnitude;
    const std::uint64_t max = std::numeric_limits<int>::max();
    // The limit is one above the int maximum so that "-2147483648" passes; the second test then
    // refuses the same magnitude without a minus.
    if (!parse_integer(text_, negative, magnitude, max + 1) || (!negative && magnitude > max))
        fail(__LINE__, "ostra::lark::ConfigAttribute::operator int", "Cannot convert value to Int");
    // The negation is done in 64 bits because 2147483648 does not fit an int before its sign is
    // applied.
    return negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude)) : static_cast<int>(magnitude);
}

unsigned int ConfigAttribute::to_uint() const {
    bool negative;
    std::uint64_t magnitude;
    if (!parse_integer(text_, negative, magnitude, std::numeric_limits<unsigned int>::max()))
        fail(__LINE__, "ostra::lark::ConfigAttribute::operator unsigned int", "Cannot convert value to UInt");
    // A minus sign negates modulo 2^32: "-1" is 4294967295.
    const auto value = static_cast<unsigned int>(magnitude);
    return negative ? 0u - value : value;
}

float ConfigAttribute::to_float() const {
    const char* first = text_.data();
    const char* last = first + text_.size();
    // from_chars takes a leading minus only; a single leading plus is accepted as well.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+')
        ++first;
    float value = 0.0f;
    // Empty text becomes an error without a parse. A lone "+" was not skipped above, so from_chars
    // meets it and fails too.
    auto [end, error] = first == last ? std::from_chars_result{first, std::errc::invalid_argument}
                                      : std::from_chars(first, last, value, std::chars_format::general);
    if (error != std::errc() || end != last)
        fail(__LINE__, "ostra::lark::ConfigAttribute::operator float", "Cannot convert value to float");
    return value;
}

std::string ConfigAttribute::text_of(int value) {
    char buffer[16];
    // to_chars writes no terminating zero, so the string is built up to result.ptr. The longest
    // int text, "-2147483648", takes 11 of the 16 characters.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string ConfigAttribute::text_of(unsigned int value) {
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string ConfigAttribute::text_of(float value) {
    // "%.9g" of the value, in the "C" locale.
    char buffer[32];
    // Nine significant digits are enough for any finite float to read back as the same value.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                std::chars_format::general, 9);
    return std::string(buffer, result.ptr);
}

ConfigAttribute& ConfigAttribute::operator=(int value) {
    text_ = text_of(value);
    return *this;
}

ConfigAttribute& ConfigAttribute::operator=(unsigned int value) {
    text_ = text_of(value);
    return *this;
}

ConfigAttribute& ConfigAttribute::operator=(float value) {
    text_ = text_of(value);
    return *this;
}

ConfigAttribute& ConfigAttribute::operator=(bool value) {
    text_ = value ? "true" : "false";
    return *this;
}

ConfigAttribute& ConfigAttribute::operator=(const char* text) {
    // A null pointer is stored as empty text, as in the constructor, since a std::string cannot be
    // assigned from null.
    text_ = text ? text : "";
    return *this;
}

ConfigAttribute& ConfigAttribute::operator=(const std::string& text) {
    text_ = text;
    return *this;
}

}  // namespace ostra::lark
