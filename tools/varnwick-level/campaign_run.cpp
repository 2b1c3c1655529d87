/*
 * Plays a campaign day by day and spends the earnings between days by a fixed policy. Each day is
 * played in the newest opened shop, then the shopping buys shops and upgrades while holding back
 * what the coming expedition still costs; after a level set's days that reserve pays for the
 * expedition. All steps share the session's campaign player, whose money and respect are read
 * afresh after each change, so the order of play, shopping and expedition decides the outcome. The
 * table functions turn the recorded days into text.
 */
#include "tools/varnwick-level/campaign_run.h"

#include <cstdio>

#include "game/campaign/campaign_actions.h"
#include "game/campaign/campaign_rules.h"
#include "game/core/bonuses_settings.h"
#include "game/core/campaign_player.h"
#include "game/core/expedition_descriptor.h"
#include "game/core/level_result.h"
#include "game/core/names.h"
#include "game/core/session.h"
#include "game/core/shop_descriptor.h"
#include "game/expedition/expedition_run.h"

namespace ostra::varnwick::tools {

namespace {

// The upgrades worked in play (a device the player has to click), which the plan leaves alone.
bool worked_in_play(int kind) {
    // Matched by name, so a renamed device would slip into the shopping.
    const std::string name = core::bonus_kind_name(kind);
    return name == "coffee_device" || name == "adrenalin_device";
}

// What the level set's expedition still costs: its price and the riddle items not bought yet.
int expedition_cost(core::Session& session) {
    const core::ExpeditionDescriptor& expedition = session.current_expedition();
    const core::CampaignPlayer& campaign = gui::campaign_of(session);
    // With a price of 500 and riddle items at 100 and 50, the first already bought, the cost is
    // 550. Items without a riddle are left out here and in make_expedition; the two conditions
    // must stay alike.
    int cost = expedition.price();
    for (unsigned i = 0; i < expedition.n_active_items(); ++i) {
        const core::ExpeditionActiveItem& item = expedition.get_active_item(i);
        if (!item.riddle_id.empty() && !campaign.is_item_active(expedition.descriptor_id(), item.id))
            cost += item.price;
    }
    return cost;
}

// The newest shop the player owns: the last one open in the campaign's order.
std::string newest_shop(core::Session& session) {
    const core::CampaignPlayer& campaign = gui::campaign_of(session);
    // Stays empty when no shop is opened. The loop runs to the end so that a later opened shop
    // replaces an earlier one.
    std::string newest;
    for (unsigned i = 0; i < session.shops_count(); ++i) {
        const std::string& id = session.shop_descriptor_at(i).descriptor_id();
        if (campaign.get_shop_state(id) == core::ShopState::opened)
            newest = id;
    }
    return newest;
}

// The cheapest upgrade the bonuses screen offers in the current shop that the money reaches
// after the reserve; -1 for none.
int cheapest_upgrade(core::Session& session, int reserve, gui::BonusOffer& chosen_offer) {
    // The offer is written together with the chosen kind, so the caller may use it only when the
    // result is not negative.
    core::CampaignPlayer& campaign = gui::campaign_of(session);
    const core::BonusesSettings& settings = session.bonuses_settings();
    const std::string& shop = session.current_shop();
    int chosen = -1;
    for (int kind = gui::kFirstShopBonusKind; kind <= gui::kLastShopBonusKind; ++kind) {
        if (worked_in_play(kind))
            continue;
        const gui::BonusOffer offer = gui::next_bonus_offer(settings, kind, campaign.bonus_level(shop, kind),
                                                            campaign.offered_bonus_level(shop, kind),
                                                            campaign.respect(), campaign.money());
        // With 800 in money and a reserve of 500, an offer of 300 passes and one of 301 does not.
        if (offer.kind != gui::BonusOffer::Kind::button || offer.price + reserve > campaign.money())
            continue;
        // The test for no choice yet comes first, because the caller reuses the offer and it may
        // still hold the price from the last call. At equal prices the lower kind stays chosen.
        if (chosen < 0 || offer.price < chosen_offer.price) {
            chosen_offer = offer;
            chosen = kind;
        }
    }
    return chosen;
}

// The shopping after a day: the next shop for sale, then upgrades of the newest shop, each only
// with the expedition's cost kept back. True when an upgrade that asks for respect was bought.
bool go_shopping(core::Session& session, bool expedition_pending, std::vector<std::string>& bought) {
    // Worked out once for the whole shopping: nothing bought below is a riddle item, so the
    // expedition's cost stands.
    const int reserve = expedition_pending ? expedition_cost(session) : 0;
    core::CampaignPlayer& campaign = gui::campaign_of(session);
    // More than one shop can be bought in a day; the money is asked again for each, so an earlier
    // purchase counts against the next.
    for (unsigned i = 0; i < session.shops_count(); ++i) {
        const core::ShopDescriptor& shop = session.shop_descriptor_at(i);
        const std::string& id = shop.descriptor_id();
        if (campaign.get_shop_state(id) == core::ShopState::for_sale &&
            static_cast<int>(shop.price()) + reserve <= campaign.money()) {
            gui::buy_shop(session, id);
            bought.push_back(id);
        }
    }
    // Must follow the shop purchases and precede the upgrades: cheapest_upgrade looks at the
    // current shop, and a shop bought just now should get them.
    session.set_current_shop(newest_shop(session));
    bool respected = false;
    gui::BonusOffer offer;
    // Offers are worked out again after each purchase, since money and bonus levels have moved.
    // The loop ends when nothing affordable is left, so it relies on each purchase changing one of
    // them.
    for (int kind; (kind = cheapest_upgrade(session, reserve, offer)) >= 0;) {
        gui::buy_bonus_upgrade(session, kind, offer.upgrade);
        bought.push_back(std::string(core::bonus_kind_name(kind)) + "-" + std::to_string(offer.upgrade));
        respected |= offer.required_respect > 0.0f;
    }
    return respected;
}

// The level set's expedition, when the money and the respect allow it: its riddle items are
// bought and it is made (and counted as won). False when it is out of reach.
bool make_expedition(core::Session& session) {
    const core::ExpeditionDescriptor& expedition = session.current_expedition();
    const core::CampaignPlayer& campaign = gui::campaign_of(session);
    const bool paid = campaign.is_expedition_started(expedition.descriptor_id());
    // The rule compares money with the price alone, so the unbought riddle items are taken off
    // first: 1000 in money, a price of 600 and items for 300 leave 700 to set against 600.
    if (!gui::decide_expedition_start(
             paid, campaign.money() - (expedition_cost(session) - expedition.price()), expedition.price(),
             campaign.respect(), expedition.n_respects_required())
             .can_start)
        return false;
    // Reached only once the whole cost is known to be covered, so no item is bought for an
    // expedition that money or respect rules out.
    for (unsigned i = 0; i < expedition.n_active_items(); ++i) {
        const core::ExpeditionActiveItem& item = expedition.get_active_item(i);
        if (!item.riddle_id.empty() && !campaign.is_item_active(expedition.descriptor_id(), item.id))
            gui::buy_active_item(session, item.id);
    }
    if (!gui::check_all_bought(session))
        return false;
    gui::ExpeditionRun run(session);
    run.complete();
    return true;
}

int first_upgrade_price(core::Session& session) {
    const core::BonusesSettings& settings = session.bonuses_settings();
    // Zero means none found yet, which is why free upgrades are passed over: prices of 120, 0 and
    // 80 give 80. Devices worked in play count here, unlike in the shopping.
    int cheapest = 0;
    for (int kind = gui::kFirstShopBonusKind; kind <= gui::kLastShopBonusKind; ++kind)
        if (settings.has_bonus(kind, 0)) {
            const int price = settings.bonus(kind, 0).price();
            if (price > 0 && (cheapest == 0 || price < cheapest))
                cheapest = price;
        }
    return cheapest;
}

}  // namespace

std::string campaign_table_header() {
    // The column widths must match those in campaign_table_line. The first "respect" is the day's
    // change, the second the total after shopping.
    char line[160];
    std::snprintf(line, sizeof line, "%-4s %-10s %-7s %6s %4s %7s %5s %6s %7s %6s %7s %7s  %s", "day",
                  "level", "shop", "served", "lost", "pleased", "angry", "money", "respect", "secs",
                  "savings", "respect", "bought");
    return line;
}

std::string campaign_table_line(const CampaignDay& day) {
    std::string bought;
    for (const std::string& item : day.bought)
        bought += (bought.empty() ? "" : " ") + item;
    const DayFigures& f = day.figures;
    char line[200];
    std::snprintf(line, sizeof line, "%-4d %-10s %-7s %6d %4d %7d %5d %6d %+7.1f %6.0f %7d %7.1f  ", day.day,
                  f.level.c_str(), f.shop.c_str(), f.served, f.lost, f.pleased, f.angry, f.money,
                  static_cast<double>(f.respect), static_cast<double>(f.seconds), day.money,
                  static_cast<double>(day.respect));
    // The last column is joined outside the fixed buffer, so a long list of purchases or error
    // text is not cut off.
    return line + (f.completed ? bought : "failed: " + f.error);
}

int campaign_earnings(const CampaignRun& run) {
    // Adds up what each day brought in, not the savings, so purchases don't lower the sum.
    int money = 0;
    for (const CampaignDay& day : run.days)
        money += day.figures.money;
    return money;
}

CampaignRun play_campaign(ScreenGame& game, const HumanProfile& profile, unsigned seed,
                          const std::function<void(const CampaignDay&)>& on_day, int last_day) {
    core::Session& session = game.session();
    CampaignRun run;
    run.profile = profile.name;
    session.set_current_shop(newest_shop(session));
    run.first_upgrade_price = first_upgrade_price(session);
    const int per_set = gui::levels_in_levelset();
    while (!gui::campaign_of(session).is_game_over()) {
        for (int k = 0; k < per_set; ++k) {
            CampaignDay day;
            // Read before the day is played, so the record keeps the right number even if playing
            // moves the campaign on.
            day.day = gui::campaign_of(session).day();
            // Seed 2 on day 7 gives 2007; runs with neighbouring seeds share no day seed while
            // days stay below 1000.
            day.figures =
                game.play_day(newest_shop(session), profile, seed * 1000u + static_cast<unsigned>(day.day));
            // A failed day is still reported and recorded, but without shopping, so its savings
            // and respect stay 0.
            if (!day.figures.completed) {
                if (on_day)
                    on_day(day);
                run.days.push_back(day);
                run.stopped =
                    "day " + std::to_string(day.day) + " (" + day.figures.level + "): " + day.figures.error;
                return run;
            }
            day.earned_money = gui::campaign_of(session).money();
            // The shopping must stay on the left of the condition: on the right it would be
            // skipped on each day after the first respect upgrade.
            if (go_shopping(session, true, day.bought) && run.first_respect_upgrade_day == 0)
                run.first_respect_upgrade_day = day.day;
            day.money = gui::campaign_of(session).money();
            day.respect = gui::campaign_of(session).respect();
            if (on_day)
                on_day(day);
            run.days.push_back(day);
            // Tested after the shopping and before the expedition, so a run stopped on a set's
            // last day doesn't make that set's expedition.
            if (last_day > 0 && day.day >= last_day) {
                run.stopped = "stopped after day " + std::to_string(day.day) + " as asked";
                return run;
            }
        }
        // Copied before the attempt, because completing an expedition may change which one is
        // current.
        const std::string expedition = session.current_expedition().descriptor_id();
        if (!make_expedition(session)) {
            const core::CampaignPlayer& campaign = gui::campaign_of(session);
            run.stopped =
                "the " + expedition + " is out of reach: money " + std::to_string(campaign.money()) + " of " +
                std::to_string(expedition_cost(session)) + ", respect " + std::to_string(campaign.respect()) +
                " of " + std::to_string(session.current_expedition().n_respects_required());
            return run;
        }
        run.expeditions.push_back(expedition);
        // Counts the expeditions of this run alone, so the run has to begin with a new campaign to
        // be marked finished.
        if (run.expeditions.size() == session.expeditions_count()) {
            run.finished = true;
            break;
        }
    }
    return run;
}

}  // namespace ostra::varnwick::tools
