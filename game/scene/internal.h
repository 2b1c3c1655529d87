// What the scene's renderers share: animation strips from the skin, the control part of a
// renderer, and the skin readers they use.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "framework/gui/statics.h"

namespace Lark {
class Graphics;
class Image;
}  // namespace Lark
namespace ostra::lark {
class AnimationSpot;
class Skin;
}  // namespace ostra::lark

namespace ostra::varnwick::gui::detail {

// The image of skin path P with its frame rows set from P's "n_rows" (and one column when asked);
// empty without an image.
boost::shared_ptr<Lark::Image> strip_image(ostra::lark::Skin& skin, const std::string& path, bool one_column,
                                           const char* rows_name = "n_rows");
// An animation spot from P: the strip image, looping or not, P's "play-time", started.
void load_strip(ostra::lark::AnimationSpot& spot, ostra::lark::Skin& skin, const std::string& path,
                bool one_column, bool loop);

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
