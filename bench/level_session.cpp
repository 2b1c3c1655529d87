// Real levels of the sample content played on the level screen of the running game, headless
// (the software device draws every frame), by an automatic player that serves the customers
// through the desktop's own click handlers:
// - BusiestLevelFrame: the level with the most customers in one wave (ties: the longest one),
//   from its first frame to the mission-complete message. Every frame is one update step and
//   one drawing pass on one thread (the rasterizer's workers off); the mean and the worst
//   frame in ms (goals on one core, `taskset -c N`: a mean of 4 or less, the worst after the
//   first 33 or less; "worst_frame" is its number: the last frame, which puts the
//   mission-complete message up over a snapshot of the screen, costs most), and their parts as
//   measured each on its own: the simulation (the update step: the desktop's frame, the characters'
//   walks, the renderers' animations), the scene (the widget tree drawn into the device: the
//   desktop's controls and sprites) and the device (rasterizing the frame and presenting it).
//   The baseline is copying one 800 x 600 frame: the ratio reads "a frame costs this many
//   frame copies".
// - TenLevelsRss: the sample's first ten levels one after the other in one running game, each
//   in its own shop: the resident memory and the allocator's bytes in use after each level's
//   screen has closed, the peak, and the last level's resident memory against the first (no
//   growth: 1.0).
// A short run plays the sample's first level on a fresh game (seed 1) for both: the memory
// benchmark runs first and plays it as its first level, timing its frames as every level's are,
// and the frames' benchmark takes those figures instead of playing the same level again.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/game_folder.h"
#include "engine/graphics/DrawRecord.h"
#include "game/app/game_app.h"
#include "game/app/game_screen_system.h"
#include "game/app/message_box_screen.h"
#include "game/app/program_game_screen_host.h"
#include "game/app/session_controller.h"
#include "game/core/data_folders.h"
#include "game/core/descriptors_container.h"
#include "game/core/level_descriptor.h"
#include "game/core/session.h"
#include "game/core/tutorial_player.h"
#include "game/desktop/desktop_core.h"
#include "game/desktop/game_desktop.h"
#include "game/desktop/game_screen.h"
#include "game/desktop/simple_game_creator.h"
#include "game/logic/customer.h"
#include "game/logic/game.h"
#include "game/logic/items.h"
#include "game/logic/order.h"
#include "game/logic/subject.h"
#include "game/screens/program_screen_table.h"
#include "platform/crt.h"
#include "platform/d3d9/raster/raster.h"
#include "platform/headless.h"
#include "tests/support/desk_player.h"
#include "tools/varnwick/program.h"

namespace {

namespace fs = std::filesystem;
using namespace ostra::varnwick;

const std::string kData = std::string(VARNWICK_SOURCE_DIR) + "/content/data";

// The resident memory of this process in MB, now and at its peak.
double status_mb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atof(line.c_str() + std::strlen(key)) / 1024.0;
    return 0;
}

// The bytes the allocator has handed out and not had back, in MB: unlike the resident memory
// it does not keep what freed blocks left behind.
double heap_in_use_mb() {
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// Thread CPU seconds spent in the update steps, the drawing passes and their presenting.
struct PhaseClock {
    double update = 0, draw = 0, present = 0;
};

// The game with its update and drawing passes timed.
class TimedGame : public GameApp {
public:
    explicit TimedGame(const std::string& folder) : GameApp(gui::program_screen_table()) {
        mTitle = L"VarnwickLevels" + std::to_wstring(getpid());
        mNoSound = true;
        mCommandLineParsed = true;
        mProgramFolder = folder;
    }
    bool DoUpdateFrames() override {
        const double start = bench::thread_seconds();
        const bool result = GameApp::DoUpdateFrames();
        phases.update += bench::thread_seconds() - start;
        return result;
    }
    bool DrawDirtyStuff() override {
        const double start = bench::thread_seconds();
        const bool result = GameApp::DrawDirtyStuff();
        phases.draw += bench::thread_seconds() - start;
        return result;
    }
    void Redraw() override {
        const double start = bench::thread_seconds();
        GameApp::Redraw();
        phases.present += bench::thread_seconds() - start;
    }

    PhaseClock phases;
};

void run(TimedGame& game, const std::string& lines) {
    std::istringstream script(lines);
    std::ostringstream out;
    run_script(game, script, out);
    // The script turns on the record of what each frame draws, which only its screenshots
    // take: the frames played here would gather it for good (a longer list every frame, and
    // a frame that stalls while the list moves to a block twice its size).
    Lark::DrawRecord::SetEnabled(false);
}

// The game started in the folder with a new player past her name, on one thread.
std::unique_ptr<TimedGame> start(const bench::GameFolder& folder) {
    setenv("VARNWICK_HEADLESS", "1", 1);
    platform::raster::set_worker_threads(1);
    platform::headless::reset();
    platform::headless::use_virtual_clock(true, 100000);
    fs::current_path(folder.program_folder());
    auto game = std::make_unique<TimedGame>(folder.program_folder());
    game->Init();
    game->MakeWindow();
    run(*game, "wait NewPlayerScreen 5000\ntype Ann\nkey 13\nsteps 30\n");
    return game;
}

// The shop a level is made for: the first part of its background ("shop-2/background").
std::string home_shop(const core::LevelDescriptor& level) {
    const std::string& background = level.background();
    const std::size_t cut = background.find('/');
    return cut == std::string::npos ? std::string("shop-0") : background.substr(0, cut);
}

struct SilentTutorialView final : core::TutorialViewBase {
    void show() override {}
};

struct FrameTimes {
    std::vector<double> frames;  // thread CPU seconds of each frame, the first one included
    PhaseClock phases;           // summed over the frames
    bool completed = false;      // the mission-complete message came
    std::string error;           // the error notice the level stopped with
};

// Plays the level in its home shop on a level screen pushed over whatever is on top, to the
// mission-complete message, which it closes; times every frame.
FrameTimes play_level(TimedGame& game, const std::string& level_id, unsigned seed) {
    gui::ScreenSystem& screens = *game.game_screens();
    core::Session& session = *screens.get_session_controller()->session();
    const std::string shop = home_shop(session.level_descriptors().descriptor(level_id));
    platform::srand(seed);
    session.set_current_shop(shop);
    session.set_playing_level(level_id);
    session.clear_game_packs();
    session.add_game_pack(session.pack_id_by_shop_id(shop));
    gui::stock_level_items(session, shop);
    // The campaign screen gives the session the tutorial's view, which takes the queued hints
    // every frame; here the hints are taken and shown nowhere, so that no hint stops the day and
    // the queue does not grow from level to level.
    session.set_tutorial_view(std::make_shared<SilentTutorialView>());
    auto level = gui::create_level_screen(screens);
    screens.push(level);

    FrameTimes result;
    std::unique_ptr<test_support::DeskPlayer> player;
    const float level_time = session.level_descriptors().descriptor(level_id).settings().level_time();
    const auto step_ms = static_cast<DWORD>(game.GetFrameTime() * 1000 + 0.5);
    const int limit = static_cast<int>((level_time + 600.0f) * 1000.0f / static_cast<float>(step_ms));
    for (int i = 0; i < limit && !game.IsShuttingDown(); ++i) {
        if (auto* box = dynamic_cast<gui::MessageBoxScreen*>(screens.top_screen().get())) {
            // The error notice is a message box as well.
            result.error = game.last_error();
            result.completed = result.error.empty();
            box->on_enter();
            break;
        }
        if (!player && level->desktop().is_prepared())
            player = std::make_unique<test_support::DeskPlayer>(level->desktop().core());
        if (player && screens.top_screen() == level)
            player->act();
        platform::headless::advance_virtual_clock(step_ms);
        const PhaseClock before = game.phases;
        const double start = bench::thread_seconds();
        game.UpdateApp();
        result.frames.push_back(bench::thread_seconds() - start);
        result.phases.update += game.phases.update - before.update;
        result.phases.draw += game.phases.draw - before.draw;
        result.phases.present += game.phases.present - before.present;
    }
    // The level screen closes with the message; the frames after it let the stack settle.
    level.reset();
    run(game, "steps 10\n");
    return result;
}

// The level with the most customers in one wave; the longest of those.
std::string busiest_level() {
    core::DescriptorsContainer<core::LevelDescriptor> levels(kData + "/levels-xml", core::kLevelsMask);
    std::string id;
    unsigned most = 0;
    float longest = 0;
    for (const auto& level : levels) {
        unsigned wave_most = 0;
        for (const auto& wave : level.customers().waves())
            wave_most = std::max(wave_most, wave.max_n_customers);
        const float time = level.settings().level_time();
        if (wave_most > most || (wave_most == most && time > longest)) {
            most = wave_most;
            longest = time;
            id = level.descriptor_id();
        }
    }
    return id;
}

// The level of a short run: the sample's first, a short one, played with seed 1.
constexpr char kShortLevel[] = "level_001";

// The frames of the short run's level as the memory benchmark played it on a fresh game (its
// first level, with its number as the seed); none until it did.
std::optional<FrameTimes>& short_level_frames() {
    static std::optional<FrameTimes> frames;
    return frames;
}

void BM_BusiestLevelFrame(benchmark::State& state) {
    // A short run plays the sample's first level, a short one: what it checks is that the level
    // is played to its message and its frames are timed.
    const std::string level_id = bench::short_mode() ? std::string(kShortLevel) : busiest_level();
    const std::vector<std::uint8_t> from = bench::touched_buffer(800 * 600 * 4, 1);
    std::vector<std::uint8_t> to = bench::touched_buffer(800 * 600 * 4);
    bench::Best mean, baseline;
    double worst = 0, first = 0, update = 0, scene = 0, device = 0;
    std::size_t worst_frame = 0;
    std::size_t frames = 0;
    std::string failure;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i)
            baseline.add(bench::cpu_seconds_of([&] { std::memcpy(to.data(), from.data(), from.size()); }));
        std::unique_ptr<bench::GameFolder> folder;
        std::unique_ptr<TimedGame> game;
        FrameTimes times;
        if (bench::short_mode() && short_level_frames()) {
            times = *short_level_frames();
        } else {
            folder = std::make_unique<bench::GameFolder>("varnwick-levels");
            game = start(*folder);
            times = play_level(*game, level_id, 1);
        }
        if (!times.completed)
            failure = level_id + ": " + (times.error.empty() ? "no mission-complete message" : times.error) +
                      " after " + std::to_string(times.frames.size()) + " frames";
        if (times.frames.size() < 2)
            continue;
        double sum = 0;
        for (std::size_t i = 1; i < times.frames.size(); ++i) {
            sum += times.frames[i];
            if (times.frames[i] > worst) {
                worst = times.frames[i];
                worst_frame = i;
            }
        }
        const double n = double(times.frames.size() - 1);
        if (sum / n < mean.seconds) {
            mean.add(sum / n);
            first = times.frames[0];
            frames = times.frames.size();
            // Every frame's parts, the level's first frame (which builds the level) included.
            const double all = double(times.frames.size());
            update = times.phases.update / all;
            scene = (times.phases.draw - times.phases.present) / all;
            device = times.phases.present / all;
        }
        state.PauseTiming();
        game.reset();
        state.ResumeTiming();
    }
    if (!failure.empty()) {
        // The frames played are still timed: their figures go with the error, which hides the
        // counters.
        char figures[160];
        std::snprintf(figures, sizeof figures, " (mean %.2f ms, worst %.2f ms at frame %zu, first %.2f ms)",
                      mean.seconds * 1e3, worst * 1e3, worst_frame, first * 1e3);
        failure += figures;
        state.SkipWithError(failure.c_str());
    }
    state.SetLabel(level_id);
    bench::report_ratio(state, "x_frame_copy", mean, baseline);
    state.counters["mean_ms"] = mean.seconds * 1e3;
    state.counters["worst_ms"] = worst * 1e3;
    state.counters["worst_frame"] = double(worst_frame);
    state.counters["first_frame_ms"] = first * 1e3;
    state.counters["frames"] = double(frames);
    state.counters["simulation_ms"] = update * 1e3;
    state.counters["scene_ms"] = scene * 1e3;
    state.counters["device_ms"] = device * 1e3;
    bench::report_load(state);
    bench::goal_at_most(state, "level_mean_frame_ms", mean.seconds * 1e3, 4, " ms");
    bench::goal_at_most(state, "level_worst_frame_ms", worst * 1e3, 33, " ms");
}

void BM_TenLevelsRss(benchmark::State& state) {
    bench::GameFolder folder("varnwick-levels");
    for (auto _ : state) {
        auto game = start(folder);
        const double started = status_mb("VmRSS:");
        std::vector<double> rss, heap;
        std::string failure;
        const int levels = bench::short_mode() ? 2 : 10;
        for (int n = 1; n <= levels; ++n) {
            char id[16];
            std::snprintf(id, sizeof id, "level_%03d", n);
            const FrameTimes times = play_level(*game, id, static_cast<unsigned>(n));
            if (bench::short_mode() && n == 1 && id == std::string(kShortLevel))
                short_level_frames() = times;
            if (!times.completed && failure.empty())
                failure = id + (": " + (times.error.empty() ? "no mission-complete message" : times.error));
            rss.push_back(status_mb("VmRSS:"));
            heap.push_back(heap_in_use_mb());
        }
        state.counters["rss_mb_start"] = started;
        for (std::size_t n = 0; n < rss.size(); ++n) {
            state.counters["rss_mb_" + std::to_string(n + 1)] = rss[n];
            state.counters["heap_mb_" + std::to_string(n + 1)] = heap[n];
        }
        state.counters["peak_mb"] = status_mb("VmHWM:");
        state.counters["x_first_level"] = rss.back() / rss.front();
        bench::report_load(state);
        state.PauseTiming();
        game.reset();
        state.ResumeTiming();
        // Last: once a benchmark reported an error it may not pause its timing.
        if (!failure.empty())
            state.SkipWithError(failure.c_str());
    }
}

}  // namespace

// The frames' benchmark first, then the memory's; a short run the other way round (see the top).
int main(int argc, char** argv) {
    const auto frames = [] {
        benchmark::RegisterBenchmark("BM_BusiestLevelFrame", BM_BusiestLevelFrame)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(bench::iterations(1))
            ->UseRealTime();
    };
    if (!bench::short_mode())
        frames();
    benchmark::RegisterBenchmark("BM_TenLevelsRss", BM_TenLevelsRss)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(bench::iterations(1))
        ->UseRealTime();
    if (bench::short_mode())
        frames();
    return bench::main(argc, argv);
}
