// The campaign actions over a small campaign: buying a shop, stocking and valuing a shop's
// items, buying items, active items and bonus upgrades, and starting a level; what reaches the
// profiles file at each save.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "game/campaign/campaign_actions.h"
#include "game/campaign/campaign_rules.h"
#include "game/core/bonuses_settings.h"
#include "game/core/descriptors_container.h"
#include "game/core/item_descriptor.h"
#include "game/logic/items.h"
#include "tests/game/campaign/screens_fixture.h"
#include "tests/support/captured_log.h"
#include "tests/support/temp_folder.h"

namespace gui = ostra::varnwick::gui;
namespace core = ostra::varnwick::core;
namespace logic = ostra::varnwick::logic;
using Ids = std::vector<std::string>;
using testing::EndsWith;
using testing::HasSubstr;
using varnwick_test::failure_of;

TEST(CampaignActions, BuyingAShopTakesItsPriceNeverBelowZero) {
    screens_test::Campaign c;
    EXPECT_EQ(c.player().get_shop_state("shop-1"), core::ShopState::for_sale);
    gui::buy_shop(*c.session, "shop-1");
    EXPECT_EQ(c.player().get_shop_state("shop-1"), core::ShopState::opened);
    EXPECT_EQ(c.player().money(), 700);

    c.player().set_shop_state("shop-1", core::ShopState::for_sale);
    c.player().change_money(-600);
    gui::buy_shop(*c.session, "shop-1");
    EXPECT_EQ(c.player().money(), 0);
}

TEST(CampaignActions, ShopItemsAreValuedBoughtAndFillTheShop) {
    screens_test::Campaign c;
    c.session->set_current_shop("shop-0");
    const Ids owned = c.player().items_available_for_game("shop-0");
    ASSERT_EQ(owned.size(), 2u);

    auto items = std::make_shared<ostra::varnwick::logic::ItemSystem>();
    items->set_capacity(4);
    gui::fill_item_system(*c.session, *items);
    ASSERT_EQ(items->size(), 2u);
    for (const auto& item : *items) {
        const int sale = c.session->item_descriptor(item->id()).selling_price();
        // Respect level 0 (1.0), the shop (1.5) and its bought upgrade (1.1).
        EXPECT_EQ(item->sale_price(), gui::compute_item_value(sale, 1.0f, 1.5f, 1.1f)) << item->id();
        EXPECT_EQ(item->base_price(), sale);
    }
    c.actions();

    const Ids for_sale = c.player().items_available_for_buy("shop-0");
    ASSERT_GE(for_sale.size(), 2u);
    const int price = c.session->item_descriptor(for_sale[0]).price();
    const auto bought = gui::buy_shop_item(*c.session, *items, for_sale[0]);
    EXPECT_EQ(bought->id(), for_sale[0]);
    EXPECT_EQ(items->size(), 3u);
    EXPECT_EQ(c.player().money(), 1000 - price);
    EXPECT_EQ(c.player().items_available_for_game("shop-0").back(), for_sale[0]);
    EXPECT_EQ(c.player().sold_count(for_sale[0]), 0);
    EXPECT_EQ(c.actions(), Ids{"first-item-bought"});

    // The purchase that fills the shop says so first.
    gui::buy_shop_item(*c.session, *items, for_sale[1]);
    EXPECT_EQ(items->size(), 4u);
    EXPECT_EQ(c.actions(), (Ids{"shop-is-full", "first-item-bought"}));

    // An item that is not for sale changes nothing.
    const int money = c.player().money();
    EXPECT_THAT(failure_of([&] { gui::buy_shop_item(*c.session, *items, for_sale[0]); }),
                HasSubstr("Item is not available for buy"));
    EXPECT_EQ(c.player().money(), money);
    EXPECT_EQ(items->size(), 4u);
}

TEST(CampaignActions, StartingALevelPicksItsIdHandsOverTheShopAndSaves) {
    screens_test::Campaign c;
    c.session->set_current_shop("shop-0");
    auto items = std::make_shared<ostra::varnwick::logic::ItemSystem>();
    gui::fill_item_system(*c.session, *items);
    struct Case {
        int levelset;
        const char* expected;
    };
    for (const Case& k : {Case{0, "level_001"}, Case{1, "level_031"}, Case{2, "level_001"}}) {
        c.player().set_levelset(k.levelset);
        c.player().set_level(1);
        EXPECT_EQ(gui::start_level(*c.session, items), k.expected);
        EXPECT_EQ(c.session->playing_level(), k.expected);
        EXPECT_EQ(c.session->game_packs(), Ids{"pack-0"});
        EXPECT_EQ(logic::level_items(*c.session), items);
        const auto saved = c.saved();
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->levelset(), k.levelset);
    }
}

// A level whose file is missing is played as the first level, as the campaign does; the log
// names the file that would describe it.
TEST(CampaignActions, ALevelWithoutItsFileIsNamedInTheLogBeforeTheFirstIsPlayed) {
    screens_test::Campaign c;
    test_support::TempFolder folder("varnwick-campaign-log");
    test_support::CapturedLog log(folder.path("run.log"));
    c.session->set_current_shop("shop-0");
    c.player().set_levelset(2);
    c.player().set_level(1);
    EXPECT_EQ(gui::start_level(*c.session, std::make_shared<ostra::varnwick::logic::ItemSystem>()),
              "level_001");
    EXPECT_THAT(log.text(), HasSubstr("warning: The level level_061 is not described (missing: no file in "));
    EXPECT_THAT(log.text(), HasSubstr("/level_061.xml)): level_001 is played in its place"));
}

// A descriptor the campaign asks for and no file describes fails once, where it is asked for,
// naming the id, the file expected and what asked for it: the shop's stock or the level never
// starts, so no screen of it asks again at every update. The failure names the file on its own
// too, for the player's notice.
TEST(CampaignActions, AMissingDescriptorIsNamedWithWhatAskedForIt) {
    struct Case {
        const char* left_out;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"levels/level_001.xml",
         {"Attempt to take non-existent level descriptor: level_001", "shop shop-0, level set 1, level 1",
          "missing: no file in ", "levels/level_001.xml"}},
        {"packs/pack-0.xml",
         {"Attempt to take non-existent descriptor: pack-0", "shop-descriptor-shop-0.xml",
          "packs/pack-0.xml"}},
        {"items/c.xml",
         {"Attempt to take non-existent descriptor: c (listed in ", "pack-0.xml", "missing: no file in ",
          "items/c.xml"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.left_out);
        screens_test::Campaign c({k.left_out});
        auto items = std::make_shared<ostra::varnwick::logic::ItemSystem>();
        std::string file;
        const std::string error = failure_of([&] {
            try {
                c.session->set_current_shop("shop-0");
                gui::fill_item_system(*c.session, *items);
                c.player().set_level(1);
                gui::start_level(*c.session, items);
            } catch (const core::MissingDataFile& missing) {
                file = missing.file();
                throw;
            }
        });
        EXPECT_THAT(file, EndsWith(k.left_out));
        EXPECT_EQ(error.rfind(k.parts[0], 0), 0u) << error;
        for (const std::string& part : k.parts)
            EXPECT_THAT(error, HasSubstr(part));
        EXPECT_EQ(c.session->playing_level(), "");
    }
}

// Each level set the levels make has its expedition, the one at its place in the expeditions
// folder: with fewer, the missing file is named (by its number where the files are numbered, else
// by the folder's mask), since any later expedition would take its place.
TEST(CampaignActions, AnExpeditionMissingForALevelSetIsNamed) {
    struct Case {
        std::vector<std::string> left_out;
        unsigned level_sets;
        const char* missing;  // "" when nothing fails
    };
    const Case cases[] = {
        {{}, 2, ""},
        {{"expeditions/expedition-descriptor-1.xml"}, 2, "expeditions/expedition-descriptor-1.xml"},
        {{"expeditions/expedition-descriptor-0.xml", "expeditions/expedition-descriptor-1.xml"},
         2,
         "expeditions/expedition-descriptor*.xml"},
        {{"levels/level_031.xml", "expeditions/expedition-descriptor-1.xml"}, 1, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.left_out.empty() ? "nothing left out" : k.left_out.back());
        screens_test::Campaign c(k.left_out);
        EXPECT_EQ(gui::level_sets_of_levels(*c.session), k.level_sets);
        std::string file = "";
        const std::string error = failure_of([&] {
            try {
                gui::require_expeditions(*c.session);
            } catch (const core::MissingDataFile& missing) {
                file = missing.file();
                throw;
            }
        });
        if (*k.missing == '\0') {
            EXPECT_EQ(error, "");
            continue;
        }
        EXPECT_THAT(file, EndsWith(k.missing));
        EXPECT_THAT(error, HasSubstr("the levels make 2 level sets"));
        EXPECT_THAT(error, HasSubstr(std::string("(expected ") + file + ")"));
    }
}

TEST(CampaignActions, ABonusUpgradeReachesTheFileOnlyWithItsPrice) {
    screens_test::Campaign c;
    c.session->set_current_shop("shop-0");
    c.store->save();
    const int coffee = 2;
    ASSERT_EQ(c.saved()->bonus_level("shop-0", coffee), -1);

    gui::buy_bonus_upgrade(*c.session, coffee, 0);
    EXPECT_EQ(c.player().bonus_level("shop-0", coffee), 0);
    EXPECT_EQ(c.player().money(), 900);
    // The one save of the purchase holds the upgrade and its price together.
    const auto saved = c.saved();
    EXPECT_EQ(saved->bonus_level("shop-0", coffee), 0);
    EXPECT_EQ(saved->money(), 900);

    EXPECT_THAT(failure_of([&] { gui::buy_bonus_upgrade(*c.session, coffee, 5); }),
                HasSubstr("Bonus upgrade does not exists"));
    EXPECT_EQ(c.player().money(), 900);
}

TEST(CampaignActions, ActiveItemsSolveRiddlesAndEquipTheExpedition) {
    screens_test::Campaign c;
    EXPECT_FALSE(gui::check_all_bought(*c.session));
    c.actions();

    c.player().change_money(-950);  // 50 left
    EXPECT_EQ(gui::buy_active_item(*c.session, "r1"), gui::ActiveItemPurchase::no_money);
    EXPECT_EQ(c.player().money(), 50);
    EXPECT_EQ(c.player().active_items_count("exp-0"), 0u);
    c.player().change_money(10);  // exactly the price of r1
    EXPECT_EQ(gui::buy_active_item(*c.session, "r1"), gui::ActiveItemPurchase::riddle_item);
    EXPECT_EQ(c.player().money(), 0);
    EXPECT_EQ(c.actions(), Ids{"first-active-item-bought"});
    EXPECT_FALSE(gui::check_all_bought(*c.session));

    c.player().change_money(1000);
    EXPECT_EQ(gui::buy_active_item(*c.session, "d"), gui::ActiveItemPurchase::dummy_item);
    EXPECT_TRUE(c.player().has_dummy_item("d"));
    EXPECT_EQ(c.actions(), Ids{"first-dummy-item-bought"});
    EXPECT_FALSE(gui::check_all_bought(*c.session));  // a dummy solves nothing
    EXPECT_FALSE(c.player().is_expedition_equipped("exp-0"));

    EXPECT_EQ(gui::buy_active_item(*c.session, "r2"), gui::ActiveItemPurchase::riddle_item);
    c.actions();
    EXPECT_TRUE(gui::check_all_bought(*c.session));
    EXPECT_TRUE(c.player().is_expedition_equipped("exp-0"));
    EXPECT_EQ(c.actions(), Ids{"first-all-active-items-bought"});
    EXPECT_THAT(failure_of([&] { gui::buy_active_item(*c.session, "zz"); }),
                HasSubstr("Attempt to take non-existent active item"));

    // An expedition without riddles is ready at once.
    c.player().set_levelset(1);
    EXPECT_TRUE(gui::check_all_bought(*c.session));
    EXPECT_TRUE(c.player().is_expedition_equipped("exp-1"));
}
