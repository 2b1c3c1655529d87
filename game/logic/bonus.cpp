/*
 * Carries bonuses from a waiting queue through their live time to removal. Controllers receive
 * game actions and updates and may queue bonuses with the manager, whose update brings at most one
 * of them to life per call, attaches it to the game host and announces it. A live bonus adds up
 * its own elapsed time and finishes itself; the same update then announces its end, detaches it
 * and drops it. Action batches go to the controllers first and to the live bonuses afterwards.
 */
#include "game/logic/bonus.h"

#include "base/foundation/exception.h"
#include "game/core/names.h"
#include "game/logic/game_host.h"
#include "game/logic/log_channels.h"

namespace ostra::varnwick::logic {

namespace bonus {
// Valid kinds run from 0 to kBonusKindsNumber - 1; the check keeps others away from the name
// lookup.
std::string name_of(int kind) {
    if (kind < 0 || kind >= kBonusKindsNumber)
        OSTRA_THROW_RUNTIME("Attempt to take non-existent bonus name by bonus kind: '" +
                            std::to_string(kind) + "'");
    return core::bonus_kind_name(kind);
}
}  // namespace bonus

BonusBase::BonusBase(int kind) : kind_(kind) {}
BonusBase::~BonusBase() = default;

// The manager is stored and the finished mark cleared before on_start, so the hook already sees a
// running bonus.
void BonusBase::start(BonusManager* manager) {
    manager_ = manager;
    finished_ = false;
    on_start(manager);
}

// These do nothing by default, so a bonus overrides just the events it cares about.
void BonusBase::on_customer_served(const GameAction&) {}
void BonusBase::on_customer_finish_operate(const GameAction&) {}
void BonusBase::on_customer_wants_leave(const GameAction&) {}

// The server is held weakly, so the bonus does not keep it alive; whoever uses it must lock the
// pointer and expect null.
SameCustomersServedBonus::SameCustomersServedBonus(std::weak_ptr<Subject> server, int slot_index,
                                                   int customer_kind, int amount)
    : BonusBase(bonus::kSameCustomersServed),
      server_(std::move(server)),
      slot_index_(slot_index),
      customer_kind_(customer_kind),
      amount_(amount) {}

// Ends at the first update that brings the total to 1 second or more: with steps of 0.4 that is
// the third, at 1.2.
void SameCustomersServedBonus::update(float dt) {
    elapsed_ += dt;
    if (elapsed_ >= 1.0f)
        finish();
}
void SameCustomersServedBonus::on_start(BonusManager*) {}

SeveralAssistantsServedCustomerBonus::SeveralAssistantsServedCustomerBonus(std::weak_ptr<Customer> customer,
                                                                           int servers)
    : BonusBase(bonus::kSeveralAssistantsServedCustomer), customer_(std::move(customer)), servers_(servers) {}

// Same one-second life as the bonus above, counted in the time passed to update.
void SeveralAssistantsServedCustomerBonus::update(float dt) {
    elapsed_ += dt;
    if (elapsed_ >= 1.0f)
        finish();
}
void SeveralAssistantsServedCustomerBonus::on_start(BonusManager*) {}

CoffeeDeviceBonus::CoffeeDeviceBonus(float lifetime) : BonusBase(bonus::kCoffeeDevice), lifetime_(lifetime) {}

// The lifetime is compared inclusively, so a lifetime of 0 ends at the first update.
void CoffeeDeviceBonus::update(float dt) {
    elapsed_ += dt;
    if (lifetime_ <= elapsed_)
        finish();
}
void CoffeeDeviceBonus::on_start(BonusManager*) {}

AdrenalinDeviceBonus::AdrenalinDeviceBonus(float lifetime, float factor)
    : BonusBase(bonus::kAdrenalinDevice), lifetime_(lifetime), factor_(factor) {}

void AdrenalinDeviceBonus::update(float dt) {
    elapsed_ += dt;
    if (lifetime_ <= elapsed_) {
        // The logged time is the sum of whole steps, so it can lie slightly above the lifetime.
        if (auto record = log::adrenalin_bonus.record())
            record << "AdrenalinDeviceBonus, alive_time: " << elapsed_ << std::endl;
        finish();
    }
}
void AdrenalinDeviceBonus::on_start(BonusManager*) {}

BonusController::~BonusController() = default;
void BonusController::on_customer_served(const GameAction&) {}
void BonusController::on_bonus_appeared(const GameAction&) {}
void BonusController::on_bonus_disappeared(const GameAction&) {}
void BonusController::on_customer_finish_operate(const GameAction&) {}

// Routes four kinds of action and ignores the rest. A customer wanting to leave is not passed on
// here; live bonuses get that one from apply_actions.
void BonusController::dispatch(const GameAction& action) {
    switch (action.kind) {
        case kActionCustomerServed:
            on_customer_served(action);
            break;
        case kActionBonusAppeared:
            on_bonus_appeared(action);
            break;
        case kActionBonusDisappeared:
            on_bonus_disappeared(action);
            break;
        case kActionCustomerFinishOperate:
            on_customer_finish_operate(action);
            break;
        default:
            break;
    }
}

struct BonusManager::Impl {
    // Not owned: the host must outlive the manager's use of it.
    GameHost* game;
    std::vector<BonusPtr> pending;
    std::vector<BonusPtr> live;
    std::vector<std::shared_ptr<BonusController>> controllers;
};

BonusManager::BonusManager(GameHost* game) : impl_(std::make_unique<Impl>()) {
    impl_->game = game;
}
BonusManager::~BonusManager() = default;

GameHost* BonusManager::game() const noexcept {
    return impl_->game;
}

void BonusManager::register_controller(std::shared_ptr<BonusController> controller) {
    impl_->controllers.push_back(std::move(controller));
}

// Bonuses wait here in order of arrival until update takes them; they are not attached to the host
// yet.
void BonusManager::add_pending_bonus(BonusPtr bonus) {
    impl_->pending.push_back(std::move(bonus));
}

void BonusManager::update(float dt) {
    // Index loops: a controller may register bonuses while it runs.
    for (std::size_t i = 0; i < impl_->live.size(); ++i)
        impl_->live[i]->update_object(dt);
    // Controllers run after the live bonuses and before the queue is read, so a bonus queued here
    // can go live in this same call. Its first own update then comes with the next one.
    for (std::size_t i = 0; i < impl_->controllers.size(); ++i)
        impl_->controllers[i]->update(dt);

    // One bonus per call: three queued together appear over three updates.
    if (!impl_->pending.empty()) {
        BonusPtr next = impl_->pending.front();
        impl_->pending.erase(impl_->pending.begin());
        impl_->live.push_back(next);
        impl_->game->attach_object(*next);
        impl_->game->add_action(make_bonus_appeared(next));
    }

    auto& all = impl_->live;
    for (auto it = all.begin(); it != all.end();) {
        if ((*it)->is_finished()) {
            // This copy keeps the bonus alive while it is announced, detached and erased.
            BonusPtr done = *it;
            impl_->game->add_action(make_bonus_disappeared(done));
            impl_->game->detach_object(*done);
            it = all.erase(it);
        } else {
            ++it;
        }
    }
}

// A bonus queued by a controller during this call is still pending, so it does not see the batch
// that caused it.
void BonusManager::apply_actions(const GameAction* actions, unsigned count) {
    for (std::size_t c = 0; c < impl_->controllers.size(); ++c)
        for (unsigned i = 0; i < count; ++i)
            impl_->controllers[c]->dispatch(actions[i]);

    for (std::size_t b = 0; b < impl_->live.size(); ++b) {
        // A copy of the pointer, so the bonus stays alive through its handlers whatever they do to
        // the list.
        const BonusPtr bonus = impl_->live[b];
        for (unsigned i = 0; i < count; ++i) {
            const GameAction& action = actions[i];
            if (auto record = log::bonus_base.record())
                record << "Apply action: " << game_action_name(action.kind) << std::endl;
            switch (action.kind) {
                case kActionCustomerServed:
                    bonus->on_customer_served(action);
                    break;
                case kActionCustomerFinishOperate:
                    bonus->on_customer_finish_operate(action);
                    break;
                case kActionCustomerWantsToLeave:
                    bonus->on_customer_wants_leave(action);
                    break;
                default:
                    break;
            }
        }
    }
}

// Live bonuses are detached without a disappeared action. Pending ones were never attached and are
// simply dropped. Controllers go too, so they must be registered again before further use.
void BonusManager::clear() {
    for (auto& bonus : impl_->live)
        impl_->game->detach_object(*bonus);
    impl_->live.clear();
    impl_->pending.clear();
    impl_->controllers.clear();
}

// Refers to the manager's own list, which update and clear change; copy it to keep a snapshot.
const std::vector<BonusPtr>& BonusManager::live_bonuses() const noexcept {
    return impl_->live;
}
unsigned BonusManager::pending_number() const noexcept {
    return static_cast<unsigned>(impl_->pending.size());
}
unsigned BonusManager::controllers_number() const noexcept {
    return static_cast<unsigned>(impl_->controllers.size());
}

}  // namespace ostra::varnwick::logic
