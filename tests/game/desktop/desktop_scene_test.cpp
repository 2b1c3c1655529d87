// The desktop's scene: sprites of a level graphics file become the scene's renderers, and the
// draw pass runs only once the level is prepared.
#include "game/desktop/desktop_scene.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "game/core/level_graphics.h"
#include "game/scene/effect_renderers.h"

namespace ostra::varnwick::gui {
namespace {

const std::string kData = std::string(VARNWICK_SOURCE_DIR) + "/tests/game/desktop/data/";

boost::shared_ptr<Lark::MemoryImage> solid(int width, int height, std::uint32_t color) {
    auto image = boost::make_shared<Lark::MemoryImage>();
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, color);
    image->SetBits(pixels.data(), width, height);
    return image;
}

struct Pictures {
    std::map<std::string, boost::shared_ptr<Lark::Image>> by_path;
    DesktopScene::ImageLoader loader() {
        return [this](const std::string& path) {
            const auto it = by_path.find(path);
            return it == by_path.end() ? boost::shared_ptr<Lark::Image>() : it->second;
        };
    }
};

TEST(DesktopScene, SpritesBecomeRenderers) {
    Pictures pictures;
    for (const char* id : {"a/zero", "a/one", "a/three", "a/fan", "a/flat"})
        pictures.by_path[std::string("D/Gui/Sprites/") + id] = solid(8, 8, 0xFF00FF00u);
    DesktopScene scene(pictures.loader());
    // The last sheet of the file is missing: the level set-up stops there.
    EXPECT_THROW(add_scene_sprites_from(kData + "sprites.xml", "D/", scene), std::runtime_error);

    pictures.by_path["D/Gui/Sprites/a/missing"] = solid(8, 4, 0xFF0000FFu);
    DesktopScene complete(pictures.loader());
    add_scene_sprites_from(kData + "sprites.xml", "D/", complete);
    const auto& list = complete.renderers().renderers();
    // sprite1 then sprite0 (sprite3 after the gap is never read); then the animations from the
    // last, the one without columns left out.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_NE(dynamic_cast<ImageRenderer*>(list[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<ImageRenderer*>(list[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<AnimationSpotRenderer*>(list[2].get()), nullptr);
    EXPECT_NE(dynamic_cast<AnimationSpotRenderer*>(list[3].get()), nullptr);
    EXPECT_EQ(list[0]->layer(), 3);
    EXPECT_EQ(list[3]->layer(), 7);
    const auto fan = pictures.by_path["D/Gui/Sprites/a/fan"];
    EXPECT_EQ(fan->mNumCols, 4);
    EXPECT_EQ(fan->mNumRows, 2);
}

TEST(DesktopScene, NothingIsDrawnBeforeTheLevelIsPrepared) {
    DesktopScene scene({});
    scene.set_background(solid(4, 4, 0xFFFF0000u), false);
    Lark::MemoryImage target;
    target.Create(4, 4);
    Lark::Graphics g(&target);
    scene.draw(g, false, 0.0f, false);
    EXPECT_EQ(target.GetBits()[0] & 0x00FFFFFFu, 0u);
    scene.draw(g, true, 0.0f, false);
    EXPECT_GE((target.GetBits()[0] >> 16) & 0xFFu, 0xF0u);  // the red background, blended
    EXPECT_EQ(target.GetBits()[0] & 0x0000FFFFu, 0u);
}

}  // namespace
}  // namespace ostra::varnwick::gui
