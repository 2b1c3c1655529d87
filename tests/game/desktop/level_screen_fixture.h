// The level screen's tests over the sample content: the sample's first level loaded through a
// headless level run (which also sets the per-user folder and the data folders for the
// sessions of the test), the screen system's view of the application, and a headless widget
// manager drawing into a memory image of the test's screen size, with the scene tests' skins,
// images and plain font (tests/game/scene/scene_fixture.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/graphics/MemoryImage.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/screens/lark_screen_system.h"
#include "platform/headless.h"
#include "tests/game/desktop/sample_level.h"
#include "tests/game/scene/scene_fixture.h"
#include "tools/varnwick-level/headless_level.h"

namespace ostra::varnwick::gui::level_test {

// A window of the given size, never full screen, updated every step_ms.
class AppHost : public ostra::lark::ScreenSystemHost {
public:
    AppHost(int width, int height, std::uint64_t step_ms)
        : width_(width), height_(height), step_ms_(step_ms) {}
    int cursor() const override { return 0; }
    void set_cursor(int) override {}
    bool is_windowed() const override { return true; }
    void switch_screen_mode(bool, bool) override {}
    void set_custom_cursors(bool) override {}
    std::uint64_t step_time_ms() const override { return step_ms_; }
    int width() const override { return width_; }
    int height() const override { return height_; }

private:
    int width_, height_;
    std::uint64_t step_ms_;
};

struct LevelScreenFixture : scene_test::SceneFixture {
    LevelScreenFixture(int screen_width, int screen_height, std::uint64_t step_ms)
        : width(screen_width), height(screen_height), app(screen_width, screen_height, step_ms) {}

    const int width, height;
    tools::HeadlessLevel runner{desktop_test::sample_level()};
    AppHost app;
    Lark::WidgetManager manager;
    Lark::MemoryImage target;

    // The virtual clock, the screen system's host, the target and the mouse area, the plain font,
    // a background of the screen's size ("data/background.png") and a mark ("data/mark.png").
    void SetUp() override {
        SceneFixture::SetUp();
        platform::headless::use_virtual_clock(true, 1000);
        ostra::lark::set_screen_system_host(&app);
        target.Create(width, height);
        manager.SetMouseRects(Lark::Rect(0, 0, width, height), Lark::Rect(0, 0, width, height));
        add_plain_font();
        images["data/background.png"] = scene_test::solid(width, height, 0xFF30281E);
        images["data/mark.png"] = scene_test::solid(10, 10, 0xFF40E040);
        // The hall's graphics files, which the level reads from the data folder beside the test
        // ("Data/"): without sprites, so that the scene holds only what the test puts there.
        for (const std::string file :
             {"Data/Shops-Xml/shop-0-graphics.xml", "Data/Shops-Xml/shop-1-graphics.xml",
              "Data/Shops-Xml/shop-2-graphics.xml", "Data/Shops-Xml/shop-3-graphics.xml",
              "Data/Levels-Xml/common-graphics.xml"}) {
            std::filesystem::create_directories(std::filesystem::path(file).parent_path());
            std::ofstream(file) << "<?xml version=\"1.0\"?>\n<data/>\n";
        }
    }
    void TearDown() override {
        ostra::lark::set_screen_system_host(nullptr);
        SceneFixture::TearDown();
    }

    // One drawing pass of the widget tree into the target.
    void draw() {
        manager.UpdateFrame();
        manager.mImage = &target;
        manager.DrawScreen();
    }
};

}  // namespace ostra::varnwick::gui::level_test
