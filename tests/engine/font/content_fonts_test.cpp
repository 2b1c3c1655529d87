// The image fonts of the sample content (made by varnwick-content-font) load without a report and
// draw a word exactly as their golden pictures show. VARNWICK_UPDATE_GOLDEN=1 rewrites the
// pictures from the current drawing (look at them before committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/font/FontData.h"
#include "engine/font/ImageFont.h"
#include "engine/graphics/Graphics.h"
#include "tests/engine/font/font_fixture.h"

namespace {

const std::string kFonts = std::string(VARNWICK_SOURCE_DIR) + "/content/fonts/";
const std::string kGolden = std::string(VARNWICK_SOURCE_DIR) + "/tests/engine/font/golden/";

struct GoldenCase {
    const char* font;
    std::vector<std::string> tags;
    std::wstring text;
    const char* golden;
    int layers;
};

TEST(ContentFonts, DrawLikeTheirGoldenPictures) {
    const GoldenCase cases[] = {
        {"plain", {}, L"Varnwick: AVA ^FFC040^shop", "plain_word", 1},
        {"title", {}, L"Varnwick \x041B\x0430\x0432\x043A\x0430", "title_word", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.font);
        font_test::FakeHost host;
        Lark::ImageFont font(&host, kFonts + c.font + ".txt");
        ASSERT_TRUE(font.mFontData->mLoaded) << (host.shown.empty() ? "" : host.shown[0]);
        EXPECT_TRUE(host.shown.empty());
        EXPECT_EQ(static_cast<int>(font.mActiveLayers.size()), c.layers);

        const int width = 320, height = 48;
        font_test::RecordingImage image(width, height, 0xFF203040);
        Lark::Graphics g(&image);
        g.SetFont(boost::shared_ptr<Lark::Font>(font.Duplicate()));
        g.SetColor(Lark::Color(255, 255, 255));
        const int drawn = g.DrawCodedString(c.text, 4, 4 + font.GetAscent(), 0, -1);
        EXPECT_GT(drawn, 0);
        EXPECT_LT(drawn, width);

        const std::string golden = kGolden + c.golden + ".png";
        if (const char* update = std::getenv("VARNWICK_UPDATE_GOLDEN"); update && *update == '1')
            ASSERT_TRUE(font_test::WritePng(golden, image.pixels.data(), width, height));
        std::vector<std::uint32_t> expected;
        int ew = 0, eh = 0;
        ASSERT_TRUE(font_test::ReadPng(golden, expected, ew, eh)) << golden << " is missing";
        ASSERT_EQ(ew, width);
        ASSERT_EQ(eh, height);
        int different = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            different += (expected[i] & 0xFFFFFF) != (image.pixels[i] & 0xFFFFFF);
        if (different) {
            const std::string actual = std::string(VARNWICK_BINARY_DIR) + "/" + c.golden + "_actual.png";
            font_test::WritePng(actual, image.pixels.data(), width, height);
            ADD_FAILURE() << different << " pixels differ from " << golden << "; drawn: " << actual;
        }
    }
}

// A font draws a character it lacks as the one of the same low byte (Ż as "{", the first half of
// a UTF-16 pair as "="): only the characters of its own pages are its own.
TEST(ContentFonts, SayWhichCharactersTheyDrawThemselves) {
    struct Case {
        const char* font;
        wchar_t c;
        bool own;
    };
    const Case cases[] = {
        {"plain", L'A', true},    {"plain", L' ', true},     {"plain", 0x17B, false},
        {"plain", 0xD83D, false}, {"plain", 0x1F600, false}, {"plain", 0xFC, false},
        {"title", 0x41B, true},   {"title", 0x451, true},    {"title", 0x45B, false},
    };
    for (const Case& c : cases) {
        font_test::FakeHost host;
        Lark::ImageFont font(&host, kFonts + c.font + ".txt");
        EXPECT_EQ(font.HasChar(c.c), c.own) << c.font << " U+" << std::hex << static_cast<unsigned>(c.c);
    }
    // The width alone cannot tell: the stand-in has one.
    font_test::FakeHost host;
    Lark::ImageFont plain(&host, kFonts + "plain.txt");
    EXPECT_EQ(plain.CharWidth(wchar_t{0x17B}), plain.CharWidth(L'{'));
}

// The game's fonts that show players' names (the name field and the player list in body, the
// main menu's "Not NAME?" in button) draw every letter of Latin-1, Latin Extended-A and the
// basic Cyrillic block themselves: the name field takes only what its font draws.
TEST(ContentFonts, TheNameFontsDrawTheLettersOfNames) {
    const std::string data = std::string(VARNWICK_SOURCE_DIR) + "/content/data/fonts/";
    for (const char* name : {"body", "button"}) {
        font_test::FakeHost host;
        Lark::ImageFont font(&host, data + name + ".txt");
        ASSERT_TRUE(font.mFontData->mLoaded) << name;
        std::wstring missing;
        for (const auto& [first, last] :
             {std::pair{0x20, 0x7E}, std::pair{0xC0, 0x17F}, std::pair{0x410, 0x44F}, std::pair{0x401, 0x401},
              std::pair{0x451, 0x451}})
            for (int c = first; c <= last; ++c)
                if (c != 0xD7 && c != 0xF7 && !font.HasChar(static_cast<wchar_t>(c)))
                    missing.push_back(static_cast<wchar_t>(c));
        EXPECT_TRUE(missing.empty()) << name << " lacks " << missing.size() << " letters, the first U+"
                                     << std::hex
                                     << (missing.empty() ? 0u : static_cast<unsigned>(missing[0]));
    }
}

TEST(ContentFonts, MeasureAsTheyDraw) {
    font_test::FakeHost host;
    Lark::ImageFont font(&host, kFonts + "plain.txt");
    font_test::RecordingImage image(400, 40);
    Lark::Graphics g(&image);
    for (const std::wstring text : {L"AVAVA", L"Varnwick", L"To: Ty, \"quoted\" \\ 'x'"}) {
        int width = 0;
        font.DrawStringWithAreas(&g, 0, 20, text, Lark::Color(), Lark::Rect(), nullptr, &width);
        EXPECT_EQ(width, font.StringWidth(text)) << text;
    }
    EXPECT_LT(font.StringWidth(L"AV"), font.CharWidth(L'A') + font.CharWidth(L'V'));  // kerned
}

}  // namespace
