// The game program as a player meets it, over the sample content and its own configuration. Each
// goal is a goal line (bench_support.h) with its figure and the machine's load:
// - StartToMainMenu: the real program (the Release build's varnwick) as a new process each run,
//   over a script (headless, on the virtual clock): the CPU seconds of the whole process (its
//   dynamic linking, first touches of memory and loading threads included) and the real seconds
//   from its start to the window made, to its first frame (the loading screen) and to the main
//   menu drawn for a returning player (goals, at any load, on the median run: the menu within half
//   a second of CPU, the first frame within 0.15), and the page faults of a run. The baseline is
//   copying one 800 x 600 frame, so the ratio reads "a start costs this many frame copies".
// - FirstMissionComplete: the real program as a new process playing a new player's first working
//   day as the end-to-end campaign script plays it, every frame from the script's last look at the
//   level before the day's end timed on its own: the costliest of the frame in which the day ends
//   (its mission-complete message comes) and the ten after it, CPU on the main thread, the worst of
//   all runs (goal: 33 ms or less), and the costliest frame of the day before it.
// - CampaignPeakRss: the real program (the Release build's varnwick) running the end-to-end
//   campaign script as its recording runs it (the sample's own configuration, a screenshot for
//   each picture the script takes): its peak resident memory in MB (goal: 150 or less), against
//   the peak of the same program that only starts and draws its first frame. A campaign that does
//   not end with the game (a non-zero exit) fails the benchmark.
// - RssOverRounds: ten rounds of menu -> campaign map -> menu in one running game: the resident
//   memory after each round (MB) and the last round's against the first (no growth: 1.0).
// - IdleInAWindow: the real program in a window of a private X server (Xvfb), its sound played
//   through SDL's dummy device (the mixer works as for a sound card), standing still at its first
//   start (the first player's dialog), at the main menu of a returning player and in a working day
//   left to itself (customers come and wait; reached with xdotool's clicks, each made once the
//   window shows the screen it is for, as a headless run of the same path pictured it): the
//   fraction of one core it takes (goals: 0.02 at the menu on a quiet machine, a load below 2, and
//   0.05 on a busy one; 0.08 in the day). A run that cannot get there names the run and the step.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/foundation/log.h"
#include "bench/bench_support.h"
#include "bench/game_folder.h"
#include "game/app/game_app.h"
#include "game/app/game_screen_system.h"
#include "game/app/session_controller.h"
#include "game/screens/program_screen_table.h"
#include "platform/headless.h"
#include "tests/support/xvfb_display.h"
#include "tools/varnwick/program.h"
// Last: the X headers' macros are taken back at its end.
#include "bench/window_picture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

double wall_seconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The resident memory of this process in MB.
double resident_mb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// The program's configuration here: no logos, no patch check.
const char* const kConfig =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n  <game check_updates=\"false\"/>\n"
    "  <screen show_logo=\"false\"/>\n</config>\n";

class BenchGame : public ostra::varnwick::GameApp {
public:
    explicit BenchGame(const std::string& folder) : GameApp(ostra::varnwick::gui::program_screen_table()) {
        mTitle = L"VarnwickBench" + std::to_wstring(getpid());
        mNoSound = true;
        mCommandLineParsed = true;
        mProgramFolder = folder;
    }
};

// Runs script lines in the game; answers its output.
std::string run(BenchGame& game, const std::string& lines) {
    std::istringstream script(lines);
    std::ostringstream out;
    ostra::varnwick::run_script(game, script, out);
    return out.str();
}

// Starts the game in the folder and answers it, constructed and initialised.
std::unique_ptr<BenchGame> start(const bench::GameFolder& folder) {
    platform::headless::reset();
    platform::headless::use_virtual_clock(true, 100000);
    fs::current_path(folder.program_folder());
    auto game = std::make_unique<BenchGame>(folder.program_folder());
    game->Init();
    game->MakeWindow();
    return game;
}

// The game program's settings: its allocator's, and its logging: every record off at the start,
// then the sample's settings (what the program reads beside itself), so the runs here allocate
// and log as a player's game does.
void use_program_settings() {
    ostra::varnwick::use_program_allocator_settings();
    ostra::set_log_defaults(ostra::kLogErrorFlag | ostra::kLogWarningFlag | ostra::kLogInfoFlag, -2147483647);
    std::ifstream settings(std::string(VARNWICK_SOURCE_DIR) + "/content/varnwick.log.ini");
    ostra::parse_log_settings(settings);
}

// ---- The real program as a process ------------------------------------------------------------

// The end-to-end campaign script's lines (comments and empty lines left out), each turned into
// script text by `turn`(its command, its first word after the command, the whole line, its
// number, a flag that ends the reading after this line).
template <class Turn>
std::string campaign_lines(Turn&& turn) {
    std::ifstream in(std::string(VARNWICK_SOURCE_DIR) + "/tests/e2e/scripts/campaign.txt");
    std::string text, line;
    bool stop = false;
    for (int number = 1; !stop && std::getline(in, line); ++number) {
        std::istringstream words(line);
        std::string command, name;
        words >> command >> name;
        if (!command.empty() && command[0] != '#')
            text += turn(command, name, line, number, stop);
    }
    return text;
}

// The folder's copy of the Release build's game program, with the sample's log settings beside
// it (the program logs as a player's game does); answers its path.
std::string installed_program(const bench::GameFolder& folder) {
    const std::string program = folder.program_folder() + "varnwick";
    if (!fs::exists(program)) {
        fs::copy_file(VARNWICK_GAME_PROGRAM, program);
        fs::copy_file(std::string(VARNWICK_SOURCE_DIR) + "/content/varnwick.log.ini",
                      folder.program_folder() + "varnwick.log.ini");
    }
    return program;
}

// One run of the real program over a script: each line it wrote with the real time since the
// start it came at, its exit status and its CPU time as a process.
struct ScriptRun {
    struct Line {
        std::string text;
        double wall_s = 0;
    };
    std::vector<Line> lines;
    int exit_status = -1;  // -1: it did not exit by itself
    std::string failure;   // why the run was given up (it hung, or ran past the test's time); "" if not
    double cpu_s = 0;
    double peak_mb = 0;
    long page_faults = 0;  // first touches of memory (minor faults), its whole run

    // The number after "key=" in the n-th line starting with `start` (from 0); -1 when none is.
    double figure(const std::string& start, int n, const std::string& key) const {
        for (const Line& line : lines) {
            if (line.text.rfind(start, 0) != 0 || n-- > 0)
                continue;
            const std::size_t at = line.text.find(" " + key + "=");
            return at == std::string::npos ? -1 : std::atof(line.text.c_str() + at + key.size() + 2);
        }
        return -1;
    }
    // The real time at which the n-th line starting with `start` came; -1 when none did.
    double wall_of(const std::string& start, int n) const {
        for (const Line& line : lines)
            if (line.text.rfind(start, 0) == 0 && n-- == 0)
                return line.wall_s;
        return -1;
    }
};

// `enough`, when given, sees each line as it comes; once it answers true the program is asked to
// stop (SIGTERM, as its window's close button does): what it would still write is not wanted.
ScriptRun run_script_program(const bench::GameFolder& folder, const std::string& script,
                             const std::function<bool(const std::string&)>& enough = {}) {
    std::string args[] = {installed_program(folder), "--script", script};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), nullptr};
    int out[2];
    ScriptRun run;
    if (pipe(out) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const double start = wall_seconds();
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (failed) {
        close(out[0]);
        return run;
    }
    // The lines as they come: the program writes each one whole and flushes it. The wait follows
    // the program's progress and ends, saying so, when it hangs or runs past the time of the test.
    test_support::ProgramProgress progress(pid, 1e9, "the script " + script + " to end");
    std::string pending;
    bool stopped = false;
    char buffer[4096];
    for (;;) {
        pollfd ready{out[0], POLLIN, 0};
        const int polled = poll(&ready, 1, 50);
        if (polled < 0 && errno != EINTR)
            break;
        if (polled <= 0) {
            if (progress.wait_a_moment(0))
                continue;
            if (progress.why() != "the program ended") {
                run.failure = progress.why();
                kill(pid, SIGKILL);
            }
            break;
        }
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        const double now = wall_seconds() - start;
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            run.lines.push_back({pending.substr(0, end), now});
            if (enough && !stopped && enough(run.lines.back().text)) {
                kill(pid, SIGTERM);
                stopped = true;
            }
        }
    }
    close(out[0]);
    const test_support::ProgramEnd end = test_support::wait_for_end(pid, "the end of the script " + script);
    if (!end.ended) {
        run.failure = end.why;
        return run;
    }
    run.exit_status = end.exit_code();
    run.cpu_s = double(end.usage.ru_utime.tv_sec + end.usage.ru_stime.tv_sec) +
                double(end.usage.ru_utime.tv_usec + end.usage.ru_stime.tv_usec) * 1e-6;
    run.peak_mb = double(end.usage.ru_maxrss) / 1024.0;
    run.page_faults = end.usage.ru_minflt;
    return run;
}

// The median of the figures (the upper one of an even count).
double median(std::vector<double> figures) {
    if (figures.empty())
        return -1;
    std::sort(figures.begin(), figures.end());
    return figures[figures.size() / 2];
}

// The real program (the Release build's varnwick, as a new process each time, with its dynamic
// linking, its first touches of memory and its loading threads) started over a script that stops
// at the window made, its first frame and the main menu drawn for a returning player. The goals
// are judged on the median start: the one a player meets.
void BM_StartToMainMenu(benchmark::State& state) {
    bench::GameFolder folder("varnwick-bench");  // the sample's own configuration
    // The first start makes the player; the starts measured greet her.
    const std::string make_player =
        folder.file("player.txt", "wait NewPlayerScreen 5000\ntype Ann\nkey 13\nsteps 10\n");
    const ScriptRun made = run_script_program(folder, make_player);
    if (made.exit_status != 4) {
        state.SkipWithError(("the program did not make the first player " + made.failure).c_str());
        return;
    }
    const std::string to_menu =
        folder.file("menu.txt", "times\nsteps 1\ntimes\nwait MainMenuScreen 5000\ntimes\n");
    const std::vector<std::uint8_t> from = bench::touched_buffer(800 * 600 * 4, 1);
    std::vector<std::uint8_t> to = bench::touched_buffer(800 * 600 * 4);
    bench::Best cpu, baseline, cpu_window, cpu_frame;
    std::vector<double> menus, frames;
    double wall = 1e30, wall_window = 1e30, wall_frame = 1e30, whole_run = 1e30;
    std::vector<double> faults;
    for (auto _ : state) {
        baseline.add(bench::cpu_seconds_of([&] { std::memcpy(to.data(), from.data(), from.size()); }));
        const ScriptRun run = run_script_program(folder, to_menu);
        const double menu = run.figure("times", 2, "process_cpu_s");
        if (menu < 0 || run.wall_of("waited", 0) < 0) {
            state.SkipWithError(("the main menu did not come " + run.failure).c_str());
            return;
        }
        // A start that found the menu up at its first frame did not load it.
        for (const ScriptRun::Line& line : run.lines)
            if (line.text.rfind("waited 0 steps", 0) == 0) {
                state.SkipWithError("the main menu was up at the first frame: its loading was not measured");
                return;
            }
        cpu_window.add(run.figure("times", 0, "process_cpu_s"));
        cpu_frame.add(run.figure("times", 1, "process_cpu_s"));
        cpu.add(menu);
        menus.push_back(menu);
        frames.push_back(run.figure("times", 1, "process_cpu_s"));
        wall_window = std::min(wall_window, run.wall_of("times", 0));
        wall_frame = std::min(wall_frame, run.wall_of("times", 1));
        wall = std::min(wall, run.wall_of("times", 2));
        whole_run = std::min(whole_run, run.cpu_s);
        faults.push_back(double(run.page_faults));
    }
    bench::report_ratio(state, "x_frame_copy", cpu, baseline);
    state.counters["cpu_s"] = cpu.seconds;
    state.counters["median_cpu_s"] = median(menus);
    state.counters["wall_s"] = wall;
    state.counters["window_cpu_s"] = cpu_window.seconds;
    state.counters["window_wall_s"] = wall_window;
    state.counters["first_frame_cpu_s"] = cpu_frame.seconds;
    state.counters["median_first_frame_cpu_s"] = median(frames);
    state.counters["first_frame_wall_s"] = wall_frame;
    // With its end (the player's files written, everything freed) as well.
    state.counters["process_cpu_s"] = whole_run;
    // Each first touch of a page traps into the kernel, dear on a busy or virtual machine: the
    // median count of a whole run.
    state.counters["median_page_faults"] = median(faults);
    // The goals, at any load: the main menu within half a second of CPU, the first frame within
    // 0.15.
    bench::goal_at_most(state, "start_to_menu_cpu_s", median(menus), 0.5, " s");
    bench::goal_at_most(state, "first_frame_cpu_s", median(frames), 0.15, " s");
}
BENCHMARK(BM_StartToMainMenu)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(7))->UseRealTime();

// The frames around the day's end are each timed alone: the script's lines from the day's last
// screen check to its end run one step at a time, each step followed by "times" and "top" lines.
constexpr int kFramesAfterTheMessage = 10;

// The first working day of a new player's first session, played by clicks as the end-to-end
// campaign script plays it, in the real program as a new process. From the script's last look at
// the level screen before the day's end on, every step is timed on its own (the main thread's CPU
// and its real time), so that the frame in which the day ends (its mission-complete message is put
// up over a snapshot of the screen, the day's result saved) and the frames after it are each seen:
// the costliest of those (goal: 33 ms or less), the worst of all runs; beside it the costliest
// frame of the day before.
void BM_FirstMissionComplete(benchmark::State& state) {
    // Where the day's end is watched from: the last "expect ProgramLevelScreen" before the wait
    // for the day's message.
    int watch_from = -1, message_line = -1;
    campaign_lines([&](const std::string& command, const std::string& name, const std::string&, int number,
                       bool& stop) -> std::string {
        if (command == "expect" && name == "ProgramLevelScreen")
            watch_from = number;
        if (command == "wait" && name == "MessageBoxScreen") {
            message_line = number;
            stop = true;
        }
        return {};
    });
    if (watch_from < 0 || message_line < 0) {
        state.SkipWithError("the campaign script has no day's end after a look at the level screen");
        return;
    }
    const std::string each_step = "times\ntop\n";
    bool day = false;
    const std::string script =
        campaign_lines([&](const std::string& command, const std::string& name, const std::string& line,
                           int number, bool& stop) -> std::string {
            const bool watched = number > watch_from;
            // The recording takes a frame for each picture: one step each keeps the script's timing.
            if (command == "point")
                return "steps 1\n";
            if (command == "expect") {
                // The costs of the day's frames, apart from the start's: from the day's first frame on.
                if (name != "ProgramLevelScreen" || day)
                    return number == watch_from ? "steps 1\ntimes\n" : "steps 1\n";
                day = true;
                return "times\nsteps 1\n";
            }
            if (watched && command == "wait") {
                // The day's end comes within the wait's steps: each one is timed, and the frames after
                // the message with them.
                stop = true;
                int limit = 0;
                std::istringstream(line.substr(line.find(name) + name.size())) >> limit;
                std::string steps;
                for (int i = 0; i < limit + kFramesAfterTheMessage; ++i)
                    steps += "steps 1\n" + each_step;
                return steps;
            }
            if (watched && command == "steps") {
                int count = 0;
                std::istringstream(line.substr(line.find("steps") + 5)) >> count;
                std::string steps;
                for (int i = 0; i < count; ++i)
                    steps += "steps 1\n" + each_step;
                return steps;
            }
            // A click is three steps (move, press, release): timed together.
            return line + "\n" + (watched ? each_step : "");
        });
    double worst = 0, worst_wall = 0, day_worst = 0;
    int worst_after = 0;
    for (auto _ : state) {
        bench::GameFolder folder("varnwick-bench");  // a new player each time
        // The wait for the message is stepped to its limit: once the message and the frames after
        // it came, the rest is not watched.
        int tops_from_message = -1;
        const ScriptRun run =
            run_script_program(folder, folder.file("day.txt", script), [&](const std::string& line) {
                if (tops_from_message < 0 && line == "top MessageBoxScreen")
                    tops_from_message = 0;
                if (tops_from_message >= 0 && line.rfind("top ", 0) == 0)
                    ++tops_from_message;
                return tops_from_message > kFramesAfterTheMessage;
            });
        // The "times" lines from the day's last look on, each with the top screen after it.
        std::vector<std::pair<std::string, std::string>> watched;  // (times line, top screen)
        int times_seen = 0;
        double day_frame = -1;
        for (std::size_t i = 0; i < run.lines.size(); ++i) {
            const std::string& text = run.lines[i].text;
            if (text.rfind("times ", 0) != 0)
                continue;
            if (++times_seen == 2)
                day_frame = run.figure("times", 1, "worst_cpu_ms");
            if (times_seen >= 2 && i + 1 < run.lines.size() && run.lines[i + 1].text.rfind("top ", 0) == 0)
                watched.emplace_back(text, run.lines[i + 1].text.substr(4));
        }
        // The step the message came in: the first after which it is on top.
        std::size_t came = watched.size();
        for (std::size_t i = 0; i < watched.size() && came == watched.size(); ++i)
            if (watched[i].second == "MessageBoxScreen")
                came = i;
        const auto figure = [](const std::string& line, const std::string& key) {
            const std::size_t at = line.find(" " + key + "=");
            return at == std::string::npos ? -1.0 : std::atof(line.c_str() + at + key.size() + 2);
        };
        if (came == watched.size()) {
            const std::string last = run.lines.empty() ? "nothing" : run.lines.back().text;
            state.SkipWithError(
                ("the day did not end with its message; the program's last line: " + last + " " + run.failure)
                    .c_str());
            return;
        }
        if (came == 0 || watched[came - 1].second != "ProgramLevelScreen") {
            state.SkipWithError(
                ("the message was up before the day's end was watched (the screen before it: " +
                 (came == 0 ? std::string("none watched") : watched[came - 1].second) + ")")
                    .c_str());
            return;
        }
        if (figure(watched[came].first, "steps") != 1) {
            state.SkipWithError("the day ended within a click's steps: its frame was not timed alone");
            return;
        }
        if (came + kFramesAfterTheMessage >= watched.size()) {
            state.SkipWithError("the frames after the day's message did not come");
            return;
        }
        // The day's end and the frames after it; the worst of all runs.
        for (std::size_t i = came; i <= came + kFramesAfterTheMessage; ++i) {
            const double frame = figure(watched[i].first, "worst_cpu_ms");
            if (frame > worst) {
                worst = frame;
                worst_wall = figure(watched[i].first, "worst_wall_ms");
                worst_after = static_cast<int>(i - came);
            }
        }
        day_worst = std::max(day_worst, day_frame);
    }
    state.counters["worst_ms"] = worst;
    state.counters["worst_wall_ms"] = worst_wall;
    // 0: the frame the message came in; n: the n-th frame after it.
    state.counters["worst_frame_after_end"] = worst_after;
    state.counters["day_worst_ms"] = day_worst;
    bench::report_load(state);
    bench::goal_at_most(state, "days_end_frame_cpu_ms", worst, 33.0, " ms");
}
BENCHMARK(BM_FirstMissionComplete)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::iterations(5))
    ->UseRealTime();

// The end-to-end campaign script as its recording runs it: each "expect SCREEN" line names the
// top screen and takes a screenshot, each "point NAME" line takes one, into `shots`.
std::string campaign_script(const std::string& shots) {
    return campaign_lines([&](const std::string& command, const std::string& name, const std::string& line,
                              int number, bool&) -> std::string {
        if (command == "expect")
            return "top\nscreenshot " + shots + "/line" + std::to_string(number) + "-" + name + ".png\n";
        if (command == "point")
            return "screenshot " + shots + "/" + name + ".png\n";
        return line + "\n";
    });
}

void BM_CampaignPeakRss(benchmark::State& state) {
    bench::GameFolder folder("varnwick-bench");  // the sample's own configuration
    const std::string shots = folder.program_folder() + "shots";
    fs::create_directories(shots);
    // A short run plays the script to the first player's main menu only: it checks that the
    // script and the figures are there, not the whole campaign (the end-to-end tests play it).
    std::string script = campaign_script(shots);
    int ends_with = 0;
    if (bench::short_mode()) {
        script = script.substr(0, script.find("MainMenuScreen"));
        script = script.substr(0, script.rfind('\n') + 1);
        ends_with = 4;  // the script ended while the game runs
    }
    const std::string campaign = folder.file("campaign.txt", script);
    const std::string first_frame = folder.file("first.txt", "steps 1\n");
    double peak = 0, baseline = 0;
    for (auto _ : state) {
        baseline = run_script_program(folder, first_frame).peak_mb;
        const ScriptRun run = run_script_program(folder, campaign);
        if (run.exit_status != ends_with) {
            state.SkipWithError(("the campaign did not end with the game: exit status " +
                                 std::to_string(run.exit_status) + " " + run.failure)
                                    .c_str());
            return;
        }
        peak = std::max(peak, run.peak_mb);
    }
    state.counters["peak_mb"] = peak;
    state.counters["first_frame_mb"] = baseline;
    state.counters["x_first_frame"] = baseline > 0 ? peak / baseline : 0;
    bench::report_load(state);
    bench::goal_at_most(state, "campaign_peak_mb", peak, 150, " MB");
}
BENCHMARK(BM_CampaignPeakRss)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(1))->UseRealTime();

void BM_RssOverRounds(benchmark::State& state) {
    setenv("VARNWICK_HEADLESS", "1", 1);
    use_program_settings();
    bench::GameFolder folder("varnwick-bench", kConfig);
    for (auto _ : state) {
        auto game = start(folder);
        run(*game, "wait NewPlayerScreen 5000\ntype Ann\nkey 13\nsteps 20\n");
        std::vector<double> rss;
        const int rounds = bench::short_mode() ? 2 : 10;
        for (int round = 0; round < rounds; ++round) {
            run(*game, "click 400 217\nsteps 40\nkey 27\nsteps 30\n");
            rss.push_back(resident_mb());
        }
        for (int round = 0; round < rounds; ++round)
            state.counters["rss_mb_" + std::to_string(round + 1)] = rss[static_cast<std::size_t>(round)];
        state.counters["x_first_round"] = rss.back() / rss.front();
        bench::report_load(state);
        state.PauseTiming();
        game.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RssOverRounds)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(1))->UseRealTime();

// ---- Idle in a window ------------------------------------------------------------------------

// The CPU seconds the process has used (all its threads), from /proc; -1 when it is gone.
double process_cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t after_name = text.rfind(')');
    unsigned long user = 0, system = 0;
    // After the name: the state and fields 4 to 13, then the user (14) and system (15) times.
    if (after_name == std::string::npos ||
        std::sscanf(text.c_str() + after_name + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                    &user, &system) != 2)
        return -1;
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// Starts the real program of the folder with the arguments, its output into `output` (nowhere
// when empty); answers its pid, or -1.
pid_t spawn_program(const bench::GameFolder& folder, std::vector<std::string> args,
                    const std::string& output = {}) {
    args.insert(args.begin(), installed_program(folder));
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.empty() ? "/dev/null" : output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// The last lines of a file, for a report.
std::string last_lines(const std::string& path, std::size_t count = 6) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::string text;
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
        text += "\n  " + lines[i];
    return text;
}

// A screen of a windowed run: the click made on it (none for the last: the program is then left
// standing) and the picture it shows before the click, taken by a headless run of the same path.
struct IdleStep {
    IdleStep(std::string on, int click_x = -1, int click_y = -1, double pause_s = 1)
        : screen(std::move(on)), x(click_x), y(click_y), pause(pause_s) {}

    std::string screen;  // the screen the click is for, as the program names it
    int x = -1, y = -1;  // the click, in window coordinates; -1: none
    double pause = 1;    // seconds a person takes to see the screen before clicking
    xwindows::Picture picture;
};

// Where the pointer rests between clicks: away from every button, the same in the headless
// pictures and in the window (the game draws its cursor into its frames).
constexpr int kRestX = 600, kRestY = 80;

// Takes the pictures of the steps: the program run headless over a copy of the player's files
// (the path a windowed run clicks through changes them: a day's first hint is shown once), the
// pointer resting, each screen waited for by name and pictured after `settle_steps`, then
// clicked. Answers "" or what went wrong.
std::string take_step_pictures(const bench::GameFolder& folder, const std::string& name,
                               std::vector<IdleStep>& steps, int settle_steps) {
    const std::string root = fs::path(folder.program_folder()).parent_path().parent_path().string();
    std::string file_name = name;  // a script's line ends a file's name at a blank
    std::replace(file_name.begin(), file_name.end(), ' ', '-');
    const std::string copy = root + "/pictures-" + file_name;
    std::error_code ignored;
    fs::remove_all(copy, ignored);
    const char* variables[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"};
    std::vector<std::string> kept;
    for (const char* variable : variables) {
        const std::string from = std::getenv(variable);
        const std::string to = copy + "/" + variable;
        fs::create_directories(to);
        if (fs::exists(from))
            fs::copy(from, to, fs::copy_options::recursive, ignored);
        kept.push_back(from);
        setenv(variable, to.c_str(), 1);
    }
    std::string script;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        script += "wait " + steps[i].screen + " 3000\nmove " + std::to_string(kRestX) + " " +
                  std::to_string(kRestY) + "\nsteps " + std::to_string(settle_steps) + "\nscreenshot " +
                  copy + "/step" + std::to_string(i) + ".png\n";
        if (steps[i].x >= 0)
            script += "click " + std::to_string(steps[i].x) + " " + std::to_string(steps[i].y) + "\n";
    }
    const ScriptRun run = run_script_program(folder, folder.file(file_name + "-pictures.txt", script));
    for (std::size_t i = 0; i < std::size(variables); ++i)
        setenv(variables[i], kept[i].c_str(), 1);
    int waited = 0;
    for (const ScriptRun::Line& line : run.lines)
        waited += line.text.rfind("waited ", 0) == 0;
    if (run.exit_status != 4 || waited != static_cast<int>(steps.size()))
        return "the headless run to picture its screens stopped after " + std::to_string(waited) + " of " +
               std::to_string(steps.size()) + " (exit status " + std::to_string(run.exit_status) + ") " +
               run.failure + (run.lines.empty() ? std::string() : ": " + run.lines.back().text);
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (!bench::read_picture(copy + "/step" + std::to_string(i) + ".png", steps[i].picture))
            return "the headless run's picture of " + steps[i].screen + " cannot be read";
    return "";
}

// How a windowed run went: the fraction of one core the program took standing still, or what
// went wrong (the step and what was waited for).
struct IdleRun {
    double core = -1;
    std::string error;
};

// The real program started in a window: each step's screen waited for on the window's picture
// (the share of its pixels alike to the headless picture's), as long as the program makes
// progress, then clicked after a person's pause (xdotool), the pointer back at rest; once the
// last step's screen shows, `settle` seconds later the fraction of one core it takes over
// `seconds` of real time; then it is asked to stop (SIGTERM, as a session manager does).
IdleRun core_fraction_standing_still(const bench::GameFolder& folder, const std::string& name,
                                     const std::vector<IdleStep>& steps, double settle, double seconds) {
    IdleRun result;
    std::string file_name = name;
    std::replace(file_name.begin(), file_name.end(), ' ', '-');
    const std::string output = folder.program_folder() + file_name + "-out.txt";
    const pid_t pid = spawn_program(folder, {}, output);
    if (pid < 0) {
        result.error = name + ": the program could not be started";
        return result;
    }
    const auto stop = [&] {
        kill(pid, SIGTERM);
        const test_support::ProgramEnd end = test_support::wait_for_end(pid, "its end after SIGTERM");
        if (!end.ended)
            result.error += "; then, " + end.why + " (it was killed)";
    };
    // A screen shows once nearly all of the window is alike to its picture: what moves on it (a
    // caret, the sparkles, a clock) is a small part, while the screen before it differs in most
    // of the window (a hint's balloon and dimming over a working day included).
    constexpr double kAlike = 0.98;
    test_support::ProgramProgress progress(pid, 600, name + ": the window");
    unsigned long window = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const IdleStep& step = steps[i];
        const std::string what = name + ", step " + std::to_string(i + 1) + " of " +
                                 std::to_string(steps.size()) + ": the window showing " + step.screen;
        progress.restart();
        progress.waiting_for(what);
        double best = 0;
        for (;;) {
            if (window == 0 && (window = xwindows::window_named("Varnwick", xwindows::Kind::shown)) != 0)
                test_support::run_program({"xdotool", "mousemove", "--window", std::to_string(window),
                                           std::to_string(kRestX), std::to_string(kRestY)});
            if (window != 0) {
                const double alike = bench::share_alike(xwindows::window_picture(window), step.picture);
                best = std::max(best, alike);
                if (alike >= kAlike)
                    break;
            }
            if (!progress.wait_a_moment(250)) {
                result.error = progress.why() + " (at best " + std::to_string(best) +
                               " of its picture alike)" + last_lines(output);
                if (progress.why() != "the program ended")
                    stop();
                else
                    result.error = what + ": the program ended" + last_lines(output);
                return result;
            }
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(step.pause));
        if (step.x < 0)
            continue;
        const std::string id = std::to_string(window);
        if (test_support::run_program({"xdotool", "mousemove", "--window", id, std::to_string(step.x),
                                       std::to_string(step.y), "click", "1", "mousemove", "--window", id,
                                       std::to_string(kRestX), std::to_string(kRestY)}) != 0) {
            result.error = what + ": xdotool could not click there";
            stop();
            return result;
        }
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(settle));
    const double cpu0 = process_cpu_seconds(pid), wall0 = wall_seconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu1 = process_cpu_seconds(pid), wall1 = wall_seconds();
    if (cpu0 < 0 || cpu1 < 0)
        result.error = name + ": the program ended while it was measured" + last_lines(output);
    else
        result.core = (cpu1 - cpu0) / (wall1 - wall0);
    stop();
    return result;
}

// The real program in a window of a private X server, standing still: its first start (the first
// player's dialog over the main menu, a blinking caret), then a start that greets a player at the
// main menu (the cursor's sparkles play there), then a working day left alone. Each figure is the
// fraction of one core. The sound plays through SDL's dummy device, which takes it as a sound card
// does: the mixer's work is counted, as a player's machine pays for it.
void BM_IdleInAWindow(benchmark::State& state) {
    // The X server and the programs start in the current folder: one that an earlier benchmark
    // removed would be theirs (each shell the server starts for its keymaps complains of it).
    std::error_code removed;
    (void)fs::current_path(removed);  // the path itself is not needed, only whether it can be named
    if (removed) {
        state.SkipWithError("the current folder was removed: the programs started would inherit it");
        return;
    }
    test_support::XvfbDisplay x;
    if (!x.started()) {
        state.SkipWithError(x.reason().c_str());
        return;
    }
    bench::GameFolder folder("varnwick-idle");
    const std::string make_player = folder.file(
        "player.txt",
        "wait NewPlayerScreen 5000\ntype Ann\nkey 13\nsteps 10\nkey 27\nsteps 10\nkey 13\nsteps 20\n");
    // From the main menu to the shop bought on the campaign map (the greeting and the hints
    // read), headless; the windowed run then plays, picks the shop and opens it for the day, and
    // closes the day's first hint.
    const std::string buy_shop = folder.file(
        "shop.txt", "wait MainMenuScreen 3000\nsteps 10\nclick 400 217\nsteps 40\n" +
                        [] {
                            std::string pages;
                            for (int page = 0; page < 6; ++page)
                                pages += "click 740 566\nsteps 40\n";
                            return pages;
                        }() +
                        "click 400 120\nsteps 20\nclick 320 425\nsteps 30\nclick 290 450\nsteps 60\n"
                        "click 400 250\nsteps 20\n");
    // The screens clicked through, each pictured before its click; a hint takes no click in its
    // first second.
    std::vector<IdleStep> new_player = {{"NewPlayerScreen"}}, menu = {{"MainMenuScreen"}};
    std::vector<IdleStep> to_the_day = {{"MainMenuScreen", 400, 217},
                                        {"CampaignScreen", 320, 425},
                                        {"ShopScreen", 690, 563},
                                        {"TutorialViewerScreen", 400, 120, 2}};
    IdleRun runs[3];
    // A short run only sees that the program runs and takes the clicks.
    const double settle = 2, measured = bench::short_mode() ? 1 : 10;
    std::string error;
    const auto made = [&](const std::string& script, const std::string& what) {
        const ScriptRun run = run_script_program(folder, script);
        if (run.exit_status == 4)
            return true;
        error = what + ": the headless run ended with " + std::to_string(run.exit_status) + " " + run.failure;
        return false;
    };
    for (auto _ : state) {
        unsetenv("VARNWICK_HEADLESS");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        const auto windowed = [&](IdleRun& run, const std::string& name, const std::vector<IdleStep>& steps) {
            setenv("VARNWICK_HEADLESS", "1", 1);
            std::vector<IdleStep> pictured = steps;
            const std::string pictures = take_step_pictures(folder, name, pictured, 40);
            unsetenv("VARNWICK_HEADLESS");
            if (!pictures.empty()) {
                run.error = name + ": " + pictures;
                return false;
            }
            run = core_fraction_standing_still(folder, name, pictured, settle, measured);
            return run.error.empty();
        };
        const auto headless = [&](const std::string& script, const std::string& what) {
            setenv("VARNWICK_HEADLESS", "1", 1);
            const bool done = made(script, what);
            unsetenv("VARNWICK_HEADLESS");
            return done;
        };
        if (windowed(runs[0], "the first start", new_player) && headless(make_player, "the first player") &&
            windowed(runs[1], "the main menu", menu) && headless(buy_shop, "the shop's purchase"))
            windowed(runs[2], "the working day", to_the_day);
    }
    setenv("VARNWICK_HEADLESS", "1", 1);
    unsetenv("SDL_AUDIODRIVER");
    for (const IdleRun& run : runs)
        if (error.empty() && !run.error.empty())
            error = run.error;
    if (!error.empty() || runs[2].core < 0) {
        state.SkipWithError(error.empty() ? "the working day's run did not run" : error.c_str());
        return;
    }
    state.counters["new_player_core"] = runs[0].core;
    state.counters["menu_core"] = runs[1].core;
    state.counters["day_core"] = runs[2].core;
    bench::report_load(state);
    // The goals: 2 % of a core at the menu on a quiet machine (a load below 2), 5 % on a busy one;
    // 8 % in a working day left alone.
    const bool quiet = bench::load_average() < 2;
    bench::goal_at_most(state, quiet ? "menu_core_quiet" : "menu_core_busy", runs[1].core,
                        quiet ? 0.02 : 0.05);
    bench::goal_at_most(state, "working_day_core", runs[2].core, 0.08);
}
BENCHMARK(BM_IdleInAWindow)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(1))->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
