// The bonus controllers of the shop (the base they share is bonus.h's): they watch the applied
// game actions and the seller's properties, make the live bonuses and change the customers'
// payments.
#pragma once

#include <memory>

#include "game/logic/bonus.h"
#include "game/logic/game_action.h"

namespace ostra::varnwick::logic {

// Rewards a server who serves N customers of one kind in a row.
class SameCustomersServedBonusController : public BonusController {
public:
    explicit SameCustomersServedBonusController(BonusManager& manager);
    ~SameCustomersServedBonusController() override;
    void update(float dt) override;
    void on_customer_served(const GameAction& action) override;
    void on_bonus_appeared(const GameAction& action) override;
    void on_bonus_disappeared(const GameAction& action) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Turns the device property hung on the seller into a timed bonus, one live at a time.
class DeviceBonusController : public BonusController {
public:
    void on_bonus_appeared(const GameAction& action) override;
    void on_bonus_disappeared(const GameAction& action) override;

protected:
    DeviceBonusController(BonusManager& manager, int bonus_kind)
        : BonusController(manager), bonus_kind_(bonus_kind) {}
    // No bonus of this device is live.
    bool idle() const noexcept { return live_ == 0; }

private:
    int bonus_kind_;
    int live_ = 0;
};

class AdrenalinDeviceBonusController : public DeviceBonusController {
public:
    explicit AdrenalinDeviceBonusController(BonusManager& manager);
    void update(float dt) override;
};

class CoffeeDeviceBonusController : public DeviceBonusController {
public:
    explicit CoffeeDeviceBonusController(BonusManager& manager);
    void update(float dt) override;
};

// Rewards a customer served by as many subjects as there are assistants (two or more).
class SeveralAssistantsServedCustomerBonusController : public BonusController {
public:
    explicit SeveralAssistantsServedCustomerBonusController(BonusManager& manager);
    ~SeveralAssistantsServedCustomerBonusController() override;
    void update(float dt) override;
    void on_customer_served(const GameAction& action) override;
    void on_customer_finish_operate(const GameAction& action) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::logic
