// The exact rules of the campaign screens, kept apart from the screens so that they can be
// checked on their own: level ids, item values, the shop buttons of the map, the item buttons'
// size, the sparkle spacing, whether an expedition can start, the tutorial actions of a day and
// the offer of the next bonus upgrade. Everything here is pure.
#pragma once

#include <string>
#include <vector>

namespace ostra::varnwick::core {
class BonusesSettings;
class CampaignPlayer;
enum class ShopState : signed char;
}  // namespace ostra::varnwick::core

namespace ostra::varnwick::gui {

// "game/@levels_in_levelset" (default 30).
int levels_in_levelset();

// "level_" followed by levels_in_levelset * levelset + level in decimal, padded with "0" to at
// least three digits: (2, 15) with 30 per levelset gives "level_075".
std::string make_level_id(int levelset, int level, int levels_per_levelset);
std::string make_level_id(int levelset, int level);
// The number in an id of make_level_id's form ("level_075" gives 75), up to six digits; -1 for
// any other id.
int level_number_of_id(const std::string& id);

// truncate(float(base * respect_k * shop_k * campaign_k)), the products in double precision
// from left to right.
int compute_item_value(int base_value, float respect_k, float shop_k, float campaign_k);

// What the campaign map shows for a shop in a state: a button (open), a button with the
// for-sale particles, or nothing (any other state).
enum class ShopOffer { button, button_with_effect, none };
ShopOffer shop_offer(core::ShopState state);

// Arc-length step of the appearing sparkles along an outline of the given total length:
// total / 80 when that exceeds 2, else 2.
float sparkle_step(float total_length);

// The size of an item button whose picture is w x h in a box of W x H: the picture keeps its
// size when it fits, otherwise it is shrunk to the box keeping its proportions.
struct ButtonSize {
    int width = 0;
    int height = 0;
    bool operator==(const ButtonSize&) const = default;
};
ButtonSize fit_item_button(int box_width, int box_height, int image_width, int image_height);
// The top-left corner that centres a w x h rectangle on (x, y), halves truncated toward zero.
struct Corner {
    int x = 0;
    int y = 0;
    bool operator==(const Corner&) const = default;
};
Corner centred_corner(int x, int y, int width, int height);

// Whether an expedition can start now and which text of the confirmation says so. Respect equal
// to the requirement is enough; a price already paid makes the money irrelevant. A trip not paid
// for that cannot start says what is short: the respect ("/not-bought/cannot-start"), the coins
// ("/not-bought/short-of-coins") or both ("/not-bought/short-of-coins-and-respect").
struct ExpeditionStartChoice {
    bool can_start = false;
    // "/bought/can-start/text/@label" and its siblings, relative to the dialog's root.
    const char* text_path = "";
    // The text to show when the language texts have none at text_path: the one text the language
    // files of the four cases hold for every trip not paid for that cannot start.
    const char* fallback_path = "";
};
ExpeditionStartChoice decide_expedition_start(bool price_paid, int money, int price, float respect,
                                              float required_respect);

// The tutorial actions the shop posts on a campaign day (day 2 gives two, in order).
std::vector<std::string> day_tutorial_actions(int day);

// The bonus kinds the bonuses screen and the shop offer, 2 to 11 in this order.
inline constexpr int kFirstShopBonusKind = 2;
inline constexpr int kLastShopBonusKind = 11;

// The next upgrade of one bonus kind in a shop, as the bonuses screen shows it.
struct BonusOffer {
    enum class Kind { nothing, button, placeholder } kind = Kind::nothing;
    int upgrade = 0;          // the upgrade offered (level bought + 1)
    int price = 0;            // its price
    bool affordable = false;  // money >= price
    float required_respect = 0.0f;
};
// Offered as a button when its required respect is at most the player's respect or the upgrade
// was offered before (offered_level >= upgrade); a placeholder otherwise; nothing when the
// settings have no such upgrade.
BonusOffer next_bonus_offer(const core::BonusesSettings& settings, int kind, int bought_level,
                            int offered_level, float respect, int money);
// The respect a placeholder shows: min(required, 3).
float placeholder_respect(float required_respect);

// True when some kind 2-11 has a next upgrade that the player's money and respect both reach.
bool new_bonuses_available(const core::BonusesSettings& settings, const core::CampaignPlayer& player,
                           const std::string& shop_id);

}  // namespace ostra::varnwick::gui
