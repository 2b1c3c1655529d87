// What the XML parser's files share: the texts of names and values as the attribute table keeps
// them (each character in the variable-length form of UTF-8), entity decoding, the parser's state
// of one NextElement call and the answers of its fast paths and character rules.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/properties/xml_parser.h"

namespace Lark {

// The state of one call of NextElement beside the record: the character rules' flags.
struct XMLParser::Reading {
    explicit Reading(XMLElement& record) : e(record) {}
    void ClearFlags() {
        has_space = in_quote = got_end_quote = doing_attribute = attribute_value = unquoted_slash = false;
    }
    XMLElement& e;
    bool has_space = false;
    bool in_quote = false;
    bool got_end_quote = false;
    bool doing_attribute = false;
    bool attribute_value = false;
    // Whether the last character taken into a start tag was a "/" outside quotes: only such a
    // slash makes the element empty, so a quoted value may end in "/" (path="data/").
    bool unquoted_slash = false;
    // Whether the record's value still holds what it held before the call.
    bool stale_value = false;
};

namespace detail {

// Whether texts are scanned 32 bytes at a time: where the processor has AVX2 (tests turn it off
// to reach the 16-byte scan).
extern bool text_scan_avx2;

// Entity decoding in place, for wide texts and for texts in the attribute table's form (whose
// multi-byte characters hold no ASCII byte, so they read as characters outside every entity
// name). "&lt;", "&amp;", "&gt;", "&quot;", "&apos;", "&nbsp;" (a blank) and "&cr;" (a line
// feed) become their characters, another name between "&" and the next ";" becomes "&", and
// an "&" with no ";" after it stays. The next ";" is found once for all the "&" before it, so
// a text of many "&" without one costs its length, not its length squared.
template <class Text>
void DecodeEntities(Text& text) {
    using Char = typename Text::value_type;
    const std::size_t size = text.size();
    const Char* const first = std::char_traits<Char>::find(text.data(), size, Char('&'));
    if (!first)
        return;
    std::size_t read = static_cast<std::size_t>(first - text.data());
    std::size_t write = read;
    std::size_t semicolon = 0;  // the next ";" at or after `read`, once looked for
    bool looked = false;
    while (read < size) {
        const Char c = text[read];
        if (c != Char('&')) {
            text[write++] = c;
            ++read;
            continue;
        }
        if (!looked || (semicolon != Text::npos && semicolon < read)) {
            semicolon = text.find(Char(';'), read);
            looked = true;
        }
        if (semicolon == Text::npos) {
            text[write++] = c;
            ++read;
            continue;
        }
        const std::size_t length = semicolon - read - 1;
        const Char* name = text.data() + read + 1;
        auto is = [&](const char* entity) {
            for (std::size_t i = 0; i < length; ++i)
                if (entity[i] == 0 || name[i] != Char(static_cast<unsigned char>(entity[i])))
                    return false;
            return entity[length] == 0;
        };
        Char out = Char('&');
        if (is("lt"))
            out = Char('<');
        else if (is("amp"))
            out = Char('&');
        else if (is("gt"))
            out = Char('>');
        else if (is("quot"))
            out = Char('"');
        else if (is("apos"))
            out = Char('\'');
        else if (is("nbsp"))
            out = Char(' ');
        else if (is("cr"))
            out = Char('\n');
        text[write++] = out;
        read = semicolon + 1;
    }
    text.resize(write);
}

// Most names and values hold no entity; skip the decoder for them.
template <class Text>
inline void DecodeInPlace(Text& text) {
    // Most are a few characters: a loop costs less than a library call.
    for (auto c : text) {
        if (c == typename Text::value_type('&')) {
            DecodeEntities(text);
            return;
        }
    }
}

// Writes the `count` bytes from `first` at `out` as code units of the same values.
inline void AppendBytesAt(wchar_t* out, const unsigned char* first, std::size_t count) {
    const unsigned char* const last = first + count;
    // Blocks of eight and four widen as vector moves; the rest one by one.
    for (; last - first >= 8; first += 8, out += 8)
        for (int i = 0; i < 8; ++i)
            out[i] = first[i];
    if (last - first >= 4) {
        for (int i = 0; i < 4; ++i)
            out[i] = first[i];
        first += 4;
        out += 4;
    }
    while (first != last)
        *out++ = *first++;
}

// Whether the `count` characters at `text` are the `count` bytes at `bytes` as code units of the
// same values. Blocks of eight and four compare as vector operations; the rest one by one.
inline bool SameAsBytes(const wchar_t* text, const unsigned char* bytes, std::size_t count) {
    std::uint32_t differs = 0;
    for (; count >= 8; count -= 8, text += 8, bytes += 8)
        for (int i = 0; i < 8; ++i)
            differs |= static_cast<std::uint32_t>(text[i]) ^ bytes[i];
    if (count >= 4) {
        for (int i = 0; i < 4; ++i)
            differs |= static_cast<std::uint32_t>(text[i]) ^ bytes[i];
        count -= 4;
        text += 4;
        bytes += 4;
    }
    for (std::size_t i = 0; i < count; ++i)
        differs |= static_cast<std::uint32_t>(text[i]) ^ bytes[i];
    return differs == 0;
}

// Appends the bytes [first, last) as code units of the same values.
inline void AppendBytes(std::wstring& target, const unsigned char* first, const unsigned char* last) {
    const std::size_t count = static_cast<std::size_t>(last - first);
    if (count <= 16) {
        wchar_t wide[16];
        AppendBytesAt(wide, first, count);
        target.append(wide, count);
        return;
    }
    const std::size_t old = target.size();
    target.resize(old + count);
    AppendBytesAt(target.data() + old, first, count);
}

// ---- The attribute table's form of text ----------------------------------------------------------
//
// Every character value in UTF-8's variable-length form: one byte below 0x80, up to six bytes
// below 2^31 (the original UTF-8 rules), and seven (0xFE and six continuation bytes) for the
// rest, which no reader produces. The form is one-to-one, holds an ASCII byte only for that
// character, and its byte order is the order of the values below 2^31.

inline void AppendUtf8(std::string& out, wchar_t c) {
    const std::uint32_t v = static_cast<std::uint32_t>(c);
    if (v < 0x80) {
        out.push_back(static_cast<char>(v));
        return;
    }
    int extra;
    unsigned char lead;
    if (v < 0x800)
        extra = 1, lead = 0xC0;
    else if (v < 0x10000)
        extra = 2, lead = 0xE0;
    else if (v < 0x200000)
        extra = 3, lead = 0xF0;
    else if (v < 0x4000000)
        extra = 4, lead = 0xF8;
    else if (v < 0x80000000u)
        extra = 5, lead = 0xFC;
    else
        extra = 6, lead = 0xFE;
    char bytes[7];
    bytes[0] = static_cast<char>(lead | (extra == 6 ? 0 : (v >> (6 * extra))));
    for (int i = 1; i <= extra; ++i)
        bytes[i] = static_cast<char>(0x80 | ((v >> (6 * (extra - i))) & 0x3F));
    out.append(bytes, static_cast<std::size_t>(extra + 1));
}

// Makes room for `needed` characters in a text that only grows by small steps, such as a path
// in a deeply nested file: by a quarter at a time instead of doubling, so that the text and
// its copy being made never take much more than twice what it holds (a string's own growth
// may take three times).
template <class Text>
[[gnu::noinline]] void GrowText(Text& text, std::size_t needed) {
    Text grown;
    grown.reserve(std::max(needed, text.capacity() + text.capacity() / 4));
    grown.append(text);
    text.swap(grown);
}

template <class Text>
inline void MakeRoom(Text& text, std::size_t needed) {
    if (needed > text.capacity())
        GrowText(text, needed);
}

inline void AppendUtf8(std::string& out, const std::wstring& text) {
    MakeRoom(out, out.size() + text.size());
    for (wchar_t c : text)
        AppendUtf8(out, c);
}

inline bool IsAscii(const unsigned char* first, std::size_t count) {
    // Eight bytes at a time, the last eight overlapping the ones before; short texts by byte.
    if (count < 8) {
        unsigned char any = 0;
        for (std::size_t i = 0; i < count; ++i)
            any |= first[i];
        return any < 0x80;
    }
    std::uint64_t any = 0, word;
    for (std::size_t i = 0; i + 8 <= count; i += 8) {
        std::memcpy(&word, first + i, 8);
        any |= word;
    }
    std::memcpy(&word, first + count - 8, 8);
    any |= word;
    return (any & 0x8080808080808080u) == 0;
}

// Appends bytes that each stand for the character of the same value.
inline void AppendLatin1(std::string& out, const unsigned char* first, const unsigned char* last) {
    if (IsAscii(first, static_cast<std::size_t>(last - first))) {
        out.append(reinterpret_cast<const char*>(first), static_cast<std::size_t>(last - first));
        return;
    }
    while (first != last) {
        const unsigned char* run = first;
        while (run != last && *run < 0x80)
            ++run;
        out.append(reinterpret_cast<const char*>(first), static_cast<std::size_t>(run - first));
        for (first = run; first != last && *first >= 0x80; ++first) {
            out.push_back(static_cast<char>(0xC0 | (*first >> 6)));
            out.push_back(static_cast<char>(0x80 | (*first & 0x3F)));
        }
    }
}

inline void AppendBytes(std::string& target, const unsigned char* first, const unsigned char* last) {
    AppendLatin1(target, first, last);
}

inline std::size_t Utf8Length(std::string_view bytes) {
    std::size_t n = 0;
    for (unsigned char b : bytes)
        n += (b & 0xC0) != 0x80;
    return n;
}

inline bool IsAscii(std::string_view bytes) {
    return IsAscii(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Appends the characters of text in the table's form to a wide text. With `grow_slowly` the
// text gets its room as MakeRoom gives it (a path that grows by small steps).
inline void AppendFromUtf8(std::wstring& out, std::string_view bytes, bool grow_slowly = true) {
    const std::size_t old = out.size();
    if (IsAscii(bytes)) {
        if (grow_slowly)
            MakeRoom(out, old + bytes.size());
        if (bytes.size() <= 16) {
            // A name or a step of a path: widened on the stack and appended, which costs less
            // than filling the room first.
            wchar_t wide[16];
            AppendBytesAt(wide, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
            out.append(wide, bytes.size());
            return;
        }
        out.resize(old + bytes.size());
        AppendBytesAt(out.data() + old, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        return;
    }
    const std::size_t length = Utf8Length(bytes);
    if (grow_slowly)
        MakeRoom(out, old + length);
    out.resize(old + length);
    wchar_t* to = out.data() + old;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = p + bytes.size();
    while (p != end) {
        const unsigned char lead = *p++;
        if (lead < 0x80) {
            *to++ = static_cast<wchar_t>(lead);
            continue;
        }
        int extra = lead >= 0xFE   ? 6
                    : lead >= 0xFC ? 5
                    : lead >= 0xF8 ? 4
                    : lead >= 0xF0 ? 3
                    : lead >= 0xE0 ? 2
                                   : 1;
        std::uint32_t v = extra == 6 ? 0 : (lead & (0x3F >> extra));
        for (; extra > 0 && p != end; --extra)
            v = (v << 6) | (*p++ & 0x3F);
        *to++ = static_cast<wchar_t>(v);
    }
}

inline void AssignFromUtf8(std::wstring& out, std::string_view bytes, bool grow_slowly = true) {
    out.clear();
    AppendFromUtf8(out, bytes, grow_slowly);
}

// Whether a byte of the read-ahead buffer is taken into a text as a character of its own: not
// white space, nor a byte that ends a run of text ("<", ">", a quote, a control character, for
// the UTF-8 reader a byte from 0x80 up).
inline bool IsTextByte(unsigned char b, bool utf8) {
    return b > 0x20 && b != '<' && b != '>' && b != '"' && !(utf8 && b >= 0x80);
}

// What a fast path or a character rule tells NextElement: read on, or return false or true.
enum : int { kReadOn = -1, kReturnFalse = 0, kReturnTrue = 1 };

inline int Answer(bool result) {
    return result ? kReturnTrue : kReturnFalse;
}

}  // namespace detail

}  // namespace Lark
