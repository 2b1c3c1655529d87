/*
 * Loads font descriptors from temporary files and checks the layers, characters and reports that
 * result. The fixture writes the text, registers blank images with a fake host and calls the
 * loader; a subclass of the font data logs each message before passing it on to the normal
 * reporting. Load's return value tells whether the load was carried out, while mLoaded tells
 * whether the descriptor was good, so a failed descriptor still returns true. Because a font takes
 * one load in its life, tests that try many descriptors build a fresh object for each.
 */
#include "engine/font/FontData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graphics/MemoryImage.h"
#include "tests/engine/font/font_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using Lark::FontData;
using Lark::FontLayer;

// A descriptor written into a temporary folder beside a blank 64 × 32 layer image "glyphs.png".
class FontDataTest : public ::testing::Test {
protected:
    // The images must be registered before the load, since the loader asks the host for them while
    // it runs the commands. One lies beside the descriptor and one a folder higher, so relative
    // paths can be tried. Call this once per test: a second load on the same object is refused.
    FontData& Load(const std::string& descriptor) {
        path = folder.write("fonts/font.txt", descriptor);
        host.AddBlank(folder.path("fonts/glyphs.png"), 64, 32);
        host.AddBlank(folder.path("shared.png"), 8, 8);
        data.Load(&host, path);
        return data;
    }
    // The message part of every report, in order.
    std::vector<std::wstring> Messages() const { return messages; }
    // Layer names are stored in upper case, and a missing one makes at() throw.
    FontLayer& Layer(const std::wstring& name) { return *data.mLayerNames.at(name); }

    test_support::TempFolder folder{"varnwick-font-data"};
    font_test::FakeHost host;
    struct RecordingData : FontData {
        std::vector<std::wstring>* log = nullptr;
        // Logs the bare message and then lets the base class build the full report and show it
        // through the host. The log pointer must be set before a load, because it is used without
        // a check.
        bool ReportError(const std::wstring& message) override {
            log->push_back(message);
            return FontData::ReportError(message);
        }
    };
    void SetUp() override { data.log = &messages; }

    std::vector<std::wstring> messages;
    // Members are destroyed in reverse order, so the font data goes before the log and the host it
    // points to.
    RecordingData data;
    std::string path;
};

// Whether the font loads and what it reports are separate expectations, since some reports do not
// stop the load.
struct CommandCase {
    const char* name;
    std::string descriptor;
    bool loaded;
    std::vector<std::wstring> reports;
};

TEST_F(FontDataTest, CommandErrorsTable) {
    const std::string layer = "CreateLayer Main;\n";
    // The glyph image is 64 wide: a rectangle at 60 with width 4 ends exactly at 64 and passes,
    // one at 61 ends at 65 and fails. With x 1 and width 2147483647 the sum does not fit an int,
    // so the bounds check must not be fooled by a wrapped result. An unknown layer gives two
    // reports, one from the lookup and one from the parameter that needed it. A repeated layer
    // name is reported, yet the following commands still run and the font loads.
    const std::vector<CommandCase> cases = {
        {"unknown command", layer + "Bogus 1;", false, {L"Unknown Command"}},
        {"names ignore case", "createlayer a; LAYERSETASCENT a 3; layerSetSpacing A 1;", true, {}},
        {"too few parameters", layer + "LayerSetAscent Main;", false, {L"Invalid Number of Parameters"}},
        {"too many parameters", layer + "SetDefaultPointSize 1 2;", false, {L"Invalid Number of Parameters"}},
        {"draw mode 2", layer + "LayerSetDrawMode Main 2;", false, {L"Invalid Paramater Type"}},
        {"draw mode -1", layer + "LayerSetDrawMode Main -1;", false, {L"Invalid Paramater Type"}},
        {"draw mode 1", layer + "LayerSetDrawMode Main 1;", true, {}},
        {"int from a list", layer + "LayerSetAscent Main (1);", false, {L"Invalid Paramater Type"}},
        {"int not a number", layer + "LayerSetAscent Main +5;", false, {L"Invalid Paramater Type"}},
        {"unknown layer reported twice",
         "LayerSetAscent Nope 1;",
         false,
         {L"Undefined Layer", L"Invalid Paramater Type"}},
        {"layer named twice goes on",
         "CreateLayer A; CreateLayer a; CreateLayerFrom A A; LayerSetAscent A 2;",
         true,
         {L"Layer Already Exists", L"Layer Already Exists"}},
        {"define of a literal name", "Define 1x 5;", false, {L"Invalid Paramater Type"}},
        {"define of an unknown name in a list", "Define X (a, b);", false, {L"Unable to Dereference \"a\""}},
        {"colour needs four values",
         layer + "LayerSetColorMult Main (1, 1, 1);",
         false,
         {L"Invalid Paramater Type"}},
        {"offset needs two values",
         layer + "LayerSetOffset Main (1, 2, 3);",
         false,
         {L"Invalid Paramater Type"}},
        {"widths of three characters, two values",
         layer + "LayerSetCharWidths Main ('a', 'b', 'c') (1, 2);",
         false,
         {L"List Size Mismatch"}},
        {"a two-character item",
         layer + "LayerSetCharWidths Main ('a', 'bb', 'c') (1, 2, 3);",
         false,
         {L"Invalid Paramater Type"}},
        {"image map without an image",
         layer + "LayerSetImageMap Main ('a') ((0, 0, 1, 1));",
         false,
         {L"Layer image not set"}},
        {"image that cannot be loaded",
         layer + "LayerSetImage Main 'missing.png';",
         false,
         {L"Failed to Load Image"}},
        {"rectangle at the right edge",
         layer + "LayerSetImage Main 'glyphs.png'; LayerSetImageMap Main ('a', 'b') ((60, 0, 4, 32), (0, 0, "
                 "64, 1));",
         true,
         {}},
        {"rectangle one pixel further",
         layer + "LayerSetImage Main 'glyphs.png'; LayerSetImageMap Main ('a', 'b') ((0, 0, 1, 1), (61, 0, "
                 "4, 32));",
         false,
         {L"Image rectangle out of bounds"}},
        {"rectangle with a negative corner",
         layer + "LayerSetImage Main 'glyphs.png'; LayerSetImageMap Main ('a') ((-1, 0, 1, 1));",
         false,
         {L"Image rectangle out of bounds"}},
        {"rectangle beyond the int range",
         layer + "LayerSetImage Main 'glyphs.png'; LayerSetImageMap Main ('a') ((1, 0, 2147483647, 1));",
         false,
         {L"Image rectangle out of bounds"}},
        {"kerning pair of three characters",
         layer + "LayerSetCharWidths Main ('a') (1);"
                 "LayerSetKerningPairs Main ('abc', 'ab') (1, 2);",
         false,
         {L"Invalid Paramater Type"}},
        {"a layer list of a command name", "(a) 1;", false, {L"Missing Command"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, host and font data, so neither a file nor a report
        // carries over to the next.
        test_support::TempFolder local("varnwick-font-case");
        font_test::FakeHost caseHost;
        caseHost.AddBlank(local.path("glyphs.png"), 64, 32);
        std::vector<std::wstring> log;
        RecordingData d;
        d.log = &log;
        // The return value is true even for the failing cases; the outcome is in mLoaded. The host
        // must show as many reports as were logged.
        EXPECT_TRUE(d.Load(&caseHost, local.write("font.txt", c.descriptor)));
        EXPECT_EQ(d.mLoaded, c.loaded);
        EXPECT_EQ(log, c.reports);
        EXPECT_EQ(caseHost.shown.size(), c.reports.size());
    }
}

TEST_F(FontDataTest, EveryCommandTakesItsNumberOfParameters) {
    const struct {
        const char* name;
        int parameters;
    } commands[] = {
        {"Define", 2},
        {"CreateHorzSpanRectList", 3},
        {"SetDefaultPointSize", 1},
        {"CreateLayer", 1},
        {"CreateLayerFrom", 2},
        {"LayerRequireTags", 2},
        {"LayerExcludeTags", 2},
        {"LayerPointRange", 3},
        {"LayerSetPointSize", 2},
        {"LayerSetDefaultHeight", 2},
        {"LayerSetAscent", 2},
        {"LayerSetAscentPadding", 2},
        {"LayerSetLineSpacingOffset", 2},
        {"LayerSetSpacing", 2},
        {"LayerSetBaseOrder", 2},
        {"LayerSetImage", 2},
        {"LayerSetDrawMode", 2},
        {"LayerSetColorMult", 2},
        {"LayerSetColorAdd", 2},
        {"LayerSetOffset", 2},
        {"LayerSetCharWidths", 3},
        {"LayerSetCharOrders", 3},
        {"LayerSetImageMap", 3},
        {"LayerSetCharOffsets", 3},
        {"LayerSetKerningPairs", 3},
    };
    for (const auto& command : commands) {
        // One parameter too few and one too many, not counting the command name. For a command
        // with one parameter the first is none at all.
        for (const int given : {command.parameters - 1, command.parameters + 1}) {
            SCOPED_TRACE(std::string(command.name) + " with " + std::to_string(given));
            std::string text = std::string("CreateLayer Main; ") + command.name;
            // "Main" is the wrong type for many of these parameters. As the count error is the
            // sole report, the count must be checked before the types.
            for (int i = 0; i < given; ++i)
                text += " Main";
            std::vector<std::wstring> log;
            RecordingData d;
            d.log = &log;
            ASSERT_TRUE(d.Load(&host, folder.write("count.txt", text + ";")));
            EXPECT_FALSE(d.mLoaded);
            EXPECT_EQ(log, std::vector<std::wstring>{L"Invalid Number of Parameters"});
        }
    }
}

TEST_F(FontDataTest, CharacterOrdersWidthsAndOffsets) {
    // The three commands touch different fields of the same characters, and a field that was not
    // set keeps its default: a has an order and an offset but its width stays 0.
    Load(
        "CreateLayer Main;\n"
        "LayerSetCharOrders Main ('a', 'b') (2, -1); LayerSetCharWidths Main ('b') (7);\n"
        "LayerSetCharOffsets Main ('a') ((3, -4));");
    EXPECT_TRUE(data.mLoaded) << (messages.empty() ? L"" : messages[0]);
    const FontLayer& l = Layer(L"MAIN");
    EXPECT_EQ(l.FindChar(L'a')->mOrder, 2);
    EXPECT_EQ(l.FindChar(L'b')->mOrder, -1);
    EXPECT_EQ(l.FindChar(L'b')->mWidth, 7);
    EXPECT_EQ(l.FindChar(L'a')->mWidth, 0);
    EXPECT_EQ(l.FindChar(L'a')->mOffsetX, 3);
    EXPECT_EQ(l.FindChar(L'a')->mOffsetY, -4);
}

TEST_F(FontDataTest, ReportNamesFileLineAndCommand) {
    Load("CreateLayer Main;\n\n  LayerSetAscent\n    Main x;\nCreateLayer Other;");
    ASSERT_EQ(host.shown.size(), 1u);
    // The line is the one where the command starts, 3, although the bad value stands on 4. The
    // command is shown without its semicolon and without the indentation of its second line, but
    // its line break stays.
    EXPECT_EQ(host.shown[0], "Font Descriptor Error in " + path +
                                 "\r\nInvalid Paramater Type on Line 3:\r\n\r\nLayerSetAscent\nMain x");
    EXPECT_FALSE(data.mLoaded);
    EXPECT_EQ(data.mLayers.size(), 1u);  // the command after the failure is not read
}

TEST_F(FontDataTest, LongMessagesAndCommandsAreReportedWhole) {
    const std::string name(600, 'q');
    Load("Bogus " + name + ";");
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_NE(host.shown[0].find("Bogus " + name), std::string::npos);
    // The search above shows that the long name is there; the exact length shows that nothing else
    // was cut or added.
    EXPECT_EQ(
        host.shown[0].size(),
        ("Font Descriptor Error in " + path + "\r\nUnknown Command on Line 1:\r\n\r\nBogus " + name).size());
}

TEST_F(FontDataTest, CyrillicCommandTextIsReportedInTheSystemCodePage) {
    // UTF-16 descriptor naming an unknown layer "Ж".
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : std::wstring(L"Bogus \x0416;"))
        bytes += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    // The descriptor is little-endian UTF-16, so the letter is stored as 16 04. The report is made
    // of bytes, and the letter must come out as the single byte C6.
    Load(bytes);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_NE(host.shown[0].find("Bogus \xC6"), std::string::npos);  // Ж in windows-1251
}

TEST_F(FontDataTest, LayerSettings) {
    // The last line defines a number that the integer and decimal conversions would refuse. It
    // loads because a define stores a literal without converting it.
    Load(
        "SetDefaultPointSize 14;\n"
        "CreateLayer Main;\n"
        "LayerSetColorMult Main (1, 0.5, 0, 1);\n"
        "LayerSetColorAdd Main (2.0, 0, -0.5, 0.1);\n"
        "LayerPointRange Main 10 20; LayerSetPointSize Main 12; LayerSetDefaultHeight Main 9;\n"
        "LayerSetAscent Main 7; LayerSetAscentPadding Main 2; LayerSetLineSpacingOffset Main -1;\n"
        "LayerSetOffset Main (3, -4); LayerSetSpacing Main 1; LayerSetBaseOrder Main -5; LayerSetDrawMode "
        "Main 1;\n"
        "LayerRequireTags Main ('bold', 'Big'); LayerExcludeTags Main ('small');\n"
        "Define Huge (1e9, 0, 0, 0);\n");
    EXPECT_TRUE(data.mLoaded) << (messages.empty() ? L"" : messages[0]);
    EXPECT_EQ(data.mDefaultPointSize, 14);
    const FontLayer& l = Layer(L"MAIN");
    // Colours are multiplied by 255 and cut towards zero: 0.5 gives 127.5 and then 127, -0.5 gives
    // -127 and 0.1 gives 25. They are not limited to 255, so 2.0 gives 510.
    EXPECT_EQ(std::vector<int>(l.mColorMult, l.mColorMult + 4), (std::vector<int>{255, 127, 0, 255}));
    EXPECT_EQ(std::vector<int>(l.mColorAdd, l.mColorAdd + 4), (std::vector<int>{510, 0, -127, 25}));
    EXPECT_EQ(l.mMinPointSize, 10);
    EXPECT_EQ(l.mMaxPointSize, 20);
    EXPECT_EQ(l.mPointSize, 12);
    EXPECT_EQ(l.mDefaultHeight, 9);
    EXPECT_EQ(l.mAscent, 7);
    EXPECT_EQ(l.mAscentPadding, 2);
    EXPECT_EQ(l.mLineSpacingOffset, -1);
    EXPECT_EQ(l.mOffsetX, 3);
    EXPECT_EQ(l.mOffsetY, -4);
    EXPECT_EQ(l.mSpacing, 1);
    EXPECT_EQ(l.mBaseOrder, -5);
    EXPECT_EQ(l.mDrawMode, 1);
    // Tags are stored in upper case, so code that compares them directly must use upper case too.
    EXPECT_EQ(l.mRequiredTags, (std::vector<std::wstring>{L"BOLD", L"BIG"}));
    EXPECT_EQ(l.mExcludedTags, (std::vector<std::wstring>{L"SMALL"}));
}

TEST_F(FontDataTest, WildColourValuesStayInRange) {
    Load("CreateLayer Main; LayerSetColorMult Main (99999999999, -99999999999, 0, 1);");
    EXPECT_TRUE(data.mLoaded);
    // Both products lie far outside the int range, where a plain conversion from double is
    // undefined, so they are held at its ends. The smallest int is written as a subtraction
    // because 2147483648 does not fit an int literal.
    EXPECT_EQ(Layer(L"MAIN").mColorMult[0], 2147483647);
    EXPECT_EQ(Layer(L"MAIN").mColorMult[1], -2147483647 - 1);
}

TEST_F(FontDataTest, HorizontalSpanRectangles) {
    Load("CreateHorzSpanRectList Row (10, 20, 0, 30) (5, 7);");
    ASSERT_NE(data.Dereference(L"row"), nullptr);
    // The widths are laid side by side from the starting x: the first begins at 10 and the second
    // at 10 + 5 = 15. The third value of the rectangle is replaced by the width; y and height are
    // kept.
    EXPECT_EQ(Lark::DescParserW::ElementToText(*data.Dereference(L"row")),
              L"((10, 20, 5, 30), (15, 20, 7, 30))");
}

TEST_F(FontDataTest, DefinesReplaceAndResolve) {
    // Alias takes the value Name has at that moment, 'glyphs.png', and keeps it when Name is
    // replaced. If it were looked up on use, the layer would ask for 'other.png', which the host
    // does not have, and the load would fail.
    Load(
        "Define Name 'glyphs.png'; Define Alias Name; Define Name 'other.png';\n"
        "Define Chars ('a', \"b\"); Define Rects ((0, 0, 4, 8), (4, 0, 4, 8));\n"
        "CreateLayer Main; LayerSetImage Main Alias; LayerSetImageMap Main Chars Rects;\n"
        "LayerSetCharWidths Main Chars (5, 6);");
    EXPECT_TRUE(data.mLoaded) << (messages.empty() ? L"" : messages[0]);
    EXPECT_EQ(Lark::DescParserW::ElementToText(*data.Dereference(L"NAME")), L"'other.png'");
    const FontLayer& l = Layer(L"MAIN");
    ASSERT_NE(l.FindChar(L'b'), nullptr);
    // The second character takes the second rectangle, (4, 0, 4, 8), and the second width.
    EXPECT_EQ(l.FindChar(L'b')->mImageX, 4);
    EXPECT_EQ(l.FindChar(L'b')->mWidth, 6);
    EXPECT_EQ(l.mDefaultHeight, 8);
}

TEST_F(FontDataTest, CharacterListsSetWhatTheyCanAndCreatePages) {
    // The bad middle item is reported, but the loop goes on, so the characters on both sides of it
    // get their widths. A failed command can thus leave a layer partly changed.
    Load("CreateLayer Main; LayerSetCharWidths Main ('a', 'bb', 'c') (1, 2, 3);");
    EXPECT_EQ(messages, std::vector<std::wstring>{L"Invalid Paramater Type"});
    const FontLayer& l = Layer(L"MAIN");
    EXPECT_EQ(l.FindChar(L'a')->mWidth, 1);
    EXPECT_EQ(l.FindChar(L'c')->mWidth, 3);
    EXPECT_EQ(l.FindChar(L'\x0416'), nullptr);  // page 4 never made

    FontData other;
    font_test::FakeHost h;
    // Here the lists differ in length, which is checked before anything is set. The lookup returns
    // null because not even the page for these characters was made.
    other.Load(&h, folder.write("b.txt", "CreateLayer M; LayerSetCharWidths M ('a', 'b', 'c') (1, 2);"));
    EXPECT_EQ(other.mLayerNames.at(L"M")->FindChar(L'a'), nullptr);  // a mismatch sets nothing
}

TEST_F(FontDataTest, ImageMapSetsRectanglesAndDefaultHeight) {
    Load(
        "CreateLayer Main; LayerSetImage Main 'glyphs.png';\n"
        "LayerSetCharOffsets Main ('a') ((1, 5));\n"
        "LayerSetImageMap Main ('a', 'b', '\xD6') ((0, 0, 10, 20), (10, 0, 10, 24), (20, 0, 4, 4));\n");
    EXPECT_TRUE(data.mLoaded) << (messages.empty() ? L"" : messages[0]);
    const FontLayer& l = Layer(L"MAIN");
    EXPECT_EQ(l.FindChar(L'b')->mImageHeight, 24);
    // The default height is the largest sum of rectangle height and vertical offset. Here a, with
    // 20 + 5 = 25, beats b, whose rectangle is taller but has no offset: 24.
    EXPECT_EQ(l.mDefaultHeight, 25);       // a: 20 + offset 5
    EXPECT_NE(l.FindChar(0xD6), nullptr);  // 8-bit file: byte D6 is page 0
}

TEST_F(FontDataTest, Kerning) {
    Load(
        "CreateLayer Main; LayerSetCharWidths Main ('A', 'V') (10, 10);\n"
        "LayerSetKerningPairs Main ('AV', 'VA') (200, -3);\n");
    EXPECT_TRUE(data.mLoaded) << (messages.empty() ? L"" : messages[0]);
    // Kerning is stored on the first character under the second, as a signed 8-bit value: 200
    // wraps to 200 - 256 = -56, while -3 fits and stays.
    EXPECT_EQ(Layer(L"MAIN").FindChar(L'A')->mKerning.at(L'V'), -56);
    EXPECT_EQ(Layer(L"MAIN").FindChar(L'V')->mKerning.at(L'A'), -3);
}

TEST_F(FontDataTest, KerningStopsAtTheFirstCharacterWithoutAPage) {
    std::string bytes = "\xFF\xFE";
    // The A is written as \x41 because a plain A right after \x0416 would be read as one more
    // hexadecimal digit.
    for (wchar_t c : std::wstring(L"CreateLayer M; LayerSetCharWidths M ('A') (1); LayerSetKerningPairs M "
                                  L"('\x0416\x41', 'AV') (5, 6);"))
        bytes += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    Load(bytes);
    EXPECT_TRUE(data.mLoaded);
    // The first pair starts with a character whose page does not exist, and that ends the command
    // quietly. The pair AV is not stored even though A has a page, so the order of the pairs
    // matters.
    EXPECT_TRUE(Layer(L"M").FindChar(L'A')->mKerning.empty());
}

TEST_F(FontDataTest, LayersNamingOneFileShareOneImage) {
    // Both spellings lead to the same file, so the path must be normalised before it is compared
    // with the images already loaded. A layer copied from another takes over its image without a
    // new load.
    Load(
        "CreateLayer A; LayerSetImage A '../shared.png';\n"
        "CreateLayer B; LayerSetImage B './../shared.png';\n"
        "CreateLayerFrom C A;\n");
    EXPECT_TRUE(data.mLoaded) << (messages.empty() ? L"" : messages[0]);
    EXPECT_EQ(host.loads.size(), 1u);
    EXPECT_EQ(host.loads.begin()->second, 1);
    EXPECT_EQ(Layer(L"A").mImage, Layer(L"B").mImage);
    EXPECT_EQ(Layer(L"C").mImage, Layer(L"A").mImage);
}

TEST_F(FontDataTest, CopiedLayersOwnTheirPages) {
    Load(
        "CreateLayer A; LayerSetCharWidths A ('x') (3); LayerSetKerningPairs A ('xy') (2); CreateLayerFrom B "
        "A;"
        "LayerSetCharWidths B ('x') (9);");
    // The copy starts with the widths and kerning of its source but has pages of its own: setting
    // 9 on B leaves 3 on A, and B still has the kerning it was copied with.
    EXPECT_EQ(Layer(L"A").FindChar(L'x')->mWidth, 3);
    EXPECT_EQ(Layer(L"B").FindChar(L'x')->mWidth, 9);
    EXPECT_EQ(Layer(L"B").FindChar(L'x')->mKerning.at(L'y'), 2);
}

TEST_F(FontDataTest, SecondLoadChangesNothing) {
    Load("CreateLayer A;");
    EXPECT_TRUE(data.mLoaded);
    // False means that the second call was turned away before it changed the layers or the source
    // path.
    EXPECT_FALSE(data.Load(&host, folder.write("other.txt", "CreateLayer B;")));
    EXPECT_EQ(data.mLayers.size(), 1u);
    EXPECT_EQ(data.mSourcePath, path);
}

TEST_F(FontDataTest, LayerCountIsBounded) {
    std::string text;
    // The loop runs one past the limit. The layer too many is refused and fails the font, while
    // those before it stay.
    for (int i = 0; i <= FontData::kMaxLayers; ++i)
        text += "CreateLayer L" + std::to_string(i) + ";";
    Load(text);
    EXPECT_FALSE(data.mLoaded);
    EXPECT_EQ(data.mLayers.size(), static_cast<std::size_t>(FontData::kMaxLayers));
    EXPECT_EQ(messages, std::vector<std::wstring>{L"Too Many Layers"});
}

TEST_F(FontDataTest, WithoutHostNothingIsShownAndImagesFail) {
    FontData bare;
    // With no host there is nobody to load an image or show a report, so the image command fails.
    // The report is still kept in the font data, where the caller can read it.
    bare.Load(nullptr, folder.write("bare.txt", "CreateLayer A; LayerSetImage A 'x.png';"));
    EXPECT_FALSE(bare.mLoaded);
    EXPECT_EQ(bare.mError, L"Failed to Load Image");
    EXPECT_EQ(bare.mReports.size(), 1u);
}

}  // namespace
