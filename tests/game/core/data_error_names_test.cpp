// Fatal data errors name the file (and the attribute where there is one), with the game's own
// text at the start of the message or behind the file and attribute as the readers write it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "game/core/campaign_player.h"
#include "game/core/profiles_store.h"
#include "game/core/session.h"
#include "tests/game/core/session_fixture.h"

namespace core = ostra::varnwick::core;
using core::Profile;
using core::ProfilesStore;
using core::SingleSession;
using varnwick_test::failure_of;

namespace {

// Runs the statement with the data folder as the working folder (the customer bonuses file is
// relative to it).
std::string failure_in(varnwick_test::SessionData& data, const std::function<void()>& statement) {
    const std::filesystem::path previous = std::filesystem::current_path();
    // The working folder belongs to the whole process, so every relative path the statement opens
    // resolves inside this test's scratch folder until it is put back.
    std::filesystem::current_path(data.path(""));
    const std::string error = failure_of(statement);
    // failure_of turns a thrown std::exception into its message, so this line is reached after a
    // failing statement too and later tests don't inherit the scratch folder.
    std::filesystem::current_path(previous);
    return error;
}

TEST(DataErrorsNameTheirFile, SessionStartAndShopStocking) {
    struct Case {
        const char* what;
        std::function<void(varnwick_test::SessionData&)> change;
        bool at_shop;  // the failure comes when the shop is made current
        std::vector<std::string> parts;
    };
    // In each case parts[0] must open the message, while the other parts may stand anywhere in it.
    const Case cases[] = {
        {"a bad number among the customer bonuses",
         [](auto& d) { d.xml("data/levels-xml/CustomerBonuses.xml", "<businessman satisfied=\"lots\"/>"); },
         false,
         {"data/levels-xml/CustomerBonuses.xml: businessman/@satisfied: Cannot convert value to Int "
          "('lots')"}},
        {"an expedition request for an item its party lacks",
         [](auto& d) {
             // The validator has to be switched on and synced before the session is made, because
             // this failure is expected from the session's constructor.
             auto& config = ostra::lark::ConfigRegistry::application();
             config.set_string("debug/@enable_expeditions_validator", "true");
             config.sync_all();
             // The party holds only item a, so of the request's two ids "a" is found and "zz" is
             // the one the message must quote.
             d.xml("expeditions/Items/exp-party_0.xml", "<item-0 file_name=\"a\"/>");
             d.xml("expeditions/expedition-descriptor-0.xml",
                   "<level id=\"exp\"><parties><party-0><requests><request-0 item_ids=\"a zz\"/></requests>"
                   "</party-0></parties></level>");
         },
         false,
         {"Invariant failed during expeditions check: ", "expedition-descriptor-0.xml", "\"zz\""}},
        {"a pack listing a removed item",
         [](auto& d) { d.pack("a b gold_ring"); },
         true,
         {"Attempt to take non-existent descriptor: gold_ring (listed in ", "pack-0.xml)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        varnwick_test::SessionData data;
        // Each case has its own scratch folder, so the items folder is pointed anew every time
        // round.
        ostra::lark::ConfigRegistry::application().set_string("expeditions/@items_dir",
                                                              data.path("expeditions/Items"));
        ostra::lark::ConfigRegistry::application().sync_all();
        c.change(data);
        ProfilesStore store(data.path("user/profiles.dat"));
        const std::string error = failure_in(data, [&] {
            SingleSession session(store);
            // The early cases should have thrown in the constructor above. Reaching this return
            // leaves the message empty, which the assertion after the call reports.
            if (!c.at_shop)
                return;
            store.add(std::make_shared<Profile>("Anna"));
            session.set_profile(store.profile("Anna"));
            session.set_current_shop("shop-0");
        });
        // The registry outlives the case, so the validator is switched off before the first
        // ASSERT, which could leave the function early.
        ostra::lark::ConfigRegistry::application().set_string("debug/@enable_expeditions_validator", "false");
        ostra::lark::ConfigRegistry::application().sync_all();
        ASSERT_FALSE(error.empty());
        // With a start position of 0, rfind can match only at the very beginning, so 0 means the
        // message starts with the part.
        EXPECT_EQ(error.rfind(c.parts[0], 0), 0u) << "how the message starts: " << error;
        for (const std::string& part : c.parts)
            EXPECT_NE(error.find(part), std::string::npos) << error;
    }
}

TEST(DataErrorsNameTheirFile, ProfilesFileThatIsAFolder) {
    varnwick_test::SessionData data;
    const std::string path = data.path("user/saves/profiles.dat");
    // A folder now occupies the path where the store expects its file, so both reading and writing
    // must fail.
    std::filesystem::create_directories(path);
    ProfilesStore store(path);
    // Loading doesn't throw here: the store comes up empty and keeps the reason in load_problem(),
    // whereas save() below throws.
    EXPECT_TRUE(store.empty());
    EXPECT_NE(store.load_problem().find(path), std::string::npos) << store.load_problem();
    EXPECT_NE(store.load_problem().find("folder"), std::string::npos) << store.load_problem();
    const std::string error = failure_of([&] { store.save(); });
    EXPECT_NE(error.find(path), std::string::npos) << error;
    // The standard library's own stream wording must not leak into the message.
    EXPECT_EQ(error.find("basic_filebuf"), std::string::npos) << error;
}

}  // namespace
