// Damaged player files (profiles and best results): whatever the damage and whatever state the
// previous copy is in, a run that loads, saves twice and ends never leaves the player with fewer
// profiles or rows than the best readable copy held, and the damage is reported.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <set>

#include "game/core/campaign_player.h"
#include "game/core/file_check.h"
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

// A player's file lost after its last save (the main file gone): its previous copy says what is
// used. A whole copy is brought back and said, naming both files; the saves that follow write the
// main file from it and never put less in the previous copy. A damaged copy (one that does not read
// whole, or whose bytes are not those its check file lists) is kept aside as it was before the saves
// replace it, what it still reads is used, and the player is told, naming it and where it is kept.
// No copy at all is a first start: nothing brought back, nothing said.
TEST(MissingPlayerFiles, ThePreviousCopyIsUsedAndKept) {
    struct Kind {
        const char* name;
        const char* file;            // how the player's words name it
        const char* word;            // one of what it holds
        std::string bytes;           // the previous copy: three players, or three rows
        std::string none;            // a whole file that holds none
        std::size_t still_reads_at;  // a byte whose change still reads (a letter of a name, a sum)
        std::function<unsigned(const std::string&)> readable;  // what a file holds read alone
        // Loads, adds one, saves twice; answers what was loaded and the load's words.
        std::function<unsigned(const std::string&, std::string&)> run;
    };
    const std::string players = ProfilesStore::file_bytes(profiles(3));
    const std::string results = core::best_results_bytes(rows(3));
    const Kind kinds[] = {
        {"profiles.dat", "The players' file", "player", players, ProfilesStore::file_bytes({}),
         players.find("Cid") + 1, readable_profiles,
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
        {"results.bin", "The best results' file", "result", results, core::best_results_bytes({}),
         results.size() - 1, readable_rows,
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
    enum class Told { nothing, brought_back, kept_aside, not_kept_aside };
    // Lays out the previous copy of the kind's file at `path`; answers the copy's bytes.
    using Place = std::function<std::string(const Kind&, const std::string& path, const std::string& copy)>;
    const struct {
        const char* what;
        Place place;
        unsigned loaded;
        Told told;
        const char* reason;  // the damage as told, "CHECK" for the check file's path; null: any
    } cases[] = {
        {"no copy", [](const Kind&, const std::string&, const std::string&) { return std::string(); }, 0,
         Told::nothing, nullptr},
        {"the copy whole",
         [](const Kind& kind, const std::string&, const std::string& copy) {
             write_file(copy, kind.bytes);
             return kind.bytes;
         },
         3, Told::brought_back, nullptr},
        {"the copy whole, holding none",
         [](const Kind& kind, const std::string&, const std::string& copy) {
             write_file(copy, kind.none);
             return kind.none;
         },
         0, Told::nothing, nullptr},
        {"the copy cut short",
         [](const Kind& kind, const std::string&, const std::string& copy) {
             write_file(copy, kind.bytes.substr(0, kind.bytes.size() - 3));
             return kind.bytes.substr(0, kind.bytes.size() - 3);
         },
         2, Told::kept_aside, nullptr},
        {"the copy cut inside its header",
         [](const Kind& kind, const std::string&, const std::string& copy) {
             write_file(copy, kind.bytes.substr(0, 10));
             return kind.bytes.substr(0, 10);
         },
         0, Told::kept_aside, nullptr},
        {"the copy empty",
         [](const Kind&, const std::string&, const std::string& copy) {
             write_file(copy, "");
             return std::string();
         },
         0, Told::kept_aside, nullptr},
        {"a byte of the copy changed, caught by the check file",
         [](const Kind& kind, const std::string& path, const std::string& copy) {
             core::CheckRecord record;
             record.previous.push_back(core::check_value_of(kind.bytes));
             write_file(core::check_file_path(path), core::check_file_text(record));
             std::string bytes = kind.bytes;
             bytes[kind.still_reads_at] = static_cast<char>(bytes[kind.still_reads_at] ^ 0x04);
             write_file(copy, bytes);
             return bytes;
         },
         3, Told::kept_aside, "its bytes are not those its last save wrote, by its check file CHECK"},
        {"the copy is a folder",
         [](const Kind&, const std::string&, const std::string& copy) {
             std::filesystem::create_directories(copy + "/inside");
             return std::string();
         },
         0, Told::not_kept_aside, "it is a folder, not a file"},
    };
    for (const Kind& kind : kinds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ", " + c.what);
            TempFolder folder;
            const std::string path = folder / (std::string("saves/") + kind.name);
            const std::string copy = core::previous_file_path(path);
            std::filesystem::create_directories(folder / "saves");
            const std::string copy_bytes = c.place(kind, path, copy);
            std::string said;
            const unsigned loaded = kind.run(path, said);
            EXPECT_EQ(loaded, c.loaded);
            EXPECT_EQ(kind.readable(path), c.loaded + 1) << "the main file holds what was loaded and added";
            switch (c.told) {
                case Told::nothing:
                    EXPECT_EQ(said, "") << "a first start";
                    break;
                case Told::brought_back:
                    EXPECT_EQ(said, std::string(kind.file) + " " + path +
                                        " is missing: the copy kept before its last save, " + copy +
                                        ", is used (3 " + kind.word + "s).");
                    EXPECT_EQ(kind.readable(copy), 4u) << "the previous copy is the last save's";
                    break;
                case Told::kept_aside:
                case Told::not_kept_aside: {
                    const std::string head = std::string(kind.file) + " " + path +
                                             " is missing, and the copy kept before its last save, " + copy +
                                             ", is damaged (";
                    const std::string tail =
                        std::string("): ") +
                        (c.told == Told::kept_aside ? "it is kept as " + copy + ".bad"
                                                    : std::string("it could not be kept aside")) +
                        ", and " +
                        (c.loaded
                             ? "what it still reads is used (" + core::counted(c.loaded, kind.word) + ")."
                             : "the game starts without " + std::string(kind.word) + "s.");
                    EXPECT_EQ(said.rfind(head, 0), 0u) << said;
                    EXPECT_TRUE(said.size() > head.size() + tail.size() &&
                                said.compare(said.size() - tail.size(), tail.size(), tail) == 0)
                        << said;
                    if (c.reason) {
                        std::string reason = c.reason;
                        if (reason.find("CHECK") != std::string::npos)
                            reason.replace(reason.find("CHECK"), 5, core::check_file_path(path));
                        EXPECT_EQ(said, head + reason + tail);
                    }
                    if (c.told == Told::kept_aside)
                        EXPECT_TRUE(std::filesystem::is_regular_file(copy + ".bad") &&
                                    read_file(copy + ".bad") == copy_bytes)
                            << "the damaged copy is kept as it was";
                    else
                        EXPECT_TRUE(std::filesystem::is_directory(copy + "/inside")) << "left where it is";
                    break;
                }
            }
            if (c.told != Told::kept_aside)
                EXPECT_FALSE(std::filesystem::exists(copy + ".bad"));
            // The next run finds the files whole.
            std::string next;
            kind.run(path, next);
            EXPECT_EQ(next, "");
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

namespace {

// One kind of player's file for the damage sweep: its name, the bytes of its last two saves, and
// a run of the game on it.
struct SweepFile {
    const char* name;
    // Saves the first and then the last contents at the path, as the game does.
    std::function<void(const std::string& path)> save_twice;
    // Loads the file as a run does, saves at the log-in and at the end; answers what the run held
    // (as the file's bytes) and what it told the player.
    std::function<std::pair<std::string, std::string>(const std::string& path)> run;
};

// Where the sweep damages a file of the size: every cut and every flipped byte (and, by hand, every
// flipped bit); in ./test a sample of them, drawn from a table of seeds, the first and the last
// byte always among them.
struct Damaged {
    std::string what;
    std::function<std::string(const std::string&)> apply;
};

std::vector<Damaged> sweep_damages(std::size_t size, bool full) {
    std::set<std::size_t> cuts, flips;
    if (full) {
        for (std::size_t at = 0; at < size; ++at)
            cuts.insert(at), flips.insert(at);
    } else {
        cuts = {0, size / 2, size - 1};
        flips = {0, size - 1};
        for (const unsigned seed : {11u, 29u, 47u}) {
            std::mt19937 choose(seed);
            std::uniform_int_distribution<std::size_t> offset(0, size - 1);
            for (int i = 0; i < 8; ++i)
                cuts.insert(offset(choose)), flips.insert(offset(choose));
        }
    }
    std::vector<Damaged> damages;
    for (const std::size_t length : cuts)
        damages.push_back({"cut to " + std::to_string(length) + " bytes",
                           [length](const std::string& bytes) { return bytes.substr(0, length); }});
    for (const std::size_t at : flips) {
        damages.push_back({"byte " + std::to_string(at) + " flipped", [at](std::string bytes) {
                               bytes[at] = static_cast<char>(~bytes[at]);
                               return bytes;
                           }});
        for (int bit = 0; full && bit < 8; ++bit)
            damages.push_back({"bit " + std::to_string(bit) + " of byte " + std::to_string(at) + " flipped",
                               [at, bit](std::string bytes) {
                                   bytes[at] = static_cast<char>(bytes[at] ^ (1 << bit));
                                   return bytes;
                               }});
    }
    return damages;
}

std::vector<core::ProfilePtr> players_with_money(std::int32_t money) {
    std::vector<core::ProfilePtr> players;
    for (const char* name : {"Wolfgang Amadeus", "Anna", "Bob"}) {
        auto profile = named(name);
        profile->get_property<core::CampaignPlayer>()->change_money(money);
        players.push_back(profile);
    }
    return players;
}

std::vector<BestResult> three_rows(std::uint32_t days) {
    return {BestResult(u"Wolfgang Amadeus", days, 3400), BestResult(u"Anna", days + 2, 2100),
            BestResult(u"Bob", days + 5, 900)};
}

}  // namespace

// The damage sweep: a players' file and a best results file with three players, saved twice as the
// game saves them (each with its previous copy and its check file), then each damaged in every way
// of the sweep and loaded once as a run loads it. No damage goes by silently: each damaged file is
// told, naming it and kept aside as it was, the run holds what the last good copy (the previous
// one) holds, and that copy holds it still after the run's saves. ./test runs a sample; the whole
// sweep (every cut, flipped byte and flipped bit) runs by hand, its counts printed:
//     VARNWICK_DAMAGE_SWEEP=full TMPDIR=/dev/shm build/test/tests/game/core/core_tests \
//         --gtest_filter='DamageSweep.*'
TEST(DamageSweep, EveryDamageOfASavedFileIsToldAndTheLastGoodCopyKept) {
    const char* mode = std::getenv("VARNWICK_DAMAGE_SWEEP");
    const bool full = mode && std::string(mode) == "full";
    const SweepFile files[] = {
        {"profiles.dat",
         [](const std::string& path) {
             ProfilesStore store(path);
             store.skip_save_at_end();
             for (const auto& player : players_with_money(100))
                 store.add(player);
             store.save();
             store.profile("Anna")->get_property<core::CampaignPlayer>()->change_money(50);
             store.save();
         },
         [](const std::string& path) {
             ProfilesStore store(path);
             std::vector<core::ProfilePtr> held;
             for (unsigned i = 0; i < store.count(); ++i)
                 held.push_back(store.profile_at(i));
             store.save();
             return std::make_pair(ProfilesStore::file_bytes(held), store.load_problem());
         }},
        {"results.bin",
         [](const std::string& path) {
             ASSERT_TRUE(core::save_best_results(path, three_rows(10)));
             ASSERT_TRUE(core::save_best_results(path, three_rows(8)));
         },
         [](const std::string& path) {
             core::BestResultsLoad load = core::load_best_results_checked(path);
             EXPECT_TRUE(core::save_best_results(path, load.rows, load.keep_previous_on_save));
             EXPECT_TRUE(core::save_best_results(path, load.rows));
             return std::make_pair(core::best_results_bytes(load.rows), load.problem);
         }},
    };
    for (const SweepFile& file : files) {
        SCOPED_TRACE(file.name);
        TempFolder folder;
        const std::string path = folder / (std::string("saves/") + file.name);
        const std::string previous = core::previous_file_path(path);
        file.save_twice(path);
        const std::string last = read_file(path), good = read_file(previous);
        const std::string check = read_file(path + ".check");
        ASSERT_FALSE(check.empty());
        ASSERT_EQ(file.run(path).second, "") << "the saved files read whole";
        write_file(path, last);
        write_file(previous, good);
        write_file(path + ".check", check);

        std::size_t tried = 0, told = 0, silent = 0, held_other = 0, copy_kept = 0;
        for (const Damaged& damage : sweep_damages(last.size(), full)) {
            const std::string damaged = damage.apply(last);
            write_file(path, damaged);
            write_file(previous, good);
            write_file(path + ".check", check);
            std::filesystem::remove(path + ".bad");
            const auto [held, said] = file.run(path);
            ++tried;
            const bool named = said.find(path + " ") != std::string::npos &&
                               said.find("it is kept as " + path + ".bad") != std::string::npos &&
                               read_file(path + ".bad") == damaged;
            told += named;
            silent += said.empty();
            held_other += held != good;
            copy_kept += read_file(previous) == good;
            EXPECT_TRUE(named && held == good) << damage.what << ": " << said;
        }
        std::cout << "damage sweep of " << file.name << " (" << last.size() << " bytes"
                  << (full ? "" : ", a sample") << "): " << tried << " damaged files tried, " << told
                  << " caught and told, " << silent << " silent, " << held_other
                  << " held other than the last good copy, " << copy_kept << " with the previous copy intact"
                  << std::endl;
        EXPECT_EQ(told, tried);
        EXPECT_EQ(silent, 0u);
        EXPECT_EQ(held_other, 0u);
        EXPECT_EQ(copy_kept, tried);
    }
}
