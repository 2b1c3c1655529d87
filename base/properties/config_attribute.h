// The text stored under a configuration key or an attribute path, with its conversions.
//
//     ostra::lark::ConfigAttribute a("0.04");
//     float dt = a;          // 0.04
//     a = 0.032f;            // "0.0320000015"
//     a = true;              // "true"
//
// Conversions follow lexical-cast rules in the "C" locale whatever the user's locale: the whole
// text must be the number (an optional sign, no blanks); an unsigned value read from "-1"
// wraps to 4294967295; a float is written with 9 significant digits. A text that does not
// convert is reported and thrown as std::domain_error ("Cannot convert value to Int", "...UInt",
// "...float"). The bool conversion never fails: "true" and "1" are true, anything else false.
#pragma once

#include <string>

namespace ostra::lark {

class ConfigAttribute {
public:
    ConfigAttribute() = default;
    ConfigAttribute(const std::string& text) : text_(text) {}        // NOLINT(google-explicit-constructor)
    ConfigAttribute(std::string&& text) : text_(std::move(text)) {}  // NOLINT(google-explicit-constructor)
    ConfigAttribute(const char* text) : text_(text ? text : "") {}   // NOLINT(google-explicit-constructor)

    const std::string& text() const noexcept { return text_; }
    const char* c_str() const noexcept { return text_.c_str(); }

    bool to_bool() const noexcept;
    int to_int() const;
    unsigned int to_uint() const;
    float to_float() const;

    operator bool() const noexcept { return to_bool(); }  // NOLINT(google-explicit-constructor)
    operator int() const { return to_int(); }             // NOLINT(google-explicit-constructor)
    operator unsigned int() const { return to_uint(); }   // NOLINT(google-explicit-constructor)
    operator float() const { return to_float(); }         // NOLINT(google-explicit-constructor)

    ConfigAttribute& operator=(int value);
    ConfigAttribute& operator=(unsigned int value);
    ConfigAttribute& operator=(float value);
    ConfigAttribute& operator=(bool value);  // "true" or "false"
    ConfigAttribute& operator=(const char* text);
    ConfigAttribute& operator=(const std::string& text);

    bool operator==(const ConfigAttribute& other) const noexcept { return text_ == other.text_; }

    // The lexical texts of the values, as the typed setters of the registries store them.
    static std::string text_of(int value);
    static std::string text_of(unsigned int value);
    static std::string text_of(float value);

private:
    std::string text_;
};

}  // namespace ostra::lark
