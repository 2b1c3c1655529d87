// The software Direct3D device against SDL2's software renderer drawing the same scenes, and its
// Present against a copy of the frame.
//
// Scenes (800 x 600): a full-screen background plus 200 blended, colour-modulated 64 x 64 quads,
// moved a little every frame (point sampling; also with the frame presented, as a game frame ends, while
// SDL2's renderer draws into its surface and has nothing to present), the same with 128 x 96 quads and linear
// filtering, and six full-screen blended layers in two shades by turns. No scene repeats the frame
// before: a benchmark whose frames the device skipped (drew nothing) fails. The device draws as the engine
// does: DrawPrimitiveUP triangle strips of pre-transformed vertices. Frames are timed on processor clocks,
// the fastest of many runs: one-thread runs on the calling thread's, runs with the worker threads on the
// busiest thread's (DeviceFrames in d3d9_scene.h, which says why; the wall clock is reported beside).
//
// Goals (goal lines, bench_support.h): the device draws each scene in at most a given share of
// SDL2's time ("x_sdl2", below), on one core and with its worker threads; with the threads, the
// workers take their share of the frames' processor time off the calling thread.
#include <cstring>

#include "bench/bench_support.h"
#include "bench/d3d9_scene.h"
#include "platform/d3d9.h"

namespace {

using namespace bench::d3d9_scene;

// The goals of the scenes' ratios to SDL2. The 64 x 64 sprites are the device's anchor scene,
// which it draws in at most half of SDL2's time on one core, presented or not: the project's goal
// for the device. The other lines are about twice the worst figure seen, or 0.85 where that is
// higher, so that they hold on a busy machine and still fail a device that has become a good deal
// slower. Seen on one 8-processor machine (the fastest frame of each run) at loads of 13 to 42
// from other work and memory-bound loops, which slow the device's full-screen blending more than
// SDL2's:
//   one core: 64 x 64 sprites 0.29-0.34, presented 0.31-0.54 (above 0.5 in one run of 19 with 60
//   frames, at a load of 31; in none of those with 120), 128 x 96 linear 0.53-0.59, six layers
//   0.43-0.58;
//   worker threads (the busiest thread): 64 x 64 sprites 0.08-0.22, 128 x 96 linear 0.11-0.17, six
//   layers 0.13-0.38; without the workers, their one-core figures.
constexpr double kSprites64GoalXSdl2 = 0.5;
constexpr double kSprites64ThreadsGoalXSdl2 = 0.45;
constexpr double kSprites128ThreadsGoalXSdl2 = 0.35;
constexpr double kSixLayersThreadsGoalXSdl2 = 0.75;
constexpr double kSceneGoalXSdl2 = 0.85;

// Reports the scene's ratio to SDL2 and judges its goal lines (DeviceFrames::judge).
void report_scene(benchmark::State& state, const char* scene, double limit, const DeviceFrames& subject,
                  const bench::Best& baseline) {
    subject.report(state, "x_sdl2", baseline);
    subject.judge(state, scene, limit, baseline);
}

void sprites(benchmark::State& state, const char* scene, double limit, float w, float h, bool linear,
             bool threads, bool present = false) {
    D3DScene d3d;
    SdlScene sdl;
    const auto list = quads(200, w, h);
    const WorkerThreads workers(threads);
    const FramesDrawn drawn;
    bench::Best baseline;
    DeviceFrames subject(threads);
    int frame_number = 0;
    for (auto _ : state) {
        const auto scene = moved(list, frame_number++);
        baseline.add(bench::cpu_seconds_of([&] { sdl.sprites(scene, linear); }));
        subject.add([&] {
            d3d.sprites(scene, linear);
            if (present)
                d3d.present();
        });
    }
    if (drawn.check(state))
        report_scene(state, scene, limit, subject, baseline);
}

void BM_Sprites64Point(benchmark::State& state) {
    sprites(state, "sprites64_point", kSprites64GoalXSdl2, 64, 64, false, false);
}
void BM_Sprites64PointThreads(benchmark::State& state) {
    sprites(state, "sprites64_point_threads", kSprites64ThreadsGoalXSdl2, 64, 64, false, true);
}
void BM_Sprites64PointPresented(benchmark::State& state) {
    sprites(state, "sprites64_point_presented", kSprites64GoalXSdl2, 64, 64, false, false, true);
}
void BM_Sprites128x96Linear(benchmark::State& state) {
    sprites(state, "sprites128x96_linear", kSceneGoalXSdl2, 128, 96, true, false);
}
void BM_Sprites128x96LinearThreads(benchmark::State& state) {
    sprites(state, "sprites128x96_linear_threads", kSprites128ThreadsGoalXSdl2, 128, 96, true, true);
}

void layers(benchmark::State& state, const char* scene, double limit, bool threads) {
    D3DScene d3d;
    SdlScene sdl;
    const WorkerThreads workers(threads);
    const FramesDrawn drawn;
    bench::Best baseline;
    DeviceFrames subject(threads);
    int frame_number = 0;
    for (auto _ : state) {
        // Two shades in turn: no frame repeats the one before.
        const std::uint8_t shade = frame_number++ % 2 ? 254 : 255;
        baseline.add(bench::cpu_seconds_of([&] { sdl.layers(6, shade); }));
        subject.add([&] { d3d.layers(6, shade); });
    }
    if (drawn.check(state))
        report_scene(state, scene, limit, subject, baseline);
}

void BM_SixLayersOneCore(benchmark::State& state) {
    layers(state, "six_layers", kSceneGoalXSdl2, false);
}
void BM_SixLayersThreads(benchmark::State& state) {
    layers(state, "six_layers_threads", kSixLayersThreadsGoalXSdl2, true);
}

void BM_Present(benchmark::State& state) {
    D3DScene d3d;
    auto from = bench::touched_buffer(std::size_t(kW) * kH * 4, 1);
    auto to = bench::touched_buffer(std::size_t(kW) * kH * 4, 2);
    d3d.present();
    const FramesDrawn drawn;
    bench::Best subject, baseline;
    int frame_number = 0;
    for (auto _ : state) {
        // A new frame to present each time (drawn untimed): a repeated one would not be shown again.
        d3d.layers(1, frame_number++ % 2 ? 254 : 255);
        baseline.add(bench::cpu_seconds_of([&] { std::memcpy(to.data(), from.data(), from.size()); }));
        subject.add(bench::cpu_seconds_of([&] { d3d.present(); }));
    }
    if (drawn.check(state))
        bench::report_ratio(state, "x_memcpy", subject, baseline);
}

// Many frames: a loaded machine disturbs most of them, and the fastest is the least disturbed.
BENCHMARK(BM_Sprites64Point)->Iterations(bench::iterations(120, 2));
BENCHMARK(BM_Sprites64PointThreads)->Iterations(bench::iterations(120, 2));
BENCHMARK(BM_Sprites64PointPresented)->Iterations(bench::iterations(120, 2));
BENCHMARK(BM_Sprites128x96Linear)->Iterations(bench::iterations(120, 2));
BENCHMARK(BM_Sprites128x96LinearThreads)->Iterations(bench::iterations(120, 2));
BENCHMARK(BM_SixLayersOneCore)->Iterations(bench::iterations(80, 2));
BENCHMARK(BM_SixLayersThreads)->Iterations(bench::iterations(80, 2));
BENCHMARK(BM_Present)->Iterations(bench::iterations(200, 2));

}  // namespace

BENCHMARK_MAIN();
