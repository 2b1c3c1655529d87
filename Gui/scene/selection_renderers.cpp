/*
 * Marks the active assistant and the active customer with looping indicators, and numbers the
 * places a character will still walk to. The two mark renderers hold their subject weakly and copy
 * its position into a strip in set_target and update, so draw just shows the last placement. The
 * label renderer shares ownership of its controller and keeps ready-made text lines, rebuilt when
 * the target count changes or refresh is called. Both skins are read during construction, so they
 * must be available by then.
 */
#include "Gui/scene/selection_renderers.h"

#include "Gui/scene/internal.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "logic/customer.h"
#include "logic/subject.h"
#include "ostra/lark/gui/skin.h"
#include "ostra/log.h"

namespace ostra::varnwick::gui {

namespace {

ostra::LogChannel g_assistant_log("Varnwick.ActiveAssistantRenderer", ostra::kLogInfoFlag, 0);
ostra::LogChannel g_customer_log("Varnwick.ActiveCustomerRenderer", ostra::kLogInfoFlag, 0);
ostra::LogChannel g_targets_log("Varnwick.SubjectTargetsRenderer", ostra::kLogInfoFlag, 0);

const std::string kAssistant = "root/game/active-assistant";
const std::string kCustomer = "root/game/active-customer";
const std::string kTargets = "root/game/subject-targets-renderer";

// A looping indicator over a subject, offset from its position.
struct Indicator {
    detail::Strip spot;
    int width = 0, height = 0;
    // Filled in by the owning renderer's set_target; the constructor leaves it alone.
    SceneIntPoint offset;

    explicit Indicator(const std::string& path) {
        // One column and looping: the strip is started here, so the owners never call play().
        detail::load_strip(spot, detail::common_skin(), path, true, true);
        // Has to follow load_strip, because the frame size comes from the loaded image.
        width = spot.frame_width();
        height = spot.frame_height();
    }
    // Nothing moves once the subject has gone.
    void reposition(const std::shared_ptr<logic::Obj>& target) {
        if (!target)
            return;
        const logic::Point2f p = target->position();
        // The position is truncated before centring, so the mark moves in whole pixels. With p.x =
        // 100.7, width 31 and offset.x 4, the left edge is 100 - 15 + 4 = 89.
        const int x = detail::to_int(p.x), y = detail::to_int(p.y);
        spot.set_position(x - width / 2 + offset.x, y + offset.y - height / 2);
    }
    // The strip's top-left corner, not the centre of the mark.
    SceneIntPoint position() const { return {detail::to_int(spot.x()), detail::to_int(spot.y())}; }
};

}  // namespace

struct ActiveAssistantRenderer::Impl {
    // Weak, so the mark does not keep a removed subject alive; lock() then gives null and
    // reposition leaves the mark in place.
    std::weak_ptr<logic::Subject> target;
    Indicator indicator{kAssistant};
};

ActiveAssistantRenderer::ActiveAssistantRenderer() : BasicRenderer(600), impl_(std::make_unique<Impl>()) {}
ActiveAssistantRenderer::~ActiveAssistantRenderer() = default;

// The offset is stored before reposition uses it, and the mark moves at once instead of waiting
// for the next update. A null target does not hide this mark.
void ActiveAssistantRenderer::set_target(const std::shared_ptr<logic::Subject>& target) {
    impl_->target = target;
    const math::Vector2<int> offset = detail::common_skin().offset(kAssistant + "/mark-offset");
    impl_->indicator.offset = {offset.x, offset.y};
    impl_->indicator.reposition(impl_->target.lock());
}

SceneIntPoint ActiveAssistantRenderer::indicator_position() const {
    return impl_->indicator.position();
}

void ActiveAssistantRenderer::draw(Lark::Graphics& g) {
    impl_->indicator.spot.draw(g);
}

// The animation advances even without a target, unlike the customer mark's.
void ActiveAssistantRenderer::update(float dt) {
    impl_->indicator.spot.update(dt);
    impl_->indicator.reposition(impl_->target.lock());
}

struct ActiveCustomerRenderer::Impl {
    std::weak_ptr<logic::Customer> target;
    Indicator indicator{kCustomer};
};

ActiveCustomerRenderer::ActiveCustomerRenderer() : BasicRenderer(601), impl_(std::make_unique<Impl>()) {}
ActiveCustomerRenderer::~ActiveCustomerRenderer() = default;

void ActiveCustomerRenderer::set_target(const std::shared_ptr<logic::Customer>& target) {
    impl_->target = target;
    if (target) {
        // The offset depends on the customer's kind, so it is read anew for each target and
        // skipped for null, which has no kind.
        const math::Vector2<int> offset =
            detail::common_skin().offset(kCustomer + "/offsets/" + logic::name_of(target->kind()));
        impl_->indicator.offset = {offset.x, offset.y};
        impl_->indicator.reposition(target);
    }
    // Runs for null as well, which is how clearing the target hides the mark.
    impl_->indicator.spot.set_visible(target != nullptr);
}

SceneIntPoint ActiveCustomerRenderer::indicator_position() const {
    return impl_->indicator.position();
}
bool ActiveCustomerRenderer::indicator_visible() const {
    return impl_->indicator.spot.is_visible();
}

void ActiveCustomerRenderer::draw(Lark::Graphics& g) {
    impl_->indicator.spot.draw(g);
}

void ActiveCustomerRenderer::update(float dt) {
    // The locked pointer keeps the customer alive until the mark has been moved.
    const std::shared_ptr<logic::Customer> target = impl_->target.lock();
    if (!target)
        return;
    impl_->indicator.spot.update(dt);
    impl_->indicator.reposition(target);
}

struct SubjectTargetsRenderer::Impl {
    std::shared_ptr<SubjectAnimationControllerBase> controller;
    // The count at the last rebuild or refresh, compared in update to notice added or reached
    // targets.
    unsigned last_count = 0;
    std::vector<detail::TextLine> labels;
    boost::shared_ptr<Lark::Image> background;

    void rebuild() {
        // Cleared before the controller check, so that no old labels remain without a controller.
        labels.clear();
        if (!controller)
            return;
        ostra::lark::Skin& skin = detail::language_skin();
        const unsigned n = controller->targets_count();
        for (unsigned i = 0; i < n; ++i) {
            const SubjectAnimationControllerBase::IntPoint q = controller->target(i);
            detail::TextLine label;
            label.set_font(skin.font_at_path(kTargets + "/marker/font"));
            label.set_color(skin.color(kTargets + "/marker"));
            // Numbers start at 1, and the controller lists the place being walked to first, so
            // that place is labelled 1.
            label.set_text(std::to_wstring(i + 1));
            // Measured after font and text are set, as both decide the size. With q.x = 200 and tw
            // = 15 the label starts at 200 - 7 = 193.
            const int tw = label.text_width(), th = label.text_height();
            label.set_position(q.x - tw / 2, q.y - th / 2);
            label.set_size(tw, th);
            labels.push_back(std::move(label));
        }
    }
};

SubjectTargetsRenderer::SubjectTargetsRenderer() : BasicRenderer(50), impl_(std::make_unique<Impl>()) {
    impl_->background = detail::language_skin().image_at_path(kTargets + "/background");
}

SubjectTargetsRenderer::~SubjectTargetsRenderer() = default;

// Only stores the controller. Call refresh() afterwards to get its labels at once, since update
// rebuilds only on a differing count.
void SubjectTargetsRenderer::set_controller(std::shared_ptr<SubjectAnimationControllerBase> controller) {
    impl_->controller = std::move(controller);
}

// Rebuilds even when the count is unchanged, which is needed when targets have moved.
void SubjectTargetsRenderer::refresh() {
    if (!impl_->controller)
        return;
    impl_->last_count = impl_->controller->targets_count();
    impl_->rebuild();
}

std::vector<SubjectTargetsRenderer::Label> SubjectTargetsRenderer::labels() const {
    std::vector<Label> out;
    for (const detail::TextLine& l : impl_->labels)
        out.push_back({l.text(), l.x(), l.y(), l.width(), l.height()});
    return out;
}

void SubjectTargetsRenderer::draw(Lark::Graphics& g) {
    const boost::shared_ptr<Lark::Image>& background = impl_->background;
    for (const detail::TextLine& label : impl_->labels) {
        // Each number sits on its own copy of the background.
        if (background) {
            // Recovers the target point from the label: 193 + 15 / 2 = 200. This relies on the
            // size set in rebuild.
            const int cx = label.x() + label.width() / 2, cy = label.y() + label.height() / 2;
            g.DrawImage(background.get(), cx - background->GetWidth() / 2, cy - background->GetHeight() / 2);
        }
        label.draw(g);
    }
}

void SubjectTargetsRenderer::update(float) {
    // Compares counts, not places, so an unchanged frame costs no text measuring.
    if (impl_->controller && impl_->controller->targets_count() != impl_->last_count) {
        impl_->last_count = impl_->controller->targets_count();
        impl_->rebuild();
    }
}

}  // namespace ostra::varnwick::gui
