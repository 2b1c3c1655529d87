// Skins: the flattened file, the typed readers that prefer properties and register what they
// read from the file, the image cache, and the rectangle holders over the two managers.
#include "framework/gui/skin.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "base/properties/properties.h"
#include "base/properties/property_manager.h"
#include "base/properties/property_manager_selecter.h"
#include "base/properties/value_updater.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/resources/ResourceManager.h"
#include "framework/a3d/animation_data.h"
#include "framework/a3d/animation_render.h"
#include "framework/gui/control.h"
#include "framework/gui/particles.h"
#include "framework/gui/spot_property_holder.h"
#include "framework/gui/spots.h"
#include "tests/support/temp_folder.h"

namespace {

using ostra::lark::ControlPropertyHolder;
using ostra::lark::LarkPropertyHolder;
using ostra::lark::Point;
using ostra::lark::RectanglePropertyHolder;
using ostra::lark::Size;
using ostra::lark::Skin;
using ostra::properties::PropertyManager;

// Each test starts with its own folder and two empty property managers, the common one and the
// language one. Which of the two a skin or holder writes to is what many of the tests check.
struct SkinTest : ::testing::Test {
    test_support::TempFolder folder{"varnwick-skin"};

    // The property files are named relative to the working directory, so the folder is entered
    // before the managers are registered.
    void SetUp() override {
        ASSERT_EQ(::chdir(folder.path("").c_str()), 0);
        ostra::lark::set_property_manager_selecter(boost::shared_ptr<ostra::lark::PropertyManagerSelecter>(
            new ostra::lark::PropertyManagerSelecter()));
        ostra::lark::property_manager_selecter()->register_property_manager(
            ostra::lark::kCommonPropertyManagerId, "properties.xml");
        ostra::lark::property_manager_selecter()->register_property_manager(
            ostra::lark::kLangPropertyManagerId, "properties_en.xml");
    }
    void TearDown() override {
        // The image source is global, and one test installs a function that refers to a local
        // vector of its own. Left in place, it would refer to a dead object in the next test.
        ostra::lark::set_skin_image_source({});
        ostra::lark::set_property_manager_selecter(nullptr);
        ASSERT_EQ(::chdir("/"), 0);
    }

    // A skin over the file with the text; the language skin unless `common`.
    std::unique_ptr<Skin> skin(const std::string& xml, bool common = false) {
        // Each call overwrites the same file. A skin made earlier keeps working, because it holds
        // the values it read when it was built; one test goes on using its first skin after making
        // a second.
        folder.write("skin.xml", xml);
        return std::make_unique<Skin>(common, folder.path("skin.xml"), nullptr);
    }
    // The text of the property in the manager, or "(none)".
    static std::string stored(PropertyManager* manager, const std::string& path, const std::string& name) {
        // Both lookups can give null, for an unknown path and for an unknown name. The marker
        // "(none)" keeps a missing property apart from one that was registered with an empty text.
        ostra::properties::Properties* properties = manager->find_properties(path);
        ostra::properties::Property* property = properties ? properties->own_property(name) : nullptr;
        return property ? property->value() : "(none)";
    }
    static PropertyManager* common() { return ostra::lark::common_property_manager(); }
    static PropertyManager* lang() { return ostra::lark::lang_property_manager(); }
    // The holder is only a means of writing and goes out of scope at once; the property stays in
    // the manager, where the tests find it afterwards.
    static void store(PropertyManager* manager, const std::string& path, const std::string& name,
                      const std::string& text) {
        ostra::properties::PropertyHolder holder(manager, path);
        holder.add_property(name, text);
    }
};

TEST_F(SkinTest, FileFlattensIntoAttributePaths) {
    const auto s = skin("<root version=\"3\"><shop position=\"10;20\"><title>Hi</title></shop></root>");
    ASSERT_EQ(s->attributes().size(), 3u);
    // The root's own attributes have a leading slash in their key, while deeper keys have none. An
    // element's text is stored under the element's path without "@", and the stored values are
    // wide strings.
    EXPECT_EQ(s->attributes().at("/root/@version"), L"3");
    EXPECT_EQ(s->attributes().at("root/shop/@position"), L"10;20");
    EXPECT_EQ(s->attributes().at("root/shop/title"), L"Hi");
    EXPECT_EQ(s->attribute("root/shop", "position", "x"), "10;20");
    EXPECT_EQ(s->attribute("root/shop", "missing", "x"), "x");

    // The later of two equal keys wins; a missing file leaves the skin empty.
    EXPECT_EQ(skin("<root><a b=\"1\"/><a b=\"2\"/></root>")->attribute("root/a", "b", ""), "2");
    // Nothing is thrown for a file that cannot be found; tests that need just an empty skin make
    // use of this.
    EXPECT_TRUE(Skin(false, folder.path("none.xml"), nullptr).attributes().empty());
}

TEST_F(SkinTest, PositionRegistersTheFileValueInTheSkinsManager) {
    for (const bool common_skin : {false, true}) {
        SCOPED_TRACE(common_skin);
        const auto s = skin("<root><shop position=\"10;20\"/></root>", common_skin);
        // A common skin registers in the common manager and a language skin in the language
        // manager; the other one must stay untouched.
        PropertyManager* own = common_skin ? common() : lang();
        PropertyManager* other = common_skin ? lang() : common();
        EXPECT_EQ(s->position("root/shop"), (Point{10, 20}));
        // What gets registered is the parsed pair written out again, hence the space after the
        // semicolon that the file does not have.
        EXPECT_EQ(stored(own, "root/shop", "position"), "10; 20");
        EXPECT_EQ(stored(other, "root/shop", "position"), "(none)");
        // The second read takes the property, so an edit wins over the file.
        own->find_properties("root/shop")->own_property("position")->set_value("1; 2");
        EXPECT_EQ(s->position("root/shop"), (Point{1, 2}));
        // The property must go before the next round, where this manager becomes the other one and
        // is expected to have nothing stored at this path.
        own->find_properties("root/shop")->remove_property("position");
    }
}

TEST_F(SkinTest, PairsAndColoursFromFileOrProperty) {
    struct Case {
        const char* xml;       // the attribute in the file, or null
        const char* property;  // a stored property, or null
        Point position;
        // The text the language manager holds after the read. An existing property keeps its text
        // as it was, "5;6;7", although only its first two numbers are used; three numbers in the
        // file, on the other hand, give 0; 0.
        const char* registered;
    };
    const Case cases[] = {
        {"10;20", nullptr, {10, 20}, "10; 20"}, {"10;20;30", nullptr, {0, 0}, "0; 0"},
        {"10 20", nullptr, {10, 20}, "10; 20"}, {"10;;20", nullptr, {0, 0}, "0; 0"},
        {nullptr, nullptr, {0, 0}, "0; 0"},     {"1;1", "5;6;7", {5, 6}, "5;6;7"},
    };
    int n = 0;
    // Every case has its own element, e0, e1 and so on, because a property registered by one case
    // would otherwise win over the next case's file.
    for (const Case& c : cases) {
        const std::string path = "root/e" + std::to_string(n++);
        SCOPED_TRACE(path);
        if (c.property)
            store(lang(), path, "position", c.property);
        const std::string xml = c.xml ? std::string(" position=\"") + c.xml + "\"" : "";
        // substr(5) drops "root/" and leaves the element's name. The extra attribute x keeps the
        // element from being bare in the case without a position.
        const auto s = skin("<root><" + path.substr(5) + xml + " x=\"1\"/></root>");
        EXPECT_EQ(s->position(path), c.position);
        EXPECT_EQ(stored(lang(), path, "position"), c.registered);
    }

    // Three numbers get an alpha of 255, a fourth is the alpha, and anything after it is ignored.
    // Fewer than three give opaque black. Values are not limited to 255, as the 300 shows.
    struct ColorCase {
        const char* xml;
        int red, green, blue, alpha;
    };
    const ColorCase colors[] = {
        {"255;0;0", 255, 0, 0, 255}, {"255;0;0;128", 255, 0, 0, 128}, {"255;0", 0, 0, 0, 255},
        {"1;2;3;4;5", 1, 2, 3, 4},   {"300;0;0", 300, 0, 0, 255},
    };
    for (const ColorCase& c : colors) {
        SCOPED_TRACE(c.xml);
        const auto s = skin(std::string("<root><c color=\"") + c.xml + "\"/></root>");
        const Lark::Color color = s->color("root/c");
        EXPECT_EQ(color.mRed, c.red);
        EXPECT_EQ(color.mGreen, c.green);
        EXPECT_EQ(color.mBlue, c.blue);
        EXPECT_EQ(color.mAlpha, c.alpha);
        // All colour cases share one path, so the registered property is removed; otherwise the
        // first colour would be read again in every later case.
        lang()->find_properties("root/c")->remove_property("color");
    }
}

TEST_F(SkinTest, TextNumberAndBoolReaders) {
    const auto s = skin(
        "<root><a yes=\"Yes\" up=\"TRUE\" f=\"1.5\" bad=\"1.5x\" neg=\"-2.7\" "
        "path=\"images/%id%.png\"/></root>");
    // The default counts only when the attribute is absent. "Yes" is present but is not the word
    // true, so it reads as false despite the default of true; "TRUE" shows that case does not
    // matter.
    EXPECT_FALSE(s->boolean("root/a", "yes", true));
    EXPECT_TRUE(s->boolean("root/a", "up", false));
    EXPECT_TRUE(s->boolean("root/a", "absent", true));
    // A default that was used is registered like a value from the file, so it can be found and
    // edited afterwards.
    EXPECT_EQ(stored(lang(), "root/a", "absent"), "true");

    // Text with trailing characters, "1.5x", is not a number and gives the default. Whole numbers
    // are cut towards zero, so -2.7 becomes -2 and not -3.
    EXPECT_FLOAT_EQ(s->float_variator("root/a", "f"), 1.5f);
    EXPECT_FLOAT_EQ(s->float_variator_or("root/a", "bad", 2.0f), 2.0f);
    EXPECT_EQ(s->int_variator("root/a", "neg"), -2);
    // Numbers past the int range and NaN are errors of the file, named with the attribute.
    const auto big = skin("<root><n a=\"3e9\" b=\"-3e9\" c=\"nan\" d=\"2147483520\"/></root>");
    // The default of 0 does not help here: these values can be read as numbers but do not fit an
    // int, and that is reported instead of being replaced.
    for (const char* name : {"a", "b", "c"}) {
        SCOPED_TRACE(name);
        try {
            big->int_variator_or("root/n", name, 0);
            ADD_FAILURE() << "no error for a number beyond int";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("parameter '") + name +
                                                 "' on a path 'root/n' in '" + folder.path("skin.xml") + "'"),
                      std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find("beyond the int range"), std::string::npos) << e.what();
        }
    }
    // 2147483520 is 2 to the power 31 less 128, the largest float below the int limit. It must
    // still pass, so the range check may not be stricter than that.
    EXPECT_EQ(big->int_variator_or("root/n", "d", 0), 2147483520);
    EXPECT_EQ(s->int_variator_or("root/a", "missing", 7), 7);
    try {
        // The element does not exist at all. Without a default, an absent value is the same error
        // as one that cannot be read.
        s->float_variator("root/b", "bad");
        ADD_FAILURE() << "no error for an unreadable value";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find(
                      "Attempt to read incorrect value of parameter 'bad' on a path 'root/b'"),
                  std::string::npos)
            << e.what();
    }
    // An unreadable stored property fails even with a default.
    store(lang(), "root/p", "v", "x");
    EXPECT_ANY_THROW(s->float_variator_or("root/p", "v", 1.0f));

    // A slash is added when the folder's name lacks one. The folder is a static setting shared by
    // all skins, so it is set back at the end of the test.
    Skin::set_data_folder("Data");
    EXPECT_EQ(Skin::data_folder(), "Data/");
    ostra::Substitutions substitutions;
    substitutions.set("%id%", 7);
    EXPECT_EQ(s->path("root/a", substitutions), "Data/images/7.png");
    // Without a path attribute the result is the bare data folder, not an empty string.
    EXPECT_EQ(s->path("root/none"), "Data/");
    // No path means no image and no error, yet the read leaves an empty path property behind, just
    // as other defaults are registered.
    EXPECT_EQ(s->image_at_path("root/nothing"), nullptr);
    EXPECT_EQ(stored(lang(), "root/nothing", "path"), "");
    Skin::set_data_folder("data/");
}

TEST_F(SkinTest, ValueExistRegistersOnlyWhatItFinds) {
    const auto s = skin("<root><a b=\"7\"/></root>");
    // The argument must name an attribute with "/@". This one does not, which is an error in the
    // call and not a plain "no", even though the element has a b.
    EXPECT_ANY_THROW(s->value_exist("root/a/b"));
    // A failed question leaves no trace: no property is registered, and for an unknown element not
    // even an empty property set is made.
    EXPECT_FALSE(s->value_exist("root/a/@c"));
    EXPECT_EQ(stored(lang(), "root/a", "c"), "(none)");
    EXPECT_FALSE(s->value_exist("root/nowhere/@c"));
    EXPECT_EQ(lang()->find_properties("root/nowhere"), nullptr);
    // A successful question does register the value, so asking has a side effect on the manager.
    EXPECT_TRUE(s->has_attribute("root/a", "b"));
    EXPECT_EQ(stored(lang(), "root/a", "b"), "7");
    // A property in the other manager moves to this skin's.
    store(common(), "root/z", "q", "9");
    // The value is moved, not copied: it must vanish from the common manager, or two managers
    // would own the same property.
    EXPECT_TRUE(s->value_exist("root/z/@q"));
    EXPECT_EQ(stored(lang(), "root/z", "q"), "9");
    EXPECT_EQ(stored(common(), "root/z", "q"), "(none)");
}

TEST_F(SkinTest, MissingImageIsTriedTwiceThenCached) {
    std::vector<std::string> asked;
    // The source is a pair of functions: the first loads a picture by path, the second turns a
    // path into its localized form. The loader finds nothing and only records what it was asked
    // for.
    ostra::lark::set_skin_image_source({[&](const std::string& path) {
                                            asked.push_back(path);
                                            return boost::shared_ptr<Lark::Image>();
                                        },
                                        [](const std::string& path) { return "en/" + path; }});
    const auto s = skin("<root/>");
    EXPECT_EQ(s->get_image("gui/x.png"), nullptr);
    // The localized name is tried first, then the plain one. The failure is remembered too, so the
    // same request below does not reach the loader again.
    EXPECT_EQ(asked, (std::vector<std::string>{"en/gui/x.png", "gui/x.png"}));
    EXPECT_EQ(s->get_image("gui/x.png"), nullptr);
    EXPECT_EQ(asked.size(), 2u);
    // Passing true goes past the remembered failure. Two requests with two names each add 4 calls
    // to the 2 made before, hence 6.
    s->get_image("gui/y.png", true);
    s->get_image("gui/y.png", true);
    EXPECT_EQ(asked.size(), 6u);
}

TEST_F(SkinTest, LoadedFontsAreFoundByTheirFilePath) {
    folder.write("Fonts/Main.txt", "CreateLayer Main; LayerSetAscent Main 12;\n");
    // The manifest spells the first path with a backslash, and its second font names a file that
    // is not written. The lookups below use other spellings of both.
    folder.write("resources.xml", "<ResourceManifest><Resources id=\"F\"><SetDefaults path=\"" +
                                      folder.path("") +
                                      "\"/>"
                                      "<Font id=\"A\" path=\"Fonts\\Main.txt\"/>"
                                      "<Font id=\"GONE\" path=\"fonts/none.txt\"/>"
                                      "</Resources></ResourceManifest>");
    Lark::ResourceManager resources;
    ASSERT_TRUE(resources.ParseResourcesFile(folder.path("resources.xml"))) << resources.GetErrorText();
    ASSERT_TRUE(resources.LoadGroup("F")) << resources.GetErrorText();
    const boost::shared_ptr<Lark::Font> loaded = resources.FindFont("A");
    ASSERT_TRUE(loaded);
    // Gone from the disk: only the cache can answer now.
    ASSERT_EQ(std::remove(folder.path("Fonts/Main.txt").c_str()), 0);
    // The skin file does not exist, so the skin has no attributes and whatever it finds must come
    // from the resource manager.
    Skin s(false, folder.path("none.xml"), &resources);
    // The case differs from both the file on disk and the manifest, so finding the font depends on
    // paths being compared without regard to case and slash direction.
    const std::string file = folder.path("") + "/FONTS/main.TXT";
    // Nothing has been collected yet. The skin does not search the resource manager by path by
    // itself, which makes the collecting step below necessary.
    EXPECT_EQ(s.font_by_path(file, true), nullptr);
    s.collect_loaded_fonts();
    EXPECT_EQ(s.font_by_path(file), loaded);
    EXPECT_EQ(s.font_by_path(folder.path("") + "\\fonts\\none.txt"), nullptr);  // never loaded
    // With the cache cleared and the file deleted there is nothing left to answer from, so the
    // earlier hit came from the cache.
    s.clear_font_cache();
    EXPECT_EQ(s.font_by_path(file), nullptr);
}

TEST_F(SkinTest, LocalResourcesFile) {
    // The language goes between the name and its extension. Both settings are static, so they are
    // set back for the tests that follow.
    Skin::set_resources_file("data/resources.xml");
    Skin::set_language("de");
    EXPECT_EQ(Skin::local_resources_file(), "data/resources_de.xml");
    Skin::set_language("");
    Skin::set_resources_file("properties/resources.xml");
}

// ---- Holders -------------------------------------------------------------------------------------

struct FakeControl : ostra::lark::PropertyControl {
    Point at{3, 4};
    Size extent{30, 40};
    // Counts the calls of set_position, so a test can tell "not moved" from "moved to the same
    // place".
    int moves = 0;
    Point position() const override { return at; }
    Size size() const override { return extent; }
    void set_position(const Point& p) override {
        at = p;
        ++moves;
    }
    void set_size(const Size& s) override { extent = s; }
    // The shift of 100 in x alone makes a screen position differ from the control's own, so a
    // holder that mixed up the two would be noticed.
    Point absolute_position() const override { return {at.x + 100, at.y}; }
    bool shown() const override { return true; }
};

TEST_F(SkinTest, RectangleHolderDefaults) {
    // A width or height that is not positive is replaced by 50, here for both 0 and -5. The last
    // argument picks the language manager.
    RectanglePropertyHolder holder("root/r", Point{1, 2}, Size{0, -5}, false);
    EXPECT_EQ(stored(lang(), "root/r", "dimensions"), "50; 50");
    EXPECT_EQ(holder.position(), (Point{1, 2}));
    // Setting the position on the holder writes it to the property, so the stored text follows.
    holder.set_position(Point{4, 5});
    EXPECT_EQ(stored(lang(), "root/r", "position"), "4; 5");
    EXPECT_EQ(holder.dimensions(), (Size{50, 50}));
}

TEST_F(SkinTest, ControlHolderFollowsStoredAndEditedPosition) {
    store(lang(), "root/c", "position", "100; 40");
    store(lang(), "root/c", "dimensions", "60; 70");
    FakeControl control;
    // Constructing the holder is enough to apply the stored values: the control moves from (3, 4)
    // and is resized before anything is edited.
    ControlPropertyHolder holder(&control, "root/c");
    EXPECT_EQ(control.at, (Point{100, 40}));
    EXPECT_EQ(control.extent, (Size{60, 70}));
    EXPECT_EQ(holder.dimensions(), (Size{60, 70}));
    EXPECT_EQ(holder.screen_position(), (Point{200, 40}));

    ostra::properties::Property* position = lang()->find_properties("root/c")->own_property("position");
    // Taken after construction, which has already moved the control. The final count then covers
    // just the two edits, of which only the valid pair may add one.
    const int before = control.moves;
    position->set_value("7; 8");
    EXPECT_EQ(control.at, (Point{7, 8}));
    position->set_value("7");  // not a pair: nothing moves
    EXPECT_EQ(control.at, (Point{7, 8}));
    EXPECT_EQ(control.moves, before + 1);
}

TEST_F(SkinTest, CommonHolderTakesThePropertyFromTheLanguageManager) {
    store(lang(), "root/m", "name", "kept");
    LarkPropertyHolder holder("root/m", true);
    // A value already stored under the path in the other manager wins over the default and changes
    // managers on the way.
    EXPECT_EQ(holder.set_property("name", "default"), "kept");
    EXPECT_EQ(stored(common(), "root/m", "name"), "kept");
    EXPECT_EQ(stored(lang(), "root/m", "name"), "(none)");

    // An offset registers no editor kind; a colour does.
    ostra::properties::create_property_view_registry();
    // The view registry has to exist before the properties are added, because that is when their
    // views are recorded.
    holder.add_offset_property("offset", {1, 2});
    holder.add_color_property("color", Lark::Color(1, 2, 3, 4));
    EXPECT_EQ(ostra::properties::find_property_view("root/m", "offset")->kind(), "string");
    EXPECT_EQ(ostra::properties::find_property_view("root/m", "color")->kind(), "color");
    // The registry is global, so it is taken down again here and does not carry its views into
    // other tests.
    ostra::properties::destroy_property_view_registry();
}

TEST_F(SkinTest, InstalledHolderReadsItsManager) {
    // Stands in for an object that owns a holder. It keeps the shared pointer handed to it,
    // without which nothing in the test would hold on to the holder.
    struct Keeper : ostra::lark::PropertyHolderKeeper {
        boost::shared_ptr<LarkPropertyHolder> held;
        void keep_holder(const boost::shared_ptr<LarkPropertyHolder>& holder) override { held = holder; }
    };
    // The same path and name get different texts in the two managers, so the text read back shows
    // which manager the holder is bound to.
    store(common(), "root/k", "name", "common text");
    store(lang(), "root/k", "name", "language text");
    for (const char* id : {ostra::lark::kCommonPropertyManagerId, ostra::lark::kLangPropertyManagerId}) {
        SCOPED_TRACE(id);
        // Made anew for each manager, so the check for a holder cannot be met by the one from the
        // previous round.
        Keeper keeper;
        LarkPropertyHolder::install_holder(keeper, "root/k", id);
        ASSERT_TRUE(keeper.held);
        EXPECT_EQ(keeper.held->manager_id(), id);
        EXPECT_EQ(keeper.held->path(), "root/k");
        EXPECT_EQ(keeper.held->properties()->own_property("name")->value(),
                  std::string(id) == ostra::lark::kCommonPropertyManagerId ? "common text" : "language text");
    }
}

TEST_F(SkinTest, PositionAndDimensionsUpdatersTakeExactlyTwoNumbers) {
    struct Case {
        const char* text;
        bool taken;
        int first, second;
    } cases[] = {{"7; 8", true, 7, 8},     {"-3;12", true, -3, 12}, {"7", false, 0, 0},
                 {"1; 2; 3", false, 0, 0}, {"", false, 0, 0},       {"a; b", false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts from values that none of the accepted texts contain, so an updater that was
        // called with a rejected text would be noticed.
        Point at{-1, -1};
        Size extent{-1, -1};
        ostra::lark::make_position_updater([&](const Point& p) { at = p; })->update(c.text);
        ostra::lark::make_dimensions_updater([&](const Size& s) { extent = s; })->update(c.text);
        EXPECT_EQ(at, c.taken ? (Point{c.first, c.second}) : (Point{-1, -1}));
        EXPECT_EQ(extent, c.taken ? (Size{c.first, c.second}) : (Size{-1, -1}));
    }

    // Bound to a holder's property: called at once with the stored text, then on every edit.
    store(lang(), "root/u", "position", "10; 20");
    // The property is stored before the holder is made, so the default of (0, 0) given below is
    // not used.
    LarkPropertyHolder holder("root/u", false);
    Point at;
    holder.add_point_property("position", Point{0, 0},
                              ostra::lark::make_position_updater([&](const Point& p) { at = p; }));
    EXPECT_EQ(at, (Point{10, 20}));
    lang()->find_properties("root/u")->own_property("position")->set_value("30; 40");
    EXPECT_EQ(at, (Point{30, 40}));
}

// ---- Control and spot holders -------------------------------------------------------------------

struct FakeSpot : ostra::lark::PropertySpot {
    // Position and size both differ from the values the test stores, so it can be seen which of
    // the two a holder has applied.
    Point at{5, 6};
    Size extent{10, 12};
    Point position() const override { return at; }
    Size size() const override { return extent; }
    void set_position(const Point& p) override { at = p; }
    void set_size(const Size& s) override { extent = s; }
};

TEST_F(SkinTest, PropertyControlHolderStartsFromTheControlsRectangle) {
    FakeControl control;
    // Nothing is stored under this path, so the control's own rectangle is what gets registered,
    // and applying it back leaves the control where it was.
    ostra::lark::PropertyControlHolder fresh(&control, "root/pc", false);
    EXPECT_EQ(stored(lang(), "root/pc", "position"), "3; 4");
    EXPECT_EQ(stored(lang(), "root/pc", "dimensions"), "30; 40");
    EXPECT_EQ(control.at, (Point{3, 4}));

    // A stored value wins over the control's own, in either manager's holder.
    store(common(), "root/pc2", "position", "100; 40");
    // The control still stands at (3, 4), so its move to (100, 40) can only come from the stored
    // property.
    ostra::lark::PropertyControlHolder stored_one(&control, "root/pc2", true);
    EXPECT_EQ(control.at, (Point{100, 40}));
    EXPECT_EQ(stored_one.screen_position(), (Point{200, 40}));
}

TEST_F(SkinTest, SpotHolderBindsPositionAndMaybeSize) {
    FakeControl button;
    FakeSpot spot;
    store(lang(), "root/s", "position", "7; 8");
    store(lang(), "root/s", "dimensions", "70; 80");
    {
        // With the fourth argument true the holder leaves the size alone, although dimensions are
        // stored. The block ends this holder before the next one binds the same spot and path.
        ostra::lark::PropertySpotHolder holder(&spot, &button, "root/s", true, false);
        EXPECT_EQ(spot.at, (Point{7, 8}));
        EXPECT_EQ(spot.extent, (Size{10, 12}));  // dimensions skipped
        // A spot's place is relative to its button: the button is at (103, 4) on the screen and
        // the spot at (7, 8) within it, which gives (110, 12).
        EXPECT_EQ(holder.screen_position(), (Point{103 + 7, 4 + 8}));
    }
    ostra::lark::PropertySpotHolder sized(&spot, &button, "root/s", false, false);
    EXPECT_EQ(spot.extent, (Size{70, 80}));
    // An edit reaches the spot through the holder that is still alive, just as it does for a
    // control.
    lang()->find_properties("root/s")->own_property("position")->set_value("1; 2");
    EXPECT_EQ(spot.at, (Point{1, 2}));
}

TEST_F(SkinTest, SpotOfARealButtonFollowsItsProperties) {
    ostra::lark::Control button;
    button.set_position(Point{100, 50});
    ostra::lark::BasicSpot spot;
    // The spot begins as 10 x 10. Only a position is stored for it, so its size shows what a
    // holder does about missing dimensions.
    spot.set_rect({2, 3, 12, 13, true});
    store(lang(), "root/b/label", "position", "4; 5");
    ostra::lark::SpotPropertyHolder holder(&spot, &button, "root/b/label", false, false);
    EXPECT_EQ(spot.position(), (Point{4, 5}));
    // Without a size read from the skin first, the holder's default size applies.
    EXPECT_EQ(spot.get_dimensions(), (Size{50, 50}));
    EXPECT_EQ(holder.holder().screen_position(), (Point{104, 55}));
}

// ---- Frame data, animations and path helpers -----------------------------------------------------

TEST_F(SkinTest, FrameDataComesFromTheFrameFileElseTheGrid) {
    // coin_anim.dat: two frames, each a byte and six ints, then the frame size.
    std::string bytes(1, '\0');
    // Appends the number's four bytes as they lie in memory, so the file has the byte order of the
    // machine that runs the test.
    auto put = [&](std::int32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    put(2);
    for (int i = 0; i < 2; ++i) {
        bytes += '\0';
        for (std::int32_t v : {i, 0, 8 + i, 8, 1, 1})
            put(v);
    }
    put(40);
    put(30);
    folder.write("coin_anim.dat", bytes);
    const auto s = skin("<root/>");

    // The picture's size of 64 x 32 differs from the 40 x 30 in the frame file, so the reported
    // frame size shows that the file was used and not the picture.
    Lark::MemoryImage coin;
    coin.Create(64, 32);
    // The path is what links the picture to its data: coin.png leads to coin_anim.dat in the same
    // folder, and it also serves as the key of the cache.
    coin.mFilePath = folder.path("coin.png");
    const auto table = s->animation_data(coin);
    EXPECT_EQ(table->frame_count(), 2);
    EXPECT_EQ(table->frame_size(), std::make_pair(40, 30));
    EXPECT_EQ(s->animation_data(coin), table);  // cached by the image's path

    Lark::MemoryImage sheet;  // no file: a new grid table every time
    sheet.Create(64, 32);
    // With no frame file the frames come from the grid: four columns over 64 x 32 give four frames
    // of 16 x 32.
    sheet.mNumCols = 4;
    const auto grid = s->animation_data(sheet);
    EXPECT_EQ(grid->frame_count(), 4);
    EXPECT_EQ(grid->frame_size(), std::make_pair(16, 32));
    // A picture without a path has no key to be cached under, so two requests give two separate
    // tables.
    EXPECT_NE(s->animation_data(sheet), grid);

    // There is no frame file for strip.png, so the grid passed in, 2 x 1, decides. That table is
    // then cached by path, and the different numbers in the next call are ignored.
    const auto by_path = s->frame_data_by_path(folder.path("strip.png"), 20, 10, 2, 1);
    EXPECT_EQ(by_path->frame_count(), 2);
    EXPECT_EQ(s->frame_data_by_path(folder.path("strip.png"), 1, 1, 1, 1), by_path);
    // Here the frame file wins over the arguments: a 1 x 1 grid would give one frame, but the file
    // has two.
    EXPECT_EQ(s->frame_data_by_path(folder.path("coin.png"), 1, 1, 1, 1)->frame_count(), 2);
    EXPECT_FALSE(s->frame_data_at_path(folder.path("none.png")));  // no frame file, no image
    EXPECT_FALSE(s->get_a3d_animation(folder.path("none.a3d")));
    // An object comes back even when there is nothing to show, so has_animation has to be asked
    // before it is used.
    EXPECT_FALSE(s->animation_at_path("root/none")->has_animation());
}

TEST_F(SkinTest, ParticleEffectReadsTheFileNamedByPsi) {
    // The effect files are looked up below the data folder, so it is pointed at the source tree,
    // where available.psi must exist.
    Skin::set_data_folder(VARNWICK_SOURCE_DIR "/fuzz/corpus/particle_definition");
    const auto s = skin("<root><fx psi=\"available.psi\"/><bad psi=\"none.psi\"/></root>");
    ostra::lark::ParticleEmitterInfo info;
    EXPECT_TRUE(s->particle_effect("root/fx", info));
    EXPECT_EQ(stored(lang(), "root/fx", "psi"), "available.psi");
    // Two ways to fail with the same result: here the attribute names a file that is not there,
    // below the attribute itself is missing and an empty psi is registered.
    EXPECT_FALSE(s->particle_effect("root/bad", info));
    EXPECT_FALSE(s->particle_effect("root/none", info));
    EXPECT_EQ(stored(lang(), "root/none", "psi"), "");
    Skin::set_data_folder("data/");
}

TEST_F(SkinTest, FullAttributePathsSplitAtTheLastAttribute) {
    struct Case {
        const char* full;
        const char* element;
        const char* name;
    };
    // The split is at the last "/@". Without one, the whole text is the element and the name is
    // empty; an earlier "/@x" stays part of the element; and "/@v" leaves the element empty.
    for (const Case& c : {Case{"root/a/@b", "root/a", "b"}, Case{"root/a", "root/a", ""},
                          Case{"root/@x/@y", "root/@x", "y"}, Case{"/@v", "", "v"}}) {
        EXPECT_EQ(Skin::element_of(c.full), c.element) << c.full;
        EXPECT_EQ(Skin::attribute_name_of(c.full), c.name) << c.full;
    }
}

}  // namespace
