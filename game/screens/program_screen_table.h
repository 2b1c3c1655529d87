// The game program's screens for the campaign: the context filled from the program's screen
// system, the screen table's entries for the campaign map and the screens it leads to, and the
// program's whole table.
//
//     GameApp app(program_screen_table());
//
// Main thread only.
#pragma once

#include <functional>

#include "game/app/game_screens_context.h"
#include "game/app/screen_table.h"

namespace ostra::varnwick::gui {

class ScreenSystem;

// The context of the game program's screen system: its session (null when it runs none) and the
// screen system itself as the host of the campaign's screens.
GameScreensContext make_game_screens_context(gui::ScreenSystem& screens);

// The context the campaign's screens of a screen system are built on; it outlives them.
using CampaignContextOf = std::function<GameScreensContext&(gui::ScreenSystem& screens)>;

// Fills the campaign's entries of the table (the campaign map, the shop, the shop information,
// the bonuses, the active items, the expedition's confirmation, the expedition and its result),
// each built on the context `context_of` gives for the screen system that asks.
void add_campaign_screens(ScreenTable& table, CampaignContextOf context_of);

// The game program's table: the application's screens and the campaign's, these on the
// context of the asking screen system and its session (made at their first request and kept
// unchanged, so that screens made earlier for another screen system or session keep theirs).
ScreenTable program_screen_table();

}  // namespace ostra::varnwick::gui
