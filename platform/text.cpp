// Text conversions (windows-1251 tables built through iconv, UTF-8 and UTF-16 by hand), MSVC-style
// bounded formatting and the texts of system error codes.

#include "platform/text.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace {

// A single-byte code page: the wide character of every byte and the reverse map.
struct SingleByteTable {
    // Indexed by the byte as an unsigned value; build_table fills all 256 entries, so a lookup
    // here cannot miss.
    std::array<char32_t, 256> to_wide{};
    // A missing key means the code page has no byte for that character; encode then falls back to
    // the caller's default character.
    std::unordered_map<char32_t, unsigned char> from_wide;
};

// Begins with an identity table and then replaces the upper half one byte at a time through iconv,
// so bytes below 0x80 stay ASCII and a byte that iconv rejects keeps its own value.
SingleByteTable build_table(const char* iconv_name) {
    SingleByteTable table;
    for (unsigned b = 0; b < 256; ++b)
        table.to_wide[b] = b;  // fallback: the byte's own value
    // The byte order is spelled out so that iconv writes no byte order mark and the four output
    // bytes can be assembled the same way on any host.
    iconv_t cd = iconv_open("UTF-32LE", iconv_name);
    // iconv_open reports failure as -1 cast to iconv_t, not as null. The table stays usable in
    // that case because the identity values are already in place.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        platform::diagnostic((std::string("text conversion: code page ") + iconv_name +
                              " is not available; bytes above 127 pass as Latin-1")
                                 .c_str());
    } else {
        for (unsigned b = 0x80; b < 256; ++b) {
            char in = static_cast<char>(b);
            unsigned char out[8] = {};
            char* in_ptr = &in;
            char* out_ptr = reinterpret_cast<char*>(out);
            std::size_t in_left = 1, out_left = sizeof out;
            // Resets the conversion state, so a byte that failed cannot influence the next one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Only a conversion that yields exactly four bytes, that is one code point, is taken
            // over.
            if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1) &&
                sizeof out - out_left == 4) {
                // Little-endian assembly: byte 0xC0 of windows-1251 arrives as 10 04 00 00 and
                // gives 0x10 | 0x04 << 8 = 0x410. The top byte is widened to unsigned first, so
                // that the shift by 24 cannot run into the sign bit of an int.
                table.to_wide[b] = static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) |
                                                         (static_cast<std::uint32_t>(out[3]) << 24));
            }
        }
        iconv_close(cd);
    }
    // Walks from 255 down to 0, so when two bytes share a character the lower one is stored last
    // and wins; this keeps ASCII characters on their ASCII bytes. The test before the decrement
    // lets an unsigned counter reach 0 and still stop.
    for (unsigned b = 256; b-- > 0;)
        table.from_wide[table.to_wide[b]] = static_cast<unsigned char>(b);
    return table;
}

// The table is built on the first call; the language guarantees that concurrent first calls build
// it once. It is const afterwards, so threads can read it without a lock.
const SingleByteTable& cp1251() {
    static const SingleByteTable table = build_table("WINDOWS-1251");
    return table;
}
const SingleByteTable& cp1252() {
    static const SingleByteTable table = build_table("WINDOWS-1252");
    return table;
}

// Answers null for a page without a table. UTF-8 has none either, so decode and encode must handle
// it before they ask here.
const SingleByteTable* table_of(UINT code_page) {
    switch (code_page) {
        // The system-default identifiers all mean windows-1251 here, whatever the locale of the
        // machine is.
        case CP_ACP:
        case CP_OEMCP:
        case CP_THREAD_ACP:
        case CP_1251:
            return &cp1251();
        case CP_1252:
            return &cp1252();
        default:
            return nullptr;
    }
}

// The Unicode replacement character, put in place of malformed UTF-8 and of values that are not
// valid code points.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes UTF-8; answers false on the first invalid sequence when strict.
bool decode_utf8(std::string_view text, std::u32string& out, bool strict) {
    // Read as unsigned, because a plain char may be signed and bytes above 127 would then fail the
    // range comparisons below.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        // The lead byte sets the number of continuation bytes, its own payload bits and the
        // smallest value that length may carry. For D0 90 that is one extra byte and 0x10, then
        // (0x10 << 6) | 0x10 = 0x410. A stray continuation byte or a lead of 0xF8 and above gets
        // -1 and counts as invalid.
        int extra = 0;
        char32_t cp = 0, min = 0;
        if ((c & 0xE0) == 0xC0)
            extra = 1, cp = c & 0x1F, min = 0x80;
        else if ((c & 0xF0) == 0xE0)
            extra = 2, cp = c & 0x0F, min = 0x800;
        else if ((c & 0xF8) == 0xF0)
            extra = 3, cp = c & 0x07, min = 0x10000;
        else
            extra = -1;
        bool ok = extra > 0;
        if (ok) {
            for (std::size_t k = 1; k <= static_cast<std::size_t>(extra); ++k) {
                // The bound is tested before the byte is read, so a sequence cut off by the end of
                // the text is invalid rather than read past the end.
                if (i + k >= n || (p[i + k] & 0xC0) != 0x80) {
                    ok = false;
                    break;
                }
                cp = (cp << 6) | (p[i + k] & 0x3F);
            }
        }
        // Rejects overlong forms, surrogates and values beyond Unicode. C0 80, for example,
        // decodes to 0, which is below the 0x80 minimum of a two-byte form.
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            // On a strict failure out still holds what was decoded so far; the caller has to
            // discard it.
            if (strict)
                return false;
            out.push_back(kReplacement);
            // Skips only the lead byte, so a valid character right after a broken sequence is not
            // swallowed. E2 82 41 gives two replacement characters and then 'A'.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// Appends one to four bytes to out and does not clear it, so callers can build a text character by
// character. U+0410 becomes 0xC0 | 0x10 = D0 and 0x80 | 0x10 = 90.
void encode_utf8(char32_t cp, std::string& out) {
    // Surrogates have no UTF-8 form. A negative wchar_t also ends up here, since the callers' cast
    // to char32_t turns it into a huge value.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Narrow to code points; false when the code page is unknown or strict decoding failed.
bool decode(UINT code_page, std::string_view text, std::u32string& out, bool strict, DWORD& error) {
    if (code_page == CP_UTF8) {
        if (!decode_utf8(text, out, strict)) {
            error = ERROR_NO_UNICODE_TRANSLATION;
            return false;
        }
        return true;
    }
    const SingleByteTable* table = table_of(code_page);
    if (!table) {
        error = ERROR_INVALID_PARAMETER;
        return false;
    }
    // One code point per byte. The strict flag plays no part here, because each byte has a table
    // entry.
    out.reserve(text.size());
    for (char c : text)
        out.push_back(table->to_wide[static_cast<unsigned char>(c)]);
    return true;
}

// Appends to out. used_default is only ever set to true and error is written only on failure, so
// the caller must initialise both.
bool encode(UINT code_page, std::wstring_view text, std::string& out, char default_char, bool& used_default,
            DWORD& error) {
    // UTF-8 can express any code point, so the default character is not used and used_default
    // stays untouched; invalid values become U+FFFD inside encode_utf8.
    if (code_page == CP_UTF8) {
        for (wchar_t c : text)
            encode_utf8(static_cast<char32_t>(c), out);
        return true;
    }
    const SingleByteTable* table = table_of(code_page);
    if (!table) {
        error = ERROR_INVALID_PARAMETER;
        return false;
    }
    out.reserve(text.size());
    for (wchar_t c : text) {
        auto it = table->from_wide.find(static_cast<char32_t>(c));
        if (it == table->from_wide.end()) {
            out.push_back(default_char);
            used_default = true;
        } else {
            out.push_back(static_cast<char>(it->second));
        }
    }
    return true;
}

}  // namespace

namespace {

// A length of -1 means a zero-terminated source, while 0 and other negative lengths are refused. A
// null target is accepted only with capacity 0, which asks for the length. The last error is set
// here, so callers just return 0.
bool valid_conversion_args(const void* source, int source_length, const void* target, int capacity) {
    if (!source || source_length == 0 || source_length < -1 || capacity < 0 || (capacity > 0 && !target)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

// Answers the length needed (capacity 0) or copies the converted text into the caller's buffer.
template <typename Out, typename Text>
int deliver_converted(const Text& converted, Out* target, int capacity) {
    // The count is returned as an int, so a longer result could not be reported.
    if (converted.size() > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int count = static_cast<int>(converted.size());
    // Must come before the size check, or a length query would be answered as a buffer that is too
    // small.
    if (capacity == 0)
        return count;
    // Nothing is written when the text does not fit; there is no partial copy.
    if (count > capacity) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    for (int i = 0; i < count; ++i)
        target[i] = static_cast<Out>(converted[static_cast<std::size_t>(i)]);
    return count;
}

}  // namespace

// Each code point becomes one element of the target, so the count returned is in code points and
// no surrogate pairs are produced. MB_ERR_INVALID_CHARS selects strict decoding and is the only
// flag looked at.
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source, int source_length, LPWSTR target,
                        int capacity) {
    if (!valid_conversion_args(source, source_length, target, capacity))
        return 0;
    // With -1 the terminator is part of the source, so it is converted and counted: "ab" gives 3.
    // With an explicit length the result is terminated only if the source range contains the zero.
    const std::size_t length =
        source_length == -1 ? std::strlen(source) + 1 : static_cast<std::size_t>(source_length);
    std::u32string wide;
    DWORD error = ERROR_SUCCESS;
    if (!decode(code_page, std::string_view(source, length), wide, (flags & MB_ERR_INVALID_CHARS) != 0,
                error)) {
        SetLastError(error);
        return 0;
    }
    return deliver_converted(wide, target, capacity);
}

int WideCharToMultiByte(UINT code_page, DWORD, LPCWSTR source, int source_length, LPSTR target, int capacity,
                        LPCSTR default_char, BOOL* used_default) {
    if (!valid_conversion_args(source, source_length, target, capacity))
        return 0;
    // As in MultiByteToWideChar, -1 takes the terminator along and an explicit length does not add
    // one.
    const std::size_t length =
        source_length == -1 ? std::wcslen(source) + 1 : static_cast<std::size_t>(source_length);
    std::string narrow;
    bool defaulted = false;
    DWORD error = ERROR_SUCCESS;
    // A null default_char selects '?'; otherwise only the first character it points to is used.
    if (!encode(code_page, std::wstring_view(source, length), narrow, default_char ? *default_char : '?',
                defaulted, error)) {
        SetLastError(error);
        return 0;
    }
    // Stored before delivery, so the answer is also there after a length query or when the buffer
    // proves too small.
    if (used_default)
        *used_default = defaulted ? TRUE : FALSE;
    return deliver_converted(narrow, target, capacity);
}

namespace {

// Copies a formatted text into the caller's buffer by the MSVC rules.
template <typename Char>
int bounded_copy(Char* buffer, std::size_t count, const std::basic_string<Char>& text) {
    // A full buffer gets no terminator. With count 4, "abc" is terminated and gives 3, "abcd"
    // fills the buffer unterminated and gives 4, and "abcde" leaves "abcd" unterminated and gives
    // -1.
    if (text.size() > count) {
        if (count > 0 && buffer)
            std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(count), buffer);
        return -1;
    }
    // With a null buffer and a large enough count nothing is copied and the length is still
    // returned.
    if (buffer) {
        std::copy(text.begin(), text.end(), buffer);
        if (text.size() < count)
            buffer[text.size()] = Char(0);
    }
    return static_cast<int>(text.size());
}

// Wide formats mean wide strings by %s and %c (narrow by %S, %C, %hs, %hc); the C library means
// the opposite. Rewrites a wide format into the C library's spelling.
std::wstring c_wide_format(const wchar_t* format) {
    std::wstring out;
    // The percent sign is copied first, so each branch below adds only what follows it. A branch
    // leaves p on the last character it used, and the loop increment steps past it.
    for (const wchar_t* p = format; *p; ++p) {
        out.push_back(*p);
        if (*p != L'%')
            continue;
        ++p;
        if (*p == L'%') {
            out.push_back(*p);
            continue;
        }
        // Flags, width, precision.
        while (*p && std::wcschr(L"-+ #0123456789.*'", *p))
            out.push_back(*p++);
        // The format ended inside a specification. Leaving here keeps the loop increment from
        // stepping over the terminator.
        if (!*p)
            break;
        // The h is dropped, because a bare %s or %c already means narrow to the C library.
        if ((*p == L'h') && (p[1] == L's' || p[1] == L'c')) {
            out.push_back(p[1]);  // narrow
            ++p;
        } else if (*p == L'l' && (p[1] == L's' || p[1] == L'c')) {
            out.push_back(L'l');
            out.push_back(p[1]);
            // The w prefix is not standard C; %ws becomes %ls.
            ++p;
        } else if (*p == L'w' && (p[1] == L's' || p[1] == L'c')) {
            out.push_back(L'l');
            out.push_back(p[1]);
            // Steps over the prefix; the conversion letter itself is passed by the loop increment.
            ++p;
        } else if (*p == L's' || *p == L'c') {
            // Flags and width were copied already, so %-10s becomes %-10ls.
            out.push_back(L'l');
            out.push_back(*p);
        } else if (*p == L'S') {
            out.push_back(L's');
        } else if (*p == L'C') {
            out.push_back(L'c');
        } else if (*p == L'I' && p[1] == L'6' && p[2] == L'4') {
            // Only the prefix is handled here: p stops on the 4 and the next round copies the
            // conversion letter as ordinary text, so %I64u becomes %llu.
            out.append(L"ll");
            p += 2;
        } else {
            // Conversions such as %d are the same in both dialects. For %ld this copies the l, and
            // the d follows as ordinary text.
            out.push_back(*p);
        }
    }
    return out;
}

}  // namespace

int _vsnprintf(char* buffer, std::size_t count, const char* format, va_list args) {
    if (!format)
        return -1;
    // The whole text is formatted first and cut afterwards, so the cut and the missing terminator
    // are decided in bounded_copy alone.
    const std::string text = platform::vformat(format, args);
    return bounded_copy(buffer, count, text);
}

int _snprintf(char* buffer, std::size_t count, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = _vsnprintf(buffer, count, format, args);
    va_end(args);
    return result;
}

// Unlike vsnprintf, vswprintf does not tell how much room it needed; it just fails. The text is
// therefore tried in a growing scratch buffer until it fits, and only then copied by the MSVC
// rules.
int _vsnwprintf(wchar_t* buffer, std::size_t count, const wchar_t* format, va_list args) {
    if (!format)
        return -1;
    const std::wstring c_format = c_wide_format(format);
    std::vector<wchar_t> scratch(256);
    for (;;) {
        // Each attempt uses up its argument list, so each needs a fresh copy of args.
        va_list copy;
        va_copy(copy, args);
        const int n = std::vswprintf(scratch.data(), scratch.size(), c_format.c_str(), copy);
        va_end(copy);
        if (n >= 0)
            return bounded_copy(buffer, count, std::wstring(scratch.data(), static_cast<std::size_t>(n)));
        // vswprintf also fails on an encoding error; stop growing at a size no caller uses.
        if (scratch.size() >= (std::size_t{1} << 26))
            return -1;
        // Grows 256, 1024, 4096 and so on; nine steps reach exactly 1 << 26, which is the last
        // size tried.
        scratch.resize(scratch.size() * 4);
    }
}

int _snwprintf(wchar_t* buffer, std::size_t count, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = _vsnwprintf(buffer, count, format, args);
    va_end(args);
    return result;
}

namespace {
template <typename Char>
int fold(Char c) {
    // Only the ASCII letters A to Z are folded, so Cyrillic letters compare case-sensitively and
    // the result does not depend on the locale.
    return (c >= 'A' && c <= 'Z') ? static_cast<int>(c) + ('a' - 'A') : static_cast<int>(c);
}
template <typename Char>
int compare_folded(const Char* a, const Char* b, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        using U = std::make_unsigned_t<Char>;
        // Going through the unsigned type makes bytes above 127 sort after ASCII instead of
        // turning negative.
        const int ca = fold(static_cast<U>(a[i]));
        const int cb = fold(static_cast<U>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // The characters are equal at this point, so a zero means both strings end here. If just
        // one had ended, the difference above would already have returned, and neither string is
        // read past its end.
        if (ca == 0)
            return 0;
    }
    return 0;
}
}  // namespace

// The largest size_t serves as no limit; the comparison ends at a difference or at the terminator.
// Both strings must be zero-terminated.
int _stricmp(const char* a, const char* b) {
    return compare_folded(a, b, static_cast<std::size_t>(-1));
}
// A count of 0 compares as equal without reading either string.
int _strnicmp(const char* a, const char* b, std::size_t count) {
    return compare_folded(a, b, count);
}
int _wcsicmp(const wchar_t* a, const wchar_t* b) {
    return compare_folded(a, b, static_cast<std::size_t>(-1));
}
int _wcsnicmp(const wchar_t* a, const wchar_t* b, std::size_t count) {
    return compare_folded(a, b, count);
}

namespace platform {

// Cannot fail: each byte gives exactly one wide character, so the length stays the same.
std::wstring wide_from_cp1251(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    const auto& table = cp1251();
    for (char c : text)
        out.push_back(static_cast<wchar_t>(table.to_wide[static_cast<unsigned char>(c)]));
    return out;
}

// Characters without a windows-1251 byte become '?'. The result of encode is ignored because it
// fails only for an unknown code page, and this one is known.
std::string cp1251_from_wide(std::wstring_view text) {
    std::string out;
    bool used = false;
    DWORD error = 0;
    encode(CP_1251, text, out, '?', used, error);
    return out;
}

// Decodes leniently: malformed bytes turn into U+FFFD instead of failing the call, and each code
// point becomes one wide character.
std::wstring wide_from_utf8(std::string_view text) {
    std::u32string code_points;
    decode_utf8(text, code_points, false);
    return std::wstring(code_points.begin(), code_points.end());
}

std::string utf8_from_wide(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text)
        encode_utf8(static_cast<char32_t>(c), out);
    return out;
}

std::string utf8_from_cp1251(std::string_view text) {
    return utf8_from_wide(wide_from_cp1251(text));
}
// Two kinds of loss can happen on the way through wide text: malformed UTF-8 becomes U+FFFD, and
// characters that windows-1251 lacks become '?'.
std::string cp1251_from_utf8(std::string_view text) {
    return cp1251_from_wide(wide_from_utf8(text));
}

std::u16string utf16_from_wide(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        const auto c = static_cast<std::uint32_t>(w);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            // Splits the 20 bits above 0x10000 into two halves of ten. For U+1F600, v is 0xF600,
            // which gives 0xD800 + 0x3D = D83D and 0xDC00 + 0x200 = DE00.
            const std::uint32_t v = c - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else if (c > 0x10FFFF) {
            out.push_back(u'\uFFFD');
        } else {
            // Surrogate values pass unchanged, so a wide text that already holds pairs, or a lone
            // half, keeps them.
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::wstring wide_from_utf16(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A high half counts as a pair only when a low half follows; the length is tested before
        // the next unit is read.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Reverses the split in utf16_from_wide: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            out.push_back(static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
            ++i;
        } else {
            // An unpaired half is kept as it is rather than replaced, so utf16_from_wide can write
            // the same unit back.
            out.push_back(static_cast<wchar_t>(c));
        }
    }
    return out;
}

// Units are put together byte by byte, so the input needs no alignment and the host's byte order
// does not matter. A byte order mark is not interpreted; it comes out as an ordinary unit.
std::u16string utf16_from_bytes(const void* bytes, std::size_t size, bool big_endian) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::u16string out;
    out.reserve(size / 2);
    // The test on i + 1 leaves out a last odd byte.
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const unsigned hi = big_endian ? p[i] : p[i + 1];
        const unsigned lo = big_endian ? p[i + 1] : p[i];
        out.push_back(static_cast<char16_t>((hi << 8) | lo));
    }
    return out;
}

// The counterpart of utf16_from_bytes; it adds no byte order mark. U+0410 is written as 04 10 in
// big-endian order and as 10 04 otherwise.
std::string bytes_from_utf16(std::u16string_view text, bool big_endian) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char16_t c : text) {
        const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
        out.push_back(big_endian ? hi : lo);
        out.push_back(big_endian ? lo : hi);
    }
    return out;
}

// Tries a stack buffer first and allocates by the reported length only when the text is longer.
// Both passes work on copies, so args itself is not consumed here.
std::string vformat(const char* format, va_list args) {
    char small[256];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    // A formatting error gives an empty string, which callers cannot tell from a text that is
    // really empty.
    if (n < 0)
        return std::string();
    // Strictly less, because vsnprintf counts without the terminator: 255 characters fit into the
    // 256 bytes, 256 do not.
    if (static_cast<std::size_t>(n) < sizeof small)
        return std::string(small, static_cast<std::size_t>(n));
    // One extra character makes room for the terminator that vsnprintf writes; the resize below
    // removes it again.
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    va_copy(copy, args);
    std::vsnprintf(text.data(), text.size(), format, copy);
    va_end(copy);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

// Unlike _snprintf, the result grows with the text, so nothing is cut off.
std::string format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    return text;
}

// The texts are fixed English sentences without a trailing line break, independent of the system
// language.
std::string system_error_text(DWORD code) {
    switch (code) {
        case ERROR_SUCCESS:
            return "The operation completed successfully.";
        case ERROR_INVALID_FUNCTION:
            return "Incorrect function.";
        case ERROR_FILE_NOT_FOUND:
            return "The system cannot find the file specified.";
        case ERROR_PATH_NOT_FOUND:
            return "The system cannot find the path specified.";
        case ERROR_TOO_MANY_OPEN_FILES:
            return "The system cannot open the file.";
        case ERROR_ACCESS_DENIED:
            return "Access is denied.";
        case ERROR_INVALID_HANDLE:
            return "The handle is invalid.";
        case ERROR_NOT_ENOUGH_MEMORY:
            return "Not enough memory resources are available to process this command.";
        case ERROR_INVALID_DATA:
            return "The data is invalid.";
        case ERROR_OUTOFMEMORY:
            return "Not enough memory resources are available to complete this operation.";
        case ERROR_NOT_SAME_DEVICE:
            return "The system cannot move the file to a different disk drive.";
        case ERROR_NO_MORE_FILES:
            return "There are no more files.";
        case ERROR_WRITE_PROTECT:
            return "The media is write protected.";
        case ERROR_NOT_READY:
            return "The device is not ready.";
        case ERROR_SHARING_VIOLATION:
            return "The process cannot access the file because it is being used by another process.";
        case ERROR_LOCK_VIOLATION:
            return "The process cannot access the file because another process has locked a portion of the "
                   "file.";
        case ERROR_HANDLE_EOF:
            return "Reached the end of the file.";
        case ERROR_NOT_SUPPORTED:
            return "The request is not supported.";
        case ERROR_FILE_EXISTS:
            return "The file exists.";
        case ERROR_INVALID_PARAMETER:
            return "The parameter is incorrect.";
        case ERROR_BROKEN_PIPE:
            return "The pipe has been ended.";
        case ERROR_DISK_FULL:
            return "There is not enough space on the disk.";
        case ERROR_INSUFFICIENT_BUFFER:
            return "The data area passed to a system call is too small.";
        case ERROR_INVALID_NAME:
            return "The filename, directory name, or volume label syntax is incorrect.";
        case ERROR_MOD_NOT_FOUND:
            return "The specified module could not be found.";
        case ERROR_PROC_NOT_FOUND:
            return "The specified procedure could not be found.";
        case ERROR_DIR_NOT_EMPTY:
            return "The directory is not empty.";
        case ERROR_BAD_PATHNAME:
            return "The specified path is invalid.";
        case ERROR_ALREADY_EXISTS:
            return "Cannot create a file when that file already exists.";
        case ERROR_FILENAME_EXCED_RANGE:
            return "The filename or extension is too long.";
        case ERROR_MORE_DATA:
            return "More data is available.";
        case WAIT_TIMEOUT:
            return "The wait operation timed out.";
        case ERROR_NO_MORE_ITEMS:
            return "No more data is available.";
        case ERROR_NEGATIVE_SEEK:
            return "An attempt was made to move the file pointer before the beginning of the file.";
        case ERROR_DIRECTORY:
            return "The directory name is invalid.";
        case ERROR_NOT_OWNER:
            return "Attempt to release mutex not owned by caller.";
        case ERROR_BADDB:
            return "The configuration registry database is corrupt.";
        case ERROR_BADKEY:
            return "The configuration registry key is invalid.";
        case ERROR_CANTOPEN:
            return "The configuration registry key could not be opened.";
        case ERROR_CANTREAD:
            return "The configuration registry key could not be read.";
        case ERROR_CANTWRITE:
            return "The configuration registry key could not be written.";
        case ERROR_NO_UNICODE_TRANSLATION:
            return "No mapping for the Unicode character exists in the target multi-byte code page.";
        case ERROR_TIMEOUT:
            return "This operation returned because the timeout period expired.";
        default:
            // The code is given in decimal, so an unlisted error can still be identified from the
            // message.
            return "Unknown error " + std::to_string(code);
    }
}

}  // namespace platform
