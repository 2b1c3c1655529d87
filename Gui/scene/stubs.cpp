// Bodies still to be filled in.
#include "Gui/scene/bonuses_renderer.h"
#include "Gui/scene/coin_renderer.h"
#include "Gui/scene/customer_mood_spot.h"
#include "Gui/scene/desktop_shop_renderer.h"
#include "Gui/scene/effect_renderers.h"
#include "Gui/scene/interface.h"
#include "Gui/scene/item_visual.h"
#include "Gui/scene/movable_text_renderer.h"
#include "Gui/scene/selection_renderers.h"
#include "Gui/scene/subject_renderer.h"

#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "logic/items.h"

namespace ostra::varnwick::gui {

SubjectAnimationActionController::~SubjectAnimationActionController() = default;
SubjectAnimationControllerBase::~SubjectAnimationControllerBase() = default;
SubjectExtraSpot::~SubjectExtraSpot() = default;

// Empty, yet it must be complete here, because make_unique creates one and the destructor deletes
// it through impl_.
struct EffectRenderer::Impl {};
// Layer 500 lies below the assistant mark's 600 and the customer mark's 601.
EffectRenderer::EffectRenderer() : BasicRenderer(500), impl_(std::make_unique<Impl>()) {}
EffectRenderer::~EffectRenderer() = default;
void EffectRenderer::draw(Lark::Graphics&) {}
void EffectRenderer::update(float) {}

struct ParticlesRenderer::Impl {};
// The highest of the fixed layers used here. The parent is not used, so no control is added to it.
ParticlesRenderer::ParticlesRenderer(ostra::lark::Control*)
    : BasicRenderer(40002), impl_(std::make_unique<Impl>()) {}
ParticlesRenderer::~ParticlesRenderer() = default;
// The effect name is not kept, so pending_count() is still 0 afterwards.
void ParticlesRenderer::start_effect(const std::string&) {}
void ParticlesRenderer::start_effect_at(const std::string&, int, int) {}
// A constant 0, so a caller that waits for the effects to run out goes on at once.
std::size_t ParticlesRenderer::pending_count() const {
    return 0;
}
void ParticlesRenderer::update(float) {}
void ParticlesRenderer::draw_control(Lark::Graphics&) {}
// Null, so a caller has to check the result before using it.
ostra::lark::BasicStatic* ParticlesRenderer::control() const {
    return nullptr;
}

struct ActiveAssistantRenderer::Impl {};
ActiveAssistantRenderer::ActiveAssistantRenderer() : BasicRenderer(600), impl_(std::make_unique<Impl>()) {}
ActiveAssistantRenderer::~ActiveAssistantRenderer() = default;
void ActiveAssistantRenderer::set_target(const std::shared_ptr<logic::Subject>&) {}
// A value-initialized point whatever the target, since set_target keeps nothing.
SceneIntPoint ActiveAssistantRenderer::indicator_position() const {
    return {};
}
void ActiveAssistantRenderer::draw(Lark::Graphics&) {}
void ActiveAssistantRenderer::update(float) {}

struct ActiveCustomerRenderer::Impl {};
ActiveCustomerRenderer::ActiveCustomerRenderer() : BasicRenderer(601), impl_(std::make_unique<Impl>()) {}
ActiveCustomerRenderer::~ActiveCustomerRenderer() = default;
void ActiveCustomerRenderer::set_target(const std::shared_ptr<logic::Customer>&) {}
SceneIntPoint ActiveCustomerRenderer::indicator_position() const {
    return {};
}
// False even after set_target was given a customer.
bool ActiveCustomerRenderer::indicator_visible() const {
    return false;
}
void ActiveCustomerRenderer::draw(Lark::Graphics&) {}
void ActiveCustomerRenderer::update(float) {}

struct SubjectTargetsRenderer::Impl {};
SubjectTargetsRenderer::SubjectTargetsRenderer() : BasicRenderer(50), impl_(std::make_unique<Impl>()) {}
SubjectTargetsRenderer::~SubjectTargetsRenderer() = default;
void SubjectTargetsRenderer::set_controller(std::shared_ptr<SubjectAnimationControllerBase>) {}
void SubjectTargetsRenderer::refresh() {}
// An empty list, also after refresh().
std::vector<SubjectTargetsRenderer::Label> SubjectTargetsRenderer::labels() const {
    return {};
}
void SubjectTargetsRenderer::draw(Lark::Graphics&) {}
void SubjectTargetsRenderer::update(float) {}

struct SubjectRenderer::Impl {
    // The one piece of state this renderer keeps; animation_controller() hands out a reference to
    // it.
    std::shared_ptr<SubjectAnimationActionController> controller;
};
// The caller chooses the layer here, while the other renderers pass a fixed one. Parent and
// subject are not stored, so the renderer does not extend the subject's life.
SubjectRenderer::SubjectRenderer(int layer, ostra::lark::Control*, const std::shared_ptr<logic::Subject>&,
                                 std::shared_ptr<SubjectAnimationActionController> controller)
    : BasicRenderer(layer), impl_(std::make_unique<Impl>()) {
    // Moved from the by-value parameter, which spares a change of the reference count.
    impl_->controller = std::move(controller);
}
SubjectRenderer::~SubjectRenderer() = default;
void SubjectRenderer::attach_to_parent() {}
void SubjectRenderer::set_extra_spot(std::shared_ptr<SubjectExtraSpot>) {}
// The reference points into impl_ and is valid only as long as the renderer lives. It holds null
// if the constructor was given null.
const std::shared_ptr<SubjectAnimationActionController>& SubjectRenderer::animation_controller() const {
    return impl_->controller;
}
// All four edges are 0 by SceneRect's defaults; the controller's get_rect() is not asked.
SceneRect SubjectRenderer::frame_rect() const {
    return {};
}
// Reports no balloon, and the two points that follow are value-initialized to match.
bool SubjectRenderer::balloon_visible() const {
    return false;
}
SceneIntPoint SubjectRenderer::balloon_position() const {
    return {};
}
SceneIntPoint SubjectRenderer::tail_offset() const {
    return {};
}
void SubjectRenderer::on_balloon_content_changed() {}
SceneIntPoint SubjectRenderer::shadow_position() const {
    return {};
}
// True from construction on, so a caller that waits for the end is not held up.
bool SubjectRenderer::is_finished() {
    return true;
}
void SubjectRenderer::draw(Lark::Graphics&) {}
void SubjectRenderer::draw_underlay(Lark::Graphics&) {}
void SubjectRenderer::update(float) {}
ostra::lark::BasicStatic* SubjectRenderer::control() const {
    return nullptr;
}

ItemVisualProperty::~ItemVisualProperty() = default;
// A rectangle of zeros, whatever image the property holds.
SceneRect ItemVisualProperty::rect() const {
    return {};
}
// Gives 0 on each call, the same as the default of ItemVisualProperty::depth, so it does not
// separate overlapping items.
int next_top_depth() {
    return 0;
}
// Leaves the depth of the given items as it is.
void put_on_top(const std::vector<std::shared_ptr<logic::Item>>&) {}

// The starting count is the number of items at construction: a shop with 5 items starts at 5. It
// is read from the parameter, not from shop_, so the order in which the members are declared does
// not matter.
DesktopShopRenderer::DesktopShopRenderer(logic::ItemHolder& shop)
    : BasicRenderer(20), shop_(shop), last_count_(static_cast<int>(shop.items().size())) {}
DesktopShopRenderer::~DesktopShopRenderer() = default;
void DesktopShopRenderer::draw(Lark::Graphics&) {}
void DesktopShopRenderer::update(float) {}

struct BonusesRenderer::Impl {};
// The lowest fixed layer here. The session and the predicate are not stored, so the predicate is
// never called.
BonusesRenderer::BonusesRenderer(core::Session&, std::function<bool(int)>)
    : BasicRenderer(10), impl_(std::make_unique<Impl>()) {}
BonusesRenderer::~BonusesRenderer() = default;
std::vector<BonusesRenderer::Entry> BonusesRenderer::entries() const {
    return {};
}
void BonusesRenderer::draw(Lark::Graphics&) {}

struct CustomerAdditionalRendererSpot::Impl {};
// Neither pointer is stored: the object does not keep the customer alive, and its share of the
// second argument ends with the call.
CustomerAdditionalRendererSpot::CustomerAdditionalRendererSpot(const std::shared_ptr<logic::Customer>&,
                                                               std::shared_ptr<void>)
    : impl_(std::make_unique<Impl>()) {}
CustomerAdditionalRendererSpot::~CustomerAdditionalRendererSpot() = default;
void CustomerAdditionalRendererSpot::update(float) {}
void CustomerAdditionalRendererSpot::draw(Lark::Graphics&) {}
// A constant -1, as in effect_mood(); neither looks at the customer.
int CustomerAdditionalRendererSpot::shown_mood() const {
    return -1;
}
SceneIntPoint CustomerAdditionalRendererSpot::smile_position() const {
    return {};
}
// False, in line with the effect mood of -1 and the play time of 0.
bool CustomerAdditionalRendererSpot::effect_playing() const {
    return false;
}
int CustomerAdditionalRendererSpot::effect_mood() const {
    return -1;
}
float CustomerAdditionalRendererSpot::effect_play_time() const {
    return 0;
}

struct Interface::Impl {};
// Creates no controls in the parent and keeps no reference to the session.
Interface::Interface(ostra::lark::Control*, core::Session&) : impl_(std::make_unique<Impl>()) {}
Interface::~Interface() = default;
void Interface::update(float) {}
// This setter and those after it keep nothing, so the text getters below do not depend on them.
void Interface::set_game_settings(const logic::GameSettings&) {}
void Interface::set_elapsed_time(float) {}
void Interface::set_money(int) {}
void Interface::set_respect(float) {}
void Interface::set_active_item(const logic::Item&) {}
void Interface::clear_active_item() {}
// The handler is dropped on return and never called.
void Interface::set_menu_handler(std::function<void()>) {}
void Interface::draw(Lark::Graphics&) {}
// Empty even after set_money, as are the other texts after their setters.
std::wstring Interface::money_text() const {
    return {};
}
std::wstring Interface::level_time_text() const {
    return {};
}
std::wstring Interface::respect_text() const {
    return {};
}
std::wstring Interface::item_info_text() const {
    return {};
}
std::wstring Interface::item_price_text() const {
    return {};
}
// False at any elapsed time.
bool Interface::clock_closed_visible() const {
    return false;
}

}  // namespace ostra::varnwick::gui
