// What the scene's renderers share: a strip animation played from one image's cels, the control
// part of a renderer, and the skin readers they use.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "ostra/lark/gui/statics.h"

namespace Lark {
class Graphics;
class Image;
}  // namespace Lark
namespace ostra::lark {
class Skin;
}

namespace ostra::varnwick::gui::detail {

// The common skin and the language skin; a missing one is a runtime error.
ostra::lark::Skin& common_skin();
ostra::lark::Skin& language_skin();

// The frames of an image's cels, row after row, played over a play time. play() restarts at 0;
// a pass that ends stops on the last frame (hidden when set to hide when stopped) unless the
// strip loops.
class Strip {
public:
    // Without an image the strip has no frames and draws nothing.
    void set_animation(boost::shared_ptr<Lark::Image> image);
    const boost::shared_ptr<Lark::Image>& image() const noexcept { return image_; }
    void set_play_time(float seconds) noexcept { play_time_ = seconds; }
    float play_time() const noexcept { return play_time_; }
    void set_loop(bool loop) noexcept { loop_ = loop; }
    void set_additive(bool additive) noexcept { additive_ = additive; }
    void set_rotation(float radians) noexcept { rotation_ = radians; }
    void set_hide_when_stopped(bool hide) noexcept { hide_when_stopped_ = hide; }
    void seek(float seconds) noexcept { time_ = seconds; }
    void play() noexcept;
    void stop() noexcept;
    bool is_playing() const noexcept { return playing_; }
    float time() const noexcept { return time_; }
    void set_visible(bool visible) noexcept { visible_ = visible; }
    bool is_visible() const noexcept { return visible_; }

    void update(float dt);
    int frame_count() const noexcept;
    int current_frame() const noexcept;
    int frame_width() const noexcept;
    int frame_height() const noexcept;

    // The top-left, at whole pixels or exact.
    void set_position(int x, int y) noexcept { x_ = static_cast<float>(x), y_ = static_cast<float>(y); }
    void set_exact_position(float x, float y) noexcept { x_ = x, y_ = y; }
    float x() const noexcept { return x_; }
    float y() const noexcept { return y_; }

    void draw(Lark::Graphics& g) const;

private:
    boost::shared_ptr<Lark::Image> image_;
    float play_time_ = 0.0f;
    float time_ = 0.0f;
    float rotation_ = 0.0f;
    float x_ = 0.0f, y_ = 0.0f;
    bool loop_ = false, additive_ = false, hide_when_stopped_ = false;
    bool playing_ = false, visible_ = true;
};

// The image of skin path P with its frame rows set from P's "n_rows" (and one column when asked);
// empty without an image.
boost::shared_ptr<Lark::Image> strip_image(ostra::lark::Skin& skin, const std::string& path, bool one_column,
                                           const char* rows_name = "n_rows");
// A strip from P: the strip image, looping or not, P's "play-time", started.
void load_strip(Strip& strip, ostra::lark::Skin& skin, const std::string& path, bool one_column, bool loop);

// The control part of a renderer that is also a control: transparent for the cursor, drawing
// through the renderer.
class RendererControl : public ostra::lark::BasicStatic {
public:
    explicit RendererControl(std::function<void(Lark::Graphics&)> draw);
    ~RendererControl() override;
    void on_draw(Lark::Graphics* g) override;
    // Adds the control as the parent's last child, covering the parent; nothing without a parent.
    void attach(ostra::lark::Control* parent);

private:
    std::function<void(Lark::Graphics&)> draw_;
};

// Truncation toward zero of a float coordinate.
inline int to_int(float v) noexcept {
    return static_cast<int>(v);
}

}  // namespace ostra::varnwick::gui::detail
