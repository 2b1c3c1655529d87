// The game program headless, for days at human speed: several games one after another in one
// process, as the benchmarks play their campaigns.
#include "tools/varnwick-level/screen_game.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "game/core/profile.h"
#include "game/core/profiles_store.h"
#include "game/core/session.h"

namespace ostra::varnwick::tools {
namespace {

const std::string kSampleContent = std::string(VARNWICK_SOURCE_DIR) + "/content";

// Each game starts with the new player in per-user folders of its own, which go with it: a game
// never finds the player of an earlier one, however many came before it.
TEST(ScreenGame, EachOfSeveralGamesInOneProcessStartsWithANewPlayerInItsOwnFolders) {
    std::set<std::string> profiles_files;
    for (int number = 1; number <= 3; ++number) {
        SCOPED_TRACE("game " + std::to_string(number));
        std::string profiles_file;
        {
            ScreenGameOptions options{kSampleContent};
            options.draw_every = 10;
            ScreenGame game(options);  // fails unless the new player's name was asked for
            ASSERT_TRUE(game.session().profile());
            EXPECT_EQ(game.session().profile()->name(), "Ann");
            profiles_file = game.session().profiles().path();
            EXPECT_TRUE(std::filesystem::exists(profiles_file));
        }
        EXPECT_TRUE(profiles_files.insert(profiles_file).second) << profiles_file << " was an earlier game's";
        EXPECT_FALSE(std::filesystem::exists(profiles_file)) << "left behind by its game";
    }
}

}  // namespace
}  // namespace ostra::varnwick::tools
