// The screen table's entries for the screens of the game's application: the logo, loading and
// main menu screens of the start, the menus and dialogs (new player, select player, greeting,
// options, best results, message box, pause, break menu) and the level screen. The campaign's
// entries stay empty: the library that holds those screens fills them.
//
//     ScreenTable table = application_screen_table();
//     add_campaign_screens(table, ...);   // game/screens
//
// Main thread only.
#pragma once

#include "game/app/screen_table.h"

namespace ostra::varnwick::gui {

// A table with the application's entries filled.
ScreenTable application_screen_table();

}  // namespace ostra::varnwick::gui
