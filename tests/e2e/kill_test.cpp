// The game killed while it plays: a script of play runs in a child process that is killed
// (SIGKILL) at moments chosen by a seeded generator, inside a save (before one of its steps) or
// between frames; the players' files must be as they were before the interrupted save, the
// game's readers must read them whole and the game started again must greet the saved player.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "Core/profiles_store.h"
#include "Core/results_file.h"
#include "Core/safe_save.h"
#include "Gui/app/program.h"
#include "platform/headless.h"
#include "tests/e2e/e2e_support.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;
using ostra::varnwick::core::SaveStep;

// Where a child run is killed: before `step` of save number `save` (counted from 0), or, when
// save is negative, before update step `frame`.
struct KillPoint {
    int save = -1;
    SaveStep step = SaveStep::create_folders;
    int frame = 0;
};

// The game of the program folder run in this (child) process, on the virtual clock.
void play_in_child(const ProgramFolder& game, const std::string& user, const std::vector<ScriptLine>& lines,
                   int kill_frame) {
    platform::headless::reset();
    platform::headless::use_virtual_clock(true, 100000);
    game.use_user_folders(user);
    fs::current_path(game.program_folder());
    {
        InProcessGame app(game.program_folder());
        app.Init();
        app.MakeWindow();
        int frame = 0;
        std::ostringstream out;
        for (const ScriptLine& line : lines) {
            if (line.kind == ScriptLine::point || line.kind == ScriptLine::expect)
                continue;
            if (line.kind == ScriptLine::wait) {
                std::istringstream script(recording_script({line}, ""));
                ostra::varnwick::run_script(app, script, out);
                continue;
            }
            // A steps line runs one step at a time, so that a kill can fall between any two.
            const int repeat = line.kind == ScriptLine::steps ? line.a : 1;
            ScriptLine one = line;
            if (line.kind == ScriptLine::steps)
                one.a = 1;
            for (int i = 0; i < repeat; ++i) {
                if (kill_frame > 0 && frame >= kill_frame)
                    raise(SIGKILL);
                std::istringstream script(recording_script({one}, ""));
                if (ostra::varnwick::run_script(app, script, out) == 0)
                    break;
                frame += steps_of(one);
            }
            if (app.IsShuttingDown())
                break;
        }
    }
    _exit(0);
}

// Runs the function in a child process; answers the signal that ended it (0 for an exit) and
// the exit code.
template <class F>
std::pair<int, int> in_child(F&& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        return {WTERMSIG(status), 0};
    return {0, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string script_path(const char* name) {
    return std::string(VARNWICK_SOURCE_DIR) + "/tests/e2e/scripts/" + name;
}

// Only the players' files count: the previous copies and the temporary file a save leaves are
// its own business.
std::map<std::string, std::uint64_t> players_files(const std::map<std::string, std::uint64_t>& files) {
    std::map<std::string, std::uint64_t> kept;
    for (const auto& [name, hash] : files)
        if (name.find(".prev") == std::string::npos && name.find(".tmp") == std::string::npos)
            kept.emplace(name, hash);
    return kept;
}

TEST(KillWhilePlaying, RestartFindsTheOldOrTheNewSavesNeverBrokenOnes) {
    ProgramFolder game;
    const std::vector<ScriptLine> lines = read_script(script_path("campaign.txt"));
    // The frames the child runs (it keeps no pictures); the game ends a little before.
    int frames = 0;
    for (const ScriptLine& line : lines)
        if (line.kind != ScriptLine::point && line.kind != ScriptLine::expect)
            frames += steps_of(line);
    frames -= 10;

    // A handful of moments, the same on every run: two inside saves (the script saves the new
    // player, on the way through the menus and at the exit: four times), one between frames.
    std::mt19937 choose(45);
    std::vector<KillPoint> kills;
    for (int i = 0; i < 2; ++i) {
        KillPoint kill;
        kill.save = std::uniform_int_distribution<int>(0, 3)(choose);
        kill.step = static_cast<SaveStep>(
            std::uniform_int_distribution<int>(0, static_cast<int>(SaveStep::count) - 1)(choose));
        kills.push_back(kill);
    }
    KillPoint between;
    between.frame = std::uniform_int_distribution<int>(1, frames - 1)(choose);
    kills.push_back(between);

    int number = 0;
    for (const KillPoint& kill : kills) {
        const std::string user = "killed" + std::to_string(number++);
        SCOPED_TRACE(kill.save >= 0 ? "save " + std::to_string(kill.save) + " before step " +
                                          std::to_string(static_cast<int>(kill.step))
                                    : "frame " + std::to_string(kill.frame));
        const std::string before = game.home(user) + "/before-the-save";
        const auto [signal, code] = in_child([&] {
            int started = 0;
            ostra::varnwick::core::set_save_interruption([&](SaveStep step) {
                if (step == SaveStep::create_folders && started++ == kill.save) {
                    // The files as they are before the save that is going to be interrupted.
                    fs::create_directories(before);
                    std::error_code error;
                    fs::copy(game.saves(user), before, fs::copy_options::recursive, error);
                }
                if (kill.save >= 0 && started - 1 == kill.save && step == kill.step)
                    raise(SIGKILL);
                return false;
            });
            play_in_child(game, user, lines, kill.frame);
        });
        ASSERT_EQ(signal, SIGKILL) << "the run was not killed (exit " << code
                                   << "): the script saves fewer times or ends sooner than the moment chosen";

        // A save killed before its last step leaves the players' files as they were before it:
        // the new contents take the file's place in one rename, the last step.
        const auto left = players_files(file_hashes(game.saves(user)));
        if (kill.save >= 0) {
            EXPECT_EQ(left, players_files(file_hashes(before)))
                << "the interrupted save changed the players' files";
        }

        // Read again as the game reads them at its start: whole, nothing set aside as damaged.
        const std::string report = game.home(user) + "/read.txt";
        in_child([&] {
            game.use_user_folders(user);
            // Never destroyed: the store saves when it goes, and the files must stay as they are.
            auto* store = new ostra::varnwick::core::ProfilesStore(game.saves(user) + "/profiles.dat");
            const auto results =
                ostra::varnwick::core::load_best_results_checked(game.saves(user) + "/results.bin");
            test_support::write_file(
                report, std::to_string(store->count()) + "|" + store->load_problem() + "|" + results.problem);
            _exit(0);
        });
        const std::string read = test_support::read_file(report);
        EXPECT_EQ(read, std::string(left.count("profiles.dat") ? "1" : "0") + "||")
            << "the saved player is lost or a file is damaged";
    }

    // The game itself started on the last killed run's files: after loading, the saved player is
    // there.
    const std::string user = "killed" + std::to_string(number - 1);
    const std::string top = game.home(user) + "/top.txt";
    in_child([&] {
        platform::headless::reset();
        platform::headless::use_virtual_clock(true, 100000);
        game.use_user_folders(user);
        fs::current_path(game.program_folder());
        InProcessGame app(game.program_folder());
        app.Init();
        app.MakeWindow();
        std::string shown = "top LoadingScreen\n";
        for (int i = 0; i < 300 && shown == "top LoadingScreen\n"; ++i) {
            std::istringstream script("steps 10\ntop\n");
            std::ostringstream out;
            ostra::varnwick::run_script(app, script, out);
            shown = out.str().substr(0, out.str().find('\n') + 1);
        }
        test_support::write_file(top, shown);
        _exit(0);
    });
    const bool has_player = fs::exists(game.saves(user) + "/profiles.dat");
    // The player the killed run was logged in as is asked for again when the kill came before
    // the game noted it; the player is there either way.
    const std::vector<std::string> shown = screens_named(test_support::read_file(top));
    ASSERT_EQ(shown.size(), 1u) << test_support::read_file(top);
    if (has_player)
        EXPECT_TRUE(shown[0] == "MainMenuScreen" || shown[0] == "SelectPlayerScreen") << shown[0];
    else
        EXPECT_EQ(shown[0], "NewPlayerScreen");
}

}  // namespace
