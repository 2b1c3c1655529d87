// The screen control's background lookup, heat map and drawing; the inactive-screen drawer; the
// loading screen's bar; pictures of screens.
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "base/properties/property_manager_selecter.h"
#include "base/resources/group_resource_manager.h"
#include "base/resources/resource.h"
#include "base/resources/resource_manager.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/resources/ResourceManager.h"
#include "framework/a3d/animation_render.h"
#include "framework/a3d/resource_a3d.h"
#include "framework/gui/skin.h"
#include "framework/screens/grm_loading_screen.h"
#include "framework/screens/gui_utils.h"
#include "framework/screens/inactive_screen_drawer.h"
#include "framework/screens/lark_basic_screen.h"
#include "framework/screens/screen_control.h"
#include "tests/framework/screens/screens_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace screens_test;
using namespace ostra::lark;

// The low byte, 0xA0, is the one the picture tests compare, so a new colour needs new expected
// values there.
constexpr std::uint32_t kScreenBackground = 0xFF2060A0u;

// The pixels are written straight into the image's buffer, so BitsChanged has to follow the loop.
// The returned pointer owns the image.
boost::shared_ptr<Lark::Image> solid_image(int width, int height, std::uint32_t colour) {
    auto* image = new Lark::MemoryImage();
    image->Create(width, height);
    std::uint32_t* bits = image->GetBits();
    for (int i = 0; i < width * height; ++i)
        bits[i] = colour;
    image->BitsChanged();
    return boost::shared_ptr<Lark::Image>(image);
}

// A screen with a skin path of its own, built the way game screens are.
class PathScreen : public ostra::lark::BasicScreen {
public:
    explicit PathScreen(const std::string& path) : ostra::lark::BasicScreen(path) {}
    // The cast is to a reference, so a control that is not a ScreenControl throws std::bad_cast
    // here instead of yielding a null pointer.
    ScreenControl& root() { return dynamic_cast<ScreenControl&>(control()); }
};

// Gives each test a skin, property files, images and animations of its own. The current directory
// belongs to the whole process: SetUp moves it into the temporary folder, so relative names such
// as "gui/anim.a3d" resolve there, and TearDown moves it back.
struct SkinnedScreensTest : ScreensTest {
    test_support::TempFolder folder{"varnwick-screens"};
    std::filesystem::path previous = std::filesystem::current_path();
    std::vector<std::string> images_asked;
    ostra::resources::ResourceManager animations;

    void SetUp() override {
        ScreensTest::SetUp();
        // This comes before the property managers are registered because their file names are
        // relative.
        std::filesystem::current_path(folder.root());
        set_property_manager_selecter(
            boost::shared_ptr<PropertyManagerSelecter>(new PropertyManagerSelecter()));
        property_manager_selecter()->register_property_manager(kCommonPropertyManagerId, "properties.xml");
        property_manager_selecter()->register_property_manager(kLangPropertyManagerId, "properties_en.xml");
        // Whatever path is asked for, the answer is a 64 by 32 image of the one colour, so no
        // image file is decoded. The function captures this fixture and must be unset before the
        // fixture goes.
        set_skin_image_source({[this](const std::string& path) {
                                   images_asked.push_back(path);
                                   return solid_image(64, 32, kScreenBackground);
                               },
                               [](const std::string& path) { return path; }});
        animations.register_loader("a3d::animation", std::make_shared<ResourceA3dLoader>());
        set_a3d_resource_manager(&animations);
    }
    void TearDown() override {
        // Screens go first, while the skins and the animation manager they were built with are
        // still in place.
        screens.clear();
        // The manager was registered by address and is a member of this fixture, so the
        // registration is dropped before the member is destroyed.
        set_a3d_resource_manager(nullptr);
        Skin::destroy_language_skin();
        Skin::destroy_common_skin();
        set_skin_image_source({});
        set_property_manager_selecter(nullptr);
        std::filesystem::current_path(previous);
        ScreensTest::TearDown();
    }
    // Call this before making a screen whose skin path lies in the given XML. The file name has to
    // be set before the skin is created from it.
    void common_skin(const std::string& xml) {
        folder.write("common_skin.xml", xml);
        Skin::set_common_skin_file(folder.path("common_skin.xml").c_str());
        Skin::create_common_skin(nullptr);
    }
    // The size is set before the push, so a background found for the screen meets the size the
    // test asked for. The push is only queued; calculate() carries it out, so the screen is on the
    // stack on return.
    std::shared_ptr<PathScreen> shown(const std::string& path, Size size, bool modal = false) {
        auto s = std::make_shared<PathScreen>(path);
        s->control().set_dimensions(size);
        if (modal)
            screens.push_modal(s);
        else
            screens.push(s);
        screens.calculate();
        return s;
    }
};

// Follows the reference count of a skin group: 1 with the first screen, 2 while a second one with
// the same path lives, 1 again after it, and 0 once the first is gone, when the font can no longer
// be found.
TEST_F(SkinnedScreensTest, SkinResourcesLiveAsLongAsTheirScreens) {
    folder.write("fonts/menu.txt", "CreateLayer Main; LayerSetAscent Main 12;\n");
    folder.write("resources.xml",
                 "<ResourceManifest>"
                 "<Resources id=\"root/menu\"><SetDefaults path=\"" +
                     folder.root() +
                     "\"/>"
                     "<Font id=\"MENU\" path=\"fonts/menu.txt\"/></Resources>"
                     "<Resources id=\"root/broken\"><Image id=\"GONE\" path=\"gone.png\"/></Resources>"
                     "</ResourceManifest>");
    folder.write("skin_en.xml", "<root/>");
    folder.write("en.xml", "<root/>");
    Skin::set_resources_file(folder.path("resources.xml").c_str());
    Skin::set_language_skin_file(folder.path("skin_en.xml").c_str());
    Skin::set_texts_file(folder.path("en.xml").c_str());
    Lark::ResourceManager resources;
    Skin::create_language_skin(&resources);

    {
        auto first = std::make_shared<PathScreen>("root/menu");
        EXPECT_TRUE(resources.FindFont("MENU"));
        EXPECT_EQ(resources.GroupReferenceCount("root/menu"), 1);
        {
            PathScreen second("root/menu");
            EXPECT_EQ(resources.GroupReferenceCount("root/menu"), 2);
        }
        EXPECT_TRUE(resources.FindFont("MENU"));
        screens.push(first);
        screens.calculate();
        // Closing makes the stack let go of the screen, but the local pointer still holds it, so
        // the font has to survive until the enclosing block ends.
        screens.close_top();
        screens.calculate();
        EXPECT_TRUE(resources.FindFont("MENU"));  // closed, but still held by its maker
    }
    EXPECT_EQ(resources.GroupReferenceCount("root/menu"), 0);
    EXPECT_FALSE(resources.FindFont("MENU"));

    // A screen without a skin path loads nothing; a group that fails throws its error and keeps
    // no reference.
    ostra::lark::BasicScreen plain;
    EXPECT_EQ(resources.GroupReferenceCount(""), 0);
    try {
        // An object whose constructor throws gets no destructor call of its own, so the zero count
        // checked below means the reference was given back during construction.
        PathScreen broken("root/broken");
        ADD_FAILURE() << "no error for a group that cannot load";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("gone.png"), std::string::npos) << e.what();
    }
    EXPECT_EQ(resources.GroupReferenceCount("root/broken"), 0);
    // The language skin was created with the address of the local resource manager, so it is
    // destroyed before that manager leaves scope.
    Skin::destroy_language_skin();
    Skin::set_resources_file("data/resources.xml");
}

TEST_F(SkinnedScreensTest, BackgroundLookupAndSize) {
    std::filesystem::create_directories("gui");
    std::filesystem::copy_file(VARNWICK_SOURCE_DIR "/content/data/animations/coin_turn.a3d", "gui/anim.a3d");
    folder.write("gui/pic.png", "not read: the image source answers");
    common_skin(
        "<root><still><backgroundA3D-image path=\"gui/back\"/></still>"
        "<anim><backgroundA3D-image path=\"gui/anim\"/></anim>"
        "<file><backgroundA3D-image path=\"gui/pic.png\"/></file><none/></root>");
    struct Case {
        const char* path;
        Size before;
        bool image;
        bool animation;
        Size after;
    };
    // A screen of size 0 by 0 takes the image's 64 by 32, while one already sized 128 by 64 keeps
    // its size and the image is stretched. An animation leaves the 100 by 50 as it was, and a skin
    // node without a background changes nothing.
    const Case cases[] = {
        {"root/still", {0, 0}, true, false, {64, 32}},    {"root/still", {128, 64}, true, false, {128, 64}},
        {"root/anim", {100, 50}, false, true, {100, 50}},  // only the name with ".a3d" exists
        {"root/file", {0, 0}, true, false, {64, 32}},     {"root/none", {0, 0}, false, false, {0, 0}},
    };
    for (const Case& c : cases) {
        auto s = shown(c.path, c.before);
        EXPECT_EQ(static_cast<bool>(s->root().background_image()), c.image) << c.path;
        // The animation object is there in every case, even without a background; has_animation()
        // tells whether something was loaded into it.
        EXPECT_EQ(s->root().background_animation()->has_animation(), c.animation) << c.path;
        EXPECT_EQ(s->control().get_dimensions(), c.after) << c.path;
        screens.clear();
    }
}

TEST_F(SkinnedScreensTest, PictureOfAScreenShowsItsStretchedBackground) {
    common_skin("<root><still><backgroundA3D-image path=\"gui/back\"/></still></root>");
    auto s = shown("root/still", {128, 64});
    // create_screen_image hands back a raw pointer that the caller owns.
    std::unique_ptr<Lark::MemoryImage> picture(create_screen_image(*s));
    ASSERT_EQ(picture->GetWidth(), 128);
    ASSERT_EQ(picture->GetHeight(), 64);
    // The probes are the first pixel, the last one and one between. Rows are 128 pixels long, so
    // (127, 63) is index 63 * 128 + 127 = 8191, the last of 8192; an unstretched 64 by 32 image
    // would not reach it.
    for (auto [x, y] : {std::pair{0, 0}, {127, 63}, {64, 10}})
        EXPECT_NEAR(static_cast<int>(picture->GetBits()[y * 128 + x] & 0xFF), 0xA0, 1) << x << "," << y;

    Lark::MemoryImage wrong;
    wrong.Create(799, 600);
    // The target must have exactly the size passed in; being one pixel too narrow is enough for an
    // error.
    EXPECT_THROW(capture_screen(wrong, manager, 800, 600), std::runtime_error);
    Lark::MemoryImage right;
    right.Create(800, 600);
    right.Clear();
    capture_screen(right, manager, 800, 600);
    EXPECT_NEAR(static_cast<int>(right.GetBits()[5 * 800 + 5] & 0xFF), 0xA0, 1);
}

TEST_F(SkinnedScreensTest, HeatMapReportsPressesOnTheTopScreenOnly) {
    std::vector<std::string> reports;
    // The sender is shared by all screen controls and refers to the local list, so the last line
    // of the test replaces it with an empty one before the list is destroyed.
    ScreenControl::set_heatmap_sender(
        [&](const std::string& group, const std::string& location, int x, int y) {
            reports.push_back(group + "/" + location + " " + std::to_string(x) + "," + std::to_string(y));
        });
    auto s = shown("root/menu", {800, 600});
    s->root().set_heatmap("menu", "main");
    manager.MouseMove(30, 40);
    manager.MouseDown(30, 40, 1);
    manager.MouseUp(30, 40, 1);
    // Exactly one entry: the press is reported, the move and the release are not.
    EXPECT_EQ(reports, (std::vector<std::string>{"menu/main 30,40"}));
    shown("root/dialog", {200, 100}, true);
    // The same point is pressed again, but the dialog is now on top, so the menu's heat map adds
    // nothing.
    manager.MouseDown(30, 40, 1);
    EXPECT_EQ(reports.size(), 1u);
    ScreenControl::set_heatmap_sender({});
}

TEST_F(SkinnedScreensTest, WireframeDrawingFillsTheControlGrey) {
    common_skin("<root><none/></root>");
    struct Case {
        bool wireframe;
        std::uint32_t inside;
    } cases[] = {{false, 0xFF000000u}, {true, 0xFF646464u}};
    // Position (4, 2) and size 20 by 10 cover x from 4 to 23 and y from 2 to 11. The probes take
    // the first and last pixel inside and the neighbours just outside, which catches a rectangle
    // that is one pixel off.
    for (const Case& c : cases) {
        host.wireframe_on = c.wireframe;
        auto s = shown("root/none", {20, 10});
        s->control().set_position(Point{4, 2});
        Lark::MemoryImage target;
        target.Create(40, 20);
        std::uint32_t* bits = target.GetBits();
        std::fill(bits, bits + 40 * 20, 0xFF000000u);
        target.BitsChanged();
        Lark::Graphics g(&target);
        // An unusual colour, set so that the check after on_draw notices if the control leaves its
        // own drawing colour behind.
        g.SetColor(Lark::Color(1, 2, 3, 4));
        s->root().on_draw(&g);
        EXPECT_EQ(g.GetColor(), Lark::Color(1, 2, 3, 4)) << "the drawing colour is kept";
        // The rectangle is the control's own, taken in its drawing coordinates.
        for (auto [x, y] : {std::pair{4, 2}, {23, 11}})
            EXPECT_EQ(target.GetBits()[y * 40 + x], c.inside) << c.wireframe << " " << x << "," << y;
        for (auto [x, y] : {std::pair{3, 2}, {24, 11}, {4, 12}})
            EXPECT_EQ(target.GetBits()[y * 40 + x], 0xFF000000u) << c.wireframe << " " << x << "," << y;
        screens.clear();
    }
    host.wireframe_on = false;
}

TEST_F(SkinnedScreensTest, CoveredScreenTurnsGreyOverHalfASecond) {
    common_skin(
        "<root><menu><InactiveScreenDrawer><BlackAndWhite enabled=\"true\" alpha_inc_time=\"0.5\"/>"
        "</InactiveScreenDrawer></menu><plain/></root>");
    // The skin node has no InactiveScreenDrawer element, so there is no drawer to make and the
    // result is null.
    EXPECT_FALSE(make_inactive_screen_drawer(*shown("root/plain", {10, 10})));
    screens.clear();

    auto s = shown("root/menu", {64, 32});
    s->root().set_background_image(solid_image(64, 32, 0xFF00FF00u));
    s->root().on_update(0.0f);  // the drawer is made at the first update
    auto* drawer = dynamic_cast<InactiveScreenDrawer_BlackAndWhite*>(s->root().inactive_drawer());
    ASSERT_NE(drawer, nullptr);
    drawer->on_update(0.25f);
    EXPECT_FALSE(drawer->has_picture());  // on top: nothing to cover

    shown("root/dialog", {20, 20}, true);
    // Alpha rises by 255 / 0.5 per second, so a quarter second gives 127.5. The quarter second
    // spent on top did not count, or alpha would already be 255 here. The third update shows that
    // it stops at 255.
    drawer->on_update(0.25f);
    EXPECT_TRUE(drawer->has_picture());
    EXPECT_FLOAT_EQ(drawer->alpha(), 127.5f);
    drawer->on_update(0.25f);
    EXPECT_FLOAT_EQ(drawer->alpha(), 255.0f);
    drawer->on_update(0.25f);
    EXPECT_FLOAT_EQ(drawer->alpha(), 255.0f);

    // Drawn over the screen: green (0, 255, 0) turns grey 153 (the blits' white modulation may
    // take a step or two off).
    Lark::MemoryImage out;
    out.Create(64, 32);
    out.Clear();
    {
        Lark::Graphics g(&out);
        drawer->on_draw(&g);
    }
    const std::uint32_t grey = out.GetBits()[5 * 64 + 5];
    EXPECT_EQ(grey >> 24, 0xFFu);
    for (int shift : {16, 8, 0})
        EXPECT_NEAR(static_cast<int>((grey >> shift) & 0xFF), 153, 3);

    screens.close_top();
    screens.calculate();
    drawer->on_update(0.25f);
    EXPECT_FALSE(drawer->has_picture());
}

TEST_F(SkinnedScreensTest, LoadingBarFollowsTheRealProgressSmoothly) {
    int completions = 0;
    GrmLoadingScreen loading;
    loading.set_completion([&] { ++completions; });
    float last = 0.0f;
    int frames = 0;
    // The frame limit keeps a bar that never completes from hanging the test.
    while (completions == 0 && frames < 1000) {
        // Both values are read before calculate() because it changes them. With the real progress
        // at 1, a bar at 0.5 gives 0.6 and the duration must shrink; at 0.9 it gives 1.08 and
        // nothing is demanded.
        const float duration = loading.duration();
        const float before = loading.shown_progress();
        loading.calculate();  // without a group manager the real progress is 1
        ++frames;
        EXPECT_GE(loading.shown_progress(), last);
        last = loading.shown_progress();
        if (1.0f > before * 1.2f)
            EXPECT_LT(loading.duration(), duration);  // behind by more than a fifth: faster
    }
    EXPECT_EQ(completions, 1);
    EXPECT_GT(frames, 5);  // moved, not jumped
    EXPECT_FLOAT_EQ(loading.shown_progress(), 1.0f);
    loading.calculate();
    EXPECT_EQ(completions, 1);

    Lark::MemoryImage out;
    out.Create(800, 600);
    {
        Lark::Graphics g(&out);
        loading.on_draw(g);
    }
    // Column 799 is the last of 800, so a coloured pixel there means the bar spans the full width.
    EXPECT_EQ(out.GetBits()[5 * 800 + 799], 0xFFFFFFFFu);   // the shown bar, full width
    EXPECT_EQ(out.GetBits()[15 * 800 + 799], 0xFFFF0000u);  // the real one under it
    EXPECT_EQ(out.GetBits()[100 * 800 + 5], 0xFF000000u);
}

// A loader whose loads wait at a gate the test opens one resource at a time.
class GatedLoader : public ostra::resources::ResourceLoader {
public:
    // Runs on the manager's worker thread. The wait releases the mutex, so the test thread can add
    // a permit meanwhile. Loads and test calls share one condition variable, which is why each
    // change notifies all waiters.
    std::shared_ptr<ostra::resources::Resource> load(const std::string& path,
                                                     const std::string& data) override {
        std::unique_lock<std::mutex> hold(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait(hold, [this] { return permits > 0; });
        --permits;
        --waiting;
        ++loaded;
        changed.notify_all();
        return std::make_shared<ostra::resources::Resource>(path, data);
    }
    // Lets one load through and waits until it has finished.
    void let_one_through() {
        // The old count is read under the same lock that adds the permit, so a quick load cannot
        // slip by unnoticed. As waiting falls in the same locked step in which loaded rises, a
        // following wait_until_waiting() can be met only by a later load.
        std::unique_lock<std::mutex> hold(mutex);
        const int before = loaded;
        ++permits;
        changed.notify_all();
        changed.wait(hold, [&] { return loaded > before; });
    }
    void wait_until_waiting() {
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait(hold, [this] { return waiting > 0; });
    }
    void open() {
        std::lock_guard<std::mutex> hold(mutex);
        // Far more permits than the test has resources, so the remaining loads pass without
        // another call.
        permits = 1000;
        changed.notify_all();
    }

    // Guards the three counters below, which the worker and the test thread both use.
    std::mutex mutex;
    std::condition_variable changed;
    int waiting = 0;
    int permits = 0;
    int loaded = 0;
};

class ControlGroupHost : public TestHost {
public:
    // Hands out a borrowed pointer; the manager has to outlive its use through this host.
    ostra::resources::GroupResourceManager* group_resource_manager() override { return grm; }
    ostra::resources::GroupResourceManager* grm = nullptr;
};

TEST_F(SkinnedScreensTest, LoadingBarOfARealGroupNeverRunsAheadAndEndsOnceItIsLoaded) {
    auto gate = std::make_shared<GatedLoader>();
    ostra::resources::GroupResourceManager grm;
    grm.register_loader("test::gated", gate);
    grm.set_worker_count(1);  // one resource at a time: the real progress moves in thirds
    grm.start(folder / "grm.dat", "", 0);
    for (const char* file : {"a", "b", "c"})
        grm.group("Screen")->add_resource("test::gated", file, "");
    ControlGroupHost group_host;
    group_host.grm = &grm;
    set_screen_system_host(&group_host);
    // Whatever happens, the worker is let go and the fixture's host comes back before the
    // manager stops.
    struct Release {
        GatedLoader& gate;
        TestHost& host;
        // Locals are destroyed in reverse order, so this runs before the host and the manager
        // declared above it go, also when a failed ASSERT leaves the test early. A worker still
        // waiting at the gate could otherwise not finish.
        ~Release() {
            gate.open();
            set_screen_system_host(&host);
        }
    } release{*gate, host};

    int completions = 0;
    GrmLoadingScreen loading;
    loading.set_groups({"Screen"});
    loading.set_completion([&] { ++completions; });
    loading.load();
    EXPECT_EQ(completions, 0);
    for (int loaded = 0; loaded < 3; ++loaded) {
        gate->wait_until_waiting();  // the worker took the next resource and waits at the gate
        const float real = grm.progress();
        // The resource now being loaded already counts: with none finished the progress is 1/3,
        // and with the third still at the gate it is 1.
        EXPECT_NEAR(real, (loaded + 1) / 3.0f, 1e-5f);
        // The bar catches up with the real progress without passing it, then waits there.
        int frames = 0;
        while (loading.shown_progress() < real - 1e-5f && frames < 5000) {
            loading.calculate();
            ++frames;
            ASSERT_LE(loading.shown_progress(), real + 1e-6f);
        }
        EXPECT_NEAR(loading.shown_progress(), real, 1e-5f) << frames << " frames";
        for (int frame = 0; frame < 5; ++frame)
            loading.calculate();
        EXPECT_NEAR(loading.shown_progress(), real, 1e-5f);
        // In the last round the bar is full while the third resource still waits, so completion
        // has to depend on the group being loaded and not on the bar.
        EXPECT_EQ(completions, 0) << "a resource is still loading";
        // The third resource stays at the gate until open() below, after the last round has made
        // its checks.
        if (loaded < 2)
            gate->let_one_through();
    }
    gate->open();
    while (!grm.is_idle())
        std::this_thread::yield();
    loading.calculate();
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(grm.is_group_ready("Screen"));
    loading.calculate();
    EXPECT_EQ(completions, 1);
}

}  // namespace
