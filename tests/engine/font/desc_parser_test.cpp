/*
 * Runs descriptor text through the parser and compares what comes out with tables of expected
 * texts and errors. A recording subclass stands at the end of the path: bytes are decoded, cut
 * into commands, split into nested lists and handed to its handler, which keeps a printed form of
 * them. Later tests skip the handler and call the tokenizer, the quote rules and the value
 * conversions directly. Those conversions look names up in the parser's defines, so a test fills
 * these before it converts a name.
 */
#include "engine/font/DescParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/util/StringHelpers.h"
#include "tests/support/temp_folder.h"

namespace {

using Lark::DataElement;
using Lark::DescParserW;
using Lark::ListDataElement;
using Lark::SingleDataElementW;

// Records every command as its text; "FAIL" fails, "DEF name value" stores a define as written.
class RecordingParser : public DescParserW {
public:
    // The text and line are stored before the name is examined, so a command that fails is
    // recorded too. The line has to be taken here because the parser sets it back to 0 when it
    // finishes. The cast of the first element relies on the parser refusing a command that starts
    // with a list, as in "(a) b".
    bool HandleCommand(ListDataElement& params) override {
        std::wstring text = ElementToText(params);
        commands.push_back(text);
        lines.push_back(mCurrentLine);
        const std::wstring& name = static_cast<const SingleDataElementW&>(*params.mElements[0]).mValue;
        if (name == L"FAIL")
            return ReportError(L"failed");
        if (name == L"DEF" && params.mElements.size() == 3) {
            mDefines[Lark::UpperCase(ElementToText(*params.mElements[1]))] = params.mElements[2]->Duplicate();
        }
        return true;
    }
    // Stores a value without parsing a command. The name must be given in upper case, since
    // lookups of "foo" or "Bar" find upper-case keys and nothing converts it here. The text is
    // tokenized into a local list and its first element duplicated, because that list ends with
    // this function; empty text would make at(0) throw.
    void Define(const std::wstring& name, const std::wstring& text) {
        RecordingParser scratch;
        ListDataElement list;
        scratch.Tokenize(text, list, false);
        mDefines[name] = list.mElements.at(0)->Duplicate();
    }

    std::vector<std::wstring> commands;
    std::vector<int> lines;
};

// Writes the byte order mark and then two bytes per character. Higher bits are dropped, so the
// text must stay within U+FFFF.
std::string Utf16(const std::wstring& text, bool bigEndian) {
    std::string bytes = bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
    for (wchar_t c : text) {
        const char hi = static_cast<char>((c >> 8) & 0xFF), lo = static_cast<char>(c & 0xFF);
        bytes += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return bytes;
}

struct FileCase {
    const char* name;
    std::string bytes;
    bool ok;
    std::vector<std::wstring> commands;
    std::wstring error;
};

TEST(DescParser, ReadsCommandsOfFiles) {
    // A command that fails in the handler is still listed, while one with a syntax error is not,
    // and in both cases the commands after it are skipped. In the backslash case the file holds
    // two backslashes and the result one.
    const std::vector<FileCase> cases = {
        {"empty", "", true, {}, L""},
        {"comments only", "# one\n  # two\n\t#three", true, {}, L""},
        {"two commands on a line", "A 1; B 2", true, {L"(A, 1)", L"(B, 2)"}, L""},
        {"semicolon inside quotes", "A 'x;y'", true, {L"(A, 'x;y')"}, L""},
        {"hash after blanks is a comment", "   # A 1\nB", true, {L"(B)"}, L""},
        {"hash inside a command is a token", "A #x", true, {L"(A, #x)"}, L""},
        {"hash after a semicolon is a comment", "A 1; # B 2\nC", true, {L"(A, 1)", L"(C)"}, L""},
        {"command over lines", "A 1\n  2\r\n 3;", true, {L"(A, 1, 2, 3)"}, L""},
        {"failing command stops the file", "A; FAIL; B", false, {L"(A)", L"(FAIL)"}, L"failed"},
        {"syntax error stops the file", "A; B (x; C", false, {L"(A)"}, L"Unterminated List"},
        {"missing command", "(a) b", false, {}, L"Missing Command"},
        {"quotes keep backslash pairs", "A 'a\\\\b'", true, {L"(A, 'a\\b')"}, L""},
        {"escaped quote inside quotes", "A 'a\\'b'", true, {L"(A, 'a'b')"}, L""},
    };
    // The line and the current command must be cleared after failures as well as successes; the
    // error text is what remains.
    for (const auto& c : cases) {
        RecordingParser p;
        EXPECT_EQ(p.ParseBytes(c.bytes), c.ok) << c.name;
        EXPECT_EQ(p.commands, c.commands) << c.name;
        EXPECT_EQ(p.mError, c.error) << c.name;
        EXPECT_EQ(p.mCurrentLine, 0) << c.name;
        EXPECT_TRUE(p.mCurrentCommand.empty()) << c.name;
    }
}

TEST(DescParser, LineNumberIsThatOfTheCommandsFirstCharacter) {
    RecordingParser p;
    EXPECT_TRUE(p.ParseBytes("# head\n\nA 1\n  2;\n  B; C\n"));
    EXPECT_EQ(p.lines, (std::vector<int>{3, 5, 5}));
}

TEST(DescParser, EightBitBytesAreCharacterCodes) {
    RecordingParser p;
    // Without a byte order mark a byte becomes the character of the same number, so 0x80 must
    // arrive as 0x80, neither sign-extended nor translated through a code page.
    EXPECT_TRUE(p.ParseBytes("A \x80\xE9\xFF"));
    ASSERT_EQ(p.commands.size(), 1u);
    EXPECT_EQ(p.commands[0], (std::wstring{L'(', L'A', L',', L' ', 0x80, 0xE9, 0xFF, L')'}));
}

TEST(DescParser, Utf16TwinsParseAlike) {
    // U+0416 has a high byte that is not zero, so a mistake in the byte order would change the
    // result.
    const std::wstring text = L"A 1;\nB (x, \x0416);\n# c\nC 'q'";
    RecordingParser le, be;
    EXPECT_TRUE(le.ParseBytes(Utf16(text, false)));
    EXPECT_TRUE(be.ParseBytes(Utf16(text, true)));
    EXPECT_EQ(le.commands, be.commands);
    EXPECT_EQ(le.commands, (std::vector<std::wstring>{L"(A, 1)", L"(B, (x, \x0416))", L"(C, 'q')"}));
}

TEST(DescParser, ParseFileReadsThroughTheFileLayer) {
    test_support::TempFolder folder("varnwick-font");
    const std::string path = folder.write("Fonts/f.txt", "A 1;B 2");
    RecordingParser p;
    // The file was written as "Fonts/f.txt", so this succeeds only if the lookup ignores case. A
    // file that cannot be opened returns false and leaves the error empty, which tells it apart
    // from a syntax error.
    EXPECT_TRUE(p.ParseFile(folder.path("fonts/F.TXT")));
    EXPECT_EQ(p.commands.size(), 2u);
    RecordingParser missing;
    EXPECT_FALSE(missing.ParseFile(folder.path("none.txt")));
    EXPECT_TRUE(missing.mError.empty());
}

struct TokenCase {
    const wchar_t* text;
    bool ok;
    std::wstring result;  // ElementToText of the list, or the error
};

TEST(DescParser, Tokenize) {
    // The outer list stands for the whole text, so "()" prints as "(())". An escaped blank joins
    // "a b" into one token, and a list must be set off from the token before it: "a (b)" passes,
    // "a(b)" does not.
    const TokenCase cases[] = {
        {L"a\\ b", true, L"(a b)"},
        {L"(a b", false, L"Unterminated List"},
        {L"a)", false, L"Unexpected List End"},
        {L"a(b)", false, L"Unexpected List Start"},
        {L"a (b)", true, L"(a, (b))"},
        {L"a,b\tc\nd", true, L"(a, b, c, d)"},
        {L"'a b' \"c,d\"", true, L"('a b', \"c,d\")"},
        {L"'x\"y' \"a'b\"", true, L"('x\"y', \"a'b\")"},
        {L"'open", false, L"Unterminated Single Quotes"},
        {L"\"open", false, L"Unterminated Double Quotes"},
        {L"((1, 2), (3))", true, L"(((1, 2), (3)))"},
        {L"()", true, L"(())"},
    };
    for (const auto& c : cases) {
        RecordingParser p;
        ListDataElement list;
        const bool ok = p.Tokenize(c.text, list, false);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(ok ? DescParserW::ElementToText(list) : p.mError, c.result) << c.text;
    }
}

TEST(DescParser, DeepListsAreRefusedNotRecursedInto) {
    RecordingParser p;
    // Nesting has a limit somewhere above 20 levels. It keeps hostile or broken text from
    // exhausting the stack, and going past it gives the same error as a misplaced bracket.
    EXPECT_FALSE(p.ParseBytes("A " + std::string(100000, '(')));
    EXPECT_EQ(p.mError, L"Unexpected List Start");
    RecordingParser shallow;
    EXPECT_TRUE(shallow.ParseBytes("A " + std::string(20, '(') + std::string(20, ')')));
}

TEST(DescParser, EmptyCommandNeverReachesTheHandler) {
    RecordingParser p;
    // Separators alone succeed without a call, so a handler may read its first element without
    // checking for an empty list.
    EXPECT_TRUE(p.ParseCommand(L"  ,\n "));
    EXPECT_TRUE(p.commands.empty());
}

TEST(DescParser, StripQuotes) {
    // In single-quoted text a doubled quote gives one quote and a lone one vanishes. That is why
    // '' becomes one quote and not an empty string. Double-quoted text keeps its single quotes.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"'it''s'", L"it's"}, {L"''", L"'"},        {L"'a'b'", L"ab"}, {L"plain", L"plain"},
        {L"\"a\"", L"a"},      {L"\"a'b\"", L"a'b"}, {L"", L""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(DescParserW::StripQuotes(in), out) << in;
}

TEST(DescParser, IsLiteral) {
    // The first character decides: a digit, a sign or a quote. "9x" and a bare "-" therefore count
    // as literals, while other texts are taken for names.
    for (const wchar_t* t : {L"0", L"9x", L"-", L"+5", L"'a", L"\"a"})
        EXPECT_TRUE(DescParserW::IsLiteral(t)) << t;
    for (const wchar_t* t : {L"", L"a", L"_1", L"(", L"#"})
        EXPECT_FALSE(DescParserW::IsLiteral(t)) << t;
}

TEST(DescParser, ResolveValuesReplacesNamesCaseInsensitively) {
    RecordingParser p;
    p.Define(L"FOO", L"(1, 'two')");
    p.Define(L"BAR", L"'x y'");
    ListDataElement source, out;
    ASSERT_TRUE(p.Tokenize(L"(foo, Bar, 'q''s', -3, (bar))", source, false));
    ASSERT_TRUE(p.ResolveValues(static_cast<ListDataElement&>(*source.mElements[0]), out));
    // Literals lose their quotes, but a define is put in as it was stored, so 'x y' keeps them and
    // q's does not. Nested lists are resolved too.
    EXPECT_EQ(DescParserW::ElementToText(out), L"((1, 'two'), 'x y', q's, -3, ('x y'))");

    ListDataElement unknown, out2;
    ASSERT_TRUE(p.Tokenize(L"(1, nope)", unknown, false));
    EXPECT_FALSE(p.ResolveValues(static_cast<ListDataElement&>(*unknown.mElements[0]), out2));
    EXPECT_EQ(p.mError, L"Unable to Dereference \"nope\"");
}

TEST(DescParser, Conversions) {
    RecordingParser p;
    p.Define(L"NUMS", L"(1, 0x1F, -)");
    p.Define(L"NAME", L"'fonts/a.png'");
    p.Define(L"NESTED", L"((1))");
    auto single = [](const wchar_t* t) { return SingleDataElementW(t); };
    // Tokenizing wraps the text in an outer list, so the inner one is taken out and copied before
    // the local list goes.
    auto list = [&](const wchar_t* t) {
        ListDataElement l;
        p.Tokenize(t, l, false);
        return ListDataElement(static_cast<ListDataElement&>(*l.mElements.at(0)));
    };

    std::vector<int> ints;
    EXPECT_TRUE(p.ElementToInts(single(L"nums"), ints));
    // 0x1F gives 31 and a bare minus gives 0. The next call shows that the output vector is
    // replaced, not extended.
    EXPECT_EQ(ints, (std::vector<int>{1, 31, 0}));
    EXPECT_TRUE(p.ElementToInts(list(L"(-12, 0X10)"), ints));
    EXPECT_EQ(ints, (std::vector<int>{-12, 16}));
    // A plus sign, a negative hexadecimal number, a fraction and an empty text are refused as
    // integers.
    for (const wchar_t* bad : {L"(+5)", L"(-0x1F)", L"(1.5)", L"('')"})
        EXPECT_FALSE(p.ElementToInts(list(bad), ints)) << bad;
    EXPECT_FALSE(p.ElementToInts(single(L"nested"), ints));
    EXPECT_FALSE(p.ElementToInts(single(L"name"), ints));
    EXPECT_FALSE(p.ElementToInts(single(L"missing"), ints));
    EXPECT_EQ(p.mError, L"Unable to Dereference \"missing\"");

    std::vector<double> doubles;
    EXPECT_TRUE(p.ElementToDoubles(list(L"(1, 0.5, -2.25)"), doubles));
    EXPECT_EQ(doubles, (std::vector<double>{1.0, 0.5, -2.25}));
    EXPECT_FALSE(p.ElementToDoubles(list(L"(1e3)"), doubles));

    std::wstring s;
    // A name leads to its stored string and the quotes are removed; a name that stands for a list
    // is refused.
    EXPECT_TRUE(p.ElementToString(single(L"name"), s));
    EXPECT_EQ(s, L"fonts/a.png");
    EXPECT_TRUE(p.ElementToString(single(L"'own'"), s));
    EXPECT_EQ(s, L"own");
    EXPECT_FALSE(p.ElementToString(single(L"nums"), s));
    EXPECT_FALSE(p.ElementToString(list(L"(a)"), s));

    ListDataElement out;
    EXPECT_TRUE(p.ElementToList(single(L"Nums"), out));
    EXPECT_EQ(DescParserW::ElementToText(out), L"(1, 0x1F, -)");
    EXPECT_FALSE(p.ElementToList(single(L"name"), out));
    EXPECT_FALSE(p.ElementToList(single(L"missing2"), out));
}

}  // namespace
