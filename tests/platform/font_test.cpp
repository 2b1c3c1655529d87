/*
 * Exercises font creation, measuring and drawing, along with the rounding and screen-resolution
 * calls that turn point sizes into pixel heights. A test usually builds a face through make, draws
 * it on a Canvas of its own and reads the pixels back, so results are judged by coverage and
 * widths instead of stored pictures. Many expectations are relations, such as bold being wider
 * than plain, which leaves room for small differences in rasterising. Diagnostic records travel
 * through a file-level pointer that is set only while the receiving vector is alive.
 */
#include "platform/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/text.h"
#include "platform/types.h"

namespace {

// A black canvas for one line of text.
struct Canvas {
    int width;
    int height;
    std::vector<std::uint32_t> pixels;
    // The cast comes before the multiplication so that the pixel count is worked out in size_t,
    // not in int.
    Canvas(int w, int h, std::uint32_t fill = 0)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
    void draw(const platform::FontFace& font, std::wstring_view text, int x = 0, int y = 0) {
        // The last argument is the pitch in bytes: four per pixel, with no padding between rows.
        font.render(text, x, y, pixels.data(), width, height, width * 4);
    }
    // Looks at the low colour byte alone, so a canvas filled with nothing but an alpha value still
    // counts as uncovered.
    int covered() const {
        return static_cast<int>(
            std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) { return (p & 0xFF) != 0; }));
    }
    // There is no range check: x and y must lie inside the canvas, so loops over measured text
    // need a canvas at least that wide and high.
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A failed creation is reported with a non-fatal check and the null pointer is still returned. A
// caller that must not go on without a face needs its own ASSERT.
std::unique_ptr<platform::FontFace> make(const std::string& face, int height, bool bold = false,
                                         bool italic = false, bool underline = false) {
    auto font = platform::FontFace::create(face, height, bold ? FW_BOLD : FW_NORMAL, italic, underline,
                                           RUSSIAN_CHARSET);
    EXPECT_NE(font, nullptr) << face;
    return font;
}

// The sink is a plain function pointer that cannot capture anything, so record finds its target
// here. While this is null, records are dropped.
std::vector<std::string>* g_records = nullptr;
void record(const char* text) {
    if (g_records)
        g_records->push_back(text);
}

}  // namespace

TEST(MulDiv, RoundsHalvesAwayFromZeroAndRefusesWhatDoesNotFit) {
    struct Case {
        int a, b, c, expected;
    };
    // 11 * 96 / 72 is 14.67 and gives 15; -5 / -2 is 2.5 and gives 3. A zero divisor or a result
    // that does not fit gives -1, as does INT_MIN. INT_MAX * 2 / 2 must survive a product wider
    // than int.
    const Case cases[] = {
        {12, 96, 72, 16},    {11, 96, 72, 15},    {9, 96, 72, 12},          {1, 1, 2, 1},    {-1, 1, 2, -1},
        {3, 1, 2, 2},        {-3, 1, 2, -2},      {-5, 1, -2, 3},           {10, -1, 3, -3}, {7, 1, 0, -1},
        {INT_MAX, 2, 1, -1}, {INT_MIN, 1, 1, -1}, {INT_MAX, 2, 2, INT_MAX}, {0, 5, 3, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
    }
    EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSX), 96);
}

TEST(FontFace, FacesTheProgramNamesMapToInstalledFamiliesWithStableMetrics) {
    struct Case {
        const char* face;
        const char* family;
    };
    const Case cases[] = {
        {"Tahoma", "DejaVu Sans"},           {"Arial", "Liberation Sans"}, {"Courier New", "Liberation Mono"},
        {"Arial Unicode MS", "DejaVu Sans"}, {"tahoma", "DejaVu Sans"},
    };
    for (const Case& c : cases) {
        // The first height is 10 points at 96 dpi: 960 / 72 rounds to 13, so -13. For it the cell
        // height must lie between 13 and 13 * 3 / 2 + 1 = 20 pixels.
        for (int height : {-MulDiv(10, 96, 72), -16, -40, 20}) {
            SCOPED_TRACE(std::string(c.face) + " at " + std::to_string(height));
            auto font = make(c.face, height);
            ASSERT_NE(font, nullptr);
            EXPECT_EQ(font->family(), c.family);
            EXPECT_GT(font->ascent(), 0);
            EXPECT_GT(font->height(), font->ascent()) << "a descent below the baseline";
            if (height < 0) {
                EXPECT_GE(font->height(), -height) << "a cell holds the character height";
                EXPECT_LE(font->height(), -height * 3 / 2 + 1);
            } else {
                EXPECT_NEAR(font->height(), height, 1) << "a positive height is the cell height";
            }
            // Asking again for the same face and height must give the same metrics, since a layout
            // measured with one instance may be drawn with another.
            auto again = make(c.face, height);
            EXPECT_EQ(again->ascent(), font->ascent());
            EXPECT_EQ(again->height(), font->height());
            EXPECT_EQ(again->text_width(L"Stable"), font->text_width(L"Stable"));
        }
    }
}

TEST(FontFace, MeasuresTheWidestLine) {
    auto font = make("Tahoma", -16);
    auto mono = make("Courier New", -16);
    EXPECT_GT(font->text_width(L"W"), font->text_width(L"i"));
    EXPECT_EQ(mono->text_width(L"W"), mono->text_width(L"i")) << "a fixed-pitch face";
    EXPECT_EQ(font->char_width(L'W'), font->text_width(L"W"));

    struct Case {
        const wchar_t* text;
        const wchar_t* widest;
    };
    // A line ends at \n, \r\n or a lone \r, and the break itself adds no width. In "ab\rabc\ra"
    // the lines are ab, abc and a, so the answer is the width of abc.
    const Case cases[] = {
        {L"", L""},
        {L"ab", L"ab"},
        {L"ab\nabcd", L"abcd"},
        {L"abcd\r\nab", L"abcd"},
        {L"ab\rabc\ra", L"abc"},
        {L"\n\n", L""},
        {L"Ж\nЖЖ", L"ЖЖ"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(font->text_width(c.text), font->text_width(c.widest)) << platform::utf8_from_wide(c.text);
    }
    EXPECT_EQ(font->text_width(L""), 0);
    EXPECT_EQ(font->text_width(L"ab"), font->char_width(L'a') + font->char_width(L'b')) << "no kerning";
}

TEST(FontFace, EveryLetterOfTheRenderedRangesHasCoverage) {
    // The Latin-1 letters and the Cyrillic block the program renders for its system fonts.
    std::vector<wchar_t> letters;
    for (wchar_t c = L'A'; c <= L'Z'; ++c)
        letters.push_back(c);
    for (wchar_t c = 0xC0; c <= 0xFF; ++c) {
        // The multiplication and division signs sit in the middle of the Latin-1 letters and are
        // left out.
        if (c != 0xD7 && c != 0xF7)
            letters.push_back(c);
    }
    for (wchar_t c = 0x410; c <= 0x44F; ++c)
        letters.push_back(c);
    // The capital and small Cyrillic io lie outside the contiguous run from 0x410 to 0x44F, so
    // they are added by hand.
    letters.push_back(0x401);
    letters.push_back(0x451);
    for (const char* face : {"Tahoma", "Arial", "Courier New"}) {
        auto font = make(face, -16);
        for (wchar_t c : letters) {
            // Three W widths by two cells, with the pen half a W in and half a cell down, leaves a
            // margin on each side for glyphs that reach outside their own cell.
            Canvas canvas(font->char_width('W') * 3, font->height() * 2);
            const wchar_t text[2] = {c, 0};
            canvas.draw(*font, text, font->char_width('W') / 2, font->height() / 2);
            EXPECT_GT(canvas.covered(), 0) << face << " U+" << std::hex << static_cast<int>(c);
            EXPECT_GT(font->char_width(c), 0);
        }
    }
}

TEST(FontFace, DrawsWhiteAntialiasedCoverageAndKeepsTheAlphaByte) {
    auto font = make("Tahoma", -20);
    // Black with an alpha byte of 0x80: neither 0 nor 255, so a renderer that clears the alpha or
    // sets it to opaque is caught.
    Canvas canvas(200, 40, 0x80000000u);
    canvas.draw(*font, L"Жар Hello", 2, 4);
    bool partial = false;
    bool full = false;
    for (std::uint32_t p : canvas.pixels) {
        const unsigned b = p & 0xFF, g = (p >> 8) & 0xFF, r = (p >> 16) & 0xFF;
        ASSERT_EQ(p >> 24, 0x80u) << "the alpha byte is left alone";
        ASSERT_TRUE(b == g && g == r) << "white text on black is grey";
        partial |= b > 0 && b < 255;
        full |= b == 255;
    }
    EXPECT_TRUE(partial) << "antialiased edges";
    EXPECT_TRUE(full) << "solid stems";

    // Glyph tops sit at the cell top + (ascent - cap height): nothing is drawn above the line
    // given, nothing below the cell.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < canvas.width; ++x)
            EXPECT_EQ(canvas.at(x, y) & 0xFF, 0u);
    }
    // The text starts at row 4, so its cell ends just before row 4 + height. The canvas has to be
    // taller than that, or this loop checks nothing.
    for (int y = 4 + font->height(); y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x)
            EXPECT_EQ(canvas.at(x, y) & 0xFF, 0u);
    }
}

TEST(FontFace, StylesChangeWhatIsDrawn) {
    auto plain = make("Arial", -18);
    auto bold = make("Arial", -18, true);
    auto italic = make("Arial", -18, false, true);
    auto underline = make("Arial", -18, false, false, true);
    EXPECT_GT(bold->text_width(L"Hello"), plain->text_width(L"Hello"));
    EXPECT_EQ(underline->text_width(L"Hello"), plain->text_width(L"Hello"));

    Canvas a(120, 30), b(120, 30), i(120, 30), u(120, 30);
    a.draw(*plain, L"Hello");
    b.draw(*bold, L"Hello");
    i.draw(*italic, L"Hello");
    u.draw(*underline, L"Hello");
    EXPECT_GT(b.covered(), a.covered());
    EXPECT_NE(i.pixels, a.pixels);
    // The underline is a solid row below the baseline under the whole text.
    bool solid_row = false;
    // Rows from the baseline to the cell bottom are scanned, and one passes when its count of
    // fully white pixels equals the text width. A gap under a single letter makes the count fall
    // short.
    for (int y = plain->ascent(); y < plain->height(); ++y) {
        int lit = 0;
        for (int x = 0; x < plain->text_width(L"Hello"); ++x)
            lit += (u.at(x, y) & 0xFF) == 255;
        solid_row |= lit == plain->text_width(L"Hello");
    }
    EXPECT_TRUE(solid_row);
}

TEST(FontFace, DrawingPastTheBufferIsClipped) {
    auto font = make("Tahoma", -30);
    struct Case {
        int x, y;
    };
    // Partly visible text comes first, then text far off each side. Halving the int limits still
    // leaves room to add a glyph offset without overflow.
    const Case cases[] = {{-15, -10},
                          {30, 20},
                          {-1000, 0},
                          {0, -1000},
                          {INT_MAX / 2, 0},
                          {0, INT_MAX / 2},
                          {INT_MIN / 2, INT_MIN / 2}};
    for (const Case& c : cases) {
        Canvas canvas(40, 25);
        canvas.draw(*font, L"WЖW", c.x, c.y);
        // No pixels are compared in this loop; a case passes when draw returns.
        SUCCEED();
    }
    Canvas canvas(40, 25);
    // Forty pixels need 160 bytes a row, so a pitch of 40 must be refused without drawing. The
    // call after it passes no buffer at all and must simply return.
    font->render(L"W", 0, 0, canvas.pixels.data(), 40, 25, 40);  // a pitch shorter than a row
    font->render(L"W", 0, 0, nullptr, 40, 25, 160);
    EXPECT_EQ(canvas.covered(), 0);
}

TEST(FontFace, AMissingFaceFallsBackToDejaVuSansWithOneRecord) {
    std::vector<std::string> records;
    g_records = &records;
    platform::set_diagnostic_sink(&record);
    // A name of its own each run: the record is written once per name and process.
    static int run = 0;
    const std::string face = "Varnwick No Such Face " + std::to_string(++run);
    auto first = make(face, -14);
    auto second = make(face, -20);
    // The sink and pointer are reset before the first ASSERT, because a fatal check leaves the
    // test at once and would otherwise keep g_records pointing at a destroyed vector.
    platform::set_diagnostic_sink(nullptr);
    g_records = nullptr;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->family(), "DejaVu Sans");
    EXPECT_EQ(second->family(), "DejaVu Sans");
    // Two faces of different heights were requested under one missing name, so the single record
    // shows that the size does not count.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].find(face), std::string::npos);
    EXPECT_GT(first->text_width(L"x"), 0);
}

TEST(FontFace, FacesAreMadeMeasuredAndDrawnFromSeveralThreadsAtOnce) {
    auto shared = make("Tahoma", -14);
    const int expected = shared->text_width(L"Shared Жар");
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run. The other
        // captures are references, which is why the threads are joined before the test ends.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                // Odd threads use Arial, even ones Courier New, and thread 3 asks for italic.
                // Heights run from -10 to -19, so faces are being created while the shared one is
                // measured and drawn.
                auto own = platform::FontFace::create(t % 2 ? "Arial" : "Courier New", -10 - i, FW_NORMAL,
                                                      t == 3, false, RUSSIAN_CHARSET);
                if (!own || own->text_width(L"abc") <= 0)
                    ++wrong;
                if (shared->text_width(L"Shared Жар") != expected)
                    ++wrong;
                Canvas canvas(60, 20);
                canvas.draw(*shared, L"Ж", 1, 1);
                if (canvas.covered() == 0)
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
