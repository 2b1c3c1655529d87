// The XML parser on inputs whose size used to cost more than linear time or memory: many
// attributes on one tag, deep nesting read into one reused record, and long quoted values
// across the read-ahead buffer. The results must be those of a plain model of the rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/properties/xml_parser.h"
#include "base/properties/xml_parser_internal.h"
#include "tests/support/temp_folder.h"

namespace {

std::wstring wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

TEST(XmlParserScale, ManyAttributesKeepNameOrderDocumentOrderAndTheLastValue) {
    const struct {
        const char* what;
        int count;
        int repeat_every;    // every n-th attribute repeats an earlier name (0: none)
        bool entities;       // an entity in the tag sends it through the character rules
        const char* prefix;  // of every name
    } cases[] = {
        {"a few, past the fast tag's limit", 40, 0, false, "a"},
        {"hundreds in scrambled order", 700, 0, false, "a"},
        {"repeated names", 700, 7, false, "a"},
        {"repeated names through the character rules", 300, 5, true, "a"},
        {"names alike in their first eight bytes", 700, 7, false, "attribute_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string xml = "<root";
        std::map<std::wstring, std::wstring> model;
        std::vector<std::pair<std::wstring, std::wstring>> order;  // name, value the entry holds at the end
        std::vector<std::wstring> order_names;
        for (int i = 0; i < c.count; ++i) {
            const int n = c.repeat_every && i % c.repeat_every == c.repeat_every - 1 ? (i * 31) % (i + 1)
                                                                                     : (i * 7919) % 100003;
            const std::string name = c.prefix + std::to_string(n);
            const std::string value = "v" + std::to_string(i) + (c.entities ? "&amp;" : "");
            xml += " " + name + "=\"" + value + "\"";
            model[wide(name)] = wide("v" + std::to_string(i) + (c.entities ? "&" : ""));
            order_names.push_back(wide(name));
        }
        xml += "/>";
        test_support::TempFolder scratch;
        Lark::XMLParser parser;
        ASSERT_TRUE(parser.OpenFile(scratch.write("in.xml", xml)));
        Lark::XMLElement element;
        ASSERT_TRUE(parser.NextElement(&element));
        ASSERT_EQ(element.attributes.size(), model.size());
        auto expected = model.begin();
        for (const auto& [name, value] : element.attributes) {
            EXPECT_EQ(name, expected->first);
            EXPECT_EQ(value, expected->second) << "a repeated name keeps its last value";
            ++expected;
        }
        // The last attribute, closed by "/>", is listed once more, as the rules take it with the slash
        // and again without it.
        ASSERT_EQ(element.attribute_order.size(), order_names.size() + 1);
        for (std::size_t i = 0; i < order_names.size(); ++i) {
            EXPECT_EQ(element.attribute_order[i]->first, order_names[i]) << i;
            EXPECT_EQ(element.attribute_order[i], &*element.attributes.find(order_names[i])) << i;
        }
        for (const auto& [name, value] : model)
            EXPECT_EQ(element.attributes.at(name), value);
        // A copy of the record lists the same attributes.
        const Lark::XMLElement copy = element;
        EXPECT_EQ(copy.attributes, element.attributes);
        ASSERT_TRUE(parser.NextElement(&element));
        EXPECT_EQ(element.type, Lark::ElementEnd);
        EXPECT_TRUE(element.attributes.empty());
    }
}

TEST(XmlParserScale, DeepNestingGivesEveryElementItsPath) {
    constexpr int kDepth = 1500;
    std::string xml;
    for (int i = 0; i < kDepth; ++i)
        xml += "<e" + std::to_string(i % 7) + (i % 3 == 0 ? " k=\"1\"" : "") + ">";
    xml += "text";
    for (int i = kDepth - 1; i >= 0; --i)
        xml += "</e" + std::to_string(i % 7) + ">";
    xml += "<last/>";
    test_support::TempFolder scratch;
    const std::string file = scratch.write("deep.xml", xml);

    // One record reused, two records taken in turn, and a record whose path the caller
    // changes: each must see the path the rules give.
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        Lark::XMLParser parser;
        ASSERT_TRUE(parser.OpenFile(file));
        Lark::XMLElement records[2];
        std::vector<std::wstring> open;
        auto joined = [&open](std::size_t n) {
            std::wstring path;
            for (std::size_t i = 0; i < n; ++i)
                path += (i ? L"/" : L"") + open[i];
            return path;
        };
        int read = 0;
        for (;; ++read) {
            Lark::XMLElement& e = records[mode == 1 ? read % 2 : 0];
            if (!parser.NextElement(&e))
                break;
            if (e.type == Lark::ElementStart) {
                ASSERT_EQ(e.path, joined(open.size())) << read;
                open.push_back(e.value);
            } else if (e.type == Lark::ElementEnd) {
                ASSERT_EQ(e.path, joined(open.size())) << read;
                open.pop_back();
            } else {
                ASSERT_EQ(e.path, joined(open.size())) << read;
            }
            if (mode == 2 && read % 5 == 0)
                e.path += L"#changed";
        }
        EXPECT_FALSE(parser.failed) << std::string(parser.error_text.begin(), parser.error_text.end());
        EXPECT_EQ(read, 2 * kDepth + 1 + 2);
    }
}

// Paths and names read at some elements only, as a reader that skips most of them does: each
// must still be that of its own element, also after many elements were passed unread, with
// names of characters above ASCII and names the character rules read (an entity, a byte the
// UTF-8 reader decodes).
TEST(XmlParserScale, PathsAndNamesReadSeldomAreThoseOfTheirElement) {
    struct Name {
        const char* bytes;    // as written in the file
        const wchar_t* raw;   // as the path holds it
        const wchar_t* name;  // as the record's value holds it (entities decoded)
    };
    const Name latin[] = {{"a", L"a", L"a"},
                          {"b\xE9", L"b\xE9", L"b\xE9"},
                          {"longer_name", L"longer_name", L"longer_name"},
                          {"c&amp;d", L"c&amp;d", L"c&d"}};
    const Name utf8[] = {{"a", L"a", L"a"},
                         {"b\xC3\xA9", L"b\xE9", L"b\xE9"},
                         {"\xE2\x82\xAC", L"\x20AC", L"\x20AC"},
                         {"c&amp;d", L"c&amp;d", L"c&d"}};
    const struct {
        const char* what;
        const char* prefix;
        const Name* names;
    } files[] = {{"8-bit", "", latin}, {"UTF-8", "\xEF\xBB\xBF", utf8}};
    for (const auto& f : files) {
        // A tree that goes down and up again several times, with empty elements and texts.
        std::string xml = f.prefix;
        std::vector<std::wstring> expected_paths, expected_names;
        std::vector<std::wstring> open;
        auto path = [&open] {
            std::wstring joined;
            for (std::size_t i = 0; i < open.size(); ++i)
                joined += (i ? L"/" : L"") + open[i];
            return joined;
        };
        std::vector<int> open_names;
        unsigned seed = 7;
        for (int step = 0; step < 400; ++step) {
            seed = seed * 1103515245u + 12345u;
            const int pick = int(seed >> 16);
            const Name& n = f.names[pick % 4];
            if (open_names.size() < 30 && (pick % 5 < 2 || open_names.empty())) {
                xml += std::string("<") + n.bytes + ">";
                expected_paths.push_back(path());
                expected_names.push_back(n.name);
                open.push_back(n.raw);
                open_names.push_back(pick % 4);
            } else if (pick % 5 == 2) {
                xml += std::string("<") + n.bytes + " k=\"v\"/>";
                expected_paths.push_back(path());
                expected_names.push_back(n.name);
                open.push_back(n.raw);
                expected_paths.push_back(path());
                expected_names.push_back(n.name);
                open.pop_back();
            } else if (pick % 5 == 3 && !xml.ends_with("text")) {
                xml += "text";
                expected_paths.push_back(path());
                expected_names.push_back(L"text");
            } else if (!open_names.empty()) {
                const Name& closed = f.names[open_names.back()];
                xml += std::string("</") + closed.bytes + ">";
                expected_paths.push_back(path());
                expected_names.push_back(closed.name);
                open.pop_back();
                open_names.pop_back();
            }
        }
        test_support::TempFolder scratch;
        const std::string file = scratch.write("tree.xml", xml);
        for (const std::size_t every : {1, 2, 3, 7, 50}) {
            SCOPED_TRACE(std::string(f.what) + ", read every " + std::to_string(every));
            Lark::XMLParser parser;
            ASSERT_TRUE(parser.OpenFile(file));
            Lark::XMLElement element;
            std::size_t read = 0;
            for (; parser.NextElement(&element); ++read) {
                ASSERT_LT(read, expected_paths.size());
                if (read % every != 0)
                    continue;
                ASSERT_EQ(element.path, expected_paths[read]) << read;
                ASSERT_EQ(element.value, expected_names[read]) << read;
                // Read twice: the second read gives the same.
                ASSERT_EQ(element.path.str(), expected_paths[read]) << read;
            }
            EXPECT_FALSE(parser.failed) << std::string(parser.error_text.begin(), parser.error_text.end());
            EXPECT_EQ(read, expected_paths.size());
        }
    }
}

// A record whose path changed hands between two calls of a parser, with the same length as the
// path that parser left there: filled by another parser in turn, or assigned from another
// record. Each element still gets the path of its own file.
TEST(XmlParserScale, ARecordFilledElsewhereBetweenCallsGetsItsOwnPath) {
    test_support::TempFolder scratch;
    Lark::XMLParser first, second;
    ASSERT_TRUE(first.OpenFile(scratch.write("a.xml", "<aa><bb><cc/>t</bb></aa>")));
    ASSERT_TRUE(second.OpenFile(scratch.write("b.xml", "<xx><yy><zz/>t</yy></xx>")));
    const wchar_t* first_paths[] = {L"", L"aa", L"aa/bb", L"aa/bb/cc", L"aa/bb", L"aa/bb", L"aa"};
    const wchar_t* second_paths[] = {L"", L"xx", L"xx/yy", L"xx/yy/zz", L"xx/yy", L"xx/yy", L"xx"};
    const wchar_t* first_names[] = {L"aa", L"bb", L"cc", L"cc", L"t", L"bb", L"aa"};
    const wchar_t* second_names[] = {L"xx", L"yy", L"zz", L"zz", L"t", L"yy", L"xx"};
    Lark::XMLElement element;
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(first.NextElement(&element));
        EXPECT_EQ(element.path, first_paths[i]) << i;
        EXPECT_EQ(element.value, first_names[i]) << i;
        ASSERT_TRUE(second.NextElement(&element));
        EXPECT_EQ(element.path, second_paths[i]) << i;
        EXPECT_EQ(element.value, second_names[i]) << i;
    }

    // A record given another record's texts between two calls of one parser.
    Lark::XMLParser parser;
    ASSERT_TRUE(parser.OpenFile(scratch.write("c.xml", "<aa><bb/><cc><dd/></cc></aa>")));
    Lark::XMLElement other;
    ASSERT_TRUE(parser.NextElement(&element));
    ASSERT_TRUE(parser.NextElement(&element));
    ASSERT_TRUE(parser.NextElement(&other));
    EXPECT_EQ(other.path, L"aa/bb");
    ASSERT_TRUE(parser.NextElement(&element));
    ASSERT_TRUE(parser.NextElement(&element));
    element = other;
    ASSERT_TRUE(parser.NextElement(&element));
    EXPECT_EQ(element.path, L"aa/cc/dd");

    // The name of an empty element changed by its reader before the end tag: the end tag still
    // names the element.
    ASSERT_TRUE(parser.OpenFile(scratch.write("d.xml", "<aa><bb/><cc/></aa>")));
    ASSERT_TRUE(parser.NextElement(&element));
    ASSERT_TRUE(parser.NextElement(&element));
    element.value[0] = L'x';
    ASSERT_TRUE(parser.NextElement(&element));
    EXPECT_EQ(element.type, Lark::ElementEnd);
    EXPECT_EQ(element.value, L"bb");
    ASSERT_TRUE(parser.NextElement(&element));
    element.value += L'c';
    ASSERT_TRUE(parser.NextElement(&element));
    EXPECT_EQ(element.value, L"cc");
}

TEST(XmlParserScale, LongValuesAcrossTheBufferAreBuiltWhole) {
    const struct {
        const char* what;
        std::size_t length;
        bool line_feeds;
        const char* prefix;  // a byte-order mark or nothing
    } cases[] = {
        {"a value of several buffers", 300000, false, ""},
        {"with line feeds", 200000, true, ""},
        {"as UTF-8", 250000, false, "\xEF\xBB\xBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string value;
        for (std::size_t i = 0; i < c.length; ++i)
            value += (c.line_feeds && i % 1000 == 999) ? '\n' : char('a' + i % 26);
        const std::string xml =
            std::string(c.prefix) + "<root first=\"x\" long=\"" + value + "\" after=\"y\">\n</root>";
        test_support::TempFolder scratch;
        Lark::XMLParser parser;
        ASSERT_TRUE(parser.OpenFile(scratch.write("long.xml", xml)));
        Lark::XMLElement element;
        ASSERT_TRUE(parser.NextElement(&element));
        const std::wstring& read = element.attributes.at(L"long");
        EXPECT_TRUE(read == wide(value)) << "length " << read.size() << " of " << value.size();
        EXPECT_LT(read.capacity(), read.size() + read.size() / 8) << "built without doubling past its size";
        EXPECT_EQ(element.attributes.at(L"after"), L"y");
        ASSERT_TRUE(parser.NextElement(&element));
        EXPECT_EQ(element.type, Lark::ElementEnd);
        EXPECT_EQ(parser.line_number, 2 + int(c.line_feeds ? c.length / 1000 : 0));
    }
}

// Every element of a file as one text: kind, path, name, the attributes in document order and
// in name order, then the end state and the line reached.
std::wstring read_all(const std::string& file) {
    Lark::XMLParser parser;
    if (!parser.OpenFile(file))
        return L"unopened";
    Lark::XMLElement element;
    std::wstring out;
    while (parser.NextElement(&element)) {
        out += wchar_t(L'0' + element.type) + element.path + L'|' + element.value;
        for (const auto* entry : element.attribute_order)
            out += L' ' + entry->first + L'=' + entry->second;
        out += L" #";
        for (const auto& [name, value] : element.attributes)
            out += L' ' + name + L'=' + value;
        out += L'\n';
    }
    return out + (parser.failed ? parser.error_text : L"OK") + L" line " +
           std::to_wstring(parser.line_number);
}

std::string as_utf16(const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (char c : ascii)
        bytes += std::string{c, '\0'};
    return bytes;
}

// A start tag of thousands of attributes runs over several read-ahead buffers; its attributes
// are taken whole from the buffer where they fit and by the character rules elsewhere (and
// always in a UTF-16 file). Every form of attribute, at every place in the buffer, must read
// as the rules read it.
TEST(XmlParserScale, LongTagsReadAlikeInEveryEncoding) {
    const char* forms[] = {
        " a%=\"v%\"",     " b% = \"x\"",  " c%=u%",         " bare%",      "  \n d%=\"two\nlines\"",
        " e%=\"&amp;%\"", " f%=\"\"",     " a7=\"again%\"", " g%= \"sp\"", " h%=\"q\"i%=\"r\"",
        "\t/ j%=\"k\"",   " &lt;%=\"n\"", " l%=\"x/\"",     " m%=\"<>\"",
    };
    const char* endings[] = {"/>", " />", ">\n</root>", " l=\"z/\"/>", " l=z/>"};
    test_support::TempFolder scratch;
    for (const char* ending : endings) {
        SCOPED_TRACE(ending);
        std::string xml = "<?xml version=\"1.0\"?>\n<root";
        for (int i = 0; xml.size() < 2 * 65536 + 500; ++i) {
            std::string form = forms[i % std::size(forms)];
            for (std::size_t at; (at = form.find('%')) != std::string::npos;)
                form.replace(at, 1, std::to_string(i % 997));
            xml += form;
        }
        xml += ending;
        const std::string expected = [&] {
            std::wstring text = read_all(scratch.write("utf16.xml", as_utf16(xml)));
            return std::string(text.begin(), text.end());
        }();
        EXPECT_NE(expected.find("OK line"), std::string::npos) << expected.substr(expected.size() - 200);
        for (const std::string& file : {xml, "\xEF\xBB\xBF" + xml}) {
            const std::wstring text = read_all(scratch.write("in.xml", file));
            EXPECT_TRUE(std::string(text.begin(), text.end()) == expected);
        }
    }
}

// Texts of words and white space of every length, at every place in the read-ahead buffer and
// across it, some of them longer than a buffer: every run of white space reads as one blank,
// white space at either end goes, entities and quotes read as the character rules read them
// (as they do in a UTF-16 file), and the line count follows every line feed.
TEST(XmlParserScale, LongTextsReadAlikeInEveryEncoding) {
    const char* spaces[] = {" ", "  ", "\n", " \t\r\n ", "\t", "\r\n    ", "                  "};
    const char* specials[] = {"&amp;", "&lt;b&gt;", "a&b", "\"q  r\"", "&quot;", "x&amp;&amp;y"};
    unsigned seed = 7;
    auto next = [&seed](unsigned n) { return (seed = seed * 1103515245u + 12345u) / 65536 % n; };
    std::string body = "<?xml version=\"1.0\"?>\n<root>";
    for (int element = 0; body.size() < 3 * 65536; ++element) {
        body += "<t n=\"" + std::to_string(element) + "\">";
        // Mostly short texts, every twentieth one longer than a buffer.
        const std::size_t length = element % 20 == 19 ? 70000 : next(300);
        const std::size_t start = body.size();
        while (body.size() - start < length) {
            if (next(4) == 0)
                body += spaces[next(std::size(spaces))];
            body += next(15) == 0 ? std::string(specials[next(std::size(specials))])
                                  : std::string(1 + next(40), char('a' + next(26)));
            body += spaces[next(std::size(spaces))];
        }
        body += "</t>" + std::string(next(3), '\n');
    }
    std::string lines_of_w;
    for (int i = 0; i < 70000; ++i)
        lines_of_w += "w\n";
    // The last ones end inside a text: the last read fills the buffer only partly, and what the
    // buffer held before is text too.
    const std::string documents[] = {body + "</root>", body + "<t>a  b\x01c</t></root>",
                                     body + "<t>a b>c</t></root>", body + "<t>text at the end",
                                     body + "<t>" + lines_of_w + "w"};
    test_support::TempFolder scratch;
    for (const std::string& xml : documents) {
        const std::string expected = [&] {
            std::wstring text = read_all(scratch.write("utf16.xml", as_utf16(xml)));
            return std::string(text.begin(), text.end());
        }();
        EXPECT_NE(expected.find("line "), std::string::npos);
        for (const std::string& file : {xml, "\xEF\xBB\xBF" + xml}) {
            const std::wstring text = read_all(scratch.write("in.xml", file));
            const std::string got(text.begin(), text.end());
            const std::size_t differs =
                std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first - got.begin();
            EXPECT_TRUE(got == expected) << "from byte " << differs << ": " << got.substr(differs, 80)
                                         << "\nexpected: " << expected.substr(differs, 80);
        }
    }
}

std::string latin1_as_utf8(const std::string& latin1) {
    std::string bytes = "\xEF\xBB\xBF";
    for (char c : latin1) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x80)
            bytes += c;
        else
            bytes += std::string{char(0xC0 | (b >> 6)), char(0x80 | (b & 0x3F))};
    }
    return bytes;
}

// The text scan takes 16 or (where the processor has AVX2) 32 bytes a step: a text that stops
// the scan (an entity, a character beyond ASCII, white space other than a lone blank, a quote)
// just before, at or after the end of a step, or that ends there, reads with either step as
// the character rules read it (in a UTF-16 file), from the 8-bit and the UTF-8 reader.
TEST(XmlParserScale, TextsAroundTheScanStepsReadAlikeWithEitherStep) {
    const char* specials[] = {"&amp;", "\xE9", "  ", "\n    ", " ", "\t", "&lt;b&gt;", "\"", " \xE9 "};
    const char* ends[] = {"", " ", "\n  "};
    const int places[] = {0, 1, 14, 15, 16, 17, 30, 31, 32, 33, 46, 47, 48, 63, 64, 65};
    std::string body = "<?xml version=\"1.0\"?>\n<root>";
    std::vector<std::string> texts;
    for (int length = 1; length <= 72; ++length) {
        for (int place : places) {
            if (place >= length)
                continue;
            for (const char* special : specials) {
                std::string text;
                for (int i = 0; i < length; ++i)
                    text += char('a' + (i + length) % 26);
                text.replace(std::size_t(place), std::strlen(special), special);
                texts.push_back(text);
                body +=
                    "<t>" + std::string(ends[texts.size() % 3]) + text + ends[texts.size() / 3 % 3] + "</t>";
            }
        }
    }
    // The others end inside a text, at the end of the file.
    std::vector<std::string> documents = {body + "</root>"};
    for (std::size_t at = 0; at < texts.size(); at += 37)
        documents.push_back("<root><t>" + texts[at]);
    // A text that starts 32 bytes into the file and runs past the read-ahead buffer (65,536
    // bytes) without a stop: a step of either size ends at the buffer's end, and the next one
    // begins there.
    documents.push_back("<r>" + std::string(26, ' ') + "<t>" + std::string(70000, 'x') + "</t></r>");
    // The step this processor takes comes back however the test ends.
    struct Restore {
        bool avx2 = Lark::detail::text_scan_avx2;
        ~Restore() { Lark::detail::text_scan_avx2 = avx2; }
    } restore;
    std::vector<bool> steps = {false};
    if (restore.avx2)
        steps.push_back(true);
    test_support::TempFolder scratch;
    for (const std::string& xml : documents) {
        const std::wstring expected = read_all(scratch.write("utf16.xml", as_utf16(xml)));
        EXPECT_NE(expected.find(L"line "), std::wstring::npos);
        for (bool avx2 : steps) {
            SCOPED_TRACE(avx2 ? "32-byte steps" : "16-byte steps");
            Lark::detail::text_scan_avx2 = avx2;
            for (const std::string& file : {xml, latin1_as_utf8(xml)}) {
                const std::wstring got = read_all(scratch.write("in.xml", file));
                const std::size_t differs =
                    std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first -
                    got.begin();
                const std::wstring near = got.substr(differs, 60),
                                   expected_near = expected.substr(differs, 60);
                EXPECT_TRUE(got == expected)
                    << (file[0] == xml[0] ? "8 bits" : "UTF-8") << " from character " << differs << ": "
                    << std::string(near.begin(), near.end())
                    << "\nexpected: " << std::string(expected_near.begin(), expected_near.end());
            }
        }
    }
}

// Names and values beyond ASCII, from every reader: the table orders them by character value
// (as a std::map of wide strings does), counts and narrows them as the wide texts they stand
// for, and paths and end tags match them.
TEST(XmlParserScale, CharactersBeyondAsciiKeepTheirOrderAndTheirPaths) {
    std::u16string utf16 = u"\uFEFF<r\u00E9 ";
    utf16 += char16_t(0xDC00);  // a low surrogate alone reads as itself
    utf16 += u"=\"1\" \U0001F600=\"2\" ";
    utf16 += char16_t(0xFFFF);
    utf16 += u"=\"3\"></r\u00E9>";
    std::string utf16_bytes;
    for (char16_t unit : utf16)
        utf16_bytes += std::string{char(unit & 0xFF), char(unit >> 8)};
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::wstring> names;  // the attribute names in the file, in reading order
        int elements;
    } cases[] = {
        {"8 bits",
         "<r\xE9 \xFF=\"1\" b=\"2\" \xE9=\"3\" \x80=\"4\"><\xE0/></r\xE9>",
         {L"\xFF", L"b", L"\xE9", L"\x80"},
         4},
        {"UTF-8",
         "\xEF\xBB\xBF<r\xC3\xA9 \xF0\x9F\x98\x80=\"1\" \xE2\x82\xAC=\"2\" \xEF\xBF\xBD=\"3\" \xC3\xA9=\"4\" "
         "a=\"5\"><\xE2\x82\xAC/></r\xC3\xA9>",
         {L"\U0001F600", L"\x20AC", L"\xFFFD", L"\xE9", L"a"},
         4},
        {"UTF-16", utf16_bytes, {L"\xDC00", L"\U0001F600", L"\xFFFF"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::TempFolder scratch;
        Lark::XMLParser parser;
        ASSERT_TRUE(parser.OpenFile(scratch.write("in.xml", c.bytes)));
        Lark::XMLElement element;
        ASSERT_TRUE(parser.NextElement(&element));
        const std::wstring root = element.value;
        std::map<std::wstring, std::wstring> model;
        for (std::size_t i = 0; i < c.names.size(); ++i)
            model[c.names[i]] = std::to_wstring(i + 1);
        ASSERT_EQ(element.attributes.size(), model.size());
        auto expected = model.begin();
        for (const auto& [name, value] : element.attributes) {
            EXPECT_TRUE(name == expected->first);
            EXPECT_TRUE(value == expected->second);
            ++expected;
        }
        ASSERT_EQ(element.attribute_order.size(), c.names.size());
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            const Lark::XMLAttributeText& name = element.attribute_order[i]->first;
            EXPECT_TRUE(name == c.names[i]) << i;
            EXPECT_EQ(name.size(), c.names[i].size()) << i;
            EXPECT_EQ(parser.NarrowText(name), parser.NarrowText(c.names[i])) << i;
        }
        // The child's path holds the root's name, the end tags match the names they close.
        int elements = 1;
        while (parser.NextElement(&element)) {
            ++elements;
            if (element.type == Lark::ElementStart)
                EXPECT_TRUE(element.path == root);
        }
        EXPECT_FALSE(parser.failed) << std::string(parser.error_text.begin(), parser.error_text.end());
        EXPECT_EQ(elements, c.elements);
    }

    // Values beyond ASCII in an 8-bit file, shorter and longer than the scans' 16 bytes.
    test_support::TempFolder scratch;
    for (const std::string value : {"\xE9", "caf\xE9", "\xE9t\xE9 \xE0 la plage, \xFF\x80"}) {
        Lark::XMLParser parser;
        ASSERT_TRUE(parser.OpenFile(scratch.write("latin1.xml", "<r a=\"" + value + "\" b=\"x\"/>")));
        Lark::XMLElement element;
        ASSERT_TRUE(parser.NextElement(&element));
        std::wstring expected;
        for (unsigned char byte : value)
            expected += wchar_t(byte);
        EXPECT_TRUE(element.attributes.at(L"a") == expected) << value.size() << " bytes";
        EXPECT_EQ(element.attributes.at(L"a").size(), expected.size());
        EXPECT_EQ(parser.NarrowText(element.attributes.at(L"a")), value);
        EXPECT_EQ(parser.NarrowText(element.attributes.at(L"b")), "x");
    }

    // A mismatched end tag names both sides as they were read.
    Lark::XMLParser parser;
    ASSERT_TRUE(parser.OpenFile(
        scratch.write("bad.xml", "\xEF\xBB\xBF<\xC3\xA9><\xE2\x82\xAC></\xC3\xA9></\xC3\xA9>")));
    Lark::XMLElement element;
    while (parser.NextElement(&element)) {
    }
    EXPECT_TRUE(parser.error_text == L"End '\xE9' Doesn't Match Start '\x20AC'");
}

// Entities are decoded in one pass however many "&" a text holds: an "&" without a ";" after
// it stays, one with a ";" later takes everything up to it.
TEST(XmlParserScale, ManyAmpersandsDecodeInOnePass) {
    const std::string many(200000, '&');
    const struct {
        const char* what;
        std::string raw;
        std::wstring decoded;
    } cases[] = {
        {"no semicolon", many + "x", std::wstring(200000, L'&') + L"x"},
        {"a semicolon at the end", many + "amp;", L"&"},
        {"one semicolon between", many + "&lt;" + many, L"&" + std::wstring(200000, L'&')},
        {"mixed", "a&lt;b&&gt;&cr;&nbsp;&apos;&quot;&unknown;&", L"a<b&\n '\"&&"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::TempFolder scratch;
        Lark::XMLParser parser;
        ASSERT_TRUE(parser.OpenFile(scratch.write("amp.xml", "<r v=\"" + c.raw + "\">" + c.raw + "</r>")));
        Lark::XMLElement element;
        ASSERT_TRUE(parser.NextElement(&element));
        EXPECT_TRUE(element.attributes.at(L"v") == c.decoded);
        ASSERT_TRUE(parser.NextElement(&element));
        EXPECT_EQ(element.type, Lark::ElementText);
        EXPECT_TRUE(element.value == c.decoded);
    }
}

// An entry keeps its address while attributes are added after a lookup, and the lookup then
// sees the later value.
TEST(XmlParserScale, EntriesStayInPlaceAsTheTableGrows) {
    Lark::XMLElement element;
    element.AddAttribute(L"m", L"1");
    const auto* entry = &*element.attributes.find(L"m");
    for (int i = 0; i < 500; ++i)
        element.AddAttribute(L"n" + std::to_wstring(i), L"x");
    element.AddAttribute(L"m", L"2");
    EXPECT_EQ(&*element.attributes.find(L"m"), entry);
    EXPECT_EQ(entry->second, L"2");
    EXPECT_EQ(element.attribute_order.front(), entry);
    EXPECT_EQ(element.attribute_order.back(), entry);
    EXPECT_EQ(element.attribute_order.size(), 502u);
}

}  // namespace
