/*
 * Checks the text layer in three areas: conversions between Windows-1251, UTF-8, UTF-16 and wide
 * strings, printf-style formatting into bounded buffers, and case-blind comparison with system
 * error texts. The conversions are compared with spelled-out literals as well as sent there and
 * back, because a round trip alone would hide two errors that cancel out. Where a Win32-style call
 * is meant to fail, GetLastError is read straight after it, before another call can replace the
 * code.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/text.h"

TEST(CodePage, CyrillicRoundTripsThroughWindows1251) {
    const std::string narrow =
        "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0! \xA8\xB8 \xB9";  // "Привет, мир! Ёё №"
    const std::wstring wide =
        L"\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440! \u0401\u0451 \u2116";
    EXPECT_EQ(platform::wide_from_cp1251(narrow), wide);
    EXPECT_EQ(platform::cp1251_from_wide(wide), narrow);

    // Every byte survives, including those 1251 leaves undefined (0x98).
    std::string all;
    // Runs over 0x01 to 0xFF, 255 bytes in all. The counter is an int because an unsigned char
    // would wrap from 255 to 0 and the loop would not end.
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(platform::cp1251_from_wide(platform::wide_from_cp1251(all)), all);

    // Characters 1251 lacks become "?".
    EXPECT_EQ(platform::cp1251_from_wide(L"a\u4E2Db"), "a?b");
    EXPECT_EQ(platform::utf8_from_cp1251("\xC0\xE1"), "\xD0\x90\xD0\xB1");
    EXPECT_EQ(platform::cp1251_from_utf8("\xD0\x90\xD0\xB1"), "\xC0\xE1");
}

TEST(CodePage, Win32ConversionsSizeCheckAndFail) {
    const char* source = "\xC4\xE0";  // "Да"
    // A length of -1 means the source ends at its NUL, and the NUL is then converted and counted:
    // two letters give 3. With the explicit length 2 below, the answer is 2 and no terminator is
    // written.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, source, -1, nullptr, 0), 3) << "counts the NUL";
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, source, 2, nullptr, 0), 2);
    wchar_t wide[3] = {};
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, source, -1, wide, 3), 3);
    EXPECT_EQ(std::wstring(wide), L"\u0414\u0430");

    wchar_t small[1];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, source, -1, small, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(MultiByteToWideChar(12345, 0, source, -1, wide, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // 0xFF cannot occur in UTF-8. MB_ERR_INVALID_CHARS turns such a byte into a failure instead of
    // a replacement character.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xFF", 1, wide, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);

    char narrow[8] = {};
    BOOL used_default = FALSE;
    // The 3 bytes are 0xC4, the "?" standing in for the Chinese character, and the NUL. That
    // substitution is what sets used_default.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"\u0414\u4E2D", -1, narrow, 8, nullptr, &used_default), 3);
    EXPECT_STREQ(narrow, "\xC4?");
    EXPECT_TRUE(used_default);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u0414", 1, nullptr, 0, nullptr, nullptr), 2);
}

TEST(Utf16, SurrogatesSurviveBothWays) {
    // U+1F600 lies above 0xFFFF, so UTF-16 needs a pair: 0x1F600 - 0x10000 = 0xF600, whose upper
    // ten bits give 0xD83D and lower ten 0xDE00.
    const std::wstring wide = L"a\U0001F600\u0416z";
    const std::u16string utf16 = platform::utf16_from_wide(wide);
    EXPECT_EQ(utf16, (std::u16string{u'a', 0xD83D, 0xDE00, 0x0416, u'z'}));
    EXPECT_EQ(platform::wide_from_utf16(utf16), wide);

    // Lone surrogates are kept, in either position.
    const std::u16string lone{0xDC00, u'x', 0xD800};
    EXPECT_EQ(platform::utf16_from_wide(platform::wide_from_utf16(lone)), lone);

    // Raw bytes of both byte orders.
    const std::string le = platform::bytes_from_utf16(utf16, false);
    const std::string be = platform::bytes_from_utf16(utf16, true);
    // The length 4 is spelled out because the literal holds a NUL, which would otherwise end the
    // string early.
    EXPECT_EQ(le.substr(0, 4), std::string("a\0\x3D\xD8", 4));
    EXPECT_EQ(be.substr(0, 4), std::string("\0a\xD8\x3D", 4));
    EXPECT_EQ(platform::utf16_from_bytes(le.data(), le.size(), false), utf16);
    EXPECT_EQ(platform::utf16_from_bytes(be.data(), be.size() + 0, true), utf16);
    EXPECT_EQ(platform::utf16_from_bytes("a\0b", 3, false), u"a") << "an odd last byte is dropped";

    EXPECT_EQ(platform::utf8_from_wide(wide), "a\xF0\x9F\x98\x80\xD0\x96z");
    EXPECT_EQ(platform::wide_from_utf8("a\xF0\x9F\x98\x80\xD0\x96z"), wide);
    // The literal is split so that the "b" is not read as another hex digit of \x80. Each byte of
    // a broken sequence gives its own U+FFFD: two for C0 80, two for the cut-off E2 82.
    EXPECT_EQ(platform::wide_from_utf8("a\xC0\x80"
                                       "b\xE2\x82"),
              L"a\uFFFD\uFFFDb\uFFFD\uFFFD");
}

namespace {
int call_vsnprintf(char* buffer, std::size_t count, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = _vsnprintf(buffer, count, format, args);
    va_end(args);
    return n;
}
}  // namespace

TEST(Formatting, BoundedFormattingAnswersMinusOneOnOverflow) {
    struct Case {
        std::size_t count;
        int result;
        const char* buffer;  // the first 6 bytes afterwards; '#' is untouched
    };
    const Case cases[] = {
        {6, 4, "ab12\0#"},  // room for the NUL
        {4, 4, "ab12##"},   // exactly full: no NUL
        {3, -1, "ab1###"},  // too small: cut, no NUL
        {0, -1, "######"},
    };
    for (const Case& c : cases) {
        char buffer[6];
        // The filler shows which bytes the call left alone, and whether it wrote a NUL.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(call_vsnprintf(buffer, c.count, "%s%d", "ab", 12), c.result) << c.count;
        EXPECT_EQ(std::string(buffer, 6), std::string(c.buffer, 6)) << c.count;
    }
    char buffer[4];
    EXPECT_EQ(_snprintf(buffer, sizeof buffer, "%d", 123), 3);
    EXPECT_STREQ(buffer, "123");
    EXPECT_EQ(platform::format("%s-%03d", "x", 7), "x-007");
    EXPECT_EQ(platform::format("%s", std::string(1000, 'q').c_str()).size(), 1000u);
}

TEST(Formatting, WideFormattingTakesWideStringsForPercentS) {
    wchar_t buffer[32];
    // The count is in characters: 2 + 1 + 3 + 1 + 1 + 1 + 2 + 1 + 1 = 13, without the NUL.
    EXPECT_EQ(_snwprintf(buffer, 32, L"%s|%S|%c|%d|%ls", L"\u0416\u0416", "nar", L'\u0444', 42, L"w"), 13);
    EXPECT_EQ(std::wstring(buffer), L"\u0416\u0416|nar|\u0444|42|w");
    EXPECT_EQ(_snwprintf(buffer, 3, L"%s", L"abcd"), -1);
    EXPECT_EQ(std::wstring(buffer, 3), L"abc");
    std::wstring long_text(5000, L'x');
    std::wstring big(5001, L'#');
    EXPECT_EQ(_snwprintf(big.data(), big.size(), L"%s", long_text.c_str()), 5000);
}

TEST(Formatting, CaseInsensitiveComparisonAndErrorTexts) {
    EXPECT_EQ(_stricmp("Level_001.XML", "level_001.xml"), 0);
    // Folding case puts "a" before "B"; by plain byte values 0x61 would come after 0x42.
    EXPECT_LT(_stricmp("a", "B"), 0);
    EXPECT_EQ(_strnicmp("ABCx", "abcy", 3), 0);
    EXPECT_EQ(_wcsicmp(L"Data", L"dATA"), 0);
    EXPECT_EQ(platform::system_error_text(ERROR_FILE_NOT_FOUND),
              "The system cannot find the file specified.");
    EXPECT_EQ(platform::system_error_text(99999), "Unknown error 99999");
}
