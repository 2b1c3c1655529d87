// The campaign screens' exact rules: level ids, item values, the shop buttons of the map, item
// button sizes, sparkle spacing, the expedition's can-start table, the day's tutorial actions and
// the next bonus offer.
#include <gtest/gtest.h>

#include <cmath>

#include "game/campaign/campaign_rules.h"
#include "game/core/bonuses_settings.h"
#include "game/core/level_result.h"
#include "tests/support/temp_folder.h"

namespace core = ostra::varnwick::core;
namespace gui = ostra::varnwick::gui;

TEST(CampaignRules, LevelIdsItemValuesAndShopOffers) {
    EXPECT_EQ(gui::make_level_id(0, 1, 30), "level_001");
    EXPECT_EQ(gui::make_level_id(1, 1, 30), "level_031");
    EXPECT_EQ(gui::make_level_id(2, 15, 30), "level_075");
    EXPECT_EQ(gui::make_level_id(40, 1, 30), "level_1201");
    EXPECT_EQ(gui::make_level_id(2, 15), "level_075");  // the configured default

    // Products in double precision, rounded to float, then truncated.
    EXPECT_EQ(gui::compute_item_value(100, 1.0f, 1.0f, 1.0f), 100);
    EXPECT_EQ(gui::compute_item_value(100, 1.1f, 1.0f, 1.0f), 110);  // 110.0000023... as float is 110
    EXPECT_EQ(gui::compute_item_value(37, 0.95f, 1.5f, 1.1f), 57);   // 57.99...
    EXPECT_EQ(gui::compute_item_value(0, 2.0f, 2.0f, 2.0f), 0);

    EXPECT_EQ(gui::shop_offer(core::ShopState::opened), gui::ShopOffer::button);
    EXPECT_EQ(gui::shop_offer(core::ShopState::for_sale), gui::ShopOffer::button_with_effect);
    EXPECT_EQ(gui::shop_offer(core::ShopState::closed), gui::ShopOffer::none);
}

TEST(CampaignRules, ItemButtonsSparklesAndDays) {
    struct Case {
        int W, H, w, h;
        gui::ButtonSize expected;
    };
    const Case sizes[] = {
        {80, 60, 40, 30, {40, 30}},   // smaller keeps its size
        {80, 60, 80, 60, {80, 60}},   // exactly the box
        {80, 60, 160, 60, {80, 30}},  // twice as wide: halved both ways
        {80, 60, 40, 120, {20, 60}},  // twice as high
        {80, 60, 100, 90, {66, 60}},  // higher ratio wins
    };
    for (const Case& c : sizes)
        EXPECT_EQ(gui::fit_item_button(c.W, c.H, c.w, c.h), c.expected) << c.w << "x" << c.h;
    EXPECT_EQ(gui::centred_corner(100, 50, 41, 21), (gui::Corner{80, 40}));

    EXPECT_FLOAT_EQ(gui::sparkle_step(800.0f), 10.0f);
    EXPECT_FLOAT_EQ(gui::sparkle_step(159.0f), 2.0f);  // short outlines: every 2 pixels
    EXPECT_FLOAT_EQ(gui::sparkle_step(0.0f), 2.0f);

    using Actions = std::vector<std::string>;
    EXPECT_EQ(gui::day_tutorial_actions(2), (Actions{"first-day-complete", "first-day-complete-part2"}));
    EXPECT_EQ(gui::day_tutorial_actions(3), Actions{"second-day-complete"});
    EXPECT_EQ(gui::day_tutorial_actions(5), Actions{"fourth-day-complete"});
    EXPECT_TRUE(gui::day_tutorial_actions(1).empty());
    EXPECT_TRUE(gui::day_tutorial_actions(6).empty());
}

TEST(CampaignRules, ExpeditionCanStartTable) {
    struct Case {
        bool paid;
        int money, price;
        float respect, required;
        bool can_start;
        const char* text;
        const char* fallback;  // null: the text itself
    };
    // A trip not paid for that cannot start names what is short; language texts without those
    // texts give the one text of the four cases.
    constexpr char kRespectShort[] = "/not-bought/cannot-start/text/@label";
    const Case cases[] = {
        {true, 0, 500, 2.0f, 2.0f, true, "/bought/can-start/text/@label", nullptr},  // money plays no part
        {true, 0, 500, 1.5f, 2.0f, false, "/bought/cannot-start/text/@label", nullptr},
        {false, 500, 500, 2.0f, 2.0f, true, "/not-bought/can-start/text/@label", nullptr},
        {false, 500, 500, 1.0f, 2.0f, false, kRespectShort, nullptr},
        {false, 499, 500, 3.0f, 2.0f, false, "/not-bought/short-of-coins/text/@label", kRespectShort},
        {false, 499, 500, 2.0f, 2.0f, false, "/not-bought/short-of-coins/text/@label", kRespectShort},
        {false, 499, 500, 1.0f, 2.0f, false, "/not-bought/short-of-coins-and-respect/text/@label",
         kRespectShort},
    };
    for (const Case& c : cases) {
        const gui::ExpeditionStartChoice choice =
            gui::decide_expedition_start(c.paid, c.money, c.price, c.respect, c.required);
        EXPECT_EQ(choice.can_start, c.can_start) << c.paid << " " << c.money << " " << c.respect;
        EXPECT_STREQ(choice.text_path, c.text) << c.paid << " " << c.money << " " << c.respect;
        EXPECT_STREQ(choice.fallback_path, c.fallback ? c.fallback : c.text)
            << c.paid << " " << c.money << " " << c.respect;
    }
}

TEST(CampaignRules, NextBonusOfferFollowsRespectMoneyAndEarlierOffers) {
    test_support::TempFolder folder("varnwick-screens");
    folder.file("bonuses.xml",
                "<data><coffee_device><upgrade-0 price=\"100\" respect=\"1\"/>"
                "<upgrade-1 price=\"200\" respect=\"4.5\"/></coffee_device></data>");
    core::BonusesSettings settings;
    ASSERT_TRUE(settings.load(folder.path("bonuses.xml")));
    const int coffee = 2;
    using K = gui::BonusOffer::Kind;
    struct Case {
        int bought, offered;
        float respect;
        int money;
        K kind;
        int upgrade;
        bool affordable;
    };
    const Case cases[] = {
        {-1, -1, 1.0f, 100, K::button, 0, true},       // respect and money exactly enough
        {-1, -1, 0.5f, 99, K::placeholder, 0, false},  // respect short, money short
        {0, -1, 3.0f, 500, K::placeholder, 1, true},   // 4.5 needed
        {0, 1, 3.0f, 500, K::button, 1, true},         // offered once: stays offered
        {1, 1, 7.0f, 500, K::nothing, 0, false},       // fully upgraded
    };
    for (const Case& c : cases) {
        const gui::BonusOffer offer =
            gui::next_bonus_offer(settings, coffee, c.bought, c.offered, c.respect, c.money);
        EXPECT_EQ(offer.kind, c.kind) << c.bought << " " << c.offered << " " << c.respect;
        if (offer.kind == K::nothing)
            continue;
        EXPECT_EQ(offer.upgrade, c.upgrade);
        EXPECT_EQ(offer.affordable, c.affordable);
    }
    EXPECT_FLOAT_EQ(gui::placeholder_respect(4.5f), 3.0f);
    EXPECT_FLOAT_EQ(gui::placeholder_respect(2.5f), 2.5f);
    // A kind without settings offers nothing.
    EXPECT_EQ(gui::next_bonus_offer(settings, 3, -1, -1, 7.0f, 1000).kind, K::nothing);
}
