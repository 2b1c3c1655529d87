// Game actions: every event of the simulation as a small record in the game's queue, the only
// channel from the simulation to the view.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

namespace ostra::varnwick::logic {

class Customer;
class Subject;
class BonusBase;
class Payment;

enum GameActionKind : int {
    kActionGameStarted = 0,
    kActionCustomerAppeared = 1,
    kActionCustomerDisappeared = 2,
    kActionCustomerStartOperate = 3,
    kActionCustomerFinishOperate = 4,
    kActionCustomerWantsToLeave = 5,
    kActionCustomerMakePayment = 6,
    kActionMissionOver = 7,
    kActionNewCustomerGenerated = 8,  // reserved: never posted
    kActionCustomerServed = 9,
    kActionBonusAppeared = 10,
    kActionBonusDisappeared = 11,
    kActionMissionAlmostOver = 12,
    kActionMissionTimeOver = 13,
    kActionCustomerTookBonus = 14,
    kActionCustomerMoodImproved = 15,
    kActionCustomerNotServed = 16,
    kActionCustomerMoodWorsened = 17,
};
inline constexpr int kGameActionKindsNumber = 18;

struct GameActionData {
    virtual ~GameActionData();
};

struct GameAction {
    std::shared_ptr<GameActionData> data;
    int kind = -1;
};

struct CustomerActionData : GameActionData {
    std::shared_ptr<Customer> customer;
};
struct ServingActionData : GameActionData {
    std::shared_ptr<Subject> subject;
    std::shared_ptr<Customer> customer;
};
struct BonusActionData : GameActionData {
    std::shared_ptr<BonusBase> bonus;
};

struct GameActionGameStarted : GameActionData {};
struct GameActionCustomerAppeared : CustomerActionData {};
struct GameActionCustomerDisappeared : CustomerActionData {};
struct GameActionCustomerStartOperate : CustomerActionData {};
struct GameActionCustomerFinishOperate : CustomerActionData {};
struct GameActionCustomerWantsToLeave : CustomerActionData {};
// The payment is the customer's own, read when a consumer handles the action (defined with the
// customer, customer.cpp, so that the action records need not know customers).
struct GameActionCustomerMakePayment : CustomerActionData {
    const Payment& payment() const;
};
struct GameActionMissionOver : GameActionData {
    int result = 0;
};
struct GameActionCustomerServed : ServingActionData {};
struct GameActionBonusAppeared : BonusActionData {};
struct GameActionBonusDisappeared : BonusActionData {};
struct GameActionMissionAlmostOver : GameActionData {};
struct GameActionMissionTimeOver : GameActionData {};
struct GameActionCustomerTookBonus : CustomerActionData {
    int bonus_kind = -1;
};
struct GameActionCustomerMoodImproved : CustomerActionData {};
struct GameActionCustomerNotServed : ServingActionData {};
struct GameActionCustomerMoodWorsened : CustomerActionData {};

// One maker per record.
GameAction make_game_started();
GameAction make_customer_appeared(std::shared_ptr<Customer> customer);
GameAction make_customer_disappeared(std::shared_ptr<Customer> customer);
GameAction make_customer_start_operate(std::shared_ptr<Customer> customer);
GameAction make_customer_finish_operate(std::shared_ptr<Customer> customer);
GameAction make_customer_wants_to_leave(std::shared_ptr<Customer> customer);
GameAction make_customer_make_payment(std::shared_ptr<Customer> customer);
GameAction make_mission_over(int result);
GameAction make_customer_served(std::shared_ptr<Subject> subject, std::shared_ptr<Customer> customer);
GameAction make_bonus_appeared(std::shared_ptr<BonusBase> bonus);
GameAction make_bonus_disappeared(std::shared_ptr<BonusBase> bonus);
GameAction make_mission_almost_over();
GameAction make_mission_time_over();
GameAction make_customer_took_bonus(std::shared_ptr<Customer> customer, int bonus_kind);
GameAction make_customer_mood_improved(std::shared_ptr<Customer> customer);
GameAction make_customer_not_served(std::shared_ptr<Subject> subject, std::shared_ptr<Customer> customer);
GameAction make_customer_mood_worsened(std::shared_ptr<Customer> customer);

// "game_action_game_started", ...; "invalid_game_action" outside 0-17.
const char* game_action_name(int kind);
void game_action_name(std::ostream& out, const GameAction& action);

// The customer of an action that names one (kinds 1-6, 9, 14-17), else empty.
std::shared_ptr<Customer> action_customer(const GameAction& action);
// The subject of CustomerServed / CustomerNotServed, else empty.
std::shared_ptr<Subject> action_subject(const GameAction& action);
// The bonus of BonusAppeared / BonusDisappeared, else empty.
std::shared_ptr<BonusBase> action_bonus(const GameAction& action);

}  // namespace ostra::varnwick::logic
