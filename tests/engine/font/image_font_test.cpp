/*
 * Checks how an image font loads its descriptor, chooses and scales layers, measures text and
 * draws it. Each test writes a descriptor to a temporary folder, builds a font that gets its glyph
 * sheet from a fake host, and compares the blits recorded by a destination image with values
 * worked out by hand. Changing a setting only marks the active layers as out of date; measuring,
 * drawing or Prepare rebuilds them, so tests that read the ascent, height or layer list after a
 * setter call Prepare first. Further cases cover the reuse of a kept layout, reloading, shared
 * data, missing glyphs and extreme sizes.
 */
#include "engine/font/ImageFont.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/font/FontData.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "tests/engine/font/font_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using font_test::RecordingImage;
using Lark::Color;
using Lark::ImageFont;
using Lark::Rect;

// One layer drawn at 10 points: A and V 8 × 16, a 6 × 10 six pixels down; kerning A→V of -2.
const std::string kBase =
    "SetDefaultPointSize 10;\n"
    "CreateLayer Main; LayerSetImage Main 'glyphs.png'; LayerSetPointSize Main 10; LayerSetAscent Main 12;\n"
    "LayerSetImageMap Main ('A', 'V', 'a') ((0, 0, 8, 16), (8, 0, 8, 16), (16, 0, 6, 10));\n"
    "LayerSetCharOffsets Main ('a') ((0, 6));\n"
    "LayerSetCharWidths Main ('A', 'V', 'a') (9, 9, 7);\n"
    "LayerSetKerningPairs Main ('AV') (-2);\n";

// Encodes a descriptor as little-endian UTF-16 behind its byte order mark, so that it can name
// characters outside the byte range: U+0416 becomes the bytes 16 04. Only the low 16 bits of a
// character are kept, so texts must stay within U+FFFF.
std::string Utf16(const std::wstring& text) {
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text)
        bytes += std::string{static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF)};
    return bytes;
}

// Fixture with a folder for the descriptor and a host that answers for the glyph sheet. Fonts made
// here keep using `host`, so they must not outlive the fixture.
class ImageFontTest : public ::testing::Test {
protected:
    // The sheet is registered under its full path in the folder, where the font looks for the bare
    // name in the descriptor; no PNG file is needed. Its 64 × 32 pixels cover every source
    // rectangle used below.
    ImageFontTest() { host.AddSolid(folder.path("glyphs.png"), 64, 32, 0xFFFFFFFF); }

    // Every call writes the same font.txt, so a later call also replaces what an earlier font
    // would read on Reload.
    std::unique_ptr<ImageFont> Make(const std::string& descriptor) {
        return std::make_unique<ImageFont>(&host, folder.write("font.txt", descriptor));
    }
    // Draws into a fresh recording image and answers it; width receives the pen's advance.
    std::unique_ptr<RecordingImage> Draw(ImageFont& font, const std::wstring& text, int x, int y,
                                         const Color& color = Color(255, 255, 255), int* width = nullptr,
                                         std::vector<Rect>* areas = nullptr) {
        auto image = std::make_unique<RecordingImage>(200, 60);
        // The context ends with this function while the image lives on. The recorded blits point
        // at the font's images, so the font must still exist when a test compares sources.
        Lark::Graphics g(image.get());
        font.DrawStringWithAreas(&g, x, y, text, color, Rect(), areas, width);
        return image;
    }

    test_support::TempFolder folder{"varnwick-image-font"};
    font_test::FakeHost host;
};

TEST_F(ImageFontTest, MeasuresAndDrawsAtItsOwnSize) {
    auto font = Make(kBase);
    // The descent is what the height leaves below the ascent: 16 - 12 = 4.
    EXPECT_EQ(font->GetAscent(), 12);
    EXPECT_EQ(font->GetHeight(), 16);
    EXPECT_EQ(font->GetDescent(), 4);
    EXPECT_EQ(font->GetLineSpacing(), 16);
    EXPECT_EQ(font->GetPointSize(), 10);
    EXPECT_EQ(font->GetDefaultPointSize(), 10);

    int width = -1;
    auto image = Draw(*font, L"AVa", 10, 20, Color(255, 255, 255), &width);
    ASSERT_EQ(image->blits.size(), 3u);
    const Lark::FontLayer& layer = font->mFontData->mLayers.front();
    EXPECT_EQ(image->blits[0].source, layer.mImage.get());  // the layer's own image
    EXPECT_EQ(image->blits[0].x, 10);
    // y is the baseline, so a glyph starts the ascent above it: 20 - 12 = 8.
    EXPECT_EQ(image->blits[0].y, 8);
    EXPECT_EQ(image->blits[0].sourceRect, Rect(0, 0, 8, 16));
    EXPECT_EQ(image->blits[1].x, 17);  // 9 - 2 after A
    EXPECT_EQ(image->blits[1].sourceRect, Rect(8, 0, 8, 16));
    // No pair is defined for V and a, so the pen moves the full width: 17 + 9.
    EXPECT_EQ(image->blits[2].x, 26);
    // The character offset of a moves it 6 down from the top of the line: 8 + 6.
    EXPECT_EQ(image->blits[2].y, 14);
    // 9 - 2 for A, 9 for V and 7 for a.
    EXPECT_EQ(width, 23);
    EXPECT_EQ(font->StringWidth(L"AVa"), width);
    EXPECT_EQ(font->CharWidthKern(L'V', L'A'), 7);  // the pair applies before V when measuring
    EXPECT_EQ(font->CharWidth(L'V'), 9);
}

TEST_F(ImageFontTest, TwiceThePointSizeDoublesEverything) {
    auto font = Make(kBase);
    // The layer was made for 10 points, so 20 scales its metrics, offsets, kerning and image by 2.
    font->SetPointSize(20);
    font->Prepare();  // the metrics follow the active layers
    EXPECT_EQ(font->GetAscent(), 24);
    EXPECT_EQ(font->GetHeight(), 32);
    EXPECT_EQ(font->StringWidth(L"AV"), 18 + 14);

    int width = 0;
    auto image = Draw(*font, L"AVa", 10, 40, Color(255, 255, 255), &width);
    ASSERT_EQ(image->blits.size(), 3u);
    const Lark::ActiveFontLayer& active = font->mActiveLayers.front();
    EXPECT_TRUE(active.mScaled);
    // At another size the active layer draws from a scaled image of its own, and the source
    // rectangles refer to that image instead of the sheet.
    EXPECT_NE(active.mImage.get(), font->mFontData->mLayers.front().mImage.get());
    EXPECT_EQ(image->blits[0].source, active.mImage.get());
    EXPECT_EQ(image->blits[0].sourceRect, Rect(0, 0, 16, 32));
    EXPECT_EQ(image->blits[0].y, 16);
    // Kerning scales along with the width: 10 + (9 - 2) × 2.
    EXPECT_EQ(image->blits[1].x, 24);
    EXPECT_EQ(image->blits[1].sourceRect, Rect(16, 0, 16, 32));
    // The top is 40 - 24 = 16, and the offset of a adds 6 × 2.
    EXPECT_EQ(image->blits[2].y, 28);
    EXPECT_EQ(image->blits[2].sourceRect, Rect(32, 0, 12, 20));
    EXPECT_EQ(width, font->StringWidth(L"AVa"));
    // The scaled image has room for the glyphs only, 16 + 16 + 12 wide and 32 high; the whole
    // sheet doubled would be 128 × 64.
    EXPECT_EQ(active.mImage->GetWidth(), 44);
    EXPECT_EQ(active.mImage->GetHeight(), 32);
}

TEST_F(ImageFontTest, ScaleAloneScales) {
    auto font = Make(kBase);
    font->SetScale(1.5);
    font->Prepare();
    // The point size stays at 10, so the factor is the scale alone: 12 × 1.5.
    EXPECT_EQ(font->GetAscent(), 18);
    EXPECT_EQ(font->CharWidth(L'a'), 10);  // trunc(7 × 1.5)
}

TEST_F(ImageFontTest, PointRangeAndTagsChooseLayers) {
    auto font = Make(
        "CreateLayer Ranged; LayerPointRange Ranged 10 20; LayerSetAscent Ranged 1;\n"
        "CreateLayer Open; LayerPointRange Open 15 -1; LayerSetAscent Open 2;\n"
        "CreateLayer Bold; LayerRequireTags Bold ('bold'); LayerSetAscent Bold 3;\n"
        "CreateLayer Plain; LayerExcludeTags Plain ('bold'); LayerSetAscent Plain 4;\n");
    // Sets the size and answers the ascents of the layers then active. Each layer has its own
    // ascent, which serves here as its identity.
    auto active = [&](int size) {
        font->SetPointSize(size);
        font->Prepare();
        std::vector<int> ascents;
        for (const auto& layer : font->mActiveLayers)
            ascents.push_back(layer.mBaseLayer->mAscent);
        return ascents;
    };
    EXPECT_EQ(active(9), (std::vector<int>{4}));
    // Both ends of a point range belong to it, and an upper end of -1 leaves it open: 10 and 20
    // select the first layer, 9 and 21 do not, and 1000 still selects the second.
    EXPECT_EQ(active(10), (std::vector<int>{1, 4}));
    EXPECT_EQ(active(20), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(active(21), (std::vector<int>{2, 4}));
    EXPECT_EQ(active(1000), (std::vector<int>{2, 4}));
    // Tags are compared without regard to case, and the result tells whether the set changed. With
    // the tag on, the layer that requires it replaces the one that excludes it.
    EXPECT_TRUE(font->AddTag("BOLD"));
    EXPECT_FALSE(font->AddTag("bold"));
    EXPECT_EQ(font->mTags.size(), 1u);
    EXPECT_TRUE(font->HasTag("Bold"));
    EXPECT_EQ(active(12), (std::vector<int>{1, 3}));
    EXPECT_TRUE(font->RemoveTag("bOLD"));
    EXPECT_FALSE(font->RemoveTag("bold"));
    EXPECT_EQ(active(12), (std::vector<int>{1, 4}));
}

TEST_F(ImageFontTest, ChangesInvalidateEvenWhenNothingChanges) {
    auto font = Make(kBase);
    // A font built from a descriptor has its layers ready from the start.
    EXPECT_TRUE(font->mActiveLayersValid);
    // The setter does not compare values: setting the current size still marks the layers out of
    // date, and the next measurement rebuilds them.
    font->SetPointSize(font->GetPointSize());
    EXPECT_FALSE(font->mActiveLayersValid);
    font->CharWidth(L'A');
    EXPECT_TRUE(font->mActiveLayersValid);
    font->SetScale(1.0);
    EXPECT_FALSE(font->mActiveLayersValid);
    font->Prepare();
    font->AddTag("x");
    EXPECT_FALSE(font->mActiveLayersValid);
}

TEST_F(ImageFontTest, ColoursOfLayersAndTheNoColourList) {
    auto font = Make(kBase +
                     "LayerSetColorMult Main (1, 0.5, 0, 1); LayerSetColorAdd Main (0, 0, 0.2, 0);\n"
                     "Define NoColorCharList ('a', 'V');\n");
    auto image = Draw(*font, L"AVa", 0, 20, Color(200, 100, 50, 128));
    ASSERT_EQ(image->blits.size(), 3u);
    // The text colour is multiplied and then added to, channel by channel. Green is 100 × 127 /
    // 255 = 49 in whole numbers; blue is 50 × 0 plus 0.2 × 255 = 51.
    EXPECT_EQ(image->blits[0].color, Color(200, 49, 51, 128));
    // Characters on the list ignore the text colour and both layer colours, and keep only the
    // alpha of the text.
    EXPECT_EQ(image->blits[1].color, Color(255, 255, 255, 128));
    EXPECT_EQ(image->blits[2].color, Color(255, 255, 255, 128));
    // The name is found in any case, the list comes back without its quotes, and an unknown name
    // gives an empty text.
    EXPECT_EQ(font->GetDefineText("nocolorcharlist"), L"(a, V)");
    EXPECT_EQ(font->GetDefineText("none"), L"");
}

// What a drawing asked for, glyph by glyph: place, source rectangle, colour and draw mode.
std::vector<std::vector<int>> Drawn(const RecordingImage& image) {
    std::vector<std::vector<int>> glyphs;
    // The source image is left out, because two fonts load or scale images of their own and the
    // pointers would differ even for equal drawings.
    for (const auto& b : image.blits)
        glyphs.push_back({b.x, b.y, b.sourceRect.mX, b.sourceRect.mY, b.sourceRect.mWidth,
                          b.sourceRect.mHeight, b.color.mRed, b.color.mGreen, b.color.mBlue, b.color.mAlpha,
                          b.drawMode});
    return glyphs;
}

// A font keeps what it laid out and draws the same text again from it. Each change of what the
// drawing depends on is made to a font that drew the text before and to a new font, and both then
// draw: the one that kept a layout must draw exactly what the new one draws.
TEST_F(ImageFontTest, ATextDrawnAgainFollowsEveryChangeOfWhatItDependsOn) {
    // A second layer, behind the first and only with the tag "shadow".
    const std::string shadowed =
        kBase +
        "CreateLayer Shadow; LayerSetImage Shadow 'glyphs.png'; LayerSetPointSize Shadow 10;\n"
        "LayerSetAscent Shadow 12; LayerSetImageMap Shadow ('A', 'V', 'a') ((0, 0, 8, 16), (8, 0, 8, 16),"
        " (16, 0, 6, 10));\n"
        "LayerSetCharWidths Shadow ('A', 'V', 'a') (9, 9, 7); LayerSetOffset Shadow (2, 3);\n"
        "LayerSetBaseOrder Shadow -1; LayerSetColorMult Shadow (0, 0, 0, 0.5); LayerSetDrawMode Shadow 1;\n"
        "LayerRequireTags Shadow ('shadow');\n";
    // The defaults are the first drawing, from which each change departs.
    struct Drawing {
        std::wstring text = L"AVa";
        int x = 10, y = 20;
        Color color = Color(200, 100, 50);
    };
    // `apply` receives both the font and the drawing, since a change may concern either; it runs
    // once for the kept font and once for the new one.
    struct Change {
        const char* what;
        std::function<void(ImageFont&, Drawing&)> apply;
        std::string reloaded;  // when set: the descriptor is rewritten so and the font reloads it
    };
    // The two entries "set alone" write the fields directly and so bypass the setters that mark
    // the layers out of date. A kept layout has to notice the new scale or size by itself.
    const std::vector<Change> changes = {
        {"another text", [](ImageFont&, Drawing& d) { d.text = L"aVA"; }, ""},
        {"a longer text", [](ImageFont&, Drawing& d) { d.text = L"AVaA"; }, ""},
        {"another red", [](ImageFont&, Drawing& d) { d.color = Color(201, 100, 50); }, ""},
        {"another green", [](ImageFont&, Drawing& d) { d.color = Color(200, 101, 50); }, ""},
        {"another blue", [](ImageFont&, Drawing& d) { d.color = Color(200, 100, 51); }, ""},
        {"another alpha", [](ImageFont&, Drawing& d) { d.color = Color(200, 100, 50, 128); }, ""},
        {"another place", [](ImageFont&, Drawing& d) { d.x = 31, d.y = 7; }, ""},
        {"another point size", [](ImageFont& f, Drawing&) { f.SetPointSize(20); }, ""},
        {"another scale", [](ImageFont& f, Drawing&) { f.SetScale(1.5); }, ""},
        {"a tag", [](ImageFont& f, Drawing&) { f.AddTag("shadow"); }, ""},
        {"the scale set alone", [](ImageFont& f, Drawing&) { f.mScale = 2.0; }, ""},
        {"the point size set alone", [](ImageFont& f, Drawing&) { f.mPointSize = 5; }, ""},
        {"a reloaded descriptor", [](ImageFont&, Drawing&) {}, kBase + "LayerSetOffset Main (4, 1);\n"},
        {"a reloaded no-colour list", [](ImageFont&, Drawing&) {}, kBase + "Define NoColorCharList ('V');\n"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // Reload cases start from the plain descriptor, so that the appended line is the only
        // difference.
        const std::string original = change.reloaded.empty() ? shadowed : kBase;
        auto kept = Make(original);
        const Drawing first;
        Draw(*kept, first.text, first.x, first.y, first.color);
        // The second comes from the kept layout.
        const auto before = Draw(*kept, first.text, first.x, first.y, first.color);

        Drawing drawing = first, fresh = first;
        // The file must be rewritten before Reload, which reads it again.
        if (!change.reloaded.empty()) {
            folder.write("font.txt", change.reloaded);
            kept->Reload();
        }
        change.apply(*kept, drawing);
        auto made = Make(change.reloaded.empty() ? original : change.reloaded);
        change.apply(*made, fresh);

        // The two start values differ, so widths that neither call wrote would not compare equal.
        int keptWidth = -1, madeWidth = -2;
        std::vector<Rect> keptAreas, madeAreas;
        auto a = Draw(*kept, drawing.text, drawing.x, drawing.y, drawing.color, &keptWidth, &keptAreas);
        auto b = Draw(*made, fresh.text, fresh.x, fresh.y, fresh.color, &madeWidth, &madeAreas);
        EXPECT_EQ(Drawn(*a), Drawn(*b));
        // Without this, a change that alters nothing would pass even if the kept layout were never
        // renewed.
        EXPECT_NE(Drawn(*before), Drawn(*b)) << "the change does not show";
        EXPECT_EQ(keptWidth, madeWidth);
        EXPECT_EQ(keptAreas, madeAreas);
        // The composed pixels also take in the contents of the source images, which the list of
        // glyphs does not carry.
        EXPECT_EQ(a->pixels, b->pixels);
    }
}

TEST_F(ImageFontTest, DrawingRestoresTheContext) {
    auto font = Make(kBase + "LayerSetDrawMode Main 1;");
    RecordingImage image(100, 40);
    Lark::Graphics g(&image);
    g.SetColor(Color(1, 2, 3, 4));
    g.SetDrawMode(0);
    // With colorizing off the text colour would not reach the blits, so the font has to switch it
    // on for its own drawing and off again afterwards.
    g.SetColorizeImages(false);
    font->DrawString(&g, 0, 20, L"A", Color(9, 9, 9), Rect());
    ASSERT_EQ(image.blits.size(), 1u);
    // The draw mode comes from the layer, not from the 0 set in the context.
    EXPECT_EQ(image.blits[0].drawMode, 1);
    EXPECT_EQ(image.blits[0].color, Color(9, 9, 9));  // colorized
    EXPECT_EQ(g.GetColor(), Color(1, 2, 3, 4));
    EXPECT_EQ(g.GetDrawMode(), 0);
    EXPECT_FALSE(g.GetColorizeImages());
}

TEST_F(ImageFontTest, OrdersDrawLowerFirstThenTextThenLayer) {
    // The second layer is copied before V gets its order, so its own V does not carry the -5. Its
    // multiplier turns white text black, which tells the two layers apart below.
    auto font = Make(
        kBase +
        "CreateLayerFrom Shadow Main; LayerSetBaseOrder Shadow -1; LayerSetColorMult Shadow (0, 0, 0, 1);\n"
        "LayerSetCharOrders Main ('V') (-5);\n");
    auto image = Draw(*font, L"AV", 0, 20);
    ASSERT_EQ(image->blits.size(), 4u);
    // V of Main (order -5), then both Shadow glyphs (order -1) in text order, then A of Main.
    EXPECT_EQ(image->blits[0].color, Color(255, 255, 255));
    // Glyphs are placed in text order before they are sorted: V is drawn first but still stands at
    // 9 - 2, after the kerned A.
    EXPECT_EQ(image->blits[0].x, 7);
    EXPECT_EQ(image->blits[1].color, Color(0, 0, 0));
    EXPECT_EQ(image->blits[1].x, 0);
    EXPECT_EQ(image->blits[2].color, Color(0, 0, 0));
    EXPECT_EQ(image->blits[2].x, 7);
    EXPECT_EQ(image->blits[3].x, 0);
    EXPECT_EQ(image->blits[3].color, Color(255, 255, 255));
}

TEST_F(ImageFontTest, MissingPagesFallBackToPageZero) {
    // UTF-16: page 4 holds Ж; U+0417 lies on page 4 without data; page 1 is absent.
    auto font =
        Make(Utf16(L"CreateLayer Main; LayerSetImage Main 'glyphs.png'; LayerSetAscent Main 12;\n"
                   L"LayerSetImageMap Main ('A', '\x0416') ((0, 0, 8, 16), (8, 0, 8, 16));\n"
                   L"LayerSetCharWidths Main ('A', '\x0416') (9, 11);\n"));
    // U+0141 has the low byte 41, which is A on page 0. The fallback is for absent pages only:
    // U+0417 lies on a page that exists, so it measures 0.
    EXPECT_EQ(font->CharWidth(L'\x0141'), 9);  // as A
    EXPECT_EQ(font->CharWidth(L'\x0416'), 11);
    EXPECT_EQ(font->CharWidth(L'\x0417'), 0);
    auto image = Draw(*font, L"\x0141\x0417\x0416", 0, 20);
    ASSERT_EQ(image->blits.size(), 2u);  // the empty rectangle draws nothing
    EXPECT_EQ(image->blits[0].sourceRect, Rect(0, 0, 8, 16));
    // U+0417 neither draws nor advances, so the last glyph follows directly on the 9 of the first.
    EXPECT_EQ(image->blits[1].x, 9);
}

TEST_F(ImageFontTest, WithoutPageZeroACharacterHasNoGlyph) {
    auto font = Make(Utf16(
        L"CreateLayer Main; LayerSetImage Main 'glyphs.png';\n"
        L"LayerSetImageMap Main ('\x0416') ((0, 0, 8, 16)); LayerSetCharWidths Main ('\x0416') (11);\n"));
    // There is no page 0 to fall back on, so neither character has any width.
    EXPECT_EQ(font->StringWidth(L"A\x4E00"), 0);
    int width = -1;
    auto image = Draw(*font, L"A\x4E00\x0416", 0, 20, Color(255, 255, 255), &width);
    EXPECT_EQ(image->blits.size(), 1u);
    EXPECT_EQ(width, 11);
}

TEST_F(ImageFontTest, GlyphQueueHolds4096) {
    auto font = Make(kBase + "CreateLayerFrom Second Main;");
    const std::wstring text(2100, L'A');  // 4200 glyphs over two layers
    int width = 0;
    std::vector<Rect> areas;
    Draw(*font, text, 0, 20, Color(255, 255, 255), &width, &areas);
    // Both layers queue a glyph for each character, so the queue is full after 4096 / 2 = 2048
    // characters. The rest of the text is dropped, and the width counts only the characters that
    // were queued.
    EXPECT_EQ(areas.size(), 4096u);
    EXPECT_EQ(width, 2048 * 9);
    // The last area belongs to character 2047, counted from 0, with its top at 20 - 12.
    EXPECT_EQ(areas.back(), Rect(2047 * 9, 8, 8, 16));
}

TEST_F(ImageFontTest, FailedDataDrawsNothing) {
    auto font = Make("CreateLayer Main; Bogus;");
    // The unknown command is reported to the host once, and the font can still be used, as one
    // without metrics or glyphs.
    EXPECT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(font->GetAscent(), 0);
    EXPECT_EQ(font->GetHeight(), 0);
    EXPECT_EQ(font->StringWidth(L"AV"), 0);
    int width = -1;
    // The list starts with an entry and the width at -1, to show that both are reset even when
    // nothing is drawn.
    std::vector<Rect> areas{Rect(1, 1, 1, 1)};
    auto image = Draw(*font, L"AV", 0, 20, Color(255, 255, 255), &width, &areas);
    EXPECT_TRUE(image->blits.empty());
    EXPECT_TRUE(areas.empty());
    EXPECT_EQ(width, 0);

    auto good = Make(kBase);
    int emptyWidth = -1;
    EXPECT_TRUE(Draw(*good, L"", 0, 20, Color(255, 255, 255), &emptyWidth)->blits.empty());
    EXPECT_EQ(emptyWidth, 0);
}

TEST_F(ImageFontTest, CopiesShareDataButNotSettings) {
    auto font = Make(kBase);
    // Duplicate hands over a new object that the caller must delete.
    std::unique_ptr<Lark::Font> copy(font->Duplicate());
    auto* image = dynamic_cast<ImageFont*>(copy.get());
    ASSERT_NE(image, nullptr);
    // Both fonts hold the same loaded data, hence the use count of 2, while size and active layers
    // belong to each font: the copy measures 18 at 20 points and the first font still 9.
    EXPECT_EQ(image->mFontData, font->mFontData);
    EXPECT_EQ(font->mFontData.use_count(), 2);
    EXPECT_EQ(image->mActiveLayers.size(), 1u);
    image->SetPointSize(20);
    EXPECT_EQ(image->CharWidth(L'A'), 18);
    EXPECT_EQ(font->CharWidth(L'A'), 9);
    copy.reset();
    EXPECT_EQ(font->mFontData.use_count(), 1);
    // The size includes the length of the source path, which varies with the temporary folder, so
    // the length is taken from the font.
    EXPECT_EQ(font->GetMemorySize(), 537 + static_cast<int>(font->mFontData->mSourcePath.size()) + 1172);
}

TEST_F(ImageFontTest, NarrowTextReadsBytesAsPageZero) {
    auto font = Make(kBase);
    // The narrow overloads take each byte as the character with that code, so plain ASCII measures
    // the same in both forms.
    EXPECT_EQ(font->StringWidth(std::string("AV")), font->StringWidth(std::wstring(L"AV")));
    EXPECT_EQ(font->CharWidth('a'), 7);
    EXPECT_EQ(font->CharWidthKern('V', 'A'), 7);
    RecordingImage image(100, 40);
    Lark::Graphics g(&image);
    font->DrawString(&g, 0, 20, std::string("Aa"), Color(255, 255, 255), Rect());
    EXPECT_EQ(image.blits.size(), 2u);
}

TEST_F(ImageFontTest, ReloadReadsTheFileAgainAndKeepsTags) {
    auto font = Make(kBase);
    font->AddTag("shadow");
    // The appended command overrides the ascent of 12 set earlier in the descriptor. Tags belong
    // to the font and not to its data, so they outlast the reload.
    folder.write("font.txt", kBase + "LayerSetAscent Main 30;");
    font->Reload();
    EXPECT_EQ(font->GetAscent(), 30);
    EXPECT_TRUE(font->HasTag("SHADOW"));
}

TEST_F(ImageFontTest, AFailedReloadLeavesAFontWithoutLayers) {
    auto font = Make(kBase);
    EXPECT_EQ(font->CharWidth(L'A'), 9);
    // The bad command follows a complete, valid layer. Neither that layer nor the one loaded
    // before survives the failure.
    folder.write("font.txt", kBase + "Bogus;");
    font->Reload();
    EXPECT_TRUE(font->mActiveLayers.empty());
    EXPECT_EQ(font->GetAscent(), 0);
    EXPECT_EQ(font->CharWidth(L'A'), 0);
    EXPECT_TRUE(Draw(*font, L"AV", 0, 20)->blits.empty());
}

TEST_F(ImageFontTest, WildSizesDoNotExhaustMemory) {
    auto font = Make(kBase);
    font->SetPointSize(2000000000);
    // The factor is 200000000, so a width of 9 still fits an int. Three of them would come to
    // 5400000000, which does not.
    EXPECT_EQ(font->CharWidth(L'A'), 1800000000);
    EXPECT_EQ(font->StringWidth(L"AAA"), 2147483647);  // held at the int range
    auto image = Draw(*font, L"AV", 0, 20);            // scaled image refused: nothing drawn
    EXPECT_TRUE(image->blits.empty());
    font->SetPointSize(10);
    font->SetScale(-2.0);
    // A negative scale is accepted and gives negative widths: 9 × -2.
    EXPECT_EQ(font->CharWidth(L'A'), -18);
    // Nothing is compared here; drawing with a negative scale only has to return.
    Draw(*font, L"AV", 0, 20);
}

TEST_F(ImageFontTest, FontFromOneImage) {
    auto* image = new Lark::MemoryImage();
    image->Create(30, 14);
    ImageFont font(image);
    EXPECT_TRUE(font.mFontData->mLoaded);
    // Unlike a font loaded from a descriptor, this one starts without active layers, so the ascent
    // reads 0 until Prepare builds them. Ascent and height then both equal the image's height.
    EXPECT_FALSE(font.mActiveLayersValid);
    EXPECT_EQ(font.mFontData->mLayerNames.count(L""), 1u);
    EXPECT_EQ(font.GetAscent(), 0);
    font.Prepare();
    EXPECT_EQ(font.GetAscent(), 14);
    EXPECT_EQ(font.GetHeight(), 14);
    EXPECT_EQ(font.StringWidth(L"abc"), 0);  // no character has data
}

}  // namespace
