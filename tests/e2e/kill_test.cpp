// The game killed while it plays: a script of play runs in a child process that is killed
// (SIGKILL) at moments chosen by a seeded generator, inside a save (before one of its steps) or
// between frames, some of them around the purchase of a shop and the end of a level; the
// players' files must be as they were before the interrupted save, the game's readers must read
// them whole and the game started again must greet the saved player.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "game/core/campaign_player.h"
#include "game/core/profiles_store.h"
#include "game/core/results_file.h"
#include "game/core/safe_save.h"
#include "game/screens/game_screens_context.h"
#include "platform/headless.h"
#include "tests/e2e/e2e_support.h"
#include "tools/varnwick/program.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;
using ostra::varnwick::core::SaveStep;

// Where a child run is killed: before `step` of save number `save` (counted from 0) or of the
// first save that starts at update step `from_frame` or later; or, when both are negative,
// before update step `frame`.
struct KillPoint {
    int save = -1;
    int from_frame = -1;
    SaveStep step = SaveStep::create_folders;
    int frame = 0;
    bool in_save() const { return save >= 0 || from_frame >= 0; }
};

// The update steps the child has run so far (the save hook runs in the same process).
int g_frames_played = 0;

// The game of the program folder run in this (child) process, on the virtual clock.
void play_in_child(const ProgramFolder& game, const std::string& user, const std::vector<ScriptLine>& lines,
                   int kill_frame) {
    platform::headless::reset();
    platform::headless::use_virtual_clock(true, 100000);
    game.use_user_folders(user);
    fs::current_path(game.program_folder());
    // The campaign's screens, as the program installs them before its game starts.
    ostra::varnwick::gui::install_campaign_screens();
    {
        InProcessGame app(game.program_folder());
        app.Init();
        app.MakeWindow();
        int frame = 0;
        std::ostringstream out;
        for (const ScriptLine& line : lines) {
            if (line.kind == ScriptLine::point || line.kind == ScriptLine::expect) {
                // The recording takes a frame for the picture: so does the child, so that it
                // plays the recorded game (the level's floor and orders follow every frame run).
                if (kill_frame > 0 && frame >= kill_frame)
                    raise(SIGKILL);
                std::istringstream script("steps 1\n");
                ostra::varnwick::run_script(app, script, out);
                g_frames_played = ++frame;
                continue;
            }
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
                g_frames_played = frame;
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

// The update steps the child runs for a line: a picture's frame for a fixed point or an
// expect, none for a wait.
int child_steps(const ScriptLine& line) {
    return line.kind == ScriptLine::point || line.kind == ScriptLine::expect ? 1 : steps_of(line);
}

// The update steps the child runs before each line of the script.
std::vector<int> frames_before(const std::vector<ScriptLine>& lines) {
    std::vector<int> frames;
    int frame = 0;
    for (const ScriptLine& line : lines) {
        frames.push_back(frame);
        frame += child_steps(line);
    }
    return frames;
}

// The moment a fixed point of the script shows the outcome of: from the last click or key before
// it to the point, in update steps; {-1, -1} when the script has no such point.
std::pair<int, int> moment_before(const std::vector<ScriptLine>& lines, const std::string& point) {
    const std::vector<int> frames = frames_before(lines);
    int input = -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == ScriptLine::click || lines[i].kind == ScriptLine::key)
            input = static_cast<int>(i);
        if (lines[i].kind == ScriptLine::point && lines[i].text == point && input >= 0)
            return {frames[input], frames[i]};
    }
    return {-1, -1};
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
        frames += child_steps(line);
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
    // The moments that change the most: the purchase of a shop and the end of a level, each killed
    // once between the click and its outcome and once inside the first save after the click.
    for (const char* point : {"shop-bought", "mission-complete"}) {
        const auto [from, to] = moment_before(lines, point);
        if (from < 0)
            continue;
        KillPoint inside;
        inside.frame = std::uniform_int_distribution<int>(from + 1, to)(choose);
        kills.push_back(inside);
        KillPoint saving;
        saving.from_frame = from;
        saving.step = static_cast<SaveStep>(
            std::uniform_int_distribution<int>(0, static_cast<int>(SaveStep::count) - 1)(choose));
        kills.push_back(saving);
    }

    int number = 0;
    for (const KillPoint& kill : kills) {
        const std::string user = "killed" + std::to_string(number++);
        SCOPED_TRACE(kill.in_save() ? "save " +
                                          (kill.save >= 0 ? std::to_string(kill.save)
                                                          : "from frame " + std::to_string(kill.from_frame)) +
                                          " before step " + std::to_string(static_cast<int>(kill.step))
                                    : "frame " + std::to_string(kill.frame));
        const std::string before = game.home(user) + "/before-the-save";
        const auto [signal, code] = in_child([&] {
            int started = 0;
            int started_late = 0;  // the saves started from kill.from_frame on
            bool chosen = false;   // the save under way is the one to interrupt
            ostra::varnwick::core::set_save_interruption([&](SaveStep step) {
                if (step == SaveStep::create_folders) {
                    const int number = started++;
                    const bool late = kill.from_frame >= 0 && g_frames_played >= kill.from_frame;
                    chosen = kill.save >= 0 ? number == kill.save : late && started_late++ == 0;
                    if (chosen) {
                        // The files as they are before the save that is going to be interrupted.
                        fs::create_directories(before);
                        std::error_code error;
                        fs::copy(game.saves(user), before, fs::copy_options::recursive, error);
                    }
                }
                if (chosen && step == kill.step)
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
        if (kill.in_save()) {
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

// Nothing the player has is lost to a kill: a purchase is saved at once, and a working day is
// saved as soon as its result is the player's (its message shows). Each run is killed right
// after the frame of the script's fixed point, before anything else saves, and the players' file
// then holds the purchase and the day.
TEST(KillWhilePlaying, APurchaseAndAFinishedDayAreSavedAtOnce) {
    ProgramFolder game;
    const std::vector<ScriptLine> lines = read_script(script_path("campaign.txt"));
    const std::vector<int> frames = frames_before(lines);
    auto frame_of = [&](const std::string& point) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].kind == ScriptLine::point && lines[i].text == point)
                return frames[i] + 1;
        return -1;
    };
    struct Saved {
        std::string shop_state;  // of the shop the script buys
        int day = -1;
    };
    auto killed_after = [&](const std::string& point) {
        const int frame = frame_of(point);
        EXPECT_GT(frame, 0) << point;
        const std::string user = "after-" + point;
        const auto [signal, code] = in_child([&] { play_in_child(game, user, lines, frame); });
        EXPECT_EQ(signal, SIGKILL) << point << ": the run was not killed (exit " << code << ")";
        const std::string report = game.home(user) + "/saved.txt";
        in_child([&] {
            game.use_user_folders(user);
            // Never destroyed: the store saves when it goes, and the file must stay as it is.
            auto* store = new ostra::varnwick::core::ProfilesStore(game.saves(user) + "/profiles.dat");
            std::string text = "none -1";
            if (const auto profile = store->profile_at(0))
                if (const auto campaign = profile->get_property<ostra::varnwick::core::CampaignPlayer>())
                    text = std::to_string(static_cast<int>(campaign->get_shop_state("shop-1"))) + " " +
                           std::to_string(campaign->day());
            test_support::write_file(report, text);
            _exit(0);
        });
        Saved saved;
        std::istringstream(test_support::read_file(report)) >> saved.shop_state >> saved.day;
        return saved;
    };
    const Saved bought = killed_after("shop-bought");
    EXPECT_EQ(bought.shop_state, std::to_string(static_cast<int>(ostra::varnwick::core::ShopState::opened)))
        << "the shop bought is the player's";
    const Saved day = killed_after("mission-complete");
    EXPECT_EQ(day.shop_state, bought.shop_state);
    EXPECT_EQ(day.day, bought.day + 1) << "the working day that ended is kept";
}

}  // namespace
