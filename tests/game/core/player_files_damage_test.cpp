// Damaged player files (profiles and best results): whatever the damage and whatever state the
// previous copy is in, a run that loads, saves twice and ends never leaves the player with fewer
// profiles or rows than the best readable copy held, and the damage is reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "game/core/campaign_player.h"
#include "game/core/profiles_store.h"
#include "game/core/results_file.h"
#include "game/core/safe_save.h"
#include "game/core/session.h"
#include "tests/game/core/session_fixture.h"
#include "tests/support/temp_folder.h"

namespace core = ostra::varnwick::core;
using core::BestResult;
using core::Profile;
using core::ProfilesStore;
using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

namespace {

core::ProfilePtr named(const std::string& name) {
    auto profile = std::make_shared<Profile>(name);
    profile->set_property(std::make_shared<core::CampaignPlayer>());
    return profile;
}

std::vector<core::ProfilePtr> profiles(unsigned n) {
    const char* names[] = {"Anna", "Bob", "Cid", "Dan"};
    std::vector<core::ProfilePtr> list;
    for (unsigned i = 0; i < n; ++i)
        list.push_back(named(names[i]));
    return list;
}

std::vector<BestResult> rows(unsigned n) {
    std::vector<BestResult> list;
    for (unsigned i = 0; i < n; ++i)
        list.emplace_back(u"player" + std::u16string(1, u'a' + i), 10 + i, 100 * i);
    return list;
}

// Where a damage lands: given the bytes of the whole file and the offsets where its records
// start, the damaged bytes.
struct Damage {
    const char* what;
    std::function<std::string(std::string, const std::vector<std::size_t>&)> apply;
};

std::string flip(std::string bytes, std::size_t at) {
    for (std::size_t i = at; i < at + 4 && i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(~bytes[i]);
    return bytes;
}

const Damage kDamages[] = {
    {"cut to a third", [](std::string b, const auto&) { return b.substr(0, b.size() / 3); }},
    {"cut to two thirds", [](std::string b, const auto&) { return b.substr(0, b.size() * 2 / 3); }},
    {"cut one byte short", [](std::string b, const auto&) { return b.substr(0, b.size() - 1); }},
    {"cut inside the header", [](std::string b, const auto&) { return b.substr(0, 10); }},
    {"bytes flipped in the header", [](std::string b, const auto&) { return flip(b, 3); }},
    {"bytes flipped in a record", [](std::string b, const auto& starts) { return flip(b, starts[1]); }},
    {"bytes flipped in the last record",
     [](std::string b, const auto& starts) { return flip(b, starts.back()); }},
    {"the file is a folder", [](std::string, const auto&) { return std::string(); }},
};

enum class Previous { good, damaged, missing };
const Previous kPrevious[] = {Previous::good, Previous::damaged, Previous::missing};
const char* previous_name(Previous p) {
    return p == Previous::good      ? "previous good"
           : p == Previous::damaged ? "previous damaged"
                                    : "previous missing";
}

// Writes the damaged bytes at the path; the folder case makes a folder there instead.
void put(const std::string& path, const Damage& damage, const std::string& bytes,
         const std::vector<std::size_t>& starts) {
    std::filesystem::remove_all(path);
    if (std::string(damage.what) == "the file is a folder") {
        std::filesystem::create_directories(path + "/inside");
        return;
    }
    write_file(path, damage.apply(bytes, starts));
}

// How many profiles a file holds when read alone (no previous copy beside it).
unsigned readable_profiles(const std::string& path) {
    if (!std::filesystem::is_regular_file(path))
        return 0;
    TempFolder alone;
    std::filesystem::copy_file(path, alone / "p.dat");
    ProfilesStore store(alone / "p.dat");
    return store.count();
}

unsigned readable_rows(const std::string& path) {
    if (!std::filesystem::is_regular_file(path))
        return 0;
    TempFolder alone;
    std::filesystem::copy_file(path, alone / "r.bin");
    return static_cast<unsigned>(core::load_best_results(alone / "r.bin").size());
}

// Lays out one case in a fresh folder: the main file "saves/<name>" damaged, and the previous
// copy good, damaged the same way, or missing. Answers the main file's path.
std::string place_files(const TempFolder& folder, const char* name, const Damage& damage, Previous previous,
                        const std::string& main_bytes, const std::vector<std::size_t>& main_starts,
                        const std::string& previous_bytes, const std::vector<std::size_t>& previous_starts) {
    const std::string path = folder / (std::string("saves/") + name);
    const std::string previous_path = core::previous_file_path(path);
    std::filesystem::create_directories(folder / "saves");
    put(path, damage, main_bytes, main_starts);
    if (previous == Previous::good)
        write_file(previous_path, previous_bytes);
    if (previous == Previous::damaged)
        put(previous_path, damage, previous_bytes, previous_starts);
    return path;
}

}  // namespace

TEST(DamagedPlayerFiles, ProfilesAreNeverFewerThanTheBestReadableCopy) {
    // The main file holds four profiles; the previous copy, saved before the fourth was added,
    // holds three.
    const std::string main_bytes = ProfilesStore::file_bytes(profiles(4));
    const std::string previous_bytes = ProfilesStore::file_bytes(profiles(3));
    std::vector<std::size_t> main_starts, previous_starts;
    for (unsigned n = 0; n < 4; ++n)
        main_starts.push_back(ProfilesStore::file_bytes(profiles(n)).size());
    previous_starts.assign(main_starts.begin(), main_starts.begin() + 3);

    for (const Damage& damage : kDamages) {
        for (Previous previous : kPrevious) {
            SCOPED_TRACE(std::string(damage.what) + ", " + previous_name(previous));
            TempFolder folder;
            const std::string path = place_files(folder, "profiles.dat", damage, previous, main_bytes,
                                                 main_starts, previous_bytes, previous_starts);
            const std::string previous_path = core::previous_file_path(path);
            const unsigned best = std::max(readable_profiles(path), readable_profiles(previous_path));
            const unsigned expected = previous == Previous::good ? 3u : best;
            {
                ProfilesStore store(path);
                EXPECT_GE(store.count(), expected);
                EXPECT_NE(store.load_problem().find(path), std::string::npos) << store.load_problem();
                if (std::filesystem::is_regular_file(path)) {
                    EXPECT_TRUE(std::filesystem::exists(path + ".bad"));
                }
                // A run saves at log-in and again at exit (the destructor).
                if (std::filesystem::is_regular_file(path)) {
                    store.save();
                    if (previous == Previous::good) {
                        EXPECT_EQ(read_file(previous_path), previous_bytes)
                            << "the last good copy was replaced";
                    }
                    store.save();
                }
            }
            if (!std::filesystem::is_regular_file(path))
                continue;  // a folder stays as it is
            ProfilesStore after(path);
            EXPECT_TRUE(after.load_problem().empty()) << after.load_problem();
            EXPECT_GE(after.count(), expected);
            EXPECT_GE(readable_profiles(previous_path), expected);
        }
    }
}

TEST(DamagedPlayerFiles, ResultsAreNeverFewerThanTheBestReadableCopy) {
    const std::string main_bytes = core::best_results_bytes(rows(4));
    const std::string previous_bytes = core::best_results_bytes(rows(3));
    std::vector<std::size_t> main_starts, previous_starts;
    for (unsigned n = 0; n < 4; ++n)
        main_starts.push_back(core::best_results_bytes(rows(n)).size());
    previous_starts.assign(main_starts.begin(), main_starts.begin() + 3);

    for (const Damage& damage : kDamages) {
        if (std::string(damage.what).find("record") != std::string::npos)
            continue;  // rows carry no checks
        for (Previous previous : kPrevious) {
            SCOPED_TRACE(std::string(damage.what) + ", " + previous_name(previous));
            TempFolder folder;
            const std::string path = place_files(folder, "results.bin", damage, previous, main_bytes,
                                                 main_starts, previous_bytes, previous_starts);
            const std::string previous_path = core::previous_file_path(path);
            const unsigned best = std::max(readable_rows(path), readable_rows(previous_path));
            const unsigned expected = previous == Previous::good ? 3u : best;

            core::BestResultsLoad load = core::load_best_results_checked(path);
            EXPECT_GE(load.rows.size(), expected);
            EXPECT_NE(load.problem.find(path), std::string::npos) << load.problem;
            if (!std::filesystem::is_regular_file(path))
                continue;
            EXPECT_EQ(read_file(path + ".bad"), damage.apply(main_bytes, main_starts));
            ASSERT_TRUE(core::save_best_results(path, load.rows, load.keep_previous_on_save));
            if (previous == Previous::good) {
                EXPECT_EQ(read_file(previous_path), previous_bytes);
            }
            ASSERT_TRUE(core::save_best_results(path, load.rows));
            core::BestResultsLoad after = core::load_best_results_checked(path);
            EXPECT_TRUE(after.problem.empty()) << after.problem;
            EXPECT_GE(after.rows.size(), expected);
            EXPECT_GE(readable_rows(previous_path), expected);
        }
    }
}

TEST(DamagedPlayerFiles, SessionReportsTheDamageOfEachFile) {
    varnwick_test::SessionData data;
    const std::string profiles_path = data.path("user/saves/profiles.dat");
    const std::string results_path = data.path("user/saves/results.bin");
    std::filesystem::create_directories(data.path("user/saves"));
    const std::string profiles_bytes = ProfilesStore::file_bytes(profiles(2));
    write_file(profiles_path, profiles_bytes.substr(0, profiles_bytes.size() - 3));
    write_file(core::previous_file_path(profiles_path), profiles_bytes);
    write_file(results_path, "ostra::io::Str");
    ProfilesStore store(profiles_path);
    EXPECT_EQ(store.count(), 2u);
    core::SingleSession session(store);
    ASSERT_EQ(session.load_problems().size(), 2u);
    EXPECT_NE(session.load_problems()[0].find(profiles_path), std::string::npos);
    EXPECT_NE(session.load_problems()[1].find(results_path), std::string::npos);
}

// A player's file lost after its last save (the main file gone, its previous copy whole): the
// load brings back what the copy holds and says so, naming both files; the saves that follow write
// the main file from it and never put less in the previous copy. A previous copy that is damaged
// or missing too leaves a first start, as before: nothing brought back, nothing said.
TEST(MissingPlayerFiles, ThePreviousCopyIsUsedAndKept) {
    struct Kind {
        const char* name;
        std::string bytes;  // the previous copy: three players, or three rows
        std::function<unsigned(const std::string&)> readable;  // what a file holds read alone
        // Loads, adds one, saves twice; answers what was loaded and the load's words.
        std::function<unsigned(const std::string&, std::string&)> run;
    };
    const Kind kinds[] = {
        {"profiles.dat", ProfilesStore::file_bytes(profiles(3)), readable_profiles,
         [](const std::string& path, std::string& said) {
             ProfilesStore store(path);
             said = store.load_problem();
             const unsigned loaded = store.count();
             store.add(named("Dan"));
             store.save();
             store.save();
             store.skip_save_at_end();
             return loaded;
         }},
        {"results.bin", core::best_results_bytes(rows(3)), readable_rows,
         [](const std::string& path, std::string& said) {
             core::BestResultsLoad load = core::load_best_results_checked(path);
             said = load.problem;
             const auto loaded = static_cast<unsigned>(load.rows.size());
             core::add_best_result(load.rows, BestResult(u"playerd", 9, 1), 10);
             EXPECT_TRUE(core::save_best_results(path, load.rows, load.keep_previous_on_save));
             EXPECT_TRUE(core::save_best_results(path, load.rows));
             return loaded;
         }},
    };
    for (const Kind& kind : kinds) {
        for (Previous previous : kPrevious) {
            SCOPED_TRACE(std::string(kind.name) + ", " + previous_name(previous));
            TempFolder folder;
            const std::string path = folder / (std::string("saves/") + kind.name);
            const std::string previous_path = core::previous_file_path(path);
            std::filesystem::create_directories(folder / "saves");
            if (previous == Previous::good)
                write_file(previous_path, kind.bytes);
            if (previous == Previous::damaged)
                write_file(previous_path, kind.bytes.substr(0, kind.bytes.size() - 3));
            std::string said;
            const unsigned loaded = kind.run(path, said);
            if (previous != Previous::good) {
                EXPECT_EQ(loaded, 0u) << "a first start";
                EXPECT_EQ(said, "");
                continue;
            }
            EXPECT_EQ(loaded, 3u);
            EXPECT_NE(said.find(path + " is missing"), std::string::npos) << said;
            EXPECT_NE(said.find(previous_path + ", is used (3 "), std::string::npos) << said;
            EXPECT_EQ(kind.readable(path), 4u) << "the main file holds what was loaded and added";
            EXPECT_EQ(kind.readable(previous_path), 4u) << "the previous copy is the last save's";
        }
    }
}

// The session hands the player's words about lost files on with the damage (the game shows them).
TEST(MissingPlayerFiles, SessionTellsOfEachFileBroughtBack) {
    varnwick_test::SessionData data;
    const std::string profiles_path = data.path("user/saves/profiles.dat");
    const std::string results_path = data.path("user/saves/results.bin");
    std::filesystem::create_directories(data.path("user/saves"));
    write_file(core::previous_file_path(profiles_path), ProfilesStore::file_bytes(profiles(3)));
    write_file(core::previous_file_path(results_path), core::best_results_bytes(rows(2)));
    ProfilesStore store(profiles_path);
    core::SingleSession session(store);
    EXPECT_EQ(store.count(), 3u);
    EXPECT_EQ(session.best_results_count(), 2u);
    ASSERT_EQ(session.load_problems().size(), 2u);
    EXPECT_EQ(session.load_problems()[0],
              "The players' file " + profiles_path + " is missing: the copy kept before its last save, " +
                  core::previous_file_path(profiles_path) + ", is used (3 players).");
    EXPECT_EQ(session.load_problems()[1],
              "The best results' file " + results_path + " is missing: the copy kept before its last save, " +
                  core::previous_file_path(results_path) + ", is used (2 results).");
    session.skip_results_save_at_end();
    store.skip_save_at_end();
}
