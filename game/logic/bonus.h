// Bonuses: the twelve named kinds, the live bonus objects of a level, the properties through
// which the level screen hangs device effects on the seller and on items, the base of the bonus
// controllers and the manager that runs them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/logic/game_action.h"
#include "game/logic/obj.h"

namespace ostra::varnwick::logic {

class BonusManager;
class Customer;
class GameHost;
class Subject;

namespace bonus {
enum BonusKind : int {
    kSameCustomersServed = 0,
    kSeveralAssistantsServedCustomer = 1,
    kCoffeeDevice = 2,
    kJournalTable = 3,
    kAssistantItemsCapacity = 4,
    kNumberOfAssistants = 5,
    kWallpaper = 6,
    kAdrenalinDevice = 7,
    kMakeupSet = 8,
    kAdvertisingCourses = 9,
    kShopItemsQuantity = 10,
    kCarpet = 11,
};
inline constexpr int kBonusKindsNumber = 12;

// "same_customers_served", ...; a kind outside 0-11 is a runtime error.
std::string name_of(int kind);
}  // namespace bonus

class BonusBase : public Obj {
public:
    explicit BonusBase(int kind);
    ~BonusBase() override;

    void start(BonusManager* manager);
    void finish() noexcept { finished_ = true; }
    bool is_finished() const noexcept { return finished_; }
    int kind() const noexcept { return kind_; }
    BonusManager* manager() const noexcept { return manager_; }

    virtual void on_start(BonusManager* manager) = 0;
    virtual void on_customer_served(const GameAction& action);
    virtual void on_customer_finish_operate(const GameAction& action);
    virtual void on_customer_wants_leave(const GameAction& action);

private:
    BonusManager* manager_ = nullptr;
    int kind_;
    bool finished_ = false;
};

using BonusPtr = std::shared_ptr<BonusBase>;

// A reward shown for one second at the slot of the customer whose serving completed a series.
class SameCustomersServedBonus : public BonusBase {
public:
    SameCustomersServedBonus(std::weak_ptr<Subject> server, int slot_index, int customer_kind, int amount);
    void update(float dt) override;
    void on_start(BonusManager* manager) override;

    std::shared_ptr<Subject> server() const { return server_.lock(); }
    const std::weak_ptr<Subject>& server_ref() const noexcept { return server_; }
    int slot_index() const noexcept { return slot_index_; }
    int customer_kind() const noexcept { return customer_kind_; }
    int amount() const noexcept { return amount_; }

private:
    std::weak_ptr<Subject> server_;
    int slot_index_;
    int customer_kind_;
    int amount_;
    float elapsed_ = 0.0f;
};

// A reward shown for one second over a customer served by every assistant.
class SeveralAssistantsServedCustomerBonus : public BonusBase {
public:
    SeveralAssistantsServedCustomerBonus(std::weak_ptr<Customer> customer, int servers);
    void update(float dt) override;
    void on_start(BonusManager* manager) override;

    std::shared_ptr<Customer> customer() const { return customer_.lock(); }
    int servers() const noexcept { return servers_; }

private:
    std::weak_ptr<Customer> customer_;
    int servers_;
    float elapsed_ = 0.0f;
};

class CoffeeDeviceBonus : public BonusBase {
public:
    explicit CoffeeDeviceBonus(float lifetime);
    void update(float dt) override;
    void on_start(BonusManager* manager) override;
    float lifetime() const noexcept { return lifetime_; }

private:
    float lifetime_;
    float elapsed_ = 0.0f;
};

class AdrenalinDeviceBonus : public BonusBase {
public:
    AdrenalinDeviceBonus(float lifetime, float factor);
    void update(float dt) override;
    void on_start(BonusManager* manager) override;
    float lifetime() const noexcept { return lifetime_; }
    // Applied by the level screen to the movement of the seller and the assistants.
    float factor() const noexcept { return factor_; }

private:
    float lifetime_;
    float factor_;
    float elapsed_ = 0.0f;
};

// An item that carries a bonus effect (kind 2: the coffee cup handed to customers).
class ItemBonusProperty : public ObjProperty {
public:
    explicit ItemBonusProperty(int bonus_kind) : bonus_kind_(bonus_kind) {}
    int bonus_kind() const noexcept { return bonus_kind_; }
    float factor() const noexcept { return factor_; }
    void set_factor(float factor) noexcept { factor_ = factor; }

private:
    int bonus_kind_;
    float factor_ = 1.0f;
};

// Hung on the seller when the coffee device is used.
class CoffeeDeviceBonusProperty : public ObjProperty {
public:
    explicit CoffeeDeviceBonusProperty(float lifetime) : lifetime_(lifetime) {}
    float lifetime() const noexcept { return lifetime_; }

private:
    float lifetime_;
};

// Hung on the seller when the adrenalin device is used.
class AdrenalinDeviceBonusProperty : public ObjProperty {
public:
    AdrenalinDeviceBonusProperty(float lifetime, float factor) : lifetime_(lifetime), factor_(factor) {}
    float lifetime() const noexcept { return lifetime_; }
    float factor() const noexcept { return factor_; }

private:
    float lifetime_;
    float factor_;
};

// What the manager runs: a controller watches the applied game actions and the seller's
// properties, makes the live bonuses and changes the customers' payments. The shop's own
// controllers are in bonus_controllers.h.
class BonusController {
public:
    explicit BonusController(BonusManager& manager) : manager_(manager) {}
    virtual ~BonusController();
    virtual void update(float dt) = 0;
    virtual void on_customer_served(const GameAction& action);
    virtual void on_bonus_appeared(const GameAction& action);
    virtual void on_bonus_disappeared(const GameAction& action);
    virtual void on_customer_finish_operate(const GameAction& action);

    // Calls the hook of the action's kind; other kinds reach no hook.
    void dispatch(const GameAction& action);

protected:
    BonusManager& manager() const noexcept { return manager_; }

private:
    BonusManager& manager_;
};

class BonusManager {
public:
    explicit BonusManager(GameHost* game);
    ~BonusManager();
    BonusManager(const BonusManager&) = delete;
    BonusManager& operator=(const BonusManager&) = delete;

    // The game the manager serves, as its parts see it.
    GameHost* game() const noexcept;
    void register_controller(std::shared_ptr<BonusController> controller);
    void add_pending_bonus(BonusPtr bonus);
    // Live bonuses, controllers, then one pending bonus comes into play, finished ones go.
    void update(float dt);
    void apply_actions(const GameAction* actions, unsigned count);
    void clear();

    const std::vector<BonusPtr>& live_bonuses() const noexcept;
    unsigned pending_number() const noexcept;
    unsigned controllers_number() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::logic
