#include "base/foundation/text.h"

#include <climits>
#include <sstream>

#include "platform/text.h"

namespace ostra {
namespace {

// After each replacement the key is searched again from the start of the text, so an occurrence
// that the inserted value forms with the text around it is replaced too. Nothing before the
// replaced occurrence has changed, so the search resumes where a new occurrence could overlap it.
// Two cases would never end and are cut short: a value that contains its own key (each
// occurrence is then replaced once and the search goes on after the inserted value), and a
// rewriting that keeps forming new occurrences (stopped after kMaxReplacements).
constexpr std::size_t kMaxReplacements = 1u << 16;

template <class Map, class String>
void apply_substitutions(const Map& map, String& text) {
    for (const auto& [key, value] : map) {
        if (key.empty())
            continue;
        const bool contains_key = value.find(key) != String::npos;
        std::size_t replacements = 0;
        for (auto at = text.find(key); at != String::npos; ++replacements) {
            if (replacements == kMaxReplacements)
                break;
            text.replace(at, key.size(), value);
            const std::size_t from =
                contains_key ? at + value.size() : (at >= key.size() ? at - key.size() + 1 : 0);
            at = text.find(key, from);
        }
    }
}

template <class Stream, class Value>
auto decimal(Value value) {
    Stream out;
    out << value;
    return out.str();
}

}  // namespace

void Substitutions::set(const char* key, const std::string& value) {
    map_[key ? key : ""] = value;
}
void Substitutions::set(const char* key, const char* value) {
    map_[key ? key : ""] = value ? value : "";
}
void Substitutions::set(const char* key, int value) {
    set(key, decimal<std::ostringstream>(value));
}
void Substitutions::set(const char* key, unsigned int value) {
    set(key, decimal<std::ostringstream>(value));
}
void Substitutions::apply(std::string& text) const {
    apply_substitutions(map_, text);
}

void WideSubstitutions::set(const wchar_t* key, const std::wstring& value) {
    map_[key ? key : L""] = value;
}
void WideSubstitutions::set(const wchar_t* key, const wchar_t* value) {
    map_[key ? key : L""] = value ? value : L"";
}
void WideSubstitutions::set(const wchar_t* key, int value) {
    set(key, decimal<std::wostringstream>(value));
}
void WideSubstitutions::set(const wchar_t* key, unsigned int value) {
    set(key, decimal<std::wostringstream>(value));
}
void WideSubstitutions::apply(std::wstring& text) const {
    apply_substitutions(map_, text);
}

int narrow_from_wide(const wchar_t* text, std::size_t count, std::string& out, unsigned code_page) {
    if (!text || count == 0 || count > static_cast<std::size_t>(INT_MAX))
        return -1;
    const int length = static_cast<int>(count);
    const int needed = WideCharToMultiByte(code_page, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return -1;
    std::string converted(static_cast<std::size_t>(needed), '\0');
    const int written =
        WideCharToMultiByte(code_page, 0, text, length, converted.data(), needed, nullptr, nullptr);
    if (written <= 0)
        return -1;
    converted.resize(static_cast<std::size_t>(written));
    out.swap(converted);
    return written;
}

int narrow_from_wide(const wchar_t* text, std::string& out, unsigned code_page) {
    if (!text)
        return -1;
    return narrow_from_wide(text, std::wstring_view(text).size(), out, code_page);
}

int wide_from_narrow(const char* text, std::size_t count, std::wstring& out) {
    if (!text || count == 0 || count > static_cast<std::size_t>(INT_MAX))
        return -1;
    const int length = static_cast<int>(count);
    const int needed = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
    if (needed <= 0)
        return -1;
    std::wstring converted(static_cast<std::size_t>(needed), L'\0');
    const int written = MultiByteToWideChar(CP_ACP, 0, text, length, converted.data(), needed);
    if (written <= 0)
        return -1;
    converted.resize(static_cast<std::size_t>(written));
    out.swap(converted);
    return written;
}

}  // namespace ostra
