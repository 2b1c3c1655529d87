/*
 * Loads small XML files from a temporary folder through PugiXmlNodeReader and checks what it
 * reports for broken input, which encoding it saves in and how its paths behave. Paths and names
 * are narrow strings while attribute values are wide ones. A change is checked either on the
 * reader that made it or on a second reader that loads the saved file.
 */
#include "base/properties/pugi_xml_node_reader.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

using ostra::lark::xml::PugiXmlNodeReader;

TEST(PugiXmlNodeReader, ParseErrorsThrowWithTheOffset) {
    test_support::TempFolder scratch;
    const std::string path = scratch.write("bad.xml", "<root><a></root>");
    try {
        PugiXmlNodeReader reader(path);
        FAIL() << "no exception";
    } catch (const std::runtime_error& failure) {
        const std::string message = failure.what();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The offset's own value is left open.
        EXPECT_EQ(message.rfind("Error loading " + path + " error offset: ", 0), 0u) << message;
        EXPECT_NE(message.find(" error description: "), std::string::npos) << message;
    }

    // A missing file is an empty document, not an error.
    PugiXmlNodeReader missing(scratch.path("missing.xml"));
    EXPECT_FALSE(missing.root().first_child());
    EXPECT_EQ(missing.encoding(), pugi::encoding_auto);
}

TEST(PugiXmlNodeReader, SavesInTheEncodingItLoaded) {
    test_support::TempFolder scratch;
    // The UTF-16 strings are given with their lengths because they hold zero bytes, at which a
    // plain literal would end: two mark bytes and four two-byte characters make 10.
    const struct {
        std::string bytes;
        std::string saved_start;
    } cases[] = {
        {"\xEF\xBB\xBF<root><a x=\"\xD0\x96\"/></root>",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<root>\n  <a x=\"\xD0\x96\" />"},
        {std::string("\xFF\xFE<\0r\0/\0>\0", 10), std::string("\xFF\xFE<\0?\0x\0m\0l\0", 12)},
    };
    for (const auto& c : cases) {
        PugiXmlNodeReader reader(scratch.write("in.xml", c.bytes));
        ASSERT_TRUE(reader.save(scratch.path("out.xml")));
        EXPECT_EQ(test_support::read_file(scratch.path("out.xml")).substr(0, c.saved_start.size()),
                  c.saved_start);
    }
    // Wide values cross the boundary whole.
    PugiXmlNodeReader reader(scratch.path("in.xml"));
    // The loop left its last case in in.xml, so r already exists. The second character lies above
    // U+FFFF and takes a surrogate pair where wchar_t has 16 bits.
    reader.add_attribute("r", "name", L"\u0416\U0001F600");
    std::wstring value;
    ASSERT_TRUE(reader.get_attribute("r", "name", value));
    EXPECT_EQ(value, L"\u0416\U0001F600");
    ASSERT_TRUE(reader.save(scratch.path("wide.xml")));
    PugiXmlNodeReader reread(scratch.path("wide.xml"));
    ASSERT_TRUE(reread.get_attribute("r", "name", value));
    EXPECT_EQ(value, L"\u0416\U0001F600");
}

TEST(PugiXmlNodeReader, PathsFindCreateAndSelect) {
    test_support::TempFolder scratch;
    PugiXmlNodeReader reader(scratch.write("p.xml", "<root><item id=\"1\"/><holders/></root>"));

    // One item exists, so asking for the third appends two and returns the last.
    pugi::xml_node third = reader.select_or_create("root/item[3]");
    ASSERT_TRUE(third);
    EXPECT_EQ(std::distance(reader.find("root").children("item").begin(),
                            reader.find("root").children("item").end()),
              3);
    EXPECT_EQ(reader.select_or_create("root/item[1]").attribute("id").as_int(), 1);
    pugi::xml_node deeper = reader.select_or_create("root/new/deeper");
    EXPECT_EQ(deeper.parent(), reader.find("root/new"));
    // Predicates that appending cannot satisfy answer an empty node.
    EXPECT_FALSE(reader.select_or_create("root/item[@id='9']"));
    EXPECT_FALSE(reader.select_or_create("root/item[0]"));
    EXPECT_FALSE(reader.select_or_create("root//item"));

    // The last step of create_path makes a new node on each call, while the steps before it are
    // reused: both b nodes share one a. Looking up a/b afterwards gives the first of them.
    pugi::xml_node b1 = reader.create_path("root/a/b");
    pugi::xml_node b2 = reader.create_path("root/a/b");
    EXPECT_NE(b1, b2);
    EXPECT_EQ(b1.parent(), b2.parent());
    EXPECT_FALSE(reader.create_path("root//c"));
    EXPECT_EQ(reader.find_from(reader.find("root"), "a/b"), b1);

    reader.add_attribute("root/holders/button", "x", L"5");
    std::wstring value;
    ASSERT_TRUE(reader.get_attribute("root/holders/button", "x", value));
    EXPECT_EQ(value, L"5");
    reader.remove_attribute("root/holders/button", "x");
    reader.remove_attribute("root/absent", "x");
    EXPECT_FALSE(reader.get_attribute("root/holders/button", "x", value));
    EXPECT_FALSE(reader.get_attribute("root/absent", "x", value));

    std::vector<std::string> pieces;
    // A backslash splits like a slash, and the doubled slash leaves an empty piece between b and
    // c.
    PugiXmlNodeReader::split_path("a\\b//c", pieces);
    EXPECT_EQ(pieces, (std::vector<std::string>{"a", "b", "", "c"}));
}

}  // namespace
