// The property window host without its library: nothing is shown, nothing loads while the
// developer setting is off, and no library is taken from anywhere but its full path.
#include "ostra/lark/gui/property_wnd.h"

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace {

using ostra::lark::PropertyWnd;

struct PropertyWndTest : ::testing::Test {
    void TearDown() override {
        PropertyWnd::destroy_instance();
        PropertyWnd::set_library_path_for_testing("");
        PropertyWnd::set_enabled_for_testing(-1);
    }
};

TEST_F(PropertyWndTest, WithoutTheLibraryEverythingIsQuiet) {
    struct Case {
        int enabled;
        const char* library;
    };
    test_support::TempFolder folder("varnwick-propwnd");
    // A file that is no library at all, a missing file and a relative name.
    const std::string junk = folder.write("libproperty_wnd.so", "not a library");
    const Case cases[] = {{-1, ""},
                          {0, ""},
                          {1, "/nonexistent/libproperty_wnd.so"},
                          {1, "libproperty_wnd.so"},
                          {1, junk.c_str()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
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
        PropertyWnd::destroy_instance();
    }
}

TEST_F(PropertyWndTest, LibraryLivesBesideTheProgram) {
    const std::string path = PropertyWnd::library_path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("/libproperty_wnd.so"), std::string::npos);
}

}  // namespace
