// The game's own parts of the desktop: the trade desk and the items ranger control as the
// desktop's controls, the trade hall's navigator as its places, the characters' strips and mood
// smiles, and the whole game set-up built from them. Main thread only.
//
//     GameDesktop desktop(&screen_root, session, make_game_desktop_setup(session));
#pragma once

#include <memory>
#include <string>

#include "game/desktop/game_desktop.h"
#include "game/floor/linear_ranger.h"

namespace ostra::varnwick::core {
class Session;
}

namespace ostra::varnwick::gui {

// The game's trade desk and items ranger control (game/controls) as the desktop's controls; the
// ranger covers the items-ranger bounds of the shop's bought upgrades (the floor rectangle when
// they give none), takes clicks without dragging and finds the items' pictures through the
// lookup (empty: the items' visual properties).
std::unique_ptr<DesktopControls> make_trade_desk_controls(core::Session& session, RangerBounds floor,
                                                          LinearRanger::VisualLookup visuals = {});
// The trade hall's places of the shop (ShopPositionsNavigator).
std::unique_ptr<ShopPlaces> make_navigator_places(const std::string& shop_id);
// The game's characters: the strip animation choosers of game/scene over the characters' movement
// controllers (the seller's "root/game/seller", assistant i's "root/game/assistant/assistant-<i>",
// a customer's "root/game/customer/<kind>") and the mood smile over every customer. A character
// whose mover has no movement controller gets none. A missing strip is a runtime error.
AnimationFactory make_strip_animations();

// The game's desktop for the session's current shop: the "game/@..." settings of the
// configuration, the navigator's places, the obstacles grids from the skin maps with wave walks,
// the characters' strips and mood smiles, the trade desk and the items ranger over the floor,
// the items' pictures from their descriptors and the common and language property managers.
GameDesktopSetup make_game_desktop_setup(core::Session& session);

}  // namespace ostra::varnwick::gui
