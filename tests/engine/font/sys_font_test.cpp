/*
 * Tests SysFont through its metrics, the ImageFont it renders to, and the blits its drawing makes.
 * Most tests hand the font a fake face with fixed measurements, so that cell positions, offsets
 * and widths can be worked out by hand, and a counter shared with the face shows when rendering
 * happens. Measuring goes to the face alone, while drawing first builds a cached image and then
 * blits from it. The last test uses a real system font and therefore checks relations between
 * metrics more than exact sizes.
 */
#include "engine/font/SysFont.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "engine/font/FontData.h"
#include "engine/font/ImageFont.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "platform/font.h"
#include "tests/engine/font/font_fixture.h"
#include "tests/support/prerequisites.h"

namespace {

using font_test::RecordingImage;
using Lark::Color;
using Lark::Rect;
using Lark::SysFont;

// Every character `advance` wide; render paints a full-coverage block of advance × height at the
// position asked, so the rendered image shows where each glyph went.
class FakeFace : public platform::FontFace {
public:
    FakeFace(int advance, int ascent, int height, int* renders)
        : advance_(advance), ascent_(ascent), height_(height), renders_(renders) {}
    int ascent() const override { return ascent_; }
    int height() const override { return height_; }
    int text_width(std::wstring_view text) const override { return advance_ * static_cast<int>(text.size()); }
    int char_width(wchar_t) const override { return advance_; }
    // The pitch is in bytes, hence the division by 4 to step over 32-bit pixels. The loops cut
    // only at the right and bottom edges, so x and y must not be negative. The pixels written have
    // a zero top byte, so the alpha of 255 expected in the finished image has to come from
    // SysFont.
    void render(std::wstring_view, int x, int y, std::uint32_t* pixels, int width, int height,
                int pitch) const override {
        ++*renders_;
        for (int row = y; row < y + height_ && row < height; ++row)
            for (int col = x; col < x + advance_ && col < width; ++col)
                pixels[row * (pitch / 4) + col] = 0x00FFFFFF;
    }
    const std::string& family() const override { return family_; }
    const std::string& file() const override { return family_; }

private:
    int advance_, ascent_, height_;
    // Points at a counter in the test, which must outlive the font. Going through a pointer also
    // lets the const render method count.
    int* renders_;
    std::string family_ = "Fake";
};

TEST(SysFont, RendersTheTwoRangesIntoOneImage) {
    int renders = 0;
    SysFont font(std::make_unique<FakeFace>(1, 1, 1, &renders), -16);
    std::unique_ptr<Lark::ImageFont> image(font.ToImageFont());
    const Lark::FontLayer& layer = image->mFontData->mLayers.front();
    ASSERT_NE(layer.mImage, nullptr);
    EXPECT_EQ(layer.mImage->GetWidth(), 1028);
    EXPECT_EQ(layer.mImage->GetHeight(), 2);
    // One render call per character: 225 for 0x1F to 0xFF and 256 for 0x400 to 0x4FF. The image is
    // wider than they need: at 2 pixels a cell, 1028 pixels hold 514 cells.
    EXPECT_EQ(renders, 481);
    // A page is picked by the character's high byte, so U+0416 is on page 4. Pages outside the two
    // ranges stay null.
    for (int page = 0; page < 256; ++page)
        EXPECT_EQ(layer.mPages[page] != nullptr, page == 0 || page == 4) << page;
}

// Characters outside the two rendered ranges are drawn as the one of the same low byte: they
// are measured, but not the font's own.
TEST(SysFont, OwnsOnlyTheCharactersOfTheRenderedRanges) {
    int renders = 0;
    SysFont font(std::make_unique<FakeFace>(3, 1, 1, &renders), -16);
    // U+017B shares its low byte with 0x7B. The braces around 0x1F600 compile only where wchar_t
    // is wider than 16 bits.
    for (const auto& [c, own] :
         {std::pair{L'A', true}, std::pair{wchar_t{0xFC}, true}, std::pair{wchar_t{0x416}, true},
          std::pair{wchar_t{0x17B}, false}, std::pair{wchar_t{0x1F600}, false}}) {
        EXPECT_EQ(font.HasChar(c), own) << static_cast<unsigned>(c);
        EXPECT_EQ(font.CharWidth(c), 3);
    }
}

TEST(SysFont, GlyphCellsOffsetsAndWidths) {
    int renders = 0;
    SysFont font(std::make_unique<FakeFace>(4, 5, 6, &renders), -8);
    std::unique_ptr<Lark::ImageFont> image(font.ToImageFont());
    const Lark::FontLayer& layer = image->mFontData->mLayers.front();
    EXPECT_EQ(layer.mImage->GetWidth(), 1028 * 4);
    EXPECT_EQ(layer.mImage->GetHeight(), 12);
    EXPECT_EQ(layer.mAscent, 5);
    EXPECT_EQ(layer.mHeight, 6);
    EXPECT_EQ(layer.mDefaultHeight, 12);
    // Cells are numbered from 0x1F, so A (0x41) is cell 34 and starts at x = 272. A cell is twice
    // the advance wide and twice the height high, here 8 by 12, which leaves room around the
    // glyph.
    const int k = 'A' - 0x1F;  // cell 8 pixels wide
    const Lark::CharData* a = layer.FindChar(L'A');
    EXPECT_EQ(Rect(a->mImageX, a->mImageY, a->mImageWidth, a->mImageHeight), Rect(k * 8, 0, 8, 12));
    // The offsets undo the margin inside the cell: half the advance (4 / 2) and half the height (6
    // / 2).
    EXPECT_EQ(a->mOffsetX, -2);
    EXPECT_EQ(a->mOffsetY, -3);
    EXPECT_EQ(a->mWidth, 4);
    const Lark::CharData* zhe = layer.FindChar(L'\x0416');
    // The second range follows the 225 cells of the first, so U+0416 is cell 225 + 22 = 247.
    EXPECT_EQ(zhe->mImageX, (225 + 0x16) * 8);
    // Page 0 exists, so a character just below the first range still has an entry, but one of
    // width 0.
    EXPECT_EQ(layer.FindChar(L'\x001E')->mWidth, 0);
    // The glyph of A: white, painted at a quarter cell in and half a height down.
    EXPECT_EQ(layer.mImage->GetPixel(k * 8 + 2, 3), Color(255, 255, 255, 255));
    EXPECT_EQ(layer.mImage->GetPixel(k * 8 + 1, 3).mAlpha, 0);
    EXPECT_EQ(image->GetAscent(), 5);
    EXPECT_EQ(image->GetHeight(), 6);
    EXPECT_TRUE(image->mActiveLayersValid);
}

TEST(SysFont, DrawingRendersOnceAndPlacesGlyphTopsAtTheAscent) {
    int renders = 0;
    SysFont font(std::make_unique<FakeFace>(4, 5, 6, &renders), -8);
    // Nothing is rendered at construction; the cached image appears with the first draw.
    EXPECT_EQ(font.GetCachedImageFont(), nullptr);
    font.StringWidth(L"measure");
    EXPECT_EQ(renders, 0);  // measuring never renders

    RecordingImage image(200, 40);
    Lark::Graphics g(&image);
    font.DrawString(&g, 10, 20, L"A\x0416\x4E00\x0001", Color(255, 0, 0), Rect());
    font.DrawString(&g, 10, 30, L"A", Color(0, 255, 0), Rect());
    // Still 481 after two draws in different colours: the colour is applied when blitting, so one
    // image serves both.
    EXPECT_EQ(renders, 481);
    ASSERT_EQ(image.blits.size(), 3u);  // U+4E00 and U+0001 have no data
    // The pen at 10 less the offset of 2. The next glyph starts one advance later, at 10 + 4 - 2 =
    // 12.
    EXPECT_EQ(image.blits[0].x, 8);
    EXPECT_EQ(image.blits[0].y, 20 - 5 - 3);
    EXPECT_EQ(image.blits[1].x, 12);
    EXPECT_EQ(image.blits[0].color, Color(255, 0, 0));
    EXPECT_EQ(image.blits[2].color, Color(0, 255, 0));
    // The glyph's painted block starts at the baseline minus the ascent.
    EXPECT_EQ(image.Pixel(10, 15), 0xFF0000u);
    EXPECT_EQ(image.Pixel(10, 14), 0u);
}

TEST(SysFont, DuplicateMeasuresAlikeAndRendersItsOwn) {
    int renders = 0;
    SysFont font(std::make_unique<FakeFace>(4, 5, 6, &renders), -8);
    RecordingImage image(200, 40);
    Lark::Graphics g(&image);
    // Drawing before duplicating gives the original a cached image, so the null check below shows
    // that the copy does not take it over.
    font.DrawString(&g, 0, 20, L"A", Color(), Rect());
    std::unique_ptr<Lark::Font> copy(font.Duplicate());
    EXPECT_EQ(copy->StringWidth(L"abc"), font.StringWidth(L"abc"));
    EXPECT_EQ(copy->GetAscent(), 5);
    EXPECT_EQ(copy->GetHeight(), 6);
    EXPECT_EQ(static_cast<SysFont*>(copy.get())->GetCachedImageFont(), nullptr);
    copy->DrawString(&g, 0, 20, L"A", Color(), Rect());
    EXPECT_EQ(renders, 2 * 481);
}

TEST(SysFont, SystemFaceMetrics) {
    SysFont font("Tahoma", 12, false, false, false);
    EXPECT_EQ(font.GetHeightRequest(), -16);
    // Without an installed font the height is 0 and the checks below cannot hold, so the test
    // reports the missing prerequisite and stops here.
    if (font.GetHeight() == 0)
        return test_support::Missing::installed_by_setup(
                   "a system font that fontconfig finds (fonts-dejavu-core)")
            .report();
    EXPECT_GT(font.GetAscent(), 0);
    EXPECT_EQ(font.GetDescent(), font.GetHeight() - font.GetAscent());
    EXPECT_EQ(font.GetLineSpacing(), font.GetHeight());
    EXPECT_EQ(font.GetAscentPadding(), 0);
    EXPECT_EQ(font.GetMemorySize(), 20);

    // The count is static and earlier tests may have raised it, so only differences are compared.
    // An empty string adds nothing to it.
    const int before = SysFont::GetMeasureCount();
    EXPECT_EQ(font.StringWidth(L""), 0);
    EXPECT_EQ(SysFont::GetMeasureCount(), before);
    EXPECT_GT(font.StringWidth(L"Hello"), 0);
    EXPECT_EQ(SysFont::GetMeasureCount(), before + 1);
    EXPECT_EQ(font.StringWidth(L"ab\ncdef"), font.StringWidth(L"cdef"));  // the widest line
    // The width is the same whatever character came before: this font applies no kerning.
    for (wchar_t previous : {L'\0', L'A', L'V', L'\x0416'})
        EXPECT_EQ(font.CharWidthKern(L'V', previous), font.CharWidth(L'V'));

    SysFont bold(nullptr, "Tahoma", 12, RUSSIAN_CHARSET, true, false, false);
    EXPECT_GE(bold.StringWidth(L"Hello"), font.StringWidth(L"Hello"));
}

}  // namespace
