// The headless level run through the session, on the sample game data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "game/core/campaign_player.h"
#include "game/core/item_descriptor.h"
#include "game/core/session.h"
#include "game/logic/auto_player.h"
#include "game/logic/game.h"
#include "game/logic/items.h"
#include "tests/support/temp_folder.h"
#include "tools/varnwick-level/headless_level.h"

namespace ostra::varnwick::tools {
namespace {

const std::string kData = std::string(VARNWICK_SOURCE_DIR) + "/content/data";

// A day of the second level set: its waves bring one or two customers, so that seeds tell runs
// apart (the first days bring one customer at a time on a fixed schedule).
constexpr char kBusyDay[] = "level_040";

HeadlessLevelOptions options(unsigned seed, const std::string& level = kBusyDay) {
    HeadlessLevelOptions o;
    o.data = kData;
    o.shop = "shop-0";
    o.level = level;
    o.seed = seed;
    return o;
}

struct LevelRun {
    std::string log;
    std::vector<int> kinds;
    logic::AutoPlayerSummary summary;
    bool ended = false;
    std::string profiles_dir;
};

LevelRun play(const HeadlessLevelOptions& o) {
    LevelRun run;
    HeadlessLevel level(o);
    std::ostringstream out;
    level.player().set_listener([&](float time, const logic::GameAction& action) {
        out << time << ' ' << logic::game_action_name(action.kind) << '\n';
        run.kinds.push_back(action.kind);
    });
    run.ended = level.play();
    run.log = out.str();
    run.summary = level.player().summary();
    run.profiles_dir = level.profiles_dir();
    return run;
}

TEST(HeadlessLevel, OneSeedGivesOneRunAndAnotherSeedAnother) {
    const LevelRun first = play(options(1));
    const LevelRun again = play(options(1));
    EXPECT_EQ(again.log, first.log);
    EXPECT_EQ(again.summary.money, first.summary.money);
    EXPECT_EQ(again.summary.served, first.summary.served);
    EXPECT_NE(play(options(2)).log, first.log);
    // Each run had a scratch folder of its own, gone with the run.
    EXPECT_NE(again.profiles_dir, first.profiles_dir);
    EXPECT_FALSE(std::filesystem::exists(first.profiles_dir));

    // A named folder is kept, and a second run there still plays a fresh profile.
    const test_support::TempFolder temp("varnwick-level-test");
    HeadlessLevelOptions kept = options(1);
    kept.profiles_dir = temp.path("named");
    EXPECT_EQ(play(kept).log, first.log);
    EXPECT_TRUE(std::filesystem::exists(temp.path("named/saves/profiles.dat")));
    EXPECT_EQ(play(kept).log, first.log);
}

TEST(HeadlessLevel, PlaysToMissionOverWithAPlausibleSummary) {
    for (const char* id : {"level_001", "level_012"}) {
        SCOPED_TRACE(id);
        const LevelRun run = play(options(7, id));
        ASSERT_TRUE(run.ended);
        ASSERT_FALSE(run.kinds.empty());
        EXPECT_EQ(run.kinds.front(), logic::kActionGameStarted);
        EXPECT_EQ(run.kinds.back(), logic::kActionMissionOver);
        int appeared = 0, payments = 0, time_over = 0;
        for (int kind : run.kinds) {
            appeared += kind == logic::kActionCustomerAppeared;
            payments += kind == logic::kActionCustomerMakePayment;
            time_over += kind == logic::kActionMissionTimeOver;
        }
        EXPECT_EQ(time_over, 1);
        EXPECT_GT(run.summary.served, 0);
        EXPECT_EQ(run.summary.served + run.summary.not_served, appeared);
        EXPECT_GT(payments, 0);
        EXPECT_GT(run.summary.money, 0);
        EXPECT_EQ(run.summary.result, 1);
    }
}

TEST(HeadlessLevel, LevelIsSetUpFromTheSession) {
    HeadlessLevel level(options(3));
    core::Session& session = level.session();
    ASSERT_TRUE(session.is_logged_in());
    EXPECT_EQ(session.current_shop(), "shop-0");
    EXPECT_EQ(session.playing_level(), kBusyDay);
    EXPECT_EQ(session.game_packs(), std::vector<std::string>{"pack-0"});
    // The customer bonuses file was found: every kind and mood has its amount.
    EXPECT_EQ(session.customer_bonuses().size(), 80u);
    EXPECT_EQ(level.game().payment_table(), session.customer_bonuses());

    // The shelves hold exactly the profile's items for the game, at the session's prices (a
    // fresh profile has respect level 0 and no price upgrade).
    const auto campaign = session.profile()->get_property<core::CampaignPlayer>();
    const auto for_game = campaign->items_available_for_game("shop-0");
    ASSERT_EQ(for_game.size(), 7u);
    const auto shelves = level.game().all_items();
    ASSERT_EQ(shelves->size(), for_game.size());
    for (const std::string& id : for_game) {
        SCOPED_TRACE(id);
        const auto item = shelves->find(id);
        ASSERT_TRUE(item);
        const core::ItemDescriptor& descriptor = session.item_descriptor(id);
        EXPECT_EQ(item->purchase_price(), descriptor.price());
        EXPECT_EQ(item->sale_price(), descriptor.selling_price());
    }
    EXPECT_EQ(level.game().settings().waiting_times.size(), 16u);
    EXPECT_GT(level.game().settings().level_time, 0.0f);
}

TEST(HeadlessLevel, BadInputFailsNamingItAndLeavesNoScratchFolder) {
    struct Case {
        const char* name;
        HeadlessLevelOptions options;
        const char* message;
    };
    auto with = [](auto change) {
        HeadlessLevelOptions o = options(1);
        change(o);
        return o;
    };
    const Case cases[] = {
        {"unknown level", with([](auto& o) { o.level = "level_999"; }),
         "Attempt to take non-existent level descriptor"},
        {"shop outside the campaign", with([](auto& o) { o.shop = "shop-9"; }),
         "Attempt to take non-existent pack"},
        {"missing data folder", with([](auto& o) { o.data = kData + "/none"; }), "content/data/none"},
    };
    // Runs of other tests make and remove scratch folders at the same time, so these runs get
    // a temporary folder of their own to be counted in.
    const test_support::TempFolder temp("varnwick-bad-input");
    const char* saved = std::getenv("TMPDIR");
    const std::string saved_tmpdir = saved ? saved : "";
    ::setenv("TMPDIR", temp.path().c_str(), 1);
    auto scratch_folders = [&] {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
            n += entry.path().filename().string().rfind("varnwick-level-", 0) == 0;
        return n;
    };
    const int before = scratch_folders();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            HeadlessLevel level(c.options);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(scratch_folders(), before);
    if (saved)
        ::setenv("TMPDIR", saved_tmpdir.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace ostra::varnwick::tools
