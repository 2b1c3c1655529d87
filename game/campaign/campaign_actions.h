// What the campaign screens do to the campaign state and the session, apart from the screens
// that offer them: buying a shop, stocking and pricing a shop's item system, buying an item, an
// active item or a bonus upgrade, and starting a level. Each operation takes the logged-in
// profile's campaign (a failure "Attempt to take a profile of the non-logged player" when nobody
// is logged in) and leaves it whole when it throws before its first change.
//
//     auto items = std::make_shared<logic::ItemSystem>();
//     fill_item_system(session, *items);
//     std::string level = start_level(session, items);    // then push the level screen
#pragma once

#include <memory>
#include <string>

namespace ostra::varnwick::core {
class CampaignPlayer;
class Session;
}  // namespace ostra::varnwick::core
namespace ostra::varnwick::logic {
class Item;
class ItemSystem;
}  // namespace ostra::varnwick::logic

namespace ostra::varnwick::gui {

// The logged-in campaign (the transaction's working copy while one is open).
core::CampaignPlayer& campaign_of(core::Session& session);

// The shop becomes open and its price is taken from the money (never below 0).
void buy_shop(core::Session& session, const std::string& shop_id);

// The value of an item of the current shop: its base value times the respect level's, the
// shop's and the campaign's item price coefficients (compute_item_value).
int item_value(core::Session& session, const logic::Item& item);
// A new item of the descriptor with its value computed for the current shop.
std::shared_ptr<logic::Item> make_item(core::Session& session, const std::string& item_id);
// Empties the system and adds the current shop's items for the game in list order, valued and
// at their saved positions; items beyond the capacity are left out.
void fill_item_system(core::Session& session, logic::ItemSystem& items);
// Every item of the system gets its value again.
void apply_item_values(core::Session& session, logic::ItemSystem& items);

// Buys a shop item the player can pay for: it moves from the shop's items for sale to its
// items for the game, a valued item joins the system, the price is taken and the item's sold
// counter restarts; posts "shop-is-full" when the system is full then, and "first-item-bought".
// Returns the new item. Fails with the campaign's messages for an item not for sale.
std::shared_ptr<logic::Item> buy_shop_item(core::Session& session, logic::ItemSystem& items,
                                           const std::string& item_id);

// Buying an active item of the current expedition.
enum class ActiveItemPurchase { no_money, riddle_item, dummy_item };
// Money below the price changes nothing; an item with a riddle joins the expedition's active
// items ("first-active-item-bought"), another one the dummy items ("first-dummy-item-bought");
// the price is taken. The profiles are not saved.
ActiveItemPurchase buy_active_item(core::Session& session, const std::string& item_id);
// True when every riddle item of the current expedition is bought (also with no riddles); then
// posts "first-all-active-items-bought" and records the expedition as ready.
bool check_all_bought(core::Session& session);

// Buys the next upgrade of a bonus kind in the current shop, which the player can pay for:
// records it, takes the price, then saves the profiles, so that the file never holds the
// upgrade without its price. Fails with "Bonus upgrade does not exists" when the kind has no
// such upgrade.
void buy_bonus_upgrade(core::Session& session, int kind, int upgrade);

// Prepares the session for the next level of the current shop and saves the profiles: the
// playing level (make_level_id; "level_001" when the id has no descriptor, with a warning naming
// the file that would describe it), the shop's pack as the only game pack, the items revalued and
// handed to the session. Returns the level id. Without "level_001" either: MissingDataFile
// (descriptors_container.h) naming the level's file.
std::string start_level(core::Session& session, const std::shared_ptr<logic::ItemSystem>& items);

// The level sets the campaign's level descriptors make: one more than the highest level set an id
// of make_level_id's form falls in ("level_031" is in the second with 30 levels to a set); 0
// without such ids.
unsigned level_sets_of_levels(const core::Session& session);
// Each level set has its expedition: MissingDataFile naming the missing descriptor file when the
// expeditions folder holds fewer than the levels make level sets (Session::require_expeditions).
void require_expeditions(const core::Session& session);

}  // namespace ostra::varnwick::gui
