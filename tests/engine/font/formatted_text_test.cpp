// The formatted-text operations of the drawing context, laid out with a fixed-width fake font
// (10 pixels a character, ascent 8, height 10) so they do not depend on a rasteriser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/graphics/Graphics.h"
#include "tests/engine/font/font_fixture.h"

namespace {

using font_test::DrawnPiece;
using font_test::FixedFont;
using font_test::RecordingImage;
using Lark::Color;
using Lark::Rect;

// Fixture whose context draws with `font` and starts out blue, the colour the tests expect back
// after calls that must not change it. Members are built in declaration order, so `image` has to
// stay ahead of `g`, which takes its address. Context and fixture share one font object, so its
// record and metrics can be reached from here.
class FormattedTextTest : public ::testing::Test {
protected:
    FormattedTextTest() : image(400, 200), g(&image) {
        g.SetFont(font);
        g.SetColor(Color(0, 0, 255));
    }
    std::vector<std::wstring> Texts() const {
        std::vector<std::wstring> texts;
        for (const DrawnPiece& p : font->drawn)
            texts.push_back(p.text);
        return texts;
    }

    boost::shared_ptr<FixedFont> font = boost::make_shared<FixedFont>();
    RecordingImage image;
    Lark::Graphics g;
};

// `drawn` and `colors` run in parallel, one entry for each piece; a code at the start of a text
// gives an empty first piece in the old colour.
struct CodedCase {
    const wchar_t* text;
    bool codes;
    int width;                        // the answer
    std::vector<std::wstring> drawn;  // the pieces
    std::vector<Color> colors;        // their colours
    Color after;                      // the context's colour afterwards
};

TEST_F(FormattedTextTest, CodedStrings) {
    const Color blue(0, 0, 255), red(255, 0, 0), black(0, 0, 0);
    // The eight characters of a code take no room with codes on (4 × 10 = 40) and count as text
    // with codes off (12 × 10 = 120). A doubled caret draws one, an unfinished code is dropped,
    // the zz of ^ff00zz^ gives a blue of 0, and ^oldclr^ takes the colour passed as the last
    // argument.
    const CodedCase cases[] = {
        {L"ab^FF0000^cd", true, 40, {L"ab", L"cd"}, {blue, red}, red},
        {L"ab^FF0000^cd", false, 120, {L"ab^FF0000^cd"}, {blue}, blue},
        {L"a^^b", true, 30, {L"a^b"}, {blue}, blue},
        {L"ab^12", true, 20, {L"ab"}, {blue}, blue},
        {L"^ff00zz^a", true, 10, {L"", L"a"}, {blue, Color(255, 0, 0)}, Color(255, 0, 0)},
        {L"^oldclr^x", true, 10, {L"", L"x"}, {blue, Color(0x11, 0x22, 0x33)}, Color(0x11, 0x22, 0x33)},
        {L"^oxxxxx^x", true, 10, {L"", L"x"}, {blue, black}, black},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << (c.codes ? " codes on" : " codes off"));
        font->drawn.clear();
        g.SetColor(blue);
        g.SetWriteColoredString(c.codes);
        EXPECT_EQ(g.DrawCodedString(c.text, 5, 20, 0, -1, true, 0, -1, 0x00112233), c.width);
        EXPECT_EQ(Texts(), c.drawn);
        // Bounded by both lists, because a wrong number of pieces is reported above without ending
        // the test.
        for (std::size_t i = 0; i < font->drawn.size() && i < c.colors.size(); ++i)
            EXPECT_EQ(font->drawn[i].color, c.colors[i]) << i;
        EXPECT_EQ(g.GetColor(), c.after);
    }
}

TEST_F(FormattedTextTest, CodedStringPositionsAndRanges) {
    EXPECT_EQ(g.DrawCodedString(L"ab^FF0000^cd", 5, 20, 0, -1), 40);
    ASSERT_EQ(font->drawn.size(), 2u);
    // Two characters after the start: 5 + 2 × 10.
    EXPECT_EQ(font->drawn[1].x, 25);
    EXPECT_EQ(font->drawn[1].y, 20);

    const struct {
        int justification, offset, length, x;
        std::wstring drawn;
    } cases[] = {
        {0, 0, -1, 30, L"abcd"},  // 40 wide, centred in 101
        {1, 0, -1, 61, L"abcd"}, {-1, 1, 2, 0, L"bc"}, {-1, 2, 99, 0, L"cd"}, {0, 3, -1, 45, L"d"},
    };
    // Right-justified text starts at 101 - 40 = 61, and the lone d is centred at (101 - 10) / 2 =
    // 45. A length of 99 stops at the end of the text.
    for (const auto& c : cases) {
        font->drawn.clear();
        g.DrawCodedString(L"abcd", 0, 0, 101, c.justification, true, c.offset, c.length);
        ASSERT_EQ(font->drawn.size(), 1u);
        EXPECT_EQ(font->drawn[0].x, c.x) << c.justification << " " << c.offset;
        EXPECT_EQ(font->drawn[0].text, c.drawn);
    }
}

TEST_F(FormattedTextTest, MeasuringChangesNoColour) {
    // With the draw flag false the width is the same, but the code leaves the colour alone;
    // drawing this text would leave the context red.
    EXPECT_EQ(g.DrawCodedString(L"ab^FF0000^cd", 0, 0, 0, -1, false), 40);
    EXPECT_TRUE(font->drawn.empty());
    EXPECT_EQ(g.GetColor(), Color(0, 0, 255));
}

struct WrapCase {
    const char* name;
    std::wstring text;
    int charLimit;
    int height;
    std::vector<std::wstring> lines;
    std::vector<int> baselines;
    int widest;
};

TEST_F(FormattedTextTest, WrappedStrings) {
    const std::vector<WrapCase> cases = {
        {"two words", L"hello world", -1, 20, {L"hello", L"world"}, {8, 18}, 60},
        {"a long word breaks inside", L"abcdefghijkl", -1, 30, {L"abcde", L"fghij", L"kl"}, {8, 18, 28}, 50},
        // The line ends at its last space, so the spaces before it stay on the line.
        {"spaces after a break are skipped",
         L"ab   cdefgh",
         -1,
         30,
         {L"ab  ", L"cdefg", L"h"},
         {8, 18, 28},
         60},
        // A line feed forces the break by making the line one pixel wider than the rectangle; the widest
        // value then counts that width and the feed's own.
        {"line feeds break", L"ab\ncd", -1, 20, {L"ab", L"cd"}, {8, 18}, 61},
        {"a trailing line feed adds a line", L"ab\n", -1, 20, {L"ab"}, {8}, 61},
        {"no trailing line feed", L"ab", -1, 10, {L"ab"}, {8}, 20},
        {"empty text", L"", -1, 0, {}, {}, 0},
        {"character limit", L"hello world", 3, 10, {L"hel"}, {8}, 60},
        {"codes take no width", L"^FF0000^hello", -1, 10, {L"", L"hello"}, {8, 8}, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        font->drawn.clear();
        // No case expects -1, so even the 0 of the empty text shows that the value was written.
        int widest = -1;
        EXPECT_EQ(g.DrawWrappedString(Rect(0, 0, 50, 100), c.text, -1, -1, &widest, c.charLimit), c.height);
        EXPECT_EQ(Texts(), c.lines);
        std::vector<int> baselines;
        for (const auto& p : font->drawn)
            baselines.push_back(p.y);
        EXPECT_EQ(baselines, c.baselines);
        EXPECT_EQ(widest, c.widest);
        EXPECT_EQ(g.GetColor(), Color(0, 0, 255));  // restored
        // The measuring call is given no character limit, so only unlimited cases can be compared.
        if (c.charLimit < 0)
            EXPECT_EQ(g.MeasureWrappedString(50, c.text, -1), c.height);
    }
}

TEST_F(FormattedTextTest, OneCharacterPerLineAtLeast) {
    g.SetFont(boost::make_shared<FixedFont>(100));
    // The fixture's own font is no longer the one drawn with, so the record is read through the
    // context, which keeps the new font alive.
    auto* wide = static_cast<FixedFont*>(g.GetFont());
    EXPECT_EQ(g.DrawWrappedString(Rect(0, 0, 50, 100), L"abc", -1, -1), 8 + 3 * 10 - 10 + 2);
    std::vector<std::wstring> texts;
    for (const auto& p : wide->drawn)
        texts.push_back(p.text);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"a", L"b", L"c"}));
}

TEST_F(FormattedTextTest, LinesOutsideTheClipAreSkippedButCounted) {
    g.ClipRect(0, 15, 400, 5);  // baselines 15 to 29 (clip height + line spacing) are written
    // The five baselines are 8, 18, 28, 38 and 48. The second and third fall in the written range;
    // the last line is expected too, although 48 lies outside it. The height still counts all five
    // lines.
    EXPECT_EQ(g.DrawWrappedString(Rect(0, 0, 50, 100), L"aaaa bbbb cccc dddd eeee", -1, -1), 50);
    EXPECT_EQ(Texts(), (std::vector<std::wstring>{L"bbbb", L"cccc", L"eeee"}));
}

TEST_F(FormattedTextTest, LastWidthContinuesALine) {
    int last = 30;
    // The first line starts at x 30, which leaves 20 pixels for "ab"; "c" wraps to x 0, and its
    // width of 10 comes back in `last`.
    EXPECT_EQ(g.DrawWrappedString(Rect(0, 0, 50, 100), L"abc", -1, -1, nullptr, -1, &last), 20);
    ASSERT_EQ(font->drawn.size(), 2u);
    EXPECT_EQ(font->drawn[0].x, 30);
    EXPECT_EQ(font->drawn[0].text, L"ab");
    EXPECT_EQ(font->drawn[1].x, 0);
    EXPECT_EQ(last, 10);

    last = 5;
    g.DrawWrappedString(Rect(0, 0, 50, 100), L"ab\n", -1, -1, nullptr, -1, &last);
    // After a final line feed the next text starts at the left edge.
    EXPECT_EQ(last, 0);
}

TEST_F(FormattedTextTest, LineSpacingAndJustification) {
    EXPECT_EQ(g.DrawWrappedString(Rect(10, 5, 50, 100), L"hello world", 15, 0), 8 + 15 - 15 + 2 + 15);
    ASSERT_EQ(font->drawn.size(), 2u);
    EXPECT_EQ(font->drawn[1].y, 5 + 8 + 15);
    // "world" fills the 50 pixels exactly, so centring adds nothing to the rectangle's x.
    EXPECT_EQ(font->drawn[1].x, 10);
}

TEST_F(FormattedTextTest, MeasureOfEmptyTextIsTheFontsOwnSpan) {
    font->mAscentPadding = 3;
    font->mLineSpacingOffset = 4;
    // The line spacing is 10 + 4 = 14 and the padding comes off the ascent, so the result is -7:
    // callers can get a negative height.
    EXPECT_EQ(g.MeasureWrappedString(50, L""), 8 - 3 - 14 + 2);
}

}  // namespace
