// Numbered element names in the XML property file: where a save places them, and that a large
// number costs one placement rather than one document query per sibling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/properties/lark_property_manager.h"
#include "base/properties/text_convert.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace ostra::properties;
using ostra::lark::LarkPropertyManager;

// Gives one line for each object in the map's order, such as "root/v.00001: a=1". An object
// without properties would show as its path and a colon.
std::vector<std::string> paths_of(const PropertyManager& manager) {
    std::vector<std::string> paths;
    for (const auto& [path, properties] : manager.properties_map()) {
        std::string line = path + ":";
        for (const Property* property : properties->property_list())
            line += " " + property->name() + "=" + property->value();
        paths.push_back(line);
    }
    return paths;
}

// Counts matches that do not overlap, as each search starts behind the last match. The part must
// not be empty, or the search would never move on. "<v." counts opening tags only, since a closing
// tag starts with "</".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST(PropertyFilePositions, SaveAddsOnlyTheMissingSiblingsAndReadsBackTheSamePaths) {
    // In the first case positions 1 and 2 exist and position 5 is wanted, so 3 and 4 are filled
    // with empty elements, five in all. The fillers have no attributes and do not show up among
    // the paths.
    const struct {
        const char* what;
        const char* document;
        std::vector<std::string> paths;
        const char* element;   // the element name in the saved text
        std::size_t elements;  // how many of it
    } cases[] = {
        {"siblings already there are counted",
         "<root><v. a=\"1\"/><v. b=\"2\"/><v.00005 c=\"3\"/></root>",
         {"root/v.00001: a=1", "root/v.00002: b=2", "root/v.00005: c=3"},
         "<v.",
         5},
        {"a large position", "<root><v.50000 k=\"1\"/></root>", {"root/v.50000: k=1"}, "<v.", 50000},
        {"under a numbered parent",
         "<root><p.00003><v.00004 k=\"2\"/></p.00003></root>",
         {"root/p.00003/v.00004: k=2"},
         "<v.",
         4},
        {"over 65535: a plain name", "<root><v.70000 k=\"1\"/></root>", {"root/v.70000: k=1"}, "<v.70000", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::TempFolder folder;
        const std::string file = folder.write("p.xml", c.document);
        {
            LarkPropertyManager manager;
            manager.load(file);
            ASSERT_EQ(paths_of(manager), c.paths);
            // Loading leaves the manager unmodified, and save() writes nothing then, so the flag
            // is set by hand.
            manager.set_modified();
            ASSERT_TRUE(manager.save());
        }
        EXPECT_EQ(occurrences(test_support::TempFolder::read(file), c.element), c.elements);
        LarkPropertyManager again;
        again.load(file);
        EXPECT_EQ(paths_of(again), c.paths);
    }
}

TEST(NumberedNames, ZeroPaddedCounter) {
    // Five digits is the least width, not a limit: 7 becomes "00007", while 123456 keeps all six
    // digits.
    const struct {
        int number;
        const char* text;
    } cases[] = {{1, "00001"}, {7, "00007"}, {99999, "99999"}, {123456, "123456"}, {0, "00000"}};
    for (const auto& c : cases)
        EXPECT_EQ(ostra::lark::to_string_zero_padded(c.number), c.text) << c.number;
}

}  // namespace
