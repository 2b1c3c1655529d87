// The sample campaign played through by one kind of player at human speed, as a sensible player
// goes through it: the working days of each level set in order (day after day, on the level the
// campaign reaches), in the newest shop the player owns; between days the next shop bought as
// soon as its price leaves the money the set's expedition costs, then the cheapest upgrade of
// the day's shop that helps without being worked in play (no coffee or adrenalin device) and
// that the money after that reserve reaches; at the end of each set its expedition (price and
// riddle items) when the money and respect allow, counted as won. The campaign is finished when
// every expedition was made.
//
//     ScreenGame game({"content"});
//     CampaignRun run = play_campaign(game, human_profile("casual"), 1);
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/varnwick-level/screen_game.h"

namespace ostra::varnwick::tools {

struct CampaignDay {
    int day = 0;  // the campaign's day it was played on
    DayFigures figures;
    int earned_money = 0;             // the player's money after the day, before the shopping
    int money = 0;                    // the player's money after the day and the shopping that followed
    float respect = 0.0f;             // the player's respect then
    std::vector<std::string> bought;  // what the player bought after the day
};

struct CampaignRun {
    std::string profile;
    std::vector<CampaignDay> days;
    // The expeditions made, in order, and whether the last one was (the campaign's end).
    std::vector<std::string> expeditions;
    bool finished = false;
    // Why the run stopped before the end: a day that failed, an expedition out of reach.
    std::string stopped;
    // The price of the cheapest upgrade of the first shop.
    int first_upgrade_price = 0;
    // The day after which the first upgrade that asks for respect was bought; 0 for none.
    int first_respect_upgrade_day = 0;
};

// The table of a run, one line per day: the day, level, shop, customers served and lost, those
// who left pleased and angry (the faces the day's respect counts), the day's money and respect
// change, its length in game seconds, and the savings, respect and
// purchases after it.
std::string campaign_table_header();
std::string campaign_table_line(const CampaignDay& day);
// The money the run's days earned together.
int campaign_earnings(const CampaignRun& run);

// Plays the campaign with the new player of the game, each day seeded from the seed and the
// day's number; each day, once played and followed by its shopping, goes to the listener when
// one is given. Stops after the last expedition, after a day that failed, when an expedition
// stays out of reach at the end of its level set, or after the day `last_day` when it is not 0.
CampaignRun play_campaign(ScreenGame& game, const HumanProfile& profile, unsigned seed,
                          const std::function<void(const CampaignDay&)>& on_day = {}, int last_day = 0);

}  // namespace ostra::varnwick::tools
