// What the scene's renderers share: a strip animation played from one image's cels, one line of
// text in a font, and the skin readers they use.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/graphics/Color.h"
#include "ostra/lark/gui/statics.h"

namespace Lark {
class Font;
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

// One line of text: size (font width + 20, font height), drawn at its top-left or centred on x.
class TextLine {
public:
    void set_font(boost::shared_ptr<Lark::Font> font) { font_ = std::move(font); }
    void set_color(const Lark::Color& color) noexcept { color_ = color; }
    void set_text(const std::wstring& text) { text_ = text; }
    void set_centered() noexcept { centered_ = true; }
    const std::wstring& text() const noexcept { return text_; }
    // (0, 0) without a font or text.
    int text_width() const;
    int text_height() const;
    void set_position(int x, int y) noexcept { x_ = x, y_ = y; }
    int x() const noexcept { return x_; }
    int y() const noexcept { return y_; }
    void set_size(int w, int h) noexcept { w_ = w, h_ = h; }
    int width() const noexcept { return w_; }
    int height() const noexcept { return h_; }
    void set_visible(bool visible) noexcept { visible_ = visible; }
    bool is_visible() const noexcept { return visible_; }
    void draw(Lark::Graphics& g) const;

private:
    boost::shared_ptr<Lark::Font> font_;
    Lark::Color color_{255, 255, 255};
    std::wstring text_;
    int x_ = 0, y_ = 0, w_ = 0, h_ = 0;
    bool centered_ = false, visible_ = true;
};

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
