// The desktop's own trade slots and floor items, used when no trade desk and items ranger are
// given: small child controls of the desktop that turn clicks into the desktop's handlers.
#pragma once

#include <memory>

#include "game/desktop/desktop_controls.h"
#include "game/floor/linear_ranger.h"

namespace ostra::varnwick::gui {

// The trade desk and floor items the desktop makes when the setup gives none: every trade slot
// is one area at the customer's place in front of it, and every item of the shop is one area at
// its position. A click on a slot's area collects its payment when one is shown, else opens the
// order of a customer standing there without one, else hands the active assistant's items to
// the customer there, else seats the chosen waiting customer; a click on an item sends an
// assistant for it. Items without a position are scattered over the floor rectangle (a
// LinearRanger over pictures of 24 x 24 pixels).
std::unique_ptr<DesktopControls> make_simple_desktop_controls(RangerBounds floor);

}  // namespace ostra::varnwick::gui
