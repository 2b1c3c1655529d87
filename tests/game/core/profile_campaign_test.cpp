// The campaign player's rules, opening conditions and the tutorial player's lookups.
#include <gtest/gtest.h>

#include <limits>

#include "base/foundation/factory.h"
#include "base/properties/attribute_map.h"
#include "game/core/bonuses_settings.h"
#include "game/core/campaign_player.h"
#include "game/core/opening_condition.h"
#include "game/core/tutorial_player.h"
#include "tests/game/core/data_fixture.h"

namespace core = ostra::varnwick::core;
using core::CampaignPlayer;
using Ids = std::vector<std::string>;
using varnwick_test::failure_of;

namespace {

// An upgrade read from a one-line bonus-settings file.
core::BonusSettings upgrade(int kind, unsigned level, const std::string& attributes) {
    // The attributes go into the tag as raw text, so the caller escapes the quotes. The price is
    // appended here, so the caller must not pass one too: XML forbids an attribute twice in one
    // tag.
    varnwick_test::DataFolder folder;
    const std::string file = folder.xml("b.xml", "<x " + attributes + " price=\"1\"/>");
    ostra::lark::xml::AttributeMap map;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // function has to return one.
    EXPECT_TRUE(map.load(file.c_str()));
    core::BonusSettings settings(kind, level);
    EXPECT_TRUE(settings.read(map, "x"));
    return settings;
}

}  // namespace

TEST(CampaignPlayer, MoneyAndRespectClamp) {
    struct Case {
        std::int32_t money, delta, expected;
    };
    // A new player starts at 0, so the first change sets the money and the second one is under
    // test. 300 - 500 stops at 0 instead of -200, and the largest int32 plus 1 stays put instead
    // of overflowing.
    for (const Case& c :
         {Case{300, -500, 0}, Case{300, 0, 300}, Case{0, 25, 25},
          Case{std::numeric_limits<std::int32_t>::max(), 1, std::numeric_limits<std::int32_t>::max()}}) {
        CampaignPlayer player;
        player.change_money(c.money);
        player.change_money(c.delta);
        EXPECT_EQ(player.money(), c.expected);
    }
    CampaignPlayer player;
    // 6.5 + 1.0 would be 7.5, so this shows the upper limit of 7.
    player.add_respect(6.5f);
    player.add_respect(1.0f);
    EXPECT_FLOAT_EQ(player.respect(), 7.0f);
    CampaignPlayer floored;
    // The bonus's inc_respect also becomes a floor: taking 5 away afterwards stops at 3, not at 0.
    floored.buy_bonus("s", upgrade(11, 0, "inc_respect=\"3\""));
    EXPECT_FLOAT_EQ(floored.respect_floor(), 3.0f);
    floored.add_respect(-5.0f);
    EXPECT_FLOAT_EQ(floored.respect(), 3.0f);
}

TEST(CampaignPlayer, BonusesPerShop) {
    CampaignPlayer player;
    // -1 stands for "not bought", since 0 is a real level. A shop without bonuses has a neutral
    // factor of 1.
    EXPECT_EQ(player.bonus_level("s", 2), -1);
    EXPECT_FLOAT_EQ(player.bonus_effects("s").speed_k(), 1.0f);
    player.buy_bonus("s", upgrade(2, 1, "speed_k=\"1.5\" inc_respect=\"0.5\""));
    EXPECT_EQ(player.bonus_level("s", 2), 1);
    EXPECT_FLOAT_EQ(player.bonus_effects("s").speed_k(), 1.5f);
    EXPECT_FLOAT_EQ(player.bonus_effects("t").speed_k(), 1.0f);  // other shops untouched
    // A level at or below the bought one changes nothing.
    player.buy_bonus("s", upgrade(2, 0, "speed_k=\"2\" inc_respect=\"1\""));
    // Level 0 is below the bought level 1 and this one equals it. Neither the factor 2 nor the
    // extra respect of 1 may come through, so 1.5 and 0.5 stay.
    player.buy_bonus("s", upgrade(2, 1, "speed_k=\"2\" inc_respect=\"1\""));
    EXPECT_FLOAT_EQ(player.bonus_effects("s").speed_k(), 1.5f);
    EXPECT_FLOAT_EQ(player.respect(), 0.5f);
    // The offered level is kept for a shop and a kind together, so kind 3 in the same shop still
    // answers -1.
    player.set_offered_bonus_level("s", 2, 3);
    EXPECT_EQ(player.offered_bonus_level("s", 2), 3);
    EXPECT_EQ(player.offered_bonus_level("s", 3), -1);
}

TEST(CampaignPlayer, ItemsAndPacks) {
    CampaignPlayer player;
    // The numbers follow the place in the list modulo the last argument: "b" at place 1 gets 1,
    // "d" at place 4 gets 0, and both places of "a", 0 and 2, give 0.
    player.set_items_available_for_buy("s", {"a", "b", "a", "c", "d"}, 2);
    EXPECT_EQ(player.item_number("b"), 1);
    EXPECT_EQ(player.item_number("d"), 0);
    EXPECT_EQ(player.item_number("a"), 0);  // the later copy overwrites
    // The move takes "a" out of the buy list completely, although it was passed in twice.
    player.set_item_available_for_game("s", "a");
    EXPECT_EQ(player.items_available_for_buy("s"), (Ids{"b", "c", "d"}));
    EXPECT_EQ(player.items_available_for_game("s"), Ids{"a"});
    // Offering "a" again while it is already available for game sets up the "already available"
    // error below. The new list replaces the old one, so "b", "c" and "d" are gone from it.
    player.set_items_available_for_buy("s", {"a", "e"}, 2);
    const struct {
        std::function<void()> call;
        std::string error;
    } errors[] = {
        {[&] { player.set_item_available_for_game("x", "a"); },
         "Attempt to change item's state in unknown shop"},
        {[&] { player.set_item_available_for_game("s", "z"); }, "Item is not available for buy"},
        {[&] { player.set_item_available_for_game("s", "a"); }, "Item already available for game"},
        {[&] { player.item_number("zz"); }, "Attempt to take non-existent item's number"},
        {[&] { player.get_shop_state("s"); }, "Attempt to get non-existent shop state"},
        {[&] { player.set_pack_available_for_game("p"); },
         "Attempt to set invalid pack to available for game"},
    };
    for (const auto& e : errors)
        EXPECT_EQ(failure_of(e.call), e.error);
    // The refused move of "a" must not have taken it off the buy list.
    EXPECT_EQ(player.items_available_for_buy("s"), (Ids{"a", "e"}));
    EXPECT_TRUE(player.packs_available_for_game().empty());  // checked before anything changed

    player.add_pack_available_for_buy("p");
    player.add_pack_available_for_buy("q");
    player.add_pack_available_for_buy("p");
    // Packs, unlike items, keep their duplicates. The list is p, q, p, and the move takes out only
    // the first "p", which leaves q, p.
    player.set_pack_available_for_game("p");
    EXPECT_EQ(player.packs_available_for_buy(), (Ids{"q", "p"}));
    const std::string gone[] = {"a", "e"};
    // Removal works on both lists: "a" was in each of them, "e" only in the buy list.
    player.remove_items(gone, 2);
    EXPECT_TRUE(player.items_available_for_buy("s").empty());
    EXPECT_TRUE(player.items_available_for_game("s").empty());

    // The mark for "no position" is the smallest positive normal float, not zero and not the most
    // negative value.
    EXPECT_EQ(player.item_position("a").first, std::numeric_limits<float>::min());
    player.add_order_count("a");
    player.add_order_count("a");
    // The reset brings an ordered item from 2 down to 1, not to 0. Only an item that was not
    // ordered, such as "b", counts 0.
    player.reset_order_counts();
    EXPECT_EQ(player.order_count("a"), 1);
    EXPECT_EQ(player.order_count("b"), 0);
}

TEST(CampaignPlayer, ActiveItemsAndExpeditions) {
    CampaignPlayer player;
    player.add_active_item("e", "x");
    player.add_active_item("e", "y");
    EXPECT_EQ(failure_of([&] { player.add_active_item("e", "x"); }), "Attempt to add active items twice");
    std::string copied[4];
    EXPECT_EQ(player.copy_active_items("e", copied, 4), 2u);
    EXPECT_EQ(copied[1], "y");
    // The last argument is the room in the array: two items are active, but only one is copied and
    // counted.
    EXPECT_EQ(player.copy_active_items("e", copied, 1), 1u);
    // Asking about an unknown expedition is not an error; it gives 0 items and the unknown state.
    EXPECT_EQ(player.active_items_count("none"), 0u);
    EXPECT_EQ(player.expedition_state("e"), core::LevelState::unknown);
}

TEST(OpeningConditions, AndOrOverCompletedIds) {
    CampaignPlayer player;
    // Only "x" counts as completed. "y" has a state that is not completed and "z" has none, and
    // both must count as not passed.
    player.set_expedition_state("x", core::LevelState::completed);
    player.set_expedition_state("y", core::LevelState::s0);
    struct Case {
        bool is_and;
        Ids ids;
        bool passed;
    };
    // With no ids, "and" passes and "or" does not. Naming the same completed id twice does no
    // harm.
    const Case cases[] = {
        {true, {"x", "y"}, false}, {true, {"x", "x"}, true},   {true, {}, true},
        {false, {}, false},        {false, {"y", "z"}, false}, {false, {"z", "x"}, true},
    };
    for (const Case& c : cases) {
        const bool passed = c.is_and ? core::OpeningConditionLogicalAnd(c.ids).is_passed(player)
                                     : core::OpeningConditionLogicalOr(c.ids).is_passed(player);
        EXPECT_EQ(passed, c.passed);
    }
    ostra::AbstractFactory* factory = ostra::find_factory("and");
    ASSERT_TRUE(factory);
    // The test owns the object the factory creates. The static_cast checks nothing, so the key
    // "and" must stay registered for exactly this class.
    std::unique_ptr<core::OpeningConditionLogicalAnd> made(
        static_cast<core::OpeningConditionLogicalAnd*>(factory->create_obj()));
    EXPECT_EQ(made->count(), 0u);
}

TEST(TutorialPlayer, KeepsNamesOnce) {
    core::TutorialPlayer player;
    player.add("a");
    player.add("b");
    player.add("a");
    EXPECT_EQ(player.size(), 2u);
    EXPECT_TRUE(player.contains("b"));
    // Names are compared with their case.
    EXPECT_FALSE(player.contains("B"));
    // Two names are kept, so index 2 is the first one past the end.
    EXPECT_EQ(failure_of([&] { player.tutorial_action(2); }), "Attempt to take non-existent tutorial action");
}
