/*
 * Runs the resource manager against small pictures, fonts and XML descriptions written into the
 * test's temporary folder, and compares records, loaded objects and error texts with fixed values.
 * A description is first parsed into records, then its groups are loaded, either in one call or
 * step by step through a loading manager, and the loaded objects are asked for by id. Sounds go to
 * the fake host of the fixture, which notes ids, volumes and releases. Error texts and group
 * reference counts stay in a manager between calls, so the order of the calls within a test
 * matters and some tests take a fresh manager.
 */
#include "engine/resources/ResourceManager.h"

#include <fstream>

#include <gtest/gtest.h>

#include "base/foundation/exception.h"
#include "engine/font/ImageFont.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/resources/LoadingManager.h"
#include "resource_fixture.h"

namespace {

using Lark::ResourceManager;
using resources_test::ResourceTest;

// The manager under test is built after the base fixture, so the loaders and the shared registry
// are in place before it exists. It is destroyed before the base destructor takes the shared
// registry away again.
class ResourceManagerTest : public ResourceTest {
protected:
    // Writes a description whose "ROOT/" stands for the test folder.
    std::string description(const std::string& name, std::string text) {
        // Just the four letters are replaced, so "ROOT/a.png" keeps its slash. The search starts
        // over from the front after each replacement, so the loop ends only if the folder's own
        // path does not contain "ROOT".
        for (std::size_t at = text.find("ROOT"); at != std::string::npos; at = text.find("ROOT"))
            text.replace(at, 4, folder_.root());
        // The file is written under the given name, so a second call with the same name within a
        // test replaces the earlier description.
        folder_.file(name, text);
        return path(name);
    }
    std::string manifest(const std::string& body) {
        return description("resources.xml",
                           "<?xml version=\"1.0\"?>\n<ResourceManifest>\n" + body + "</ResourceManifest>\n");
    }

    // Keeps a pointer to the fake sound host. That host is a member of the base class, so it is
    // built earlier and destroyed later than the manager.
    ResourceManager manager_{&sounds_};
};

// The sample description: a "Common" group of every kind of resource.
TEST_F(ResourceManagerTest, SampleCommonGroupLoadsStepByStep) {
    // The sizes and colours are chosen for the checks below: the alpha picture has the size of its
    // colour picture and carries 0x77 in blue, and the animation strip of 16 x 4 divides into four
    // cels of 4 x 4.
    png("images/button.png", 4, 4, 0xFF112233u);
    png("images/back.png", 8, 4, 0xFF445566u);
    png("images/back_alpha.png", 8, 4, 0xFF000077u);
    png("images/anim.png", 16, 4, 0xFF888888u);
    folder_.file("fonts/main.txt", "CreateLayer Main; LayerSetAscent Main 12; LayerSetPointSize Main 10;\n");
    const std::string file = manifest(
        "  <Resources id=\"Common\">\n"
        "    <SetDefaults path=\"ROOT\"/>\n"
        "    <Image path=\"images/button.png\"/>\n"
        "    <Image id=\"BACK\" path=\"images/back.png\" alphaimage=\"images/back_alpha.png\"/>\n"
        "    <Image id=\"ANIM\" path=\"images/anim.png\" rows=\"1\" cols=\"4\" anim=\"PingPong\" "
        "framedelay=\"5\"/>\n"
        "    <Sound id=\"CLICK\" path=\"sounds/click.ogg\" volume=\"0.5\" pan=\"-10\"/>\n"
        "    <Font id=\"MAIN\" path=\"fonts/main.txt\" tags=\"bold, shadow\"/>\n"
        "    <Font id=\"REF\" path=\"!ref:MAIN\"/>\n"
        "    <Image id=\"PROGRAM\" path=\"!program\"/>\n"
        "  </Resources>\n");
    ASSERT_TRUE(manager_.ParseResourcesFile(file)) << manager_.GetErrorText();
    // The description declares seven resources: four images, one sound and two fonts. The empty
    // group name counts all seven, while the count for the named group is one lower.
    EXPECT_EQ(manager_.CountGroupResources("Common"), 6);
    EXPECT_EQ(manager_.CountGroupResources(""), 7);

    ostra::lark::EngineGroupLoader loader(manager_);
    int finished = 0;
    ostra::lark::LoadingManager loading(
        &loader, "Common", [&] { ++finished; }, 10);
    EXPECT_FLOAT_EQ(loading.progress(), 1.0f);  // nothing begun: nothing to wait for
    loading.start();
    EXPECT_FLOAT_EQ(loading.progress(), 0.0f);
    std::vector<float> seen;
    // The limit of 20 frames makes a loader that does not finish fail at the check of the counter
    // below instead of hanging the test.
    for (int frame = 0; frame < 20 && finished == 0; ++frame) {
        loading.update(10);  // one resource per frame: the step reaches the tick at once
        seen.push_back(loading.progress());
    }
    EXPECT_EQ(finished, 1);
    // With one resource per frame, the six counted resources need at least six updates. Fewer
    // would mean that several were loaded within one frame.
    ASSERT_GE(seen.size(), 6u);
    // A progress bar must not run backwards, so each value is compared with the one before it.
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i], seen[i - 1]);
    EXPECT_FLOAT_EQ(seen.back(), 1.0f);
    loading.update(10);
    EXPECT_EQ(finished, 1);  // the callback runs once
    EXPECT_TRUE(manager_.GroupIsLoaded("Common"));

    // The element gave no id, so the file name without folder and extension serves:
    // "images/button.png" becomes "button".
    const auto button = manager_.GetImageOrThrow("button");
    EXPECT_EQ(button->mWidth, 4);
    // The cast gives null for another kind of image, which the next check catches before the
    // pixels are read. The raw pointer is used while the group is still loaded.
    auto* back = dynamic_cast<Lark::MemoryImage*>(manager_.GetImageOrThrow("BACK").get());
    ASSERT_TRUE(back);
    // The colour 445566 comes from back.png, and the alpha 0x77 from the blue channel of
    // back_alpha.png, whose pixels are 0xFF000077. The picture's own alpha of 0xFF is replaced.
    EXPECT_EQ(back->GetBits()[0], 0x77445566u);
    const auto anim = manager_.GetImageOrThrow("ANIM");
    ASSERT_TRUE(anim->mAnimInfo);
    // Ping-pong over four cels runs forward through 0 to 3 and back through 2 and 1. Neither end
    // is shown twice in a row when the cycle repeats.
    EXPECT_EQ(anim->mAnimInfo->mFrameMap, (std::vector<int>{0, 1, 2, 3, 2, 1}));
    // Six entries of the frame map at a delay of 5 each give 30.
    EXPECT_EQ(anim->mAnimInfo->mTotalTime, 30);
    EXPECT_EQ(anim->mNumCols, 4);
    // The id is the one the fake host handed out, so it is also the key under which the host noted
    // volume and pan.
    const int click = manager_.GetSoundOrThrow("CLICK");
    EXPECT_EQ(sounds_.volumes[click], 0.5);
    EXPECT_EQ(sounds_.pans[click], -10);
    const auto main_font = manager_.GetFontOrThrow("MAIN");
    // A path of the form "!ref:MAIN" gives the font object already loaded for MAIN, not a second
    // one.
    EXPECT_EQ(manager_.GetFontOrThrow("REF"), main_font);
    // The tag was written as "shadow" after a comma and a blank. It is found under capitals, so
    // neither the blank nor the case may matter.
    EXPECT_TRUE(static_cast<Lark::ImageFont&>(*main_font).HasTag("SHADOW"));
    // A "!program" entry has a record but no file to load, so asking for its image throws even
    // though the group counts as loaded.
    EXPECT_THROW(manager_.GetImageOrThrow("PROGRAM"), Lark::ResourceManagerException);

    manager_.ReleaseGroup("Common");
    EXPECT_FALSE(manager_.FindImage("button"));
    // The list holds exactly one entry: the sound id is given back once, and no other id is
    // released.
    EXPECT_EQ(sounds_.released, std::vector<int>{click});
}

// Each case parses one faulty description and compares the whole message, so wording, line number
// and file name are all fixed by this table.
TEST_F(ResourceManagerTest, DescriptionErrorsNameLineAndFile) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;  // the file name is appended to it
    };
    const std::string head = "<ResourceManifest>\n<Resources id=\"G\">\n";
    // In the case "defined twice" both paths shorten to the id "a", as the folder "x/" is not part
    // of it, and the second element is the one reported. "No start element" has no text before its
    // line number, hence the error that begins with a blank. The numeric cases quote the attribute
    // as written, together with the allowed range: for "cols" the upper bound is 16384, so 16385
    // is the first value refused.
    const Case cases[] = {
        {"other root", "<Other/>\n", "Expecting ResourceManifest tag on Line 1"},
        {"no start element", "<?xml version=\"1.0\"?>\n", " on Line 2"},
        {"no id", "<ResourceManifest>\n<Resources>\n", "No id specified. on Line 2"},
        {"unknown section", "<ResourceManifest>\n<Bogus/>\n", "Invalid Section 'Bogus' on Line 2"},
        {"text in manifest", "<ResourceManifest>\nhello<Resources id=\"G\"/>",
         "Element Not Expected 'hello' on Line 2"},
        {"unknown element", head + "<Picture path=\"a.png\"/>", "Invalid Section 'Picture' on Line 3"},
        {"not closed at once", head + "<Image path=\"a.png\"><Image path=\"b.png\"/></Image>",
         "Unexpected element found. on Line 3"},
        {"no path", head + "<Image id=\"A\"/>", "No path specified. on Line 3"},
        {"defined twice", head + "<Image path=\"a.png\"/>\n<Image path=\"x/a.png\"/>",
         "Resource already defined. on Line 4"},
        {"bad animation", head + "<Image path=\"a.png\" anim=\"spin\"/>",
         "Invalid animation type. on Line 3"},
        {"system font without size", head + "<Font path=\"!sys:Arial\"/>",
         "SysFont needs point size on Line 3"},
        {"system font of size 0", head + "<Font path=\"!sys:Arial\" size=\"0\"/>",
         "SysFont needs point size on Line 3"},
        {"overlong UTF-8", "\xEF\xBB\xBF<ResourceManifest>\n\xC0\x80<Resources id=\"G\"/>",
         "Illegal Character on Line 2"},
        {"frame delay beyond int", head + "<Image path=\"a.png\" anim=\"loop\" framedelay=\"99999999999\"/>",
         "Number out of range in attribute 'framedelay': \"99999999999\" (allowed -2147483648 to 2147483647) "
         "on "
         "Line 3"},
        {"more cel columns than a picture has pixels", head + "<Image path=\"a.png\" cols=\"16385\"/>",
         "Number out of range in attribute 'cols': \"16385\" (allowed -2147483648 to 16384) on Line 3"},
        {"a frame map entry beyond int",
         head + "<Image path=\"a.png\" anim=\"once\" framemap=\"0, -3000000000\"/>",
         "Number out of range in attribute 'framemap': \"0, -3000000000\" (allowed -2147483648 to "
         "2147483647) on "
         "Line 3"},
        {"alpha colour beyond 32 bits", head + "<Image path=\"a.png\" alphacolor=\"1FFFFFFFF\"/>",
         "Number out of range in attribute 'alphacolor': \"1FFFFFFFF\" (allowed 0 to FFFFFFFF) on Line 3"},
        {"pan beyond int", head + "<Sound path=\"a\" pan=\"3000000000\"/>",
         "Number out of range in attribute 'pan': \"3000000000\" (allowed -2147483648 to 2147483647) on Line "
         "3"},
        {"volume beyond double", head + "<Sound path=\"a\" volume=\"1e999\"/>",
         "Number out of range in attribute 'volume': \"1e999\" (allowed numbers of the double range) on Line "
         "3"},
        {"font size beyond int", head + "<Font path=\"!sys:Arial\" size=\"99999999999\"/>",
         "Number out of range in attribute 'size': \"99999999999\" (allowed -2147483648 to 2147483647) on "
         "Line 3"},
    };
    // A fresh manager for each case keeps the error text and the defaults of one description out
    // of the next. The file name is the same throughout, as each case overwrites it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResourceManager manager;
        const std::string file = description("bad.xml", c.text);
        EXPECT_FALSE(manager.ParseResourcesFile(file));
        EXPECT_EQ(manager.GetErrorText(), c.error + " in File '" + file + "'");
    }
    ResourceManager manager;
    // A file that is not there has a message of its own, without line number or the "in File"
    // ending.
    EXPECT_FALSE(manager.ParseResourcesFile(path("none.xml")));
    EXPECT_EQ(manager.GetErrorText(), "Resource file not found: " + path("none.xml"));
}

// Elements are read in order and take the defaults in force at that point, so moving a SetDefaults
// line changes the ids and paths of what follows it.
TEST_F(ResourceManagerTest, PathsIdsAndDefaults) {
    const std::string file = description("r.xml",
                                         "<ResourceManifest><Resources id=\"A\">\n"
                                         "<SetDefaults path=\"gfx\\\"/>\n"
                                         "<Image path=\"images/Button.png\"/>\n"
                                         "<Image id=\"x\" path=\"a.b/c\"/>\n"
                                         "<SetDefaults idprefix=\"IMG_/\"/>\n"
                                         "<Image path=\"images\\Other.tga\" unknown=\"kept\"/>\n"
                                         "<SetDefaults path=\"\"/>\n"
                                         "<Sound path=\"!program\"/>\n"
                                         "<Font path=\"f.txt\"/>\n"
                                         "</Resources></ResourceManifest>");
    ASSERT_TRUE(manager_.ParseResourcesFile(file)) << manager_.GetErrorText();
    ASSERT_TRUE(manager_.GetImageRes("Button"));
    // The default "gfx\" is stored with a forward slash and joined with the path without doubling
    // the slash.
    EXPECT_EQ(manager_.GetImageRes("Button")->mPath, "gfx/images/Button.png");
    // The explicit id is used as written. The element stands before the line that sets the prefix,
    // so it has none.
    EXPECT_EQ(manager_.GetImageRes("x")->mPath, "gfx/a.b/c");
    // The prefix was given as "IMG_/" and loses its trailing slash. The name part shows that a
    // backslash in the path also separates folders.
    const auto* other = manager_.GetImageRes("IMG_Other");
    ASSERT_TRUE(other);
    // An attribute the parser does not know is no error: it stays readable in the record's
    // attribute map.
    EXPECT_EQ(other->mXMLAttributes.at(L"unknown"), L"kept");
    // A program sound without an id is named after the path itself, "!program", behind the prefix.
    ASSERT_TRUE(manager_.GetSoundRes("IMG_!program"));
    EXPECT_TRUE(manager_.GetSoundRes("IMG_!program")->mFromProgram);
    // An empty default path turns into "/", so a path joined to it starts at the root: "f.txt"
    // becomes "/f.txt".
    EXPECT_EQ(manager_.GetFontRes("IMG_f")->mPath, "/f.txt");
    // The settings stay for later files read by the same manager.
    EXPECT_EQ(manager_.GetDefaultPath(), "/");
    // The second SetDefaults named just a path, which left the prefix unchanged.
    EXPECT_EQ(manager_.GetIdPrefix(), "IMG_");
}

// Loading and the loaded state treat "Game", "game" and "GAME" as one group, whereas counting and
// freeing resources compare the name exactly. The steps build on each other's reference counts.
TEST_F(ResourceManagerTest, GroupNamesAndReferences) {
    png("a.png", 2, 2, 0xFF000001u);
    png("b.png", 2, 2, 0xFF000002u);
    const std::string file =
        description("r.xml",
                    "<ResourceManifest><Resources id=\"Game\"><SetDefaults path=\"ROOT\"/>"
                    "<Image path=\"a.png\"/></Resources>"
                    "<Resources id=\"game\"><Image path=\"b.png\"/></Resources>"
                    "</ResourceManifest>");
    ASSERT_TRUE(manager_.ParseResourcesFile(file));
    // One list for both spellings; records keep their group name as written.
    ASSERT_TRUE(manager_.LoadGroup("GAME"));
    // Both pictures are there after one call with a third spelling, although they were declared in
    // two separate sections.
    EXPECT_TRUE(manager_.FindImage("a") && manager_.FindImage("b"));
    EXPECT_TRUE(manager_.GroupIsLoaded("game"));
    // Counting goes by the spelling in the record: no record says "GAME", and one says "Game".
    EXPECT_EQ(manager_.CountGroupResources("GAME"), 0);
    EXPECT_EQ(manager_.CountGroupResources("Game"), 1);
    manager_.ReleaseGroup("GAME");
    EXPECT_TRUE(manager_.FindImage("a"));  // compared exactly: nothing freed

    // Loading a loaded group adds a reference; the second release frees.
    ASSERT_TRUE(manager_.LoadGroup("Game"));
    ASSERT_TRUE(manager_.LoadGroup("Game"));
    // The count is 2 and not 3, because the release of "GAME" above took back the reference of the
    // first load even though it freed no picture.
    EXPECT_EQ(manager_.GroupReferenceCount("Game"), 2);
    manager_.ReleaseGroup("Game");
    EXPECT_TRUE(manager_.FindImage("a"));
    manager_.ReleaseGroup("Game");
    EXPECT_FALSE(manager_.FindImage("a"));
    // The picture b belongs to the records spelled "game", which the releases of "Game" do not
    // touch.
    EXPECT_TRUE(manager_.FindImage("b"));
    // A group never loaded frees at once.
    manager_.ReleaseGroup("game");
    EXPECT_FALSE(manager_.FindImage("b"));
}

// A descriptor that is missing or does not read (cut short) leaves its font out, and the group
// loads the rest: what asks for the font names the file.
TEST_F(ResourceManagerTest, FontsShareByFileAndMissingOrUnreadableOnesStayEmpty) {
    folder_.file("fonts/Main.txt", "CreateLayer Main; LayerSetAscent Main 12;\n");
    // The list of widths breaks off before its closing bracket, so the descriptor exists but
    // cannot be read.
    folder_.file("fonts/cut.txt", "CreateLayer Main; LayerSetCharWidths Main (\"a\", \"b\"");
    const std::string file = description("r.xml",
                                         "<ResourceManifest><Resources id=\"F\"><SetDefaults path=\"ROOT\"/>"
                                         "<Font id=\"CUT\" path=\"fonts/cut.txt\"/>"
                                         "<Font id=\"A\" path=\"fonts/Main.txt\" tags=\"one\"/>"
                                         "<Font id=\"B\" path=\"FONTS\\main.txt\" tags=\"two\tthree\"/>"
                                         "<Font id=\"GONE\" path=\"fonts/none.txt\"/>"
                                         "<Font id=\"IMG\" path=\"fonts/Main.txt\" image=\"x.png\"/>"
                                         "</Resources></ResourceManifest>");
    ASSERT_TRUE(manager_.ParseResourcesFile(file));
    // The load must succeed although two descriptors fail, since the fonts behind A and B are
    // checked next.
    ASSERT_TRUE(manager_.LoadGroup("F")) << manager_.GetErrorText();
    for (const char* id : {"CUT", "GONE"})
        EXPECT_FALSE(manager_.FindFont(id)) << id;
    // The path can still be asked for when the font is absent, which lets a message name the file.
    EXPECT_EQ(manager_.FontPath("CUT"), path("fonts/cut.txt"));
    const auto a = manager_.GetFontOrThrow("A");
    // B writes the same file with other case and a backslash. Both spellings must lead to one
    // shared font object.
    EXPECT_EQ(manager_.GetFontOrThrow("B"), a);
    auto& font = static_cast<Lark::ImageFont&>(*a);
    // As A and B share one font, the tags of both entries gather on it. The tab in "two\tthree"
    // separates two tags.
    EXPECT_TRUE(font.HasTag("ONE") && font.HasTag("TWO") && font.HasTag("THREE"));
    try {
        manager_.GetFontOrThrow("GONE");
        FAIL();
    } catch (const Lark::ResourceManagerException& e) {
        EXPECT_EQ(e.what(), "Font resource not found: GONE (no font from " + path("fonts/none.txt") + ")");
    }
    // This entry uses the descriptor that works for A but also names an image, x.png, which the
    // test does not create. It ends up without a font.
    EXPECT_FALSE(manager_.FindFont("IMG"));
}

// The file a picture that did not load stands for, as a notice or the log names it: the file
// that is there as it lies on disk, else the name with the extensions it is looked for under.
TEST_F(ResourceManagerTest, AFailedPictureIsNamedAsItLiesOnDisk) {
    // The file exists but holds no picture, so it can stand for a failed one.
    folder_.file("Gui/Items/lamp-mask.png", "cut");
    const struct {
        const char* path;
        std::string file;
        bool missing;
    } cases[] = {
        {"gui/items/lamp-mask", path("Gui/Items/lamp-mask.png"), false},
        {"GUI/ITEMS/LAMP-MASK.png", path("Gui/Items/lamp-mask.png"), false},
        {"gui/items/cup-mask", path("Gui/Items/cup-mask.{tga,jpg,gif,png,webp,wep,j2k,jp2}"), true},
    };
    // The first value is the file name to show, the second tells whether the file is missing. For
    // the lamp, case and extension of the request do not matter. For the cup, the folders still
    // take their spelling from the disk, and the list of extensions is added to the name.
    for (const auto& c : cases)
        EXPECT_EQ(Lark::FailedImageFile(path(c.path)), std::make_pair(c.file, c.missing)) << c.path;
}

// An error left over from parsing must not hide which id was asked for.
TEST_F(ResourceManagerTest, ThrowingGettersNameTheMissingIdAfterAnEarlierError) {
    const std::string file =
        description("r.xml", "<ResourceManifest><Resources id=\"G\"><Bogus/></Resources>");
    EXPECT_FALSE(manager_.ParseResourcesFile(file));
    // The plus sign turns each lambda into a plain function pointer. Without it the three would
    // have different types and could not form one list to loop over.
    for (auto get : {+[](ResourceManager& m) { m.GetImageOrThrow("pic"); },
                     +[](ResourceManager& m) { m.GetSoundOrThrow("pic"); },
                     +[](ResourceManager& m) { (void)m.GetFontOrThrow("pic"); }}) {
        try {
            get(manager_);
            FAIL();
        } catch (const Lark::ResourceManagerException& e) {
            EXPECT_NE(std::string(e.what()).find("resource not found: pic"), std::string::npos) << e.what();
        }
    }
    // The stored text still begins with the parse error: the getters put their message into the
    // exception and leave the manager's first error in place.
    EXPECT_EQ(manager_.GetErrorText().find("Invalid Section"), 0u);
}

TEST_F(ResourceManagerTest, EncodingsGiveTheSameCharacters) {
    const std::string text =
        "<ResourceManifest><Resources id=\"G\"><Image id=\"\xD0\x96\" "
        "path=\"a.png\"/></Resources></ResourceManifest>";
    // The same text in UTF-8 with its mark, UTF-16 little- and big-endian.
    std::u16string units;
    // A small conversion made for this text: the byte pair D0 96 becomes the one unit 0x0416, and
    // the second byte is skipped. Other bytes are copied one to one, so further characters beyond
    // ASCII in the text would come out wrong.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0xD0) {
            units.push_back(0x0416);
            ++i;
        } else {
            units.push_back(c);
        }
    }
    // Each string starts with its byte order mark. The unit 0x0416 then follows as 16 04 in the
    // little-endian text and as 04 16 in the big-endian one.
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    for (char16_t u : units) {
        le.push_back(static_cast<char>(u & 0xFF));
        le.push_back(static_cast<char>(u >> 8));
        be.push_back(static_cast<char>(u >> 8));
        be.push_back(static_cast<char>(u & 0xFF));
    }
    std::string ids[3];
    const std::string files[3] = {"\xEF\xBB\xBF" + text, le, be};
    for (int i = 0; i < 3; ++i) {
        ResourceManager manager;
        ASSERT_TRUE(manager.ParseResourcesFile(description("e.xml", files[i]))) << manager.GetErrorText();
        ASSERT_EQ(manager.CountGroupResources(""), 1);
        // The id may come out as the single byte C6, which is this letter in Windows-1251, or as
        // its two UTF-8 bytes. Either is accepted, as long as the three files agree.
        for (const char* candidate : {"\xC6", "\xD0\x96"})
            if (manager.GetImageRes(candidate))
                ids[i] = candidate;
    }
    // Without this check three ids that were not found would be equal as empty strings and the
    // test would pass.
    EXPECT_FALSE(ids[0].empty());
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_EQ(ids[1], ids[2]);
}

TEST_F(ResourceManagerTest, FileEndingInsideAGroupKeepsWhatItDefined) {
    const std::string file =
        description("r.xml", "<ResourceManifest><Resources id=\"G\"><Image path=\"a.png\"/>");
    // The result is left unchecked here: what counts is that the picture read before the end of
    // the file has its record.
    manager_.ParseResourcesFile(file);
    EXPECT_TRUE(manager_.GetImageRes("a"));
}

TEST_F(ResourceManagerTest, AlphaFilesOfTheDescription) {
    // The four pixels carry 0x10, 0x20, 0x30 and 0x40 in blue, so each position in a cel can be
    // told by its alpha.
    image_files::Pixels grid(2 * 2);
    for (int i = 0; i < 4; ++i)
        grid[i] = 0xFF000000u | static_cast<std::uint32_t>(0x10 * (i + 1));
    png("cels.png", 4, 2, 0xFFABCDEFu);
    png("grid.png", 2, 2, grid);
    png("wrong_grid.png", 3, 2, 0xFF000000u);
    png("pic.png", 2, 2, 0xFF010203u);
    png("wrong_alpha.png", 5, 5, 0xFF000000u);
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the picture is loaded.
    std::ofstream(path("damaged.png")) << "not a picture";
    // Each faulty picture has a group of its own, so one failure does not keep the others from
    // being reached.
    const std::string file =
        description("r.xml",
                    "<ResourceManifest><Resources id=\"G\"><SetDefaults path=\"ROOT\"/>"
                    "<Image path=\"cels.png\" cols=\"2\" alphagrid=\"grid.png\"/>"
                    "</Resources><Resources id=\"W\">"
                    "<Image id=\"bad_grid\" path=\"cels.png\" cols=\"2\" alphagrid=\"wrong_grid.png\"/>"
                    "</Resources><Resources id=\"X\">"
                    "<Image id=\"bad_alpha\" path=\"pic.png\" alphaimage=\"wrong_alpha.png\"/>"
                    "</Resources><Resources id=\"Y\">"
                    "<Image id=\"none\" path=\"missing.png\"/>"
                    "</Resources><Resources id=\"Z\">"
                    "<Image id=\"damaged\" path=\"damaged.png\"/>"
                    "</Resources></ResourceManifest>");
    ASSERT_TRUE(manager_.ParseResourcesFile(file));
    ASSERT_TRUE(manager_.LoadGroup("G")) << manager_.GetErrorText();
    auto* cels = dynamic_cast<Lark::MemoryImage*>(manager_.GetImageOrThrow("cels").get());
    const std::uint32_t* bits = cels->GetBits();
    // Each cel of 2 x 2 gets the grid's blue values as alpha.
    EXPECT_EQ(bits[0] >> 24, 0x10u);
    EXPECT_EQ(bits[1] >> 24, 0x20u);
    EXPECT_EQ(bits[2] >> 24, 0x10u);
    // A row is four pixels wide, so index 4 + 3 is the last pixel of the second row. That is the
    // lower right corner of the second cel and takes the last grid value, 0x40.
    EXPECT_EQ(bits[4 + 3] >> 24, 0x40u);

    // The grid image is shared now: its alpha is not applied again, so no error for W.
    manager_.ReleaseGroup("G");
    // A failure about a picture records its file: missing, or there and not loading.
    struct Case {
        const char* group;
        std::string error;
        std::string file;
        bool missing;
    };
    // The size mismatch concerns two files that both loaded, so no single file is recorded for it.
    // The other two differ in the flag: the one file is absent, the other is there but holds no
    // picture.
    const Case cases[] = {
        {"X", "AlphaImage size mismatch between " + path("pic.png") + " and " + path("wrong_alpha.png"), "",
         false},
        {"Y", "Failed to load image: " + path("missing.png"), path("missing.png"), true},
        {"Z", "Failed to load image: " + path("damaged.png"), path("damaged.png"), false},
    };
    // The cases share one manager, so each failed load must replace the text, file and flag of the
    // case before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        EXPECT_FALSE(manager_.LoadGroup(c.group));
        EXPECT_EQ(manager_.GetErrorText(), c.error);
        EXPECT_EQ(manager_.GetErrorFile(), c.file);
        EXPECT_EQ(manager_.ErrorFileMissing(), c.missing);
    }
    // This manager has not loaded G, so the grid of W is examined: at 3 x 2 it does not fit a cel
    // of 2 x 2, and the group fails.
    ResourceManager fresh;
    ASSERT_TRUE(fresh.ParseResourcesFile(file));
    EXPECT_FALSE(fresh.LoadGroup("W"));
}

// A sound that does not load is left out and the group loads without it: the game plays on
// without the sound.
TEST_F(ResourceManagerTest, SoundFailures) {
    const std::string file =
        description("r.xml",
                    "<ResourceManifest><Resources id=\"G\">"
                    "<Sound id=\"A\" path=\"a.ogg\"/><Sound id=\"B\" path=\"broken.ogg\"/>"
                    "</Resources><Resources id=\"H\"><Sound id=\"C\" path=\"c.ogg\"/>"
                    "</Resources></ResourceManifest>");
    ASSERT_TRUE(manager_.ParseResourcesFile(file));
    EXPECT_TRUE(manager_.LoadGroup("G"));
    EXPECT_FALSE(manager_.HadError());
    // The fake host counts its ids up from 0, and A is the first sound to ask for one. B fails
    // because its path contains "broken".
    EXPECT_EQ(manager_.GetSoundOrThrow("A"), 0);
    EXPECT_THROW(manager_.GetSoundOrThrow("B"), Lark::ResourceManagerException);
    EXPECT_EQ(sounds_.volumes.count(0), 0u);  // no volume given: the base volume stays
    EXPECT_TRUE(manager_.GroupIsLoaded("G"));
    // With a limit of 0 the fake host answers -1. Running out of ids is an error of the whole
    // group, unlike a single file that does not load.
    sounds_.limit = 0;
    EXPECT_FALSE(manager_.LoadGroup("H"));
    EXPECT_EQ(manager_.GetErrorText(), "Out of free sound ids");
}

TEST_F(ResourceManagerTest, LoadingManagerOfAnEmptyGroupAndAFailure) {
    const std::string file = description("r.xml",
                                         "<ResourceManifest><Resources id=\"Bad\">"
                                         "<Image path=\"missing.png\"/></Resources></ResourceManifest>");
    ASSERT_TRUE(manager_.ParseResourcesFile(file));
    ostra::lark::EngineGroupLoader loader(manager_);
    // No group of this name is in the description, and the callback is null. Both must be
    // harmless.
    ostra::lark::LoadingManager empty(&loader, "Nothing", nullptr, 100);
    empty.start();
    // With nothing to load the progress is full right after the start, while the manager counts as
    // finished after an update.
    EXPECT_FLOAT_EQ(empty.progress(), 1.0f);
    empty.update(5);
    EXPECT_TRUE(empty.finished());
    empty.update(5);  // an empty callback is skipped

    ostra::lark::LoadingManager bad(&loader, "Bad", nullptr, 100);
    bad.start();
    bad.start();  // begins once
    // A second reference would keep the group loaded after its one matching release.
    EXPECT_EQ(manager_.GroupReferenceCount("Bad"), 1);
    // The failure leaves update() as an exception that carries the file and whether it is missing,
    // so a caller need not take the message apart.
    try {
        bad.update(5);
        FAIL();
    } catch (const ostra::DataFileError& e) {
        EXPECT_NE(std::string(e.what()).find("Failed to load image: missing.png"), std::string::npos);
        EXPECT_EQ(e.file(), "missing.png");
        EXPECT_TRUE(e.missing());
    }
}

}  // namespace
