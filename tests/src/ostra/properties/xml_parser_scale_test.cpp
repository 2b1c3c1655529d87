// The XML parser on inputs whose size used to cost more than linear time or memory: many
// attributes on one tag, deep nesting read into one reused record, and long quoted values
// across the read-ahead buffer. The results must be those of a plain model of the rules.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ostra/properties/xml_parser.h"
#include "tests/support/temp_folder.h"

namespace {

std::wstring wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

TEST(XmlParserScale, ManyAttributesKeepNameOrderDocumentOrderAndTheLastValue) {
    const struct {
        const char* what;
        int count;
        int repeat_every;  // every n-th attribute repeats an earlier name (0: none)
        bool entities;     // an entity in the tag sends it through the character rules
    } cases[] = {
        {"a few, past the fast tag's limit", 40, 0, false},
        {"hundreds in scrambled order", 700, 0, false},
        {"repeated names", 700, 7, false},
        {"repeated names through the character rules", 300, 5, true},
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
            const std::string name = "a" + std::to_string(n);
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

}  // namespace
