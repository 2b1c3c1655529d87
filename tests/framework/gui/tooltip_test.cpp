// Tooltips: border and padding from properties, layout around the content, mirroring, placement,
// the frame drawn around the whole tooltip, and text tooltips.
#include "framework/gui/tooltip.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "base/properties/property_holder.h"
#include "base/properties/property_manager.h"
#include "base/properties/property_manager_selecter.h"
#include "controls_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace ostra::lark;

struct TooltipTest : ::testing::Test {
    test_support::TempFolder folder{"varnwick-tooltip"};
    void SetUp() override {
        ASSERT_EQ(::chdir(folder.path("").c_str()), 0);
        set_property_manager_selecter(
            boost::shared_ptr<PropertyManagerSelecter>(new PropertyManagerSelecter()));
        property_manager_selecter()->register_property_manager(kCommonPropertyManagerId, "properties.xml");
        property_manager_selecter()->register_property_manager(kLangPropertyManagerId, "properties_en.xml");
        ostra::properties::PropertyHolder border(common_property_manager(), "root/tip/border");
        border.add_property("left", "10");
        border.add_property("top", "8");
        border.add_property("right", "12");
        border.add_property("bottom", "6");
    }
    void TearDown() override {
        set_property_manager_selecter(nullptr);
        ASSERT_EQ(::chdir("/"), 0);
    }
    static boost::shared_ptr<Control> content(int w, int h) {
        boost::shared_ptr<Control> c(new Control());
        c->set_dimensions({w, h});
        return c;
    }
};

TEST_F(TooltipTest, PaddingDefaultsToTheBorderAndTheTooltipWrapsItsContent) {
    Tooltip tip("root/tip", content(100, 40), kCommonPropertyManagerId);
    EXPECT_EQ(tip.padding_left(), 10);
    EXPECT_EQ(tip.padding_top(), 8);
    EXPECT_EQ(tip.padding_right(), 12);
    EXPECT_EQ(tip.padding_bottom(), 6);
    EXPECT_EQ(tip.content()->get_position().x, 10);
    EXPECT_EQ(tip.content()->get_position().y, 8);
    EXPECT_EQ(tip.get_dimensions().width, 122);
    EXPECT_EQ(tip.get_dimensions().height, 54);
    EXPECT_EQ(tip.padded_content_size().width, 122);

    Tooltip empty("root/tip", content(0, 0), kCommonPropertyManagerId);
    EXPECT_EQ(empty.get_dimensions().width, 22);
    EXPECT_EQ(empty.get_dimensions().height, 14);
}

TEST_F(TooltipTest, MirroringSwapsPaddingAndTwiceRestoresIt) {
    Tooltip tip("root/tip", content(100, 40), kCommonPropertyManagerId);
    tip.mirror_horizontally();
    EXPECT_TRUE(tip.is_mirrored_horizontally());
    EXPECT_EQ(tip.padding_left(), 12);
    EXPECT_EQ(tip.content()->get_position().x, 12);
    tip.mirror_horizontally();
    EXPECT_FALSE(tip.is_mirrored_horizontally());
    EXPECT_EQ(tip.padding_left(), 10);
    tip.mirror_vertically();
    EXPECT_EQ(tip.padding_top(), 6);
    // While mirrored, the "top" property still names the top of the unmirrored frame image.
    common_property_manager()->find_properties("root/tip/padding")->property("top")->set_value("3");
    EXPECT_EQ(tip.padding_bottom(), 3);
}

TEST_F(TooltipTest, PlaceAtTable) {
    struct Case {
        bool h, v;
        int x, y;
    } cases[] = {
        {false, false, 220, 150}, {true, false, 280, 150}, {false, true, 220, 200}, {true, true, 280, 200}};
    for (const Case& c : cases) {
        Tooltip tip("root/none", content(100, 50), kCommonPropertyManagerId);
        if (c.h)
            tip.mirror_horizontally();
        if (c.v)
            tip.mirror_vertically();
        tip.place_at({300, 200}, 20);
        EXPECT_EQ(tip.get_position().x, c.x) << c.h << c.v;
        EXPECT_EQ(tip.get_position().y, c.y) << c.h << c.v;
    }
}

TEST_F(TooltipTest, TheFrameCoversTheWholeTooltipMirroredOrNot) {
    for (bool mirrored : {false, true}) {
        Tooltip tip("root/tip", content(38, 26), kCommonPropertyManagerId);
        // A 30 x 20 frame image, opaque everywhere.
        tip.set_frame_image(controls_test::filled_image(30, 20, 0xFF3060A0u));
        if (mirrored) {
            tip.mirror_horizontally();
            tip.mirror_vertically();
        }
        ASSERT_EQ(tip.get_dimensions().width, 60);
        ASSERT_EQ(tip.get_dimensions().height, 40);
        Lark::MemoryImage target;
        target.Create(80, 60);
        Lark::Graphics g(&target);
        g.SetFastStretch(true);
        tip.on_draw(&g);
        const std::uint32_t* bits = target.GetBits();
        for (auto [x, y] :
             std::vector<std::pair<int, int>>{{0, 0}, {59, 0}, {0, 39}, {59, 39}, {30, 20}, {5, 20}})
            EXPECT_EQ(bits[y * 80 + x] >> 24, 0xFFu) << mirrored << " at " << x << "," << y;
        for (auto [x, y] : std::vector<std::pair<int, int>>{{61, 20}, {30, 41}})
            EXPECT_EQ(bits[y * 80 + x] >> 24, 0u) << mirrored << " at " << x << "," << y;
    }
}

using TextTooltipTest = TooltipTest;

TEST_F(TextTooltipTest, WrapsAtAThirdOfTheApplicationWidthWithMargins) {
    controls_test::TestHost host;
    Lark::SetWidgetHost(&host);
    auto font = controls_test::make_font();
    auto tip =
        TextTooltip::create("root/tip", font, L"abcd abcd abcd abcd abcd abcd abcd abcd abcd abcd abcd abcd");
    Lark::SetWidgetHost(nullptr);
    // 266 pixels: five 4-letter words a line (240), three lines.
    ASSERT_NE(tip->content(), nullptr);
    EXPECT_EQ(tip->content()->get_dimensions().width, 240);
    EXPECT_EQ(tip->content()->get_dimensions().height, 36);
    EXPECT_EQ(tip->get_dimensions().width, 240 + 22);
    tip->set_margins(1, 2, 3, 4);
    EXPECT_EQ(tip->content()->get_position().x, 11);
    EXPECT_EQ(tip->get_dimensions().width, 240 + 22 + 4);
    EXPECT_EQ(tip->get_dimensions().height, 36 + 14 + 6);
    // The next draw keeps the margins.
    Lark::MemoryImage target;
    target.Create(10, 10);
    Lark::Graphics g(&target);
    tip->on_draw(&g);
    EXPECT_EQ(tip->get_dimensions().width, 240 + 22 + 4);
}

TEST_F(TextTooltipTest, APressIsTakenOnlyWithAClickHandler) {
    auto tip = TextTooltip::create("root/tip", controls_test::make_font(), L"hi");
    Input input;
    input.set_position({5, 5});
    SelectPressEvent press(&input);
    EXPECT_TRUE(tip->wants_event(press).value());
    EXPECT_FALSE(tip->handle_event(press).value());
    int clicks = 0;
    tip->set_click_handler([&] { ++clicks; });
    EXPECT_TRUE(tip->handle_event(press).value());
    EXPECT_EQ(clicks, 1);
    Control other;
    press.set_handled_by(&other);
    EXPECT_FALSE(tip->handle_event(press).value());
}

}  // namespace
