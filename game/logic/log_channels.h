// The simulation's log channels (information, default level 0).
#pragma once

#include "base/foundation/log.h"

namespace ostra::varnwick::logic::log {

extern ostra::LogChannel game_added;       // "Logic.Game": "Action added: "
extern ostra::LogChannel game_applied;     // "Logic.Game": "Apply action: "
extern ostra::LogChannel adrenalin_bonus;  // "Logic.AdrenalinDeviceBonus"
extern ostra::LogChannel customer;         // "Logic.Customer"
extern ostra::LogChannel waves;            // "Logic.QueuedCustomerWavesManager"
extern ostra::LogChannel bonus_base;       // "Logic.BonusBase"
extern ostra::LogChannel game_action;      // "Logic.GameAction"
extern ostra::LogChannel customer_order;   // "Logic.CustomerOrder"
extern ostra::LogChannel bonus_manager;    // "Logic.BonusManager"
extern ostra::LogChannel coffee_bonus;     // "Logic.CoffeeDeviceBonus"

}  // namespace ostra::varnwick::logic::log
