/*
 * Turns a character's movement state into a named sprite animation on every update. Constructors
 * register the animation names with the sprites and start one; update then places the sprites at
 * the movement position less the skin's drawing offset, selects the name for the present state and
 * advances the animation. Seller and assistants share one stand-or-move implementation. The
 * customer adds a timer cycle: a random delay runs down while no fake action plays, a fake action
 * then runs for a length taken from the skin, and its end callback draws the next delay. Walking
 * cuts a fake action short.
 */
#include "game/scene/subject_animation_actions.h"

#include <utility>

#include "base/foundation/exception.h"
#include "base/foundation/log.h"
#include "base/properties/config_value.h"
#include "framework/gui/skin.h"
#include "game/logic/customer.h"
#include "game/logic/random_range.h"
#include "game/scene/basic_renderer.h"
#include "game/scene/shop_positions_navigator.h"
#include "game/scene/skins.h"
#include "game/scene/subject_sprites.h"

namespace ostra::varnwick::gui {

namespace {

ostra::LogChannel g_seller_log("Varnwick.SellerAnimationActionController", ostra::kLogInfoFlag, 0);
ostra::LogChannel g_assistant_actions_log("Varnwick.AssistantAnimationActionController", ostra::kLogInfoFlag,
                                          0);
ostra::LogChannel g_customer_actions_log("Varnwick.CustomerAnimationActionController", ostra::kLogInfoFlag,
                                         0);

// Bounds, in seconds, of the random wait between a customer's fake actions.
ostra::lark::ConfigValueReadOnly<float> g_fake_time_min("game/@customer_fake_animation_time_min", 6.0f);
ostra::lark::ConfigValueReadOnly<float> g_fake_time_max("game/@customer_fake_animation_time_max", 20.0f);

const std::string kSellerPath = "root/game/seller";
const std::string kAssistantPath = "root/game/assistant";
const std::string kCustomerPath = "root/game/customer";

// The index is the action id, so the order must match the seller's and assistants' enums: stand 0,
// move 1.
constexpr const char* kStandMoveNames[] = {"stand", "move"};
// Indexed by CustomerAnimationActionId from 0 to 3. The value none is -1 and has no entry, so
// asking for its name is an error.
constexpr const char* kCustomerNames[] = {"stand", "move", "fake-action0", "fake-action1"};

// Looks the id up in the family's table after a range check; the count must equal the table's
// length, since the pointer carries no size. With the customer table id 2 gives "fake-action0",
// while -1 and 4 throw. The source and function strings only label the error.
std::string action_name(const char* family, const char* source, const char* function,
                        const char* const* names, int count, int id) {
    if (id < 0 || id >= count) {
        const ostra::SourceLocation where{source, 0, function};
        ostra::throw_runtime_error(where, std::string("Attempt to take non-existent ") + family +
                                              "'s animation action name by its id: '" + std::to_string(id) +
                                              "'");
    }
    return names[id];
}

// Builds the key used both to register and to select an animation: "move" with direction 4 gives
// "move-up-left". A negative direction becomes a huge unsigned number in the cast and is rejected
// like any id above 7.
std::string joined(const std::string& action, int direction) {
    return action + "-" + subject_animation_direction_name_of(static_cast<unsigned>(direction));
}

// The random delay before a customer's next fake action, in seconds.
float random_delay() {
    return logic::random_in_range(g_fake_time_min.value(), g_fake_time_max.value());
}

FloatPoint to_float(ostra::math::Vector2<int> v) {
    return {static_cast<float>(v.x), static_cast<float>(v.y)};
}

// What the seller's and the assistants' controllers share: stand and move in eight directions.
struct StandMoveAnimation {
    SubjectSprites sprites;
    FloatPoint offset;
    std::string current;

    // Registers all 16 names, two actions by eight directions, before playing one, so that any
    // name update can form later is already known to the sprites. The movement controller is read
    // here and must not be null.
    StandMoveAnimation(const SubjectAnimationControllerBase& movement, const std::string& base_path,
                       const std::string& subject_kind, const std::string& offset_path)
        : sprites(base_path, subject_kind), offset(to_float(common_skin().offset(offset_path))) {
        for (int action = 0; action < 2; ++action)
            for (int direction = 0; direction < kDirectionsCount; ++direction)
                sprites.add_action(joined(kStandMoveNames[action], direction));
        sprites.play(name_of(movement));
    }

    // Every state that is not standing counts as "move". Both actions keep the direction, so a
    // character who stops goes on facing the way it walked.
    static std::string name_of(const SubjectAnimationControllerBase& movement) {
        return joined(movement.is_standing() ? "stand" : "move", movement.direction());
    }

    // The offset shifts the picture relative to the character's point: a position of (400, 300)
    // with an offset of (30, 80) puts the sprites at (370, 220). The action is selected before
    // time advances, so dt is spent on the animation for the present state.
    void update(const SubjectAnimationControllerBase& movement, float dt) {
        const FloatPoint p = movement.position();
        sprites.set_position({p.x - offset.x, p.y - offset.y});
        current = name_of(movement);
        sprites.set_action(current);
        sprites.update(dt);
    }
};

}  // namespace

std::string assistant_animation_action_name_of(int id) {
    return action_name("assistant", "Gui/AssistantAnimationActionId",
                       "ostra::varnwick::gui::assistant_animation_action_name_of", kStandMoveNames, 2, id);
}

std::string seller_animation_action_name_of(int id) {
    return action_name("seller", "Gui/SellerAnimationActionId",
                       "ostra::varnwick::gui::seller_animation_action_name_of", kStandMoveNames, 2, id);
}

// The count of 4 must grow with kCustomerNames, or an added action would be refused as
// non-existent.
std::string customer_animation_action_name_of(int id) {
    return action_name("customer", "Gui/CustomerAnimationActionId",
                       "ostra::varnwick::gui::customer_animation_action_name_of", kCustomerNames, 4, id);
}

std::string animation_name(AssistantAnimationActionId action, int direction) {
    return joined(assistant_animation_action_name_of(static_cast<int>(action)), direction);
}

std::string animation_name(SellerAnimationActionId action, int direction) {
    return joined(seller_animation_action_name_of(static_cast<int>(action)), direction);
}

// Throws for CustomerAnimationActionId::none, so callers test for it first, as the customer's
// name_of does.
std::string animation_name(CustomerAnimationActionId action, int direction) {
    return joined(customer_animation_action_name_of(static_cast<int>(action)), direction);
}

// ---- Seller and assistants --------------------------------------------------------------------

struct StandMoveAnimationActionController::Impl {
    StandMoveAnimation animation;
};

StandMoveAnimationActionController::StandMoveAnimationActionController(
    std::shared_ptr<SubjectAnimationControllerBase> movement, const std::string& sprites_path,
    const std::string& subject_kind, const std::string& offset_path)
    : SubjectAnimationActionController(std::move(movement)) {
    // The movement argument has been moved into the base class by now and is empty, so the
    // controller is fetched back through movement_controller().
    impl_.reset(
        new Impl{StandMoveAnimation(*movement_controller(), sprites_path, subject_kind, offset_path)});
}

// Defined here, where Impl is complete, because unique_ptr needs the whole type to delete it.
StandMoveAnimationActionController::~StandMoveAnimationActionController() = default;

void StandMoveAnimationActionController::update(float dt) {
    impl_->animation.update(*movement_controller(), dt);
}

void StandMoveAnimationActionController::draw(Lark::Graphics& g) {
    impl_->animation.sprites.draw(g);
}

IntRect StandMoveAnimationActionController::get_rect() const {
    return impl_->animation.sprites.get_rect();
}

// The reference is to the stored name, which update overwrites; copy it to compare names across
// frames.
const std::string& StandMoveAnimationActionController::current_animation() const {
    return impl_->animation.current;
}

SellerAnimationActionController::SellerAnimationActionController(
    std::shared_ptr<SubjectAnimationControllerBase> movement)
    : StandMoveAnimationActionController(std::move(movement), kSellerPath, "seller", kSellerPath) {}

// The kind serves both as the last part of the sprite path and as the sprites' subject kind:
// "assistant-0" reads from "root/game/assistant/assistant-0".
AssistantAnimationActionController::AssistantAnimationActionController(
    std::shared_ptr<SubjectAnimationControllerBase> movement, const std::string& subject_kind)
    : StandMoveAnimationActionController(std::move(movement), kAssistantPath + "/" + subject_kind,
                                         subject_kind, kAssistantPath) {}

// ---- Customer ----------------------------------------------------------------------------------

struct CustomerAnimationActionController::Impl {
    CustomerAnimationActionController* owner;
    SubjectSprites sprites;
    // Locked only when a fake action starts; the controller does not keep the customer alive.
    std::weak_ptr<logic::Customer> customer;
    // Selects the timer that runs: with none the delay counts down, otherwise fake_remaining does.
    CustomerAnimationActionId fake_action = CustomerAnimationActionId::none;
    // Run once when the fake action ends, whether it played out or was cut short by walking.
    std::function<void()> on_fake_finished;
    float fake_remaining = 0.0f;
    float delay = 0.0f;
    FloatPoint offset;
    // The kind at construction, used for the skin path once the customer is gone.
    std::string kind_name;
    std::string current;

    Impl(CustomerAnimationActionController* o, const std::string& kind)
        : owner(o), sprites(kCustomerPath + "/" + kind, kind), kind_name(kind) {}

    // A fake action takes precedence over the movement state. Fake actions and standing use only
    // the right-facing pictures, so the movement direction matters only while walking.
    std::string name_of(const SubjectAnimationControllerBase& movement) const {
        if (fake_action != CustomerAnimationActionId::none)
            return animation_name(fake_action, kDirectionRight);
        if (movement.is_standing())
            return "stand-right";
        return joined("move", movement.direction());
    }
};

CustomerAnimationActionController::CustomerAnimationActionController(
    std::shared_ptr<SubjectAnimationControllerBase> movement,
    const std::shared_ptr<logic::Customer>& customer)
    : SubjectAnimationActionController(std::move(movement)) {
    if (!customer)
        OSTRA_THROW_RUNTIME("A customer's animation needs the customer");
    const std::string kind = logic::name_of(customer->kind());
    impl_ = std::make_unique<Impl>(this, kind);
    Impl& d = *impl_;
    d.customer = customer;
    // The first wait is random too, so customers who arrive together need not begin their idle
    // animations together.
    d.delay = random_delay();
    d.offset = to_float(common_skin().offset(kCustomerPath + "/" + kind));
    // Registers the 11 names name_of can return: one for standing, eight for walking and two fake
    // actions. A new result there needs its registration here.
    d.sprites.add_action("stand-right");
    for (int direction = 0; direction < kDirectionsCount; ++direction)
        d.sprites.add_action(joined("move", direction));
    d.sprites.add_action("fake-action0-right");
    d.sprites.add_action("fake-action1-right");
    d.current = d.name_of(*movement_controller());
    d.sprites.set_action(d.current);
    d.sprites.play(d.current);
}

CustomerAnimationActionController::~CustomerAnimationActionController() = default;

void CustomerAnimationActionController::update(float dt) {
    Impl& d = *impl_;
    const SubjectAnimationControllerBase& movement = *movement_controller();
    // Walking ends a fake action by making its time run out in the block below. The callback
    // therefore still runs, and the walking animation is selected in this same update.
    if (movement.is_moving() && d.fake_action != CustomerAnimationActionId::none)
        d.fake_remaining = -1.0f;
    if (d.fake_action != CustomerAnimationActionId::none) {
        d.fake_remaining -= dt;
        if (d.fake_remaining <= 0.0f) {
            d.fake_action = CustomerAnimationActionId::none;
            // The callback may start the next fake action: take it out first.
            std::function<void()> finished = std::move(d.on_fake_finished);
            // A moved-from function has an unspecified value, so it is emptied explicitly. This
            // must come before the call, or it would erase a callback set by a newly started
            // action.
            d.on_fake_finished = nullptr;
            if (finished)
                finished();
        }
    } else {
        // The delay stands still while a fake action plays, because only this branch reduces it.
        d.delay -= dt;
        if (d.delay <= 0.0f) {
            if (movement.is_standing()) {
                const float x = logic::random_in_range(2.0f, 3.0f);
                const auto action = static_cast<CustomerAnimationActionId>(static_cast<int>(x));
                // The delay remains at or below 0 during the action, and the callback draws a new
                // one at its end. Capturing this is sound because the function is stored inside
                // the controller's own Impl.
                start_fake_action(action, [this] { impl_->delay = random_delay(); });
            } else {
                // A customer still walking when the wait ends gets a whole new wait, instead of
                // starting a fake action the moment it stops.
                d.delay = random_delay();
            }
        }
    }
    const FloatPoint p = movement.position();
    d.sprites.set_position({p.x - d.offset.x, p.y - d.offset.y});
    // Chosen after the timers have been handled, so a fake action started or ended above already
    // shows in this frame.
    d.current = d.name_of(movement);
    d.sprites.set_action(d.current);
    d.sprites.update(dt);
}

// Replaces any fake action in progress, whose callback is then dropped without being run. The
// delay is left alone, so a caller who wants a fresh wait afterwards must arrange it; otherwise
// the old count resumes.
void CustomerAnimationActionController::start_fake_action(CustomerAnimationActionId action,
                                                          std::function<void()> on_finished) {
    Impl& d = *impl_;
    d.fake_action = action;
    d.on_fake_finished = std::move(on_finished);
    std::string kind = d.kind_name;
    // The living customer's present kind is preferred to the one saved at construction.
    if (const std::shared_ptr<logic::Customer> customer = d.customer.lock())
        kind = logic::name_of(customer->kind());
    const std::string path = kCustomerPath + "/" + kind + "/" + animation_name(action, kDirectionRight);
    // The length in seconds is the animation's row count divided by 15: 30 rows last 2 seconds.
    // The cast comes before the division to keep the fraction, so 20 rows give about 1.33 and not
    // 1.
    d.fake_remaining = static_cast<float>(common_skin().int_variator(path, "n_rows")) / 15.0f;
}

CustomerAnimationActionId CustomerAnimationActionController::fake_action() const {
    return impl_->fake_action;
}

// While a fake action started by update plays, this stays at or below 0 until the end callback
// draws the next wait.
float CustomerAnimationActionController::fake_action_delay() const {
    return impl_->delay;
}

void CustomerAnimationActionController::draw(Lark::Graphics& g) {
    impl_->sprites.draw(g);
}

IntRect CustomerAnimationActionController::get_rect() const {
    return impl_->sprites.get_rect();
}

const std::string& CustomerAnimationActionController::current_animation() const {
    return impl_->current;
}

}  // namespace ostra::varnwick::gui
