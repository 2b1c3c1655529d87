#include "framework/gui/font_property.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/framework/gui/controls_fixture.h"

namespace {

using namespace ostra;

// A font property delivers the font the installed lookup finds for its name: an empty pointer
// before a lookup is installed, for a name it does not know, and when the lookup fails.
TEST(FontProperty, FontsComeFromTheInstalledLookup) {
    const boost::shared_ptr<Lark::Font> title = controls_test::make_font();
    std::vector<boost::shared_ptr<Lark::Font>> fonts;
    auto updater = properties::make_property_value_updater<const boost::shared_ptr<Lark::Font>&>(
        [&](const boost::shared_ptr<Lark::Font>& font) { fonts.push_back(font); });
    updater->update("title");  // no lookup installed yet
    lark::set_font_lookup([&title](const std::string& name) -> boost::shared_ptr<Lark::Font> {
        if (name == "broken")
            throw std::runtime_error("Font resource not found: broken");
        return name == "title" ? title : boost::shared_ptr<Lark::Font>();
    });
    updater->update("title");
    updater->update("missing");
    updater->update("broken");
    lark::set_font_lookup(lark::FontLookup());
    updater->update("title");
    ASSERT_EQ(fonts.size(), 5u);
    EXPECT_FALSE(fonts[0]);
    EXPECT_EQ(fonts[1], title);
    EXPECT_FALSE(fonts[2]);
    EXPECT_FALSE(fonts[3]);
    EXPECT_FALSE(fonts[4]) << "the lookup was removed";
}

}  // namespace
