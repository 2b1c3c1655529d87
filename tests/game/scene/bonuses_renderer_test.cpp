// The bought devices of the current shop, on a session with a player logged in: pictures by
// upgrade and shop, the plain entry as fallback, one picture per drawing level.
#include "game/scene/bonuses_renderer.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "game/core/bonuses_settings.h"
#include "game/core/campaign_player.h"
#include "game/core/profile.h"
#include "game/core/session.h"
#include "game/logic/bonus.h"
#include "tests/game/core/session_fixture.h"
#include "tests/game/scene/scene_fixture.h"

namespace {

using namespace ostra::varnwick;
using gui::BonusesRenderer;

struct BonusesTest : scene_test::SceneFixture {
    // Held by pointer so that the session is built in SetUp, after the base fixture's own set-up;
    // a plain member would be built before it.
    std::unique_ptr<varnwick_test::LoggedInSession> level;

    void SetUp() override {
        SceneFixture::SetUp();
        level = std::make_unique<varnwick_test::LoggedInSession>();
        // File names as they read once the skin's placeholders are filled in: "coffee_1_shop-0" is
        // upgrade 1 in shop-0. Each picture is 20 by 10 pixels.
        for (const char* name : {"coffee_1_shop-0", "journal", "carpet", "makeup_4294967295", "wall"})
            images[std::string("data/") + name + ".png"] = scene_test::solid(20, 10, 0xFFFFFFFF);
        // The coffee device is split over two entries: the plain one gives the level, the
        // "-ingame" one the path and position. The journal and the carpet share level 2 on
        // purpose, to make them compete for it.
        load_skins(
            "<bonuses><bonus-images>"
            "<coffee_device level=\"1\"/>"
            "<coffee_device-ingame path=\"coffee_%upgrade-number%_%shop-id%.png\">"
            "<shop-0 position=\"100;100\"/></coffee_device-ingame>"
            "<journal_table level=\"2\" path=\"journal.png\"><shop-0 position=\"50;40\"/></journal_table>"
            "<carpet level=\"2\" path=\"carpet.png\"><shop-0 position=\"60;40\"/></carpet>"
            "<makeup_set level=\"0\" path=\"makeup_%upgrade-number%.png\"><shop-0 position=\"10;10\"/>"
            "</makeup_set>"
            "<wallpaper level=\"5\" path=\"wall.png\"><shop-0 position=\"0;0\"/></wallpaper>"
            "</bonus-images></bonuses>");
    }
};

TEST_F(BonusesTest, PicturesByUpgradeAndLevelForTheVisibleKinds) {
    core::Session& session = level->session();
    ASSERT_EQ(session.current_shop(), "shop-0");
    // The purchase supplies the upgrade number 1 for the coffee picture's name.
    session.profile()->get_property<core::CampaignPlayer>()->buy_bonus(
        "shop-0", core::BonusSettings(logic::bonus::kCoffeeDevice, 1));
    // The wallpaper is left out although it has a skin entry and a picture, so its absence below
    // is due to the visibility function.
    const std::set<int> visible = {logic::bonus::kCoffeeDevice, logic::bonus::kJournalTable,
                                   logic::bonus::kMakeupSet, logic::bonus::kCarpet};
    BonusesRenderer r(session, [&](int kind) { return visible.count(kind) != 0; });
    EXPECT_EQ(r.layer(), 10);
    const auto entries = r.entries();
    // By level: makeup (0, no upgrade: number -1 as unsigned), coffee (1, its "-ingame" picture
    // of upgrade 1 in shop-0), then carpet, which took the journal's level 2; no wallpaper.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].kind, logic::bonus::kMakeupSet);
    // The skin's position is the picture's centre: 10 - 20 / 2 = 0 and 10 - 10 / 2 = 5.
    EXPECT_EQ(entries[0].position.x, 0);
    EXPECT_EQ(entries[0].position.y, 5);
    EXPECT_EQ(entries[1].kind, logic::bonus::kCoffeeDevice);
    EXPECT_EQ(entries[1].position.x, 90);
    EXPECT_EQ(entries[1].position.y, 95);
    EXPECT_EQ(entries[2].kind, logic::bonus::kCarpet);
    // 60 - 10 = 50, the carpet's place; the journal's would be 40.
    EXPECT_EQ(entries[2].position.x, 50);
}

TEST_F(BonusesTest, WithoutAVisibilityFunctionItRefusesToBuild) {
    try {
        BonusesRenderer r(level->session(), nullptr);
        // Without this line a constructor that does not throw would let the test pass.
        ADD_FAILURE() << "built";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "BonusRenderer cannot detect bonus visibility");
    }
}

}  // namespace
