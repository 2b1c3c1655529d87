#include "game/expedition/expedition_run.h"

#include <exception>
#include <string>
#include <vector>

#include "game/campaign/campaign_actions.h"
#include "game/core/campaign_player.h"
#include "game/core/expedition_descriptor.h"
#include "game/core/level_result.h"
#include "game/core/player_name.h"
#include "game/core/profiles_store.h"
#include "game/core/session.h"
#include "platform/text.h"

namespace ostra::varnwick::gui {

namespace {

// A shop without a recorded state has never been the player's.
bool owns_shop(const core::CampaignPlayer& campaign, const std::string& shop_id) {
    try {
        return campaign.get_shop_state(shop_id) == core::ShopState::opened;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

ExpeditionRun::ExpeditionRun(core::Session& session) : session_(session) {
    core::CampaignPlayer& campaign = campaign_of(session_);
    const core::ExpeditionDescriptor& expedition =
        session_.expedition_descriptor_at(static_cast<unsigned>(campaign.levelset()));
    // The price is paid once per expedition; a second entry after a failure is free.
    if (!campaign.is_expedition_started(expedition.descriptor_id())) {
        campaign.change_money(-expedition.price());
        campaign.add_started_expedition(expedition.descriptor_id());
    }
    campaign.next_day();
    session_.profile()->open_transaction<core::CampaignPlayer>();
    open_ = true;
}

ExpeditionRun::~ExpeditionRun() {
    if (!open_)
        return;
    try {
        leave();
    } catch (...) {
        // The profile is gone or was logged out; there is nothing left to roll back.
    }
}

void ExpeditionRun::save_before_result() {
    session_.profiles().save();
}

void ExpeditionRun::complete() {
    core::CampaignPlayer& campaign = campaign_of(session_);
    if (!campaign.is_game_over()) {
        const int e = campaign.levelset();
        const core::ExpeditionDescriptor& expedition =
            session_.expedition_descriptor_at(static_cast<unsigned>(e));
        campaign.set_expedition_state(expedition.descriptor_id(), core::LevelState::completed);
        // The shop an expedition offers may have been bought already: it stays the player's.
        const std::string& offered = expedition.shop_available_for_buy();
        if (!offered.empty() && !owns_shop(campaign, offered))
            campaign.set_shop_state(offered, core::ShopState::for_sale);
        std::vector<std::string> packs(expedition.n_packs_available_for_buy());
        expedition.packs_available_for_buy(packs.data(), static_cast<unsigned>(packs.size()));
        for (const std::string& pack : packs)
            campaign.add_pack_available_for_buy(pack);
        if (static_cast<unsigned>(e + 1) == session_.expeditions_count()) {
            const std::u16string name =
                platform::utf16_from_wide(core::shown_player_name(session_.profile()->name()));
            session_.add_best_result(
                core::BestResult(name, static_cast<std::uint32_t>(campaign.day()), campaign.money()));
            session_.save_results();
        } else {
            campaign.set_levelset(e + 1);
            campaign.set_level(1);
        }
    }
    session_.profile()->commit_transaction<core::CampaignPlayer>();
    open_ = false;
    // The completed expedition reaches the file with its price and day, which an earlier save
    // already wrote.
    session_.profiles().save();
}

void ExpeditionRun::fail() {
    leave();
}

void ExpeditionRun::leave() {
    open_ = false;
    session_.profile()->rollback_transaction<core::CampaignPlayer>();
}

}  // namespace ostra::varnwick::gui
