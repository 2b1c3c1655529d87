#include "base/properties/attribute_map.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/support/temp_folder.h"

namespace {

using ostra::lark::xml::AttributeMap;

// Every entry as "path=text", one per line.
std::string entries_of(const std::string& xml) {
    test_support::TempFolder scratch;
    AttributeMap map;
    EXPECT_TRUE(map.load(scratch.write("data.xml", xml).c_str()));
    std::string out;
    for (const auto& [path, value] : map.entries())
        out += path + "=" + value.text() + "\n";
    return out;
}

TEST(AttributeMap, PathsAndNumbering) {
    const struct {
        const char* xml;
        const char* expected;
    } cases[] = {
        // The root keeps its name; deeper elements drop it. Texts are not stored.
        {"<data version=\"2\"><level><settings level_time=\"90\"/>text</level></data>",
         "data/@version=2\nlevel/settings/@level_time=90\n"},
        // Elements ending in "." are numbered from 1.
        {"<r><item. id=\"a\"/><item. id=\"b\"/><item. id=\"c\"/></r>",
         "item.00001/@id=a\nitem.00002/@id=b\nitem.00003/@id=c\n"},
        // Children number afresh under every numbered parent; each ancestor adds its number.
        {"<r><group. n=\"1\"><item. id=\"a\"/><item. id=\"b\"/></group.>"
         "<group. n=\"2\"><item. id=\"c\"/></group.></r>",
         "group.00001/@n=1\ngroup.00001/item.00001/@id=a\ngroup.00001/item.00002/@id=b\n"
         "group.00002/@n=2\ngroup.00002/item.00001/@id=c\n"},
        // Without attributes an element neither counts nor is numbered.
        {"<r><list.><item. id=\"a\"/></list.></r>", "list./item.00001/@id=a\n"},
        // Only descendants restart: a closing sibling whose name is a prefix does not.
        {"<r><ab. id=\"1\"/><a/><ab. id=\"2\"/></r>", "ab.00001/@id=1\nab.00002/@id=2\n"},
        // Same-named siblings: the later values win. Hyphen numbers are plain names.
        {"<r><item x=\"1\" y=\"2\"/><item x=\"3\"/><item-1 x=\"4\"/></r>",
         "item-1/@x=4\nitem/@x=3\nitem/@y=2\n"},
        // A malformed file keeps what came before the error.
        {"<r><a x=\"1\"/><b y=\"2\"></c><d z=\"3\"/></r>", "a/@x=1\nb/@y=2\n"},
        // Texts come out in windows-1251: an 8-bit file's bytes as they are, a UTF-8 file's
        // characters converted ("?" for one the code page lacks).
        {"<r><a name=\"\xCF\xF0\xE8\xE2\xE5\xF2\"/></r>", "a/@name=\xCF\xF0\xE8\xE2\xE5\xF2\n"},
        {"\xEF\xBB\xBF<r><a name=\"\xD0\x9F\xE4\xB8\xAD\"/></r>", "a/@name=\xCF?\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(entries_of(c.xml), c.expected) << "input: " << c.xml;
}

TEST(AttributeMap, NumbersPastFiveDigitsWiden) {
    std::string xml = "<r>";
    for (int i = 0; i < 100000; ++i)
        xml += "<i. v=\"1\"/>";
    xml += "<i. v=\"last\"/></r>";
    test_support::TempFolder scratch;
    AttributeMap map(scratch.write("big.xml", xml).c_str());
    EXPECT_EQ(map.get_text("i.99999/@v"), "1");
    EXPECT_EQ(map.get_text("i.100001/@v"), "last");
}

TEST(AttributeMap, TypedGettersConvertOrFallBack) {
    test_support::TempFolder scratch;
    AttributeMap map(
        scratch
            .write("t.xml",
                   "<r><a one=\"1\" true=\"true\" upper=\"TRUE\" yes=\"yes\" n=\"-12\" bad=\"12abc\""
                   " f=\"0.5\" u=\"-1\"/></r>")
            .c_str());
    EXPECT_TRUE(map.get_bool("a/@one", false));
    EXPECT_TRUE(map.get_bool("a/@true", false));
    EXPECT_FALSE(map.get_bool("a/@upper", true));
    EXPECT_FALSE(map.get_bool("a/@yes", true));
    EXPECT_TRUE(map.get_bool("a/@absent", true));
    EXPECT_EQ(map.get_int("a/@n", 0), -12);
    EXPECT_EQ(map.get_uint("a/@u", 0), 4294967295u);
    EXPECT_FLOAT_EQ(map.get_float("a/@f", 0.0f), 0.5f);
    EXPECT_EQ(map.get_int("a/@absent", 7), 7);
    EXPECT_THROW(map.get_int("a/@bad", 0), std::domain_error);
    EXPECT_THROW(map.get_float("a/@bad", 0.0f), std::domain_error);
    EXPECT_EQ(map.get("a/@absent", "dflt"), "dflt");
    EXPECT_EQ(map.get_or_empty("a/@absent"), "");
    EXPECT_TRUE(map.has("a/@n"));
    EXPECT_FALSE(map.has("a/@N"));

    std::map<std::string, std::string> attributes{{"stale", "x"}};
    map.attributes_of("a", attributes);
    EXPECT_EQ(attributes.size(), 8u);
    EXPECT_EQ(attributes["f"], "0.5");
    map.attributes_of("absent", attributes);
    EXPECT_TRUE(attributes.empty());
}

// The reading that fills the map also says what is wrong with a damaged file, where it stopped,
// and keeps what came before; a well-formed file, or one read after a damaged one, has no problem.
TEST(AttributeMap, TheReadingSaysWhatIsWrongWithADamagedFile) {
    test_support::TempFolder scratch;
    const struct {
        const char* xml;
        const char* problem;  // the start of the problem's text; "" none
        int line;
        const char* kept;  // an entry read before the damage
    } cases[] = {
        {"<data>\n<item id=\"a\"/>\n</data>\n", "", 0, "item/@id"},
        {"<data>\n<item id=\"a\" tags=\"x\"/>\n", "unexpected end of file: element 'data' is not closed", 3,
         "item/@tags"},
        {"<data>\n<item id=\"a\"/>\n<box><in x=\"1\"/>",
         "unexpected end of file: element 'box' is not closed", 3, "box/in/@x"},
        {"<data>\n<item id=\"a\"/>\n<item id=\"b></data>", "", 3, "item/@id"},
        {"<data><item a=\"1\"></data>", "", 1, "item/@a"},
        {"", "no element", 1, nullptr},
        {"<!-- only a comment -->\n", "no element", 2, nullptr},
    };
    AttributeMap map;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        ASSERT_TRUE(map.load(scratch.write("data.xml", c.xml).c_str()));
        if (c.line == 0) {
            EXPECT_EQ(map.problem(), "");
            EXPECT_EQ(map.problem_line(), 0);
        } else {
            EXPECT_NE(map.problem(), "");
            EXPECT_EQ(map.problem().rfind(c.problem, 0), 0u) << map.problem();
            EXPECT_EQ(map.problem_line(), c.line);
        }
        if (c.kept)
            EXPECT_TRUE(map.has(c.kept));
    }
    EXPECT_FALSE(map.load(scratch.path("missing.xml").c_str()));
    EXPECT_EQ(map.problem(), "") << "a file that cannot be opened is not a damaged one";
}

TEST(AttributeMap, MissingFileLeavesTheMapEmpty) {
    test_support::TempFolder scratch;
    AttributeMap map(scratch.write("t.xml", "<r><a x=\"1\"/></r>").c_str());
    EXPECT_TRUE(map.has("a/@x"));
    EXPECT_FALSE(map.load(scratch.path("missing.xml").c_str()));
    EXPECT_TRUE(map.entries().empty());
    EXPECT_EQ(map.get_int("a/@x", 3), 3);
}

}  // namespace
