#include "base/properties/xml_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

// ASCII as it is, anything else as \u{hex}.
std::string show(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "\\u{%X}", static_cast<unsigned>(c));
            out += buffer;
        }
    }
    return out;
}

// Every element as one line: kind, [path], value, attributes in document order, "|" and the
// instruction body; then "OK" or "FAIL:" and the error text.
std::string trace_file(Lark::XMLParser& parser) {
    static const char* kinds = "-SETIC";
    std::string out;
    Lark::XMLElement element;
    while (parser.NextElement(&element)) {
        out += kinds[element.type];
        out += "[" + show(element.path) + "]" + show(element.value);
        for (const auto& entry : element.attribute_order)
            out += " " + show(entry->first) + "=" + show(entry->second);
        if (!element.instruction.empty())
            out += "|" + show(element.instruction);
        out += "\n";
    }
    out += parser.failed ? "FAIL:" + show(parser.error_text) : std::string("OK");
    return out;
}

std::string trace_bytes(const std::string& bytes) {
    test_support::TempFolder scratch;
    Lark::XMLParser parser;
    EXPECT_TRUE(parser.OpenFile(scratch.write("in.xml", bytes)));
    return trace_file(parser);
}

// The trace of an input; an ASCII input must give the same trace read as 8-bit, UTF-8 and
// UTF-16 (the byte readers take faster paths than the UTF-16 one).
std::string trace(const std::string& bytes) {
    const std::string result = trace_bytes(bytes);
    bool ascii = true;
    for (unsigned char c : bytes)
        ascii = ascii && c < 0x80;
    if (ascii) {
        std::string utf16 = "\xFF\xFE";
        for (char c : bytes)
            utf16 += std::string{c, '\0'};
        EXPECT_EQ(trace_bytes("\xEF\xBB\xBF" + bytes), result) << "as UTF-8: " << bytes;
        EXPECT_EQ(trace_bytes(utf16), result) << "as UTF-16: " << bytes;
    }
    return result;
}

struct Case {
    const char* input;
    const char* expected;
};

TEST(XmlParser, ElementsPathsAndErrorsFollowTheDocument) {
    const Case cases[] = {
        {"<?xml version=\"1.0\"?><root a=\"1\"><item id=\"x\"/>text</root>",
         "I[]xml| version=\"1.0\"\nS[]root a=1\nS[root]item id=x "
         "id=x\nE[root/item]item\nT[root]text\nE[root]root\nOK"},
        // Empty-element tags, with and without blanks and attributes.
        {"<a/>", "S[]a\nE[a]a\nOK"},
        {"<a />", "S[]a\nE[a]a\nOK"},
        {"<a x=\"1\"/>", "S[]a x=1 x=1\nE[a]a\nOK"},
        {"<a x=\"1\" />", "S[]a x=1\nE[a]a\nOK"},
        {"<a x=1/>", "S[]a x=1 x=1\nE[a]a\nOK"},
        // A quoted value may end in "/" without closing the element.
        {"<r><dir path=\"data/\"></dir></r>", "S[]r\nS[r]dir path=data/\nE[r/dir]dir\nE[r]r\nOK"},
        // Unquoted, empty and bare attributes.
        {"<a x=1 y=2></a>", "S[]a x=1 y=2\nE[a]a\nOK"},
        {"<a x=\"\"></a>", "S[]a x=\nE[a]a\nOK"},
        {"<a x y=\"2\"></a>", "S[]a x= y=2\nE[a]a\nOK"},
        {"<a x = \"1\" x=\"2\"></a>", "S[]a x=2 x=2\nE[a]a\nOK"},
        // Comments are dropped only with white space after "<!--".
        {"<r><!-- note --></r>", "S[]r\nE[r]r\nOK"},
        {"<r><!--note--></r>", "S[]r\nS[r]!--note--\nFAIL:End 'r' Doesn't Match Start '!--note--'"},
        // Text: trimmed and collapsed outside quotes; quotes keep "<" and blanks.
        {"<r>  a \n  b  </r>", "S[]r\nT[r]a b\nE[r]r\nOK"},
        {"<r>\"a  <b\" c</r>", "S[]r\nT[r]\"a  <b\" c\nE[r]r\nOK"},
        {"<r>a>b</r>", "S[]r\nFAIL:Unexpected '>'"},
        // Entities: one pass; unknown names collapse to "&".
        {"<r a=\"&amp;lt;\">&foo;&lt;</r>", "S[]r a=&lt;\nT[r]&<\nE[r]r\nOK"},
        {"<r a=\"&amp;lt;\"/>", "S[]r a=&lt; a=&lt;\nE[r]r\nOK"},
        // An entity before a quoted stretch of text is decoded with the rest of the text, also
        // when nothing follows the quotes, inside the root or outside it.
        {"<r>&;\"q\"</r>", "S[]r\nT[r]&\"q\"\nE[r]r\nOK"},
        {"<r>&lt;\"q\" &gt;\"\"</r>", "S[]r\nT[r]<\"q\" >\"\"\nE[r]r\nOK"},
        {"&;\"\"<", "T[]&\"\"\nFAIL:Unexpected End of File"},
        // The end of the input.
        {"<r/>x", "S[]r\nE[r]r\nFAIL:Unexpected End of File"},
        {"<r/>  \r\n", "S[]r\nE[r]r\nOK"},
        {"<r><a", "S[]r\nFAIL:Unexpected End of File"},
        {"<r><!-- open", "S[]r\nFAIL:Unexpected End of File"},
        // Failures.
        {"<r><<a/></r>", "S[]r\nFAIL:Unexpected '<'"},
        {"</r>", "FAIL:Unexpected End"},
        {"<r></s>", "S[]r\nFAIL:End 's' Doesn't Match Start 'r'"},
        // An end name that is the end of the open element's name, at the top and nested.
        {"<ab></b>", "S[]ab\nFAIL:End 'b' Doesn't Match Start 'ab'"},
        {"<r><ab></b></r>", "S[]r\nS[r]ab\nFAIL:End 'b' Doesn't Match Start 'ab'"},
        {"<r><ab></rab></r>", "S[]r\nS[r]ab\nFAIL:End 'rab' Doesn't Match Start 'ab'"},
        {"<r>\x01</r>", "S[]r\nFAIL:Illegal Character"},
        {"<r a=\"\x01\"/>", "S[]r a=\\u{1} a=\\u{1}\nE[r]r\nOK"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trace(c.input), c.expected) << "input: " << c.input;
}

// The table keeps a text of up to 63 bytes with a header of one byte, in a tag read whole in
// the place of the blank or quote before it, and a longer one apart; a value that the slash of
// an empty tag ends is shortened where it lies, its header for a byte less taking fewer bytes
// from 64 stored bytes down.
TEST(XmlParser, NamesAndValuesAroundTheLengthsOfTheirStoredForm) {
    const std::string x62(62, 'x'), x63(63, 'x'), x64(64, 'x'), x300(300, 'x');
    const std::string n64 = "n" + std::string(63, 'm');
    const struct {
        std::string input, expected;
    } cases[] = {
        {"<r a=\"" + x63 + "\" b=\"" + x64 + "\"/>",
         "S[]r a=" + x63 + " b=" + x64 + " b=" + x64 + "\nE[r]r\nOK"},
        {"<r " + n64 + "=\"1\" b=\"2\"></r>", "S[]r " + n64 + "=1 b=2\nE[r]r\nOK"},
        {"<r a=\"&amp;" + x62 + "\"/>", "S[]r a=&" + x62 + " a=&" + x62 + "\nE[r]r\nOK"},
        {"<r a=\"&amp;" + x63 + "\"/>", "S[]r a=&" + x63 + " a=&" + x63 + "\nE[r]r\nOK"},
        {"<r a=\"&amp;" + x300 + "\"/>", "S[]r a=&" + x300 + " a=&" + x300 + "\nE[r]r\nOK"},
        {"<r a=\"&amp;/\"/>", "S[]r a=&/ a=&/\nE[r]r\nOK"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trace(c.input), c.expected) << "input: " << c.input;
}

// An element's name is compared with the one before it (most often the same); names of one
// length that differ at any one place, in the first, a middle or the last characters, read as
// themselves.
TEST(XmlParser, NamesOfOneLengthDifferingAnywhereReadAsThemselves) {
    std::string input = "<r>", expected = "S[]r\n";
    for (std::size_t length = 1; length <= 20; ++length) {
        for (std::size_t place = 0; place < length; ++place) {
            std::string name(length, 'n');
            name[place] = 'm';
            for (const std::string& tag : {std::string(length, 'n'), name}) {
                input += "<" + tag + "></" + tag + ">";
                expected += "S[r]" + tag + "\nE[r/" + tag + "]" + tag + "\n";
            }
        }
    }
    EXPECT_EQ(trace(input + "</r>"), expected + "E[r]r\nOK");
}

TEST(XmlParser, ByteOrderMarksChooseTheEncodingAndAreNotText) {
    const struct {
        std::string bytes;
        const char* expected;
    } cases[] = {
        {"<r>\xE9</r>", "S[]r\nT[r]\\u{E9}\nE[r]r\nOK"},
        {"\xEF\xBB\xBF<r>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</r>",
         "S[]r\nT[r]\\u{E9}\\u{20AC}\\u{1F600}\nE[r]r\nOK"},
        {std::string("\xFF\xFE<\0r\0>\0\xE9\0\x00\xF9<\0/\0r\0>\0", 20),
         "S[]r\nT[r]\\u{E9}\\u{F900}\nE[r]r\nOK"},
        {std::string("\xFE\xFF\0<\0r\0>\xD8\x3D\xDE\x00\0<\0/\0r\0>", 20), "S[]r\nT[r]\\u{1F600}\nE[r]r\nOK"},
        // A broken surrogate pair and an invalid UTF-8 sequence stop the parse as errors.
        {std::string("\xFF\xFE<\0r\0>\0\x3D\xD8x\0<\0/\0r\0>\0", 20), "S[]r\nFAIL:Illegal Character"},
        {"\xEF\xBB\xBF<r>\xC0\xAF</r>", "S[]r\nFAIL:Illegal Character"},
        {"\xEF\xBB\xBF<r>a\xC3", "S[]r\nFAIL:Unexpected End of File"},
        {"\xEF\xBB\xBF<r/>\xFF", "S[]r\nE[r]r\nFAIL:Illegal Character"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trace_bytes(c.bytes), c.expected) << "input: " << c.bytes;

    test_support::TempFolder scratch;
    Lark::XMLParser parser;
    ASSERT_TRUE(parser.OpenFile(scratch.write("u8.xml", "\xEF\xBB\xBF<r/>")));
    EXPECT_EQ(parser.GetEncoding(), Lark::XMLParser::EncodingUtf8);
    ASSERT_TRUE(parser.OpenFile(scratch.write("u16.xml", std::string("\xFE\xFF\0<", 4))));
    EXPECT_EQ(parser.GetEncoding(), Lark::XMLParser::EncodingUtf16);
    ASSERT_TRUE(parser.OpenFile(scratch.write("8.xml", "\xEF\xBB")));
    EXPECT_EQ(parser.GetEncoding(), Lark::XMLParser::Encoding8Bit);
}

TEST(XmlParser, ReportsTheLineAndTheFile) {
    test_support::TempFolder scratch;
    Lark::XMLParser parser;
    ASSERT_TRUE(parser.OpenFile(scratch.write("lines.xml", "<r>\n<a>\n</b>\n</r>")));
    EXPECT_EQ(parser.line_number, 1);
    EXPECT_EQ(trace_file(parser), "S[]r\nS[r]a\nFAIL:End 'b' Doesn't Match Start 'a'");
    EXPECT_EQ(parser.line_number, 3);
    // A failed parser does not resume.
    Lark::XMLElement element;
    EXPECT_FALSE(parser.NextElement(&element));

    const std::string missing = scratch.path("missing.xml");
    EXPECT_FALSE(parser.OpenFile(missing));
    EXPECT_TRUE(parser.failed);
    EXPECT_EQ(parser.line_number, 0);
    EXPECT_EQ(show(parser.error_text), "Unable to open file " + missing);

    // A successful open clears the failure.
    ASSERT_TRUE(parser.OpenFile(scratch.write("ok.xml", "<r/>")));
    EXPECT_FALSE(parser.failed);
    EXPECT_TRUE(parser.error_text.empty());
    EXPECT_EQ(trace_file(parser), "S[]r\nE[r]r\nOK");
}

TEST(XmlParser, CopiedRecordsKeepTheirAttributeOrder) {
    Lark::XMLElement element;
    element.AddAttribute(L"b", L"1");
    element.AddAttribute(L"a", L"2");
    element.AddAttribute(L"/", L"");
    Lark::XMLElement copy = element;
    element.Reset(L"");
    ASSERT_EQ(copy.attribute_order.size(), 2u);
    EXPECT_EQ(copy.attribute_order[0]->first, L"b");
    EXPECT_EQ(copy.attribute_order[1]->second, L"2");
    EXPECT_EQ(copy.attributes.size(), 3u);
}

// A record's path reads as a wide text however it was made: filled by the parser, assigned by
// the caller, copied or moved before it was first read, or changed in place.
TEST(XmlParser, RecordPathsReadAsWideTexts) {
    test_support::TempFolder scratch;
    Lark::XMLParser parser;
    ASSERT_TRUE(parser.OpenFile(scratch.write("in.xml", "<r\xE9><x a=\"1\"/><x b=\"&amp;\"/></r\xE9>")));
    Lark::XMLElement root, whole, end, ruled;
    ASSERT_TRUE(parser.NextElement(&root));
    ASSERT_TRUE(parser.NextElement(&whole));
    const Lark::XMLElement copied = whole;
    Lark::XMLElement moved = whole;
    const Lark::XMLElement moved_to = std::move(moved);
    ASSERT_TRUE(parser.NextElement(&end));
    ASSERT_TRUE(parser.NextElement(&ruled));
    EXPECT_EQ(ruled.attributes.at(L"b"), L"&");
    Lark::XMLElement assigned;
    assigned.Reset(L"r\xE9");

    for (const Lark::XMLElement* e :
         std::initializer_list<const Lark::XMLElement*>{&whole, &copied, &moved_to, &ruled, &assigned}) {
        EXPECT_EQ(e->path, L"r\xE9");
        EXPECT_EQ(e->path + L"/x", L"r\xE9/x");
        EXPECT_TRUE(e->path == whole.path && whole.path == e->path);
        EXPECT_EQ(e->path.size(), 2u);
    }
    EXPECT_EQ(end.path, L"r\xE9/x");
    EXPECT_EQ(root.path, L"");
    EXPECT_EQ(testing::PrintToString(whole.path), "\"r\xC3\xA9\"");

    // Changed in place, a path keeps its change until the parser fills the record again.
    end.path += L"!";
    EXPECT_EQ(end.path, L"r\xE9/x!");
    ASSERT_TRUE(parser.NextElement(&end));
    EXPECT_EQ(end.path, L"r\xE9/x");
    EXPECT_EQ(end.type, Lark::ElementEnd);
}

// Whole tags are read straight from the read-ahead buffer when they fit in it; a tag that
// crosses its end, and every tag of a UTF-16 file, goes through the character rules. Tags of
// every form, shifted across the buffer's end, must read alike in the three encodings, with
// the same line numbers.
TEST(XmlParser, LargeDocumentsReadAlikeInEveryEncoding) {
    std::string many_attributes = "<many";
    for (int i = 40; i > 0; --i)
        many_attributes += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    many_attributes += "/>";
    const std::string tags[] = {
        "<item. id=\"a\" n=\"1\"/>",
        "<e b=\"2\" a=\"1\" />",
        "<e/>",
        "<e  \n/>",
        "<x a=\"v/\">t</x  \n>",
        "<d path=\"data/\"/>",
        "<n a=\"&amp;lt;\" b=\"2\"/>",
        "<a&amp;b c=\"&quot;\"/>",
        "<dup a=\"1\" a=\"2\"/>",
        "<dup a=\"1\" b=\"x\ny\" a=\"3\">\"q\" &amp; text</dup>",
        "<q a=\"1\"b=\"2\"></q>",
        "<u a = 1 b></u>",
        "<s\"p c\"/>",
        "<!-- note --><c/>",
        many_attributes,
        "<!-- two\nlines -- -> > --><c\n/>",
    };
    std::string body = "<?xml version=\"1.0\"?>\n<root>\n";
    for (int i = 0; body.size() < 3 * 65536; ++i)
        body += std::string(i % 7, ' ') + tags[i % std::size(tags)] + (i % 3 ? "\n" : "");
    const std::string documents[] = {body + "</root>\n", body + "</rot>", body + "<e a=\"1\""};

    test_support::TempFolder scratch;
    for (const std::string& document : documents) {
        std::string utf16 = "\xFF\xFE";
        for (char c : document)
            utf16 += std::string{c, '\0'};
        std::string traces[3];
        int lines[3] = {};
        const std::string files[] = {document, "\xEF\xBB\xBF" + document, utf16};
        for (int i = 0; i < 3; ++i) {
            Lark::XMLParser parser;
            ASSERT_TRUE(parser.OpenFile(scratch.write("large.xml", files[i])));
            traces[i] = trace_file(parser);
            lines[i] = parser.line_number;
        }
        EXPECT_EQ(traces[0], traces[2]);
        EXPECT_EQ(traces[1], traces[2]);
        EXPECT_EQ(lines[0], lines[2]);
        EXPECT_EQ(lines[1], lines[2]);
        EXPECT_GT(traces[2].size(), document.size()) << traces[2].substr(0, 200);
    }
    EXPECT_EQ(trace(documents[0].substr(0, documents[0].find("<dup a=\"1\" b")) + "</root>"),
              "I[]xml| version=\"1.0\"\nS[]root\nS[root]item. id=a n=1 n=1\nE[root/item.]item.\n"
              "S[root]e b=2 a=1\nE[root/e]e\nS[root]e\nE[root/e]e\nS[root]e\nE[root/e]e\n"
              "S[root]x a=v/\nT[root/x]t\nE[root/x]x\nS[root]d path=data/ path=data/\nE[root/d]d\n"
              "S[root]n a=&lt; b=2 b=2\nE[root/n]n\nS[root]a&b c=\" c=\"\nE[root/a&amp;b]a&b\n"
              "S[root]dup a=2 a=2 a=2\nE[root/dup]dup\nE[root]root\nOK");
}

// The attribute table is an ordered map that reuses its entries; the order list points into it.
TEST(XmlParser, AttributeTableLooksUpInNameOrderAndSurvivesMoves) {
    Lark::XMLElement element;
    for (int round = 0; round < 2; ++round) {
        element.Reset(L"r");
        element.AddAttribute(L"c", L"3");
        element.AddAttribute(L"a", L"1");
        element.AddAttribute(L"b", L"2");
        element.AddAttribute(L"a", L"4");
        std::wstring names;
        for (const auto& [name, value] : element.attributes)
            names += name + L"=" + value + L";";
        EXPECT_EQ(names, L"a=4;b=2;c=3;");
        EXPECT_EQ(element.attributes.size(), 3u);
        EXPECT_EQ(element.attributes.count(L"b"), 1u);
        EXPECT_TRUE(element.attributes.find(L"d") == element.attributes.end());
        EXPECT_EQ(element.attributes.at(L"c"), L"3");
        EXPECT_THROW(element.attributes.at(L"x"), std::out_of_range);
    }
    Lark::XMLElement moved = std::move(element);
    // The record moved from is empty and takes attributes again.
    EXPECT_TRUE(element.attributes.empty());
    EXPECT_EQ(element.attributes.size(), 0u);
    EXPECT_EQ(element.attribute_order.size(), 0u);
    element.AddAttribute(L"z", L"9");
    EXPECT_EQ(element.attributes.at(L"z"), L"9");
    ASSERT_EQ(moved.attribute_order.size(), 4u);
    EXPECT_EQ(moved.attribute_order[0]->first, L"c");
    EXPECT_EQ(moved.attribute_order[1]->second, L"4");
    EXPECT_EQ(moved.attribute_order[3], moved.attribute_order[1]);
    Lark::XMLElement copy = moved;
    moved.Reset(L"");
    EXPECT_TRUE(copy.attributes == Lark::XMLElement(copy).attributes);
    EXPECT_EQ(copy.attribute_order[3]->first, L"a");
    EXPECT_EQ(copy.attribute_order[3], copy.attribute_order[1]);
}

// Both views of the attributes are random-access ranges: each move and comparison of an iterator
// lands where its place says, in name order and in document order, so the standard algorithms
// (reverse walks, binary searches, distances) work on them.
TEST(XmlParser, AttributeIteratorsMoveAsRandomAccess) {
    static_assert(std::random_access_iterator<Lark::XMLAttributeTable::const_iterator>);
    static_assert(std::random_access_iterator<Lark::XMLAttributeOrder::const_iterator>);
    Lark::XMLElement element;
    for (const wchar_t* name : {L"d", L"b", L"a", L"c", L"b"})
        element.AddAttribute(name, std::wstring(name) + L"!");
    // The names each view lists, by the moves under test.
    auto walk = [](const auto& range, auto name) {
        const auto first = range.begin(), last = range.end();
        std::wstring forward, backward, indexed, stepped;
        for (auto it = first; it != last; it++)
            forward += name(*it);
        for (auto it = last; it != first;)
            backward += name(*--it);
        for (std::ptrdiff_t i = 0; i < last - first; ++i)
            indexed += name(first[i]) + name(*(first + i)) + name(*(i + first));
        auto back = last;
        back -= 1;
        stepped += name(*back);
        back -= 2;
        stepped += name(*back) + name(back[1]);
        auto at_two = first;
        at_two += 2;
        EXPECT_TRUE(at_two - first == 2 && first - at_two == -2);
        EXPECT_TRUE(first < at_two && at_two <= last && at_two > first && !(at_two == first));
        EXPECT_EQ(std::prev(last) - std::next(first), last - first - 2);
        EXPECT_EQ(std::distance(first, last), static_cast<std::ptrdiff_t>(range.size()));
        return std::vector<std::wstring>{forward, backward, indexed, stepped};
    };
    const auto by_name = walk(element.attributes, [](const auto& entry) { return entry.first; });
    EXPECT_EQ(by_name, (std::vector<std::wstring>{L"abcd", L"dcba", L"aaabbbcccddd", L"dbc"}));
    const auto in_order = walk(element.attribute_order, [](const auto* entry) { return entry->first; });
    EXPECT_EQ(in_order, (std::vector<std::wstring>{L"dbacb", L"bcabd", L"dddbbbaaacccbbb", L"bac"}));
    const auto found =
        std::lower_bound(element.attributes.begin(), element.attributes.end(), L"c",
                         [](const auto& entry, const wchar_t* key) { return entry.first < key; });
    EXPECT_EQ(found - element.attributes.begin(), 2);
    EXPECT_EQ(found->second, L"c!");
}

}  // namespace
