/*
 * Turns plain numbers and campaign state into the decisions the campaign screens show, without
 * changing any of them. Level ids are built and parsed here in the same form, so a number written
 * by make_level_id is read back by level_number_of_id up to six digits. The bonus functions walk
 * from the level bought to the one after it and ask the settings whether that upgrade exists
 * before reading it. Only the set size depends on configuration; everything else follows from the
 * arguments.
 */
#include "game/campaign/campaign_rules.h"

#include <algorithm>
#include <cstdio>

#include "base/properties/config_value.h"
#include "game/core/bonuses_settings.h"
#include "game/core/campaign_player.h"
#include "game/core/level_result.h"

namespace ostra::varnwick::gui {

namespace {

// Serves twice: as the default of the setting and as the replacement for a configured count of 0
// or less.
constexpr int kDefaultLevelsInLevelset = 30;
// What every level id starts with.
constexpr char kLevelIdPrefix[] = "level_";
ostra::lark::ConfigValueReadOnly<int> levels_in_levelset_value("game/@levels_in_levelset",
                                                               kDefaultLevelsInLevelset);
// Registered with the shop's settings; the level to play comes from the campaign.
ostra::lark::ConfigValueReadOnly<std::string> playing_level_value("game/@playing_level", std::string());

}  // namespace

// A count below 1, which includes the value before the configuration is read, is the default.
int levels_in_levelset() {
    const int n = levels_in_levelset_value.value();
    return n > 0 ? n : kDefaultLevelsInLevelset;
}

std::string make_level_id(int levelset, int level, int levels_per_levelset) {
    char text[32];
    // The prefix, the longest int with its sign and the terminator take 18 characters, so the
    // buffer cannot cut an id short. The width of 3 is a minimum: 1000 is written in full as
    // "level_1000".
    std::snprintf(text, sizeof text, "%s%03d", kLevelIdPrefix, levels_per_levelset * levelset + level);
    return text;
}

int level_number_of_id(const std::string& id) {
    const std::string prefix = kLevelIdPrefix;
    // Taking the smaller length keeps the unsigned subtraction from wrapping for ids shorter than
    // the prefix; they count 0 digits and are rejected below.
    const std::size_t digits = id.size() - std::min(id.size(), prefix.size());
    if (id.compare(0, prefix.size(), prefix) != 0 || digits == 0 || digits > 6 ||
        id.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
        return -1;
    // Only one to six decimal digits get this far, so the conversion neither throws nor exceeds
    // 999999.
    return std::stoi(id.substr(prefix.size()));
}

std::string make_level_id(int levelset, int level) {
    return make_level_id(levelset, level, levels_in_levelset());
}

int compute_item_value(int base_value, float respect_k, float shop_k, float campaign_k) {
    const double product = static_cast<double>(base_value) * respect_k * shop_k * campaign_k;
    // Narrowing to float before truncating can change the result. A base of 10 with coefficients
    // 0.7f, 1 and 1 gives about 6.99999988 as a double; as a float that rounds to 7, so the value
    // is 7, where truncating the double would give 6.
    return static_cast<int>(static_cast<float>(product));
}

ShopOffer shop_offer(core::ShopState state) {
    switch (state) {
        case core::ShopState::opened:
            return ShopOffer::button;
        case core::ShopState::for_sale:
            return ShopOffer::button_with_effect;
        default:
            return ShopOffer::none;
    }
}

float sparkle_step(float total_length) {
    const float step = total_length / 80.0f;
    // The lower limit keeps the step positive even for an empty outline: a length of 400 gives 5,
    // while 100 would give 1.25 and gets 2.
    return step > 2.0f ? step : 2.0f;
}

ButtonSize fit_item_button(int box_width, int box_height, int image_width, int image_height) {
    const float rx = static_cast<float>(image_width) / static_cast<float>(box_width);
    const float ry = static_cast<float>(image_height) / static_cast<float>(box_height);
    // A ratio above 1 means the picture exceeds the box on that axis, and the larger ratio sets
    // the scale for both. A 200 x 100 picture in a 100 x 80 box has ratios 2 and 1.25, so the
    // scale is 0.5 and the size 100 x 50.
    float s = 1.0f;
    if (rx > 1.0f || ry > 1.0f)
        s = rx >= ry ? static_cast<float>(box_width) / static_cast<float>(image_width)
                     : static_cast<float>(box_height) / static_cast<float>(image_height);
    return {static_cast<int>(static_cast<float>(image_width) * s),
            static_cast<int>(static_cast<float>(image_height) * s)};
}

Corner centred_corner(int x, int y, int width, int height) {
    return {x - width / 2, y - height / 2};
}

ExpeditionStartChoice decide_expedition_start(bool price_paid, int money, int price, float respect,
                                              float required_respect) {
    const bool respected = required_respect <= respect;
    const auto choice = [](bool can_start, const char* path, const char* fallback = nullptr) {
        return ExpeditionStartChoice{can_start, path, fallback ? fallback : path};
    };
    static constexpr char kShortOfRespect[] = "/not-bought/cannot-start/text/@label";
    // Asked before the money, so a player who has paid is never told of missing coins.
    if (price_paid)
        return choice(respected,
                      respected ? "/bought/can-start/text/@label" : "/bought/cannot-start/text/@label");
    if (money >= price)
        return choice(respected, respected ? "/not-bought/can-start/text/@label" : kShortOfRespect);
    // Here the coins fall short, so respect changes only the text. With 50 coins for a price of 80
    // and respect 2 of 3, the path is the one naming both shortages.
    return choice(false,
                  respected ? "/not-bought/short-of-coins/text/@label"
                            : "/not-bought/short-of-coins-and-respect/text/@label",
                  kShortOfRespect);
}

std::vector<std::string> day_tutorial_actions(int day) {
    // The texts name the day just finished, so day 3 posts the second day's action; day 1 and days
    // after 5 post nothing.
    switch (day) {
        case 2:
            return {"first-day-complete", "first-day-complete-part2"};
        case 3:
            return {"second-day-complete"};
        case 4:
            return {"third-day-complete"};
        case 5:
            return {"fourth-day-complete"};
        default:
            return {};
    }
}

BonusOffer next_bonus_offer(const core::BonusesSettings& settings, int kind, int bought_level,
                            int offered_level, float respect, int money) {
    BonusOffer offer;
    const int next = bought_level + 1;
    // The sign is tested before the cast, since a negative number would become a huge unsigned
    // index. A bought level of -1 asks for upgrade 0.
    if (next < 0 || !settings.has_bonus(kind, static_cast<unsigned>(next)))
        return offer;
    const core::BonusSettings& upgrade = settings.bonus(kind, static_cast<unsigned>(next));
    offer.upgrade = next;
    offer.price = upgrade.price();
    offer.affordable = money >= upgrade.price();
    offer.required_respect = upgrade.respect();
    // Money does not affect the kind: an upgrade the player cannot pay for is still a button, with
    // affordable false. An earlier offer keeps the button even when respect is now too low.
    offer.kind = (upgrade.respect() <= respect || offered_level >= next) ? BonusOffer::Kind::button
                                                                         : BonusOffer::Kind::placeholder;
    return offer;
}

float placeholder_respect(float required_respect) {
    return required_respect < 3.0f ? required_respect : 3.0f;
}

bool new_bonuses_available(const core::BonusesSettings& settings, const core::CampaignPlayer& player,
                           const std::string& shop_id) {
    for (int kind = kFirstShopBonusKind; kind <= kLastShopBonusKind; ++kind) {
        const int next = player.bonus_level(shop_id, kind) + 1;
        if (next < 0 || !settings.has_bonus(kind, static_cast<unsigned>(next)))
            continue;
        const core::BonusSettings& upgrade = settings.bonus(kind, static_cast<unsigned>(next));
        // Stricter than next_bonus_offer: an upgrade offered earlier does not count while respect
        // is short, and the price must be covered too.
        if (player.money() >= upgrade.price() && player.respect() >= upgrade.respect())
            return true;
    }
    return false;
}

}  // namespace ostra::varnwick::gui
