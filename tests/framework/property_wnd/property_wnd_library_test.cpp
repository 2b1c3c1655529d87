// The property window library on a real X server (a private Xvfb display), loaded by the host as
// the game loads it: it lists the selected element's properties, draws them, and a value edited
// in its window reaches the property and the control bound to it.
#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "base/properties/properties.h"
#include "base/properties/property_manager.h"
#include "base/properties/property_manager_selecter.h"
#include "engine/font/SysFont.h"
#include "framework/gui/lark_property_holder.h"
#include "framework/gui/property_wnd.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xvfb_display.h"

// SDL's and X's start-up keep buffers for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer calls this hook by name. Each "leak:" line silences leaks whose stack has a
    // matching function, file or module name.
    return "leak:libdbus-1.so\nleak:libX11.so\nleak:libSDL2\n";
}

namespace {

using ostra::lark::Point;
using ostra::lark::PropertyWnd;
using ostra::lark::Size;

// A control reduced to two plain fields, so the test can see directly what an edit in the window
// wrote through set_position().
struct WindowControl : ostra::lark::PropertyControl {
    Point at{3, 4};
    Size extent{30, 40};
    Point position() const override { return at; }
    Size size() const override { return extent; }
    void set_position(const Point& p) override { at = p; }
    void set_size(const Size& s) override { extent = s; }
    Point absolute_position() const override { return at; }
    bool shown() const override { return true; }
};

class PropertyWindowLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = std::make_unique<test_support::XvfbDisplay>();
        // Without a display the remaining set-up is skipped, but TearDown() still runs, which is
        // why it asks started() again.
        if (!display_->started())
            return display_->missing().report();
        // SDL picks its video driver when video starts, so this has to be set before the library
        // is loaded.
        setenv("SDL_VIDEODRIVER", "x11", 1);

        // The relative name "properties_en.xml" below is resolved from the working directory, so
        // this keeps it inside the temporary folder.
        ASSERT_EQ(::chdir(folder_.path("").c_str()), 0);
        ostra::lark::set_property_manager_selecter(boost::shared_ptr<ostra::lark::PropertyManagerSelecter>(
            new ostra::lark::PropertyManagerSelecter()));
        ostra::lark::property_manager_selecter()->register_property_manager(
            ostra::lark::kLangPropertyManagerId, "properties_en.xml");
        PropertyWnd::set_enabled_for_testing(1);
        PropertyWnd::set_library_path_for_testing(library_);
    }
    void TearDown() override {
        // The window goes first, while the X server it is connected to still runs; the display is
        // taken down further below.
        PropertyWnd::destroy_instance();
        PropertyWnd::set_library_path_for_testing("");
        PropertyWnd::set_enabled_for_testing(-1);
        ostra::lark::set_property_manager_selecter(nullptr);
        if (display_ && display_->started()) {
            display_.reset();
            // The process leaves the temporary folder before folder_ is destroyed with the
            // fixture.
            ASSERT_EQ(::chdir("/"), 0);
        }
    }

    // A function the library exports for tests.
    template <class F>
    F exported(const char* name) {
        // RTLD_NOLOAD finds only the copy the host has loaded, so the result is null before
        // show(). The reference taken here is dropped at once; the returned function stays valid
        // only as long as the host keeps the library loaded.
        void* library = dlopen(library_.c_str(), RTLD_NOW | RTLD_NOLOAD);
        F function = library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
        if (library)
            dlclose(library);
        return function;
    }

    // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
    // number on error. A failed assertion leaves this helper but does not stop the calling test.
    static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

    std::unique_ptr<test_support::XvfbDisplay> display_;
    test_support::TempFolder folder_{"varnwick-propwnd-library"};
    const std::string library_ = std::string(VARNWICK_PROPERTY_WND);
};

TEST_F(PropertyWindowLibrary, ListsThePropertiesAndWritesAnEditedValueBack) {
    // The library draws with the program's system font.
    Lark::SysFont probe("Courier New", 10, false, false, false);
    ASSERT_GT(probe.GetHeight(), 0);

    WindowControl control;
    ostra::lark::PropertyControlHolder holder(&control, "root/shop/ok", false);
    PropertyWnd* host = PropertyWnd::instance();
    host->show();
    ASSERT_TRUE(host->is_shown()) << "the library did not load: " << library_;
    host->select(holder.properties());
    std::list<ostra::properties::Properties*> selected;
    ASSERT_TRUE(host->selection(selected));
    EXPECT_EQ(selected.front(), holder.properties());

    auto rows = exported<int (*)(char*, int)>("property_wnd_rows");
    auto row_of = exported<int (*)(const char*, const char*)>("property_wnd_row_of");
    auto row_height = exported<int (*)()>("property_wnd_row_height");
    auto window_id = exported<unsigned (*)()>("property_wnd_window_id");
    auto ink = exported<int (*)()>("property_wnd_ink");
    // All five are checked before the first call, since a missing export would otherwise be a call
    // through null.
    ASSERT_TRUE(rows && row_of && row_height && window_id && ink);
    char text[256] = {};
    rows(text, sizeof text);
    EXPECT_STREQ(text, "root/shop/ok\n  position = 3; 4\n  dimensions = 30; 40\n");
    EXPECT_GT(ink(), 50) << "nothing was drawn";

    // Click the position, replace "3; 4" by "7; 8", press Return.
    const int row = row_of("root/shop/ok", "position");
    // Row 0 is the element's title, so its first property is row 1.
    ASSERT_EQ(row, 1);
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.windowID = window_id();
    click.button.button = SDL_BUTTON_LEFT;
    click.button.x = 20;
    // The rows begin 4 pixels down, and the half height aims at the middle of one. With a row
    // height of 16, row 1 gives 4 + 16 + 8 = 28.
    click.button.y = 4 + row * row_height() + row_height() / 2;
    push(click);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = window_id();
    key.key.keysym.sym = SDLK_BACKSPACE;
    // Four presses remove the four characters of "3; 4", which relies on the click leaving the
    // caret at the end of the text.
    for (int i = 0; i < 4; ++i)
        push(key);
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    typed.text.windowID = window_id();
    std::snprintf(typed.text.text, sizeof typed.text.text, "%s", "7; 8");
    push(typed);
    key.key.keysym.sym = SDLK_RETURN;
    push(key);

    // No event loop runs between the pushes and these checks, so each event must have been handled
    // by the time push() returned. The property and the bound control are checked separately,
    // because the edit has to reach both.
    EXPECT_EQ(holder.properties()->own_property("position")->value(), "7; 8");
    EXPECT_EQ(control.at, (Point{7, 8}));
    // The rows are read again to show that the window's own list follows the edit and that the
    // dimensions were left alone.
    rows(text, sizeof text);
    EXPECT_STREQ(text, "root/shop/ok\n  position = 7; 8\n  dimensions = 30; 40\n");

    host->hide();
    EXPECT_FALSE(host->is_shown());
}

}  // namespace
