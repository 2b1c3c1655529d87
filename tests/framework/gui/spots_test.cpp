// Spots: rectangle hooks, image spots cut and scaled, string spots, and text spots with their
// escapes, wrapping and typewriter reveal; static controls built on them.
#include "framework/gui/spots.h"

#include <gtest/gtest.h>

#include "controls_fixture.h"
#include "framework/gui/statics.h"

namespace {

using namespace ostra::lark;
using controls_test::FixedFont;

// Checks spots, the drawable rectangles that controls are built from, by what they report and what
// they draw. Image spots are drawn into a memory image whose pixels are read back. String and text
// spots draw with a fixed font that records each piece of text with its place and colour, so
// layout, reveal and alignment are checked as numbers. The last tests cover the controls over the
// spots: centring, mouse flags and a drawing overlay that lets the cursor through.
class CountingSpot : public BasicSpot {
public:
    int moved = 0, resized = 0;
    void on_moved() override { ++moved; }
    void on_resized() override { ++resized; }
};

// set_position notifies even when the spot stays where it is, while set_dimensions notifies only
// when the size differs. set_rect is stricter than set_position: it leaves the move count at 2
// when the corner is unchanged, and widening by 1 adds just a resize.
TEST(BasicSpotTest, MoveAlwaysNotifiesResizeOnlyOnChange) {
    CountingSpot spot;
    spot.set_position({0, 0});
    spot.set_dimensions({0, 0});
    EXPECT_EQ(spot.moved, 1);
    EXPECT_EQ(spot.resized, 0);
    spot.set_dimensions({5, 6});
    spot.set_position({10, 20});
    EXPECT_EQ(spot.get_position().right, 15);
    EXPECT_EQ(spot.get_position().bottom, 26);
    SpotRect r = spot.get_position();
    spot.set_rect(r);
    EXPECT_EQ(spot.moved, 2);
    r.right += 1;
    spot.set_rect(r);
    EXPECT_EQ(spot.moved, 2);
    EXPECT_EQ(spot.resized, 2);
}

// Rows are stored one after another, so the index is y * width + x. Nothing checks the range;
// callers must stay inside the image.
std::uint32_t pixel(Lark::MemoryImage& image, int x, int y) {
    return image.GetBits()[y * image.GetWidth() + x];
}
// Opaque and red, allowing the blend's rounding.
bool is_red(std::uint32_t p) {
    // The value is laid out as alpha, red, green, blue from the top byte down. Alpha must be full
    // and green and blue zero; only red has a tolerance.
    return (p >> 24) == 0xFF && ((p >> 16) & 0xFF) >= 250 && (p & 0xFFFF) == 0;
}

TEST(ImageSpotTest, ScaleOneCutsTheImageScaleTwoGrowsItAboutItsCentre) {
    auto red = controls_test::filled_image(4, 4, 0xFFFF0000u);
    struct Case {
        float scale;
        std::vector<std::pair<int, int>> inside, outside;
    } cases[] = {
        {1.0f, {{10, 10}, {11, 11}}, {{12, 12}, {9, 9}}},
        {2.0f, {{9, 9}, {12, 12}, {15, 15}}, {{8, 8}, {17, 17}}},
    };
    for (const Case& c : cases) {
        Lark::MemoryImage target;
        target.Create(40, 40);
        Lark::Graphics g(&target);
        g.SetFastStretch(true);
        ImageSpot spot;
        spot.set_image(red);
        spot.set_position({10, 10});
        spot.set_dimensions({2, 2});
        spot.set_scale(c.scale);
        spot.draw(&g);
        for (auto [x, y] : c.inside)
            EXPECT_TRUE(is_red(pixel(target, x, y))) << c.scale << " at " << x << "," << y;
        // The target starts transparent, so an alpha of 0 means that nothing was drawn at that
        // pixel.
        for (auto [x, y] : c.outside)
            EXPECT_EQ(pixel(target, x, y) >> 24, 0u) << c.scale << " at " << x << "," << y;
    }
}

TEST(StringSpotTest, NoTextOrNoFontMeansSizeZeroAndNothingDrawn) {
    StringSpot spot;
    spot.set_text(L"abc");
    EXPECT_EQ(spot.get_text_size().width, 0);
    auto font = controls_test::make_font();
    // The font arrives after the text, so setting it must measure the text already held.
    spot.set_font(font);
    EXPECT_EQ(spot.get_text_size().width, 50);
    EXPECT_EQ(spot.get_text_size().height, 12);
    spot.set_text(L"");
    EXPECT_EQ(spot.get_text_size().width, 0);
    Lark::Graphics g;
    spot.draw(&g);
    EXPECT_TRUE(font->drawn.empty());
}

// The spot is 1000 wide and the font takes 10 pixels for each character, so lines break only at
// line ends in the text until a test narrows the spot.
struct TextSpotTest : ::testing::Test {
    boost::shared_ptr<FixedFont> font = controls_test::make_font();
    TextSpot spot;
    void SetUp() override {
        spot.set_font(font);
        spot.set_dimensions({1000, 100});
    }
    std::vector<std::wstring> lines() {
        std::vector<std::wstring> out;
        for (int i = 0; i < spot.line_count(); ++i)
            out.push_back(spot.line_text(i));
        return out;
    }
};

TEST_F(TextSpotTest, EscapesExpandAndTheWholeTextShows) {
    // The doubled backslash puts a backslash and an n into the string, two characters that the
    // spot itself turns into a line break.
    spot.set_text(L"one\\ntwo");
    EXPECT_EQ(lines(), (std::vector<std::wstring>{L"one", L"two"}));
    spot.set_text(L"say &quot;hi&quot;\\tok");
    EXPECT_EQ(spot.text(), L"say \"hi\"    ok");
    // The length counts expanded characters: 8 for the words before the tab, 4 spaces for the tab
    // and 2 for "ok". A line index past the end gives an empty text and a zero offset.
    EXPECT_EQ(spot.shown_length(), 14);
    EXPECT_EQ(spot.line_text(5), L"");
    EXPECT_EQ(spot.line_offset(5).x, 0);
}

// A plain text (a player's name) keeps every character; the same characters given as a skin
// text afterwards are expanded, and the other way round.
TEST_F(TextSpotTest, PlainTextIsShownAsGiven) {
    int changes = 0;
    spot.set_text_changed_handler([&] { ++changes; });
    for (const wchar_t* name : {L"Tom &quot; x", L"A\\nB", L"C\\tD", L"\\\\n&quot\\t;"}) {
        spot.set_plain_text(name);
        EXPECT_EQ(spot.text(), name);
        EXPECT_EQ(lines(), (std::vector<std::wstring>{name}));
        EXPECT_EQ(spot.shown_length(), static_cast<int>(std::wstring(name).size())) << "all of it shows";
    }
    EXPECT_EQ(changes, 4);
    spot.set_plain_text(L"A\\nB");
    spot.set_text(L"A\\nB");
    EXPECT_EQ(lines(), (std::vector<std::wstring>{L"A", L"B"}));
    spot.set_plain_text(L"A\\nB");
    EXPECT_EQ(lines(), (std::vector<std::wstring>{L"A\\nB"}));
    spot.set_plain_text(L"A\\nB");
    // Four names gave 4 calls. Plain, skin and plain again with the same characters add 3, since
    // the way a text is given counts as part of it; the repeated plain text adds none.
    EXPECT_EQ(changes, 7) << "an unchanged plain text calls nothing";
    EXPECT_EQ(expand_text_escapes(L"Tom &quot; x\\nA\\tB"), L"Tom \" x\nA    B");
}

TEST_F(TextSpotTest, WrappingAtSpacesAndLongWords) {
    // At 10 pixels a character, a width of 60 holds "hello" but not "hello world" at 110, and the
    // space at the break is dropped. A width of 35 holds three letters, so a long word is split by
    // threes, or overflows whole when breaking is off. An empty line between two breaks is kept.
    struct Case {
        const wchar_t* text;
        int width;
        bool break_long;
        std::vector<std::wstring> expected;
    } cases[] = {
        {L"hello world", 60, true, {L"hello", L"world"}},
        {L"abcdefg", 35, true, {L"abc", L"def", L"g"}},
        {L"abcdefg", 35, false, {L"abcdefg"}},
        {L"ab\\n\\ncd", 100, true, {L"ab", L"", L"cd"}},
    };
    for (const Case& c : cases) {
        // The second and third cases share a text. Clearing it first makes the later set_text a
        // real change, laid out under the new width and breaking rule.
        spot.set_text(L"");
        spot.set_break_long_words(c.break_long);
        spot.set_dimensions({c.width, 100});
        spot.set_text(c.text);
        EXPECT_EQ(lines(), c.expected) << c.width;
    }
}

TEST_F(TextSpotTest, BlockSizeAndFit) {
    spot.set_dimensions({60, 0});
    spot.set_indent({20, 5});
    // With the indent, "aa bb" needs 20 + 50 = 70 pixels and the width is 60, so "bb" wraps.
    spot.set_text(L"aa bb\\ncc");
    // "aa" indented by 20; "bb" continues unindented; "cc" starts a paragraph: 20 and 5 above.
    EXPECT_EQ(lines(), (std::vector<std::wstring>{L"aa", L"bb", L"cc"}));
    EXPECT_EQ(spot.line_offset(0).x, 20);
    EXPECT_EQ(spot.line_offset(1).x, 0);
    EXPECT_EQ(spot.line_offset(2).x, 20);
    EXPECT_EQ(spot.line_offset(2).y, 5);
    // The widest line is the indent of 20 plus two characters, 40 in all. The height is three
    // lines of 12 plus the 5 above the second paragraph.
    spot.fit_to_text();
    EXPECT_EQ(spot.get_dimensions().width, 40);
    EXPECT_EQ(spot.get_dimensions().height, 12 * 3 + 5);
}

TEST_F(TextSpotTest, TypewriterRevealDrawsShownThenFadingCharacters) {
    spot.set_text(L"abcdefghij");
    spot.set_color(Lark::Color(10, 20, 30, 200));
    // Setting a text shows all of it, so the shown length has to be set afterwards.
    spot.set_shown_length(5);
    // Three characters after the shown five are drawn as a second piece, starting at 5 * 10 = 50
    // with half of the alpha of 200. The last two, "ij", are not drawn.
    spot.set_fading_char(3, 0.5f);
    Lark::Graphics g;
    spot.draw(&g);
    ASSERT_EQ(font->drawn.size(), 2u);
    EXPECT_EQ(font->drawn[0].text, L"abcde");
    EXPECT_EQ(font->drawn[0].color.mAlpha, 200);
    EXPECT_EQ(font->drawn[1].text, L"fgh");
    EXPECT_EQ(font->drawn[1].x, 50);
    EXPECT_EQ(font->drawn[1].color.mAlpha, 100);
    EXPECT_EQ(font->drawn[1].color.mRed, 10);
}

TEST_F(TextSpotTest, AlignmentPlacesLines) {
    spot.set_dimensions({100, 50});
    spot.set_text(L"abcd");
    struct Case {
        int align, block;
        int x;
    } cases[] = {{0, 0, 0}, {1, 0, 30}, {2, 0, 60}, {0, 1, 30}, {0, 2, 60}};
    for (const Case& c : cases) {
        font->drawn.clear();
        spot.set_align(c.align);
        spot.set_rect_alignment_hor(c.block);
        Lark::Graphics g;
        spot.draw(&g);
        ASSERT_EQ(font->drawn.size(), 1u);
        EXPECT_EQ(font->drawn[0].x, c.x) << c.align << " " << c.block;
    }
}

TEST(StaticStringTest, CenteredSpotSitsAtHalfTheWidth) {
    StaticString text;
    text.set_dimensions({101, 20});
    text.set_centered();
    // Half of 101 is rounded down. The spot's left is the centre point itself, with no text width
    // taken off.
    EXPECT_EQ(text.spot().get_position().left, 50);
    EXPECT_TRUE(text.spot().is_centered());
}

TEST(BasicStaticTest, CursorTransparencyOverwritesBothMasks) {
    BasicStatic control;
    control.set_cursor_transparent(true);
    EXPECT_EQ(control.widget()->mWidgetFlagsMod.mRemoveFlags, Lark::WIDGETFLAGS_ALLOW_MOUSE);
    EXPECT_EQ(control.widget()->mWidgetFlagsMod.mAddFlags, 0);
    // Switching transparency off does more than clear the remove mask: it also adds the mouse
    // flag. Each call sets both masks, so a flag left by the earlier call does not remain.
    control.set_cursor_transparent(false);
    EXPECT_EQ(control.widget()->mWidgetFlagsMod.mRemoveFlags, 0);
    EXPECT_EQ(control.widget()->mWidgetFlagsMod.mAddFlags, Lark::WIDGETFLAGS_ALLOW_MOUSE);
}

struct Entered : Control {
    int entered = 0;
    void on_cursor_enter() override { ++entered; }
};

using FakeDrawingTest = controls_test::ManagerFixture;

TEST_F(FakeDrawingTest, TheCursorPassesThroughToTheControlBelow) {
    Entered below;
    below.set_dimensions({100, 100});
    FakeDrawingControl overlay;
    overlay.set_dimensions({100, 100});
    int draws = 0;
    overlay.set_draw_handler([&](Lark::Graphics*) { ++draws; });
    manager.AddWidget(below.widget());
    // The overlay is added second and covers the same area, so it would take the cursor if it were
    // not transparent to it.
    manager.AddWidget(overlay.widget());
    move(50, 50);
    EXPECT_EQ(below.entered, 1);
    manager.MarkAllDirty();
    manager.DrawScreen();
    EXPECT_EQ(draws, 1);
    // The manager belongs to the fixture and outlives these local controls, so they are taken out
    // before they are destroyed.
    manager.RemoveWidget(overlay.widget());
    manager.RemoveWidget(below.widget());
}

}  // namespace
