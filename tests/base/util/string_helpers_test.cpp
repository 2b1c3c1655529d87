/*
 * Runs the text helpers over edge cases, mostly as tables of input and expected output. The
 * parsers return whether they succeeded and store their value through a reference, so those tests
 * check both, with the variable first set to a number that no case expects. Integer parsing is
 * checked in its narrow and wide forms with one table, by way of the conversion helper tested
 * first.
 */
#include "base/util/StringHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Lark;

TEST(StringHelpers, CaseTrimAndConversions) {
    EXPECT_EQ(UpperCase(L"abc-Xyz"), L"ABC-XYZ");
    // The C locale lowers A-Z only; bytes of the system code page stay as they are.
    EXPECT_EQ(LowerCase("AbC\xC0\xDF"), "abc\xC0\xDF");
    EXPECT_EQ(Trim("  \t a b \r\n"), "a b");
    EXPECT_EQ(Trim(" \t\n "), "");
    // A byte with its top bit set is neither blank nor a reason to fail.
    EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");

    // Each byte becomes the wide character with the same value, so bytes above 0x7F survive the
    // round trip.
    EXPECT_EQ(StringToWString("\xE9"), std::wstring(1, wchar_t{0xE9}));
    EXPECT_EQ(WStringToString(StringToWString("a\xE9\xFF")), "a\xE9\xFF");
    EXPECT_EQ(WStringToString(L"ab\x0416"), "");  // a character the conversion cannot take
    // The length of 5 puts the zero character inside the string; the conversion stops there and
    // drops "cd".
    EXPECT_EQ(WStringToString(std::wstring(L"ab\0cd", 5)), "ab");
}

TEST(StringHelpers, FormatsTextOfAnyLength) {
    EXPECT_EQ(FormatString("%d-%s", 42, "x"), "42-x");
    // Around the first buffer's 160 characters, and far beyond it.
    for (std::size_t length : {159u, 160u, 161u, 321u, 2'000'000u}) {
        const std::string text(length, 'q');
        EXPECT_EQ(FormatString("%s", text.c_str()), text) << length;
    }
    EXPECT_EQ(FormatWString(L"%d:%ls", 7, L"wide"), L"7:wide");
    const std::wstring long_text(5000, L'w');
    EXPECT_EQ(FormatWString(L"<%ls>", long_text.c_str()), L"<" + long_text + L">");
}

TEST(StringHelpers, GroupsThousands) {
    // Negative numbers give an empty text and not a grouped one.
    const struct {
        int value;
        const wchar_t* text;
    } cases[] = {{0, L"0"},
                 {5, L"5"},
                 {100, L"100"},
                 {999, L"999"},
                 {1000, L"1,000"},
                 {1234567, L"1,234,567"},
                 {2147483647, L"2,147,483,647"},
                 {-5, L""}};
    for (const auto& c : cases)
        EXPECT_EQ(GroupThousands(c.value), c.text) << c.value;
}

TEST(StringHelpers, ParsesIntegers) {
    // Hexadecimal text fills all 32 bits, so 0xFFFFFFFF gives -1, while decimal text must fit the
    // signed range. A lone minus counts as 0, but a minus before 0x is refused. The smallest int
    // is written as a subtraction because 2147483648 itself does not fit an int.
    const struct {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"0", true, 0},
        {"123", true, 123},
        {"-12", true, -12},
        {"0x1f", true, 31},
        {"0X1F", true, 31},
        {"-", true, 0},
        {"", false, 0},
        {"12a", false, 0},
        {"1.5", false, 0},
        {"0x ", false, 0},
        {"x5", false, 0},
        {"-0x10", false, 0},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"0xFFFFFFFF", true, -1},
        {"0x80000000", true, -2147483647 - 1},
        // Numbers that do not fit are refused rather than wrapped.
        {"2147483648", false, 0},
        {"99999999999", false, 0},
        {"0x100000000", false, 0},
    };
    for (const auto& c : cases) {
        // A refused text must overwrite 77 with 0; leaving the variable alone would fail the
        // check.
        int narrow = 77;
        EXPECT_EQ(ParseInt(std::string(c.text), narrow), c.ok) << c.text;
        EXPECT_EQ(narrow, c.value) << c.text;
        int wide = 77;
        EXPECT_EQ(ParseInt(StringToWString(c.text), wide), c.ok) << c.text;
        EXPECT_EQ(wide, c.value) << c.text;
    }
}

TEST(StringHelpers, ParsesDoublesAndHex) {
    // Exponents, a leading plus and a second point are refused, while a lone minus again counts as
    // 0.
    const struct {
        const wchar_t* text;
        bool ok;
        double value;
    } doubles[] = {{L"-2.25", true, -2.25}, {L"3", true, 3},    {L".5", true, 0.5}, {L"-", true, 0},
                   {L"", false, 0},         {L"1e3", false, 0}, {L"+1", false, 0},  {L"1.2.3", false, 0}};
    for (const auto& c : doubles) {
        double value = 99;
        EXPECT_EQ(ParseDouble(c.text, value), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }

    // Empty text is accepted as 0 here, unlike in ParseInt. The value is limited and not the digit
    // count: nine digits pass if the leading ones are zeros. For "1G" the 1 has already moved up
    // one digit when G is refused, which leaves 0x10.
    const struct {
        const char* text;
        bool ok;
        unsigned value;
    } hex[] = {{"", true, 0},          {"ff", true, 0xFF},      {"DeadBeef", true, 0xDEADBEEF},
               {"000000001", true, 1}, {"100000000", false, 0}, {"1G", false, 0x10}};
    for (const auto& c : hex) {
        unsigned value = 99;
        EXPECT_EQ(ParseHex(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(StringHelpers, DecodesEntitiesAndTellsLiterals) {
    // An unknown name between & and ; shrinks to a bare &, and numeric references such as &#65;
    // are treated the same way. Without a semicolon the text stays as it is.
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {{L"a&lt;b", L"a<b"},
                 {L"&amp;&gt;&quot;&apos;", L"&>\"'"},
                 {L"x&nbsp;y&cr;z", L"x y\nz"},
                 {L"a&foo;b", L"a&b"},
                 {L"a&b", L"a&b"},
                 {L"&#65;", L"&"}};
    for (const auto& c : cases)
        EXPECT_EQ(DecodeXmlEntities(c.in), c.out) << c.in;

    // The first character decides: a digit, a sign or a quote makes a literal, so "9x" and a lone
    // "+" count, whereas a leading blank or point does not.
    for (const wchar_t* literal : {L"0", L"9x", L"-1", L"+", L"'a'", L"\"b\""}) {
        EXPECT_TRUE(IsLiteralToken(literal)) << literal;
    }
    for (const wchar_t* other : {L"", L"a", L" 1", L".5"})
        EXPECT_FALSE(IsLiteralToken(other)) << other;
}

}  // namespace
