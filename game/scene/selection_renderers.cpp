/*
 * Draws marks for what the player has selected: a looping animation at the active character or
 * customer, and numbers at walking targets. The two indicators share one animation holder and
 * differ in how they choose its offset and react to an empty target; they hold their characters
 * weakly and follow them from update(). The numbers are labels built from a controller's target
 * list and kept until the next rebuild, so drawing does not ask the controller. A new controller
 * is shown by set_controller() followed by refresh().
 */
#include "game/scene/selection_renderers.h"

#include <algorithm>

#include "base/foundation/log.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "framework/gui/animation_spot.h"
#include "framework/gui/skin.h"
#include "framework/gui/spots.h"
#include "game/logic/customer.h"
#include "game/logic/subject.h"
#include "game/scene/internal.h"
#include "game/scene/skins.h"

namespace ostra::varnwick::gui {

namespace {

ostra::LogChannel g_assistant_log("Varnwick.ActiveAssistantRenderer", ostra::kLogInfoFlag, 0);
ostra::LogChannel g_customer_log("Varnwick.ActiveCustomerRenderer", ostra::kLogInfoFlag, 0);
ostra::LogChannel g_targets_log("Varnwick.SubjectTargetsRenderer", ostra::kLogInfoFlag, 0);

const std::string kAssistant = "root/game/active-assistant";
const std::string kCustomer = "root/game/active-customer";
const std::string kTargets = "root/game/subject-targets-renderer";

}  // namespace

// A looping indicator over a subject, offset from its position.
struct IndicatorRenderer::Indicator {
    ostra::lark::AnimationSpot spot;
    int width = 0, height = 0;
    // From the character's position to the centre of the indicator; the derived renderers set it
    // in set_target(), before they call reposition().
    IntPoint offset;

    explicit Indicator(const std::string& path) {
        ostra::lark::Skin& skin = common_skin();
        spot.set_animation(detail::strip_image(skin, path, true));
        spot.set_loop(true);
        spot.set_play_time(skin.float_variator(path, "play-time"));
        spot.play();
        // This is the size of one frame, not of the whole strip, so it can be read only once the
        // animation is set; reposition() centres by it.
        const std::pair<int, int> frame = spot.get_frame_size();
        width = frame.first;
        height = frame.second;
    }
    // Nothing moves once the subject has gone.
    void reposition(const std::shared_ptr<logic::Obj>& target) {
        if (!target)
            return;
        const logic::Point2f p = target->position();
        const int x = detail::to_int(p.x), y = detail::to_int(p.y);
        // Spots are placed by their top-left. A frame of 40 by 30 with offset (0, -60) over a
        // character at (200, 150) goes to (180, 75), which puts its centre at (200, 90).
        spot.set_position(ostra::lark::Point{x - width / 2 + offset.x, y + offset.y - height / 2});
    }
    IntPoint position() const { return spot.position(); }
};

IndicatorRenderer::IndicatorRenderer(int layer, const std::string& path)
    : BasicRenderer(layer), indicator_(std::make_unique<Indicator>(path)) {}
// The destructor stands below Indicator because unique_ptr needs the complete struct to delete it.
IndicatorRenderer::~IndicatorRenderer() = default;

IntPoint IndicatorRenderer::indicator_position() const {
    return indicator_->position();
}

void IndicatorRenderer::draw(Lark::Graphics& g) {
    indicator_->spot.draw(&g);
}

ActiveAssistantRenderer::ActiveAssistantRenderer() : IndicatorRenderer(600, kAssistant) {}

// The offset is the same for every subject and is read again on each call. With an empty target
// the indicator keeps its last place.
void ActiveAssistantRenderer::set_target(const std::shared_ptr<logic::Subject>& target) {
    target_ = target;
    const math::Vector2<int> offset = common_skin().offset(kAssistant + "/mark-offset");
    indicator().offset = {offset.x, offset.y};
    indicator().reposition(target_.lock());
}

// The animation runs on even without a target; only the following stops.
void ActiveAssistantRenderer::update(float dt) {
    indicator().spot.update(dt);
    indicator().reposition(target_.lock());
}

ActiveCustomerRenderer::ActiveCustomerRenderer() : IndicatorRenderer(601, kCustomer) {}

// The offset depends on the customer's kind, so the skin needs an entry under offsets for each
// kind's name. With no customer the old offset and place remain, which does not show, as the spot
// is hidden.
void ActiveCustomerRenderer::set_target(const std::shared_ptr<logic::Customer>& target) {
    target_ = target;
    if (target) {
        const math::Vector2<int> offset =
            common_skin().offset(kCustomer + "/offsets/" + logic::name_of(target->kind()));
        indicator().offset = {offset.x, offset.y};
        indicator().reposition(target);
    }
    indicator().spot.set_visible(target != nullptr);
}

bool ActiveCustomerRenderer::indicator_visible() const {
    return indicator().spot.is_visible();
}

void ActiveCustomerRenderer::pulse() {
    pulse_left_ = kPulseTime;
    indicator().spot.seek(0.0f);
    // Set at once, so that a draw before the next update() already shows the doubled size.
    indicator().spot.set_scale(pulse_scale());
}

// With kPulseTime at 0.4, 0.2 seconds left give 1.5; no time left gives 1, so no separate flag for
// a running pulse is needed.
float ActiveCustomerRenderer::pulse_scale() const {
    // Twice its size at the click, its own at the end.
    return 1.0f + pulse_left_ / kPulseTime;
}

void ActiveCustomerRenderer::update(float dt) {
    // The locked pointer keeps the customer alive until the end of this call. Once it has gone,
    // the pulse and the animation stand still too.
    const std::shared_ptr<logic::Customer> target = target_.lock();
    if (!target)
        return;
    // Held at 0, since a long frame would otherwise shrink the indicator below its own size: 0.1
    // left minus a dt of 0.25 would give a scale of 0.625.
    pulse_left_ = std::max(0.0f, pulse_left_ - dt);
    indicator().spot.set_scale(pulse_scale());
    indicator().spot.update(dt);
    indicator().reposition(target);
}

struct SubjectTargetsRenderer::Impl {
    std::shared_ptr<SubjectAnimationControllerBase> controller;
    // The target count at the last rebuild; 0 at the start matches the empty list of labels.
    unsigned last_count = 0;
    std::vector<std::unique_ptr<ostra::lark::StringSpot>> labels;
    boost::shared_ptr<Lark::Image> background;

    // Makes all labels again from the controller's current targets. Target i shows i + 1, so the
    // numbers begin at 1.
    void rebuild() {
        labels.clear();
        if (!controller)
            return;
        ostra::lark::Skin& skin = language_skin();
        const unsigned n = controller->targets_count();
        for (unsigned i = 0; i < n; ++i) {
            const IntPoint q = controller->target(i);
            auto label = std::make_unique<ostra::lark::StringSpot>();
            label->set_font(skin.font_at_path(kTargets + "/marker/font"));
            label->set_color(skin.color(kTargets + "/marker"));
            label->set_text(std::to_wstring(i + 1));
            // The text can be measured only after its font and characters are set. The size then
            // centres the label on the target: a text of 10 by 14 at (100, 80) has its top-left at
            // (95, 73).
            const ostra::lark::Size size = label->get_text_size();
            label->set_position(ostra::lark::Point{q.x - size.width / 2, q.y - size.height / 2});
            label->set_dimensions(size);
            labels.push_back(std::move(label));
        }
    }
};

SubjectTargetsRenderer::SubjectTargetsRenderer() : BasicRenderer(50), impl_(std::make_unique<Impl>()) {
    impl_->background = language_skin().image_at_path(kTargets + "/background");
}

SubjectTargetsRenderer::~SubjectTargetsRenderer() = default;

void SubjectTargetsRenderer::set_controller(std::shared_ptr<SubjectAnimationControllerBase> controller) {
    impl_->controller = std::move(controller);
}

// Rebuilds even if the count is the same, which update() does not do, so targets that only changed
// places need this call. Storing the count keeps the next update() from rebuilding again.
void SubjectTargetsRenderer::refresh() {
    if (!impl_->controller)
        return;
    impl_->last_count = impl_->controller->targets_count();
    impl_->rebuild();
}

std::vector<SubjectTargetsRenderer::Label> SubjectTargetsRenderer::labels() const {
    std::vector<Label> out;
    for (const auto& l : impl_->labels) {
        const ostra::lark::SpotRect& r = l->get_position();
        out.push_back({l->text(), r.left, r.top, r.right - r.left, r.bottom - r.top});
    }
    return out;
}

// Background and number are drawn label by label, so where two targets overlap, the later one
// covers the earlier one whole. Without a background image the numbers are drawn alone.
void SubjectTargetsRenderer::draw(Lark::Graphics& g) {
    const boost::shared_ptr<Lark::Image>& background = impl_->background;
    for (const auto& label : impl_->labels) {
        // Each number sits on its own copy of the background.
        if (background) {
            const ostra::lark::SpotRect& r = label->get_position();
            const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
            g.DrawImage(background.get(), cx - background->GetWidth() / 2, cy - background->GetHeight() / 2);
        }
        label->draw(&g);
    }
}

// Compares counts, not positions, which keeps the usual frame free of font lookups and text
// measuring.
void SubjectTargetsRenderer::update(float) {
    if (impl_->controller && impl_->controller->targets_count() != impl_->last_count) {
        impl_->last_count = impl_->controller->targets_count();
        impl_->rebuild();
    }
}

}  // namespace ostra::varnwick::gui
