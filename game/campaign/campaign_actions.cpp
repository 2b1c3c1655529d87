/*
 * Carries out the campaign's purchases, prices the shop's items and prepares a level for play.
 * Each completed purchase changes the campaign, takes the price and saves the profiles within one
 * call. The functions that touch the campaign reach it through campaign_of, so they need a
 * logged-in player. Item values depend on the current shop and the campaign's bonuses, so
 * make_item computes them for a new item and start_level computes them again for the whole item
 * system before the level takes it.
 */
#include "game/campaign/campaign_actions.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/foundation/exception.h"
#include "base/foundation/log.h"
#include "game/campaign/campaign_rules.h"
#include "game/core/bonuses_settings.h"
#include "game/core/campaign_player.h"
#include "game/core/data_folders.h"
#include "game/core/descriptors_container.h"
#include "game/core/expedition_descriptor.h"
#include "game/core/item_descriptor.h"
#include "game/core/level_descriptor.h"
#include "game/core/profiles_store.h"
#include "game/core/respects_settings.h"
#include "game/core/session.h"
#include "game/core/shop_descriptor.h"
#include "game/logic/items.h"

namespace ostra::varnwick::gui {

namespace {

// The two channels share a name and differ in the flag, which makes one write information and the
// other warnings.
ostra::LogChannel log_shop("Varnwick.ShopScreen", ostra::kLogInfoFlag, 0);
ostra::LogChannel log_shop_warning("Varnwick.ShopScreen", ostra::kLogWarningFlag, 0);

// The level every campaign can start when its own id has no descriptor.
constexpr char kFallbackLevel[] = "level_001";

}  // namespace

// Throws both when nobody is logged in and when the profile has no campaign property, so callers
// use the reference without a check.
core::CampaignPlayer& campaign_of(core::Session& session) {
    const core::ProfilePtr profile = session.profile();
    const auto campaign = profile ? profile->get_property<core::CampaignPlayer>() : nullptr;
    if (!campaign)
        OSTRA_THROW_RUNTIME("Attempt to take a profile of the non-logged player");
    return *campaign;
}

void buy_shop(core::Session& session, const std::string& shop_id) {
    // Taken as a signed int so that -price below is a negative change of the money. The balance is
    // not compared with it here, so affording the shop is the caller's condition.
    const int price = static_cast<int>(session.shop_descriptor(shop_id).price());
    core::CampaignPlayer& campaign = campaign_of(session);
    campaign.set_shop_state(shop_id, core::ShopState::opened);
    campaign.change_money(-price);
    // Saved at once with its price: a kill before the next save must not undo a purchase.
    session.profiles().save();
}

// Combines the item's base price with three factors: the respect settings, the current shop, and
// the campaign's bonuses for that same shop. A change of shop or bonus therefore leaves stored
// sale prices stale until apply_item_values runs.
int item_value(core::Session& session, const logic::Item& item) {
    const std::string& shop_id = session.current_shop();
    const float respect_k = session.respect_settings().item_price_k();
    const float shop_k = session.shop_descriptor(shop_id).item_price_k();
    const float campaign_k = campaign_of(session).bonus_effects(shop_id).item_price_k();
    return compute_item_value(item.base_price(), respect_k, shop_k, campaign_k);
}

std::shared_ptr<logic::Item> make_item(core::Session& session, const std::string& item_id) {
    const core::ItemDescriptor& descriptor = session.item_descriptor(item_id);
    auto item = std::make_shared<logic::Item>(item_id, descriptor.price(), descriptor.selling_price(),
                                              logic::Tags(descriptor.tags()));
    // Set after construction because item_value reads the base price from the finished item.
    item->set_sale_price(item_value(session, *item));
    return item;
}

void fill_item_system(core::Session& session, logic::ItemSystem& items) {
    // Emptied first, so a repeated fill replaces the items instead of adding them twice.
    items.clear();
    core::CampaignPlayer& campaign = campaign_of(session);
    for (const std::string& id : campaign.items_available_for_game(session.current_shop())) {
        auto item = make_item(session, id);
        const auto [x, y] = campaign.item_position(id);
        item->set_position({x, y});
        items.add(item);
    }
}

void apply_item_values(core::Session& session, logic::ItemSystem& items) {
    for (const logic::ItemPtr& item : items)
        item->set_sale_price(item_value(session, *item));
}

std::shared_ptr<logic::Item> buy_shop_item(core::Session& session, logic::ItemSystem& items,
                                           const std::string& item_id) {
    const std::string shop_id = session.current_shop();
    // The player pays the descriptor's price; the value make_item computes becomes the item's sale
    // price and is not charged here.
    const int price = session.item_descriptor(item_id).price();
    core::CampaignPlayer& campaign = campaign_of(session);
    campaign.set_item_available_for_game(shop_id, item_id);
    auto item = make_item(session, item_id);
    items.add(item);
    // Tested after the add, so with a capacity of 8 the action comes with the purchase that brings
    // the size to 8.
    if (items.size() == items.capacity())
        session.tutorial_manager().add_action("shop-is-full");
    campaign.change_money(-price);
    campaign.reset_sold_count(item_id);
    session.tutorial_manager().add_action("first-item-bought");
    session.profiles().save();
    return item;
}

ActiveItemPurchase buy_active_item(core::Session& session, const std::string& item_id) {
    const core::ExpeditionDescriptor& expedition = session.current_expedition();
    const core::ExpeditionActiveItem& item = expedition.get_active_item(item_id);
    core::CampaignPlayer& campaign = campaign_of(session);
    // Returns before anything is changed or saved. Having exactly the price is enough: 50 money
    // buys an item for 50 and leaves 0.
    if (campaign.money() < item.price)
        return ActiveItemPurchase::no_money;
    ActiveItemPurchase kind = ActiveItemPurchase::dummy_item;
    // An item with a riddle is recorded under its expedition, which is where check_all_bought
    // looks for it; a dummy item is recorded by its own id alone.
    if (!item.riddle_id.empty()) {
        campaign.add_active_item(expedition.descriptor_id(), item_id);
        session.tutorial_manager().add_action("first-active-item-bought");
        kind = ActiveItemPurchase::riddle_item;
    } else {
        campaign.add_dummy_item(item_id);
        session.tutorial_manager().add_action("first-dummy-item-bought");
    }
    campaign.change_money(-item.price);
    session.profiles().save();
    return kind;
}

bool check_all_bought(core::Session& session) {
    const core::ExpeditionDescriptor& expedition = session.current_expedition();
    core::CampaignPlayer& campaign = campaign_of(session);
    const std::string& id = expedition.descriptor_id();
    for (unsigned i = 0; i < expedition.n_active_items(); ++i) {
        const core::ExpeditionActiveItem& item = expedition.get_active_item(i);
        // Dummy items do not count: with two riddle items and three dummies, the two riddle items
        // alone decide. An expedition without riddle items passes at once.
        if (!item.riddle_id.empty() && !campaign.is_item_active(id, item.id))
            return false;
    }
    session.tutorial_manager().add_action("first-all-active-items-bought");
    // Later calls also get this far once everything is bought, so the check keeps the expedition
    // from being added again.
    if (!campaign.is_expedition_equipped(id))
        campaign.add_equipped_expedition(id);
    return true;
}

void buy_bonus_upgrade(core::Session& session, int kind, int upgrade) {
    const core::BonusesSettings& settings = session.bonuses_settings();
    // The sign is tested before the cast, since -1 would turn into 4294967295 as an unsigned
    // index.
    if (upgrade < 0 || !settings.has_bonus(kind, static_cast<unsigned>(upgrade)))
        OSTRA_THROW_RUNTIME("Bonus upgrade does not exists");
    const core::BonusSettings& record = settings.bonus(kind, static_cast<unsigned>(upgrade));
    core::CampaignPlayer& campaign = campaign_of(session);
    campaign.buy_bonus(session.current_shop(), record);
    // The price goes with the upgrade into the same save: a crash can keep neither or both.
    campaign.change_money(-record.price());
    session.profiles().save();
}

std::string start_level(core::Session& session, const std::shared_ptr<logic::ItemSystem>& items) {
    core::CampaignPlayer& campaign = campaign_of(session);
    std::string id = make_level_id(campaign.levelset(), campaign.level());
    const auto& levels = session.level_descriptors();
    // The fallback replaces only the id played now; the campaign's own level set and level stay as
    // they are.
    if (!levels.contains(id)) {
        // A level file that does not load is left out as a missing one is.
        const ostra::DataFileError* damaged = levels.damaged(id + ".xml");
        log_shop_warning.record() << "The level " << id << " is not described ("
                                  << (damaged
                                          ? damaged->file() + " does not load: " + damaged->what()
                                          : core::missing_descriptor_note(core::levels_dir(), id + ".xml"))
                                  << "): " << kFallbackLevel << " is played in its place" << std::endl;
        id = kFallbackLevel;
    }
    // Without its level the game cannot start: said once here, before the level's screen (which
    // would ask for it at every update), with the file to add and the campaign's place.
    if (!levels.contains(id))
        levels.throw_missing(OSTRA_HERE,
                             "Attempt to take non-existent level descriptor: " + id +
                                 " (asked for by the campaign in shop " + session.current_shop() +
                                 ", level set " + std::to_string(campaign.levelset() + 1) + ", level " +
                                 std::to_string(campaign.level()) + ")",
                             id + ".xml");
    session.set_playing_level(id);
    // Cleared before the add, so packs set for an earlier level do not remain beside the current
    // shop's pack.
    session.clear_game_packs();
    session.add_game_pack(session.pack_id_by_shop_id(session.current_shop()));
    // Repriced before the items are handed to the level and logged, so both see values for the
    // current shop and bonuses.
    apply_item_values(session, *items);
    logic::set_level_items(session, items);
    session.profiles().save();
    for (const logic::ItemPtr& item : *items)
        log_shop.record() << item->id() << ": " << item->sale_price() << std::endl;
    // This can be the fallback's id, so callers should use it rather than build one from the
    // campaign's place.
    return id;
}

unsigned level_sets_of_levels(const core::Session& session) {
    const int per_set = levels_in_levelset();
    // Ends as the set of the highest level number, not a count of levels: gaps are included, and
    // no usable level gives 0. With 5 levels per set, level 5 gives (5 - 1) / 5 + 1 = 1 and level
    // 6 gives 2; without the - 1, level 5 would already fall into set 2.
    unsigned sets = 0;
    // Ids of another form name no place in the campaign.
    for (const core::LevelDescriptor& level : session.level_descriptors())
        if (const int number = level_number_of_id(level.descriptor_id()); number >= 1)
            sets = std::max(sets, static_cast<unsigned>((number - 1) / per_set + 1));
    return sets;
}

void require_expeditions(const core::Session& session) {
    // The number of sets comes from the loaded level descriptors, so adding levels of a further
    // set also raises what is required of the expeditions.
    session.require_expeditions(level_sets_of_levels(session));
}

}  // namespace ostra::varnwick::gui
