// The break menu's buttons, as the menu (GameBreakScreen) reports them to the screen that opened
// it: the level screen's flow and the expedition screen decide by them. Escape reports continue.
#pragma once

namespace ostra::varnwick::gui {

enum BreakButton : int { kBreakExit = 0, kBreakContinue = 1, kBreakOptions = 2 };

}  // namespace ostra::varnwick::gui
