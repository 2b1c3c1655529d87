// The desktop's scene: the shop's background, drawn first, and the list of renderers drawn by
// layer (game/scene). The draw pass advances the renderers by the game time that passed since the
// previous draw, so they stand still while the game is paused; before the level is prepared
// nothing is drawn. It is also where the level's scene sprites go: still pictures become image
// renderers and sprite sheets looping animations. Main thread only.
#pragma once

#include <functional>
#include <string>

#include <boost/shared_ptr.hpp>

#include "game/desktop/scene_sprites.h"
#include "game/scene/basic_renderer.h"

namespace Lark {
class Graphics;
class Image;
}  // namespace Lark

namespace ostra::varnwick::gui {

class ImageRenderer;

class DesktopScene : public SceneSpriteSink {
public:
    // Finds a picture by its resource path; empty when it cannot be loaded.
    using ImageLoader = std::function<boost::shared_ptr<Lark::Image>(const std::string& path)>;

    explicit DesktopScene(ImageLoader loader);
    ~DesktopScene() override;
    DesktopScene(const DesktopScene&) = delete;
    DesktopScene& operator=(const DesktopScene&) = delete;

    // An image renderer of layer 0 at (0, 0), kept apart from the list and drawn first.
    void set_background(boost::shared_ptr<Lark::Image> image, bool mirrored);
    void add_renderer(BasicRendererPtr renderer);
    RendererList& renderers() noexcept { return renderers_; }
    // Empties the list; the next draw counts game time from `game_time`.
    void clear(float game_time);

    // The draw pass: nothing before the level is prepared; else the background, then the list
    // advanced by the game time since the last draw and drawn by layer.
    void draw(Lark::Graphics& g, bool prepared, float game_time, bool paused);

    bool add_still_sprite(const std::string& image_path, int layer, int x, int y) override;
    bool add_animated_sprite(const std::string& image_path,
                             const core::AnimatedSpriteDescriptor& sprite) override;

private:
    ImageLoader loader_;
    std::shared_ptr<ImageRenderer> background_;
    RendererList renderers_;
    float last_draw_time_ = 0.0f;
};

}  // namespace ostra::varnwick::gui
