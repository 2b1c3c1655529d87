// Particle effects started by skin path: spread over the path's rectangles and started one
// delay after another, at most one per update; a single effect at the given place otherwise;
// drawn through the widget tree over a parent sized after the effect started, matched with a
// golden picture (VARNWICK_UPDATE_GOLDEN=1 rewrites it; look at it before committing).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/graphics/Graphics.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/gui/particles.h"
#include "framework/gui/statics.h"
#include "game/scene/effect_renderers.h"
#include "tests/game/scene/scene_fixture.h"

namespace {

using ostra::varnwick::gui::ParticlesRenderer;

struct ParticlesTest : scene_test::SceneFixture {
    // The effect "root/fx/burst" with the given rectangles (language skin) and delay.
    void effect_skin(const std::string& rects, const std::string& delay) {
        images["data/burst.png"] = scene_test::solid(4, 4, 0xFFFFFFFF);
        load_skins("<fx><burst path=\"burst.png\"><rects delay=\"" + delay + "\"/></burst></fx>",
                   "<fx><burst position=\"7;8\"><rects " + rects + "/></burst></fx>");
    }
};

TEST_F(ParticlesTest, WithoutUsableRectanglesOneEffectStartsAtOnce) {
    const char* cases[] = {"", "rect0=\"10;10;10;20\" rect1=\"5;5;1;1\"", "rect0=\"1;2;3\"",
                           "rect1=\"0;0;50;50\""};
    for (const char* rects : cases) {
        SCOPED_TRACE(rects);
        effect_skin(rects, "0.5");
        ParticlesRenderer r(nullptr);
        EXPECT_EQ(r.layer(), 40002);
        r.start_effect("root/fx/burst");
        EXPECT_EQ(r.particles().emitter_count(), 1);
        EXPECT_EQ(r.pending_count(), 0u);
    }
}

TEST_F(ParticlesTest, RectanglesWithoutDelayStartTogether) {
    effect_skin("rect0=\"0;0;10;10\" rect1=\"20;20;30;30\" rect2=\"40;40;40;50\"", "0");
    ParticlesRenderer r(nullptr);
    r.start_effect_at("root/fx/burst", 100, 100);
    EXPECT_EQ(r.particles().emitter_count(), 2);
    EXPECT_EQ(r.pending_count(), 0u);
}

TEST_F(ParticlesTest, DelayedRectanglesStartOnePerDelay) {
    effect_skin("rect0=\"0;0;10;10\" rect1=\"20;20;30;30\" rect2=\"5;5;6;6\"", "0.5");
    ParticlesRenderer r(nullptr);
    r.start_effect_at("root/fx/burst", 100, 100);
    EXPECT_EQ(r.particles().emitter_count(), 0);
    EXPECT_EQ(r.pending_count(), 3u);
    struct Step {
        float dt;
        std::size_t pending;
    };
    // Paused updates (dt 0) wait; the timer restarts after every start; a long update starts one.
    const Step steps[] = {{0.0f, 3}, {0.3f, 3}, {0.3f, 2}, {0.1f, 2}, {5.0f, 1}, {5.0f, 0}};
    for (const Step& s : steps) {
        r.update(s.dt);
        EXPECT_EQ(r.pending_count(), s.pending) << s.dt;
    }
}

TEST_F(ParticlesTest, ANewStartRestartsTheTimerAndKeepsWhatWaits) {
    effect_skin("rect0=\"0;0;10;10\"", "0.5");
    ParticlesRenderer r(nullptr);
    r.start_effect_at("root/fx/burst", 0, 0);
    r.update(0.4f);
    r.start_effect_at("root/fx/burst", 0, 0);
    EXPECT_EQ(r.pending_count(), 2u);
    r.update(0.4f);
    EXPECT_EQ(r.pending_count(), 2u);
    r.update(0.1f);
    EXPECT_EQ(r.pending_count(), 1u);
}

TEST_F(ParticlesTest, NothingStartsWithEffectsOff) {
    effect_skin("", "0");
    ostra::varnwick::gui::set_effects_enabled_source([] { return false; });
    ParticlesRenderer r(nullptr);
    r.start_effect_at("root/fx/burst", 0, 0);
    EXPECT_EQ(r.particles().emitter_count(), 0);
    ostra::varnwick::gui::set_effects_enabled_source(nullptr);
}

// The particles are drawn in normal mode: the software triangle rasterizer that draws
// transformed images into memory images draws only that mode.
TEST_F(ParticlesTest, DrawnThroughTheWidgetTreeOverAParentSizedLater) {
    std::ifstream effect(std::string(VARNWICK_SOURCE_DIR) + "/content/data/particles/available.psi",
                         std::ios::binary);
    std::ostringstream bytes;
    bytes << effect.rdbuf();
    folder.write("data/burst.psi", bytes.str());
    images["data/spark.png"] = scene_test::solid(4, 4, 0xFFFFC040);
    load_skins("<fx><burst path=\"spark.png\" psi=\"burst.psi\"><rects delay=\"0\"/></burst></fx>",
               "<fx><burst position=\"40;30\"/></fx>");
    Lark::WidgetManager manager;
    ostra::lark::BasicStatic desktop;
    ParticlesRenderer r(&desktop);
    manager.AddWidget(desktop.widget());
    r.start_effect("root/fx/burst");
    ASSERT_EQ(r.particles().emitter_count(), 1);
    r.particles().emitter(0)->set_additive(false);
    desktop.set_dimensions({80, 60});
    for (int i = 0; i < 5; ++i)
        r.update(0.1f);

    Lark::MemoryImage target;
    target.Create(80, 60);
    {
        Lark::Graphics g(&target);
        manager.DrawTopWidgets(&g);
    }
    manager.RemoveWidget(desktop.widget());

    const int width = 80, height = 60;
    const std::uint32_t* pixels = target.GetBits();
    int lit = 0;
    for (int i = 0; i < width * height; ++i)
        lit += (pixels[i] & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 20);
    scene_test::expect_golden("particles.png", pixels, width, height);
}

}  // namespace
