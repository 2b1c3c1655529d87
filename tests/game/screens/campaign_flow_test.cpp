// The campaign screens together, scripted through their buttons: a new profile on the map buys
// a shop for sale, enters it, buys an item and starts a level; the map's offers after a return;
// the expedition prepared, confirmed, played and ended; the break menu's exit; the final
// greeting once; the bonuses bought; the map with its tutorial viewer, clicked as the player does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/widgets/WidgetHost.h"
#include "framework/gui/buttons.h"
#include "framework/gui/tooltip.h"
#include "framework/screens/screen_control.h"
#include "framework/screens/screen_system_host.h"
#include "game/campaign/campaign_actions.h"
#include "game/controls/screen_controls.h"
#include "game/controls/tutorial_viewer.h"
#include "game/core/descriptors_container.h"
#include "game/core/level_result.h"
#include "game/expedition/expedition_game_control.h"
#include "game/expedition/expedition_game_over_screen.h"
#include "game/expedition/expedition_screen.h"
#include "game/logic/items.h"
#include "game/scene/scene_spots.h"
#include "game/screens/active_items_screen.h"
#include "game/screens/bonuses_screen.h"
#include "game/screens/campaign_screen.h"
#include "game/screens/confirm_expedition_screen.h"
#include "game/screens/shop_information_screen.h"
#include "game/screens/shop_screen.h"
#include "tests/game/screens/flow_fixture.h"
#include "tests/support/captured_log.h"
#include "tests/support/temp_folder.h"

namespace gui = ostra::varnwick::gui;
namespace core = ostra::varnwick::core;
namespace logic = ostra::varnwick::logic;

TEST(CampaignFlow, NewProfileBuysAShopEntersItAndStartsALevel) {
    screens_test::Flow f;
    auto map = gui::create_campaign_screen(f.context);
    f.screens.push(map);
    f.step();
    // shop-0 open, shop-1 for sale with its particles, the expedition with its own.
    EXPECT_EQ(map->shop_button_count(), 2u);
    EXPECT_EQ(map->running_effect_count(), 2u);
    EXPECT_TRUE(map->has_expedition_button());
    EXPECT_TRUE(map->has_particle_overlay());

    map->click_shop("shop-1");
    f.step();
    auto* offer = f.top_as<gui::ShopInformationScreen>();
    ASSERT_TRUE(offer);
    EXPECT_TRUE(offer->buy_enabled());
    offer->click_buy();
    f.step();
    auto* shop = f.top_as<gui::ShopScreen>();
    ASSERT_TRUE(shop);
    EXPECT_EQ(f.campaign.player().get_shop_state("shop-1"), core::ShopState::opened);
    EXPECT_EQ(f.campaign.player().money(), 700);
    EXPECT_EQ(f.campaign.session->current_shop(), "shop-1");

    // Two items stocked for the game, four for sale, capacity 4: only two are offered, in order.
    EXPECT_EQ(shop->item_system()->size(), 2u);
    const std::vector<std::string> offered = shop->offered_items();
    ASSERT_EQ(offered.size(), 2u);
    const std::vector<std::string> for_sale = f.campaign.player().items_available_for_buy("shop-1");
    ASSERT_EQ(for_sale.size(), 4u);
    EXPECT_EQ(offered, std::vector<std::string>(for_sale.begin(), for_sale.begin() + 2));
    EXPECT_TRUE(shop->start_game_enabled());

    // The respect shows as stars that follow the player: one whole and a part for 1.5.
    const float respect = f.campaign.player().respect();
    f.campaign.player().add_respect(1.5f - respect);
    f.step();
    EXPECT_FLOAT_EQ(shop->respect_spot().respect(), 1.5f);
    EXPECT_EQ(shop->respect_spot().stars().size(), 2u);
    f.campaign.player().add_respect(respect - 1.5f);

    // Buying asks first; anything but OK leaves everything as it was.
    shop->click_item(offered[0]);
    f.step();
    EXPECT_EQ(f.top_name(), "root/confirm-buy-item 3");
    f.answer(2);
    f.step();
    EXPECT_EQ(f.top().get(), shop);
    EXPECT_EQ(f.campaign.player().money(), 700);
    shop->click_item(offered[0]);
    f.step();
    f.answer(1);
    f.step();
    EXPECT_EQ(shop->item_system()->size(), 3u);
    EXPECT_LT(f.campaign.player().money(), 700);

    shop->start_game();
    f.step();
    EXPECT_EQ(f.top_name(), "level");
    EXPECT_EQ(f.campaign.session->playing_level(), "level_001");
    EXPECT_EQ(logic::level_items(*f.campaign.session), shop->item_system());
    const auto saved = f.campaign.saved();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->get_shop_state("shop-1"), core::ShopState::opened);
    EXPECT_EQ(saved->items_available_for_game("shop-1").size(), 3u);

    // Back on the map: the bought shop has lost its particles.
    f.screens.close_top();
    f.step();
    f.screens.close_top();
    f.step();
    EXPECT_EQ(f.top().get(), map.get());
    EXPECT_EQ(map->running_effect_count(), 1u);
    EXPECT_EQ(f.campaign.session->current_shop(), "");
}

// A map without shops would leave the player nothing to do: opening it fails, naming where the
// shops are looked for.
TEST(CampaignFlow, AMapWithoutShopsFailsNamingWhereTheyAreLookedFor) {
    screens_test::Flow f({"shops/shop-descriptor-shop-0.xml", "shops/shop-descriptor-shop-1.xml"});
    ASSERT_EQ(f.campaign.session->shops_count(), 0u);
    const std::string error = varnwick_test::failure_of([&] {
        f.screens.push(gui::create_campaign_screen(f.context));
        f.step();
    });
    EXPECT_EQ(error.rfind("No shop descriptor for the campaign map; missing: no file in ", 0), 0u) << error;
    EXPECT_NE(error.find("shops/shop-descriptor*.xml"), std::string::npos) << error;
}

// A level set whose expedition file is missing: opening the map fails naming that file, instead
// of offering the next level set's expedition in its place.
TEST(CampaignFlow, AMapWithAnExpeditionMissingFailsNamingItsFile) {
    screens_test::Flow f({"expeditions/expedition-descriptor-1.xml"});
    ASSERT_EQ(f.campaign.session->expeditions_count(), 1u);
    std::string file;
    const std::string error = varnwick_test::failure_of([&] {
        try {
            f.screens.push(gui::create_campaign_screen(f.context));
            f.step();
        } catch (const core::MissingDataFile& missing) {
            file = missing.file();
            throw;
        }
    });
    EXPECT_NE(error.find("missing: no file in "), std::string::npos) << error;
    EXPECT_TRUE(file.ends_with("/expeditions/expedition-descriptor-1.xml")) << file;
}

TEST(CampaignFlow, NoMoneyForAnItemShowsItsBox) {
    screens_test::Flow f;
    f.campaign.session->set_current_shop("shop-0");
    f.campaign.player().change_money(-1000);
    auto shop = gui::create_shop_screen(f.context);
    f.screens.push(shop);
    f.step();
    shop->click_item(shop->offered_items().front());
    f.step();
    EXPECT_EQ(f.top_name(), "root/no-money-to-buy-item 1");
    f.answer(1);
    f.step();
    EXPECT_EQ(f.top().get(), shop.get());
}

// The shop between days shows the upgrades bought for it, each where its settings and the skin
// put it: none while only the shelves it came with are bought (their settings keep them off the
// shop's screens), then the coffee machine bought on the upgrades screen, at once when the shop
// shows again, its picture centred on its place.
TEST(CampaignFlow, TheShopShowsTheUpgradesBoughtForIt) {
    screens_test::Flow f;
    f.skins.reset();
    f.skins = std::make_unique<screens_test::Skins>(
        "<bonuses><bonus-images><coffee_device path=\"coffee-%upgrade-number%\" level=\"2\"><shop-0 "
        "position=\"300;400\"/></coffee_device><carpet path=\"carpet-%upgrade-number%\" level=\"1\"><shop-0 "
        "position=\"100;100\"/></carpet></bonus-images></bonuses>",
        "", "<confirm-upgrade-bonus><price>It costs %price% coins.</price></confirm-upgrade-bonus>");
    ostra::lark::SkinImageSource source;
    source.image_by_path = [](const std::string&) {
        auto picture = boost::make_shared<Lark::MemoryImage>();
        picture->Create(64, 64);
        return boost::shared_ptr<Lark::Image>(picture);
    };
    ostra::lark::set_skin_image_source(source);
    f.campaign.session->set_current_shop("shop-0");
    const int coffee = 2, shelves = 10;
    ASSERT_EQ(f.campaign.player().bonus_level("shop-0", shelves), 0) << "the shelves come with the shop";
    auto shop = gui::create_shop_screen(f.context);
    f.screens.push(shop);
    f.step();
    EXPECT_TRUE(shop->bought_upgrades().empty());

    auto bonuses = gui::create_bonuses_screen(f.context);
    f.screens.push(bonuses);
    f.step();
    bonuses->click_upgrade(coffee);
    f.step();
    f.answer(1);
    f.step();
    ASSERT_EQ(f.campaign.player().bonus_level("shop-0", coffee), 0);
    f.screens.close_top();
    f.step();
    ASSERT_EQ(f.top().get(), shop.get());
    const std::vector<gui::BonusesRenderer::Entry> drawn = shop->bought_upgrades();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].kind, coffee);
    EXPECT_EQ(drawn[0].position, (gui::IntPoint{268, 368}));
    ostra::lark::set_skin_image_source({});
}

// The floating messages of a purchase on the active items screen.
constexpr char kPurchaseMessages[] =
    "<game><messages inertia_k=\"0.5\" accel_k=\"1\" viewing_time=\"1\"><active-item-bought/>"
    "<dummy-item-bought/><smile n_smiles=\"0\"/></messages></game>";

// The map shown, and the active items screen its expedition button opens, after the refresh
// that follows its show; null when it does not open.
gui::ActiveItemsScreen* open_active_items(screens_test::Flow& f,
                                          const std::shared_ptr<gui::CampaignScreen>& map) {
    f.screens.push(map);
    f.step();
    map->click_expedition();
    f.step();
    auto* items = f.top_as<gui::ActiveItemsScreen>();
    f.step();
    return items;
}

TEST(CampaignFlow, ExpeditionPreparedConfirmedPlayedAndEnded) {
    screens_test::Flow f;
    // The floating messages of a purchase and the result's one text for every expedition.
    screens_test::Skins skins(
        kPurchaseMessages, "",
        "<expedition-complete label=\"Found!\"/><active-items><riddles><q1 guessed=\"G1\" "
        "not-guessed=\"N1\"/>"
        "<q2 guessed=\"G2\" not-guessed=\"N2\"/></riddles></active-items>");
    auto map = gui::create_campaign_screen(f.context);
    auto* items = open_active_items(f, map);
    ASSERT_TRUE(items);
    EXPECT_EQ(items->riddle_items(), (std::vector<std::string>{"r1", "r2"}));  // by item id
    EXPECT_EQ(items->items_on_sale(), (std::vector<std::string>{"r2", "d", "r1"}));
    EXPECT_FALSE(items->expedition_enabled());
    EXPECT_EQ(items->riddle_texts(), (std::vector<std::wstring>{L"N1", L"N2"}));
    items->buy_item("r1");
    f.step();  // the riddle switches in the frame after the purchase
    EXPECT_EQ(items->riddle_texts(), (std::vector<std::wstring>{L"G1", L"N2"}));
    items->buy_item("d");
    EXPECT_FALSE(items->expedition_enabled());
    items->buy_item("r2");
    EXPECT_TRUE(items->expedition_enabled());
    f.step();
    EXPECT_EQ(items->items_on_sale(), std::vector<std::string>{});
    EXPECT_EQ(items->icon_items(), (std::vector<std::string>{"r1", "r2"}));  // purchase order
    EXPECT_EQ(f.campaign.player().money(), 1000 - 60 - 40 - 100);

    items->click_expedition();
    f.step();
    auto* confirm = f.top_as<gui::ConfirmExpeditionScreen>();
    ASSERT_TRUE(confirm);
    EXPECT_TRUE(confirm->can_start());
    confirm->click_yes();
    f.step();
    auto* expedition = f.top_as<gui::ExpeditionScreen>();
    ASSERT_TRUE(expedition);
    EXPECT_EQ(f.campaign.player().money(), 800 - 250);
    EXPECT_EQ(f.campaign.player().day(), 2);

    expedition->game().finish(true);
    f.step();
    EXPECT_TRUE(expedition->is_paused());
    EXPECT_NE(f.top().get(), expedition);               // the result dialog
    f.top_as<ostra::lark::BasicScreen>()->on_escape();  // acts as OK
    f.step();
    // Opened from the map: the expedition and the active items closed, the map rebuilt.
    EXPECT_EQ(f.top().get(), map.get());
    EXPECT_EQ(f.campaign.player().levelset(), 1);
    EXPECT_EQ(f.campaign.saved()->levelset(), 1);
}

// The map offers an equipped expedition by itself whenever it shows. When that dialog cannot be
// made (a file of it missing), from the map's own offer or from the active items' expedition
// button, the error notice's OK closes the screen above the map: the map does not offer the
// dialog by itself again, which would bring the notice back at every OK, while the expedition's
// button still opens it.
TEST(CampaignFlow, AnExpeditionDialogThatFailedIsNotOfferedAgainByItself) {
    for (const bool from_active_items : {false, true}) {
        SCOPED_TRACE(from_active_items ? "from the active items" : "the map's own offer");
        screens_test::Flow f;
        f.skins.reset();  // before the next ones are loaded
        f.skins = std::make_unique<screens_test::Skins>(
            kPurchaseMessages, "", "<active-items><riddles><q1/><q2/></riddles></active-items>");
        f.confirm_expedition_fails = true;
        auto map = gui::create_campaign_screen(f.context);
        if (from_active_items) {
            auto* items = open_active_items(f, map);
            ASSERT_TRUE(items);
            items->buy_item("r1");
            items->buy_item("r2");
            ASSERT_TRUE(f.campaign.player().is_expedition_equipped("exp-0"));
            EXPECT_THROW(items->click_expedition(), std::runtime_error);
        } else {
            f.campaign.player().add_equipped_expedition("exp-0");  // the first levelset's
            f.screens.push(map);
            EXPECT_THROW(f.step(), std::runtime_error) << "the offer made by itself fails";
            // Or a shop's day over it, left for the map.
            f.screens.push(std::make_shared<screens_test::StandIn>(f.game_screens, "shop"));
            f.step();
        }
        f.screens.close_top();  // what the error notice's OK closes
        EXPECT_NO_THROW(f.step());
        EXPECT_EQ(f.top().get(), map.get());
        EXPECT_THROW(map->click_expedition(), std::runtime_error) << "the player asked for it";
        f.confirm_expedition_fails = false;
        map->click_expedition();
        f.step();
        EXPECT_TRUE(f.top_as<gui::ConfirmExpeditionScreen>());
    }
}

TEST(CampaignFlow, BreakMenuExitRollsBackWithoutFinishing) {
    screens_test::Flow f;
    int finished = 0;
    auto expedition = gui::create_expedition_screen(f.context);
    expedition->set_on_finish([&] { ++finished; });
    f.screens.push(expedition);
    f.step();
    f.campaign.player().change_money(500);  // won during the game
    expedition->on_escape();
    f.step();
    EXPECT_EQ(f.top_name(), "break");
    f.answer(1);  // continue
    f.step();
    EXPECT_FALSE(expedition->is_paused());

    // Losing the focus pauses only while the expedition is on top.
    f.app_active = false;
    f.step();
    EXPECT_EQ(f.top_name(), "pause");
    f.app_active = true;
    f.answer(0);
    f.screens.close_top();
    f.step();
    EXPECT_FALSE(expedition->is_paused());

    expedition->game().open_menu();
    f.step();
    f.answer(0);  // exit
    f.step();
    EXPECT_FALSE(f.screens.contains(expedition.get()));
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(f.campaign.session->profile()->in_transaction<core::CampaignPlayer>());
    EXPECT_EQ(f.campaign.player().money(), 750);
    EXPECT_EQ(f.campaign.player().day(), 2);
}

TEST(CampaignFlow, FinalGreetingOnceThenOnlyShops) {
    screens_test::Flow f;
    f.campaign.player().set_levelset(1);
    f.campaign.player().set_expedition_state("exp-1", core::LevelState::completed);
    auto map = gui::create_campaign_screen(f.context);
    f.screens.push(map);
    f.step();
    EXPECT_EQ(f.greetings, 1);
    EXPECT_TRUE(f.campaign.player().is_game_over());
    EXPECT_TRUE(f.campaign.saved()->is_game_over());
    EXPECT_EQ(f.top_name(), "root/game-over");
    f.answer(0);  // after its last page
    f.step();
    EXPECT_EQ(f.top().get(), map.get());
    EXPECT_FALSE(map->has_expedition_button());

    // A map opened after the campaign ended still draws the particles of shops for sale.
    f.screens.close_top();
    f.step();
    auto later = gui::create_campaign_screen(f.context);
    f.screens.push(later);
    f.step();
    EXPECT_EQ(f.greetings, 1);
    EXPECT_FALSE(later->has_expedition_button());
    EXPECT_EQ(later->running_effect_count(), 1u);
    EXPECT_TRUE(later->has_particle_overlay());
}

// Without their definition file the offers' effects are empty: they die at their first step and
// their system frees them. The map then rebuilds its offers when it shows again, and clears them
// when it closes, without touching a freed effect; the missing file is named in the log.
TEST(CampaignFlow, OffersWhoseParticleFileIsMissingComeAndGoSafely) {
    screens_test::Flow f;
    f.skins.reset();
    f.skins = std::make_unique<screens_test::Skins>(
        "<particles><shop-available-for-buy path=\"spark\" psi=\"particles/missing.psi\"/></particles>", "",
        "");
    ostra::lark::SkinImageSource source;
    source.image_by_path = [](const std::string&) {
        auto picture = boost::make_shared<Lark::MemoryImage>();
        picture->Create(4, 4);
        return boost::shared_ptr<Lark::Image>(picture);
    };
    ostra::lark::set_skin_image_source(source);
    test_support::TempFolder folder("varnwick-offers");
    test_support::CapturedLog log(folder.path("run.log"));
    {
        auto map = gui::create_campaign_screen(f.context);
        f.screens.push(map);
        f.step();
        f.step();
        EXPECT_EQ(map->running_effect_count(), 2u);
        map->click_shop("shop-1");
        f.step();
        ASSERT_NE(f.top().get(), map.get());
        f.screens.close_top();
        f.step();
        f.step();
        ASSERT_EQ(f.top().get(), map.get());
        EXPECT_EQ(map->running_effect_count(), 2u);
        f.screens.close_top();
        f.step();
    }
    EXPECT_NE(log.text().find("data/particles/missing.psi"), std::string::npos) << log.text();
    ostra::lark::set_skin_image_source({});
}

TEST(CampaignFlow, BonusesOfferedBoughtAndLocked) {
    screens_test::Flow f;
    f.skins.reset();
    f.skins = std::make_unique<screens_test::Skins>(
        "", "",
        "<bonus-descriptions><coffee_device-0>Coffee, level 1.</coffee_device-0>"
        "<coffee_device-1>Coffee, level 2.</coffee_device-1></bonus-descriptions>"
        "<confirm-upgrade-bonus><price>It costs %price% coins.</price></confirm-upgrade-bonus>"
        "<bonuses><locked>Locked until the shop earns %respect% stars.</locked></bonuses>");
    f.campaign.session->set_current_shop("shop-0");
    auto bonuses = gui::create_bonuses_screen(f.context);
    f.screens.push(bonuses);
    f.step();
    const int coffee = 2, carpet = 11;
    EXPECT_EQ(bonuses->button_kinds(), (std::vector<int>{coffee, carpet}));
    EXPECT_TRUE(bonuses->placeholder_kinds().empty());

    bonuses->click_upgrade(coffee);
    f.step();
    EXPECT_EQ(f.top_name(), "root/confirm-upgrade-bonus 3");
    // The confirmation names the upgrade and its price.
    EXPECT_EQ(f.top_as<screens_test::StandIn>()->text, L"Coffee, level 1.\nIt costs 100 coins.");
    bonuses->hover_upgrade(coffee, true);  // not the top screen: nothing changes
    f.answer(1);
    f.step();
    EXPECT_EQ(f.campaign.player().bonus_level("shop-0", coffee), 0);
    EXPECT_EQ(f.campaign.player().money(), 900);
    EXPECT_EQ(f.campaign.saved()->money(), 900);
    // Upgrade 1 needs 4.5 respect: a placeholder now.
    EXPECT_EQ(bonuses->button_kinds(), std::vector<int>{carpet});
    EXPECT_EQ(bonuses->placeholder_kinds(), std::vector<int>{coffee});
    // The locked upgrade's stars: what it needs, at most three.
    const gui::DummyBonusControl* locked = bonuses->placeholder(coffee);
    ASSERT_TRUE(locked);
    EXPECT_FLOAT_EQ(locked->stars().respect(), 3.0f);
    // Pointed at, it says what it locks and the respect that opens it.
    const auto tooltip = boost::dynamic_pointer_cast<ostra::lark::TextTooltip>(
        const_cast<gui::DummyBonusControl*>(locked)->get_tooltip());
    ASSERT_TRUE(tooltip);
    EXPECT_EQ(tooltip->text(), L"Coffee, level 2.\nLocked until the shop earns 4.5 stars.");
    EXPECT_EQ(bonuses->placeholder(carpet), nullptr);

    f.campaign.player().change_money(-900);
    bonuses->click_upgrade(carpet);
    f.step();
    EXPECT_EQ(f.top_name(), "root/no-money-to-upgrade-bonus 1");
}

// A padlock names the respect that opens it as the stars show it: one star in the language's line
// for one, any other number in its line for many; a language without the line for one uses the
// other.
TEST(CampaignFlow, APadlockCountsTheStarsItNeeds) {
    const std::string many = "<locked>Locked until %respect% stars.</locked>";
    const std::string one = "<locked-one>Locked until %respect% star.</locked-one>";
    const struct {
        const char* respect;
        std::string lines;
        const wchar_t* tooltip;
    } cases[] = {
        {"1", many + one, L"Carpet.\nLocked until 1 star."},
        {"1.04", many + one, L"Carpet.\nLocked until 1 star."},
        {"0.5", many + one, L"Carpet.\nLocked until 0.5 stars."},
        {"1.5", many + one, L"Carpet.\nLocked until 1.5 stars."},
        {"2", many + one, L"Carpet.\nLocked until 2 stars."},
        {"1", many, L"Carpet.\nLocked until 1 stars."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.respect) + " " + c.lines);
        screens_test::Flow f;
        f.skins.reset();
        f.skins = std::make_unique<screens_test::Skins>(
            "", "",
            "<bonus-descriptions><carpet-0>Carpet.</carpet-0></bonus-descriptions><bonuses>" + c.lines +
                "</bonuses>");
        // The shop's settings as the session reads them: the free shelf, and the carpet needs the
        // case's respect.
        f.campaign.data.xml("shops/bonuses-settings-shop-0.xml",
                            std::string("<shop_items_quantity><upgrade-0 price=\"0\" max_shop_items=\"4\"/>"
                                        "</shop_items_quantity><carpet><upgrade-0 price=\"50\" respect=\"") +
                                c.respect + "\"/></carpet>");
        f.campaign.session = std::make_unique<core::SingleSession>(*f.campaign.store);
        f.campaign.session->set_profile(f.campaign.store->profile("Anna"));
        f.context.session = f.campaign.session.get();
        f.campaign.session->set_current_shop("shop-0");
        auto bonuses = gui::create_bonuses_screen(f.context);
        f.screens.push(bonuses);
        f.step();
        const int carpet = 11;
        const gui::DummyBonusControl* locked = bonuses->placeholder(carpet);
        ASSERT_TRUE(locked);
        const auto tooltip = boost::dynamic_pointer_cast<ostra::lark::TextTooltip>(
            const_cast<gui::DummyBonusControl*>(locked)->get_tooltip());
        ASSERT_TRUE(tooltip);
        EXPECT_EQ(tooltip->text(), c.tooltip);
        f.screens.close_top();
        f.step();
    }
}

// A padlock under the screen's top bar shows its tooltip beside it, level with its middle,
// wherever the pointer is on it: above the pointer the tooltip would cover the money over the
// padlock.
TEST(CampaignFlow, APadlocksTooltipShowsBesideIt) {
    screens_test::Flow f;
    f.skins.reset();
    f.skins = std::make_unique<screens_test::Skins>(
        "<bonuses><button-slots><coffee_device position=\"70;100\"/><carpet position=\"760;100\"/>"
        "</button-slots><slot dimensions=\"64;64\"/></bonuses>",
        "<bonuses position=\"0;0\" dimensions=\"800;600\"/>",
        "<bonus-descriptions><coffee_device-1>Coffee, level 2: a second cup for every customer who "
        "waits.</coffee_device-1></bonus-descriptions>"
        "<bonuses><locked>Locked until the shop's respect reaches %respect% stars.</locked></bonuses>");
    f.campaign.session->set_current_shop("shop-0");
    gui::buy_bonus_upgrade(*f.campaign.session, 2, 0);  // the coffee's upgrade 1 needs 4.5 stars
    auto bonuses = gui::create_bonuses_screen(f.context);
    f.screens.push(bonuses);
    f.step();
    gui::DummyBonusControl* padlock = const_cast<gui::DummyBonusControl*>(bonuses->placeholder(2));
    ASSERT_TRUE(padlock);
    ASSERT_EQ(padlock->get_absolute_position(), (ostra::lark::Point{38, 68}));
    const boost::shared_ptr<ostra::lark::Tooltip> tooltip = padlock->get_tooltip();
    ASSERT_TRUE(tooltip);
    const ostra::lark::Size size = tooltip->get_dimensions();
    for (const ostra::lark::Point pointer :
         {ostra::lark::Point{40, 70}, ostra::lark::Point{70, 100}, ostra::lark::Point{100, 130}}) {
        f.screens.show_tooltip(tooltip, pointer.x, pointer.y);
        EXPECT_EQ(tooltip->get_position(), (ostra::lark::Point{38 + 64 + 6, 68 + (64 - size.height) / 2}))
            << pointer.x << " " << pointer.y;
    }
    f.screens.close_top();
    f.step();
}

// A bought upgrade's picture looks like an offer's button: pointed at, it says what it is. And the
// description shown while an offer's button is pointed at goes when the buttons are rebuilt after
// a purchase, although the button's pointer never left it while the confirmation was on top.
TEST(CampaignFlow, ABoughtUpgradesPictureSaysWhatItIsAndAPurchaseTakesItsDescriptionAway) {
    screens_test::Flow f;
    f.skins.reset();
    f.skins = std::make_unique<screens_test::Skins>(
        "<bonuses><bonus-images><coffee_device path=\"coffee-%upgrade-number%\"><shop-0 "
        "position=\"300;400\"/>"
        "</coffee_device></bonus-images></bonuses>",
        "",
        "<bonus-descriptions><coffee_device-0>Coffee, level 1.</coffee_device-0>"
        "<coffee_device-1>Coffee, level 2.</coffee_device-1></bonus-descriptions>"
        "<bonuses><owned>Your shop has it.</owned></bonuses>");
    ostra::lark::SkinImageSource source;
    source.image_by_path = [](const std::string&) {
        auto picture = boost::make_shared<Lark::MemoryImage>();
        picture->Create(64, 64);
        return boost::shared_ptr<Lark::Image>(picture);
    };
    ostra::lark::set_skin_image_source(source);
    f.campaign.session->set_current_shop("shop-0");
    auto bonuses = gui::create_bonuses_screen(f.context);
    f.screens.push(bonuses);
    f.step();
    const int coffee = 2;
    EXPECT_EQ(bonuses->owned_upgrade(coffee), nullptr) << "nothing bought yet";

    bonuses->hover_upgrade(coffee, true);
    EXPECT_EQ(bonuses->shown_description(), L"Coffee, level 1.");
    bonuses->click_upgrade(coffee);
    f.step();
    f.answer(1);
    f.step();
    ASSERT_EQ(f.campaign.player().bonus_level("shop-0", coffee), 0);
    EXPECT_EQ(bonuses->shown_description(), L"") << "the button it described is gone";

    // The bought coffee machine's 64 x 64 picture, centred on (300, 400), names it.
    const ostra::lark::Control* owned = bonuses->owned_upgrade(coffee);
    ASSERT_TRUE(owned);
    EXPECT_EQ(owned->get_position(), (ostra::lark::Point{268, 368}));
    EXPECT_EQ(owned->get_dimensions(), (ostra::lark::Size{64, 64}));
    const auto tooltip = boost::dynamic_pointer_cast<ostra::lark::TextTooltip>(
        const_cast<ostra::lark::Control*>(owned)->get_tooltip());
    ASSERT_TRUE(tooltip);
    EXPECT_EQ(tooltip->text(), L"Coffee, level 1.\nYour shop has it.");
    // It stands beside the picture, which stays in sight.
    f.screens.show_tooltip(tooltip, 300, 400);
    EXPECT_EQ(tooltip->get_position(),
              (ostra::lark::Point{268 + 64 + 6, 368 + (64 - tooltip->get_dimensions().height) / 2}));
    f.screens.close_top();
    f.step();
    ostra::lark::set_skin_image_source({});
}

// The map with the game's tutorial viewer installed, clicked through the widget manager as the
// player does. The menu button sits at (40, 562), shop-0's button at (300, 200); hints, when the
// language has them, come with a next or close button at (100, 40) of their balloon.
struct MapWithTutorial {
    // `area` is added to every hint's look (an input area, say).
    explicit MapWithTutorial(const std::string& hints, const std::string& common = "",
                             const std::string& area = "") {
        f.skins.reset();
        f.skins = std::make_unique<screens_test::Skins>(
            common,
            "<tutorial><balloon "
            "tail_offset=\"10\"/><balloon-content><next/><close/></balloon-content>"
            "<actions>" +
                hint_look("campaign-activated", area) + hint_look("campaign-first-shop", area) +
                "</actions></tutorial>",
            "<tutorial><actions>" + hints + "</actions></tutorial>");
        // The buttons' places and sizes are stored properties, as the property files give them.
        struct Look {
            const char* path;
            ostra::lark::Point position;
            ostra::lark::Size size;
        };
        const Look looks[] = {{"root/campaign/menu", {40, 562}, {40, 30}},
                              {"root/campaign/shop-buttons/shop-0", {300, 200}, {50, 50}},
                              {"root/tutorial/balloon-content/next", {0, 0}, {20, 10}},
                              {"root/tutorial/balloon-content/close", {0, 0}, {20, 10}}};
        for (const Look& look : looks) {
            ostra::lark::LarkPropertyHolder holder(look.path, ostra::lark::kLangPropertyManagerId);
            holder.add_point_property("position", look.position);
            holder.add_dimensions_property("dimensions", look.size);
        }
        f.install_tutorial_viewer = [this] {
            gui::TutorialHost host;
            host.screens = &f.screens;
            host.modal_push = [this](const std::shared_ptr<ostra::screens::Screen>& s) {
                f.screens.push_modal(s);
            };
            host.session = f.campaign.session.get();
            host.step_time_ms = [] { return std::uint64_t{32}; };
            host.play_sound = [](const std::string&) {};
            auto view = std::make_shared<gui::TutorialViewerController>(host);
            view->screen()->root().control().set_dimensions({800, 600});
            f.campaign.session->set_tutorial_view(view);
        };
        map = gui::create_campaign_screen(f.context);
        map->control().set_dimensions({800, 600});
        f.screens.push(map);
        f.step();  // shown: the map posts its actions
        frame();
    }
    static std::string hint_look(const std::string& name, const std::string& area) {
        return "<" + name +
               "><balloon position=\"400;300\"><content dimensions=\"150;60\"/></balloon>"
               "<description position=\"0;0\"><font id=\"plain\"/></description>"
               "<close-button position=\"100;40\"/>" +
               area + "</" + name + ">";
    }
    // One frame of the program: the session hands new hints to its view, then the screens run.
    void frame() {
        f.campaign.session->update(32);
        f.step();
        f.step();
    }
    void click(ostra::lark::Point at) {
        f.manager.MouseMove(at.x, at.y);
        f.manager.MouseDown(at.x, at.y, 1);
        f.manager.MouseUp(at.x, at.y, 1);
        frame();
    }
    gui::TutorialViewerController& view() const {
        return dynamic_cast<gui::TutorialViewerController&>(*f.campaign.session->tutorial_view());
    }
    // The hint on show, "" when the tutorial screen is not on top.
    std::wstring hint() const {
        const auto& screen = view().screen();
        return f.top() == screen && screen->balloon_content() ? screen->balloon_content()->text() : L"";
    }
    void click_balloon_button() {
        const ostra::lark::ImagePushButton* button = view().screen()->balloon_content()->button();
        ASSERT_TRUE(button);
        const ostra::lark::Point at = button->get_absolute_position();
        click({at.x + 5, at.y + 5});
    }

    screens_test::Flow f;
    std::shared_ptr<gui::CampaignScreen> map;
};

TEST(CampaignFlow, TheMapWithItsTutorialViewerTakesItsClicks) {
    // The language has no hint for the map's actions: nothing covers the map.
    MapWithTutorial m("");
    ASSERT_TRUE(m.f.campaign.session->tutorial_view());
    EXPECT_EQ(m.f.top().get(), m.map.get());
    m.click({310, 210});
    ASSERT_TRUE(m.f.top_as<gui::ShopScreen>()) << "the shop button opens the shop";
    EXPECT_EQ(m.f.campaign.session->current_shop(), "shop-0");
    m.f.screens.close_top();
    m.frame();
    ASSERT_EQ(m.f.top().get(), m.map.get());
    m.click({50, 570});
    EXPECT_FALSE(m.f.screens.contains(m.map.get())) << "the menu button leaves the map";
}

TEST(CampaignFlow, TheMapsHintsShowOneAtATimeThenTheMapTakesItsClicksAgain) {
    MapWithTutorial m("<campaign-activated label=\"Your map\"/><campaign-first-shop label=\"Your shop\"/>");
    EXPECT_EQ(m.hint(), L"Your map");
    // While a hint shows, the map below takes no click.
    m.click({50, 570});
    EXPECT_EQ(m.hint(), L"Your map");
    m.click({310, 210});
    EXPECT_EQ(m.hint(), L"Your map");
    EXPECT_TRUE(m.f.screens.contains(m.map.get()));
    m.click_balloon_button();  // next
    EXPECT_EQ(m.hint(), L"Your shop");
    m.click_balloon_button();  // close
    EXPECT_EQ(m.hint(), L"");
    ASSERT_EQ(m.f.top().get(), m.map.get());
    // Seen hints do not come back on the next show of the map.
    m.click({310, 210});
    ASSERT_TRUE(m.f.top_as<gui::ShopScreen>());
    m.f.screens.close_top();
    m.frame();
    EXPECT_EQ(m.f.top().get(), m.map.get());
    m.click({50, 570});
    EXPECT_FALSE(m.f.screens.contains(m.map.get()));
}

// A hint whose input area is the whole map: a click there reaches the map (its shop button opens
// the shop on the click's release) and closes the hint, but only once the hint has shown for a
// second; an earlier click, planned before the hint came up, acts and leaves the hint to be read.
// The clicks are quick ones: press and release between two frames.
TEST(CampaignFlow, AClickThroughAMapHintActsAndClosesItOnlyAfterItsFirstSecond) {
    struct Case {
        int frames;  // frames of 64 ms (two steps of 32 ms) after the one that brought the hint
        bool hint_closed;
    };
    for (const Case c : {Case{2, false}, Case{18, true}}) {
        SCOPED_TRACE(testing::Message() << "about " << 0.064 * (c.frames + 1) << " s");
        MapWithTutorial m("<campaign-activated label=\"Your map\"/>", "",
                          "<input-box position=\"0;0\" dimensions=\"800;600\"/>");
        const std::shared_ptr<gui::TutorialViewerScreen> tutorial = m.view().screen();
        ASSERT_EQ(m.hint(), L"Your map");
        for (int i = 0; i < c.frames; ++i)
            m.frame();
        m.click({310, 210});
        EXPECT_TRUE(m.f.top_as<gui::ShopScreen>()) << "the click reached the shop button below";
        EXPECT_EQ(m.f.screens.contains(tutorial.get()), !c.hint_closed);
        EXPECT_EQ(tutorial->balloon_content()->text(), L"Your map");
        // Back on the map, a hint left by an early click is still there, and a click of its own
        // closes it once it has shown for a second again.
        m.f.screens.close_top();
        m.frame();
        if (!c.hint_closed) {
            EXPECT_EQ(m.hint(), L"Your map");
            m.click({600, 450});
            EXPECT_EQ(m.hint(), L"Your map");
            for (int i = 0; i < 18; ++i)
                m.frame();
            m.click({600, 450});
        }
        EXPECT_FALSE(m.f.screens.contains(tutorial.get()));
        EXPECT_EQ(m.f.top().get(), m.map.get());
    }
}

// The map's lanterns are drawn by the map itself. A frame of theirs that nobody marked would
// show only with the next change somebody else marked: every step whose whole picture differs
// from the one before is marked dirty, and a step that changes nothing says when the next frame
// comes, so that a loop with nothing to draw sleeps no longer than that.
TEST(CampaignFlow, TheMapsLanternsMarkEveryFrameTheyShowAndAnnounceTheNext) {
    // A lantern of four frames in four greys, eight frames a second (125 ms each).
    ostra::lark::set_skin_image_source({[](const std::string& path) -> boost::shared_ptr<Lark::Image> {
                                            if (path.find("lantern") == std::string::npos)
                                                return {};
                                            auto strip = boost::make_shared<Lark::MemoryImage>();
                                            strip->Create(8, 32);
                                            for (int row = 0; row < 4; ++row)
                                                strip->FillRect(
                                                    Lark::Rect(0, row * 8, 8, 8),
                                                    Lark::Color(60 * row, 60 * row, 60 * row, 255), 0);
                                            return strip;
                                        },
                                        {}});
    struct Announcements : Lark::WidgetHost {
        void UpdateWithin(int milliseconds) override { asked.push_back(milliseconds); }
        std::vector<int> asked;
    } host;
    Lark::SetWidgetHost(&host);
    // Steps of 32 ms, so that the map's cross-fade from the screen before runs out.
    struct Steps : ostra::lark::ScreenSystemHost {
        int cursor() const override { return 0; }
        void set_cursor(int) override {}
        bool is_windowed() const override { return true; }
        void switch_screen_mode(bool, bool) override {}
        void set_custom_cursors(bool) override {}
        std::uint64_t step_time_ms() const override { return 32; }
    } steps;
    ostra::lark::set_screen_system_host(&steps);
    {
        MapWithTutorial m("",
                          "<campaign><animation-spots n_spots=\"1\"><spot-0 fps=\"8\" loop=\"true\" "
                          "n_rows=\"4\" path=\"images/lantern\" position=\"100; 100\"/>"
                          "</animation-spots></campaign>");
        Lark::MemoryImage screen;
        screen.Create(800, 600);
        m.f.manager.mImage = &screen;
        // The whole picture, whatever was marked; drawing clears the marks.
        const auto render = [&] {
            m.f.manager.DrawScreen();
            const std::uint32_t* bits = screen.GetBits();
            return std::vector<std::uint32_t>(bits, bits + 800 * 600);
        };
        // The map's cross-fade from the screen before marks every step until it is done.
        for (int step = 0; step < 200 && !m.map->fade_done(); ++step) {
            m.frame();
            render();
        }
        ASSERT_TRUE(m.map->fade_done());
        std::vector<std::uint32_t> last = render();
        int changes = 0;
        for (int step = 0; step < 40; ++step) {
            host.asked.clear();
            m.frame();
            const bool marked = m.f.manager.IsDirty();
            std::vector<std::uint32_t> now = render();
            if (now != last) {
                ++changes;
                EXPECT_TRUE(marked) << "step " << step << ": the picture changed unmarked";
            } else {
                ASSERT_FALSE(host.asked.empty()) << "step " << step << ": no next frame announced";
                EXPECT_LE(*std::min_element(host.asked.begin(), host.asked.end()), 125) << "step " << step;
            }
            last = std::move(now);
        }
        EXPECT_GE(changes, 10) << "the lantern plays";
    }
    ostra::lark::set_screen_system_host(nullptr);
    Lark::SetWidgetHost(nullptr);
    ostra::lark::set_skin_image_source({});
}
