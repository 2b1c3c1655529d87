// Tooltips: border and padding from properties, layout around the content, mirroring, placement,
// the frame drawn around the whole tooltip, and text tooltips.
#include "framework/gui/tooltip.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/properties/property_holder.h"
#include "base/properties/property_manager.h"
#include "base/properties/property_manager_selecter.h"
#include "controls_fixture.h"
#include "framework/a3d/animation.h"
#include "tests/engine/font/font_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace ostra::lark;

// Tooltips are built over small plain controls here, and their geometry, drawn pixels and event
// answers are compared with numbers worked out from the border properties. The fixture makes a
// temporary folder the working directory, installs a new property manager selecter and stores the
// border (10, 8, 12, 6) that "root/tip" tooltips read. The drawing tests paint into a memory image
// and read its bits back, or compare them with a stored picture or with a second way of drawing.
// Border and selecter have to exist before a tooltip is made, so that work belongs in SetUp.
struct TooltipTest : ::testing::Test {
    test_support::TempFolder folder{"varnwick-tooltip"};
    void SetUp() override {
        // The property files below are registered by relative names, so the working directory has
        // to be the temporary folder first.
        ASSERT_EQ(::chdir(folder.path("").c_str()), 0);
        set_property_manager_selecter(
            boost::shared_ptr<PropertyManagerSelecter>(new PropertyManagerSelecter()));
        property_manager_selecter()->register_property_manager(kCommonPropertyManagerId, "properties.xml");
        property_manager_selecter()->register_property_manager(kLangPropertyManagerId, "properties_en.xml");
        // Four different values, so a swapped side shows in a sum or a position: left and right
        // add up to 22, top and bottom to 14.
        ostra::properties::PropertyHolder border(common_property_manager(), "root/tip/border");
        border.add_property("left", "10");
        border.add_property("top", "8");
        border.add_property("right", "12");
        border.add_property("bottom", "6");
    }
    void TearDown() override {
        // The selecter is dropped while relative names still lead to the temporary folder. The
        // test then steps out to "/", because the folder member is destroyed after TearDown and
        // should not be the working directory by then.
        set_property_manager_selecter(nullptr);
        ASSERT_EQ(::chdir("/"), 0);
    }
    // A bare control with nothing but a size, so the tooltip's own size is plain addition: 100 x
    // 40 inside the fixture's border gives 122 x 54.
    static boost::shared_ptr<Control> content(int w, int h) {
        boost::shared_ptr<Control> c(new Control());
        c->set_dimensions({w, h});
        return c;
    }
};

TEST_F(TooltipTest, PaddingDefaultsToTheBorderAndTheTooltipWrapsItsContent) {
    // The fixture stores a border but no padding for "root/tip", so the padding read back below is
    // the fallback to the border.
    Tooltip tip("root/tip", content(100, 40), kCommonPropertyManagerId);
    EXPECT_EQ(tip.padding_left(), 10);
    EXPECT_EQ(tip.padding_top(), 8);
    EXPECT_EQ(tip.padding_right(), 12);
    EXPECT_EQ(tip.padding_bottom(), 6);
    EXPECT_EQ(tip.content()->get_position().x, 10);
    EXPECT_EQ(tip.content()->get_position().y, 8);
    // 10 + 100 + 12 = 122 across and 8 + 40 + 6 = 54 down; the content starts at (10, 8), just
    // inside the left and top padding.
    EXPECT_EQ(tip.get_dimensions().width, 122);
    EXPECT_EQ(tip.get_dimensions().height, 54);
    EXPECT_EQ(tip.padded_content_size().width, 122);

    // Content without a size still leaves the padding standing: 10 + 12 = 22 by 8 + 6 = 14.
    Tooltip empty("root/tip", content(0, 0), kCommonPropertyManagerId);
    EXPECT_EQ(empty.get_dimensions().width, 22);
    EXPECT_EQ(empty.get_dimensions().height, 14);
}

TEST_F(TooltipTest, MirroringSwapsPaddingAndTwiceRestoresIt) {
    Tooltip tip("root/tip", content(100, 40), kCommonPropertyManagerId);
    // Mirroring is a toggle. The first call exchanges left and right, so the content moves from x
    // = 10 to the old right padding, 12; the second call puts both back.
    tip.mirror_horizontally();
    EXPECT_TRUE(tip.is_mirrored_horizontally());
    EXPECT_EQ(tip.padding_left(), 12);
    EXPECT_EQ(tip.content()->get_position().x, 12);
    tip.mirror_horizontally();
    EXPECT_FALSE(tip.is_mirrored_horizontally());
    EXPECT_EQ(tip.padding_left(), 10);
    // Mirrored vertically, the top shows the border's bottom value, 6. The fixture makes no
    // padding node, so the one looked up next was made by the tooltip, and a new value written
    // there reaches the following padding_bottom() call.
    tip.mirror_vertically();
    EXPECT_EQ(tip.padding_top(), 6);
    // While mirrored, the "top" property still names the top of the unmirrored frame image.
    common_property_manager()->find_properties("root/tip/padding")->property("top")->set_value("3");
    EXPECT_EQ(tip.padding_bottom(), 3);
}

// The second argument, 20, is how far the point lies from the tooltip's side edge. Unmirrored, the
// 100 wide tooltip starts at 300 - 100 + 20 = 220 and ends on the point's height, 200 - 50 = 150.
// Mirrored horizontally it starts at 300 - 20 = 280, and mirrored vertically its top is at 200.
TEST_F(TooltipTest, PlaceAtTable) {
    struct Case {
        bool h, v;
        int x, y;
    } cases[] = {
        {false, false, 220, 150}, {true, false, 280, 150}, {false, true, 220, 200}, {true, true, 280, 200}};
    for (const Case& c : cases) {
        // No border is stored under "root/none", and the expected positions fit a tooltip of
        // exactly the content's size, 100 x 50.
        Tooltip tip("root/none", content(100, 50), kCommonPropertyManagerId);
        if (c.h)
            tip.mirror_horizontally();
        if (c.v)
            tip.mirror_vertically();
        tip.place_at({300, 200}, 20);
        // The two flags are printed on failure, so "10" names the case mirrored horizontally
        // alone.
        EXPECT_EQ(tip.get_position().x, c.x) << c.h << c.v;
        EXPECT_EQ(tip.get_position().y, c.y) << c.h << c.v;
    }
}

TEST_F(TooltipTest, TheFrameCoversTheWholeTooltipMirroredOrNot) {
    for (bool mirrored : {false, true}) {
        // 38 + 22 = 60 and 26 + 14 = 40, twice the frame image each way. The border leaves 8
        // columns and 6 rows of the image for the middle, so the edges and the centre must really
        // be stretched to cover the tooltip.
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
        // Larger than the 60 x 40 tooltip, so a frame drawn too far lands on pixels the test can
        // read.
        target.Create(80, 60);
        Lark::Graphics g(&target);
        g.SetFastStretch(true);
        tip.on_draw(&g);
        const std::uint32_t* bits = target.GetBits();
        // The four corner pixels, the centre and a point on the left edge. Just the alpha byte is
        // checked: a gap between pieces or a frame that stops short would leave it below 0xFF.
        for (auto [x, y] :
             std::vector<std::pair<int, int>>{{0, 0}, {59, 0}, {0, 39}, {59, 39}, {30, 20}, {5, 20}})
            EXPECT_EQ(bits[y * 80 + x] >> 24, 0xFFu) << mirrored << " at " << x << "," << y;
        // Just beyond the right and bottom sides, where nothing may be drawn. Column 60 and row 40
        // are not looked at, so one pixel of overlap there would pass.
        for (auto [x, y] : std::vector<std::pair<int, int>>{{61, 20}, {30, 41}})
            EXPECT_EQ(bits[y * 80 + x] >> 24, 0u) << mirrored << " at " << x << "," << y;
    }
}

// A 30 x 20 frame image whose every pixel differs from its neighbours, so that a piece drawn
// from the wrong place, scaled wrongly or mirrored the wrong way shows.
boost::shared_ptr<Lark::MemoryImage> tooltip_pattern_frame() {
    auto image = controls_test::filled_image(30, 20, 0);
    // Red grows with x and green with y, up to 29 * 8 = 232 and 19 * 12 = 228, so neither spills
    // into the next channel; blue cycles through 0, 100 and 200 along the diagonals. Pixel (3, 2)
    // becomes 24, 24, 200, which is 0xFF1818C8.
    std::uint32_t* bits = image->GetBits();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            bits[y * 30 + x] = 0xFF000000u | static_cast<std::uint32_t>(x * 8) << 16 |
                               static_cast<std::uint32_t>(y * 12) << 8 |
                               static_cast<std::uint32_t>((x + y) % 3 * 100);
    // The pixels were written straight into the buffer, so the image has to be told before it is
    // drawn.
    image->BitsChanged();
    return image;
}

// A text tooltip drawn headless unmirrored and mirrored each way, one 170 x 40 band each, against
// the recorded picture (VARNWICK_UPDATE_GOLDEN=1 records it anew). Against the earlier image
// blits: the corners differ by at most 1 per channel, the vertically mirrored bands by at most 2;
// the stretched edges and centre of the other two bands are filtered in another phase than the
// stretch blit used (up to 107 on this pattern, whose neighbouring pixels differ by 100).
TEST_F(TooltipTest, TheFrameLooksAsItAlwaysHasMirroredEachWay) {
    // A band has room for the whole tooltip: 3 + 162 stays below 170, and one line of 12 pixels
    // with 14 of padding ends at 3 + 26 = 29, below 40.
    constexpr int kWidth = 170, kBand = 40, kHeight = 4 * kBand;
    controls_test::TestHost host;
    // Text tooltips take their wrapping width from the application, so the host has to be in place
    // before the first one is created. It is a local object and is unset again after the drawing.
    Lark::SetWidgetHost(&host);
    Lark::MemoryImage target;
    target.Create(kWidth, kHeight);
    {
        Lark::Graphics g(&target);
        // An opaque ground, so that what the frame's pieces blend with is the same in each run.
        g.SetColor(Lark::Color(32, 48, 64, 255));
        g.FillRect(0, 0, kWidth, kHeight);
        int band = 0;
        for (auto [h, v] :
             std::vector<std::pair<bool, bool>>{{false, false}, {true, false}, {false, true}, {true, true}}) {
            // Fourteen characters of 10 pixels make 140, short enough to stay on one line; the
            // padding adds 22.
            auto tip = TextTooltip::create("root/tip", controls_test::make_font(), L"abcd abcd abcd");
            tip->set_frame_image(tooltip_pattern_frame());
            if (h)
                tip->mirror_horizontally();
            if (v)
                tip->mirror_vertically();
            ASSERT_EQ(tip->get_dimensions().width, 140 + 22);
            // The saved state keeps the offsets from adding up from band to band: the third band
            // is drawn at y = 3 + 2 * 40 = 83, counted from the top of the picture.
            g.PushState();
            g.Translate(3, 3 + band * kBand);
            tip->on_draw(&g);
            g.PopState();
            ++band;
        }
    }
    Lark::SetWidgetHost(nullptr);
    const std::uint32_t* pixels = target.GetBits();
    const std::string golden =
        std::string(VARNWICK_SOURCE_DIR) + "/tests/framework/gui/golden/tooltip_frame.png";
    // Recording writes the picture and then goes on, so the file is read back and compared in the
    // same run.
    if (const char* update = std::getenv("VARNWICK_UPDATE_GOLDEN"); update && *update == '1')
        ASSERT_TRUE(font_test::WritePng(golden, pixels, kWidth, kHeight));
    std::vector<std::uint32_t> expected;
    int ew = 0, eh = 0;
    ASSERT_TRUE(font_test::ReadPng(golden, expected, ew, eh)) << golden << " is missing";
    // The sizes must match before the loop below, which runs over the expected pixels and uses the
    // same index for the drawn ones.
    ASSERT_EQ(ew, kWidth);
    ASSERT_EQ(eh, kHeight);
    int different = 0, largest = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The largest difference among blue, green and red of one pixel; shift 24 is left out, so
        // alpha is not compared.
        int step = 0;
        for (int shift : {0, 8, 16})
            step = std::max(step, std::abs(static_cast<int>((expected[i] >> shift) & 0xFF) -
                                           static_cast<int>((pixels[i] >> shift) & 0xFF)));
        different += step != 0;
        largest = std::max(largest, step);
    }
    // Recorded before the verdict, so the numbers are in the test report of a passing run too.
    RecordProperty("different_pixels", different);
    RecordProperty("largest_channel_step", largest);
    // One step in one channel is enough to fail. The drawn picture is then saved in the build
    // folder, to be looked at beside the recorded one.
    if (largest > 0) {
        const std::string actual = std::string(VARNWICK_BINARY_DIR) + "/tooltip_frame_actual.png";
        font_test::WritePng(actual, pixels, kWidth, kHeight);
        ADD_FAILURE() << different << " pixels differ from " << golden << " by up to " << largest
                      << "; drawn: " << actual;
    }
}

// The game's own paper frame (48 x 36, border 12) on a 200 x 60 tooltip against the nine pieces
// drawn with plain image draws (corners copied, edges and centre stretched), flipped for each
// mirroring: the textured quads keep to the rounding of the texture filter and the tint.
TEST_F(TooltipTest, TheGamesFrameMatchesPlainImageDrawsMirroredEachWay) {
    std::vector<std::uint32_t> frame_pixels;
    int fw = 0, fh = 0;
    const std::string path =
        std::string(VARNWICK_SOURCE_DIR) + "/content/data/images/screens/frame_paper_brown_dark_48x36.png";
    ASSERT_TRUE(font_test::ReadPng(path, frame_pixels, fw, fh)) << path;
    // The image gets the size read from the file, so the copy below fills it exactly, one value a
    // pixel.
    auto frame = controls_test::filled_image(fw, fh, 0);
    std::copy(frame_pixels.begin(), frame_pixels.end(), frame->GetBits());
    frame->BitsChanged();
    // With 12 on each side and no padding stored, the padding is 12 as well, so content of 176 x
    // 36 gives the 200 x 60 tooltip.
    ostra::properties::PropertyHolder border(common_property_manager(), "root/paper/border");
    for (const char* side : {"left", "top", "right", "bottom"})
        border.add_property(side, "12");
    constexpr int kW = 200, kH = 60;
    // Both ways of drawing go through this helper and so start from the same opaque ground. The
    // pixels are copied out because the target image goes away when it returns.
    auto draw = [&](const std::function<void(Lark::Graphics&)>& paint) {
        std::vector<std::uint32_t> out(kW * kH);
        Lark::MemoryImage target;
        target.Create(kW, kH);
        Lark::Graphics g(&target);
        g.SetColor(Lark::Color(32, 48, 64, 255));
        g.FillRect(0, 0, kW, kH);
        paint(g);
        std::copy(target.GetBits(), target.GetBits() + kW * kH, out.begin());
        return out;
    };
    // What the borders leave of the image: 48 - 24 = 24 columns and 36 - 24 = 12 rows, stretched
    // below to 176 and 36.
    const int mid_w = fw - 24, mid_h = fh - 24;
    const std::vector<std::uint32_t> reference = draw([&](Lark::Graphics& g) {
        Lark::Image* image = frame.get();
        g.DrawImage(image, 0, 0, Lark::Rect(0, 0, 12, 12));
        g.DrawImage(image, kW - 12, 0, Lark::Rect(fw - 12, 0, 12, 12));
        g.DrawImage(image, 0, kH - 12, Lark::Rect(0, fh - 12, 12, 12));
        g.DrawImage(image, kW - 12, kH - 12, Lark::Rect(fw - 12, fh - 12, 12, 12));
        g.DrawImage(image, Lark::Rect(12, 0, kW - 24, 12), Lark::Rect(12, 0, mid_w, 12));
        g.DrawImage(image, Lark::Rect(12, kH - 12, kW - 24, 12), Lark::Rect(12, fh - 12, mid_w, 12));
        g.DrawImage(image, Lark::Rect(0, 12, 12, kH - 24), Lark::Rect(0, 12, 12, mid_h));
        g.DrawImage(image, Lark::Rect(kW - 12, 12, 12, kH - 24), Lark::Rect(fw - 12, 12, 12, mid_h));
        g.DrawImage(image, Lark::Rect(12, 12, kW - 24, kH - 24), Lark::Rect(12, 12, mid_w, mid_h));
    });
    for (auto [h, v] :
         std::vector<std::pair<bool, bool>>{{false, false}, {true, false}, {false, true}, {true, true}}) {
        Tooltip tip("root/paper", content(kW - 24, kH - 24), kCommonPropertyManagerId);
        tip.set_frame_image(frame);
        if (h)
            tip.mirror_horizontally();
        if (v)
            tip.mirror_vertically();
        ASSERT_EQ(tip.get_dimensions().width, kW);
        const std::vector<std::uint32_t> drawn = draw([&](Lark::Graphics& g) { tip.on_draw(&g); });
        int different = 0, largest = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // There is one unmirrored reference, so a mirrored tooltip is compared with the
                // opposite pixel: with h set, x = 0 looks at column 199, and with v set, y = 0
                // looks at row 59. Equal borders on all sides keep the pieces the same size when
                // flipped.
                const std::uint32_t want = reference[(v ? kH - 1 - y : y) * kW + (h ? kW - 1 - x : x)];
                const std::uint32_t got = drawn[y * kW + x];
                int step = 0;
                for (int shift : {0, 8, 16})
                    step = std::max(step, std::abs(static_cast<int>((want >> shift) & 0xFF) -
                                                   static_cast<int>((got >> shift) & 0xFF)));
                different += step != 0;
                largest = std::max(largest, step);
            }
        // Measured: 11076 of the 12000 pixels differ by 1 to 5 steps of a channel, each way.
        EXPECT_LE(largest, 5) << h << v << ": " << different << " pixels differ";
    }
}

// Where the nine piece objects stand on a 122 x 54 tooltip over the 30 x 20 image with border
// (10, 8, 12, 6): centre (x, -y) and scale (sx, -sy), the animation's y axis pointing up.
TEST_F(TooltipTest, ThePiecesArePlacedAndStretchedAroundTheContent) {
    Tooltip tip("root/tip", content(100, 40), kCommonPropertyManagerId);
    tip.set_frame_image(tooltip_pattern_frame());
    Lark::MemoryImage target;
    target.Create(130, 60);
    Lark::Graphics g(&target);
    // Drawn once before the pieces are looked up, so they are examined in the state a draw leaves
    // them in.
    tip.on_draw(&g);
    ASSERT_NE(tip.frame_animation_(), nullptr);
    // Positions are centres. The right column is 12 wide, so it stands at 122 - 6 = 116, and the
    // bottom row is 6 high, at 54 - 3 = 51. The middle starts after the border, at 10 + 50 = 60
    // and 8 + 20 = 28; its 8 x 6 image pixels grow to 100 x 40, hence 100 / 8 and 40 / 6.
    struct Case {
        const char* name;
        float x, y, sx, sy;
    } cases[] = {
        {"left_top", 5, 4, 1, 1},
        {"right_top", 116, 4, 1, 1},
        {"left_bottom", 5, 51, 1, 1},
        {"right_bottom", 116, 51, 1, 1},
        {"left", 5, 28, 1, 40.0f / 6},
        {"right", 116, 28, 1, 40.0f / 6},
        {"top", 60, 4, 100.0f / 8, 1},
        {"bottom", 60, 51, 100.0f / 8, 1},
        {"center", 60, 28, 100.0f / 8, 40.0f / 6},
    };
    for (const Case& c : cases) {
        const auto found = tip.frame_animation_()->find_objects(c.name);
        // A missing piece would make the index below read past the end, and a doubled one would be
        // drawn twice.
        ASSERT_EQ(found.size(), 1u) << c.name;
        const auto& t = found[0]->transformation;
        EXPECT_FLOAT_EQ(t.default_position.x, c.x) << c.name;
        EXPECT_FLOAT_EQ(t.default_position.y, -c.y) << c.name;
        EXPECT_FLOAT_EQ(t.default_scale.x, c.sx) << c.name;
        EXPECT_FLOAT_EQ(t.default_scale.y, -c.sy) << c.name;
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
    // The content is as wide as its longest line, not as the limit: five words and four spaces are
    // 24 characters, 240 pixels, while a sixth word would need 290. Twelve words break into 5, 5
    // and 2, three lines of 12 pixels.
    EXPECT_EQ(tip->content()->get_dimensions().width, 240);
    EXPECT_EQ(tip->content()->get_dimensions().height, 36);
    EXPECT_EQ(tip->get_dimensions().width, 240 + 22);
    // Margins are given as left, top, right, bottom and come on top of the padding: the content
    // starts at 10 + 1 = 11, the width gains 1 + 3 and the height 2 + 4.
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
    // Wanting an event and taking it are separate answers: the tooltip wants the press even
    // without a click handler, but handle_event reports it as not taken.
    EXPECT_TRUE(tip->wants_event(press).value());
    EXPECT_FALSE(tip->handle_event(press).value());
    int clicks = 0;
    tip->set_click_handler([&] { ++clicks; });
    EXPECT_TRUE(tip->handle_event(press).value());
    EXPECT_EQ(clicks, 1);
    // A press already marked as handled by another control is refused, although the click handler
    // is still set.
    Control other;
    press.set_handled_by(&other);
    EXPECT_FALSE(tip->handle_event(press).value());
}

}  // namespace
