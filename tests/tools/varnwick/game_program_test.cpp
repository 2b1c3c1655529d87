// The game program itself, started as players start it: from a folder that holds its data, a
// scripted headless run from start to the exit, and a real window under Xvfb.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/foundation/log.h"
#include "tests/game/app/game_fixture.h"
#include "tests/support/golden_png.h"
#include "tests/support/program_progress.h"
#include "tests/support/user_folders.h"
#include "tests/support/xvfb_display.h"

extern char** environ;

namespace {

using namespace game_test;

// The program copied into the fixture's program folder, so that it finds the fixture's data.
std::string install_program(GameFolder& game) {
    const std::string target = game.program() + "varnwick";
    std::filesystem::copy_file(VARNWICK_GAME_PROGRAM, target);
    return target;
}

// Starts the program with its arguments, its output going to a file; answers the process id.
pid_t start_program(const std::vector<std::string>& args, const std::string& output) {
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

int wait_exit(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program's log beside it ("" when none was written).
std::string log_text(GameFolder& game) {
    const std::string log = game.program() + "varnwick.log";
    return std::filesystem::exists(log) ? test_support::read_file(log) : std::string();
}

// The per-user folders inside the temporary folder for the programs started.
void private_user_folders(GameFolder& game) {
    test_support::use_private_user_folders(game.folder() / "home", game.folder() / "config-home",
                                           game.folder() / "runtime");
}

TEST(GameProgram, ScriptedHeadlessRunReachesTheMenuAndExitsZero) {
    GameFolder game;
    private_user_folders(game);
    const std::string program = install_program(game);
    const std::string script =
        game.folder().write("run.txt",
                            "steps 40\ntop\nclick 300 265\ntype Zed\nkey 13\nsteps 10\ntop\n"
                            "click 400 380\nsteps 5\ntop\nkey 13\nsteps 10\n");
    // Started from another folder: the program finds its data beside itself.
    const std::string output = game.folder() / "out.txt";
    const pid_t pid = start_program({program, "--headless", "--script", script}, output);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(wait_exit(pid), 0);
    const std::string out = test_support::read_file(output);
    EXPECT_NE(out.find("top NewPlayerScreen\ntop MainMenuScreen\ntop MessageBoxScreen\nthe game ended\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(
        std::filesystem::exists(game.folder() / "home/Ostravel42/Varnwick/ostravel42/saves/profiles.dat"))
        << "the new player was saved";
    // Without log settings beside the program every record stays off.
    EXPECT_EQ(log_text(game), "");
}

// The log settings beside the program decide what its log holds: the sample's own let errors
// through and keep information records off; settings that switch everything on bring them back.
TEST(GameProgram, LogSettingsBesideTheProgramChooseItsRecords) {
    const std::string shipped =
        test_support::read_file(std::string(VARNWICK_SOURCE_DIR) + "/content/varnwick.log.ini");
    ASSERT_FALSE(shipped.empty());
    struct Case {
        const char* name;
        std::string settings;
        std::vector<std::string> present, absent;
    };
    const Case cases[] = {
        {"the sample's", shipped, {"[] error: Program folder: "}, {"[ostra.io] '"}},
        {"everything on", "[!]\n*\n[*]\n*\n", {"[] error: Program folder: ", "[ostra.io] '"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFolder game;
        private_user_folders(game);
        const std::string program = install_program(game);
        game.folder().write("program/varnwick.log.ini", c.settings);
        const std::string script = game.folder().write("run.txt", "steps 5\n");
        const pid_t pid =
            start_program({program, "--headless", "--script", script}, game.folder() / "out.txt");
        ASSERT_GT(pid, 0);
        EXPECT_EQ(wait_exit(pid), 4) << test_support::read_file(game.folder() / "out.txt");
        const std::string log = log_text(game);
        for (const std::string& text : c.present)
            EXPECT_NE(log.find(text), std::string::npos) << text << " in\n" << log;
        for (const std::string& text : c.absent)
            EXPECT_EQ(log.find(text), std::string::npos) << text << " in\n" << log;
    }
}

TEST(GameProgram, RealWindowUnderXvfbShowsTheMenu) {
    test_support::XvfbDisplay x;
    if (!x.started())
        GTEST_SKIP() << x.reason();
    GameFolder game;
    private_user_folders(game);
    const std::string program = install_program(game);
    const std::string frames = game.folder().path("frames");
    std::filesystem::create_directories(frames);
    unsetenv("VARNWICK_HEADLESS");
    setenv("VARNWICK_SCREENSHOT_DIR", frames.c_str(), 1);
    const pid_t pid = start_program({program}, game.folder() / "out.txt");
    unsetenv("VARNWICK_SCREENSHOT_DIR");
    setenv("VARNWICK_HEADLESS", "1", 1);
    ASSERT_GT(pid, 0);
    // The frames are read as the program writes them, until one shows the title of the menu
    // behind the first player's dialog (the loading screen before it is black there). The wait
    // follows the program's own progress: a loaded machine only makes it longer.
    test_support::ProgramProgress progress(pid, 120);
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    std::string shown;
    std::set<std::string> read;  // frames read whole already
    auto title_lit = [&] {
        int lit = 0;
        for (int y = 20; y < 45 && width >= 420 && height >= 45; ++y)
            for (int x = 300; x < 420; ++x)
                lit += (pixels[y * width + x] & 0xFFu) > 64;
        return lit;
    };
    while (shown.empty() && progress.wait_a_moment()) {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(frames, error))
            names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            // The newest frame may be half written: it fails to read and is read again later.
            if (read.count(name) || !test_support::read_png(name, pixels, width, height))
                continue;
            read.insert(name);
            if (title_lit() > 50) {
                shown = name;
                break;
            }
        }
    }
    kill(pid, SIGKILL);
    wait_exit(pid);
    ASSERT_FALSE(shown.empty()) << "no frame of " << read.size() << " shows the menu: " << progress.why()
                                << "\n"
                                << test_support::read_file(game.folder() / "out.txt");
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    // The screen's corner is the empty background; the menu's title is drawn at the top, in
    // white over the dimmed menu behind the first player's dialog.
    EXPECT_EQ(pixels[0] & 0xFFFFFFu, 0u) << shown;
    EXPECT_GT(title_lit(), 50) << "the title is drawn";
}

// The sample's log settings over the program's defaults, channel by channel: what the content
// check and an error report read passes (errors and warnings everywhere, the platform's message
// boxes, the animations' missing pictures); the other information records do not. The levels are
// process-wide, so this runs last in its suite.
TEST(GameProgram, SampleLogSettingsLetFaultsThrough) {
    ostra::set_log_defaults(ostra::kLogErrorFlag | ostra::kLogWarningFlag | ostra::kLogInfoFlag, -2147483647);
    std::istringstream settings(
        test_support::read_file(std::string(VARNWICK_SOURCE_DIR) + "/content/varnwick.log.ini"));
    ostra::parse_log_settings(settings);
    struct Case {
        const char* channel;
        int kind;
        int level;
        bool passes;
    };
    const Case cases[] = {
        {"", ostra::kLogError, 0, true},
        {"exception", ostra::kLogError, 0, true},
        {"Varnwick.GameDesktop", ostra::kLogWarning, 0, true},
        {"platform", ostra::kLogInfo, 0, true},
        {"animationA3d", ostra::kLogInfo, 0, true},
        {"ostra.io", ostra::kLogInfo, 5, false},
        {"Logic.Game", ostra::kLogInfo, 0, false},
        {"", ostra::kLogInfo, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ostra::is_log_enabled(c.channel, c.kind, c.level), c.passes) << c.channel << " " << c.kind;
}

}  // namespace
