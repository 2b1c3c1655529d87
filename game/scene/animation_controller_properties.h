// The view's properties of the simulation's characters: each customer and each assistant
// carries its movement controller (advanced by the character's own simulation step through the
// property's update) and a reference to its renderer. The customer's property keeps the
// customer's renderer alive; the assistant's only refers to it.
//
//     auto walker = CustomerAnimationControllerProperty::create(customer, &grid);
//     customer->set_property(walker);
//     walker->controller()->move_to(place, false, on_arrival);
//
// Main thread only.
#pragma once

#include <memory>

#include "base/properties/point_types.h"
#include "game/logic/obj.h"

namespace ostra::varnwick::logic {
class Assistant;
class Customer;
}  // namespace ostra::varnwick::logic

namespace ostra::varnwick::gui {

class ObstaclesGrid;
class SubjectAnimationWaveController;
class SubjectRenderer;

class CustomerAnimationControllerProperty : public logic::ObjProperty {
public:
    // A movement controller facing right over the grid (not owned), writing its position into
    // the customer, at "game/@default_customer_speed".
    static std::shared_ptr<CustomerAnimationControllerProperty> create(
        const std::shared_ptr<logic::Customer>& customer, const ObstaclesGrid* grid);
    ~CustomerAnimationControllerProperty() override;

    std::shared_ptr<SubjectAnimationWaveController> controller() const;
    const std::shared_ptr<SubjectRenderer>& renderer() const;
    void set_renderer(std::shared_ptr<SubjectRenderer> renderer);
    // Advances the movement controller.
    void update(float dt) override;

private:
    CustomerAnimationControllerProperty();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class AssistantAnimationControllerProperty : public logic::ObjProperty {
public:
    // A movement controller facing up over the grid (not owned), writing its position into the
    // assistant, at "game/@default_assistant_speed".
    static std::shared_ptr<AssistantAnimationControllerProperty> create(
        const std::shared_ptr<logic::Assistant>& assistant, const ObstaclesGrid* grid);
    ~AssistantAnimationControllerProperty() override;

    std::shared_ptr<SubjectAnimationWaveController> controller() const;
    std::weak_ptr<SubjectRenderer> renderer() const;
    void set_renderer(const std::shared_ptr<SubjectRenderer>& renderer);
    // The assistant's parking place, (0, 0) until set.
    ostra::math::Point2<int> home() const;
    void set_home(ostra::math::Point2<int> home);
    void update(float dt) override;

private:
    AssistantAnimationControllerProperty();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::gui
