/*
 * Gives each customer and assistant of the simulation a property that owns its walking controller.
 * Both factories build the controller through one shared helper and store it before the property
 * is handed out; from then on update(dt) only passes the time step to it. The two classes differ
 * in how they hold the renderer: the customer's reference is strong, the assistant's is weak. The
 * assistant's property also stores a home point, which this code keeps but does not act on.
 */
#include "game/scene/animation_controller_properties.h"

#include "base/properties/config_value.h"
#include "game/logic/customer.h"
#include "game/logic/subject.h"
#include "game/scene/shop_positions_navigator.h"
#include "game/scene/subject_animation_wave_controller.h"
#include "game/scene/subject_renderer.h"

namespace ostra::varnwick::gui {

namespace {

// Both speeds are read when a property is created, so a later change of the value does not reach
// controllers that already exist through this code.
ostra::lark::ConfigValueReadOnly<float> g_customer_speed("game/@default_customer_speed", 100.0f);
ostra::lark::ConfigValueReadOnly<float> g_assistant_speed("game/@default_assistant_speed", 100.0f);

// Turns on writing into the subject, so the simulation's position follows the walk. The grid is
// passed on as a raw pointer and must outlive the controller.
std::shared_ptr<SubjectAnimationWaveController> walker(const std::shared_ptr<logic::Subject>& subject,
                                                       const ObstaclesGrid* grid, int direction,
                                                       float speed) {
    auto controller = std::make_shared<SubjectAnimationWaveController>(subject, grid, direction);
    controller->set_updates_subject(true);
    controller->set_speed(speed);
    return controller;
}

}  // namespace

struct CustomerAnimationControllerProperty::Impl {
    std::shared_ptr<SubjectAnimationWaveController> controller;
    std::shared_ptr<SubjectRenderer> renderer;
};

CustomerAnimationControllerProperty::CustomerAnimationControllerProperty()
    : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
CustomerAnimationControllerProperty::~CustomerAnimationControllerProperty() = default;

std::shared_ptr<CustomerAnimationControllerProperty> CustomerAnimationControllerProperty::create(
    const std::shared_ptr<logic::Customer>& customer, const ObstaclesGrid* grid) {
    // The constructor is private, which make_shared cannot reach, so the object is made with new
    // inside this static member.
    std::shared_ptr<CustomerAnimationControllerProperty> property(new CustomerAnimationControllerProperty());
    property->impl_->controller = walker(customer, grid, kDirectionRight, g_customer_speed.value());
    return property;
}

std::shared_ptr<SubjectAnimationWaveController> CustomerAnimationControllerProperty::controller() const {
    return impl_->controller;
}

const std::shared_ptr<SubjectRenderer>& CustomerAnimationControllerProperty::renderer() const {
    return impl_->renderer;
}

void CustomerAnimationControllerProperty::set_renderer(std::shared_ptr<SubjectRenderer> renderer) {
    impl_->renderer = std::move(renderer);
}

void CustomerAnimationControllerProperty::update(float dt) {
    // No null check is needed: create is the only way to build the property, and it sets the
    // controller first.
    impl_->controller->update(dt);
}

struct AssistantAnimationControllerProperty::Impl {
    std::shared_ptr<SubjectAnimationWaveController> controller;
    // Weak, so the property does not prolong the renderer's life; callers must lock it and handle
    // an empty result.
    std::weak_ptr<SubjectRenderer> renderer;
    ostra::math::Point2<int> home{0, 0};
};

AssistantAnimationControllerProperty::AssistantAnimationControllerProperty()
    : impl_(std::make_unique<Impl>()) {}
AssistantAnimationControllerProperty::~AssistantAnimationControllerProperty() = default;

std::shared_ptr<AssistantAnimationControllerProperty> AssistantAnimationControllerProperty::create(
    const std::shared_ptr<logic::Assistant>& assistant, const ObstaclesGrid* grid) {
    std::shared_ptr<AssistantAnimationControllerProperty> property(
        new AssistantAnimationControllerProperty());
    property->impl_->controller = walker(assistant, grid, kDirectionUp, g_assistant_speed.value());
    return property;
}

std::shared_ptr<SubjectAnimationWaveController> AssistantAnimationControllerProperty::controller() const {
    return impl_->controller;
}

std::weak_ptr<SubjectRenderer> AssistantAnimationControllerProperty::renderer() const {
    return impl_->renderer;
}

void AssistantAnimationControllerProperty::set_renderer(const std::shared_ptr<SubjectRenderer>& renderer) {
    impl_->renderer = renderer;
}

ostra::math::Point2<int> AssistantAnimationControllerProperty::home() const {
    return impl_->home;
}

void AssistantAnimationControllerProperty::set_home(ostra::math::Point2<int> home) {
    impl_->home = home;
}

void AssistantAnimationControllerProperty::update(float dt) {
    impl_->controller->update(dt);
}

}  // namespace ostra::varnwick::gui
