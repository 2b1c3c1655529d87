// The game killed while it plays: a script of play runs in a child process, and at moments chosen
// by a seeded generator, inside a save (before one of its steps) or between frames, some of them
// around the purchase of a shop and the end of a level, a fork of it is killed (SIGKILL); the
// players' files must be as they were before the interrupted save, the game's readers must read
// them whole and the game started again must greet the saved player.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "game/app/game_screen_system.h"
#include "game/app/message_box_screen.h"
#include "game/app/session_control.h"
#include "game/core/campaign_player.h"
#include "game/core/expedition_descriptor.h"
#include "game/core/profile.h"
#include "game/core/profiles_store.h"
#include "game/core/results_file.h"
#include "game/core/safe_save.h"
#include "game/core/session.h"
#include "game/screens/shop_screen.h"
#include "platform/headless.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/program_progress.h"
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

// The update steps the played run has run so far (the save hook runs in the same process).
int g_frames_played = 0;

// The game as it is when a run is killed: what the test does with it right before the kill, given
// the folder of the kill's user (where it may note what the game held).
using BeforeKill = std::function<void(InProcessGame&, const std::string& home)>;

// One kill of a played script: where, what runs in the game right before a kill between frames
// (`plays_on`: it runs the game further, so that the game after it is no longer the script's),
// and the user whose folders receive what the killed run left (for a kill inside a save, the
// files as they were before that save in the user "<user>/before").
struct Kill {
    KillPoint at;
    std::string user;
    BeforeKill before_kill;
    bool plays_on = false;
};

// The folders of the user that plays the script once for all its kills.
constexpr const char* kPlayedUser = "played";

// What a kill's run ended with, written by the played run into the kill's folder: "<signal>
// <exit code>", or why the kill could not be made.
std::string ended_file(const ProgramFolder& game, const std::string& user) {
    return game.home(user) + "/ended.txt";
}

// A user's folders (not the runtime folder, whose files are the live process's) copied over
// another's.
void copy_user_files(const std::string& from, const std::string& to) {
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from)) {
        if (entry.path().filename() == "runtime")
            continue;
        const fs::path target = fs::path(to) / entry.path().filename();
        fs::remove_all(target);
        fs::copy(entry.path(), target, fs::copy_options::recursive);
    }
}

// The kills of one played script, made in the process that plays it. At each kill point the
// played run forks and the fork is killed at once: it is the game as a run replayed from the start
// would be there, killed there, and it runs nothing of its own, so no lock another thread of the
// game held at the fork matters. The played run keeps what the kill left in the kill's folders
// (nothing ran in between, so its own files are that) and plays on: the script is played once
// for all its kills, and no further than the last.
class KillRuns {
public:
    KillRuns(const ProgramFolder& game, std::vector<Kill> kills) : game_(game), kills_(std::move(kills)) {
        made_.assign(kills_.size(), false);
        in_this_save_.assign(kills_.size(), false);
        // The kills' folders, where what runs before a kill may note what the game held.
        for (const Kill& kill : kills_)
            fs::create_directories(game_.home(kill.user));
    }

    // Before update step `frame`: each kill between frames that is due.
    void before_step(InProcessGame& app, int frame) {
        for (std::size_t i = 0; i < kills_.size(); ++i) {
            const Kill& kill = kills_[i];
            if (made_[i] || kill.at.in_save() || kill.at.frame <= 0 || frame < kill.at.frame)
                continue;
            if (kill.plays_on && pending_() > 1) {
                made_[i] = true;
                test_support::write_file(ended_file(game_, kill.user),
                                         "a kill whose last moments play on must be its script's last");
                continue;
            }
            if (kill.before_kill)
                kill.before_kill(app, game_.home(kill.user));
            kill_fork_(i);
        }
    }

    // The save hook: at the start of the save a kill is inside, the files as they are before it;
    // before the kill's step, the kill.
    bool before_save_step(SaveStep step) {
        if (step == SaveStep::create_folders) {
            const int number = saves_started_++;
            for (std::size_t i = 0; i < kills_.size(); ++i) {
                const KillPoint& at = kills_[i].at;
                in_this_save_[i] =
                    !made_[i] && (at.save >= 0 ? number == at.save
                                               : at.from_frame >= 0 && g_frames_played >= at.from_frame);
                if (in_this_save_[i])
                    copy_user_files(game_.home(kPlayedUser), game_.home(kills_[i].user + "/before"));
            }
        }
        for (std::size_t i = 0; i < kills_.size(); ++i)
            if (in_this_save_[i] && !made_[i] && step == kills_[i].at.step)
                kill_fork_(i);
        return false;
    }

private:
    std::size_t pending_() const { return std::count(made_.begin(), made_.end(), false); }

    // Forks the game, kills the fork and keeps the files it left.
    void kill_fork_(std::size_t i) {
        made_[i] = true;
        const pid_t pid = fork();
        if (pid == 0) {
            raise(SIGKILL);
            _exit(1);
        }
        const int status = test_support::wait_for_end(pid, "the killed copy of the game's end").status;
        const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        copy_user_files(game_.home(kPlayedUser), game_.home(kills_[i].user));
        test_support::write_file(ended_file(game_, kills_[i].user),
                                 std::to_string(signal) + " " + std::to_string(code));
        if (pending_() == 0)
            _exit(0);  // the rest of the script is no kill's
    }

    const ProgramFolder& game_;
    std::vector<Kill> kills_;
    std::vector<bool> made_;
    std::vector<bool> in_this_save_;  // the save under way is the one the kill is inside
    int saves_started_ = 0;
};

ostra::varnwick::core::Session& session_of(InProcessGame& app) {
    return *app.game_screens()->get_session_controller()->session();
}

std::shared_ptr<ostra::varnwick::core::CampaignPlayer> campaign_now(InProcessGame& app) {
    const auto profile = session_of(app).profile();
    return profile ? profile->get_property<ostra::varnwick::core::CampaignPlayer>() : nullptr;
}

// The game of the program folder run in this (child) process, on the virtual clock, with
// `before_step` called before each update step. It says where it is at each wait, expect and fixed
// point of the script: the line, the update step and the campaign's day.
void play_in_child(const ProgramFolder& game, const std::string& user, const std::vector<ScriptLine>& lines,
                   const std::function<void(InProcessGame&, int frame)>& before_step) {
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
            if (line.kind == ScriptLine::point || line.kind == ScriptLine::expect ||
                line.kind == ScriptLine::wait) {
                const auto campaign = campaign_now(app);
                say(where(line) + " (step " + std::to_string(frame) +
                    (campaign ? ", day " + std::to_string(campaign->day()) : std::string()) + ")");
            }
            if (line.kind == ScriptLine::point || line.kind == ScriptLine::expect) {
                // The recording takes a frame for the picture: so does the child, so that it
                // plays the recorded game (the level's floor and orders follow every frame run).
                before_step(app, frame);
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
                before_step(app, frame);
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
// the exit code. A child the wait for its end gives up on (it hangs, or the test's own time limit
// runs out: tests/support/program_progress.h) is killed, and the test fails saying so (the child's
// last words say where it was).
template <class F>
std::pair<int, int> in_child(F&& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    const test_support::ProgramEnd end =
        test_support::wait_for_end(pid, "the game played in a child process");
    if (!end.ended)
        ADD_FAILURE() << end.why;
    const int status = end.status;
    if (WIFSIGNALED(status))
        return {WTERMSIG(status), 0};
    return {0, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Plays the script once in a child process with every kill of the list (see KillRuns).
void play_with_kills(const ProgramFolder& game, const std::vector<ScriptLine>& lines,
                     const std::vector<Kill>& kills) {
    in_child([&] {
        KillRuns runs(game, kills);
        ostra::varnwick::core::set_save_interruption(
            [&](SaveStep step) { return runs.before_save_step(step); });
        play_in_child(game, kPlayedUser, lines,
                      [&](InProcessGame& app, int frame) { runs.before_step(app, frame); });
    });
}

// How a kill's run ended: "" when the kill ended it, else what happened instead.
std::string kill_problem(const ProgramFolder& game, const std::string& user) {
    if (!fs::exists(ended_file(game, user)))
        return "the run was not killed: the script saves fewer times or ends sooner than the moment chosen";
    const std::string ended = test_support::read_file(ended_file(game, user));
    int signal = -1, code = -1;
    if (!(std::istringstream(ended) >> signal >> code))
        return ended;
    if (signal != SIGKILL)
        return "the run was not killed (signal " + std::to_string(signal) + ", exit " + std::to_string(code) +
               ")";
    return "";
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

// Only the players' files count: the previous copies, the temporary file a save leaves and the
// check files, which a save rewrites on either side of replacing the file, are its own business
// (whether the check files agree with the files is the reader's to say: read_problem).
std::map<std::string, std::uint64_t> players_files(const std::map<std::string, std::uint64_t>& files) {
    std::map<std::string, std::uint64_t> kept;
    for (const auto& [name, hash] : files)
        if (name.find(".prev") == std::string::npos && name.find(".tmp") == std::string::npos &&
            name.find(".check") == std::string::npos)
            kept.emplace(name, hash);
    return kept;
}

// The rules the harness holds the game to, each a check that answers "" when it holds and
// otherwise what broke, naming the file or the field.

// An interrupted save leaves the players' files as they were before it.
std::string interrupted_save_problem(const std::map<std::string, std::uint64_t>& before,
                                     const std::map<std::string, std::uint64_t>& after) {
    const auto kept_before = players_files(before), kept_after = players_files(after);
    for (const auto& [name, hash] : kept_before) {
        const auto found = kept_after.find(name);
        if (found == kept_after.end())
            return "the interrupted save removed " + name;
        if (found->second != hash)
            return "the interrupted save changed " + name;
    }
    for (const auto& [name, hash] : kept_after)
        if (!kept_before.count(name))
            return "the interrupted save added " + name;
    return "";
}

// The players' files read whole as the game reads them at its start: the player there when
// profiles.dat is, nothing set aside as damaged.
std::string read_problem(const ProgramFolder& game, const std::string& user) {
    const std::string saves = game.saves(user);
    const std::string report = game.home(user) + "/read.txt";
    in_child([&] {
        game.use_user_folders(user);
        // Never destroyed: the store saves when it goes, and the files must stay as they are.
        auto* store = new ostra::varnwick::core::ProfilesStore(saves + "/profiles.dat");
        const auto results = ostra::varnwick::core::load_best_results_checked(saves + "/results.bin");
        test_support::write_file(report, std::to_string(store->count()) + "\n" + store->load_problem() +
                                             "\n" + results.problem + "\n");
        _exit(0);
    });
    std::istringstream read(test_support::read_file(report));
    std::string count, profiles, results;
    std::getline(read, count);
    std::getline(read, profiles);
    std::getline(read, results);
    const std::string players = fs::exists(saves + "/profiles.dat") ? "1" : "0";
    if (!profiles.empty())
        return "profiles.dat: " + profiles;
    if (count != players)
        return "profiles.dat gives " + count + " players, " + players + " saved";
    if (!results.empty())
        return "results.bin: " + results;
    return "";
}

// The game started again shows (its first screen after loading, a "top" line) the saved player:
// the menu or the choice of player when there is one, the new player's dialog otherwise.
std::string greeting_problem(bool has_player, const std::string& top) {
    const std::vector<std::string> shown = screens_named(top);
    if (shown.size() != 1)
        return "no screen after loading: " + top;
    const bool greets = has_player ? shown[0] == "MainMenuScreen" || shown[0] == "SelectPlayerScreen"
                                   : shown[0] == "NewPlayerScreen";
    return greets ? "" : shown[0] + " with " + (has_player ? "a saved player" : "no saved player");
}

// The campaign's fields as saved against those the game held (campaign_fields' lines): the first
// field that differs.
std::string fields_problem(const std::string& saved, const std::string& held) {
    std::istringstream saved_lines(saved), held_lines(held);
    std::string a, b;
    for (;;) {
        const bool more_saved = static_cast<bool>(std::getline(saved_lines, a));
        const bool more_held = static_cast<bool>(std::getline(held_lines, b));
        if (!more_saved && !more_held)
            return "";
        if (!more_saved || !more_held || a != b)
            return "saved \"" + (more_saved ? a : std::string()) + "\", held \"" +
                   (more_held ? b : std::string()) + "\"";
    }
}

// The first screen of the game started again on the user's files, once it has loaded.
std::string screen_after_restart(const ProgramFolder& game, const std::string& user) {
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
    return test_support::read_file(top);
}

// The kills of each test, the same on every run. Each answers the kills the test makes while the
// script (its lines given) plays, none when the script is not one the test plays.

// A handful of moments of the campaign: two inside saves (the script saves the new player, on the
// way through the menus and at the exit: four times), one between frames; and the moments that
// change the most, the purchase of a shop and the end of a level, each killed once between the
// click and its outcome and once inside the first save after the click.
std::vector<Kill> restart_kills(const std::string& script, const std::vector<ScriptLine>& lines) {
    if (script != "campaign.txt")
        return {};
    // The frames the child runs (it keeps no pictures); the game ends a little before.
    int frames = 0;
    for (const ScriptLine& line : lines)
        frames += child_steps(line);
    frames -= 10;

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
    std::vector<Kill> runs;
    for (const KillPoint& kill : kills)
        runs.push_back({kill, "killed" + std::to_string(runs.size()), {}});
    return runs;
}

// The frame after a fixed point of the script's; -1 when it has no such point.
int frame_after_point(const std::vector<ScriptLine>& lines, const std::string& point) {
    const std::vector<int> frames = frames_before(lines);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == ScriptLine::point && lines[i].text == point)
            return frames[i] + 1;
    return -1;
}

// Right after the shop's purchase and the day's message of the campaign.
constexpr const char* kSavedAtOncePoints[] = {"shop-bought", "mission-complete"};

std::vector<Kill> saved_at_once_kills(const std::string& script, const std::vector<ScriptLine>& lines) {
    if (script != "campaign.txt")
        return {};
    std::vector<Kill> runs;
    for (const char* point : kSavedAtOncePoints) {
        KillPoint after;
        after.frame = frame_after_point(lines, point);
        runs.push_back({after, std::string("after-") + point, {}});
    }
    return runs;
}

// The saved fields of a player's campaign, a line each: money, respect, day and level; for each
// shop its state, the items on its floor and for sale, their sold counts and the upgrades; the
// active and decoy items of the expedition.
std::string campaign_fields(const ostra::varnwick::core::CampaignPlayer& campaign,
                            const std::string& expedition) {
    std::ostringstream out;
    out << "money " << campaign.money() << "\nrespect " << campaign.respect() << "\nday " << campaign.day()
        << "\nlevel " << campaign.levelset() << "." << campaign.level() << "\n";
    for (const char* shop : {"shop-0", "shop-1", "shop-2", "shop-3"}) {
        out << shop << " state " << static_cast<int>(campaign.get_shop_state(shop)) << "\n"
            << shop << " floor";
        for (const std::string& item : campaign.items_available_for_game(shop))
            out << " " << item << "/" << campaign.sold_count(item);
        out << "\n" << shop << " for sale";
        for (const std::string& item : campaign.items_available_for_buy(shop))
            out << " " << item;
        out << "\n" << shop << " upgrades";
        for (int kind = 0; kind < 12; ++kind)  // every kind a file can hold
            out << " " << campaign.bonus_level(shop, kind);
        out << "\n";
    }
    if (!expedition.empty()) {
        std::string items[16];
        const unsigned count = campaign.copy_active_items(expedition, items, 16);
        out << expedition << " active";
        for (unsigned i = 0; i < count && i < 16; ++i)
            out << " " << items[i];
        out << "\n";
    }
    return out.str();
}

// Writes to `report`, from a child process, what `describe` makes of the campaign the players'
// file of `user` holds, or `none` where it holds none. The store is never destroyed: it saves when
// it goes, and the file must stay as the kill left it.
template <class Describe>
void report_saved_campaign(const ProgramFolder& game, const std::string& user, const std::string& report,
                           const std::string& none, Describe describe) {
    in_child([&] {
        game.use_user_folders(user);
        auto* store = new ostra::varnwick::core::ProfilesStore(game.saves(user) + "/profiles.dat");
        std::string text = none;
        if (const auto profile = store->profile_at(0))
            if (const auto campaign = profile->get_property<ostra::varnwick::core::CampaignPlayer>())
                text = describe(*campaign);
        test_support::write_file(report, text);
        _exit(0);
    });
}

int money_now(InProcessGame& app) {
    const auto campaign = campaign_now(app);
    return campaign ? campaign->money() : -1;
}

// A purchase of each kind, and the end of a working day.
struct Moment {
    const char* name;
    const char* script;
    const char* point;      // the fixed point the moment follows
    const char* next_line;  // "": the point's own frame; else the first such line after it (a
                            // click: the frame after it)
    bool buys_shop_item;    // a shop item is bought on the screen the point shows
};
constexpr Moment kMoments[] = {
    {"active items", "expedition.txt", "active-items", "expect ActiveItemsScreen", false},
    {"day's message", "campaign.txt", "mission-complete", "", false},
    {"shop item", "campaign.txt", "bonuses", "expect ShopScreen", true},
    {"upgrade", "campaign.txt", "bonuses", "", false},
};

// The user whose folders receive the kill of the moment.
std::string moment_user(const Moment& moment) {
    return "bought" + std::to_string(&moment - kMoments);
}

// The frame the moment's run is killed before; -1 when its script lacks the point.
int moment_frame(const Moment& moment, const std::vector<ScriptLine>& lines) {
    const std::vector<int> frames = frames_before(lines);
    bool after_point = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool is_point = lines[i].kind == ScriptLine::point && lines[i].text == moment.point;
        const bool is_click =
            after_point && lines[i].kind == ScriptLine::click && std::string(moment.next_line) == "click";
        const bool is_next = after_point && lines[i].kind == ScriptLine::expect &&
                             "expect " + lines[i].text == moment.next_line;
        after_point = after_point || is_point;
        if (is_click)
            return frames[i] + child_steps(lines[i]);
        if ((is_point && *moment.next_line == 0) || is_next)
            return frames[i] + 1;
    }
    return -1;
}

// Right before each kill the game notes in the kill's folder what it held: the money (and, for the
// shop item, what its purchase did to it), the expedition and every saved field of the campaign.
// The shop item's purchase plays on: its kill is the last of its play.
std::vector<Kill> purchase_kills(const std::string& script, const std::vector<ScriptLine>& lines) {
    std::vector<Kill> runs;
    for (const Moment& moment : kMoments) {
        if (script != moment.script)
            continue;
        KillPoint at;
        at.frame = moment_frame(moment, lines);
        const BeforeKill before_kill = [&moment](InProcessGame& app, const std::string& home) {
            std::string said = "money " + std::to_string(money_now(app));
            if (moment.buys_shop_item) {
                const auto step = [&] {
                    std::istringstream steps("steps 1\n");
                    std::ostringstream out;
                    ostra::varnwick::run_script(app, steps, out);
                };
                const auto top = [&] { return app.game_screens()->top_screen().get(); };
                // The first item on sale the player can pay for, its question answered yes.
                if (auto* shop = dynamic_cast<ostra::varnwick::gui::ShopScreen*>(top())) {
                    for (const std::string& item : shop->offered_items()) {
                        shop->click_item(item);
                        step();
                        auto* box = dynamic_cast<ostra::varnwick::gui::MessageBoxScreen*>(top());
                        said += " " + item + (box ? " asked" : " not asked");
                        if (box)
                            box->on_enter();
                        step();
                        if (money_now(app) < std::stoi(said.substr(6)))
                            break;
                    }
                }
                said += " then " + std::to_string(money_now(app));
            }
            std::string id;
            try {
                id = session_of(app).current_expedition().descriptor_id();
            } catch (const std::exception&) {
                // no expedition at this stage of the campaign
            }
            test_support::write_file(home + "/note.txt", said);
            test_support::write_file(home + "/expedition.txt", id);
            const auto campaign = campaign_now(app);
            test_support::write_file(home + "/expected.txt",
                                     campaign ? campaign_fields(*campaign, id) : "no campaign");
        };
        runs.push_back({at, moment_user(moment), before_kill, moment.buys_shop_item});
    }
    return runs;
}

// The frame after the campaign's main menu: the new player saved.
std::vector<Kill> harness_rules_kills(const std::string& script, const std::vector<ScriptLine>& lines) {
    if (script != "campaign.txt")
        return {};
    KillPoint at;
    at.frame = frame_after_point(lines, "main-menu");
    return {{at, "sound", {}}};
}

// The plays of a script that make the kills of every test: one for all of them, but for a second
// kill whose moments play on (each must end its play: the play's own runs it last, and a kill it
// made before its time says so), which gets a play of its own. Each play has a name: the script's
// stem, and the kill's user after it for a play of its own.
std::map<std::string, std::vector<Kill>> plays_of(const std::string& script) {
    const std::vector<ScriptLine> lines = read_script(script_path(script.c_str()));
    const std::string stem = fs::path(script).stem().string();
    std::map<std::string, std::vector<Kill>> plays;
    bool plays_on = false;
    for (const auto& kills_of : {restart_kills, saved_at_once_kills, purchase_kills, harness_rules_kills})
        for (Kill& kill : kills_of(script, lines)) {
            const bool own = kill.plays_on && plays_on;
            plays_on = plays_on || kill.plays_on;
            plays[own ? stem + "-" + kill.user : stem].push_back(std::move(kill));
        }
    return plays;
}

// The scripts the kill tests play.
constexpr const char* kKillScripts[] = {"campaign.txt", "expedition.txt"};

// Where the fixture test KillPlays keeps what each play's kills left, for the kill tests to read:
// <build>/e2e/kills/<play>/, a folder for each kill's user and the play's inputs.
std::string published_play(const std::string& play) {
    return (fs::path(VARNWICK_BINARY_DIR) / "e2e" / "kills" / play).string();
}

// What a play is made from (the game is this test program).
std::string play_inputs(const std::string& script) {
    return run_inputs(script_path(script.c_str()));
}

// Plays a script once for the kills of a play, in the program folder, and copies what each kill
// left into `into` (a folder for each kill's user).
void make_play(const std::string& script, const std::vector<Kill>& kills, const std::string& into) {
    ProgramFolder game;
    play_with_kills(game, read_script(script_path(script.c_str())), kills);
    for (const Kill& kill : kills) {
        std::error_code error;
        fs::copy(game.home(kill.user), fs::path(into) / kill.user, fs::copy_options::recursive, error);
        EXPECT_FALSE(error) << game.home(kill.user) << ": " << error.message();
    }
}

// What the kills of the users left in the script's plays, in the test's program folder: a folder
// for each user, as if the test had played the script itself. Each play is the one the fixture
// test made from this run's inputs, else one made here (once for all the tests of this process).
void take_kills(ProgramFolder& game, const std::string& script, const std::vector<std::string>& users) {
    static std::map<std::string, std::unique_ptr<test_support::TempFolder>> made_here;
    for (const auto& [play, kills] : plays_of(script)) {
        std::vector<std::string> taken;
        for (const Kill& kill : kills)
            if (std::find(users.begin(), users.end(), kill.user) != users.end())
                taken.push_back(kill.user);
        if (taken.empty())
            continue;
        std::string from = published_play(play);
        if (test_support::read_file(from + "/inputs") != play_inputs(script)) {
            std::unique_ptr<test_support::TempFolder>& own = made_here[play];
            if (!own) {
                say("no play " + play + " from this program, script and content in " + from +
                    ": this run plays its own");
                own = std::make_unique<test_support::TempFolder>("varnwick-e2e-kills");
                make_play(script, kills, own->root());
            }
            from = own->root();
        }
        for (const std::string& user : taken) {
            std::error_code error;
            fs::remove_all(game.home(user), error);
            fs::copy(fs::path(from) / user, game.home(user), fs::copy_options::recursive, error);
        }
    }
}

// A play made once for the kills of all the tests, which read what the kills left. CTest runs it
// first (a kill test run without it plays its own): each play a CTest test of its own, so that
// CTest spreads them over the processors.
class KillPlay : public ::testing::Test {
public:
    KillPlay(std::string script, std::string play) : script_(std::move(script)), play_(std::move(play)) {}
    void TestBody() override {
        const std::string published = published_play(play_);
        const std::string part = part_folder_for(published);
        ASSERT_NE(part, "") << published;
        make_play(script_, plays_of(script_).at(play_), part);
        test_support::write_file(part + "/inputs", play_inputs(script_));
        std::error_code error;
        fs::rename(part, published, error);
        EXPECT_FALSE(error) << part << ": " << error.message();
    }

private:
    std::string script_;
    std::string play_;
};

const bool plays_registered = [] {
    for (const char* script : kKillScripts)
        for (const auto& [play, kills] : plays_of(script)) {
            std::string name = play;
            std::replace(name.begin(), name.end(), '-', '_');
            ::testing::RegisterTest(
                "KillPlays", name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                [script, play = play]() -> KillPlay* { return new KillPlay(script, play); });
        }
    return true;
}();

TEST(KillWhilePlaying, RestartFindsTheOldOrTheNewSavesNeverBrokenOnes) {
    ProgramFolder game;
    const std::vector<Kill> runs = restart_kills("campaign.txt", read_script(script_path("campaign.txt")));
    ASSERT_FALSE(runs.empty());
    std::vector<std::string> users;
    for (const Kill& run : runs)
        users.push_back(run.user);
    take_kills(game, "campaign.txt", users);
    for (const Kill& run : runs) {
        const KillPoint& kill = run.at;
        SCOPED_TRACE(kill.in_save() ? "save " +
                                          (kill.save >= 0 ? std::to_string(kill.save)
                                                          : "from frame " + std::to_string(kill.from_frame)) +
                                          " before step " + std::to_string(static_cast<int>(kill.step))
                                    : "frame " + std::to_string(kill.frame));
        ASSERT_EQ(kill_problem(game, run.user), "");

        // A save killed before it replaces the file leaves the players' files as they were before
        // it: the new contents take the file's place in one rename. Killed after, before its check
        // file is written again, it leaves the new file, which reads whole below.
        if (kill.in_save() && kill.step <= SaveStep::replace)
            EXPECT_EQ(interrupted_save_problem(file_hashes(game.saves(run.user + "/before")),
                                               file_hashes(game.saves(run.user))),
                      "");

        // Read again as the game reads them at its start: whole, nothing set aside as damaged.
        EXPECT_EQ(read_problem(game, run.user), "");
    }

    // The game itself started on the last killed run's files: after loading, the saved player is
    // there.
    const std::string user = runs.back().user;
    // The player the killed run was logged in as is asked for again when the kill came before
    // the game noted it; the player is there either way.
    EXPECT_EQ(
        greeting_problem(fs::exists(game.saves(user) + "/profiles.dat"), screen_after_restart(game, user)),
        "");
}

// Nothing the player has is lost to a kill: a purchase is saved at once, and a working day is
// saved as soon as its result is the player's (its message shows). Each run is killed right
// after the frame of the script's fixed point, before anything else saves, and the players' file
// then holds the purchase and the day.
TEST(KillWhilePlaying, APurchaseAndAFinishedDayAreSavedAtOnce) {
    ProgramFolder game;
    const std::vector<ScriptLine> lines = read_script(script_path("campaign.txt"));
    std::vector<std::string> users;
    for (const char* point : kSavedAtOncePoints) {
        EXPECT_GT(frame_after_point(lines, point), 0) << point;
        users.push_back(std::string("after-") + point);
    }
    take_kills(game, "campaign.txt", users);
    struct Saved {
        std::string shop_state;  // of the shop the script buys
        int day = -1;
    };
    auto killed_after = [&](const std::string& point) {
        const std::string user = "after-" + point;
        EXPECT_EQ(kill_problem(game, user), "") << point;
        const std::string report = game.home(user) + "/saved.txt";
        report_saved_campaign(game, user, report, "none -1", [](const auto& campaign) {
            return std::to_string(static_cast<int>(campaign.get_shop_state("shop-1"))) + " " +
                   std::to_string(campaign.day());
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

// A purchase of each kind, and the end of a working day, saved at once and whole: a run killed
// right after it (the frame after the purchase's click, before any other save) leaves in the
// players' file every saved field of the campaign as the game held it at the kill: money, respect,
// day, level, each shop's state, items, sold counts and upgrades, the expedition's items.
TEST(KillWhilePlaying, EveryKindOfPurchaseAndTheDaysEndAreSavedWholeAtOnce) {
    ProgramFolder game;
    for (const Moment& moment : kMoments) {
        ASSERT_GT(moment_frame(moment, read_script(script_path(moment.script))), 0)
            << moment.script << " has no " << moment.point;
        take_kills(game, moment.script, {moment_user(moment)});
    }

    for (const Moment& moment : kMoments) {
        SCOPED_TRACE(moment.name);
        const std::string user = moment_user(moment);
        const std::string expected = game.home(user) + "/expected.txt";
        const std::string saved = game.home(user) + "/saved.txt";
        const std::string expedition = game.home(user) + "/expedition.txt";
        const std::string note = game.home(user) + "/note.txt";
        // Each moment is checked whatever became of the others: in the play shared with the other
        // tests, a fault that moves a save may keep the shop item's kill, which must end the play,
        // from being made, and says so.
        const std::string problem = kill_problem(game, user);
        EXPECT_EQ(problem, "");
        if (!problem.empty())
            continue;
        const std::string said = test_support::read_file(note);
        if (moment.buys_shop_item) {
            int before = -1, after = -1;
            std::istringstream(said.substr(6)) >> before;
            std::istringstream(said.substr(said.rfind(' ') + 1)) >> after;
            ASSERT_LT(after, before) << "no shop item was bought: " << said;
        }
        report_saved_campaign(game, user, saved, "no campaign", [&](const auto& campaign) {
            return campaign_fields(campaign, test_support::read_file(expedition));
        });
        EXPECT_EQ(fields_problem(test_support::read_file(saved), test_support::read_file(expected)), "")
            << "the players' file after the kill against what the game held (" << said << ")";
    }
}

// Each rule of the harness fails on its own fault, with a message naming the file or the field:
// the files of a real run (the new player saved at the main menu) pass every rule, and each case
// damages them, or what the game shows or held, the way a broken save would.
TEST(KillHarnessRules, EachRuleFailsOnTheFaultItNames) {
    ProgramFolder game;
    ASSERT_GT(frame_after_point(read_script(script_path("campaign.txt")), "main-menu"), 0);
    take_kills(game, "campaign.txt", {"sound"});
    ASSERT_EQ(kill_problem(game, "sound"), "");
    const std::string held = "money 1000\nday 1\nshop-1 floor violet_bulbs/0\n";

    // The sound files pass every rule.
    const auto sound = file_hashes(game.saves("sound"));
    ASSERT_TRUE(sound.count("profiles.dat"));
    EXPECT_EQ(interrupted_save_problem(sound, sound), "");
    EXPECT_EQ(read_problem(game, "sound"), "");
    EXPECT_EQ(greeting_problem(true, screen_after_restart(game, "sound")), "");
    EXPECT_EQ(fields_problem(held, held), "");

    // One fault a case, on a copy of the sound files: the rule it breaks, and the words the
    // rule's message must hold.
    const std::string profiles = test_support::read_file(game.saves("sound") + "/profiles.dat");
    const struct Fault {
        const char* name;
        std::function<std::string(const std::string& user)> rule;
        const char* named;
    } faults[] = {
        {"a save that writes into the file in place",
         [&](const std::string& user) {
             test_support::write_file(game.saves(user) + "/profiles.dat",
                                      profiles.substr(0, profiles.size() / 2));
             return interrupted_save_problem(sound, file_hashes(game.saves(user)));
         },
         "changed profiles.dat"},
        {"a save that removes the file before its new one is whole",
         [&](const std::string& user) {
             fs::remove(game.saves(user) + "/profiles.dat");
             return interrupted_save_problem(sound, file_hashes(game.saves(user)));
         },
         "removed profiles.dat"},
        {"a save that leaves a second players' file",
         [&](const std::string& user) {
             test_support::write_file(game.saves(user) + "/profiles.dat.new", profiles);
             return interrupted_save_problem(sound, file_hashes(game.saves(user)));
         },
         "added profiles.dat.new"},
        {"a players' file cut short",
         [&](const std::string& user) {
             test_support::write_file(game.saves(user) + "/profiles.dat",
                                      profiles.substr(0, profiles.size() - 7));
             return read_problem(game, user);
         },
         "profiles.dat"},
        {"a damaged best results file",
         [&](const std::string& user) {
             test_support::write_file(game.saves(user) + "/results.bin", "not the results");
             return read_problem(game, user);
         },
         "results.bin"},
        {"a restart that forgets the saved player",
         [&](const std::string& user) {
             // The players' file taken away after the run: the game starts as for a new player.
             fs::rename(game.saves(user) + "/profiles.dat", game.saves(user) + "/gone.dat");
             const std::string top = screen_after_restart(game, user);
             return greeting_problem(true, top);
         },
         "NewPlayerScreen with a saved player"},
        {"a purchase the save left out",
         [&](const std::string&) { return fields_problem("money 1000\nday 1\nshop-1 floor\n", held); },
         "shop-1 floor violet_bulbs/0"},
        {"a field the save left out at the end",
         [&](const std::string&) { return fields_problem("money 1000\nday 1\n", held); },
         "shop-1 floor violet_bulbs/0"},
    };
    int number = 0;
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        const std::string user = "fault" + std::to_string(number++);
        fs::create_directories(game.saves(user));
        fs::copy(game.saves("sound"), game.saves(user), fs::copy_options::recursive);
        const std::string problem = fault.rule(user);
        EXPECT_NE(problem.find(fault.named), std::string::npos) << "the rule answered \"" << problem << "\"";
    }
}

}  // namespace
