// The profile, its properties and the profiles file, checked against hand-built bytes.
#include <gtest/gtest.h>

#include <limits>

#include "base/foundation/error_info.h"
#include "base/foundation/io_stream.h"
#include "game/core/bonuses_settings.h"
#include "game/core/campaign_player.h"
#include "game/core/level_result.h"
#include "game/core/profile.h"
#include "game/core/profile_property.h"
#include "game/core/profiles_store.h"
#include "game/core/tutorial_player.h"
#include "tests/game/core/core_archive_bytes.h"

namespace core = ostra::varnwick::core;
using core::CampaignPlayer;
using core::Profile;
using core::TutorialPlayer;
using ostra::testing::MemoryIn;
using varnwick_test::Bytes;
using varnwick_test::counter;
using varnwick_test::f32;
using varnwick_test::new_object;
using varnwick_test::written_bytes;

namespace {

// A campaign player with something in every field.
std::shared_ptr<CampaignPlayer> filled_player() {
    // Each value set here has its place in filled_player_payload(), so a change in one needs the
    // same change in the other. A pack or an item must be offered for buy before it can be made
    // available for game.
    auto player = std::make_shared<CampaignPlayer>();
    player->set_level_result("lvl", std::make_shared<core::ScoreLevelResult>(core::LevelResultE::r2));
    player->set_expedition_state("exp-0", core::LevelState::completed);
    player->add_pack_available_for_buy("pack-0");
    player->add_pack_available_for_buy("pack-1");
    player->set_pack_available_for_game("pack-0");
    player->change_money(250);
    // Days start at 1, so two steps give the 3 in the payload.
    player->next_day();
    player->next_day();
    player->set_levelset(1);
    player->set_level(2);
    player->buy_bonus("shop-0", core::BonusSettings(10, 0));
    player->add_respect(1.5f);
    // Set in reverse order on purpose to show the sorting: the payload has "shop-0" before
    // "shop-1".
    player->set_shop_state("shop-1", core::ShopState::closed);
    player->set_shop_state("shop-0", core::ShopState::opened);
    player->set_items_available_for_buy("shop-0", {"a", "b", "c"}, 2);
    player->set_item_available_for_game("shop-0", "a");
    player->add_sold("a");
    player->add_order_count("b");
    player->set_show_greeting(false);
    player->set_item_position("a", 2.5f, -1.0f);
    player->add_active_item("exp-0", "key");
    player->add_dummy_item("rope");
    player->add_equipped_expedition("exp-0");
    player->set_offered_bonus_level("shop-0", 3, 1);
    player->add_started_expedition("exp-0");
    return player;
}

// The payload of filled_player(), written as `version`; the level result takes the object ids
// first_id (object) and first_id + 1 (counter).
std::string filled_player_payload(std::uint32_t version, std::uint32_t first_id = 4) {
    Bytes b;
    b.u32(version);
    // A level result is a shared object: its record holds a version word of 0 and one byte for the
    // result, 2 for r2, and the record of its counter follows under the next id.
    b.u32(1)
        .str("lvl")
        .raw(new_object(first_id, core::ScoreLevelResult::kTypeName, Bytes().u32(0).raw({2})))
        .raw(counter(first_id + 1));
    b.u32(1).str("exp-0").raw({1});
    // Packs available for game come before those for buy, and the items per shop below keep the
    // same order.
    b.u32(1).str("pack-0");
    b.u32(1).str("pack-1");
    // Money, day, level set and level.
    b.u32(250).u32(3).u32(1).u32(2);
    f32(b, 1.5f);
    b.u32(2).str("shop-0").raw({0}).str("shop-1").raw({2});
    b.u32(1).str("shop-0").u32(1).str("a");
    b.u32(1).str("shop-0").u32(2).str("b").str("c");
    b.u32(1).str("a").u32(1);
    b.u32(1).str("b").u32(1);
    // Item numbers cover all three items, including "a", which has already moved to the game list:
    // places 0, 1 and 2 modulo 2 give 0, 1, 0.
    b.u32(3).str("a").u32(0).str("b").u32(1).str("c").u32(0);
    b.u32(1).str("shop-0").u32(1).raw({10}).u32(0);
    b.u32(1).str("shop-0");
    // The shop's bonus effects, all neutral because the bonus was bought without reading any
    // settings. f32 is a free function that appends to b, so the comma operators keep the fields
    // in order from left to right.
    f32(b, 1.0f), f32(b, 1.0f), b.u32(1).u32(1), f32(b, 1.0f), f32(b, 1.0f), f32(b, 0.0f);
    b.u32(0).u32(0).u32(0).u32(0).u32(0);  // max shop items, then the rectangle
    b.raw({0});
    b.u32(1).str("a"), f32(b, 2.5f), f32(b, -1.0f);
    f32(b, 0.0f);
    b.u32(1).str("exp-0").u32(1).str("key");
    b.u32(1).str("rope");
    b.u32(1).str("exp-0");
    b.raw({0});
    b.u32(1).str("shop-0").raw({3}).u32(1);
    // The started expeditions are the only field version 1 adds. They stand at the end, so a
    // version-0 record is the same bytes without this tail, apart from the version word.
    if (version == 1)
        b.u32(1).str("exp-0");
    return b;
}

// Players are compared by what they save, so a difference in something that is not written goes
// unnoticed here.
void expect_same_player(const CampaignPlayer& a, const CampaignPlayer& b) {
    EXPECT_EQ(written_bytes(a), written_bytes(b));
}

}  // namespace

TEST(ProfilesFile, SavedBytesMatchTheFormatAndReadBackEqual) {
    auto profile = std::make_shared<Profile>("Anna");
    profile->set_property(filled_player());
    auto tutorial = std::make_shared<TutorialPlayer>();
    tutorial->add("shop-activated");
    tutorial->add("customer-appeared");
    profile->set_property(tutorial);
    auto empty = std::make_shared<Profile>("Bob");

    // Ids run in the order of writing, and nested objects come before the counter of the object
    // around them: the profile is 2, the player 3, its level result 4 and 5, the player's counter
    // 6, the tutorial player 7 and its counter 8.
    const std::string profile_payload =
        Bytes()
            .u32(0)
            .str("Anna")
            .u32(2)
            .str(CampaignPlayer::kTypeName)
            .raw(new_object(3, CampaignPlayer::kTypeName, filled_player_payload(1)))
            .raw(counter(6, 4))
            .str(TutorialPlayer::kTypeName)
            .raw(new_object(7, TutorialPlayer::kTypeName,
                            Bytes().u32(0).u32(2).str("shop-activated").str("customer-appeared")))
            .raw(counter(8, 4));
    // Anna's counter comes after everything inside her, as 9. A class is written by name once and
    // by number later: Bob's record has 1 because Profile was the first class in the file, and the
    // later counters have 4 because their class came fourth.
    const std::string expected = Bytes()
                                     .header()
                                     .u32(0)
                                     .u32(2)
                                     .raw(new_object(2, Profile::kTypeName, profile_payload))
                                     .raw(counter(9, 4))
                                     .raw(new_object(10, 1, Bytes().u32(0).str("Bob").u32(0)))
                                     .raw(counter(11, 4));
    ASSERT_EQ(core::ProfilesStore::file_bytes({profile, empty}), expected);

    // Reading starts from the expected bytes, not from the saved ones, so the reader is tested on
    // its own. The true goes with bytes that begin with the archive header; the bare records in
    // the other tests leave it out.
    MemoryIn back(expected, true);
    std::int32_t leading = -1, count = -1;
    back.in.read_int32(leading).read_int32(count);
    // The two reads must stay in this order on one stream, since Bob's record gives its class only
    // by the number that Anna's record introduced.
    auto first = std::dynamic_pointer_cast<Profile>(core::read_shared_object(back.in));
    auto second = std::dynamic_pointer_cast<Profile>(core::read_shared_object(back.in));
    ASSERT_TRUE(back.in.good());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->name(), "Anna");
    EXPECT_EQ(second->name(), "Bob");
    EXPECT_TRUE(second->properties().empty());
    expect_same_player(*first->get_property<CampaignPlayer>(), *profile->get_property<CampaignPlayer>());
    auto tutorial_back = first->get_property<TutorialPlayer>();
    ASSERT_TRUE(tutorial_back);
    ASSERT_EQ(tutorial_back->size(), 2u);
    EXPECT_EQ(tutorial_back->tutorial_action(1), "customer-appeared");
    auto player = first->get_property<CampaignPlayer>();
    EXPECT_EQ(player->bonus_effects("shop-0").kind(), -1);  // kind and level are not saved
    EXPECT_EQ(player->get_shop_state("shop-1"), core::ShopState::closed);
    EXPECT_TRUE(player->is_expedition_started("exp-0"));
    EXPECT_EQ(player->level_results().at("lvl")->type_name(), std::string(core::ScoreLevelResult::kTypeName));
}

TEST(ProfilesFile, CampaignPlayerVersionsZeroAndOneAndNewer) {
    auto version_zero = [] {
        // The payload keeps its default ids 4 and 5 although no objects come before them; the
        // reader accepts the gap.
        MemoryIn in(filled_player_payload(0));
        CampaignPlayer player;
        player.add_started_expedition("kept");
        player.read(in.in);
        EXPECT_TRUE(in.in.good());
        EXPECT_TRUE(player.is_expedition_started("kept"));  // not in a version-0 record
        EXPECT_FALSE(player.is_expedition_started("exp-0"));
        EXPECT_EQ(player.money(), 250);
    };
    version_zero();

    ostra::testing::MemoryOut memory;
    filled_player()->write_version(memory.out, 0);
    // The player is written directly, without an object record of its own, so the level result is
    // the first object and gets id 2. In a whole profiles file the profile and the player take 2
    // and 3, which moves it to 4.
    EXPECT_EQ(memory.bytes(), filled_player_payload(0, 2));

    // Version 2 is one above the newest known. It is refused with an exception, while a bad value
    // inside a known version only fails the stream.
    MemoryIn newer(Bytes().u32(2).u32(0).str());
    CampaignPlayer player;
    EXPECT_THROW(player.read(newer.in), ostra::io::IOVersionException);
}

TEST(ProfilesFile, DamagedValuesFailTheStream) {
    struct Case {
        const char* what;
        std::string bytes;
        std::function<void(ostra::io::IStream&)> read;
    };
    // Each record is correct up to one bad byte. For the shop state, the nine zero words after the
    // version are four empty lists, then money, day, level set and level, then the respect as 0.0,
    // so the next count is that of the shop states.
    const Case cases[] = {
        {"level result byte 4", Bytes().u32(0).raw({4}),
         [](ostra::io::IStream& in) {
             core::ScoreLevelResult r;
             r.read(in);
         }},
        {"shop state byte 3",
         Bytes().u32(1).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(1).str("s").raw(
             {3}),
         [](ostra::io::IStream& in) {
             CampaignPlayer p;
             p.read(in);
         }},
        {"expedition state byte -1", Bytes().u32(1).u32(0).u32(1).str("e").raw({0xFF}),
         [](ostra::io::IStream& in) {
             CampaignPlayer p;
             p.read(in);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryIn in(c.bytes);
        c.read(in.in);
        // The readers report a bad state byte through the stream and do not throw, so callers have
        // to check the stream after reading.
        EXPECT_FALSE(in.in);
    }
}

TEST(ProfileProperties, LookupAndVersionWord) {
    // A profile reads its version word but does not act on it: 7 is accepted here, while a
    // campaign player throws for 2.
    MemoryIn in(Bytes().u32(7).str("Zed").u32(0));
    Profile profile;
    profile.read(in.in);
    EXPECT_TRUE(in.in.good());
    EXPECT_EQ(profile.name(), "Zed");
    EXPECT_FALSE(profile.get_property<CampaignPlayer>());
    EXPECT_FALSE(profile.has_property<TutorialPlayer>());
}

TEST(ProfileProperties, PropertyUnderAnotherClassKeyIsDropped) {
    // A tutorial player stored under the campaign player's key would be cast to the wrong class.
    const std::string bytes = Bytes()
                                  .u32(0)
                                  .str("Eve")
                                  .u32(1)
                                  .str(CampaignPlayer::kTypeName)
                                  .raw(new_object(2, TutorialPlayer::kTypeName, Bytes().u32(0).u32(0)))
                                  .raw(counter(3));
    // The profile is read directly and takes no id, so the property inside it has id 2 and its
    // counter 3.
    MemoryIn in(bytes);
    Profile profile;
    profile.read(in.in);
    EXPECT_FALSE(profile.get_property<CampaignPlayer>());
}

TEST(ProfileTransactions, CommitIsSeenThroughEarlierPointersAndRollbackDropsTheCopy) {
    Profile profile("Anna");
    profile.set_property(std::make_shared<CampaignPlayer>());
    // Taken before the transaction opens, to check later that the commit keeps this very object.
    const auto committed = profile.get_property<CampaignPlayer>();

    // From here until the commit or rollback, get_property() gives the working copy, and the
    // committed object stays as it was.
    profile.open_transaction<CampaignPlayer>();
    auto copy = profile.get_property<CampaignPlayer>();
    EXPECT_NE(copy, committed);
    EXPECT_TRUE(profile.has_property<CampaignPlayer>());
    copy->change_money(300);
    {
        MemoryIn in(written_bytes(profile));
        Profile written;
        written.read(in.in);
        EXPECT_EQ(written.get_property<CampaignPlayer>()->money(), 0);  // only committed state
    }
    profile.commit_transaction<CampaignPlayer>();
    // The commit carries the copy's state into the old object instead of putting the copy in its
    // place. Pointers taken before the transaction therefore stay valid and see the 300.
    EXPECT_EQ(committed->money(), 300);
    EXPECT_EQ(profile.get_property<CampaignPlayer>(), committed);

    profile.open_transaction<CampaignPlayer>();
    // The copy goes from 300 to 200 and is dropped by the rollback, so the committed object still
    // has 300.
    profile.get_property<CampaignPlayer>()->change_money(-100);
    profile.rollback_transaction<CampaignPlayer>();
    EXPECT_EQ(committed->money(), 300);
    EXPECT_EQ(profile.get_property<CampaignPlayer>(), committed);
}

TEST(ProfileTransactions, MisuseFailsAndChangesNothing) {
    Profile profile("Anna");
    // Catches only runtime_error; another type of exception would leave the lambda and fail the
    // test. ADD_FAILURE records the failure without throwing, so the handler does not see it.
    auto expect_error = [](const std::function<void()>& call, const std::string& message) {
        try {
            call();
            ADD_FAILURE() << "no error, expected " << message;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), message);
        }
    };
    expect_error([&] { profile.open_transaction<CampaignPlayer>(); },
                 "Attempt to open transaction on non-existent property");
    // The commit and rollback checks need an existing property, so that their errors come from the
    // missing transaction and not from the missing property.
    profile.set_property(std::make_shared<CampaignPlayer>());
    expect_error([&] { profile.commit_transaction<CampaignPlayer>(); },
                 "Attempt to commit non-opened transaction");
    expect_error([&] { profile.rollback_transaction<CampaignPlayer>(); },
                 "Attempt to rollback non-opened transaction");
    profile.open_transaction<CampaignPlayer>();
    expect_error([&] { profile.open_transaction<CampaignPlayer>(); },
                 "Attempt to open non-closed transaction");
    // The refused second open leaves the first transaction open.
    EXPECT_TRUE(profile.in_transaction<CampaignPlayer>());
}

TEST(ProfilesFile, EmptyLevelResultKeepsTheRestOfTheRecord) {
    CampaignPlayer player;
    // A null result is a real entry: it is saved and comes back as the key "a" with an empty
    // pointer.
    player.set_level_result("a", nullptr);
    player.set_level_result("b", std::make_shared<core::ScoreLevelResult>(core::LevelResultE::r3));
    // Money is stored after the level results. If the reader lost its place at the empty entry,
    // "b" and the 77 would come back wrong.
    player.change_money(77);
    MemoryIn in(written_bytes(player));
    CampaignPlayer back;
    back.read(in.in);
    EXPECT_TRUE(in.in.good());
    EXPECT_EQ(back.money(), 77);
    // ASSERT, because at() below would throw for a missing key.
    ASSERT_EQ(back.level_results().size(), 2u);
    EXPECT_FALSE(back.level_results().at("a"));
    EXPECT_TRUE(back.level_results().at("b")->equals(core::ScoreLevelResult(core::LevelResultE::r3)));
}
