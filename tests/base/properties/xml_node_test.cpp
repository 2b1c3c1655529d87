/*
 * Builds Node trees from files or from paths and compares the bytes they save with exact expected
 * text. The encoding mode ties loading to saving: it is taken from the file that was read, can be
 * changed afterwards, and decides the mark, the label and the bytes written. Lookups return null
 * for a missing path, while creating calls add what is absent.
 */
#include "base/properties/xml_node.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_folder.h"

namespace {

using ostra::lark::xml::Node;

// The macro must expand to a string literal, since it is joined to the next one at compile time.
// The closing slash lets file names be appended directly.
const std::string kFixtures = VARNWICK_SOURCE_DIR "/tests/base/properties/data/";

// ASSERT macros need a function returning void, so a failed save is only recorded here and the
// read still follows.
std::string saved(const Node& node, const test_support::TempFolder& scratch, const std::string& name) {
    EXPECT_TRUE(node.save(scratch.path(name)));
    return test_support::read_file(scratch.path(name));
}

TEST(XmlNode, PublisherFileRoundTripsByteExact) {
    test_support::TempFolder scratch;
    const std::string original = test_support::read_file(kFixtures + "app.xml");
    Node node(kFixtures + "app.xml");
    EXPECT_EQ(node.encoding_mode(), 0);
    std::wstring value;
    ASSERT_TRUE(node.get_attribute("app", "publisher", value));
    EXPECT_EQ(value, L"Ostravel & Co");
    ASSERT_TRUE(node.get_attribute("app/title", "caption", value));
    EXPECT_EQ(value, L"\u041c\u0430\u0433\u0430\u0437\u0438\u043d \"1\"");
    ASSERT_TRUE(node.get_attribute("app\\title", "note", value));
    EXPECT_EQ(value, L"a'b\nc");
    EXPECT_EQ(node.find("app/title")->text(), L"Welcome <back>");
    EXPECT_EQ(saved(node, scratch, "publisher/app.xml"), original);

    // The same document marked UTF-8 gets the mark, the label and UTF-8 text, and reads back.
    node.set_encoding_mode(1);
    const std::string utf8 = saved(node, scratch, "utf8.xml");
    EXPECT_EQ(utf8.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(utf8.find("encoding=\"utf-8\""), std::string::npos);
    // These four bytes are U+041C and U+0430, the first two letters of the caption read above.
    EXPECT_NE(utf8.find("\xD0\x9C\xD0\xB0"), std::string::npos);
    Node again(scratch.path("utf8.xml"));
    EXPECT_EQ(again.encoding_mode(), 1);
    EXPECT_EQ(saved(again, scratch, "utf8_again.xml"), utf8);
}

TEST(XmlNode, WritesItsOwnLayoutAndKeepsAttributeOrder) {
    test_support::TempFolder scratch;
    Node node;
    node.set_attribute("app", "language", L"en");
    node.set_attribute("app", "publisher", L"x");
    node.set_attribute("app", "language", L"ignored");  // an existing attribute keeps its value
    node.create_path("app/font");
    // Each attribute takes its own line, lines end in CR LF, and nothing follows the last closing
    // tag.
    EXPECT_EQ(saved(node, scratch, "a.xml"),
              "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n\r\n"
              "<app\r\n  language=\"en\"\r\n  publisher=\"x\"\r\n>\r\n  <font/>\r\n</app>");

    Node ordered;
    ordered.set_attribute("r", "b", L"a < b & c");
    ordered.set_attribute("r", "a", L"2");
    const std::string path = scratch.write("b.xml", saved(ordered, scratch, "b.xml"));
    // Attributes stay in the order they were set, b before a, rather than sorted by name.
    EXPECT_NE(test_support::read_file(path).find("  b=\"a &lt; b &amp; c\"\r\n  a=\"2\""), std::string::npos);
    Node reread(path);
    EXPECT_EQ(saved(reread, scratch, "b2.xml"), test_support::read_file(path));
    ordered.remove_attribute("r", "b");
    ordered.remove_attribute("r", "absent");
    ordered.remove_attribute("absent", "a");
    EXPECT_EQ(ordered.find("r")->attributes().size(), 1u);
}

TEST(XmlNode, FindCreateAndTexts) {
    test_support::TempFolder scratch;
    Node node(scratch.write("t.xml",
                            "<app><font size=\"12px\" scale=\"1.5x\" on=\"true\"/>one<font/>two"
                            "<x a=\"1\" a=\"2\"/></app>"));
    ASSERT_EQ(node.elements().size(), 1u);
    auto app = node.find("app");
    EXPECT_EQ(app->text(), L"two");  // the last text run
    EXPECT_EQ(app->children().size(), 3u);
    auto font = node.find("app/font");
    EXPECT_EQ(font, app->children()[0]);
    EXPECT_EQ(font->attribute("size")->as_int(), 12);
    EXPECT_FLOAT_EQ(font->attribute("scale")->as_float(), 1.5f);
    EXPECT_TRUE(font->attribute("on")->as_bool());
    EXPECT_EQ(font->attribute("size")->as_float(), 12.0f);
    EXPECT_FALSE(font->attribute("size")->as_bool());
    // When a tag repeats an attribute, the last value wins.
    EXPECT_EQ(node.find("app/x")->attribute("a")->text(), L"2");
    EXPECT_EQ(node.find("app/missing"), nullptr);
    EXPECT_EQ(node.find("nothing"), nullptr);

    // Two font elements exist already, yet create_path appends another, so app goes from three
    // children to four.
    auto second = node.create_path("app/font");
    EXPECT_NE(second, font);
    EXPECT_EQ(app->children().size(), 4u);
    // The leading slash and the doubled one add no levels: the result is found again as new/a/b.
    auto deep = node.create_path("/new//a/b");
    EXPECT_EQ(node.find("new/a/b"), deep);
    EXPECT_EQ(node.elements().size(), 2u);

    // A failed load also drops the tree that was there before.
    EXPECT_FALSE(node.load(scratch.path("missing.xml")));
    EXPECT_TRUE(node.elements().empty());
}

}  // namespace
