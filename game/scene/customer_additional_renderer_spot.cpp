/*
 * Shows a customer's mood as a smile picture placed relative to the customer and plays an effect
 * when the mood changes or the customer walks out dissatisfied. Each update compares mood and
 * state with those seen last, starts the effects, then recomputes the positions from the
 * customer's place and a skin offset for its kind. Drawing uses what update stored and asks the
 * customer only whether it is leaving. The customer is held weakly, and update does nothing once
 * it is gone.
 */
#include "game/scene/customer_additional_renderer_spot.h"

#include "base/foundation/log.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "framework/gui/animation_spot.h"
#include "framework/gui/skin.h"
#include "game/logic/customer.h"
#include "game/scene/internal.h"
#include "game/scene/skins.h"

namespace ostra::varnwick::gui {

namespace {

ostra::LogChannel g_mood_log("Varnwick.CustomerAdditionalRendererSpot", ostra::kLogInfoFlag, 0);

const std::string kMoodRoot = "root/game/customer-mood-smile";
constexpr int kDissatisfied = 4;

}  // namespace

struct CustomerAdditionalRendererSpot::Impl {
    std::weak_ptr<logic::Customer> customer;
    // Held without its type: nothing here calls it, the reference only keeps it alive.
    std::shared_ptr<void> controller;
    boost::shared_ptr<Lark::Image> smile;
    IntPoint smile_position;
    // The -1 marks that no mood has been shown yet, so the first update sets the smile without
    // playing an effect.
    int shown_mood = -1;
    int seen_state = -1;
    std::unique_ptr<ostra::lark::AnimationSpot> effect;
    int effect_mood = -1;

    // The effect of the mood being left; a new one replaces one still playing.
    void start_effect(int mood) {
        ostra::lark::Skin& skin = common_skin();
        const std::string path = kMoodRoot + "/effects/" + logic::customer_mood_kind_name_of(mood);
        effect = std::make_unique<ostra::lark::AnimationSpot>();
        detail::load_strip(*effect, skin, path, true, false);
        // The dissatisfied effect runs in half the skin's play time: an entry of 2 seconds plays
        // for 1.
        if (mood == kDissatisfied)
            effect->set_play_time(skin.float_variator(path, "play-time") * 0.5f);
        effect->play();
        effect_mood = mood;
    }
};

CustomerAdditionalRendererSpot::CustomerAdditionalRendererSpot(
    const std::shared_ptr<logic::Customer>& customer, std::shared_ptr<void> controller)
    : impl_(std::make_unique<Impl>()) {
    impl_->customer = customer;
    impl_->controller = std::move(controller);
}

CustomerAdditionalRendererSpot::~CustomerAdditionalRendererSpot() = default;

void CustomerAdditionalRendererSpot::update(float dt) {
    Impl& d = *impl_;
    const std::shared_ptr<logic::Customer> customer = d.customer.lock();
    if (!customer)
        return;
    ostra::lark::Skin& skin = common_skin();
    const int mood = customer->mood_kind();
    if (mood != d.shown_mood) {
        // Must run before shown_mood is overwritten, since the effect belongs to the mood being
        // left: a change from 2 to 3 plays the effect of 2 and shows the smile of 3.
        if (d.shown_mood != -1)
            d.start_effect(d.shown_mood);
        d.shown_mood = mood;
        d.smile = skin.image_at_path(kMoodRoot + "/" + logic::customer_mood_kind_name_of(mood));
    }
    const int state = customer->state();
    // Checked after the mood, so when a customer turns dissatisfied and leaves within one update,
    // the walk-out effect replaces the one just started for the old mood. The first state seen
    // never counts as walking out, because seen_state is still -1.
    if (state != d.seen_state) {
        // Walking out dissatisfied from the hall or the desk.
        if ((d.seen_state == logic::kCustomerWaiting || d.seen_state == logic::kCustomerAtDesk) &&
            state == logic::kCustomerLeaving && mood == kDissatisfied)
            d.start_effect(kDissatisfied);
        d.seen_state = state;
    }
    const logic::Point2f p = customer->position();
    const int x = detail::to_int(p.x), y = detail::to_int(p.y);
    const math::Vector2<int> o = skin.offset(kMoodRoot + "/offsets/" + logic::name_of(customer->kind()));
    const int w = d.smile ? d.smile->GetWidth() : 0, h = d.smile ? d.smile->GetHeight() : 0;
    // Centres the picture on the offset point: x = 100, offset 5 and width 40 give a left edge of
    // 85. A missing picture counts as size 0.
    d.smile_position = {x - w / 2 + o.x, y + o.y - h / 2};
    if (d.effect) {
        const std::pair<int, int> frame = d.effect->get_frame_size();
        // Placed anew in each update, so a playing effect follows the walking customer; its own
        // frame size is used because it may differ from the smile's.
        d.effect->set_position(ostra::lark::Point{x - frame.first / 2 + o.x, y + o.y - frame.second / 2});
        d.effect->update(dt);
        // Dropped in the same update in which it ends, because effect_playing tests only whether
        // the pointer is set.
        if (!d.effect->is_playing()) {
            d.effect.reset();
            d.effect_mood = -1;
        }
    }
}

void CustomerAdditionalRendererSpot::draw(Lark::Graphics& g) {
    const std::shared_ptr<logic::Customer> customer = impl_->customer.lock();
    // The smile disappears once the customer is leaving, while the effect below is drawn
    // regardless of state; otherwise the walk-out effect would not be seen.
    if (customer && customer->state() != logic::kCustomerLeaving && impl_->smile)
        g.DrawImage(impl_->smile.get(), impl_->smile_position.x, impl_->smile_position.y);
    if (impl_->effect)
        impl_->effect->draw(&g);
}

int CustomerAdditionalRendererSpot::shown_mood() const {
    return impl_->shown_mood;
}
IntPoint CustomerAdditionalRendererSpot::smile_position() const {
    return impl_->smile_position;
}
IntPoint CustomerAdditionalRendererSpot::effect_position() const {
    return impl_->effect ? impl_->effect->position() : IntPoint{};
}
bool CustomerAdditionalRendererSpot::effect_playing() const {
    return impl_->effect != nullptr;
}
int CustomerAdditionalRendererSpot::effect_mood() const {
    return impl_->effect_mood;
}
float CustomerAdditionalRendererSpot::effect_play_time() const {
    return impl_->effect ? impl_->effect->play_time() : 0.0f;
}

}  // namespace ostra::varnwick::gui
