// Customers: their kinds, patience, moods and the state machine from the hall to the door, and
// the trade desk's slots where they are served (a slot and its customer know each other).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/logic/order.h"
#include "game/logic/subject.h"

namespace ostra::varnwick::logic {

class Game;
class Slot;

enum CustomerKind : int {
    kCustomerNone = -1,
    kCustomerBusinessman = 0,
    kCustomerAged,
    kCustomerBoy,
    kCustomerPoliceman,
    kCustomerPunk,
    kCustomerRapper,
    kCustomerMafioso,
    kCustomerGrandmother,
    kCustomerOldwoman,
    kCustomerLady,
    kCustomerOldlady,
    kCustomerMonk,
    kCustomerAdviser,
    kCustomerChineseboy,
    kCustomerDriver,
    kCustomerNightlady,
};
inline constexpr int kCustomerKindsNumber = 16;

enum CustomerMoodKind : int {
    kMoodSatisfied = 0,
    kMoodAlmostSatisfied = 1,
    kMoodSoSo = 2,
    kMoodAlmostDissatisfied = 3,
    kMoodDissatisfied = 4,
};
inline constexpr int kMoodKindsNumber = 5;

// The states of a customer's visit.
enum CustomerState : int {
    kCustomerWaiting = 0,        // in the hall; patience runs
    kCustomerWalkingToDesk = 1,  // patience frozen
    kCustomerAtDesk = 2,         // being served; patience runs
    kCustomerLeaving = 3,
    kCustomerGone = 4,
};

// Names of the kinds ("businessman", ...); runtime errors for unknown kinds or names.
std::string name_of(int kind);
int type_of(const std::string& name);
std::string customer_mood_kind_name_of(int mood);

class Customer : public Subject, public std::enable_shared_from_this<Customer> {
public:
    explicit Customer(int kind);
    ~Customer() override;

    void update(float dt) override;

    // A zero time is a runtime error; otherwise remaining = total = t.
    void set_waiting_time(float t);
    // remaining + x, kept within 0 and the total.
    void add_waiting_time(float x);
    float total_waiting_time() const noexcept;
    float remaining_waiting_time() const noexcept;
    float patience_level() const noexcept;
    // remaining = min(remaining * desk_waiting_factor, total).
    void scale_waiting_time();

    // The first mood threshold above the patience level. A threshold at the top of the level's
    // range (1, patience spent to the full) takes in the top too: a customer whose patience runs
    // out is in that threshold's mood. No threshold for the level is a runtime error.
    int mood_kind() const;

    void set_state(int state);
    void set_walking_to_desk() noexcept;
    void set_gone() noexcept;
    bool is_gone() const noexcept;

    // Asks the game's order generator for a fresh order and takes it when one is made.
    void generate_order();

    int kind() const noexcept;
    CustomerOrder& order() noexcept;
    const CustomerOrder& order() const noexcept;
    std::shared_ptr<Slot> slot() const;
    void set_slot(std::shared_ptr<Slot> slot);
    int state() const noexcept;
    Payment& payment() noexcept;
    const Payment& payment() const noexcept;

private:
    void post_(int kind);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

using CustomerPtr = std::shared_ptr<Customer>;

class Slot : public ItemHolder {
public:
    explicit Slot(int index);

    int index() const noexcept { return index_; }
    // Empty when no customer was assigned or it is gone.
    std::shared_ptr<Customer> customer() const { return customer_.lock(); }
    void set_customer(std::weak_ptr<Customer> customer) { customer_ = std::move(customer); }

    void set_payment_pending() noexcept { payment_pending_ = true; }
    void clear_payment_pending() noexcept { payment_pending_ = false; }
    bool payment_pending() const noexcept { return payment_pending_; }

    // The customer at the slot (if any) takes its place at the desk.
    void scale_customer_waiting_time();

private:
    int index_;
    std::weak_ptr<Customer> customer_;
    bool payment_pending_ = false;
};

using SlotPtr = std::shared_ptr<Slot>;

class SlotsManager {
public:
    explicit SlotsManager(Game* game = nullptr);

    void create_slots(unsigned n);
    // An index not below the count is a runtime error.
    SlotPtr slot(unsigned index) const;
    unsigned slots_number() const noexcept { return static_cast<unsigned>(slots_.size()); }
    bool any_payment_pending() const noexcept;
    void assign(const SlotPtr& slot, const std::shared_ptr<Customer>& customer);
    void clear() { slots_.clear(); }

private:
    Game* game_;
    std::vector<SlotPtr> slots_;
};

}  // namespace ostra::varnwick::logic
