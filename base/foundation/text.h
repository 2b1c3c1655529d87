// Text substitutions and text conversion between narrow and wide text.
#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace ostra {

// Placeholder substitution: keys are given whole ("%shop-id%"). apply replaces every
// occurrence of every key, keys in ascending order, so later keys see the values inserted by
// earlier ones; after each replacement the key is searched again from the start, so an
// occurrence formed by a value and the text around it is replaced too. A value that contains its
// own key is inserted once per occurrence (the search goes on after the inserted value), and a
// key that keeps forming new occurrences stops after 65536 replacements.
class Substitutions {
public:
    void set(const char* key, const std::string& value);
    void set(const char* key, const char* value);
    void set(const char* key, int value);
    void set(const char* key, unsigned int value);
    void apply(std::string& text) const;

    const std::map<std::string, std::string>& entries() const noexcept { return map_; }

private:
    std::map<std::string, std::string> map_;
};

class WideSubstitutions {
public:
    void set(const wchar_t* key, const std::wstring& value);
    void set(const wchar_t* key, const wchar_t* value);
    void set(const wchar_t* key, int value);
    void set(const wchar_t* key, unsigned int value);
    void apply(std::wstring& text) const;

    const std::map<std::wstring, std::wstring>& entries() const noexcept { return map_; }

private:
    std::map<std::wstring, std::wstring> map_;
};

// The system code page (windows-1251) and UTF-8.
inline constexpr unsigned kCodePageAnsi = 0;
inline constexpr unsigned kCodePage1251 = 1251;
inline constexpr unsigned kCodePageUtf8 = 65001;

// Converts count wide characters (or the whole C string) to narrow text in the code page.
// Returns the narrow length, or -1 when nothing converts (also for empty input); on -1 the out
// text is unchanged.
int narrow_from_wide(const wchar_t* text, std::size_t count, std::string& out,
                     unsigned code_page = kCodePageAnsi);
int narrow_from_wide(const wchar_t* text, std::string& out, unsigned code_page = kCodePageAnsi);
// Converts count narrow characters in the system code page to wide text; -1 as above.
int wide_from_narrow(const char* text, std::size_t count, std::wstring& out);

}  // namespace ostra
