/*
 * Packs each simulation event into a GameAction, a shared record joined with its kind number, and
 * reads the parts back out again. The makers name a concrete record type, fill its fields and hand
 * it to wrap, mostly through small templates shared by records of the same shape. The readers go
 * by the type of the record and ignore the kind, while the name lookup goes by the kind and
 * ignores the record. A maker therefore has to pair the record type with its own constant, or the
 * two views of one action disagree.
 */
#include "game/logic/game_action.h"

#include <ostream>

namespace ostra::varnwick::logic {

// The virtual destructor makes the records polymorphic, which the dynamic_casts in the readers
// below depend on.
GameActionData::~GameActionData() = default;

namespace {

// Converts the concrete pointer to the base pointer that GameAction holds, without a second
// allocation. Copies of the action share this one record, so a change made through one copy shows
// in the others. The compiler can't check kind against Record.
template <class Record>
GameAction wrap(std::shared_ptr<Record> record, int kind) {
    return GameAction{std::move(record), kind};
}

// Record appears only in the body, so callers must name it; it needs a customer field, as the
// children of CustomerActionData have. The record shares ownership, so the customer stays alive at
// least as long as a copy of the action does, even after leaving the shop.
template <class Record>
GameAction customer_action(std::shared_ptr<Customer> customer, int kind) {
    auto record = std::make_shared<Record>();
    record->customer = std::move(customer);
    return wrap(std::move(record), kind);
}

template <class Record>
GameAction serving_action(std::shared_ptr<Subject> subject, std::shared_ptr<Customer> customer, int kind) {
    auto record = std::make_shared<Record>();
    record->subject = std::move(subject);
    record->customer = std::move(customer);
    return wrap(std::move(record), kind);
}

template <class Record>
GameAction bonus_action(std::shared_ptr<BonusBase> bonus, int kind) {
    auto record = std::make_shared<Record>();
    record->bonus = std::move(bonus);
    return wrap(std::move(record), kind);
}

}  // namespace

// The record has no fields but is still allocated, so that actions from the makers always carry
// data of the matching type.
GameAction make_game_started() {
    return wrap(std::make_shared<GameActionGameStarted>(), kActionGameStarted);
}
GameAction make_customer_appeared(std::shared_ptr<Customer> customer) {
    return customer_action<GameActionCustomerAppeared>(std::move(customer), kActionCustomerAppeared);
}
GameAction make_customer_disappeared(std::shared_ptr<Customer> customer) {
    return customer_action<GameActionCustomerDisappeared>(std::move(customer), kActionCustomerDisappeared);
}
GameAction make_customer_start_operate(std::shared_ptr<Customer> customer) {
    return customer_action<GameActionCustomerStartOperate>(std::move(customer), kActionCustomerStartOperate);
}
GameAction make_customer_finish_operate(std::shared_ptr<Customer> customer) {
    return customer_action<GameActionCustomerFinishOperate>(std::move(customer),
                                                            kActionCustomerFinishOperate);
}
GameAction make_customer_wants_to_leave(std::shared_ptr<Customer> customer) {
    return customer_action<GameActionCustomerWantsToLeave>(std::move(customer), kActionCustomerWantsToLeave);
}
GameAction make_customer_make_payment(std::shared_ptr<Customer> customer) {
    return customer_action<GameActionCustomerMakePayment>(std::move(customer), kActionCustomerMakePayment);
}
GameAction make_mission_over(int result) {
    auto record = std::make_shared<GameActionMissionOver>();
    record->result = result;
    return wrap(std::move(record), kActionMissionOver);
}
GameAction make_customer_served(std::shared_ptr<Subject> subject, std::shared_ptr<Customer> customer) {
    return serving_action<GameActionCustomerServed>(std::move(subject), std::move(customer),
                                                    kActionCustomerServed);
}
GameAction make_bonus_appeared(std::shared_ptr<BonusBase> bonus) {
    return bonus_action<GameActionBonusAppeared>(std::move(bonus), kActionBonusAppeared);
}
GameAction make_bonus_disappeared(std::shared_ptr<BonusBase> bonus) {
    return bonus_action<GameActionBonusDisappeared>(std::move(bonus), kActionBonusDisappeared);
}
GameAction make_mission_almost_over() {
    return wrap(std::make_shared<GameActionMissionAlmostOver>(), kActionMissionAlmostOver);
}
GameAction make_mission_time_over() {
    return wrap(std::make_shared<GameActionMissionTimeOver>(), kActionMissionTimeOver);
}
// Filled by hand because customer_action returns the record already wrapped, where bonus_kind
// can't be reached through the base pointer. The record still derives from CustomerActionData, so
// action_customer finds its customer.
GameAction make_customer_took_bonus(std::shared_ptr<Customer> customer, int bonus_kind) {
    auto record = std::make_shared<GameActionCustomerTookBonus>();
    record->customer = std::move(customer);
    record->bonus_kind = bonus_kind;
    return wrap(std::move(record), kActionCustomerTookBonus);
}
GameAction make_customer_mood_improved(std::shared_ptr<Customer> customer) {
    return customer_action<GameActionCustomerMoodImproved>(std::move(customer), kActionCustomerMoodImproved);
}
GameAction make_customer_not_served(std::shared_ptr<Subject> subject, std::shared_ptr<Customer> customer) {
    return serving_action<GameActionCustomerNotServed>(std::move(subject), std::move(customer),
                                                       kActionCustomerNotServed);
}
GameAction make_customer_mood_worsened(std::shared_ptr<Customer> customer) {
    return customer_action<GameActionCustomerMoodWorsened>(std::move(customer), kActionCustomerMoodWorsened);
}

const char* game_action_name(int kind) {
    // Indexed by kind, so the order must follow GameActionKind: kind 7 gives
    // "game_action_game_over", though its constant is kActionMissionOver. A new kind needs its
    // name at the same position and a larger kGameActionKindsNumber; an entry left out at the end
    // would be a null pointer.
    static const char* const names[kGameActionKindsNumber] = {
        "game_action_game_started",
        "game_action_customer_appeared",
        "game_action_customer_disappeared",
        "game_action_customer_start_operate",
        "game_action_customer_finish_operate",
        "game_action_customer_wants_leave",
        "game_action_customer_make_payment",
        "game_action_game_over",
        "game_action_new_customer_generated",
        "game_action_customer_served",
        "game_action_bonus_appeared",
        "game_action_bonus_disappeared",
        "game_action_mission_almost_over",
        "game_action_mission_time_over",
        "game_action_customer_took_bonus",
        "game_action_customer_mood_improved",
        "game_action_customer_not_served",
        "game_action_customer_mood_worsened",
    };
    // Also catches the kind -1 of a default-constructed GameAction.
    if (kind < 0 || kind >= kGameActionKindsNumber)
        return "invalid_game_action";
    return names[kind];
}

void game_action_name(std::ostream& out, const GameAction& action) {
    out << game_action_name(action.kind);
}

// The customer sits in two unrelated base records, so both are tried. A cast of a null pointer
// gives null, so an action without data answers empty instead of failing.
std::shared_ptr<Customer> action_customer(const GameAction& action) {
    if (auto* record = dynamic_cast<const CustomerActionData*>(action.data.get()))
        return record->customer;
    if (auto* record = dynamic_cast<const ServingActionData*>(action.data.get()))
        return record->customer;
    return nullptr;
}

std::shared_ptr<Subject> action_subject(const GameAction& action) {
    if (auto* record = dynamic_cast<const ServingActionData*>(action.data.get()))
        return record->subject;
    return nullptr;
}

std::shared_ptr<BonusBase> action_bonus(const GameAction& action) {
    if (auto* record = dynamic_cast<const BonusActionData*>(action.data.get()))
        return record->bonus;
    return nullptr;
}

}  // namespace ostra::varnwick::logic
