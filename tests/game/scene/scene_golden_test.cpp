// A small scene drawn into a memory image through the layer pass, then the coin's control part on
// top through the widget tree, compared with its golden picture. VARNWICK_UPDATE_GOLDEN=1 rewrites the
// picture from the current drawing (look at it before committing).
#include <gtest/gtest.h>

#include "engine/graphics/Graphics.h"
#include "framework/gui/statics.h"
#include "game/scene/basic_renderer.h"
#include "game/scene/coin_renderer.h"
#include "game/scene/effect_renderers.h"
#include "game/scene/movable_text_renderer.h"
#include "tests/game/scene/scene_fixture.h"

namespace {

using namespace ostra::varnwick::gui;

// Two cels stacked: the first orange, the second cyan.
boost::shared_ptr<Lark::MemoryImage> two_frames() {
    std::vector<std::uint32_t> pixels(12 * 24, 0xFFFF8000);
    for (std::size_t i = 12 * 12; i < pixels.size(); ++i)
        pixels[i] = 0xFF00C0C0;
    auto image = boost::make_shared<Lark::MemoryImage>();
    image->SetBits(pixels.data(), 12, 24);
    image->mNumRows = 2;
    return image;
}

// A horizontal ramp from dark to light green, to show mirroring.
boost::shared_ptr<Lark::MemoryImage> ramp() {
    std::vector<std::uint32_t> pixels(24 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 24; ++x)
            pixels[y * 24 + x] = 0xFF000000u | static_cast<std::uint32_t>(40 + x * 9) << 8;
    auto image = boost::make_shared<Lark::MemoryImage>();
    image->SetBits(pixels.data(), 24, 8);
    return image;
}

struct SceneGolden : scene_test::SceneFixture {};

TEST_F(SceneGolden, LayersMessagesStripsAndCoins) {
    add_plain_font();
    images["data/coin.png"] = scene_test::solid(6, 12, 0xFFFFD700, 2);
    images["data/star.png"] = scene_test::solid(4, 4, 0xFFFFFFA0);
    load_skins(
        "<coin-renderer speed=\"120\" acceleration=\"0\"><finish-position position=\"150;10\"/>"
        "<coin path=\"coin.png\" n_rows=\"2\" play-time=\"0.4\"/>"
        "<stars path=\"star.png\" num_rows=\"1\" stars_per_sec=\"12\" speed_abs=\"20\" accel=\"0\" "
        "play_time=\"0.5\"/></coin-renderer>"
        "<game><messages inertia_k=\"0.5\" accel_k=\"0.2\" viewing_time=\"5\">"
        "<default color=\"255;255;255\"><font id=\"plain\"/></default></messages></game>");

    RendererList scene;
    scene.add(std::make_shared<ImageRenderer>(scene_test::solid(160, 120, 0xFF283040), 0, 0, 0));
    // Added first but on the higher layer: the red box covers the blue one.
    scene.add(std::make_shared<ImageRenderer>(scene_test::solid(30, 30, 0xFFC03030), 30, 20, 40));
    scene.add(std::make_shared<ImageRenderer>(scene_test::solid(30, 30, 0xFF3050C0), 20, 35, 55));
    scene.add(std::make_shared<ImageRenderer>(ramp(), 5, 10, 100));
    auto mirrored = std::make_shared<ImageRenderer>(ramp(), 5, 40, 100);
    mirrored->set_mirrored(true);
    scene.add(mirrored);
    // The strip shows its second cel after 0.6 of its 1 s.
    scene.add(std::make_shared<AnimationSpotRenderer>(two_frames(), FloatPoint{100, 60}, 0.0f, FloatPoint{},
                                                      FloatPoint{}, 0.0f, 1.0f, false, 40, false, true));
    auto messages = std::make_shared<MovableTextRenderer>(nullptr);
    messages->show_text(L"Varnwick", {80, 90}, {80, 8});
    scene.add(messages);
    // The coin draws as a child control of the scene's control, after the layer pass.
    ostra::lark::BasicStatic desktop;
    desktop.set_dimensions({160, 120});
    auto coin = std::make_shared<CoinRenderer>(&desktop, FloatPoint{20, 20});
    scene.add(coin);

    Lark::MemoryImage target;
    for (int frame = 0; frame < 8; ++frame) {
        target.Create(160, 120);
        Lark::Graphics g(&target);
        scene.advance_and_draw(g, 0.1f, false);
        desktop.draw_to(&g, 0, 0);
    }

    scene_test::expect_golden("scene.png", target.GetBits(), 160, 120);
}

}  // namespace
