// The image fonts of the sample content (made by varnwick-content-font) load without a report and
// draw a word exactly as their golden pictures show. VARNWICK_UPDATE_GOLDEN=1 rewrites the
// pictures from the current drawing (look at them before committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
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
