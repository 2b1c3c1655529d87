#include "game/core/player_name.h"

#include <cstdint>

#include "platform/text.h"

namespace ostra::varnwick::core {

namespace {

constexpr std::uint32_t kLastCodePoint = 0x10FFFF;
constexpr std::size_t kMostDigits = 7;  // "1114111"

// The code page's byte for the character; false when the code page lacks it.
bool code_page_byte(std::uint32_t c, char& byte) {
    if (c > kLastCodePoint)
        return false;
    const wchar_t wide = static_cast<wchar_t>(c);
    const std::string narrow = platform::cp1251_from_wide(std::wstring_view(&wide, 1));
    if (narrow.size() != 1 || platform::wide_from_cp1251(narrow) != std::wstring(1, wide))
        return false;
    byte = narrow[0];
    return true;
}

// The reference the narrow form would hold for the code point: only "&" and the characters the
// code page lacks are written as references, each in one spelling (no leading zero).
bool written_as_reference(std::uint32_t c) {
    char byte = 0;
    return c == '&' || (c <= kLastCodePoint && !(c >= 0xD800 && c <= 0xDFFF) && !code_page_byte(c, byte));
}

// The reference "&#N;" that starts at `at` in a text of one character per element, as
// stored_player_name writes them: its code point and length, or a length of 0 when none starts
// there. Taking only these keeps the two forms one to one: any other "&" is the name's own.
template <class Text>
std::size_t reference_at(const Text& text, std::size_t at, std::uint32_t& code_point) {
    if (at + 3 >= text.size() || text[at] != '&' || text[at + 1] != '#' || text[at + 2] < '1' ||
        text[at + 2] > '9')
        return 0;
    std::uint32_t value = 0;
    std::size_t i = at + 2;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (i - at - 2 == kMostDigits)
            return 0;
        value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
    }
    if (i >= text.size() || text[i] != ';' || !written_as_reference(value))
        return 0;
    code_point = value;
    return i + 1 - at;
}

}  // namespace

std::string stored_player_name(std::wstring_view name) {
    // Characters above U+FFFF may come as UTF-16 pairs (typed text arrives in UTF-16 units).
    const std::wstring whole = platform::wide_from_utf16(platform::utf16_from_wide(name));
    std::string stored;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const auto c = static_cast<std::uint32_t>(whole[i]);
        char byte = 0;
        std::uint32_t ignored = 0;
        if (c == '&' ? reference_at(whole, i, ignored) == 0 : code_page_byte(c, byte))
            stored.push_back(c == '&' ? '&' : byte);
        else
            stored += "&#" + std::to_string(c) + ";";
    }
    return stored;
}

std::wstring shown_player_name(std::string_view stored) {
    std::wstring name;
    std::size_t plain = 0;  // the start of the bytes not decoded yet
    for (std::size_t i = 0; i < stored.size();) {
        std::uint32_t code_point = 0;
        const std::size_t length = reference_at(stored, i, code_point);
        if (length == 0) {
            ++i;
            continue;
        }
        name += platform::wide_from_cp1251(stored.substr(plain, i - plain));
        name.push_back(static_cast<wchar_t>(code_point));
        i += length;
        plain = i;
    }
    name += platform::wide_from_cp1251(stored.substr(plain));
    return name;
}

}  // namespace ostra::varnwick::core
