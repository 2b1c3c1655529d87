// The maker's application layer: frame periods, the publisher file, window fitting and stored
// positions, localised paths.
#include <gtest/gtest.h>

#include "framework/app/App.h"
#include "framework/app/paths.h"
#include "platform/files.h"
#include "tests/support/temp_folder.h"

#include <filesystem>

namespace {

// Runs a test with the working directory in a scratch folder.
class InFolder {
public:
    explicit InFolder(const std::string& folder) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

TEST(AppLayer, FramePeriodsInWholeMilliseconds) {
    const std::pair<double, std::int64_t> cases[] = {
        {0.032, 32}, {0.0004, 1}, {0.0, 1}, {0.0105, 11}, {0.01, 10}};
    for (auto [dt, ms] : cases)
        EXPECT_EQ(ostra::lark::frame_period_ms(dt), ms) << dt;
}

TEST(AppLayer, PublisherFileCreatedOnFirstRunWithDefaults) {
    test_support::TempFolder tmp;
    std::string path = tmp / "publisher/app.xml";
    std::string language, publisher;
    ASSERT_TRUE(ostra::lark::read_publisher_file(path, language, publisher));
    EXPECT_EQ(language, "en");
    EXPECT_EQ(publisher, "ostravel42");
    std::string text = test_support::read_file(path);
    EXPECT_NE(text.find("language=\"en\""), std::string::npos) << text;
    EXPECT_NE(text.find("publisher=\"ostravel42\""), std::string::npos) << text;

    // A language already chosen is kept; the publisher comes from the file.
    tmp.file("publisher/app.xml", "<?xml version=\"1.0\"?><app language=\"de\" publisher=\"acme\"/>");
    std::string chosen = "fr", other;
    ASSERT_TRUE(ostra::lark::read_publisher_file(path, chosen, other));
    EXPECT_EQ(chosen, "fr");
    EXPECT_EQ(other, "acme");

    // A damaged file is left as it is and told with where it breaks; what it cannot give, the
    // defaults give (an empty language or publisher would lose the game's files or the player's).
    const struct {
        const char* bytes;
        std::string chosen;
        const char* language;
        const char* problem;
    } damaged[] = {
        {"<app", "", "en", "Error parsing start element tag at line 1"},
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<app language=\"de\" pub", "", "en",
         "Error parsing element attribute at line 2"},
        {"<?xml version=\"1.0\"?>\n<app language=\"de\" publisher=\"acme\">\n", "fr", "fr",
         "Start-end tags mismatch at line 2"},
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.bytes);
        tmp.file("publisher/app.xml", c.bytes);
        std::string l2 = c.chosen, p2, problem;
        EXPECT_FALSE(ostra::lark::read_publisher_file(path, l2, p2, &problem));
        EXPECT_EQ(l2, c.language);
        EXPECT_EQ(p2, "ostravel42");
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(test_support::read_file(path), c.bytes) << "a damaged file is not written over";
    }

    // A missing file that cannot be made (its folder lies below a file): the defaults hold.
    tmp.file("blocked", "");
    std::string l3, p3;
    EXPECT_FALSE(ostra::lark::read_publisher_file(tmp / "blocked/publisher/app.xml", l3, p3));
    EXPECT_EQ(l3, "en");
    EXPECT_EQ(p3, "ostravel42");
}

TEST(AppLayer, WindowFitsIntoWorkArea) {
    struct Case {
        RECT work;
        RECT expected;
    };
    const RECT outer{0, 0, 816, 638};
    const RECT client{0, 0, 800, 600};
    const Case cases[] = {
        {{0, 0, 1024, 768}, {104, 65, 920, 703}},
        {{0, 0, 700, 1000}, {0, 224, 700, 775}},
        {{100, 0, 900, 600}, {117, 0, 882, 600}},  // taskbar on the left: stays inside
    };
    for (const Case& c : cases) {
        RECT r = ostra::lark::fit_to_work_area(c.work, outer, client);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right - r.left, c.expected.right - c.expected.left);
        EXPECT_EQ(r.bottom - r.top, c.expected.bottom - c.expected.top);
        EXPECT_GE(r.left, c.work.left);
        EXPECT_LE(r.right, c.work.right);
    }
}

// The whole multiple of the 800 x 600 picture a window starts at: the largest whose window, frame
// included, fits the desktop's usable area.
TEST(AppLayer, WindowStartsAtTheLargestWholeScaleThatFits) {
    struct Case {
        RECT work;
        int scale;
    };
    const RECT outer{0, 0, 816, 638};
    const RECT client{0, 0, 800, 600};
    const Case cases[] = {
        {{0, 0, 1024, 768}, 1},   {{0, 0, 1920, 1040}, 1},  // 1920 x 1080 less a panel: 1238 rows do not fit
        {{0, 0, 1920, 1238}, 2},                            // exactly the window at x2
        {{0, 0, 1920, 1237}, 1},  {{0, 0, 1615, 1400}, 1},  // one column short of x2
        {{0, 32, 2560, 1440}, 2},                           // 2560 x 1440 with a top panel
        {{0, 0, 3840, 2160}, 3},  {{0, 0, 700, 500}, 1},    // not even x1 fits: the window is shrunk instead
    };
    for (const Case& c : cases)
        EXPECT_EQ(ostra::lark::whole_scale_to_fit(c.work, outer, client), c.scale)
            << c.work.right - c.work.left << "x" << c.work.bottom - c.work.top;
    EXPECT_EQ(ostra::lark::whole_scale_to_fit({0, 0, 3840, 2160}, {0, 0, 16, 38}, {0, 0, 0, 0}), 1);
}

TEST(AppLayer, StoredWindowPositions) {
    EXPECT_EQ(ostra::lark::window_position_key(true),
              "Software\\Ostravel42\\CommonParam\\AppPos\\widescreen");
    EXPECT_EQ(ostra::lark::window_position_key(false), "Software\\Ostravel42\\CommonParam\\AppPos\\3x4");
    struct Case {
        const char* text;
        bool ok;
        int x, y;
    };
    const Case cases[] = {
        {"-300; 50", true, -300, 50}, {"120; 64", true, 120, 64}, {"5000; 10", false, 0, 0},
        {"10; 2500", false, 0, 0},    {"-900; 10", false, 0, 0},  {"garbage", false, 0, 0},
    };
    for (const Case& c : cases) {
        int x = 0, y = 0;
        EXPECT_EQ(ostra::lark::parse_window_position(c.text, 816, 638, &x, &y), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(y, c.y);
        }
    }
    EXPECT_TRUE(ostra::lark::storable_window_position(RECT{-300, 50, 516, 688}));
    EXPECT_FALSE(ostra::lark::storable_window_position(RECT{-900, 50, -84, 688}));
}

TEST(AppLayer, PathLocalizerRedirectsDataFolder) {
    test_support::TempFolder tmp;
    tmp.file("data_de/levels/a.xml");
    InFolder in(tmp.root());
    platform::clear_path_cache();
    ostra::lark::PathLocalizer de("de");
    EXPECT_EQ(de.root(), "data_de");
    EXPECT_EQ(de.localize("data/levels/a.xml"), "data_de/levels/a.xml");
    EXPECT_EQ(de.localize("data\\levels\\a.xml"), "data_de/levels\\a.xml");
    ostra::lark::PathLocalizer none("xx");
    EXPECT_EQ(none.localize("data/levels/a.xml"), "data/levels/a.xml");
}

TEST(AppLayer, ResourceLocalPaths) {
    EXPECT_EQ(ostra::lark::resource_local_path("Data/Images/Bg.png", "/games/shop/", "fr"),
              "data/fr/images/bg.png");
    EXPECT_EQ(
        ostra::lark::resource_local_path("c:\\games\\shop\\data\\images\\x.png", "C:\\Games\\Shop\\", "fr"),
        "data/fr\\images\\x.png");
    // The program's folder holds "data" itself: the cut is after it.
    EXPECT_EQ(ostra::lark::resource_local_path("/opt/mydata/game/data/a.png", "/opt/mydata/game/", "de"),
              "data/de/a.png");
}

}  // namespace
