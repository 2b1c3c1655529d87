/*
 * Draws one scene character with its shadow, extra spot and items balloon, and keeps them in step
 * with the subject. The update call advances the animation first, then places the balloon and
 * shadow from the subject's position; draw and draw_underlay only use what it left, so an update
 * must come before them. The subject is held weakly, so the renderer never keeps a character alive
 * and locks it again at each use. The balloon's visibility and tail offset change on a separate
 * path, when its content reports a change.
 */
#include "game/scene/subject_renderer.h"

#include "base/foundation/log.h"
#include "engine/graphics/DrawRecord.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "framework/gui/skin.h"
#include "framework/gui/tooltip.h"
#include "game/logic/subject.h"
#include "game/scene/internal.h"
#include "game/scene/skins.h"

namespace ostra::varnwick::gui {

namespace {

ostra::LogChannel g_log("Varnwick.SubjectRenderer", ostra::kLogInfoFlag, 0);

const std::string kBalloon = "root/assistant-items-balloon";
const std::string kShadow = "root/subjects/shadow";

// A function-local static is built on first use, so a factory can be installed during another
// file's static initialisation without depending on the order of globals.
SubjectBalloonContentFactory& balloon_factory() {
    static SubjectBalloonContentFactory factory;
    return factory;
}

}  // namespace

SubjectExtraSpot::~SubjectExtraSpot() = default;

// Affects only renderers constructed afterwards, since the constructor calls the factory once and
// keeps its result.
void set_subject_balloon_content_factory(SubjectBalloonContentFactory factory) {
    balloon_factory() = std::move(factory);
}

// The result is added to the point the tail should touch to get the tooltip's top-left. With a 100
// by 40 tooltip and tail length 10, no mirroring gives (-90, -40) and horizontal mirroring alone
// gives (-10, -40).
IntPoint tooltip_anchor_offset(const ostra::lark::Tooltip& tooltip, int tail_length) {
    const ostra::lark::Size size = tooltip.get_dimensions();
    const bool horizontal = tooltip.is_mirrored_horizontally(), vertical = tooltip.is_mirrored_vertically();
    return {horizontal ? -tail_length : tail_length - size.width, vertical ? 0 : -size.height};
}

struct SubjectRenderer::Impl {
    ostra::lark::Control* parent = nullptr;
    std::weak_ptr<logic::Subject> subject;
    std::shared_ptr<SubjectAnimationActionController> controller;
    boost::shared_ptr<ostra::lark::Tooltip> balloon;
    SubjectBalloonContent content;
    IntPoint tail;
    std::shared_ptr<SubjectExtraSpot> extra;
    boost::shared_ptr<Lark::Image> shadow;
    IntPoint shadow_position;
    std::unique_ptr<detail::RendererControl> control;
    // Declared last and so destroyed first: while the other members are being destroyed, a notice
    // from the content already finds the token expired.
    std::shared_ptr<int> alive = std::make_shared<int>(0);

    // Shows or hides the balloon, then measures it again, because the tail offset depends on the
    // tooltip's size and rebuilt content may have another size. The new offset moves the balloon
    // at the next update. An expired subject counts as carrying nothing.
    void content_changed() {
        const std::shared_ptr<logic::Subject> s = subject.lock();
        balloon->set_visible(s && !s->items().empty());
        const int tail_length = language_skin().int_variator(kBalloon, "tail_offset");
        tail = tooltip_anchor_offset(*balloon, tail_length);
    }
};

SubjectRenderer::SubjectRenderer(int layer, ostra::lark::Control* parent,
                                 const std::shared_ptr<logic::Subject>& subject,
                                 std::shared_ptr<SubjectAnimationActionController> controller)
    : BasicRenderer(layer), impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.parent = parent;
    d.control = std::make_unique<detail::RendererControl>([this](Lark::Graphics& g) { draw(g); });
    d.subject = subject;
    d.controller = std::move(controller);

    // Created before the factory runs, because the notice passed to the factory works on the
    // balloon.
    d.balloon = boost::shared_ptr<ostra::lark::Tooltip>(
        new ostra::lark::Tooltip(kBalloon, ostra::lark::kCommonPropertyManagerId));
    if (balloon_factory()) {
        // The content may outlive the renderer: a late notice finds it gone and does nothing.
        Impl* impl = impl_.get();
        // Captured weakly: a strong copy inside the content's callback would keep the token alive
        // after the renderer and defeat the check.
        std::weak_ptr<int> alive = d.alive;
        d.content = balloon_factory()(subject, [impl, alive] {
            if (!alive.expired())
                impl->content_changed();
        });
        if (d.content.control)
            d.balloon->set_content(d.content.control);
    }
    d.balloon->place_at(ostra::lark::Point{0, 0}, 0);
    // The parent gets a plain pointer while the renderer keeps its shared one, which is why the
    // destructor has to detach the balloon.
    if (parent)
        parent->add_child(d.balloon.get());
    d.balloon->mirror_horizontally();
    // Starts hidden; a later change notice shows it if the subject carries items.
    d.balloon->hide();

    d.shadow = common_skin().image_at_path(kShadow);
}

SubjectRenderer::~SubjectRenderer() {
    // The balloon is the parent's child for the renderer's life only.
    if (impl_->balloon)
        impl_->balloon->detach();
}

void SubjectRenderer::attach_to_parent() {
    impl_->control->attach(impl_->parent);
}

void SubjectRenderer::set_extra_spot(std::shared_ptr<SubjectExtraSpot> spot) {
    impl_->extra = std::move(spot);
}

const std::shared_ptr<SubjectAnimationActionController>& SubjectRenderer::animation_controller() const {
    return impl_->controller;
}

// Reads the controller's current frame, so it needs an update first; without a controller it
// returns a default rectangle.
IntRect SubjectRenderer::frame_rect() const {
    return impl_->controller ? impl_->controller->get_rect() : IntRect{};
}

ostra::lark::Tooltip& SubjectRenderer::balloon() const {
    return *impl_->balloon;
}
bool SubjectRenderer::balloon_visible() const {
    return impl_->balloon->is_visible();
}

IntPoint SubjectRenderer::balloon_position() const {
    return impl_->balloon->get_position();
}

IntPoint SubjectRenderer::tail_offset() const {
    return impl_->tail;
}
void SubjectRenderer::on_balloon_content_changed() {
    impl_->content_changed();
}
IntPoint SubjectRenderer::shadow_position() const {
    return impl_->shadow_position;
}

// An expired subject is tested before attached() is asked, so a destroyed character also ends its
// renderer.
bool SubjectRenderer::is_finished() {
    const std::shared_ptr<logic::Subject> subject = impl_->subject.lock();
    return !subject || !subject->attached();
}

void SubjectRenderer::draw(Lark::Graphics& g) {
    if (Lark::DrawRecord::Enabled() && impl_->controller) {
        // The screen check finds characters the player must reach outside the window.
        if (const std::shared_ptr<logic::Subject> subject = impl_->subject.lock()) {
            const IntRect r = impl_->controller->get_rect();
            Lark::DrawRecordEntry entry;
            entry.mKind = "character";
            const logic::Subject& shown = *subject;
            entry.mName = Lark::DrawRecord::ClassName(typeid(shown));
            // The frame is in scene coordinates, so the current translation is added, and the
            // right and bottom edges become a size. Edges (100, 50, 160, 130) with translation
            // (10, 20) are recorded as position (110, 70), size 60 by 80.
            entry.mInk = entry.mBox =
                Lark::Rect(r.left + static_cast<int>(g.GetTransX()), r.top + static_cast<int>(g.GetTransY()),
                           r.right - r.left, r.bottom - r.top);
            entry.mClip = g.GetClipRect();
            // A character on its way (coming in by the door, going out) may be out of sight;
            // one standing still is where the player must reach it.
            const auto& movement = impl_->controller->movement_controller();
            entry.mDetail = movement && movement->is_moving() ? "walking" : "standing";
            Lark::DrawRecord::Add(&g, std::move(entry));
        }
    }
    if (impl_->controller)
        impl_->controller->draw(g);
    // Drawn after the character so that it lies on top of it.
    if (impl_->extra)
        impl_->extra->draw(g);
}

void SubjectRenderer::draw_underlay(Lark::Graphics& g) {
    if (impl_->shadow)
        g.DrawImage(impl_->shadow.get(), impl_->shadow_position.x, impl_->shadow_position.y);
}

void SubjectRenderer::update(float dt) {
    Impl& d = *impl_;
    // The animation and extra spot advance before the subject is looked up, so they still move if
    // it has expired; the balloon and shadow then keep their last places.
    if (d.controller)
        d.controller->update(dt);
    if (d.extra)
        d.extra->update(dt);
    if (d.content.control && d.content.update)
        d.content.update(dt);
    // The owner updates only renderers that are not finished: the subject is alive.
    const std::shared_ptr<logic::Subject> subject = d.subject.lock();
    if (!subject)
        return;
    const logic::Point2f p = subject->position();
    const int x = detail::to_int(p.x), y = detail::to_int(p.y);
    // The tail touches a point 23 right of and 38 above the subject's position. For a subject at
    // (200, 300) and tail offset (-10, -40) the balloon's top-left is (213, 222).
    d.balloon->set_position(ostra::lark::Point{x + 23 + d.tail.x, y - 38 + d.tail.y});
    const int w = d.shadow ? d.shadow->GetWidth() : 0, h = d.shadow ? d.shadow->GetHeight() : 0;
    // Centres the shadow on the subject's position, with halves rounded down: a 60 by 21 shadow at
    // (200, 300) is placed at (170, 290).
    d.shadow_position = {x - w / 2, y - h / 2};
}

// The renderer keeps ownership; the pointer is valid only as long as the renderer.
ostra::lark::BasicStatic* SubjectRenderer::control() const {
    return impl_->control.get();
}

}  // namespace ostra::varnwick::gui
