/*
 * Turns applied game actions and device properties hung on the seller into bonuses and higher
 * payments. Two controllers react to servings: they keep records per server or per customer, raise
 * the payment as soon as a condition is met and queue a bonus with the manager. The two device
 * controllers poll the seller on update and convert a property into a timed bonus. A queued bonus
 * is not live yet; liveness is tracked from the appeared and disappeared actions.
 */
#include "game/logic/bonus_controllers.h"

#include <algorithm>
#include <map>
#include <set>
#include <type_traits>
#include <vector>

#include "base/foundation/exception.h"
#include "game/logic/bonus.h"
#include "game/logic/customer.h"
#include "game/logic/game_creation.h"
#include "game/logic/game_host.h"
#include "game/logic/random_range.h"
#include "game/logic/subject.h"

namespace ostra::varnwick::logic {

namespace {
// Identity of a subject that may already be gone; the owner-based order of weak pointers keeps
// a key valid after its object dies.
using SubjectKey = std::weak_ptr<Subject>;
using KeyLess = std::owner_less<SubjectKey>;

// Compares ownership, not objects, so the answer stays the same after a subject has died, when
// lock() would give null.
bool same_owner(const std::weak_ptr<Subject>& a, const std::weak_ptr<Subject>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}
}  // namespace

struct SameCustomersServedBonusController::Impl {
    // Between calls each series holds customers of a single kind, because a different kind
    // restarts it.
    std::map<SubjectKey, std::vector<int>, KeyLess> series;
    std::vector<std::weak_ptr<SameCustomersServedBonus>> active;

    bool has_active_for(const std::weak_ptr<Subject>& server) const {
        return std::any_of(active.begin(), active.end(), [&](const auto& weak) {
            auto bonus = weak.lock();
            return bonus && same_owner(bonus->server_ref(), server);
        });
    }
};

SameCustomersServedBonusController::SameCustomersServedBonusController(BonusManager& manager)
    : BonusController(manager), impl_(std::make_unique<Impl>()) {}
SameCustomersServedBonusController::~SameCustomersServedBonusController() = default;

void SameCustomersServedBonusController::update(float) {}

void SameCustomersServedBonusController::on_customer_served(const GameAction& action) {
    SubjectPtr server = action_subject(action);
    CustomerPtr customer = action_customer(action);
    if (!server || !customer)
        return;
    const SubjectKey key = server;
    // Servings made while this server's reward is live neither extend nor break a series.
    if (impl_->has_active_for(key))
        return;

    auto& series = impl_->series[key];
    series.push_back(customer->kind());
    const bool same =
        std::all_of(series.begin(), series.end(), [&](int kind) { return kind == series.front(); });
    // With kinds 3, 3 and then 5 the series becomes just 5, so the customer who broke the run is
    // already the first of the next one.
    if (!same) {
        series.assign(1, customer->kind());
        return;
    }
    const GameSettings& settings = manager().game()->settings();
    // The series grows by one per serving, so equality catches the exact moment: with a setting of
    // 3, sizes 1 and 2 return here and 3 pays. A setting of zero or less never pays, as the size
    // is at least 1.
    if (static_cast<long long>(series.size()) != settings.same_customers_served_bonus_n_customers)
        return;
    const int amount = random_in_range(settings.same_customers_served_bonus_increment_min,
                                       settings.same_customers_served_bonus_increment_max);
    customer->payment().add_items_amount(amount);
    // A customer served without a slot (never at the desk) shows its reward nowhere.
    const auto slot = customer->slot();
    auto reward =
        std::make_shared<SameCustomersServedBonus>(key, slot ? slot->index() : -1, customer->kind(), amount);
    reward->start(&manager());
    manager().add_pending_bonus(reward);
    // The reward is only pending, so has_active_for does not see it yet; without clearing, the
    // next serving would extend a series that is already paid.
    series.clear();
}

void SameCustomersServedBonusController::on_bonus_appeared(const GameAction& action) {
    auto reward = std::dynamic_pointer_cast<SameCustomersServedBonus>(action_bonus(action));
    if (!reward)
        return;
    if (impl_->has_active_for(reward->server_ref()))
        OSTRA_THROW_RUNTIME("The bonus 'SameCustomersServedBonus' has appeared twice");
    impl_->active.push_back(reward);
}

void SameCustomersServedBonusController::on_bonus_disappeared(const GameAction& action) {
    auto reward = std::dynamic_pointer_cast<SameCustomersServedBonus>(action_bonus(action));
    if (!reward)
        return;
    if (!impl_->has_active_for(reward->server_ref()))
        OSTRA_THROW_RUNTIME("Attempt to remove non-existent bonus 'SameCustomersServedBonus'");
    auto& active = impl_->active;
    active.erase(
        std::remove_if(active.begin(), active.end(), [&](const auto& weak) { return weak.lock() == reward; }),
        active.end());
}

namespace {
// Makes the device bonus from the property on the seller, which is then removed.
template <class Property, class Bonus>
void make_device_bonus(BonusManager& manager) {
    GameHost* game = manager.game();
    auto seller = game ? game->seller() : nullptr;
    if (!seller)
        return;
    auto property = seller->template property<Property>();
    if (!property)
        return;
    std::shared_ptr<Bonus> bonus;
    // The bonus constructors take different arguments, so the choice is made at compile time: in a
    // plain if, the branch not taken would still have to compile.
    if constexpr (std::is_same_v<Bonus, AdrenalinDeviceBonus>)
        bonus = std::make_shared<Bonus>(property->lifetime(), property->factor());
    else
        bonus = std::make_shared<Bonus>(property->lifetime());
    bonus->start(&manager);
    manager.add_pending_bonus(bonus);
    // Until the pending bonus appears idle() can still be true, so a property left in place would
    // make another bonus on the next update.
    seller->template remove_property<Property>();
}
}  // namespace

void DeviceBonusController::on_bonus_appeared(const GameAction& action) {
    auto bonus = action_bonus(action);
    if (bonus && bonus->kind() == bonus_kind_)
        ++live_;
}

void DeviceBonusController::on_bonus_disappeared(const GameAction& action) {
    auto bonus = action_bonus(action);
    if (bonus && bonus->kind() == bonus_kind_)
        --live_;
}

AdrenalinDeviceBonusController::AdrenalinDeviceBonusController(BonusManager& manager)
    : DeviceBonusController(manager, bonus::kAdrenalinDevice) {}

void AdrenalinDeviceBonusController::update(float) {
    // A property hung while a bonus is live stays on the seller until an update finds that bonus
    // gone.
    if (idle())
        make_device_bonus<AdrenalinDeviceBonusProperty, AdrenalinDeviceBonus>(manager());
}

CoffeeDeviceBonusController::CoffeeDeviceBonusController(BonusManager& manager)
    : DeviceBonusController(manager, bonus::kCoffeeDevice) {}

void CoffeeDeviceBonusController::update(float) {
    if (idle())
        make_device_bonus<CoffeeDeviceBonusProperty, CoffeeDeviceBonus>(manager());
}

struct SeveralAssistantsServedCustomerBonusController::Impl {
    // The set keeps one entry per server, however many times he serves the customer.
    std::map<std::weak_ptr<Customer>, std::set<SubjectKey, KeyLess>, std::owner_less<std::weak_ptr<Customer>>>
        servers;
};

SeveralAssistantsServedCustomerBonusController::SeveralAssistantsServedCustomerBonusController(
    BonusManager& manager)
    : BonusController(manager), impl_(std::make_unique<Impl>()) {}
SeveralAssistantsServedCustomerBonusController::~SeveralAssistantsServedCustomerBonusController() = default;

void SeveralAssistantsServedCustomerBonusController::update(float) {}

void SeveralAssistantsServedCustomerBonusController::on_customer_served(const GameAction& action) {
    SubjectPtr server = action_subject(action);
    CustomerPtr customer = action_customer(action);
    if (!server || !customer)
        return;
    impl_->servers[customer].insert(server);
}

void SeveralAssistantsServedCustomerBonusController::on_customer_finish_operate(const GameAction& action) {
    CustomerPtr customer = action_customer(action);
    if (!customer)
        return;
    const unsigned n = manager().game()->assistants_number();
    auto& servers = impl_->servers[customer];
    const unsigned a = static_cast<unsigned>(servers.size());
    // Distinct servers are compared by number: with three assistants, two servers give nothing and
    // three multiply the extra amount by 3. Fewer than two assistants never earn this bonus.
    if (a != n || n < 2)
        return;
    customer->payment().multiply_extra_amount(static_cast<float>(a));
    auto reward = std::make_shared<SeveralAssistantsServedCustomerBonus>(customer, static_cast<int>(a));
    reward->start(&manager());
    manager().add_pending_bonus(reward);
    // Without the record, a second finish action for this customer finds no servers and pays
    // nothing.
    impl_->servers.erase(customer);
}

}  // namespace ostra::varnwick::logic
