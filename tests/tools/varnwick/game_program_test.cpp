// The game program itself, started as players start it: from a folder that holds its data, a
// scripted headless run from start to the exit, and a real window under Xvfb.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/foundation/log.h"
#include "game/core/campaign_player.h"
#include "game/core/file_check.h"
#include "game/core/profiles_store.h"
#include "game/core/results_file.h"
#include "tests/game/app/game_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/golden_png.h"
#include "tests/support/program_progress.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/user_folders.h"
#include "tests/support/xvfb_display.h"
#include "tools/varnwick/program.h"
// Last: the X headers' macros are taken back at its end.
#include "tests/support/x_windows.h"

namespace {

using namespace game_test;
namespace core = ostra::varnwick::core;

// The built program placed at `target`, so that it finds the data beside it: a second name of the
// same file where both lie on one file system (the program takes its folder from the name it was
// started by), else a copy. Copying the sanitizer-built program, over a hundred megabytes, costs
// each start a good part of a second of system time.
void place_program(const std::string& target) {
    std::error_code error;
    std::filesystem::create_hard_link(VARNWICK_GAME_PROGRAM, target, error);
    if (error)
        std::filesystem::copy_file(VARNWICK_GAME_PROGRAM, target);
}

// The program placed in the fixture's program folder, so that it finds the fixture's data.
std::string install_program(GameFolder& game) {
    const std::string target = game.program() + "varnwick";
    place_program(target);
    return target;
}

// Starts the program with its arguments, its output going to a file; answers the process id.
pid_t start_program(const std::vector<std::string>& args, const std::string& output) {
    return test_support::start_with_output(args, output);
}

// Waits for the program's end (a scripted run that ends by itself), on its progress and at most
// the test's time on the wall clock: its exit code, -1 when a signal ended it; a wait that gives up
// fails the test saying so, and answers -2.
int wait_exit(pid_t pid) {
    const test_support::ProgramEnd end = test_support::wait_for_end(pid, "the program's end");
    if (!end.ended) {
        ADD_FAILURE() << end.why;
        return -2;
    }
    return end.exit_code();
}

// Waits for the program's end, on the program's own progress: its exit code, -1 when a signal
// ended it. A program that used `budget_s` seconds of processor time (the runs here use a few), or
// none for minutes, or the test's time on the wall clock, is taken for hung: killed, it answers
// -2, and the test fails saying what it waited for.
int wait_exit_within(pid_t pid, double budget_s) {
    const test_support::ProgramEnd end = test_support::wait_for_end(pid, "the program's end", budget_s);
    if (!end.ended) {
        ADD_FAILURE() << end.why;
        return -2;
    }
    return end.exit_code();
}

// Waits until the file holds the text the program writes into it; false when the program ends,
// uses `budget_s` seconds of processor time, hangs or runs out of the test's time first (the test
// then fails saying which, and what it waited for).
bool wait_for_text(pid_t pid, const std::string& file, const std::string& text, double budget_s) {
    test_support::ProgramProgress progress(pid, budget_s, "\"" + text + "\" in " + file);
    for (;;) {
        std::error_code error;
        if (std::filesystem::exists(file, error) &&
            test_support::read_file(file).find(text) != std::string::npos)
            return true;
        if (!progress.wait_a_moment()) {
            ADD_FAILURE() << progress.why();
            return false;
        }
    }
}

// The registry values the program keeps for its user (in the folders of private_user_folders).
std::string registry_values(GameFolder& game) {
    return game.folder() /
           "config-home/varnwick/registry/HKEY_CURRENT_USER/SOFTWARE/Ostravel42/Varnwick/.values";
}
// "InProgress" is 1 from the start of a run to its orderly end.
constexpr char kRunning[] = "\"InProgress\" 4 01000000";
constexpr char kEnded[] = "\"InProgress\" 4 00000000";

// The program's log in the user's state folder ("" when none was written).
std::string log_text(GameFolder& game, const char* name = "varnwick.log") {
    const std::string log = game.folder() / ("state-home/varnwick/" + std::string(name));
    return std::filesystem::exists(log) ? test_support::read_file(log) : std::string();
}

// The per-user folders inside the temporary folder for the programs started while the answer lives
// (the next test finds the folders it had before).
[[nodiscard]] test_support::PrivateUserFolders private_user_folders(GameFolder& game) {
    return test_support::PrivateUserFolders(test_support::user_folders_in(game.folder().root()));
}

TEST(GameProgram, ScriptedHeadlessRunReachesTheMenuAndExitsZero) {
    GameFolder game;
    const auto folders = private_user_folders(game);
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
// and warnings through and keep information records off, and a whole session from the first
// start to the exit writes none (an error line means an error); settings that switch everything
// on bring the information records back.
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
        {"the sample's", shipped, {}, {"error: ", "warning: ", "Program folder: "}},
        {"everything on",
         "[!]\n*\n[*]\n*\n",
         {"[Varnwick.Program] Program folder: ", "[ostra.io] '", "] LarkAppBase::SwitchScreenMode(1, 1, 0)\n",
          "] No user configuration file yet"},
         {"error: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFolder game;
        const auto folders = private_user_folders(game);
        const std::string program = install_program(game);
        game.folder().write("program/varnwick.log.ini", c.settings);
        const std::string script = game.folder().write("run.txt",
                                                       "steps 40\nclick 300 265\ntype Zed\nkey 13\nsteps "
                                                       "10\nclick 400 380\nsteps 5\nkey 13\nsteps 10\n");
        const pid_t pid =
            start_program({program, "--headless", "--script", script}, game.folder() / "out.txt");
        ASSERT_GT(pid, 0);
        EXPECT_EQ(wait_exit(pid), 0) << test_support::read_file(game.folder() / "out.txt");
        const std::string log = log_text(game);
        for (const std::string& text : c.present)
            EXPECT_NE(log.find(text), std::string::npos) << text << " in\n" << log;
        for (const std::string& text : c.absent)
            EXPECT_EQ(log.find(text), std::string::npos) << text << " in\n" << log;
    }
}

// A home that cannot be written (a read-only file system over the per-user data folder): the
// game runs, tells the player once that nothing will be kept, and every fault in the log names
// the real cause.
TEST(GameProgram, AReadOnlyHomeIsToldOnceAndNamedInTheLog) {
    GameFolder game;
    const auto folders = private_user_folders(game);
    const std::string program = install_program(game);
    game.folder().write("program/varnwick.log.ini", "[!]\n*\n[*]\ne=*\nw=*\n");
    const std::string home = game.folder() / "home";
    std::filesystem::create_directories(home);
    // The program started in a mount namespace of its own, the home mounted read-only there.
    const std::string unshare = "/usr/bin/unshare";
    const std::string mount = "mount -t tmpfs -o ro tmpfs \"$XDG_DATA_HOME\"";
    auto in_read_only_home = [&](std::vector<std::string> args) {
        std::vector<std::string> all = {unshare,   "--mount", "--map-root-user",         "--",
                                        "/bin/sh", "-c",      mount + " && exec \"$@\"", "sh"};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    };
    if (!std::filesystem::exists(unshare) ||
        wait_exit_within(start_program(in_read_only_home({"/bin/true"}), game.folder() / "probe.txt"), 120) !=
            0)
        GTEST_SKIP() << "no read-only folder can be mounted here: "
                     << test_support::read_file(game.folder() / "probe.txt");
    const std::string script =
        game.folder().write("run.txt", "steps 40\ntop\nclick 300 265\ntype Zed\nkey 13\nsteps 10\ntop\n");
    const pid_t pid =
        start_program(in_read_only_home({program, "--script", script}), game.folder() / "out.txt");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(wait_exit_within(pid, 120), 4) << "the script ends while the game runs";
    const std::string out = test_support::read_file(game.folder() / "out.txt");
    EXPECT_NE(out.find("top NewPlayerScreen\ntop MainMenuScreen\n"), std::string::npos) << out;
    const std::string told = "Varnwick cannot keep anything in " + home +
                             "/Ostravel42/Varnwick/ostravel42/ (Read-only file system)";
    const std::size_t first = out.find(told);
    EXPECT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find(told, first + 1), std::string::npos) << "told once";
    const std::string log = log_text(game);
    EXPECT_NE(log.find("Profiles not saved: cannot create the folder of"), std::string::npos) << log;
    EXPECT_NE(log.find("Read-only file system"), std::string::npos) << log;
    EXPECT_EQ(log.find("No such file or directory"), std::string::npos) << log;
    EXPECT_EQ(log.find("cannot find the path"), std::string::npos) << log;
}

// How often the text occurs in the output.
std::size_t occurrences(const std::string& output, const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
        ++count;
    return count;
}

// The environment of a windowed run of the program: no headless switch, and the system's D-Bus
// library that SDL loads under X (its block kept to the end is not the game's) left out of the
// leak check. Put back as it was when the run has started.
class WindowedRun {
public:
    explicit WindowedRun(GameFolder& game)
        : suppressions_(game.folder().write("lsan.supp", "leak:libdbus-1.so\n")) {
        const char* lsan = getenv("LSAN_OPTIONS");
        old_lsan_ = lsan ? lsan : "";
        setenv("LSAN_OPTIONS", ("suppressions=" + suppressions_).c_str(), 1);
        unsetenv("VARNWICK_HEADLESS");
    }
    ~WindowedRun() {
        setenv("VARNWICK_HEADLESS", "1", 1);
        if (old_lsan_.empty())
            unsetenv("LSAN_OPTIONS");
        else
            setenv("LSAN_OPTIONS", old_lsan_.c_str(), 1);
    }

private:
    std::string suppressions_;
    std::string old_lsan_;
};

// A frame the program wrote (VARNWICK_SCREENSHOT_DIR), its pixels and size.
struct Frame {
    std::string name;
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
};

// The game program in a window on the X server of DISPLAY, its frames written as PNG files.
pid_t start_in_a_window(GameFolder& game, const std::string& program, const std::string& frames) {
    std::filesystem::create_directories(frames);
    setenv("VARNWICK_SCREENSHOT_DIR", frames.c_str(), 1);
    pid_t pid = -1;
    {
        WindowedRun windowed(game);
        pid = start_program({program}, game.folder() / "out.txt");
    }
    unsetenv("VARNWICK_SCREENSHOT_DIR");
    return pid;
}

// Reads the frames as the program writes them, until one `shows` what is waited for; empty when
// the program ends, hangs or uses its processor budget first (`why` then says which). The wait
// follows the program's own progress: a loaded machine only makes it longer.
Frame first_frame_showing(pid_t pid, const std::string& frames,
                          const std::function<bool(const Frame&)>& shows, std::string& why) {
    test_support::ProgramProgress progress(pid, 120, "a frame that shows it in " + frames);
    std::set<std::string> read;  // frames read whole already
    Frame frame;
    while (progress.wait_a_moment()) {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(frames, error))
            names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            // The newest frame may be half written: it fails to read and is read again later.
            if (read.count(name) || !test_support::read_png(name, frame.pixels, frame.width, frame.height))
                continue;
            read.insert(name);
            frame.name = name;
            if (shows(frame))
                return frame;
        }
    }
    why = "no frame of " + std::to_string(read.size()) + " shows it: " + progress.why();
    return Frame{};
}

// The pixels of the menu's title lit: drawn in white over the dimmed menu behind the first
// player's dialog (the loading screen before it is black there).
int title_lit(const Frame& frame) {
    int lit = 0;
    for (int y = 20; y < 45 && frame.width >= 420 && frame.height >= 45; ++y)
        for (int x = 300; x < 420; ++x)
            lit += (frame.pixels[y * frame.width + x] & 0xFFu) > 64;
    return lit;
}

TEST(GameProgram, RealWindowUnderXvfbShowsTheMenu) {
    test_support::XvfbDisplay x;
    if (!x.started())
        return x.missing().report();
    GameFolder game;
    const auto folders = private_user_folders(game);
    const std::string program = install_program(game);
    const pid_t pid = start_in_a_window(game, program, game.folder().path("frames"));
    ASSERT_GT(pid, 0);
    std::string why;
    const Frame shown = first_frame_showing(
        pid, game.folder().path("frames"), [](const Frame& frame) { return title_lit(frame) > 50; }, why);
    kill(pid, SIGKILL);
    wait_exit(pid);
    ASSERT_FALSE(shown.name.empty()) << why << "\n" << test_support::read_file(game.folder() / "out.txt");
    EXPECT_EQ(shown.width, 800);
    EXPECT_EQ(shown.height, 600);
    // The screen's corner is the empty background; the menu's title is drawn at the top.
    EXPECT_EQ(shown.pixels[0] & 0xFFFFFFu, 0u) << shown.name;
}

// The menu's line of the last player after a restart, from a scripted headless run in the same
// home; "" when the run did not get there.
std::string logged_player_line(GameFolder& game, const std::string& program) {
    const std::string shot = game.folder() / "menu.png";
    const std::string script =
        game.folder().write("menu.txt", "wait MainMenuScreen 3000\nsteps 2\nscreenshot " + shot + "\n");
    const pid_t pid = start_program({program, "--script", script}, game.folder() / "menu-out.txt");
    if (pid <= 0 || wait_exit_within(pid, 120) != 4)
        return "";
    const std::string layout = test_support::read_file(game.folder() / "menu.layout");
    const std::string label = "\"text\": \"Not ";
    const std::size_t at = layout.find(label);
    if (at == std::string::npos)
        return "";
    const std::size_t start = at + label.size();
    return layout.substr(start, layout.find('"', start) - start);
}

std::string user_configuration(GameFolder& game) {
    return test_support::read_file(game.folder() / "config-home/varnwick/Varnwick_user.cfg.xml");
}

// The fixture's program whose menu buttons draw their labels in the menu font of the sample content,
// the "Not NAME?" line wide enough for any name the field takes (the name field's font is the
// sample's too). It starts in a fraction of the sample game's time, which loads its whole content
// first.
std::string program_with_a_labelled_menu(GameFolder& game) {
    std::string skin = kSkin;
    const auto replace = [&skin](const std::string& from, const std::string& to) {
        const std::size_t at = skin.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            skin.replace(at, from.size(), to);
    };
    replace("<menu font=\"root/text-buttons/menu/font\" normal=\"255;255;255;255\">",
            "<menu normal_font=\"root/text-buttons/menu/font\" normal_color=\"255;255;255;255\">");
    replace("<logoff position=\"350;480\" dimensions=\"100;40\"",
            "<logoff position=\"250;480\" dimensions=\"300;40\"");
    // The buttons read their style from the property file, the rest from the skin.
    game.folder().write("program/data/skin_en.xml", skin);
    game.folder().write("program/data/properties_en.xml", skin);
    return install_program(game);
}

// A new player's name, typed, is what the menu shows, what the profiles file and the user
// configuration keep (the code page's bytes where it holds the letters, else references, never
// "?"), and what the menu shows again after a restart, character for character (the language
// texts' escapes are not read in it). A character the name field's font cannot draw is refused at
// typing.
TEST(GameProgram, PlayersNamesAreShownKeptAndBackAfterARestart) {
    struct Case {
        const char* typed;   // UTF-8
        const char* shown;   // UTF-8, as the frame's layout writes it (a backslash doubled)
        std::string stored;  // in the profiles file; the configuration's "&" written "&amp;"
    };
    const Case cases[] = {
        {"Tom &quot; x", "Tom &quot; x", "Tom &quot; x"},
        {"A\\nB", "A\\\\nB", "A\\nB"},
        {"C\\tD", "C\\\\tD", "C\\tD"},
        {"J\u00fcrgen", "J\u00fcrgen", "J&#252;rgen"},
        {"\u017b\u00f3\u0142w", "\u017b\u00f3\u0142w", "&#379;&#243;&#322;w"},
        {"\u0414\u043c\u0438\u0442\u0440\u0438\u0439", "\u0414\u043c\u0438\u0442\u0440\u0438\u0439",
         "\xc4\xec\xe8\xf2\xf0\xe8\xe9"},
        {"Ann\U0001F600", "Ann", "Ann"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        GameFolder game;
        const auto folders = private_user_folders(game);
        const std::string program = program_with_a_labelled_menu(game);
        const std::string typed_shot = game.folder() / "typed.png";
        const std::string script = game.folder().write(
            "run.txt", std::string("wait NewPlayerScreen 3000\ntype ") + c.typed + "\nsteps 2\nscreenshot " +
                           typed_shot + "\nkey 13\nsteps 40\ntop\n");
        const pid_t pid = start_program({program, "--script", script}, game.folder() / "out.txt");
        ASSERT_GT(pid, 0);
        EXPECT_EQ(wait_exit_within(pid, 120), 4);
        const std::string out = test_support::read_file(game.folder() / "out.txt");
        EXPECT_NE(out.find("top MainMenuScreen\n"), std::string::npos) << out;
        EXPECT_NE(test_support::read_file(game.folder() / "typed.layout")
                      .find(std::string("\"text\": \"") + c.shown + "\""),
                  std::string::npos)
            << "the name field shows the name";
        const std::string profiles =
            test_support::read_file(game.folder() / "home/Ostravel42/Varnwick/ostravel42/saves/profiles.dat");
        EXPECT_NE(profiles.find(c.stored), std::string::npos);
        std::string in_configuration = c.stored;
        for (std::size_t at = in_configuration.find('&'); at != std::string::npos;
             at = in_configuration.find('&', at + 1))
            in_configuration.insert(at + 1, "amp;");
        EXPECT_NE(user_configuration(game).find("last_logged=\"" + in_configuration + "\""),
                  std::string::npos)
            << user_configuration(game);
        EXPECT_EQ(logged_player_line(game, program), std::string(c.shown) + "?");
    }
}

// The arguments that start the program with a clean environment: the user's folders only (and
// the sanitizers' settings of the test run), then the variables given.
std::vector<std::string> in_clean_environment(GameFolder& game, const std::string& program,
                                              const std::vector<std::string>& variables) {
    std::vector<std::string> args = {"/usr/bin/env", "-i"};
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR",
                             "ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = getenv(name))
            args.push_back(std::string(name) + "=" + value);
    args.push_back("LSAN_OPTIONS=suppressions=" + game.folder().write("lsan.supp", "leak:libdbus-1.so\n"));
    args.insert(args.end(), variables.begin(), variables.end());
    args.push_back(program);
    return args;
}

// Without a display the game does not run unseen: it says so on the standard error and in the
// log and ends with a failure, within moments.
TEST(GameProgram, WithoutADisplayItSaysSoAndEnds) {
    GameFolder game;
    const auto folders = private_user_folders(game);
    const std::string program = install_program(game);
    // The sample's log settings: errors, warnings and the platform's notices.
    game.folder().write("program/varnwick.log.ini", test_support::read_file(std::string(VARNWICK_SOURCE_DIR) +
                                                                            "/content/varnwick.log.ini"));
    const pid_t pid = start_program(in_clean_environment(game, program, {}), game.folder() / "out.txt");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(wait_exit_within(pid, 20), 255);
    const std::string out = test_support::read_file(game.folder() / "out.txt");
    EXPECT_EQ(occurrences(out, "no window system: "), 1u) << out;
    const std::string log = log_text(game);
    EXPECT_NE(log.find("no window system: "), std::string::npos) << log;
    EXPECT_NE(log.find("The game's window could not be made"), std::string::npos) << log;
}

// The window system's library (SDL), the video decoders' (Theora, VP8) and the image and sound
// decoders' (JPEG, WebP, JPEG-2000, Ogg Vorbis, MP3, tracker modules) are opened at their first use:
// a headless start reaches the first player's screen without any of them (the menu's music, an Ogg
// Vorbis track, is then not played), and a start in a window without SDL says which library it
// lacks, as a missing library the program linked would, and ends as without a display. The
// libraries are hidden under an empty file in a mount namespace of the test's own.
TEST(GameProgram, TheWindowSystemAndMediaLibrariesAreNeededOnlyWhenUsed) {
    if (test_support::ran_in_own_mount_namespace())
        return;
    GameFolder game;
    const auto folders = private_user_folders(game);
    const std::string program = install_program(game);
    const std::string empty = game.folder().write("empty.so", "");
    std::vector<std::string> hidden;
    for (const std::string name :
         {"libSDL2-2.0.so.0", "libtheoradec.so.1", VARNWICK_SONAME_VPX, VARNWICK_SONAME_LIBJPEG,
          VARNWICK_SONAME_LIBWEBP, VARNWICK_SONAME_LIBOPENJP2, VARNWICK_SONAME_VORBISFILE,
          VARNWICK_SONAME_LIBMPG123, VARNWICK_SONAME_LIBOPENMPT}) {
        std::string library;
        for (const char* folder :
             {"/usr/lib/x86_64-linux-gnu/", "/lib/x86_64-linux-gnu/", "/usr/lib64/", "/usr/lib/"})
            if (library.empty() && std::filesystem::exists(folder + name))
                library = std::filesystem::canonical(folder + name);
        ASSERT_FALSE(library.empty()) << name << " is not installed";
        ASSERT_EQ(mount(empty.c_str(), library.c_str(), nullptr, MS_BIND, nullptr), 0)
            << std::strerror(errno);
        hidden.push_back(library);
    }

    const std::string script = game.folder().write("run.txt", "wait NewPlayerScreen 5000\ntop\n");
    const std::string output = game.folder() / "out.txt";
    pid_t pid = start_program({program, "--script", script}, output);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(wait_exit_within(pid, 60), 4) << test_support::read_file(output);
    EXPECT_NE(test_support::read_file(output).find("top NewPlayerScreen\n"), std::string::npos)
        << test_support::read_file(output);

    pid = start_program({"/usr/bin/env", "-u", "VARNWICK_HEADLESS", "DISPLAY=:0", program}, output);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(wait_exit_within(pid, 20), 255);
    const std::string out = test_support::read_file(output);
    EXPECT_EQ(occurrences(out, "no window system: cannot load libSDL2-2.0.so.0: "), 1u) << out;
    for (const std::string& library : hidden)
        umount(library.c_str());
}

// The program works in its game's folder, but a path the user gave relative (the script, its
// screenshots, the demo, the folder to read the data from) is taken from where it was started.
TEST(GameProgram, RelativePathsAreTakenFromTheFolderItWasStartedIn) {
    GameFolder game;
    const auto folders = private_user_folders(game);
    // The data read is the fixture's, named relative to the start folder; the program's own
    // folder (the build's) holds the sample data.
    std::string texts = test_support::read_file(game.program() + "data/en.xml");
    const std::size_t caption = texts.find("New player");
    ASSERT_NE(caption, std::string::npos);
    texts.replace(caption, 10, "Started here");
    game.folder().write("program/data/en.xml", texts);
    game.folder().write("run.txt", "wait NewPlayerScreen 3000\nscreenshot shot.png\n");
    const std::string start = game.folder().path("");
    const pid_t pid = start_program({"/usr/bin/env", "-C", start, VARNWICK_GAME_PROGRAM, "--script",
                                     "run.txt", "-changedir=program", "-record", "-demofile=run.dmo"},
                                    game.folder() / "out.txt");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(wait_exit_within(pid, 120), 4) << test_support::read_file(game.folder() / "out.txt");
    EXPECT_TRUE(std::filesystem::exists(game.folder() / "shot.png"));
    EXPECT_NE(test_support::read_file(game.folder() / "shot.layout").find("Started here"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(game.folder() / "run.dmo"))
        << "the demo is written where it was named";
}

// What the program answers to its command line before it starts the game.
TEST(GameProgram, CommandLineHelpUnknownOptionsAndAScriptItCannotRead) {
    test_support::TempFolder folder("varnwick-options");
    const std::string missing = folder / "no-such-script.txt";
    const struct {
        std::vector<std::string> args;
        int code;
        std::string output;  // the whole output, or its start when it ends with "..."
    } cases[] = {
        {{"--help"}, 0, "Usage: varnwick [OPTION]...\n..."},
        {{"-h"}, 0, "Usage: varnwick [OPTION]...\n..."},
        {{"--bogus"}, 2, "varnwick: unknown option --bogus\nUsage: varnwick [OPTION]...\n..."},
        {{"--script"}, 2, "varnwick: --script needs a file\nUsage: varnwick [OPTION]...\n..."},
        {{"--script", missing},
         2,
         "varnwick: cannot read the script " + missing + ": No such file or directory\n"},
        // A folder to run in that is not there: the data would be looked for in the folder the
        // run started in.
        {{"-changedir=" + (folder / "no-such-folder")},
         2,
         "message box \"FATAL ERROR\": -changedir=" + (folder / "no-such-folder") +
             ": no such folder -> answer 1\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {VARNWICK_GAME_PROGRAM};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::string output = folder / "out.txt";
        const pid_t pid = start_program(args, output);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(wait_exit_within(pid, 120), c.code) << c.args.front();
        const std::string out = test_support::read_file(output);
        if (c.output.size() > 3 && c.output.compare(c.output.size() - 3, 3, "...") == 0)
            EXPECT_EQ(out.substr(0, c.output.size() - 3), c.output.substr(0, c.output.size() - 3)) << out;
        else
            EXPECT_EQ(out, c.output);
    }
}

// The files in the folder and below it, by their path inside it, with their bytes.
std::map<std::string, std::string> files_in(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), folder).string()] =
                test_support::read_file(entry.path());
    return files;
}

// A program folder without its data, or with a file of it missing or damaged: the start ends at
// once with the file or folder named and the end told, before any screen (no window, no menu),
// also headless without a script; nothing is written in the data's place.
TEST(GameProgram, MissingOrDamagedDataEndsTheStartNamingIt) {
    const struct {
        const char* name;
        void (*spoil)(GameFolder& game);
        const char* named;
    } cases[] = {
        {"no data folder", [](GameFolder& g) { std::filesystem::remove_all(g.program() + "data"); },
         "data folder "},
        {"a damaged skin",
         [](GameFolder& g) { g.folder().write("program/data/skin_en.xml", "<root><broken"); },
         "program/data/skin_en.xml is damaged ("},
        {"no texts", [](GameFolder& g) { std::filesystem::remove(g.program() + "data/en.xml"); },
         "program/data/en.xml is missing."},
        {"no resource description",
         [](GameFolder& g) { std::filesystem::remove(g.program() + "data/resources.xml"); },
         "program/data/resources.xml is missing."},
        {"no common property file",
         [](GameFolder& g) { std::filesystem::remove(g.program() + "data/properties.xml"); },
         "program/data/properties.xml is missing."},
        {"no respect levels",
         [](GameFolder& g) { std::filesystem::remove(g.program() + "data/levels-xml/respects.xml"); },
         "program/data/levels-xml/respects.xml is missing."},
    };
    for (const auto& c : cases) {
        for (const bool scripted : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (scripted ? ", scripted" : ", headless"));
            GameFolder game;
            const auto folders = private_user_folders(game);
            const std::string program = install_program(game);
            c.spoil(game);
            const auto data = files_in(game.program() + "data");
            const std::string script = game.folder().write("run.txt", "wait MainMenuScreen 100\ntop\n");
            std::vector<std::string> args = {program, "--headless"};
            if (scripted)
                args = {program, "--script", script};
            const pid_t pid = start_program(args, game.folder() / "out.txt");
            ASSERT_GT(pid, 0);
            EXPECT_EQ(wait_exit_within(pid, 120), 255);
            const std::string out = test_support::read_file(game.folder() / "out.txt");
            EXPECT_NE(out.find("varnwick: The game's "), std::string::npos) << out;
            EXPECT_NE(out.find(c.named), std::string::npos) << out;
            EXPECT_NE(
                out.find(".\nVarnwick cannot start and ends; the players' files are left as they were.\n"),
                std::string::npos)
                << out;
            EXPECT_EQ(out.find("top "), std::string::npos) << out;
            EXPECT_EQ(out.find("runtime_error"), std::string::npos) << out;
            EXPECT_TRUE(files_in(game.program() + "data") == data) << "the data folder changed";
        }
    }
}

// Whether SDL's own message box, a dialog window named after the game, is shown on the display of
// DISPLAY.
bool own_box_shown() {
    return xwindows::window_named("Varnwick", xwindows::Kind::dialog) != 0;
}

// Starves the processes of a process group of a processor for a while of the wall clock: every
// thread of theirs is held to one processor, beside programs that take it in turns with them (the
// group's processes run, one turn in many, on a machine as loaded as it gets). Their processors
// are given back at the end. Processes they start meanwhile are held as the thread that starts them.
class Starved {
public:
    Starved(pid_t group, double seconds) : group_(group), seconds_(seconds) {
        sched_getaffinity(0, sizeof given_, &given_);
        int processor = 0;
        while (processor < CPU_SETSIZE && !CPU_ISSET(processor, &given_))
            ++processor;
        CPU_ZERO(&one_);
        CPU_SET(processor, &one_);
        hold(one_);
        for (int i = 0; i < kTakers; ++i) {
            const pid_t taker = fork();
            if (taker == 0) {
                sched_setaffinity(0, sizeof one_, &one_);
                for (volatile unsigned long n = 0;; n = n + 1) {
                }
            }
            if (taker > 0)
                takers_.push_back(taker);
        }
    }

    // Lets the starvation run its time, then ends it.
    void wait() {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds_));
        for (const pid_t taker : takers_) {
            kill(taker, SIGKILL);
            waitpid(taker, nullptr, 0);
        }
        takers_.clear();
        hold(given_);
    }
    ~Starved() { wait(); }

private:
    static constexpr int kTakers = 96;

    void hold(const cpu_set_t& processors) {
        for (const pid_t process : test_support::processes_of_group(group_))
            for (const pid_t thread : test_support::threads_of(process))
                sched_setaffinity(thread, sizeof processors, &processors);
    }

    pid_t group_;
    double seconds_;
    cpu_set_t given_{};
    cpu_set_t one_{};
    std::vector<pid_t> takers_;
};

// Missing data in a window: the message box waits for the player, and SIGTERM or SIGINT closes it
// as its close button does; the run then ends as the OK button ends it, the line told once. SDL
// shows the box from a child process either way: its own box where the X server has fonts to draw
// it with (a desktop's server has), else through the desktop's dialog program (zenity), here a
// stand-in first on the PATH that tells it has started and waits, as a box waits for the player.
// The server is given its fonts, so that each way is tested on any machine: a font folder of a
// system font for SDL's own box, only the fonts built into the server for the dialog program.
// Nothing the game started outlives it: neither SDL's box nor a dialog program SDL falls back to
// once its box has gone (the game runs in a process group of its own, which must be empty after
// its end; the processes of SDL's boxes take the game's blocked stop signals with them, so only
// SIGKILL would end one left behind). The same holds where the game gets a processor one turn in
// many while its box goes: the ended box, and the dialog program SDL starts next, take long on the
// wall clock to end and to start, and the game goes on ending them until SDL gives up.
TEST(GameProgram, StopSignalsCloseTheMissingDataBox) {
    struct Case {
        bool own_box;  // SDL's own box, else the dialog program
        int signal;
        bool starved = false;  // the game starved of a processor from the signal on, for a while
    };
    for (const Case& c : {Case{true, SIGTERM}, Case{true, SIGINT}, Case{false, SIGTERM}, Case{false, SIGINT},
                          Case{true, SIGTERM, true}}) {
        SCOPED_TRACE(std::string(c.own_box ? "SDL's own box, " : "the dialog program, ") +
                     (c.signal == SIGTERM ? "SIGTERM" : "SIGINT") + (c.starved ? ", starved" : ""));
        GameFolder game;
        std::string font_path = "built-ins";
        if (c.own_box) {
            const std::string fonts = game.folder() / "fonts";
            game.folder().folder("fonts");
            if (const test_support::Missing missing = test_support::make_font_folder(fonts)) {
                missing.report();
                continue;  // the dialog program's cases need no font
            }
            font_path = fonts + "," + font_path;
        }
        // The game's window needs a display, whatever shows the box.
        test_support::XvfbDisplay x(font_path);
        if (!x.started())
            return x.missing().report();
        const auto folders = private_user_folders(game);
        const std::string program = install_program(game);
        std::filesystem::remove(game.program() + "data/en.xml");
        const std::string dialog_shown = game.folder() / "box-shown";
        const std::string dialog = game.folder().write(
            "bin/zenity", "#!/bin/sh\necho $$ > '" + dialog_shown + "'\nexec sleep 600\n");
        std::filesystem::permissions(dialog, std::filesystem::perms::owner_all);
        const char* path = getenv("PATH");
        const std::string old_path = path ? path : "";
        pid_t pid = -1;
        {
            WindowedRun windowed(game);
            setenv("PATH", (game.folder() / "bin").c_str(), 1);
            setenv("PATH", (std::string(getenv("PATH")) + ":" + old_path).c_str(), 1);
            pid = test_support::start_with_output({program}, game.folder() / "out.txt", true);
            setenv("PATH", old_path.c_str(), 1);
        }
        ASSERT_GT(pid, 0);
        // Whatever the game left is ended with the case, however the case ends.
        struct GroupEnded {
            pid_t group;
            ~GroupEnded() { kill(-group, SIGKILL); }
        } group_ended{pid};
        // The box shows: the stand-in's mark, or SDL's window named after the game. The game itself
        // spends no processor time while its box waits: the wait follows its progress until then,
        // and the test's time on the wall clock.
        test_support::ProgramProgress progress(
            pid, 120,
            c.own_box ? "SDL's own box, a dialog window named Varnwick" : "the dialog program's mark");
        const auto dialog_started = [&] { return std::filesystem::exists(dialog_shown); };
        while (!(c.own_box ? own_box_shown() : dialog_started()))
            if (!progress.wait_a_moment(200)) {
                kill(pid, SIGKILL);
                wait_exit(pid);
                FAIL() << progress.why() << "\n" << test_support::read_file(game.folder() / "out.txt");
            }
        EXPECT_EQ(dialog_started(), !c.own_box) << "the box was shown the other way";
        if (c.starved) {
            // Longer than the game could take to end its box on a quiet machine.
            Starved starved(pid, 10);
            kill(pid, c.signal);
            starved.wait();
        } else {
            kill(pid, c.signal);
        }
        EXPECT_EQ(wait_exit_within(pid, 60), 255) << test_support::read_file(game.folder() / "out.txt");
        const std::string out = test_support::read_file(game.folder() / "out.txt");
        EXPECT_EQ(occurrences(out, "program/data/en.xml is missing."), 1u) << out;
        // The box went with the game, whichever showed it, and no other took its place. A process
        // of the game still ending (a loaded machine lets it end at its pace) has gone once it has
        // ended; one that waits instead stays.
        std::string left;
        for (const auto& [process, command] : test_support::processes_left_in_group(pid))
            left += "\n  " + std::to_string(process) + ": " + command;
        EXPECT_EQ(left, "") << "processes of the game outlived it (SDL's box is a copy of the game, the "
                               "dialog program a sleep)";
        // The server takes the window of a box whose process has ended away when it comes to it,
        // however starved: waited for on the server's own time.
        test_support::ProgramProgress server(x.pid(), 60, "the X server to take SDL's box away");
        server.limit_own_time(test_support::kEndingStallSeconds);
        while (own_box_shown() && server.wait_a_moment()) {
        }
        EXPECT_FALSE(own_box_shown()) << "SDL's box outlived the game";
        if (dialog_started()) {
            const pid_t dialog_pid = std::atoi(test_support::read_file(dialog_shown).c_str());
            EXPECT_FALSE(dialog_pid > 0 && test_support::process_times(dialog_pid).running)
                << "the dialog program outlived the game";
        }
    }
}

// Missing data in a run meant for a window but without a screen: the run ends before the data is
// read, the missing window system told once on the standard error.
TEST(GameProgram, WithoutAScreenMissingDataIsToldOnce) {
    GameFolder game;
    const auto folders = private_user_folders(game);
    const std::string program = install_program(game);
    std::filesystem::remove(game.program() + "data/en.xml");
    const char* display = getenv("DISPLAY");
    const std::string old_display = display ? display : "";
    pid_t pid = -1;
    {
        WindowedRun windowed(game);
        unsetenv("DISPLAY");
        pid = start_program({program}, game.folder() / "out.txt");
    }
    if (!old_display.empty())
        setenv("DISPLAY", old_display.c_str(), 1);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(wait_exit_within(pid, 120), 255);
    const std::string out = test_support::read_file(game.folder() / "out.txt");
    EXPECT_EQ(occurrences(out, "no window system: "), 1u) << out;
}

// Without the publisher file among the game's files, the game goes on with the per-user one (made
// with the defaults on the first such start) and says so, naming both files, on the standard error
// and in the log. The same file cut short is named as it lies on disk, as a damaged one left as it
// is, and the game goes on with the defaults too, instead of ending the start for want of the
// files of a language it did not read.
TEST(GameProgram, AMissingOrDamagedPublisherFileIsNamedAndTheGameGoesOn) {
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut short" : "missing");
        GameFolder game;
        const auto folders = private_user_folders(game);
        const std::string program = install_program(game);
        game.folder().write(
            "program/varnwick.log.ini",
            test_support::read_file(std::string(VARNWICK_SOURCE_DIR) + "/content/varnwick.log.ini"));
        const std::string own = game.program() + "publisher/app.xml";
        // What is told, in the order told (the reason a damaged file gives lies between).
        std::vector<std::string> told;
        if (cut) {
            const std::string whole = test_support::read_file(own);
            game.folder().write("program/publisher/app.xml", whole.substr(0, whole.size() / 2));
            told = {"The publisher file " + own + " is damaged (",
                    "): it is left as it is, and language \"en\" and publisher \"ostravel42\" are used."};
        } else {
            std::filesystem::remove(own);
            told = {"The publisher file " + own +
                    " is missing: " + (game.folder() / "home/Ostravel42/publisher/app.xml") +
                    " is used instead (language \"en\", publisher \"ostravel42\")."};
        }
        const std::string before = std::filesystem::exists(own) ? test_support::read_file(own) : "";
        const std::string script = game.folder().write("run.txt", "wait NewPlayerScreen 3000\ntop\n");
        const pid_t pid = start_program({program, "--script", script}, game.folder() / "out.txt");
        ASSERT_GT(pid, 0);
        EXPECT_EQ(wait_exit_within(pid, 120), 4) << "the game goes on";
        const std::string out = test_support::read_file(game.folder() / "out.txt");
        EXPECT_NE(out.find("top NewPlayerScreen\n"), std::string::npos) << out;
        const std::string log = log_text(game);
        for (const std::string& part : told) {
            EXPECT_EQ(occurrences(out, part), 1u) << part << "\n" << out;
            EXPECT_EQ(occurrences(log, part), 1u) << part << "\n" << log;
        }
        EXPECT_NE(log.find("warning: " + told.front()), std::string::npos) << log;
        EXPECT_EQ(std::filesystem::exists(own), cut) << "nothing written beside the program";
        if (cut)
            EXPECT_EQ(test_support::read_file(own), before) << "a damaged file is left as it is";
    }
}

// An X display number no server of this machine answers on: neither its socket file nor the
// abstract socket of that name exists.
std::string unserved_x_display() {
    const std::string sockets = test_support::read_file("/proc/net/unix");
    for (int number = 4242;; ++number) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        if (!std::filesystem::exists(socket) && sockets.find("@" + socket + "\n") == std::string::npos)
            return ":" + std::to_string(number);
    }
}

// A display named but not there (no server behind DISPLAY, no compositor behind WAYLAND_DISPLAY)
// is told as one that cannot be reached, naming it, not as none named; the start fails as without
// a display.
TEST(GameProgram, ADisplayThatCannotBeReachedIsNamed) {
    GameFolder game;
    const auto folders = private_user_folders(game);
    const std::string program = install_program(game);
    game.folder().write("program/varnwick.log.ini", test_support::read_file(std::string(VARNWICK_SOURCE_DIR) +
                                                                            "/content/varnwick.log.ini"));
    const std::string x = unserved_x_display();
    // A compositor's socket lies in the runtime folder, here the test's own and empty.
    const std::string wayland = "wayland-varnwick-test";
    const struct {
        std::vector<std::string> variables;
        std::string told;
    } cases[] = {
        {{"DISPLAY=" + x}, "no display: the display " + x + " that DISPLAY names cannot be reached"},
        {{"WAYLAND_DISPLAY=" + wayland},
         "no display: the display " + wayland + " that WAYLAND_DISPLAY names cannot be reached"},
        {{"DISPLAY=" + x, "WAYLAND_DISPLAY=" + wayland},
         "no display: neither the display " + x + " that DISPLAY names nor the display " + wayland +
             " that WAYLAND_DISPLAY names can be reached"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        const pid_t pid =
            start_program(in_clean_environment(game, program, c.variables), game.folder() / "out.txt");
        ASSERT_GT(pid, 0);
        EXPECT_EQ(wait_exit_within(pid, 20), 255);
        const std::string out = test_support::read_file(game.folder() / "out.txt");
        EXPECT_EQ(occurrences(out, "no window system: " + c.told), 1u) << out;
        EXPECT_NE(log_text(game).find("no window system: " + c.told), std::string::npos) << log_text(game);
    }
}

// The regular files of the user's folders that hold the player's files (the data home: players,
// best results, demos, "grm.dat"; the configuration home: the user configuration, the registry), by
// their path inside the folder, with their bytes and their last write: a file written again with the
// same bytes shows.
std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> player_files_in(
    const std::filesystem::path& folder) {
    std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> files;
    for (const char* home : {"home", "config-home"}) {
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder / home, error))
            if (entry.is_regular_file())
                files[std::filesystem::relative(entry.path(), folder).string()] = {
                    test_support::read_file(entry.path()), entry.last_write_time()};
    }
    return files;
}

// A start that fails (no display, a data file missing) writes none of the player's files: after an
// earlier session it leaves them as they were, bytes and times (the last run's demo and the one
// before it, the profiles and the best results with their previous copies, so that a rewrite, which
// moves the file to the previous copy, shows; the user configuration, the registry values,
// "grm.dat"), and on a first start it makes none of them. Its records are added to the last
// session's log, which stays where it is, as does the one before it.
TEST(GameProgram, AStartThatFailsLeavesThePlayersFilesAsTheyWere) {
    const struct {
        const char* name;
        bool windowed;
        void (*spoil)(GameFolder& game);
        const char* told;
    } cases[] = {
        {"no display", true, [](GameFolder&) {}, "no window system: "},
        {"a data file missing", false,
         [](GameFolder& g) { std::filesystem::remove(g.program() + "data/en.xml"); },
         "program/data/en.xml is missing."},
    };
    for (const auto& c : cases) {
        for (const bool earlier : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (earlier ? ", after a session" : ", the first start"));
            GameFolder game;
            const auto folders = private_user_folders(game);
            const std::string program = install_program(game);
            // The sample's log settings: errors, warnings and the platform's notices.
            game.folder().write(
                "program/varnwick.log.ini",
                test_support::read_file(std::string(VARNWICK_SOURCE_DIR) + "/content/varnwick.log.ini"));
            pid_t pid = 0;
            const std::filesystem::path home = game.folder() / "home/Ostravel42/Varnwick";
            const std::filesystem::path logs = game.folder() / "state-home/varnwick";
            if (earlier) {
                // An earlier session that added a player and ended by itself.
                const std::string script =
                    game.folder().write("run.txt",
                                        "steps 40\nclick 300 265\ntype Zed\nkey 13\nsteps 10\nclick 400 "
                                        "380\nsteps 5\nkey 13\nsteps 10\n");
                pid = start_program({program, "--script", script}, game.folder() / "earlier.txt");
                ASSERT_GT(pid, 0);
                ASSERT_EQ(wait_exit_within(pid, 120), 0)
                    << test_support::read_file(game.folder() / "earlier.txt");
                // The copies before the last ones, told apart from what a save would move there.
                for (const std::filesystem::path& file :
                     {home / "ostravel42/saves/profiles.dat", home / "ostravel42/saves/results.bin",
                      home / "ostravel42/grm.dat", home / "larkapp.dmo", logs / "varnwick.log",
                      std::filesystem::path(registry_values(game)),
                      std::filesystem::path(game.folder() / "config-home/varnwick/Varnwick_user.cfg.xml")})
                    ASSERT_TRUE(std::filesystem::exists(file)) << file;
                game.folder().write("home/Ostravel42/Varnwick/ostravel42/saves/profiles.prev.dat",
                                    "profiles before");
                game.folder().write("home/Ostravel42/Varnwick/ostravel42/saves/results.prev.bin",
                                    "results before");
                game.folder().write("home/Ostravel42/Varnwick/prev_larkapp.dmo", "demo before");
                game.folder().write("state-home/varnwick/varnwick.log", "the last session\n");
                game.folder().write("state-home/varnwick/varnwick.prev.log", "the session before\n");
            }
            const auto player_files = player_files_in(game.folder().root());
            ASSERT_EQ(player_files.empty(), !earlier);
            c.spoil(game);

            if (c.windowed) {
                const char* display = getenv("DISPLAY");
                const std::string old_display = display ? display : "";
                {
                    WindowedRun windowed(game);
                    unsetenv("DISPLAY");
                    pid = start_program({program}, game.folder() / "out.txt");
                }
                if (!old_display.empty())
                    setenv("DISPLAY", old_display.c_str(), 1);
            } else {
                pid = start_program({program, "--headless"}, game.folder() / "out.txt");
            }
            ASSERT_GT(pid, 0);
            EXPECT_EQ(wait_exit_within(pid, 120), 255);
            const std::string out = test_support::read_file(game.folder() / "out.txt");
            EXPECT_NE(out.find(c.told), std::string::npos) << out;
            const auto after = player_files_in(game.folder().root());
            for (const auto& [name, file] : player_files) {
                const auto found = after.find(name);
                EXPECT_TRUE(found != after.end() && found->second.first == file.first) << name << " changed";
                EXPECT_TRUE(found != after.end() && found->second.second == file.second)
                    << name << " written again";
            }
            for (const auto& [name, file] : after)
                EXPECT_TRUE(player_files.count(name)) << name << " made";
            const std::string log = log_text(game);
            EXPECT_NE(log.find(c.told), std::string::npos) << log;
            if (earlier) {
                EXPECT_EQ(log_text(game, "varnwick.prev.log"), "the session before\n");
                EXPECT_EQ(log.rfind("the last session\n", 0), 0u) << log;
            }
        }
    }
}

// With a game running, a copy that cannot show a window does not pass for one that ran: a run
// without a window says so and fails with its own status, a start without a display says "no
// window system", as without a copy running, and fails as every start without a window does. The
// running game is not disturbed.
TEST(GameProgram, ASecondCopyWithoutAWindowSaysSoAndFails) {
    GameFolder game;
    const auto folders = private_user_folders(game);
    const std::string program = install_program(game);
    const pid_t first = start_program({program, "--headless"}, game.folder() / "first.txt");
    ASSERT_GT(first, 0);
    ASSERT_TRUE(wait_for_text(first, registry_values(game), kRunning, 120))
        << test_support::read_file(game.folder() / "first.txt");
    const std::string script = game.folder().write("run.txt", "steps 5\n");
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string said;  // on a line of its own, once
    } cases[] = {
        {"a scripted run",
         {program, "--script", script},
         3,
         "Another copy of Varnwick is running for this user; a run without a window does not start beside "
         "it.\n"},
        {"no display", in_clean_environment(game, program, {}), 255, "no window system: no display: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t second = start_program(c.args, game.folder() / "second.txt");
        ASSERT_GT(second, 0);
        EXPECT_EQ(wait_exit_within(second, 120), c.status);
        // The message itself: no record of a box nobody saw.
        const std::string said = test_support::read_file(game.folder() / "second.txt");
        EXPECT_EQ(occurrences(said, c.said), 1u) << said;
        EXPECT_EQ(said.find("message box"), std::string::npos) << said;
    }
    kill(first, SIGTERM);
    EXPECT_EQ(wait_exit_within(first, 120), 0) << test_support::read_file(game.folder() / "first.txt");
}

// A player's file lost after its last save (the players' file and the best results gone): the game
// tells the player once at its start, naming each file and its copy before the last save. Copies
// that are whole bring back the three players and the results; copies that are damaged (one cut
// short, one changed, caught by its check file) are kept as ".bad", and what they still read is
// used. The end of the run writes the files again from what was used, and the copies are as they
// were, or kept aside as they were.
TEST(GameProgram, ALostPlayersFileIsBroughtBackFromItsCopyAndTold) {
    std::vector<core::ProfilePtr> players;
    for (const char* name : {"Ann", "Bob", "Cid"}) {
        players.push_back(std::make_shared<core::Profile>(name));
        players.back()->set_property(std::make_shared<core::CampaignPlayer>());
    }
    const std::string players_bytes = core::ProfilesStore::file_bytes(players);
    const std::string results_bytes =
        core::best_results_bytes({core::BestResult(u"Ann", 12, 3400), core::BestResult(u"Bob", 15, 2100)});
    std::string changed_results = results_bytes;
    changed_results.back() = static_cast<char>(changed_results.back() ^ 0x04);  // a sum, which still reads
    core::CheckRecord results_check;
    results_check.previous.push_back(core::check_value_of(results_bytes));
    const struct {
        const char* what;
        std::string players_copy, results_copy;
        std::string results_check;  // the check file beside the lost results, or none
        // What the player is told of each, after "<file> <path> is missing", the copy's path in place
        // of "COPY" and the saves folder in place of "SAVES".
        const char *players_told, *results_told;
        unsigned players, results;  // what the run uses
    } cases[] = {
        {"the copies whole", players_bytes, results_bytes, "",
         ": the copy kept before its last save, COPY, is used (3 players).",
         ": the copy kept before its last save, COPY, is used (2 results).", 3, 2},
        {"the copies damaged", players_bytes.substr(0, players_bytes.size() - 3), changed_results,
         core::check_file_text(results_check),
         ", and the copy kept before its last save, COPY, is damaged (profile record 2 is damaged): it is "
         "kept as COPY.bad, and what it still reads is used (2 players).",
         ", and the copy kept before its last save, COPY, is damaged (its bytes are not those its last save "
         "wrote, by its check file SAVESresults.bin.check): it is kept as COPY.bad, and what it still "
         "reads is used (2 results).",
         2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game;
        const auto folders = private_user_folders(game);
        const std::string program = install_program(game);
        const std::string saves = game.folder() / "home/Ostravel42/Varnwick/ostravel42/saves/";
        const std::string profiles_copy = game.folder().write(
            "home/Ostravel42/Varnwick/ostravel42/saves/profiles.prev.dat", c.players_copy);
        const std::string results_copy =
            game.folder().write("home/Ostravel42/Varnwick/ostravel42/saves/results.prev.bin", c.results_copy);
        if (!c.results_check.empty())
            game.folder().write("home/Ostravel42/Varnwick/ostravel42/saves/results.bin.check",
                                c.results_check);
        const bool damaged = !c.results_check.empty();
        const std::string script = game.folder().write("run.txt", "steps 60\ntop\n");
        const pid_t pid = start_program({program, "--script", script}, game.folder() / "out.txt");
        ASSERT_GT(pid, 0);
        EXPECT_EQ(wait_exit_within(pid, 120), 4) << "the script ends while the game runs";
        const std::string out = test_support::read_file(game.folder() / "out.txt");
        auto told = [&](const std::string& head, std::string words, const std::string& copy) {
            for (std::string::size_type at; (at = words.find("COPY")) != std::string::npos;)
                words.replace(at, 4, copy);
            if (const std::string::size_type at = words.find("SAVES"); at != std::string::npos)
                words.replace(at, 5, saves);
            return head + words;
        };
        EXPECT_EQ(occurrences(out, told("The players' file " + saves + "profiles.dat is missing",
                                        c.players_told, profiles_copy)),
                  1u)
            << out;
        EXPECT_EQ(occurrences(out, told("The best results' file " + saves + "results.bin is missing",
                                        c.results_told, results_copy)),
                  1u)
            << out;
        EXPECT_EQ(out.find("top NewPlayerScreen"), std::string::npos) << "not a first start: " << out;
        core::ProfilesStore kept(saves + "profiles.dat");
        kept.skip_save_at_end();
        EXPECT_EQ(kept.count(), c.players);
        EXPECT_TRUE(kept.load_problem().empty()) << kept.load_problem();
        EXPECT_EQ(core::load_best_results(saves + "results.bin").size(), c.results);
        for (const auto& [copy, bytes] :
             {std::pair(profiles_copy, c.players_copy), {results_copy, c.results_copy}}) {
            EXPECT_TRUE(test_support::read_file(damaged ? copy + ".bad" : copy) == bytes)
                << copy << (damaged ? ".bad" : "") << " is not the copy as it was";
            EXPECT_EQ(std::filesystem::exists(copy + ".bad"), damaged) << copy;
        }
    }
}

// A disk that takes no more (a tmpfs filled up, mounted over the data home in a mount namespace of
// the test's own): adding a player is told as a home that takes no files is, once, naming the
// folder and the system's reason, and the game goes on to the main menu; what was saved before (the
// best results) stays as it was.
TEST(GameProgram, AFullDiskIsToldAsAReadOnlyHomeIsAndTheGameGoesOn) {
    GameFolder game;
    const auto folders = private_user_folders(game);
    const std::string program = install_program(game);
    const std::string home = game.folder() / "home";
    std::filesystem::create_directories(home);
    const std::string results = core::best_results_bytes(
        {core::BestResult(u"Earlier", 12, 3400), core::BestResult(u"Before", 15, 2100)});
    game.folder().write("seed/Ostravel42/Varnwick/ostravel42/saves/results.bin", results);
    game.folder().folder("kept");
    // In the namespace: a small tmpfs over the data home, the earlier files copied in, the rest
    // filled; after the run its files are copied out, before the namespace and its mount go.
    const std::string fill =
        "seed=$1; kept=$2; shift 2; mount -t tmpfs -o size=512k tmpfs \"$XDG_DATA_HOME\" && "
        "cp -a \"$seed/.\" \"$XDG_DATA_HOME/\" && { dd if=/dev/zero of=\"$XDG_DATA_HOME/filler\" bs=4096 "
        "2>/dev/null; true; } || exit 99; \"$@\"; status=$?; cp -a \"$XDG_DATA_HOME/Ostravel42\" \"$kept/\"; "
        "exit $status";
    auto on_a_full_disk = [&](std::vector<std::string> args) {
        std::vector<std::string> all = {"/usr/bin/unshare",
                                        "--mount",
                                        "--map-root-user",
                                        "--",
                                        "/bin/sh",
                                        "-c",
                                        fill,
                                        "sh",
                                        game.folder() / "seed",
                                        game.folder() / "kept"};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    };
    if (!std::filesystem::exists("/usr/bin/unshare") ||
        wait_exit_within(start_program(on_a_full_disk({"/bin/true"}), game.folder() / "probe.txt"), 120) != 0)
        GTEST_SKIP() << "no full disk can be mounted here: "
                     << test_support::read_file(game.folder() / "probe.txt");
    const std::string script =
        game.folder().write("run.txt", "steps 40\ntop\nclick 300 265\ntype Zed\nkey 13\nsteps 10\ntop\n");
    const pid_t pid = start_program(on_a_full_disk({program, "--script", script}), game.folder() / "out.txt");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(wait_exit_within(pid, 120), 4) << "the script ends while the game runs";
    const std::string out = test_support::read_file(game.folder() / "out.txt");
    const std::size_t new_player = out.find("top NewPlayerScreen\n");
    ASSERT_NE(new_player, std::string::npos) << out;
    EXPECT_NE(out.find("top MainMenuScreen\n", new_player), std::string::npos) << "the game goes on: " << out;
    EXPECT_EQ(occurrences(out, "Varnwick cannot keep anything in " + home +
                                   "/Ostravel42/Varnwick/ostravel42/saves/ (No space left on device)"),
              1u)
        << out;
    EXPECT_EQ(
        test_support::read_file(game.folder() / "kept/Ostravel42/Varnwick/ostravel42/saves/results.bin"),
        results);
}

// SIGTERM and SIGINT close the game as its window's close button does: it ends by itself with
// status 0 and keeps what an orderly end keeps (the registry's run marker back to 0, the run's
// demo written). A scripted run stopped while it waits for a screen says it was stopped by the
// signal, not that the script's screen did not come.
enum class StoppedRun { headless, scripted, windowed };

void stop_by_signal_and_check(StoppedRun run) {
    const bool windowed = run == StoppedRun::windowed;
    for (const int signal : {SIGTERM, SIGINT}) {
        const std::string name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
        SCOPED_TRACE(name);
        GameFolder game;
        const auto folders = private_user_folders(game);
        const std::string program = install_program(game);
        // The system's D-Bus library that SDL loads under X keeps a block to the end: not the game's.
        const std::string suppressions = game.folder().write("lsan.supp", "leak:libdbus-1.so\n");
        const char* old_lsan = getenv("LSAN_OPTIONS");
        const std::string lsan = old_lsan ? old_lsan : "";
        setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
        if (windowed)
            unsetenv("VARNWICK_HEADLESS");
        const std::string script = game.folder().write("run.txt", "wait NoSuchScreen 2000000\n");
        const pid_t pid = start_program(windowed ? std::vector<std::string>{program}
                                        : run == StoppedRun::scripted
                                            ? std::vector<std::string>{program, "--script", script}
                                            : std::vector<std::string>{program, "--headless"},
                                        game.folder() / "out.txt");
        setenv("VARNWICK_HEADLESS", "1", 1);
        if (lsan.empty())
            unsetenv("LSAN_OPTIONS");
        else
            setenv("LSAN_OPTIONS", lsan.c_str(), 1);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(wait_for_text(pid, registry_values(game), kRunning, 120))
            << test_support::read_file(game.folder() / "out.txt");
        kill(pid, signal);
        EXPECT_EQ(wait_exit_within(pid, 120), 0) << test_support::read_file(game.folder() / "out.txt");
        EXPECT_NE(test_support::read_file(registry_values(game)).find(kEnded), std::string::npos);
        EXPECT_TRUE(std::filesystem::exists(game.folder() / "home/Ostravel42/Varnwick/larkapp.dmo"));
        if (run == StoppedRun::scripted) {
            const std::string out = test_support::read_file(game.folder() / "out.txt");
            const std::string last = "the game was stopped by " + name + "\n";
            EXPECT_TRUE(out.size() >= last.size() &&
                        out.compare(out.size() - last.size(), last.size(), last) == 0)
                << "the last line names the signal: " << out;
            EXPECT_EQ(out.find("script line"), std::string::npos) << out;
        }
    }
}

TEST(GameProgram, StopSignalsCloseTheGameHeadless) {
    stop_by_signal_and_check(StoppedRun::headless);
}

TEST(GameProgram, StopSignalsCloseAScriptedRunAndSayWhich) {
    stop_by_signal_and_check(StoppedRun::scripted);
}

TEST(GameProgram, StopSignalsCloseTheGameInAWindow) {
    test_support::XvfbDisplay x;
    if (!x.started())
        return x.missing().report();
    stop_by_signal_and_check(StoppedRun::windowed);
}

// The program and the sample game in the folder's "program" folder (links to the data, copies of
// the configuration, edited by `edit`, and of the publisher file), with private user folders
// inside the folder; answers the program folder.
std::string sample_program(test_support::TempFolder& folder,
                           const std::function<std::string(std::string)>& edit = nullptr) {
    namespace fs = std::filesystem;
    const fs::path content = fs::path(VARNWICK_SOURCE_DIR) / "content";
    const std::string program = folder / "program";
    fs::create_directories(program + "/data");
    for (const auto& entry : fs::directory_iterator(content / "data"))
        fs::create_symlink(entry.path(), program + "/data/" + entry.path().filename().string());
    std::string config = test_support::read_file((content / "config/Varnwick.cfg.xml").string());
    if (edit)
        config = edit(config);
    folder.write("program/config/Varnwick.cfg.xml", config);
    fs::create_directories(program + "/publisher");
    fs::copy_file(content / "publisher/app.xml", program + "/publisher/app.xml");
    place_program(program + "/varnwick");
    test_support::use_private_user_folders(folder / "home", folder / "config-home", folder / "runtime");
    return program;
}

// The sample game's start as a player sees it, and its first player's way to the campaign: the
// first frames already show the loading screen over the whole window (its background to the
// corners, its progress bar), the main menu follows within a few dozen frames, and Play there opens
// the campaign map (the screen table the program builds at its start gives the main menu its
// campaign screen). The greeting and the map's first hint are off, so that the map is the screen on
// top; neither is shown before Play. One start serves both: the sample's loading is the costly part
// of every start.
TEST(GameProgram, TheSampleStartsOnAFullLoadingScreenAndPlayOpensTheCampaignMap) {
    test_support::TempFolder folder("varnwick-sample");
    const std::string program = sample_program(folder, [](std::string config) {
        for (const std::string key : {"greeting_enabled", "tutorial enabled"}) {
            const std::size_t at = config.find(key + "=\"true\"");
            EXPECT_NE(at, std::string::npos) << key;
            if (at != std::string::npos)
                config.replace(at + key.size() + 2, 4, "false");
        }
        return config;
    });
    const std::string shot = folder / "first.png";
    const std::string script = folder.write(
        "run.txt", "steps 3\ntop\nscreenshot " + shot +
                       "\nwait NewPlayerScreen 100\ntype Ann\nkey 13\nsteps 40\ntop\nclick 400 217\n"
                       "steps 40\ntop\n");
    const pid_t pid = start_program({program + "/varnwick", "--script", script}, folder / "out.txt");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(wait_exit_within(pid, 120), 4) << test_support::read_file(folder / "out.txt");
    const std::string out = test_support::read_file(folder / "out.txt");
    EXPECT_NE(out.find("top LoadingScreen\n"), std::string::npos) << out;
    EXPECT_NE(out.find("waited "), std::string::npos) << "the menu's first player's dialog came\n" << out;
    EXPECT_NE(out.find("top MainMenuScreen\ntop CampaignScreen\n"), std::string::npos) << out;
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(test_support::read_png(shot, pixels, width, height)) << out;
    ASSERT_EQ(width, 800);
    ASSERT_EQ(height, 600);
    // The background reaches every corner (a screen sized by nothing would leave them black).
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{797, 2}, std::pair{2, 597}, std::pair{797, 597}})
        EXPECT_NE(pixels[static_cast<std::size_t>(y) * width + x] & 0xFFFFFFu, 0u) << x << ", " << y;
}

// Every file under `root` that is not a folder, by its path relative to `root`, with what tells a
// change: its kind, size and modification time (of a link itself, not of what it names).
std::map<std::string, std::string> files_under(const std::string& root) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        struct stat info {};
        if (lstat(it->path().c_str(), &info) != 0 || S_ISDIR(info.st_mode))
            continue;
        std::ostringstream seen;
        seen << (info.st_mode & S_IFMT) << ' ' << info.st_size << ' ' << info.st_mtim.tv_sec << '.'
             << info.st_mtim.tv_nsec;
        files[std::filesystem::relative(it->path(), root).string()] = seen.str();
    }
    return files;
}

// The files of `after` that are new or changed since `before`.
std::vector<std::string> written_since(const std::map<std::string, std::string>& before,
                                       const std::map<std::string, std::string>& after) {
    std::vector<std::string> written;
    for (const auto& [path, seen] : after) {
        const auto was = before.find(path);
        if (was == before.end() || was->second != seen)
            written.push_back(path);
    }
    return written;
}

// Sets an environment variable while it lives; the earlier value (or none) comes back after.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = getenv(name))
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The sample game's files laid out in `files` as the build lays them out beside its program: links
// to the sample's data entries, configuration, publisher file and log settings, and copies of the
// property files.
void lay_out_game_files(const std::string& files) {
    namespace fs = std::filesystem;
    const fs::path content = fs::path(VARNWICK_SOURCE_DIR) / "content";
    fs::create_directories(files + "/data");
    for (const auto& entry : fs::directory_iterator(content / "data")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("properties", 0) == 0 && entry.path().extension() == ".xml")
            fs::copy_file(entry.path(), files + "/data/" + name);
        else
            fs::create_symlink(entry.path(), files + "/data/" + name);
    }
    for (const char* sample : {"config/Varnwick.cfg.xml", "publisher/app.xml", "varnwick.log.ini"}) {
        fs::create_directories(fs::path(files + "/" + sample).parent_path());
        fs::create_symlink(content / sample, files + "/" + sample);
    }
}

// What a player's sessions with the sample game leave on the machine, in the build's program folder
// and in an installation whose folders this user may write: a new player's session ended from the
// menu, a second one, and a third copy started beside the second (which stops at once, and with
// nothing to log, leaves no log of its own: its start failed). Every file
// written is one of the players' files in the per-user folders, the single-instance guard's files
// in the runtime folder, or, in the build only, the property files written back beside the program
// (with the previous ones as ".bak"); an installation is left as installed, and the sample content
// the data links name is never written.
TEST(GameFiles, ASessionWritesOnlyThePlayersFilesAndTheBuildsPropertyFiles) {
    const std::string uid = std::to_string(getuid());
    const std::vector<std::string> named = {
        "home/Ostravel42/Varnwick/(prev_)?larkapp\\.dmo",
        "home/Ostravel42/Varnwick/ostravel42/grm\\.dat",
        "home/Ostravel42/Varnwick/ostravel42/saves/(profiles(\\.prev)?\\.dat|results(\\.prev)?\\.bin)",
        "home/Ostravel42/Varnwick/ostravel42/saves/(profiles\\.dat|results\\.bin)\\.check",
        "config-home/varnwick/Varnwick_user\\.cfg\\.xml",
        "config-home/varnwick/registry/.+",
        "state-home/varnwick/varnwick(\\.prev|_1)?\\.log",
        "cache-home/varnwick/.+",
        "runtime/varnwick-" + uid + "-(VarnwickMutex\\.(lock|owner)|varnwicknotify\\.notify)",
        "out-[a-z]+\\.txt",  // the test's own record of each run's output
    };
    // Files that a faithful run makes, whatever else it may: the names above are the ones in use.
    const std::vector<std::string> made = {
        "home/Ostravel42/Varnwick/larkapp.dmo",
        "home/Ostravel42/Varnwick/prev_larkapp.dmo",
        "home/Ostravel42/Varnwick/ostravel42/grm.dat",
        "home/Ostravel42/Varnwick/ostravel42/saves/profiles.dat",
        "home/Ostravel42/Varnwick/ostravel42/saves/profiles.prev.dat",
        "home/Ostravel42/Varnwick/ostravel42/saves/profiles.dat.check",
        "config-home/varnwick/Varnwick_user.cfg.xml",
        "state-home/varnwick/varnwick.log",
        "state-home/varnwick/varnwick.prev.log",
        "runtime/varnwick-" + uid + "-VarnwickMutex.lock",
        "runtime/varnwick-" + uid + "-VarnwickMutex.owner",
    };
    const std::string content = std::string(VARNWICK_SOURCE_DIR) + "/content";
    const std::map<std::string, std::string> content_before = files_under(content);
    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "installed" : "the build");
        test_support::TempFolder folder("varnwick-files");
        // The build: the program and its files in "program"; installed: the program in
        // "prefix/games", its files where the installation keeps them, seen from there.
        const std::string program_folder = folder / (installed ? "prefix/games" : "program");
        const std::string files = installed
                                      ? std::filesystem::path(program_folder + "/" +
                                                              ostra::varnwick::installed_files_from_program())
                                            .lexically_normal()
                                            .string()
                                      : program_folder;
        std::filesystem::create_directories(program_folder);
        lay_out_game_files(files);
        place_program(program_folder + "/varnwick");
        const std::string program = program_folder + "/varnwick";
        folder.write("start/new-player.txt",
                     "wait NewPlayerScreen 3000\nsteps 10\ntype Zed\nkey 13\nsteps 40\ntop\n"
                     "click 400 403\nsteps 30\ntop\nclick 244 355\nsteps 40\n");
        folder.write("start/beside.txt", "steps 5\n");
        const test_support::PrivateUserFolders folders(test_support::user_folders_in(folder.root()));
        const ScopedVariable home("HOME", folder / "user-home");
        const ScopedVariable temporary("TMPDIR", folder / "tmp");
        folder.folder("user-home");
        folder.folder("tmp");
        const std::map<std::string, std::string> before = files_under(folder.root());
        const std::string start = folder / "start";

        // The new player's session, ended from the menu.
        pid_t pid = start_program({"/usr/bin/env", "-C", start, program, "--script", "new-player.txt"},
                                  folder / "out-a.txt");
        ASSERT_GT(pid, 0);
        ASSERT_EQ(wait_exit_within(pid, 240), 0) << test_support::read_file(folder / "out-a.txt");
        // A second session, and a copy started beside it, which stops at once.
        const std::string registry =
            folder / "config-home/varnwick/registry/HKEY_CURRENT_USER/SOFTWARE/Ostravel42/Varnwick/.values";
        pid = start_program({"/usr/bin/env", "-C", start, program, "--headless"}, folder / "out-b.txt");
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(wait_for_text(pid, registry, kRunning, 240))
            << test_support::read_file(folder / "out-b.txt");
        const pid_t beside = start_program({"/usr/bin/env", "-C", start, program, "--script", "beside.txt"},
                                           folder / "out-c.txt");
        ASSERT_GT(beside, 0);
        EXPECT_EQ(wait_exit_within(beside, 120), 3) << test_support::read_file(folder / "out-c.txt");
        kill(pid, SIGTERM);
        ASSERT_EQ(wait_exit_within(pid, 120), 0) << test_support::read_file(folder / "out-b.txt");

        std::vector<std::string> allowed = named;
        if (!installed)
            allowed.push_back("program/data/properties(_en)?\\.xml(\\.bak)?");
        const std::vector<std::string> written = written_since(before, files_under(folder.root()));
        const std::set<std::string> written_set(written.begin(), written.end());
        for (const std::string& path : written) {
            const bool listed = std::any_of(allowed.begin(), allowed.end(), [&](const std::string& pattern) {
                return std::regex_match(path, std::regex(pattern));
            });
            EXPECT_TRUE(listed) << "written and not among the named files: " << path;
        }
        std::vector<std::string> expected = made;
        if (!installed)
            expected.insert(expected.end(),
                            {"program/data/properties.xml.bak", "program/data/properties_en.xml.bak"});
        for (const std::string& path : expected)
            EXPECT_TRUE(written_set.count(path)) << "not written: " << path;
        // The copy started beside the running one had nothing to log (its errors and warnings would
        // have gone to a log of its own at once).
        EXPECT_FALSE(written_set.count("state-home/varnwick/varnwick_1.log"))
            << test_support::read_file(folder / "state-home/varnwick/varnwick_1.log");
    }
    for (const std::string& path : written_since(content_before, files_under(content)))
        ADD_FAILURE() << "a session wrote into the sample content: " << path;
}

// The texts a frame drew (its screenshot's layout), in drawing order, joined by spaces: a text
// wrapped over lines reads whole again.
std::string drawn_texts(const std::string& layout) {
    std::string texts;
    const std::string key = "\"text\": \"";
    for (std::size_t at = layout.find(key); at != std::string::npos; at = layout.find(key, at + 1)) {
        const std::size_t start = at + key.size();
        const std::string text = layout.substr(start, layout.find('"', start) - start);
        if (!text.empty())
            texts += (texts.empty() ? "" : " ") + text;
    }
    return texts;
}

// The sample game without the file of the first level set's expedition, or of the first day: the
// map, or the day, fails as it opens, and the player's notice names the missing file and says where
// its answer leads (the main menu, the map), which is where the game then goes on. The greeting is
// off; the map's first hint, which its opening asked for, does not come over the notice (the
// hints are off on the way to the day, where they would wait for clicks). The same file cut short
// reaches the player the same way, named as a file that cannot be read: the start is not refused.
TEST(GameProgram, TheSampleTellsThePlayerOfAMissingFileAndGoesBack) {
    const std::string to_the_map =
        "wait NewPlayerScreen 3000\ntype Ann\nkey 13\nsteps 40\nclick 400 217\nsteps 40\n";
    const std::string to_the_day =
        to_the_map + "click 320 425\nsteps 15\nclick 290 450\nsteps 40\nclick 690 564\nsteps 60\n";
    const struct {
        const char* left_out;  // in the data folder
        std::vector<std::string> off;
        std::string script;
        const char* told;
        const char* then;
        bool cut = false;  // the file is there, its first half only
    } cases[] = {
        {"expeditions-xml/expedition-descriptor-1.xml",
         {"greeting_enabled"},
         to_the_map,
         "The game's file data/expeditions-xml/expedition-descriptor-1.xml is missing. OK takes you back to "
         "the "
         "main menu.",
         "top MainMenuScreen\n"},
        {"levels-xml/level_001.xml",
         {"greeting_enabled", "tutorial enabled"},
         to_the_day,
         "The game's file data/levels-xml/level_001.xml is missing. OK takes you back to the map.",
         "top CampaignScreen\n"},
        {"expeditions-xml/expedition-descriptor-1.xml",
         {"greeting_enabled"},
         to_the_map,
         "The game's file data/expeditions-xml/expedition-descriptor-1.xml cannot be read. OK takes you back "
         "to the main menu.",
         "top MainMenuScreen\n",
         true},
        {"levels-xml/level_001.xml",
         {"greeting_enabled", "tutorial enabled"},
         to_the_day,
         "The game's file data/levels-xml/level_001.xml cannot be read. OK takes you back to the map.",
         "top CampaignScreen\n",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.left_out) + (c.cut ? ", cut short" : ", missing"));
        test_support::TempFolder folder("varnwick-sample");
        const std::string program = sample_program(folder, [&](std::string config) {
            for (const std::string& key : c.off)
                if (const std::size_t at = config.find(key + "=\"true\""); at != std::string::npos)
                    config.replace(at + key.size() + 2, 4, "false");
            return config;
        });
        // The file's folder made afresh, with links to the rest of the content's.
        const std::filesystem::path relative = c.left_out;
        const std::filesystem::path own = std::filesystem::path(program) / "data" / relative.parent_path();
        std::filesystem::remove(own);
        std::filesystem::create_directory(own);
        for (const auto& entry : std::filesystem::directory_iterator(
                 std::filesystem::path(VARNWICK_SOURCE_DIR) / "content/data" / relative.parent_path()))
            if (entry.path().filename() != relative.filename())
                std::filesystem::create_symlink(entry.path(), own / entry.path().filename());
        if (c.cut) {
            const std::string whole =
                test_support::read_file(std::string(VARNWICK_SOURCE_DIR) + "/content/data/" + c.left_out);
            test_support::write_file((own / relative.filename()).string(), whole.substr(0, whole.size() / 2));
        }
        const std::string shot = folder / "notice.png";
        const std::string script =
            folder.write("run.txt", c.script + "top\nscreenshot " + shot + "\nkey 13\nsteps 40\ntop\n");
        const pid_t pid = start_program({program + "/varnwick", "--script", script}, folder / "out.txt");
        ASSERT_GT(pid, 0);
        EXPECT_EQ(wait_exit_within(pid, 120), 4) << test_support::read_file(folder / "out.txt");
        const std::string out = test_support::read_file(folder / "out.txt");
        EXPECT_NE(out.find(std::string("top MessageBoxScreen\nscreenshot ") + shot + "\n" + c.then),
                  std::string::npos)
            << out;
        const std::string drawn = drawn_texts(test_support::read_file(folder / "notice.layout"));
        EXPECT_NE(drawn.find(c.told), std::string::npos) << drawn;
    }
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
