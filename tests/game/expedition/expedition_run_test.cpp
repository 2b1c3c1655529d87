// The expedition's bookkeeping: the price once per expedition, the day on every entry, the
// transaction committed with the rewards and saved, or rolled back.
#include <gtest/gtest.h>

#include "game/core/level_result.h"
#include "game/expedition/expedition_run.h"
#include "tests/game/campaign/screens_fixture.h"

namespace gui = ostra::varnwick::gui;
namespace core = ostra::varnwick::core;

TEST(ExpeditionRun, PriceOnceDayEveryTimeAndAFailureDropsTheGame) {
    screens_test::Campaign c;
    {
        gui::ExpeditionRun run(*c.session);
        EXPECT_TRUE(c.session->profile()->in_transaction<core::CampaignPlayer>());
        c.player().change_money(-100);  // spent during the game, in the working copy
        run.save_before_result();
        run.fail();
    }
    EXPECT_FALSE(c.session->profile()->in_transaction<core::CampaignPlayer>());
    EXPECT_EQ(c.player().money(), 750);
    EXPECT_EQ(c.player().day(), 2);
    EXPECT_TRUE(c.player().is_expedition_started("exp-0"));
    EXPECT_EQ(c.saved()->money(), 750);  // the save before the result: price and day

    {
        gui::ExpeditionRun again(*c.session);  // not charged again
        again.leave();
    }
    EXPECT_EQ(c.player().money(), 750);
    EXPECT_EQ(c.player().day(), 3);

    {
        gui::ExpeditionRun abandoned(*c.session);
        c.player().change_money(500);
    }  // a run nobody ended is rolled back
    EXPECT_FALSE(c.session->profile()->in_transaction<core::CampaignPlayer>());
    EXPECT_EQ(c.player().money(), 750);
}

TEST(ExpeditionRun, CompletionGrantsRewardsMovesOnAndIsSaved) {
    screens_test::Campaign c;
    c.player().set_shop_state("shop-1", core::ShopState::closed);
    {
        gui::ExpeditionRun run(*c.session);
        c.player().change_money(40);  // won in the game
        run.save_before_result();
        run.complete();
    }
    const auto check = [&](const core::CampaignPlayer& p) {
        EXPECT_EQ(p.expedition_state("exp-0"), core::LevelState::completed);
        EXPECT_EQ(p.get_shop_state("shop-1"), core::ShopState::for_sale);
        EXPECT_EQ(p.packs_available_for_buy().back(), "pack-1");
        EXPECT_EQ(p.levelset(), 1);
        EXPECT_EQ(p.level(), 1);
        EXPECT_EQ(p.money(), 790);
        EXPECT_EQ(p.day(), 2);
    };
    check(c.player());
    // A shop the player already owns is not put back on sale by the expedition that offers it.
    {
        screens_test::Campaign owner;
        owner.player().set_shop_state("shop-1", core::ShopState::opened);
        gui::ExpeditionRun run(*owner.session);
        run.complete();
        EXPECT_EQ(owner.player().get_shop_state("shop-1"), core::ShopState::opened);
    }
    // Saved after the commit: a crash now keeps the completed expedition.
    check(*c.saved());
    EXPECT_EQ(c.session->best_results_count(), 0u);

    // The last expedition records one best result instead of moving on.
    c.player().change_money(-690);  // 100 left, the price of exp-1
    {
        gui::ExpeditionRun run(*c.session);
        run.complete();
    }
    EXPECT_EQ(c.player().levelset(), 1);
    EXPECT_EQ(c.player().expedition_state("exp-1"), core::LevelState::completed);
    ASSERT_EQ(c.session->best_results_count(), 1u);
    EXPECT_EQ(c.session->best_result(0).name(), u"Anna");
    EXPECT_EQ(c.session->best_result(0).n_days(), 3u);
    EXPECT_EQ(c.session->best_result(0).money(), 0);

    // With the campaign over, completing only commits.
    c.player().set_game_over();
    c.player().set_expedition_state("exp-1", core::LevelState::s0);
    {
        gui::ExpeditionRun run(*c.session);
        run.complete();
    }
    EXPECT_EQ(c.player().expedition_state("exp-1"), core::LevelState::s0);
    EXPECT_EQ(c.session->best_results_count(), 1u);
    EXPECT_EQ(c.player().day(), 4);
}
