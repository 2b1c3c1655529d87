#include "game/scene/internal.h"

#include <algorithm>

#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "framework/gui/animation_spot.h"
#include "framework/gui/skin.h"

namespace ostra::varnwick::gui::detail {

boost::shared_ptr<Lark::Image> strip_image(ostra::lark::Skin& skin, const std::string& path, bool one_column,
                                           const char* rows_name) {
    boost::shared_ptr<Lark::Image> image = skin.image_at_path(path);
    if (!image)
        return image;
    // A row count below 1 would leave the image without frames (and frame sizes dividing by
    // zero); such an image keeps one row.
    image->mNumRows = std::max(1, skin.int_variator(path, rows_name));
    if (one_column)
        image->mNumCols = 1;
    return image;
}

void load_strip(ostra::lark::AnimationSpot& spot, ostra::lark::Skin& skin, const std::string& path,
                bool one_column, bool loop) {
    spot.set_animation(strip_image(skin, path, one_column));
    spot.set_loop(loop);
    spot.set_play_time(skin.float_variator(path, "play-time"));
    spot.play();
}

RendererControl::RendererControl(std::function<void(Lark::Graphics&)> draw) : draw_(std::move(draw)) {
    set_cursor_transparent(true);
    // The control takes its parent's size when it is attached; a parent sized or resized later
    // would leave it clipping what it draws to the old size (to nothing before the parent had
    // one). What a renderer draws lies in scene coordinates over the whole parent, which clips.
    widget()->mClip = false;
}

RendererControl::~RendererControl() = default;

void RendererControl::on_draw(Lark::Graphics* g) {
    if (g && draw_)
        draw_(*g);
}

void RendererControl::attach(ostra::lark::Control* parent) {
    if (!parent)
        return;
    // Adding again brings the control in front of the parent's other children.
    parent->add_child(this);
    set_position(ostra::lark::Point{0, 0});
    set_dimensions(parent->get_dimensions());
}

}  // namespace ostra::varnwick::gui::detail
