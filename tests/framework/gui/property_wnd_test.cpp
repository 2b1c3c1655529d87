// The property window host without its library: nothing is shown, nothing loads while the
// developer setting is off, and no library is taken from anywhere but its full path.
#include "framework/gui/property_wnd.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "base/properties/properties.h"
#include "base/properties/property_holder.h"
#include "base/properties/property_manager.h"
#include "base/properties/property_manager_selecter.h"
#include "base/properties/value_selecter.h"
#include "tests/support/temp_folder.h"

namespace {

using ostra::lark::PropertyWnd;

// Both setters are static, so what a test sets would otherwise carry over into the next one. The
// teardown drops the host and puts both values back whether or not the body passed.
struct PropertyWndTest : ::testing::Test {
    void TearDown() override {
        PropertyWnd::destroy_instance();
        PropertyWnd::set_library_path_for_testing("");
        PropertyWnd::set_enabled_for_testing(-1);
    }
};

// The last three rows all pass enabled as 1, so there the host must stay quiet because of the
// library path alone. The calls run in the order a user would trigger them, and each must cope
// with the failed show() before it.
TEST_F(PropertyWndTest, WithoutTheLibraryEverythingIsQuiet) {
    struct Case {
        int enabled;
        const char* library;
    };
    test_support::TempFolder folder("varnwick-propwnd");
    // A file that is no library at all, a missing file and a relative name.
    const std::string junk = folder.write("libproperty_wnd.so", "not a library");
    // The last row borrows the characters of junk, so that string has to outlive the table and
    // stay unmodified.
    const Case cases[] = {{-1, ""},
                          {0, ""},
                          {1, "/nonexistent/libproperty_wnd.so"},
                          {1, "libproperty_wnd.so"},
                          {1, junk.c_str()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        // Both settings go in before instance(), so the host of this row never runs under the
        // values of the previous one.
        PropertyWnd::set_enabled_for_testing(c.enabled);
        PropertyWnd::set_library_path_for_testing(c.library);
        PropertyWnd* host = PropertyWnd::instance();
        host->show();
        EXPECT_FALSE(host->is_shown());
        EXPECT_FALSE(host->is_available());
        std::list<ostra::properties::Properties*> selected;
        EXPECT_FALSE(host->selection(selected));
        EXPECT_TRUE(selected.empty());
        host->clear_selection();
        EXPECT_EQ(host->hide(), 0);
        // Without this the next row would reuse this row's host. After the last row TearDown calls
        // it again, so destroying must also work when no instance exists.
        PropertyWnd::destroy_instance();
    }
}

TEST_F(PropertyWndTest, LibraryLivesBesideTheProgram) {
    // Asks for the path without creating a host. The leading slash shows that it is absolute, and
    // the slash in the searched text ties the match to the start of a file name.
    const std::string path = PropertyWnd::library_path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("/libproperty_wnd.so"), std::string::npos);
}

// ---- What the library is handed ------------------------------------------------------------------

struct PropertyWndCallbackTest : PropertyWndTest {
    test_support::TempFolder folder{"varnwick-propwnd-callback"};
    // Filled in SetUp once both ids are registered; the tests use these pointers but never delete
    // them.
    ostra::properties::PropertyManager* common = nullptr;
    ostra::properties::PropertyManager* lang = nullptr;

    void SetUp() override {
        // Has to come first because the property files below are registered by relative names. If
        // it fails, the test body is skipped but TearDown still runs.
        ASSERT_EQ(::chdir(folder.path("").c_str()), 0);
        ostra::lark::set_property_manager_selecter(boost::shared_ptr<ostra::lark::PropertyManagerSelecter>(
            new ostra::lark::PropertyManagerSelecter()));
        ostra::lark::property_manager_selecter()->register_property_manager(
            ostra::lark::kCommonPropertyManagerId, "properties.xml");
        ostra::lark::property_manager_selecter()->register_property_manager(
            ostra::lark::kLangPropertyManagerId, "properties_en.xml");
        common = ostra::lark::common_property_manager();
        lang = ostra::lark::lang_property_manager();
    }
    // Order matters: the host goes first, while the selecter it works with is still installed. The
    // working directory then moves away before the folder member is destroyed, which happens after
    // this method.
    void TearDown() override {
        PropertyWndTest::TearDown();
        ostra::lark::set_property_manager_selecter(nullptr);
        ASSERT_EQ(::chdir("/"), 0);
    }
    // The holder lives only for this call, yet the tests find the stored value afterwards, so a
    // property must outlast the holder that added it.
    static void store(ostra::properties::PropertyManager* manager, const std::string& path,
                      const std::string& name, const std::string& text) {
        ostra::properties::PropertyHolder holder(manager, path);
        holder.add_property(name, text);
    }
    // Gives "(none)" both when the path has no object and when the object lacks the property
    // itself, so a test that needs to tell these apart must also check find_properties().
    static std::string value(ostra::properties::PropertyManager* manager, const std::string& path,
                             const std::string& name) {
        ostra::properties::Properties* object = manager->find_properties(path);
        ostra::properties::Property* property = object ? object->own_property(name) : nullptr;
        return property ? property->value() : "(none)";
    }
    // Reads the callback's own list rather than the managers, so it shows whether that list kept
    // up with changes.
    std::vector<std::string> listed() const {
        std::vector<std::string> out;
        ostra::prop_wnd::PropertyWndCallback* callback = PropertyWnd::instance()->callback();
        for (unsigned i = 0; i < callback->properties_count(); ++i)
            out.push_back(callback->properties_at(i)->path());
        return out;
    }
};

TEST_F(PropertyWndCallbackTest, CopyTakesTheSubtreeAndKeepsLanguageObjectsInTheirFile) {
    store(common, "root/menu", "position", "1; 2");
    store(common, "root/menu/title", "color", "1; 2; 3; 4");
    store(common, "root/menu2", "position", "9; 9");
    store(lang, "root/menu/title", "text", "Menu");
    store(common, "root/copy/old", "x", "0");  // the destination's manager
    store(common, "root/copy/title", "color", "0; 0; 0; 0");
    ostra::prop_wnd::PropertyWndCallback* callback = PropertyWnd::instance()->callback();
    callback->refresh();

    callback->copy_properties("root/menu", "root/copy");
    EXPECT_EQ(value(common, "root/copy", "position"), "1; 2");
    EXPECT_EQ(value(common, "root/copy/title", "color"), "1; 2; 3; 4");  // an existing one is set
    EXPECT_EQ(value(lang, "root/copy/title", "text"), "Menu");
    EXPECT_EQ(value(common, "root/copy/title", "text"), "(none)");
    // Guards against a bare prefix match: "root/menu2" starts with "root/menu", and swapping that
    // prefix would turn it into "root/copy2".
    EXPECT_EQ(common->find_properties("root/copy2"), nullptr);  // root/menu2 is not below root/menu
    EXPECT_EQ(value(common, "root/menu2", "position"), "9; 9");

    // New objects reach the list through the managers' events.
    const std::vector<std::string> paths = listed();
    // The test never stored "root/copy" itself and has not called refresh() since the copy.
    EXPECT_NE(std::find(paths.begin(), paths.end(), "root/copy"), paths.end());
}

// Unlike copying, deleting does not reach down the tree: "root/a/b" survives along with the
// lookalike "root/ab". The path exists in both managers and must vanish from both.
TEST_F(PropertyWndCallbackTest, DeleteRemovesWholePathsOnly) {
    for (const char* path : {"root/a", "root/ab", "root/a/b"})
        store(common, path, "x", "1");
    store(lang, "root/a", "text", "A");
    ostra::prop_wnd::PropertyWndCallback* callback = PropertyWnd::instance()->callback();
    callback->refresh();
    callback->delete_properties("root/a");
    EXPECT_EQ(common->find_properties("root/a"), nullptr);
    EXPECT_EQ(lang->find_properties("root/a"), nullptr);
    const std::vector<std::string> paths = listed();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "root/a"), 0);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "root/ab"), 1);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "root/a/b"), 1);
    // Valid indexes run from 0 to the count minus one, so the count itself is the first one
    // refused.
    EXPECT_THROW(callback->properties_at(callback->properties_count()), std::out_of_range);
}

TEST_F(PropertyWndCallbackTest, HolderCountsAndNameListeners) {
    ostra::prop_wnd::PropertyWndCallback* callback = PropertyWnd::instance()->callback();
    callback->refresh();
    {
        // Two holders share one path, and the closing brace releases both before the next check.
        ostra::properties::PropertyHolder first(common, "root/h");
        ostra::properties::PropertyHolder second(common, "root/h");
        EXPECT_TRUE(callback->has_holders(common->find_properties("root/h")));
    }
    EXPECT_FALSE(callback->has_holders(common->find_properties("root/h")));

    // Without listeners an empty answer; with two, both append to one list.
    EXPECT_TRUE(callback->query_names("fonts")->empty());
    PropertyWnd* host = PropertyWnd::instance();
    std::string heard;
    // The second lambda keeps a reference to heard, a local, while the host lives on until
    // TearDown. The returned id is what disconnects this pair later.
    const int a = host->connect_name_listener(
        [](const std::string& name, std::vector<std::string>& out) { out.push_back(name + "-a"); },
        [&](const std::string& name, const std::string& text) { heard += name + "=" + text + ";"; });
    // A listener may leave out its notification function; notify_names() must then skip it, so
    // heard gets a single entry.
    host->connect_name_listener([](const std::string&, std::vector<std::string>& out) { out.push_back("b"); },
                                nullptr);
    // Answers come in the order of connection.
    EXPECT_EQ(*callback->query_names("fonts"), (std::vector<std::string>{"fonts-a", "b"}));
    callback->notify_names("font", "big");
    EXPECT_EQ(heard, "font=big;");
    host->disconnect_name_listener(a);
    EXPECT_EQ(*callback->query_names("fonts"), (std::vector<std::string>{"b"}));
    EXPECT_EQ(callback->render_preview("root/h", nullptr, 0, 1), 0);  // no preview holder
}

}  // namespace

namespace {

TEST_F(PropertyWndCallbackTest, SelecterEntriesAreLookedUpInTheRegistry) {
    using namespace ostra::properties;
    ostra::prop_wnd::PropertyWndCallback* callback = PropertyWnd::instance()->callback();
    EXPECT_EQ(callback->find_selecter_entry("align"), nullptr);  // no registry
    EXPECT_EQ(callback->find_selecter_entry_for("button", "align"), nullptr);

    create_value_selecter_registry();
    // The test keeps its own pointers because the table compares addresses: a lookup must return
    // the very object registered, not an equal one.
    const auto align = make_strings_selecter("left;center;right", false, false, false);
    const auto valign = make_strings_selecter("top;bottom", false, false, false);
    value_selecter_registry()->register_selecter("align", align);
    value_selecter_registry()->register_selecter_for("button", "valign", valign);
    // The two kinds of registration stay apart. "valign" is unknown without "button", and "button"
    // with "align" does not fall back to the plain "align". Names are case-sensitive, so "Align"
    // finds nothing.
    struct Case {
        const char* name;
        const char* second;  // null: the one-name lookup
        PropertyValueSelecter* expected;
    } cases[] = {
        {"align", nullptr, align.get()},    {"Align", nullptr, nullptr},  {"valign", nullptr, nullptr},
        {"button", "valign", valign.get()}, {"button", "align", nullptr}, {"label", "valign", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.second ? callback->find_selecter_entry_for(c.name, c.second)
                           : callback->find_selecter_entry(c.name),
                  c.expected)
            << c.name << " " << (c.second ? c.second : "");
    // Neither TearDown removes the registry, so the body must. The lookup then gives null again
    // although align still keeps its selecter alive.
    destroy_value_selecter_registry();
    EXPECT_EQ(callback->find_selecter_entry("align"), nullptr);
}

}  // namespace
