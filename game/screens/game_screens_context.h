// The game program's own context for the campaign, shop and expedition screens: the
// context filled from the program's screen system, and the main menu's way into the campaign.
#pragma once

#include "game/campaign/screens_context.h"

namespace ostra::varnwick::gui {

class ScreenSystem;

// The context of the game program's screen system: its session, its stack, the program's
// message boxes, greeting, level, pause, break and options screens, balloons, music, step time
// and focus, and the tutorial viewer.
GameScreensContext make_game_screens_context(ScreenSystem& screens);
// Makes the main menu's play button open the campaign map of the program's screen system.
void install_campaign_screens();

}  // namespace ostra::varnwick::gui
