// The profiles store: lookups, removal, loading damaged files, saves that survive a kill and saves
// that cannot reach the disk.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "game/core/campaign_player.h"
#include "game/core/profiles_store.h"
#include "game/core/results_file.h"
#include "game/core/safe_save.h"
#include "tests/game/core/core_archive_bytes.h"
#include "tests/support/temp_folder.h"

namespace core = ostra::varnwick::core;
using core::CampaignPlayer;
using core::Profile;
using core::ProfilesStore;
using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;
using varnwick_test::Bytes;

namespace {

core::ProfilePtr stored_profile(const std::string& name, std::int32_t money = 0) {
    auto profile = std::make_shared<Profile>(name);
    auto player = std::make_shared<CampaignPlayer>();
    player->change_money(money);
    profile->set_property(player);
    return profile;
}

std::vector<std::string> names(const ProfilesStore& store) {
    std::vector<std::string> result;
    for (unsigned i = 0; i < store.count(); ++i)
        result.push_back(store.profile_at(i)->name());
    return result;
}

// The bytes of a file with the profiles, the count written as given.
std::string file_with(const std::vector<core::ProfilePtr>& profiles) {
    return ProfilesStore::file_bytes(profiles);
}

}  // namespace

TEST(ProfilesStore, AddLookupAndRemove) {
    TempFolder folder;
    ProfilesStore store(folder / "saves/profiles.dat");
    EXPECT_TRUE(store.empty());
    store.add(stored_profile("Anna"));
    store.add(stored_profile("anna"));
    store.add(stored_profile("Bob"));
    store.add(stored_profile("Anna", 5));  // same name: ignored
    store.add(nullptr);
    EXPECT_EQ(names(store), (std::vector<std::string>{"Anna", "anna", "Bob"}));
    EXPECT_EQ(store.profile("Anna")->get_property<CampaignPlayer>()->money(), 0);
    EXPECT_FALSE(store.profile("ANNA"));
    EXPECT_FALSE(store.profile_at(store.count()));
    store.remove(3);  // out of range: nothing
    store.remove(0);
    EXPECT_EQ(names(store), (std::vector<std::string>{"Bob", "anna"}));
}

TEST(ProfilesStore, SavesIntoNewFoldersAndLoadsEveryField) {
    TempFolder folder;
    const std::string path = folder / "deep/saves/profiles.dat";
    {
        ProfilesStore store(path);
        store.save();
        EXPECT_EQ(read_file(path), Bytes().header().u32(0).u32(0).str());
        store.add(stored_profile("Anna", 120));
        store.add(stored_profile("Bob", 7));
    }  // the destructor saves
    ProfilesStore back(path);
    EXPECT_EQ(names(back), (std::vector<std::string>{"Anna", "Bob"}));
    EXPECT_EQ(back.profile("Bob")->get_property<CampaignPlayer>()->money(), 7);
    EXPECT_EQ(read_file(core::previous_file_path(path)), Bytes().header().u32(0).u32(0).str());
}

TEST(ProfilesStore, DamagedFilesKeepWhatWasReadAndAreKeptAside) {
    TempFolder folder;
    const std::string whole =
        file_with({stored_profile("Anna"), stored_profile("Bob"), stored_profile("Cid")});
    const std::string one = file_with({stored_profile("Anna")});
    const std::string two = file_with({stored_profile("Anna"), stored_profile("Bob")});
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> loaded;
        bool damaged;
    };
    // The count escape: -2, then the real count.
    std::string escaped = whole;
    escaped.replace(25, 4, Bytes().u32(0xFFFFFFFE).u32(3).str());
    const Case cases[] = {
        {"whole", whole, {"Anna", "Bob", "Cid"}, false},
        {"count escape", escaped, {"Anna", "Bob", "Cid"}, false},
        {"cut inside the second profile", whole.substr(0, (one.size() + two.size()) / 2), {"Anna"}, true},
        {"cut after the second profile", whole.substr(0, two.size()), {"Anna", "Bob"}, true},
        {"not an archive", "garbage", {}, true},
        {"count larger than the data", Bytes().header().u32(0).u32(1000000).str(), {}, true},
        {"profile without its counter record",
         Bytes().header().u32(0).u32(1).raw(
             varnwick_test::new_object(2, Profile::kTypeName, Bytes().u32(0).str("Eve").u32(0))),
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder / "profiles.dat";
        std::filesystem::remove(path + ".bad");
        std::filesystem::remove(core::previous_file_path(path));  // no previous copy to fall back on
        // The bytes are written as a version without check files wrote them: read as they were then.
        std::filesystem::remove(path + ".check");
        write_file(path, c.bytes);
        ProfilesStore store(path);
        EXPECT_EQ(names(store), c.loaded);
        EXPECT_EQ(std::filesystem::exists(path + ".bad"), c.damaged);
        if (c.damaged) {
            EXPECT_EQ(read_file(path + ".bad"), c.bytes);
        }
        store.add(stored_profile("Zed"));
        store.save();
        ProfilesStore reread(path);
        EXPECT_EQ(reread.count(), c.loaded.size() + 1);
    }
}

TEST(ProfilesStore, SaveInterruptedAtAnyStepLeavesTheOldOrTheNewFile) {
    TempFolder folder;
    const std::string path = folder / "saves/profiles.dat";
    {
        ProfilesStore store(path);
        store.add(stored_profile("Old", 1));
    }
    for (int step = 0; step <= static_cast<int>(core::SaveStep::count); ++step) {
        SCOPED_TRACE(step);
        {
            ProfilesStore store(path);
            ASSERT_GE(store.count(), 1u);
            const bool old = store.profile("Old") != nullptr;
            store.remove(0);
            store.add(stored_profile(old ? "New" : "Old", 2));
            core::set_save_interruption([step](core::SaveStep at) { return static_cast<int>(at) == step; });
            if (step < static_cast<int>(core::SaveStep::count)) {
                EXPECT_THROW(store.save(), std::runtime_error);
            } else {
                store.save();
            }
            core::set_save_interruption(nullptr);
            ProfilesStore after(path);
            ASSERT_EQ(after.count(), 1u);
            const std::string name = after.profile_at(0)->name();
            EXPECT_TRUE(name == "Old" || name == "New");
            EXPECT_FALSE(std::filesystem::exists(path + ".bad"));
            if (step == static_cast<int>(core::SaveStep::count)) {
                EXPECT_NE(name == "Old", old);
            }
            // The store's destructor saves the new state for the next round.
        }
    }
}

TEST(ProfilesStore, UnwritableFolderIsLoggedAndTheDestructorDoesNotThrow) {
    TempFolder folder;
    write_file(folder / "file", "a file, not a folder");
    {
        ProfilesStore store(folder / "file/saves/profiles.dat");
        store.add(stored_profile("Anna"));
        EXPECT_NO_THROW(store.save());  // the folder cannot be made: logged only
    }
    {
        // The folder exists but the file cannot be written: save throws, the destructor not.
        std::filesystem::create_directories(folder / "locked/profiles.dat.tmp");
        ProfilesStore store(folder / "locked/profiles.dat");
        store.add(stored_profile("Anna"));
        EXPECT_THROW(store.save(), std::runtime_error);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "locked/profiles.dat"));
}

// A save in the background takes the profiles as they were when it was asked for, is on the disk
// once finished, goes before any later save and before the store's end, and its failure is
// thrown where it is finished.
TEST(ProfilesStore, BackgroundSavesKeepTheirOrderAndReportTheirFailure) {
    TempFolder folder;
    const std::string path = folder / "saves/profiles.dat";
    const auto saved_money = [&](const std::string& name) {
        ProfilesStore reread(path);
        const core::ProfilePtr profile = reread.profile(name);
        return profile ? profile->get_property<CampaignPlayer>()->money() : -1;
    };
    struct Case {
        const char* name;
        // What follows the background save of Anna with 10; the money she has on the disk then.
        std::function<void(ProfilesStore&)> then;
        std::int32_t on_disk;
    };
    const Case cases[] = {
        {"finished", [](ProfilesStore& store) { store.finish_saves(); }, 10},
        // The profiles changed after the request are not in it.
        {"changed after the request",
         [](ProfilesStore& store) {
             store.profile("Anna")->get_property<CampaignPlayer>()->change_money(5);
             store.finish_saves();
         },
         10},
        // A later save is the newer one: it lands last.
        {"saved again",
         [](ProfilesStore& store) {
             store.profile("Anna")->get_property<CampaignPlayer>()->change_money(5);
             store.save();
         },
         15},
        {"a second one in the background",
         [](ProfilesStore& store) {
             store.profile("Anna")->get_property<CampaignPlayer>()->change_money(7);
             store.save_in_background();
             store.finish_saves();
         },
         17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder / "saves");
        ProfilesStore store(path);
        store.add(stored_profile("Anna", 10));
        store.save_in_background();
        c.then(store);
        EXPECT_EQ(saved_money("Anna"), c.on_disk);
        EXPECT_NO_THROW(store.finish_saves()) << "nothing left to finish";
    }
    {
        // The store's end finishes it (and saves again).
        std::filesystem::remove_all(folder / "saves");
        ProfilesStore store(path);
        store.add(stored_profile("Bob", 3));
        store.save_in_background();
    }
    EXPECT_EQ(saved_money("Bob"), 3);
    {
        // A file that cannot be written: the failure comes where the save is finished, once.
        std::filesystem::create_directories(folder / "locked/profiles.dat.tmp");
        ProfilesStore store(folder / "locked/profiles.dat");
        store.add(stored_profile("Anna"));
        store.save_in_background();
        EXPECT_THROW(store.finish_saves(), std::runtime_error);
        EXPECT_NO_THROW(store.finish_saves());
    }
}

// A save that cannot reach the disk (a full disk: /dev/full takes the temporary file's place)
// goes to the save-failure handler, once for each save, with the file's folder and the system's
// reason, and the file keeps what it held; without a handler a profiles save throws as before.
// Saves in the background are answered when they are finished, on the thread that finishes them.
TEST(SaveFailures, AFullDiskIsHandedToTheHandlerAndTheOldFileStays) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full to stand for a full disk";
    struct Case {
        const char* name;
        const char* file;
        // Saves "Dan" beside what the file holds; false when the save threw.
        std::function<bool(const std::string& path)> save;
    };
    const auto profiles_save = [](bool background) {
        return [background](const std::string& path) {
            ProfilesStore store(path);
            store.skip_save_at_end();
            store.add(stored_profile("Dan"));
            try {
                if (background) {
                    store.save_in_background();
                    store.finish_saves();
                } else {
                    store.save();
                }
            } catch (const std::runtime_error&) {
                return false;
            }
            return true;
        };
    };
    const Case cases[] = {
        {"a profiles save", "profiles.dat", profiles_save(false)},
        {"a profiles save in the background", "profiles.dat", profiles_save(true)},
        {"a best results save", "results.bin",
         [](const std::string& path) {
             std::vector<core::BestResult> rows = core::load_best_results(path);
             rows.emplace_back(u"Dan", 9, 1);
             EXPECT_FALSE(core::save_best_results(path, rows));
             return true;
         }},
    };
    for (const Case& c : cases) {
        for (const bool handled : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (handled ? ", handled" : ", no handler"));
            TempFolder folder;
            const std::string path = folder / (std::string("saves/") + c.file);
            std::filesystem::create_directories(folder / "saves");
            const std::string before = std::string(c.file) == "profiles.dat"
                                           ? file_with({stored_profile("Anna")})
                                           : core::best_results_bytes({core::BestResult(u"Anna", 3, 4)});
            write_file(path, before);
            std::filesystem::create_symlink("/dev/full", path + ".tmp");
            std::vector<core::SaveFailure> told;
            if (handled)
                core::set_save_failure_handler([&told](const core::SaveFailure& f) { told.push_back(f); });
            const bool saved = c.save(path);
            core::set_save_failure_handler(nullptr);
            EXPECT_EQ(read_file(path), before) << "the file keeps what it held";
            const bool results = std::string(c.file) == "results.bin";
            EXPECT_EQ(saved, handled || results) << "thrown only without a handler";
            ASSERT_EQ(told.size(), handled ? 1u : 0u);
            if (handled) {
                EXPECT_EQ(told[0].folder, folder / "saves/");
                EXPECT_EQ(told[0].reason, std::strerror(ENOSPC));
                EXPECT_NE(told[0].message.find(path + ".tmp"), std::string::npos) << told[0].message;
            }
        }
    }
}
