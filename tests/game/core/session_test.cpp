// The session: login with new-campaign defaults, shop stocking and pricing, lookups, the
// tutorial hand-over and the best results.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "base/foundation/io_stream.h"
#include "game/core/bonuses_settings.h"
#include "game/core/campaign_player.h"
#include "game/core/item_descriptor.h"
#include "game/core/missing_data_file.h"
#include "game/core/profiles_store.h"
#include "game/core/respects_settings.h"
#include "game/core/session.h"
#include "game/core/shop_descriptor.h"
#include "game/core/tutorial_player.h"
#include "platform/crt.h"
#include "tests/game/core/core_archive_bytes.h"
#include "tests/game/core/session_fixture.h"
#include "tests/support/captured_log.h"

namespace core = ostra::varnwick::core;
using core::CampaignPlayer;
using core::MissingDataFile;
using core::Profile;
using core::ProfilesStore;
using core::SingleSession;
using Ids = std::vector<std::string>;
using varnwick_test::failure_of;

namespace {

// Counts the calls and takes nothing from the queue itself, so when the queue empties in a test
// with this view, session.update() has done it.
struct CountingView : core::TutorialViewBase {
    int shown = 0;
    void show() override { ++shown; }
};

// Writes to the configuration of the whole process. The SessionData constructor empties that
// configuration, so call this after building the tree; a value set earlier would be lost.
void set_config(const char* key, const std::string& value) {
    ostra::lark::ConfigRegistry::application().set_string(key, value);
}

}  // namespace

// Follows one player from the first login through a dropped and a committed transaction to a
// reload from disk, comparing the written bytes at the end.
TEST(SessionLogin, NewProfileGetsDefaultsBuysCommitsAndReloadsEqual) {
    varnwick_test::SessionData data;
    // The defaults must be set before the first login, which is when a new profile receives them.
    // The lists mix commas and spaces on purpose, as both separate ids.
    set_config("default_profile_settings/@packs_available_for_game", "pack-0");
    set_config("default_profile_settings/@packs_available_for_buy", "pack-1, pack-2");
    set_config("default_profile_settings/@shops_opened", "shop-0");
    set_config("default_profile_settings/@shops_available_for_buy", "shop-1,shop-9 shop-0");
    set_config("default_profile_settings/@money", "500");
    const std::string file = data.path("user/saves/profiles.dat");
    std::string saved_player;
    {
        // The inner scope destroys the session and then the store, in reverse order of
        // declaration, before the file is opened again below.
        ProfilesStore store(file);
        SingleSession session(store);
        EXPECT_FALSE(session.is_logged_in());
        // Logging in nobody is allowed and leaves the last logged name empty.
        session.set_profile(nullptr);
        EXPECT_EQ(session.last_logged_profile_name(), "");

        store.add(std::make_shared<Profile>("Anna"));
        session.set_profile(store.profile("Anna"));
        EXPECT_EQ(session.last_logged_profile_name(), "Anna");
        // The profile is already on disk here, before the test has called save() itself.
        EXPECT_TRUE(std::filesystem::exists(file));

        // This pointer is kept for the whole scope. It shows the committed state, so the checks
        // below can tell what a transaction has really changed.
        const auto player = session.profile()->get_property<CampaignPlayer>();
        ASSERT_TRUE(player);
        EXPECT_TRUE(session.profile()->get_property<core::TutorialPlayer>());
        EXPECT_EQ(player->packs_available_for_game(), Ids{"pack-0"});
        EXPECT_EQ(player->packs_available_for_buy(), (Ids{"pack-1", "pack-2"}));
        EXPECT_EQ(player->get_shop_state("shop-0"), core::ShopState::opened);  // in both lists
        EXPECT_EQ(player->get_shop_state("shop-9"), core::ShopState::for_sale);
        EXPECT_EQ(player->money(), 500);

        // A rolled-back level leaves the committed state seen through the earlier pointer.
        session.profile()->open_transaction<CampaignPlayer>();
        // The change lands in the working copy, which falls to 400 while the committed player
        // stays at 500; the rollback then drops the copy.
        session.change_money(-100);
        session.profile()->rollback_transaction<CampaignPlayer>();
        EXPECT_EQ(player->money(), 500);

        session.set_current_shop("shop-0");
        session.profile()->open_transaction<CampaignPlayer>();
        const std::string item = player->items_available_for_buy("shop-0").front();
        // The property must be asked for again after the transaction opens: this pointer is the
        // working copy, while player still shows the committed state. Changes made through working
        // reach player only with the commit.
        auto working = session.profile()->get_property<CampaignPlayer>();
        working->set_item_available_for_game("shop-0", item);
        working->change_money(-session.item_descriptor(item).price());
        working->reset_sold_count(item);
        session.profile()->commit_transaction<CampaignPlayer>();
        // The shop has six prices from 10 to 15, so between 485 and 490 is left of the 500.
        EXPECT_EQ(player->money(), 500 - session.item_descriptor(item).price());
        EXPECT_EQ(player->items_available_for_game("shop-0").back(), item);
        store.save();
        // Comparing written bytes covers all that the player saves, without naming each field.
        saved_player = varnwick_test::written_bytes(*player);

        // Logging in again applies no defaults but empties the tutorial queue.
        session.tutorial_manager().shop_activated();
        EXPECT_EQ(session.tutorial_manager().pending_count(), 1u);
        session.set_profile(store.profile("Anna"));
        EXPECT_EQ(session.tutorial_manager().pending_count(), 0u);
        EXPECT_EQ(varnwick_test::written_bytes(*player), saved_player);
    }
    // A new store on the same path can know the player only from the file, so equal bytes prove
    // that both writing and reading keep the state.
    ProfilesStore reloaded(file);
    ASSERT_TRUE(reloaded.profile("Anna"));
    EXPECT_EQ(varnwick_test::written_bytes(*reloaded.profile("Anna")->get_property<CampaignPlayer>()),
              saved_player);
}

// Fixes the random generator's seed so that the stocking order, the price numbers and a later
// redraw can be checked against exact values.
TEST(SessionShop, FirstVisitStocksReproduciblyAndLaterVisitsOnlyPrice) {
    varnwick_test::SessionData data;
    ProfilesStore store(data.path("user/profiles.dat"));
    SingleSession session(store);
    store.add(std::make_shared<Profile>("Anna"));
    session.set_profile(store.profile("Anna"));
    const auto player = session.profile()->get_property<CampaignPlayer>();

    // Seed 1 draws 41, 18467, 6334, 26500, 19169, 15724, 11478, 29358: the shuffle of a..i
    // swaps (3,2), (4,0), (6,2), (7,6), (8,0), giving i b g c a f h d e.
    platform::srand(1);
    // The draw for position k is taken modulo k + 1 and gives the position to swap with. 41 % 2 =
    // 1 and 18467 % 3 = 2 leave positions 1 and 2 alone, 6334 % 4 = 2 gives (3,2), 26500 % 5 = 0
    // gives (4,0), and 19169 % 6 = 5 leaves position 5 alone.
    session.set_current_shop("shop-0");
    EXPECT_EQ(session.current_shop(), "shop-0");
    // The first seven of the shuffled items go on the shelves and the last two stay for sale.
    EXPECT_EQ(player->items_available_for_game("shop-0"), (Ids{"i", "b", "g", "c", "a", "f", "h"}));
    EXPECT_EQ(player->items_available_for_buy("shop-0"), (Ids{"d", "e"}));
    const Ids order = {"i", "b", "g", "c", "a", "f", "h", "d", "e"};
    for (std::size_t pos = 0; pos < order.size(); ++pos) {
        SCOPED_TRACE(order[pos]);
        // An item's number is its position modulo the six price pairs. Thus g at position 2 costs
        // 10 + 2 = 12 and sells for 22, h at position 6 wraps to 0 and costs 10, and e at position
        // 8 costs 12 again.
        EXPECT_EQ(player->item_number(order[pos]), static_cast<int>(pos % 6));
        EXPECT_EQ(session.item_descriptor(order[pos]).price(), 10 + static_cast<int>(pos % 6));
        EXPECT_EQ(session.item_descriptor(order[pos]).selling_price(), 20 + static_cast<int>(pos % 6));
    }
    EXPECT_EQ(player->bonus_level("shop-0", 10), 0);  // the base upgrade
    // Entering the shop applied the free base upgrade without a purchase by the test. The 0.5 and
    // the 8 below are the inc_respect and max_shop_items that the fixture writes for it.
    EXPECT_FLOAT_EQ(player->respect(), 0.5f);
    EXPECT_EQ(player->bonus_effects("shop-0").max_shop_items(), 8u);

    // Second visit: nothing moves; a number past the price table is redrawn; an item that
    // left the pack is removed everywhere and the profiles are saved.
    player->set_item_number("d", 8);
    player->set_items_available_for_buy("shop-0", {"d", "e", "zz"}, 6);
    // Set again after the list, so that d surely holds 8 on entry whatever the list call does to
    // numbers. The valid numbers are 0 to 5.
    player->set_item_number("d", 8);
    platform::srand(1);
    platform::rand(), platform::rand(), platform::rand();  // the next draw is 26500: 26500 / 32767 * 6 = 4.85
    session.set_current_shop("shop-0");
    EXPECT_EQ(player->items_available_for_buy("shop-0"), (Ids{"d", "e"}));
    // The 4.85 is cut down to 4. The value also shows that nothing else draws first on a second
    // visit: one extra draw would give d 19169 / 32767 * 6 = 3.51, which is 3.
    EXPECT_EQ(player->item_number("d"), 4);
    EXPECT_EQ(session.item_descriptor("d").price(), 14);
    EXPECT_EQ(player->items_available_for_game("shop-0").size(), 7u);
    // Read through a second store while the first is still alive, so the save must have happened
    // during set_current_shop and not on destruction.
    ProfilesStore saved(data.path("user/profiles.dat"));
    EXPECT_EQ(saved.profile("Anna")->get_property<CampaignPlayer>()->items_available_for_buy("shop-0"),
              (Ids{"d", "e"}));
}

TEST(SessionShop, PackItemListedTwiceIsStockedOnce) {
    varnwick_test::SessionData data;
    // Writes three entries: a with a count of 2, b with 1 and a again with 1. Neither the count
    // nor the repeated entry may put a second a on the shelves.
    data.pack("a:2 b a");
    ProfilesStore store(data.path("user/profiles.dat"));
    SingleSession session(store);
    store.add(std::make_shared<Profile>("Anna"));
    session.set_profile(store.profile("Anna"));
    session.set_current_shop("shop-0");
    Ids game = session.profile()->get_property<CampaignPlayer>()->items_available_for_game("shop-0");
    // No seed is set here, so the shuffled order is not fixed and only the set of items is
    // compared.
    std::sort(game.begin(), game.end());
    EXPECT_EQ(game, (Ids{"a", "b"}));
    session.set_current_shop("shop-0");  // the clean-up keeps both
    EXPECT_EQ(session.profile()->get_property<CampaignPlayer>()->items_available_for_game("shop-0").size(),
              2u);
}

// Checks data that must keep a session from being made at all, unlike the damaged files further
// down, which it gets past.
TEST(SessionData, RefusedData) {
    struct Case {
        const char* what;
        std::function<void(varnwick_test::SessionData&)> change;
        std::string error;
    };
    const Case cases[] = {
        {"shop without price pairs", [](auto& d) { d.shop("shop-1", ""); },
         "Shop's id: shop-1 has no item prices"},
        {"duplicated level id",
         [](auto& d) {
             // Both files hold the same text, so the clash is between the ids inside and not
             // between the file names.
             const std::string level =
                 "<level id=\"L\"><settings level_time=\"60\"/><customers/><orders/></level>";
             d.xml("levels/level_1.xml", level);
             d.xml("levels/level_2.xml", level);
         },
         "Level's id: L duplicated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        varnwick_test::SessionData data;
        // The change has to come before the session, whose constructor reads the folders and
        // throws.
        c.change(data);
        ProfilesStore store(data.path("user/profiles.dat"));
        const std::string error = failure_of([&] { SingleSession session(store); });
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// The data file a failure names, and whether as missing ("" and false when it names none).
template <class Statement>
std::pair<std::string, bool> data_file_failure(Statement&& statement) {
    try {
        statement();
    } catch (const ostra::DataFileError& failure) {
        return {failure.file(), failure.missing()};
    } catch (const std::exception&) {
    }
    // Reached when the statement throws another standard exception and also when it throws
    // nothing, so a call that wrongly succeeds fails the comparison too.
    return {"", false};
}

// A shop whose bonus settings file is missing: the session of that shop names the file, for the
// player to be told, where a shop without an entry says only that there is none. A file cut short
// is named the same way, as one that cannot be read.
TEST(SessionLookups, AShopWithoutItsBonusSettingsFileNamesIt) {
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut short" : "missing");
        varnwick_test::SessionData data;
        const std::string file = data.path("shops/bonuses-settings-shop-0.xml");
        // The fixture has already written this file. Both rounds remove it, and the second puts a
        // cut one in its place.
        std::filesystem::remove(file);
        if (cut)
            std::ofstream(file) << "<data><shop_items_quantity><upgrade-0 price=\"0\" max_sh";
        ProfilesStore store(data.path("user/profiles.dat"));
        SingleSession session(store);
        store.add(std::make_shared<Profile>("Anna"));
        // The login is needed because set_current_shop refuses without a profile, and that failure
        // names no file. Of the two calls below, the first fails yet has to leave shop-0 current,
        // or the second would have no shop whose file it could name.
        session.set_profile(store.profile("Anna"));
        // The shop is opened (its shelves bought), then asked for its settings.
        for (const std::function<void()>& ask :
             {std::function<void()>([&] { session.set_current_shop("shop-0"); }),
              std::function<void()>([&] { session.bonuses_settings(); })})
            EXPECT_EQ(data_file_failure(ask), std::make_pair(file, !cut));
    }
}

// A data file of the session's folders that is there and does not load does not keep the game
// from starting when the same file missing does not: the session is made without it, and what
// needs it names it as the same file missing is named, as one that cannot be read.
TEST(SessionLookups, ADamagedFileIsNamedWhereTheSameFileMissingIs) {
    const struct Case {
        const char* file;
        const char* cut;  // its first bytes
    } cases[] = {
        {"items/a.xml", "<data><item id=\"a\" tags"},
        {"packs/pack-0.xml", "<data><pack id=\"pack-0\" price=\"0\"><items><item-0 id=\"a\""},
        {"expeditions/expedition-descriptor-1.xml", "<data><level id=\"one\" price=\"1"},
        {"expeditions/expedition-descriptor-2.xml", "<data><level id=\"two\" price=\"2\"><parti"},
    };
    for (const Case& c : cases) {
        for (const bool cut : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (cut ? ", cut short" : ", missing"));
            varnwick_test::SessionData data;
            // Both expeditions exist in each case before one file is damaged. In the item and pack
            // cases they stay whole, so the failure can only come from entering the shop.
            data.xml("expeditions/expedition-descriptor-1.xml", "<level id=\"one\" price=\"1\"/>");
            data.xml("expeditions/expedition-descriptor-2.xml", "<level id=\"two\" price=\"2\"/>");
            std::filesystem::remove(data.path(c.file));
            if (cut)
                std::ofstream(data.path(c.file)) << c.cut;
            ProfilesStore store(data.path("user/profiles.dat"));
            // Held by pointer so that the construction can stand inside the assertion and the
            // session still be used after it. Declared after the store, it is also destroyed
            // before it.
            std::unique_ptr<SingleSession> session;
            ASSERT_NO_THROW(session = std::make_unique<SingleSession>(store));
            store.add(std::make_shared<Profile>("Anna"));
            session->set_profile(store.profile("Anna"));
            // The first call that throws decides which file is named. A damaged item or pack shows
            // when the shop is entered; a damaged expedition shows only afterwards, when two are
            // required and the second is asked for by its index 1.
            const auto needs = [&] {
                session->set_current_shop("shop-0");
                session->require_expeditions(2);
                session->expedition_descriptor_at(1);
            };
            EXPECT_EQ(data_file_failure(needs), std::make_pair(data.path(c.file), !cut));
        }
    }
}

// The game's shops are "shop-0" to "shop-3"; a shop without a descriptor names the file of its
// number where the files read are numbered as their shops (one offset for all), else the folder's
// mask; a file of that number that does not load is named as one that cannot be read.
TEST(SessionLookups, AShopWithoutADescriptorNamesTheFileOfItsNumber) {
    const struct Case {
        const char* what;
        std::vector<std::pair<int, int>> files;  // shop-descriptor-<first>.xml holding shop-<second>
        int cut;                                 // the number of a file there cut short, or -1
        const char* named;
        bool missing;
    } cases[] = {
        {"numbered as their shops", {{0, 0}, {1, 1}, {3, 3}}, -1, "shop-descriptor-2.xml", true},
        {"numbered from 1", {{1, 0}, {2, 1}, {4, 3}}, -1, "shop-descriptor-3.xml", true},
        {"numbered otherwise", {{0, 1}, {1, 0}, {3, 3}}, -1, "shop-descriptor*.xml", true},
        {"its file cut short", {{0, 0}, {1, 1}, {3, 3}}, 2, "shop-descriptor-2.xml", false},
        {"no file read", {}, -1, "shop-descriptor*.xml", true},
    };
    // Shop 2 is sought each time. Files 0, 1, 3 for shops 0, 1, 3 give the offset 0 and so file 2;
    // files 1, 2, 4 for the same shops give the offset 1 and so file 3. With files 0, 1, 3 for
    // shops 1, 0, 3 the differences are -1, 1 and 0, so no number can be told and the mask is
    // named.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        varnwick_test::SessionData data;
        // The fixture's own shop file has no plain number in its name and holds the id shop-0,
        // which several cases give to a file of theirs.
        std::filesystem::remove(data.path("shops/shop-descriptor-shop-0.xml"));
        for (const auto& [file, shop] : c.files)
            data.xml("shops/shop-descriptor-" + std::to_string(file) + ".xml",
                     "<shop id=\"shop-" + std::to_string(shop) +
                         "\"><settings price=\"0\" n_slots=\"3\"/><items generated-0=\"1;2\"/></shop>");
        // Written after the whole files, so the cut one stands beside them under the number that
        // shop 2 should have.
        if (c.cut >= 0)
            std::ofstream(data.path("shops/shop-descriptor-" + std::to_string(c.cut) + ".xml"))
                << "<data><sh";
        ProfilesStore store(data.path("user/profiles.dat"));
        SingleSession session(store);
        EXPECT_EQ(
            data_file_failure([&] { session.throw_missing_shop(OSTRA_HERE, "the shop shop-2", "shop-2"); }),
            std::make_pair(data.path("shops/") + c.named, c.missing));
    }
}

// Goes through the lookups first with nobody logged in and then with a player, so the order of the
// two halves matters.
TEST(SessionLookups, ErrorsAndSimpleState) {
    varnwick_test::SessionData data;
    ProfilesStore store(data.path("user/profiles.dat"));
    SingleSession session(store);
    // The pack id follows from the shop's number alone: pack-2 is not in the tree and is still
    // returned. The number must be that of one of the game's shops, which is why shop-4 is refused
    // below.
    EXPECT_EQ(session.pack_id_by_shop_id("shop-2"), "pack-2");
    EXPECT_EQ(session.shops_count(), 1u);
    EXPECT_EQ(session.shop_descriptor_at(0).descriptor_id(), "shop-0");
    EXPECT_FALSE(session.profile());
    // All of these run before any login. The best result is asked for at the index equal to the
    // count, one past the last valid one.
    const struct {
        std::function<void()> call;
        std::string error;
    } cases[] = {
        {[&] { session.pack_id_by_shop_id("shop-4"); }, "Attempt to take non-existent pack"},
        {[&] { session.level_descriptor("level_404"); }, "Attempt to take non-existent level descriptor"},
        {[&] { session.bonuses_settings(); }, "Attempt to take non-existent bonuses settings"},
        {[&] { session.best_result(session.best_results_count()); },
         "Attempt to take non-existent best result"},
        {[&] { session.respect_settings(); }, "Attempt to take a profile of the non-logged player"},
        {[&] { session.change_money(5); }, "Attempt to take a profile of the non-logged player"},
        {[&] { session.cheat_add_money(); }, "Attempt to take a profile of the non-logged player"},
        {[&] { session.cheat_add_respect(); }, "Attempt to take a profile of the non-logged player"},
        {[&] { session.current_expedition(); }, "Attempt to take a profile of the non-logged player"},
        {[&] { session.set_current_shop("shop-0"); }, "Attempt to take a profile of the non-logged player"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure_of(c.call), c.error);
    // The refused set_current_shop in the table must not have left its shop behind as current.
    EXPECT_EQ(session.current_shop(), "");
    EXPECT_TRUE(session.customer_bonuses().empty());  // no CustomerBonuses.xml here
    // The expedition of a level set beyond the folder's descriptors names the folder and its mask.
    const std::string expedition = failure_of([&] { session.expedition_descriptor_at(0); });
    // Searching with rfind at position 0 tests how the message begins. Index 0 is reported as
    // level set 1, and the count is 0 because the fixture leaves the expeditions folder empty.
    EXPECT_EQ(expedition.rfind("Attempt to take non-existent descriptor: the expedition of level set 1 (0 "
                               "expeditions); missing: no file in ",
                               0),
              0u)
        << expedition;
    // Checked apart from the beginning, because the folder between the two parts differs from run
    // to run.
    EXPECT_NE(expedition.find("expeditions/expedition-descriptor*.xml"), std::string::npos) << expedition;

    store.add(std::make_shared<Profile>("Anna"));
    session.set_profile(store.profile("Anna"));
    session.set_current_shop("shop-0");
    // The fixture's settings hold one upgrade, so a size of 1 shows that the current shop's file
    // was read.
    EXPECT_EQ(session.bonuses_settings().size(), 1u);
    session.cheat_add_money();
    EXPECT_EQ(session.profile()->get_property<CampaignPlayer>()->money(), 1000);
    session.reset_current_shop();
    EXPECT_EQ(session.current_shop(), "");
    session.logout();
    EXPECT_FALSE(session.is_logged_in());
}

// Follows hints from the queue to the player's record: they wait until a view is set, then are
// recorded once each and shown with a single call.
TEST(SessionTutorial, HandOverRecordsOnceAndShowsOnce) {
    varnwick_test::SessionData data;
    ProfilesStore store(data.path("user/profiles.dat"));
    SingleSession session(store);
    auto& tutorial = session.tutorial_manager();
    tutorial.shop_activated();  // nobody logged in: not queued
    EXPECT_EQ(tutorial.pending_count(), 0u);
    store.add(std::make_shared<Profile>("Anna"));
    session.set_profile(store.profile("Anna"));
    const auto shown = session.profile()->get_property<core::TutorialPlayer>();

    // Both calls queue the hint for the first item, because which item comes next depends on what
    // is recorded and nothing is recorded before the hand-over. That is why three hints are queued
    // below but only two are recorded.
    tutorial.assistant_reached_item();
    tutorial.assistant_reached_item();
    const core::TutorialGameAction almost_over{12};
    session.on_game_actions(&almost_over, 1);
    session.update(16);  // no view: everything stays queued
    EXPECT_EQ(tutorial.pending_count(), 3u);

    auto view = std::make_shared<CountingView>();
    session.set_tutorial_view(view);
    session.update(16);
    // One show() serves all three queued hints.
    EXPECT_EQ(view->shown, 1);
    EXPECT_EQ(tutorial.pending_count(), 0u);
    ASSERT_EQ(shown->size(), 2u);
    EXPECT_EQ(shown->tutorial_action(0), "assistant-reached-first-item");
    EXPECT_EQ(shown->tutorial_action(1), "mission-over-by-time");

    // With the first item now recorded, the same call queues the hint for the second.
    tutorial.assistant_reached_item();
    session.on_game_actions(&almost_over, 1);  // seen: no longer queued
    std::string taken[4];
    // A capacity of 0 takes nothing and must leave the queue as it was; the next call still finds
    // the one hint.
    EXPECT_EQ(tutorial.take_actions(taken, 0), 0u);
    EXPECT_EQ(tutorial.take_actions(taken, 4), 1u);
    EXPECT_EQ(taken[0], "assistant-reached-second-item");
    session.update(16);
    // take_actions() has emptied the queue, so this update has nothing to hand over and the count
    // stays at 1.
    EXPECT_EQ(view->shown, 1);  // nothing pending: no show

    // The switch is read when a hint is reported, so turning it off affects a manager that already
    // exists.
    set_config("tutorial/@enabled", "false");
    tutorial.day_complete(2);
    EXPECT_EQ(tutorial.pending_count(), 0u);
    // Put back because the configuration belongs to the process and outlasts this test.
    set_config("tutorial/@enabled", "true");
}

// Checks that a reset drops what the screens have lent to the session, the view and the level
// items, while the login stays.
TEST(SessionTutorial, ResetTransientStateLetsTheViewGoAndKeepsThePlayer) {
    varnwick_test::SessionData data;
    ProfilesStore store(data.path("user/profiles.dat"));
    SingleSession session(store);
    store.add(std::make_shared<Profile>("Anna"));
    session.set_profile(store.profile("Anna"));
    auto view = std::make_shared<CountingView>();
    // Watches the view without owning it, so the test can see when the last owner has let go.
    const std::weak_ptr<CountingView> watched = view;
    session.set_tutorial_view(view);
    // The test gives up its own reference here, which leaves the session's; otherwise expired()
    // could not become true after the reset.
    view.reset();
    // The session keeps the items as a value of any type, so a shared int is enough to see them
    // cleared.
    session.set_level_items(std::make_shared<int>(7));
    session.reset_transient_state();
    EXPECT_TRUE(watched.expired()) << "the session no longer keeps the screens' view alive";
    EXPECT_EQ(session.tutorial_view(), nullptr);
    EXPECT_FALSE(session.level_items().has_value());
    session.tutorial_manager().assistant_reached_item();
    session.update(16);  // no view: the hint waits
    EXPECT_EQ(session.tutorial_manager().pending_count(), 1u);
    EXPECT_TRUE(session.is_logged_in());
}

// Feeds single game actions to the session and reads back which hints they queue, with and without
// a coffee device bought.
TEST(SessionTutorial, GameActionsByKindMoodAndBoughtDevices) {
    varnwick_test::SessionData data;
    set_config("tutorial/@enabled", "true");
    // Replaces the fixture's settings before the shop is entered, adding a coffee device whose
    // level 0 has to be bought, while the quantity upgrade stays free.
    data.xml("shops/bonuses-settings-shop-0.xml",
             "<coffee_device><upgrade-0 price=\"1\"/></coffee_device>"
             "<shop_items_quantity><upgrade-0 price=\"0\"/></shop_items_quantity>");
    ProfilesStore store(data.path("user/profiles.dat"));
    SingleSession session(store);
    store.add(std::make_shared<Profile>("Anna"));
    session.set_profile(store.profile("Anna"));
    session.set_current_shop("shop-0");
    struct Case {
        core::TutorialGameAction action;
        bool coffee;
        Ids queued;
    };
    // Kind 3 queues the start hint, and the mood hint as well in the row with second value 1 and
    // the device. For kind 5 the second value picks the hint: 4 is dissatisfied, 0 is satisfied
    // and 2 queues nothing. Kind 17 queues the mood hint only with third value 2 and the device:
    // dropping either one leaves the queue empty.
    const Case cases[] = {
        {{3, 0, 1}, false, {"customer-start-operate"}},
        {{3, 1, 1}, true, {"customer-start-operate", "customer-mood-worsened"}},
        {{3, 0, 1}, true, {"customer-start-operate"}},
        {{5, 4, 1}, false, {"customer-left-dissatisfied"}},
        {{5, 0, 1}, false, {"customer-left-satisfied"}},
        {{5, 2, 1}, false, {}},
        {{6, 0, 1}, false, {"customer-make-payment"}},
        {{17, 3, 2}, true, {"customer-mood-worsened"}},
        {{17, 3, 1}, true, {}},
        {{17, 3, 2}, false, {}},
        {{9, 0, 0}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action.kind);
        // Each row works in its own transaction, so the rollback at the end takes back the device
        // and the next row starts without it.
        session.profile()->open_transaction<CampaignPlayer>();
        if (c.coffee)
            session.profile()->get_property<CampaignPlayer>()->buy_bonus(
                "shop-0", session.bonuses_settings().bonus(2, 0));
        // Cleared after the purchase and just before the action, so that only this action's hints
        // are counted.
        session.tutorial_manager().clear_actions();
        session.on_game_actions(&c.action, 1);
        // Sized from the pending count before anything is taken, so there is room for every hint
        // and the comparison also catches one too many.
        Ids queued(session.tutorial_manager().pending_count());
        session.tutorial_manager().take_actions(queued.data(), static_cast<unsigned>(queued.size()));
        EXPECT_EQ(queued, c.queued);
        session.profile()->rollback_transaction<CampaignPlayer>();
    }
}

TEST(SessionResults, RankedLimitedAndSavedAcrossSessions) {
    varnwick_test::SessionData data;
    // With a limit of 2, b stays for its 2 days and c for its 300, while a with 3 days and 100
    // falls off the end.
    set_config("best-results/@max_results", "2");
    ProfilesStore store(data.path("user/profiles.dat"));
    {
        // The session lives in its own scope because its destruction writes the results that the
        // next session reads.
        SingleSession session(store);
        session.add_best_result({u"a", 3, 100});
        session.add_best_result({u"b", 2, 50});
        session.add_best_result({u"c", 3, 300});
        ASSERT_EQ(session.best_results_count(), 2u);
        EXPECT_EQ(session.best_result(1).name(), u"c");
    }  // saved on destruction
    // Uses the same store but a new session, so the results can only have come from the file.
    SingleSession again(store);
    ASSERT_EQ(again.best_results_count(), 2u);
    EXPECT_EQ(again.best_result(0).name(), u"b");
    EXPECT_TRUE(std::filesystem::exists(data.path("user/saves/results.bin")));
}

// Without a readable customer bonus table the session goes on with an empty one, and the log
// says which file it missed, as it lies on disk (as the game looks for it when it is missing), and
// why: customers then leave no tips.
TEST(SessionSettingsFiles, ACustomerBonusTableThatCannotBeReadIsLogged) {
    struct Case {
        const char* what;
        const char* body;  // nullptr: no file
        const char* said;
    };
    const Case cases[] = {
        {"missing", nullptr, "data/levels-xml/CustomerBonuses.xml is missing"},
        {"broken off", "<data><businessman satisfied=\"24\"",
         "data/levels-xml/customerbonuses.xml cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        varnwick_test::SessionData data;
        // A null body leaves the file out, and the message then names it with the capitals the
        // game asks for. The file written here has a lower-case name, is found all the same, and
        // is reported as it is spelled on disk.
        if (c.body)
            data.xml("data/levels-xml/customerbonuses.xml", c.body);
        // Opened before the session, which logs the message from its constructor.
        test_support::CapturedLog log(data.path("run.log"));
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(data.path(""));  // the customer bonuses file is relative
        ProfilesStore store(data.path("user/profiles.dat"));
        SingleSession session(store);
        // The table is read during construction, so the old folder can return at once, before the
        // temporary tree goes.
        std::filesystem::current_path(previous);
        EXPECT_TRUE(session.customer_bonuses().empty());
        const std::string text = log.text();
        EXPECT_NE(text.find(std::string("The customer bonus table ") + c.said), std::string::npos) << text;
    }
}

// Covers the two settings files that are there and readable: how gaps in the customer bonuses are
// filled, and how a player's respect picks a level.
TEST(SessionSettingsFiles, CustomerBonusesAndRespectLevels) {
    varnwick_test::SessionData data;
    data.xml("data/levels-xml/customerbonuses.xml", "<businessman satisfied=\"24\"/>");
    data.xml("levels/respects.xml",
             "<respects><respect-0 item-price-k=\"1\"/><respect-1 item-price-k=\"0.9\"/>"
             "<respect-3 item-price-k=\"0.7\"/></respects>");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(data.path(""));  // the customer bonuses file is relative
    ProfilesStore store(data.path("user/profiles.dat"));
    SingleSession session(store);
    std::filesystem::current_path(previous);

    // The file gives one value but the table comes out with all 80 entries. The businessman's
    // satisfied value of 24 is at {0, 0}, and its neighbour {0, 1}, which the file does not give,
    // is 0.
    EXPECT_EQ(session.customer_bonuses().size(), 80u);
    EXPECT_EQ(session.customer_bonuses().at({0, 0}), 24);
    EXPECT_EQ(session.customer_bonuses().at({0, 1}), 0);

    store.add(std::make_shared<Profile>("Anna"));
    session.set_profile(store.profile("Anna"));
    const auto player = session.profile()->get_property<CampaignPlayer>();
    // No shop is entered in this test, as its base upgrade would add respect of its own. The level
    // is the whole part of the respect: 0.99 is still level 0, and 0.01 more makes 1.0 and level
    // 1.
    player->add_respect(0.99f);
    EXPECT_FLOAT_EQ(session.respect_settings().item_price_k(), 1.0f);
    player->add_respect(0.01f);
    EXPECT_FLOAT_EQ(session.respect_settings().item_price_k(), 0.9f);
    player->add_respect(1.5f);  // level 2 is missing: the list ends at respect-1
    // Respect is now 2.5, which asks for level 2. The file jumps from respect-1 to respect-3, so
    // reading stopped after two entries, and the message gives that count along with the path.
    EXPECT_EQ(failure_of([&] { session.respect_settings(); }),
              "Attempt to take non-existent respects settings: level 2, " + data.path("levels/respects.xml") +
                  " holds 2");
}
