// The action controllers of the shop scene's characters: each frame they read the character's
// movement controller (where it is, whether it stands or walks and which way it faces), pick the
// animation named by action and direction ("move-up-left") and hand position, animation and time
// to the character's sprites. Waiting customers also play short idle animations, the fake
// actions, at random moments while they stand.
//
//     auto seller = std::make_shared<SellerAnimationActionController>(seller_walker);
//     auto helper = std::make_shared<AssistantAnimationActionController>(walker, "assistant-0");
//     auto buyer = std::make_shared<CustomerAnimationActionController>(walker, customer);
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "game/scene/subject_controllers.h"

namespace ostra::varnwick::logic {
class Customer;
}

namespace ostra::varnwick::gui {

enum class AssistantAnimationActionId : std::int32_t { stand = 0, move = 1 };
enum class SellerAnimationActionId : std::int32_t { stand = 0, move = 1 };
enum class CustomerAnimationActionId : std::int32_t {
    none = -1,
    stand = 0,
    move = 1,
    fake_action0 = 2,
    fake_action1 = 3,
};

// The action names; an id outside the family's table is a runtime error naming the id.
std::string assistant_animation_action_name_of(int id);
std::string seller_animation_action_name_of(int id);
std::string customer_animation_action_name_of(int id);

// Action name, "-", direction name.
std::string animation_name(AssistantAnimationActionId action, int direction);
std::string animation_name(SellerAnimationActionId action, int direction);
std::string animation_name(CustomerAnimationActionId action, int direction);

// What the seller's and the assistants' controllers share: they stand and walk in eight
// directions, the "stand-<direction>" and "move-<direction>" animations.
class StandMoveAnimationActionController : public SubjectAnimationActionController {
public:
    ~StandMoveAnimationActionController() override;

    void update(float dt) override;
    void draw(Lark::Graphics& g) override;
    IntRect get_rect() const override;
    // The current animation's name.
    const std::string& current_animation() const;

protected:
    // Sprites of the skin path for the subject kind, drawn at the offset of offset_path. A missing
    // image is a runtime error.
    StandMoveAnimationActionController(std::shared_ptr<SubjectAnimationControllerBase> movement,
                                       const std::string& sprites_path, const std::string& subject_kind,
                                       const std::string& offset_path);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class SellerAnimationActionController : public StandMoveAnimationActionController {
public:
    // Sprites and drawing offset of "root/game/seller", subject kind "seller".
    explicit SellerAnimationActionController(std::shared_ptr<SubjectAnimationControllerBase> movement);
};

class AssistantAnimationActionController : public StandMoveAnimationActionController {
public:
    // Sprites of "root/game/assistant/<subject kind>"; the drawing offset of "root/game/assistant"
    // is shared by all assistants.
    AssistantAnimationActionController(std::shared_ptr<SubjectAnimationControllerBase> movement,
                                       const std::string& subject_kind);
};

class CustomerAnimationActionController : public SubjectAnimationActionController {
public:
    // Sprites and drawing offset of "root/game/customer/<kind name>"; the customer is held
    // weakly.
    CustomerAnimationActionController(std::shared_ptr<SubjectAnimationControllerBase> movement,
                                      const std::shared_ptr<logic::Customer>& customer);
    ~CustomerAnimationActionController() override;

    void update(float dt) override;
    void draw(Lark::Graphics& g) override;
    IntRect get_rect() const override;
    const std::string& current_animation() const;

    // Starts fake action `action` (2 or 3) for one pass of its animation; `on_finished` runs when
    // it ends.
    void start_fake_action(CustomerAnimationActionId action, std::function<void()> on_finished);
    // The active fake action, none between them.
    CustomerAnimationActionId fake_action() const;
    // Seconds until the next fake action may start.
    float fake_action_delay() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::gui
