/*
 * Keeps the background and a layered renderer list, and advances the list by the difference
 * between successive game times. Sprites enter through the image loader, are wrapped in a renderer
 * and join the same list as renderers added directly. Clearing the list also resets the time base,
 * so it belongs before a new level's first draw.
 */
#include "game/desktop/desktop_scene.h"

#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "game/core/level_graphics.h"
#include "game/scene/effect_renderers.h"

namespace ostra::varnwick::gui {

DesktopScene::DesktopScene(ImageLoader loader) : loader_(std::move(loader)) {}

DesktopScene::~DesktopScene() = default;

void DesktopScene::set_background(boost::shared_ptr<Lark::Image> image, bool mirrored) {
    background_ = image ? std::make_shared<ImageRenderer>(std::move(image), 0, 0, 0) : nullptr;
    if (background_)
        background_->set_mirrored(mirrored);
}

void DesktopScene::add_renderer(BasicRendererPtr renderer) {
    if (renderer)
        renderers_.add(std::move(renderer));
}

void DesktopScene::clear(float game_time) {
    renderers_.clear();
    last_draw_time_ = game_time;
}

void DesktopScene::draw(Lark::Graphics& g, bool prepared, float game_time, bool paused) {
    // This returns without moving last_draw_time_, so time spent unprepared would count in the
    // next drawn frame unless clear() sets a new base.
    if (!prepared)
        return;
    if (background_)
        background_->draw(g);
    renderers_.advance_and_draw(g, game_time - last_draw_time_, paused);
    // Updated while paused too, so the length of a pause is not played back in one jump
    // afterwards.
    last_draw_time_ = game_time;
}

bool DesktopScene::add_still_sprite(const std::string& image_path, int layer, int x, int y) {
    // An empty loader is treated like a picture that fails to load, since calling an empty
    // std::function would throw.
    auto image = loader_ ? loader_(image_path) : nullptr;
    if (!image)
        return false;
    add_renderer(std::make_shared<ImageRenderer>(std::move(image), layer, x, y));
    return true;
}

bool DesktopScene::add_animated_sprite(const std::string& image_path,
                                       const core::AnimatedSpriteDescriptor& sprite) {
    auto image = loader_ ? loader_(image_path) : nullptr;
    if (!image)
        return false;
    // The picture is shared: every user of the path sees the same frame grid.
    image->mNumCols = sprite.n_cols();
    image->mNumRows = sprite.n_rows();
    add_renderer(std::make_shared<AnimationSpotRenderer>(
        std::move(image), FloatPoint{sprite.position().x, sprite.position().y}, sprite.angle(),
        FloatPoint{sprite.speed().x, sprite.speed().y}, FloatPoint{sprite.accel().x, sprite.accel().y}, 0.0f,
        sprite.play_time(), false, sprite.level(), true, false));
    return true;
}

}  // namespace ostra::varnwick::gui
