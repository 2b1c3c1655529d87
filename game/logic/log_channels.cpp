/*
 * Defines the simulation's log channels as global objects, one definition apiece behind the extern
 * declarations that the other sources use.
 */
#include "game/logic/log_channels.h"

namespace ostra::varnwick::logic::log {

ostra::LogChannel game_added("Logic.Game", ostra::kLogInfoFlag, 0);
// Has the same channel name as game_added but is a separate object, so the name alone does not
// tell the two apart.
ostra::LogChannel game_applied("Logic.Game", ostra::kLogInfoFlag, 0);
ostra::LogChannel adrenalin_bonus("Logic.AdrenalinDeviceBonus", ostra::kLogInfoFlag, 0);
ostra::LogChannel customer("Logic.Customer", ostra::kLogInfoFlag, 0);
ostra::LogChannel waves("Logic.QueuedCustomerWavesManager", ostra::kLogInfoFlag, 0);
ostra::LogChannel bonus_base("Logic.BonusBase", ostra::kLogInfoFlag, 0);
ostra::LogChannel game_action("Logic.GameAction", ostra::kLogInfoFlag, 0);
ostra::LogChannel customer_order("Logic.CustomerOrder", ostra::kLogInfoFlag, 0);
ostra::LogChannel bonus_manager("Logic.BonusManager", ostra::kLogInfoFlag, 0);
ostra::LogChannel coffee_bonus("Logic.CoffeeDeviceBonus", ostra::kLogInfoFlag, 0);

}  // namespace ostra::varnwick::logic::log
