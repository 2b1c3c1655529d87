// A small campaign for the screens' tests on top of the session's data fixture: nine items a-i
// in pack-0 (a-f also in pack-1), shop-0 (open, price coefficient 1.5, its floor 400 x 200 at
// (100, 300)) and shop-1 (for sale at 300), two respect levels, bonus upgrades of the coffee
// device and the carpet, two expeditions with active items (exp-0: riddles on r2 and r1, a
// dummy d; exp-1: no riddles; each with a party of one item x), the levels level_001 and
// level_031, and a logged-in player "Anna" with 1000 money. Files of that data named to the
// constructor are left out.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/properties/config_registry.h"
#include "game/core/campaign_player.h"
#include "game/core/profiles_store.h"
#include "game/core/session.h"
#include "tests/game/core/session_fixture.h"

namespace screens_test {

namespace core = ostra::varnwick::core;

class Campaign {
public:
    explicit Campaign(const std::vector<std::string>& left_out = {}) {
        auto& config = ostra::lark::ConfigRegistry::application();
        config.set_string("default_profile_settings/@shops_opened", "shop-0");
        config.set_string("default_profile_settings/@shops_available_for_buy", "shop-1");
        config.set_string("default_profile_settings/@packs_available_for_game", "pack-0");
        config.set_string("default_profile_settings/@money", "1000");
        config.set_string("default_profile_settings/@n_default_items", "2");
        std::string prices;
        for (int j = 0; j < 6; ++j)
            prices += " generated-" + std::to_string(j) + "=\"" + std::to_string(10 + j) + ";" +
                      std::to_string(20 + j) + "\"";
        for (const char* shop : {"shop-0", "shop-1"})
            data.xml(
                std::string("shops/shop-descriptor-") + shop + ".xml",
                std::string("<shop id=\"") + shop +
                    "\"><settings price=\"300\" item_price_k=\"1.5\" n_slots=\"3\" n_items_for_buy=\"6\" "
                    "available_packs=\"pack-0\" available_customers=\"boy\"/><items" +
                    prices + "/></shop>");
        data.xml("packs/pack-1.xml",
                 "<pack id=\"pack-1\" price=\"0\"><items><item-0 id=\"a\" count=\"1\"/><item-1 id=\"b\" "
                 "count=\"1\"/><item-2 id=\"c\" count=\"1\"/><item-3 id=\"d\" count=\"1\"/><item-4 id=\"e\" "
                 "count=\"1\"/><item-5 id=\"f\" count=\"1\"/></items><requests size=\"0\"/></pack>");
        data.xml(
            "shops/bonuses-settings-shop-1.xml",
            "<shop_items_quantity><upgrade-0 price=\"0\" visible_in_shop=\"false\" max_shop_items=\"4\"/>"
            "</shop_items_quantity>");
        data.xml("shops/bonuses-settings-shop-0.xml",
                 "<shop_items_quantity><upgrade-0 price=\"0\" visible_in_shop=\"false\" max_shop_items=\"4\" "
                 "item_price_k=\"1.1\" "
                 "items_ranger_bounds=\"100;300;400;200\"/>"
                 "</shop_items_quantity>"
                 "<coffee_device><upgrade-0 price=\"100\" respect=\"0\"/><upgrade-1 price=\"200\" "
                 "respect=\"4.5\"/></coffee_device>"
                 "<carpet><upgrade-0 price=\"50\" respect=\"0\"/></carpet>");
        data.xml("levels/respects.xml",
                 "<respects><respect-0 item-price-k=\"1.0\"/><respect-1 item-price-k=\"0.95\"/></respects>");
        data.xml("levels/level_001.xml", "<level id=\"level_001\"><settings level_time=\"60\"/></level>");
        data.xml("levels/level_031.xml", "<level id=\"level_031\"><settings level_time=\"60\"/></level>");
        const std::string items0 = data.path("expeditions/active-0.xml");
        data.xml("expeditions/active-0.xml",
                 "<items><item-0 id=\"r2\" price=\"100\" riddle_id=\"q2\"/><item-1 id=\"d\" price=\"40\"/>"
                 "<item-2 id=\"r1\" price=\"60\" riddle_id=\"q1\"/></items>");
        const std::string items1 = data.path("expeditions/active-1.xml");
        data.xml("expeditions/active-1.xml", "<items><item-0 id=\"d\" price=\"40\"/></items>");
        data.xml("expeditions/expedition-descriptor-0.xml",
                 "<level id=\"exp-0\" price=\"250\" n_respects_required=\"0\" active_items_file=\"" + items0 +
                     "\"><post-actions><shop-available-for-buy id=\"shop-1\"/>"
                     "<packs-available-for-buy ids=\"pack-1\"/></post-actions></level>");
        data.xml("expeditions/expedition-descriptor-1.xml",
                 "<level id=\"exp-1\" price=\"100\" n_respects_required=\"1\" active_items_file=\"" + items1 +
                     "\"/>");
        // Each expedition's one party: an item to find.
        config.set_string("expeditions/@items_dir", data.path("expeditions/items"));
        for (const char* id : {"exp-0", "exp-1"})
            data.xml(std::string("expeditions/items/") + id + "-party_0.xml", "<item-0 file_name=\"x\"/>");
        for (const std::string& file : left_out)
            std::filesystem::remove(data.path(file));
        config.sync_all();
        store = std::make_unique<core::ProfilesStore>(data.path("user/saves/profiles.dat"));
        session = std::make_unique<core::SingleSession>(*store);
        store->add(std::make_shared<core::Profile>("Anna"));
        session->set_profile(store->profile("Anna"));
    }
    ~Campaign() {
        session.reset();
        store.reset();
        // The configuration set here goes with the campaign: the later tests of the process
        // start from an empty one, as in a process of their own.
        ostra::lark::ConfigRegistry::application().load(nullptr);
    }

    core::CampaignPlayer& player() const { return *session->profile()->get_property<core::CampaignPlayer>(); }
    // The campaign as the profiles file holds it now.
    std::shared_ptr<core::CampaignPlayer> saved() const {
        core::ProfilesStore reloaded(store->path());
        const auto profile = reloaded.profile("Anna");
        return profile ? profile->get_property<core::CampaignPlayer>() : nullptr;
    }
    // The tutorial actions queued since the last call.
    std::vector<std::string> actions() const {
        std::vector<std::string> out(session->tutorial_manager().pending_count());
        session->tutorial_manager().take_actions(out.data(), static_cast<unsigned>(out.size()));
        return out;
    }

    varnwick_test::SessionData data;
    std::unique_ptr<core::ProfilesStore> store;
    std::unique_ptr<core::SingleSession> session;
};

}  // namespace screens_test
