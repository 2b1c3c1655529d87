// The game program as a player meets it, over the sample content and its own configuration:
// - StartToMainMenu: headless, from the application's construction to the window made, to its
//   first frame (the loading screen) and to the main menu drawn for a returning player (loading
//   included), in CPU seconds of the whole process (the loading threads count) and in wall
//   seconds, allocating and logging as the program does; the goal is half a second of CPU on one
//   core (run it with `taskset -c N` for one core; x_goal is the CPU over the goal). The baseline
//   is copying one 800 x 600 frame, so the ratio reads "a start costs this many frame copies".
// - CampaignPeakRss: the real program (the Release build's varnwick) running the end-to-end
//   campaign script as its recording runs it (the sample's own configuration, a screenshot for
//   each picture the script takes): its peak resident memory in MB (goal: 150 or less), against
//   the peak of the same program that only starts and draws its first frame. A campaign that does
//   not end with the game (a non-zero exit) fails the benchmark.
// - RssOverRounds: ten rounds of menu -> campaign map -> menu in one running game: the resident
//   memory after each round (MB) and the last round's against the first (no growth: 1.0).
// - IdleInAWindow: the real program in a window of a private X server (Xvfb), standing still at
//   its first start (the first player's dialog), at the main menu of a returning player and in a
//   working day left to itself (customers come and wait; reached with xdotool's clicks): the
//   fraction of one core it takes (goal 0.05 where nothing moves but the cursor's sparkles;
//   x_goal_* is the figure over the goal; the day's is reported beside it).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/foundation/log.h"
#include "bench/bench_support.h"
#include "bench/game_folder.h"
#include "game/app/game_app.h"
#include "game/app/game_screen_system.h"
#include "game/app/session_controller.h"
#include "platform/headless.h"
#include "tests/support/xvfb_display.h"
#include "tools/varnwick/program.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

double process_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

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
    explicit BenchGame(const std::string& folder) {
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

void BM_StartToMainMenu(benchmark::State& state) {
    setenv("VARNWICK_HEADLESS", "1", 1);
    use_program_settings();
    // The sample's own configuration: the start a player's game makes.
    bench::GameFolder folder("varnwick-bench");
    // The first start makes the player; the starts measured greet her.
    {
        auto game = start(folder);
        run(*game, "wait NewPlayerScreen 5000\ntype Ann\nkey 13\nsteps 10\n");
    }
    const std::vector<std::uint8_t> from = bench::touched_buffer(800 * 600 * 4, 1);
    std::vector<std::uint8_t> to = bench::touched_buffer(800 * 600 * 4);
    bench::Best cpu, baseline, cpu_window, cpu_frame;
    double best_wall = 1e30, wall_window = 1e30, wall_frame = 1e30;
    bool reached = true;
    for (auto _ : state) {
        baseline.add(bench::cpu_seconds_of([&] { std::memcpy(to.data(), from.data(), from.size()); }));
        const double cpu0 = process_seconds(), wall0 = wall_seconds();
        auto game = start(folder);  // the window is made
        cpu_window.add(process_seconds() - cpu0);
        wall_window = std::min(wall_window, wall_seconds() - wall0);
        run(*game, "steps 1\n");  // its first frame: the loading screen
        cpu_frame.add(process_seconds() - cpu0);
        wall_frame = std::min(wall_frame, wall_seconds() - wall0);
        const std::string out = run(*game, "wait MainMenuScreen 5000\n");
        cpu.add(process_seconds() - cpu0);
        best_wall = std::min(best_wall, wall_seconds() - wall0);
        reached = reached && out.find("waited") != std::string::npos;
        state.PauseTiming();
        game.reset();
        state.ResumeTiming();
    }
    if (!reached)
        state.SkipWithError("the main menu did not come");
    bench::report_ratio(state, "x_frame_copy", cpu, baseline);
    state.counters["cpu_s"] = cpu.seconds;
    state.counters["wall_s"] = best_wall;
    state.counters["window_cpu_s"] = cpu_window.seconds;
    state.counters["window_wall_s"] = wall_window;
    state.counters["first_frame_cpu_s"] = cpu_frame.seconds;
    state.counters["first_frame_wall_s"] = wall_frame;
    // The goal: the main menu within half a second of CPU on one core.
    state.counters["x_goal"] = cpu.seconds / 0.5;
}
BENCHMARK(BM_StartToMainMenu)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

struct ProgramRun {
    double peak_mb = 0;
    int exit_status = -1;  // -1: it did not exit by itself
};

// The real program over a script: its peak resident memory (MB) and its exit status.
ProgramRun run_program(const bench::GameFolder& folder, const std::string& script) {
    const std::string program = folder.program_folder() + "varnwick";
    if (!fs::exists(program))
        fs::copy_file(VARNWICK_GAME_PROGRAM, program);
    std::string args[] = {program, "--script", script};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ProgramRun run;
    if (failed)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.peak_mb = double(usage.ru_maxrss) / 1024.0;
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The end-to-end campaign script as its recording runs it: each "expect SCREEN" line names the
// top screen and takes a screenshot, each "point NAME" line takes one, into `shots`.
std::string campaign_script(const std::string& shots) {
    std::ifstream in(std::string(VARNWICK_SOURCE_DIR) + "/tests/e2e/scripts/campaign.txt");
    std::string text, line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string command, name;
        words >> command >> name;
        if (command == "expect")
            text += "top\nscreenshot " + shots + "/line" + std::to_string(number) + "-" + name + ".png\n";
        else if (command == "point")
            text += "screenshot " + shots + "/" + name + ".png\n";
        else if (!command.empty() && command[0] != '#')
            text += line + "\n";
    }
    return text;
}

void BM_CampaignPeakRss(benchmark::State& state) {
    bench::GameFolder folder("varnwick-bench");  // the sample's own configuration
    const std::string shots = folder.program_folder() + "shots";
    fs::create_directories(shots);
    const std::string campaign = folder.file("campaign.txt", campaign_script(shots));
    const std::string first_frame = folder.file("first.txt", "steps 1\n");
    double peak = 0, baseline = 0;
    for (auto _ : state) {
        baseline = run_program(folder, first_frame).peak_mb;
        const ProgramRun run = run_program(folder, campaign);
        if (run.exit_status != 0) {
            state.SkipWithError(
                ("the campaign did not end with the game: exit status " + std::to_string(run.exit_status))
                    .c_str());
            return;
        }
        peak = std::max(peak, run.peak_mb);
    }
    state.counters["peak_mb"] = peak;
    state.counters["first_frame_mb"] = baseline;
    state.counters["x_first_frame"] = baseline > 0 ? peak / baseline : 0;
}
BENCHMARK(BM_CampaignPeakRss)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_RssOverRounds(benchmark::State& state) {
    setenv("VARNWICK_HEADLESS", "1", 1);
    use_program_settings();
    bench::GameFolder folder("varnwick-bench", kConfig);
    for (auto _ : state) {
        auto game = start(folder);
        run(*game, "wait NewPlayerScreen 5000\ntype Ann\nkey 13\nsteps 20\n");
        std::vector<double> rss;
        for (int round = 0; round < 10; ++round) {
            run(*game, "click 400 217\nsteps 40\nkey 27\nsteps 30\n");
            rss.push_back(resident_mb());
        }
        for (int round = 0; round < 10; ++round)
            state.counters["rss_mb_" + std::to_string(round + 1)] = rss[static_cast<std::size_t>(round)];
        state.counters["x_first_round"] = rss.back() / rss.front();
        state.PauseTiming();
        game.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RssOverRounds)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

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

// Starts the real program of the folder with the arguments, its output nowhere; answers its pid.
pid_t spawn_program(const bench::GameFolder& folder, std::vector<std::string> args) {
    const std::string program = folder.program_folder() + "varnwick";
    if (!fs::exists(program))
        fs::copy_file(VARNWICK_GAME_PROGRAM, program);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// The fraction of one core the program takes over `seconds` of real time, once `settle` seconds
// passed since its start and the clicks were made (window coordinates, a second apart, through
// xdotool on the program's window); then it is asked to stop (SIGTERM, as a session manager does).
struct IdleClick {
    int x, y;
    double after;  // seconds to wait after the click
};
double core_fraction_standing_still(pid_t pid, double settle, double seconds,
                                    const std::vector<IdleClick>& clicks = {}) {
    std::this_thread::sleep_for(std::chrono::duration<double>(settle));
    for (const IdleClick& click : clicks) {
        // The program's window is the last one named after it (SDL keeps a hidden one first).
        const std::string command =
            "w=$(xdotool search --name Varnwick | tail -1) && xdotool mousemove --window $w " +
            std::to_string(click.x) + " " + std::to_string(click.y) + " click 1 mousemove --window $w 600 80";
        if (std::system(command.c_str()) != 0)
            return -1;
        std::this_thread::sleep_for(std::chrono::duration<double>(click.after));
    }
    const double cpu0 = process_cpu_seconds(pid), wall0 = wall_seconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu1 = process_cpu_seconds(pid), wall1 = wall_seconds();
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return cpu0 < 0 || cpu1 < 0 ? -1 : (cpu1 - cpu0) / (wall1 - wall0);
}

// The real program in a window of a private X server, standing still: its first start (the first
// player's dialog over the main menu, a blinking caret), then a start that greets a player at the
// main menu (the cursor's sparkles play there). Each figure is the fraction of one core; the goal
// is 0.05 (x_goal_*: the figure over the goal).
void BM_IdleInAWindow(benchmark::State& state) {
    test_support::XvfbDisplay x;
    if (!x.started()) {
        state.SkipWithError(x.reason().c_str());
        return;
    }
    unsetenv("VARNWICK_HEADLESS");
    // Not inside a folder an earlier benchmark removed: the programs started inherit it.
    fs::current_path(fs::temp_directory_path());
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
    const std::vector<IdleClick> to_the_day = {{400, 217, 3}, {320, 425, 3}, {690, 563, 6}, {400, 120, 2}};
    double new_player = -1, menu = -1, day = -1;
    for (auto _ : state) {
        new_player = core_fraction_standing_still(spawn_program(folder, {}), 4, 10);
        const pid_t maker = spawn_program(folder, {"--script", make_player});
        waitpid(maker, nullptr, 0);
        menu = core_fraction_standing_still(spawn_program(folder, {}), 4, 10);
        const pid_t buyer = spawn_program(folder, {"--script", buy_shop});
        waitpid(buyer, nullptr, 0);
        day = core_fraction_standing_still(spawn_program(folder, {}), 4, 10, to_the_day);
    }
    setenv("VARNWICK_HEADLESS", "1", 1);
    if (new_player < 0 || menu < 0 || day < 0)
        state.SkipWithError("the program did not run");
    state.counters["new_player_core"] = new_player;
    state.counters["menu_core"] = menu;
    state.counters["day_core"] = day;
    state.counters["x_goal_new_player"] = new_player / 0.05;
    state.counters["x_goal_menu"] = menu / 0.05;
}
BENCHMARK(BM_IdleInAWindow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
