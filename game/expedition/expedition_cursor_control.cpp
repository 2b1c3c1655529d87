/*
 * Shows an animated picture in place of a cursor, chosen by name from the common skin. set_cursor
 * loads the animation, set_cursor_position puts its hot spot on a point, and update advances the
 * frames; the owner has to call the last two, since the control does not act on events itself.
 */
#include "game/expedition/expedition_cursor_control.h"

#include <algorithm>

#include <boost/make_shared.hpp>

#include "engine/graphics/Image.h"
#include "framework/gui/animation_spot.h"
#include "framework/gui/events.h"
#include "framework/gui/skin.h"

namespace ostra::varnwick::gui {

namespace {

const std::string kCursorSkinPath = "root/expedition/cursors";

}  // namespace

struct ExpeditionCursorControl::Impl {
    boost::shared_ptr<ostra::lark::AnimationSpot> animation;
    std::string name;
    ostra::lark::Point position{0, 0};
    ostra::lark::Point hot_spot{0, 0};  // in a frame of the animation
};

ExpeditionCursorControl::ExpeditionCursorControl(ostra::lark::Control* parent)
    : BasicStatic(parent, std::string(), std::string()), impl_(std::make_unique<Impl>()) {
    set_cursor_transparent(true);
}

ExpeditionCursorControl::~ExpeditionCursorControl() = default;

ostra::lark::EventInterest ExpeditionCursorControl::wants_event(const ostra::lark::events::Event& event) {
    return dynamic_cast<const ostra::lark::PositionEvent*>(&event) != nullptr;
}

ostra::lark::EventHandled ExpeditionCursorControl::handle_event(const ostra::lark::events::Event&) {
    return false;
}

void ExpeditionCursorControl::on_draw(Lark::Graphics* g) {
    if (impl_->animation)
        impl_->animation->draw(g);
}

void ExpeditionCursorControl::set_cursor(const std::string& name) {
    Impl& d = *impl_;
    // Asking for the current cursor again leaves its animation running instead of starting it
    // over.
    if (name == d.name)
        return;
    // The new name is stored and the old animation dropped before loading, so a missing skin or
    // image leaves no animation, while cursor_name still gives the requested name.
    d.name = name;
    d.animation.reset();
    ostra::lark::Skin* skin = ostra::lark::Skin::common_skin();
    if (!skin)
        return;
    const std::string path = kCursorSkinPath + "/" + name;
    boost::shared_ptr<Lark::Image> image = skin->image_at_path(path);
    if (!image)
        return;
    // Frames are stacked in one column. A row count of 0 or less is raised to 1, which makes the
    // whole image a single frame.
    image->mNumCols = 1;
    image->mNumRows = std::max(1, skin->int_variator_or(path, "n_rows", 1));
    d.animation = boost::make_shared<ostra::lark::AnimationSpot>();
    d.animation->set_animation(image);
    d.animation->set_loop(true);
    d.animation->set_play_time(skin->float_variator_or(path, "play-time", 1.0f));
    d.animation->play();
    // The frame size depends on the row count set above, and the hot spot is looked up for that
    // size.
    const auto [w, h] = d.animation->get_frame_size();
    d.hot_spot = skin->xml_hot_spot(path, ostra::lark::Size{w, h});
    // The stored point is applied again because the new cursor may have another hot spot.
    set_cursor_position(d.position);
    mark_dirty();
}

void ExpeditionCursorControl::update(float dt) {
    if (impl_->animation && impl_->animation->update(dt))
        mark_dirty();
}

void ExpeditionCursorControl::set_cursor_position(const ostra::lark::Point& point) {
    Impl& d = *impl_;
    // Kept even without an animation, so a cursor loaded later appears at the latest point.
    d.position = point;
    if (!d.animation)
        return;
    // With the point at (100, 80) and a hot spot of (4, 6), the frame's corner goes to (96, 74).
    d.animation->set_position(ostra::lark::Point{point.x - d.hot_spot.x, point.y - d.hot_spot.y});
    mark_dirty();
}

const std::string& ExpeditionCursorControl::cursor_name() const noexcept {
    return impl_->name;
}

// Null until a cursor has loaded, and again after one fails to load.
const boost::shared_ptr<ostra::lark::AnimationSpot>& ExpeditionCursorControl::animation() const noexcept {
    return impl_->animation;
}

}  // namespace ostra::varnwick::gui
