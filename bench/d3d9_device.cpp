// The software Direct3D device against SDL2's software renderer drawing the same scenes, and its
// Present against a copy of the frame.
//
// Scenes (800 x 600): a full-screen background plus 200 blended, colour-modulated 64 x 64 quads,
// moved a little every frame (point sampling; also with the frame presented, as a game frame ends, while
// SDL2's renderer draws into its surface and has nothing to present), the same with 128 x 96 quads and linear
// filtering, and six full-screen blended layers in two shades by turns. No scene repeats the frame
// before: a benchmark whose frames the device skipped (drew nothing) fails. The device draws as the engine
// does: DrawPrimitiveUP triangle strips of pre-transformed vertices. One-thread runs are timed on the
// thread's CPU clock; runs with the worker threads are timed on the wall clock (other threads' work is not on
// the calling thread's clock), both as the fastest of many runs.
//
// Goals (a goal line per scene, bench_support.h): the device draws each scene in at most a given
// share of SDL2's time ("x_sdl2", below), on one core and with its worker threads.
#include <cstring>

#include "bench/bench_support.h"
#include "bench/d3d9_scene.h"
#include "platform/d3d9.h"

namespace {

using namespace bench::d3d9_scene;

// The goals of the scenes' ratios to SDL2: each about twice the worst figure seen where that stays
// below 0.85, else 0.85, so that they hold on a busy machine and still fail a device that has
// become a good deal slower. Seen on one 8-processor machine (the fastest of each run), at a load
// of 10 to 16 from other work and of 16 to 30 with memory-bound loops added, which slow the
// device's full-screen blending more than SDL2's:
//   one core: 64 x 64 sprites 0.28-0.42, presented 0.32-0.49, 128 x 96 linear 0.53-0.56, six
//   layers 0.37-0.65;
//   worker threads (wall clock, the most spread by the load): 64 x 64 sprites 0.11-0.21, 128 x 96
//   linear 0.13-0.59, six layers 0.14-0.36.
// The 64 x 64 sprites on one core are the anchor scene's work, which the engine draws in at most
// 0.75 of SDL2's time (bench_d3d_interface, where 0.53-0.60 was seen on another machine at a load
// of 20): they share that goal.
constexpr double kSprites64GoalXSdl2 = 0.75;
constexpr double kSprites64ThreadsGoalXSdl2 = 0.45;
constexpr double kSixLayersThreadsGoalXSdl2 = 0.75;
constexpr double kSceneGoalXSdl2 = 0.85;

// Reports the scene's ratio to SDL2 and its goal line.
void report_scene(benchmark::State& state, const char* goal, double limit, const bench::Best& subject,
                  const bench::Best& baseline) {
    bench::report_ratio(state, "x_sdl2", subject, baseline);
    bench::goal_at_most(state, goal, subject.seconds / baseline.seconds, limit, "x");
}

void sprites(benchmark::State& state, const char* goal, double limit, float w, float h, bool linear,
             bool threads, bool present = false) {
    D3DScene d3d;
    SdlScene sdl;
    const auto list = quads(200, w, h);
    platform::set_d3d9_worker_threads(threads ? 0 : 1);
    const FramesDrawn drawn;
    bench::Best subject, baseline;
    int frame_number = 0;
    for (auto _ : state) {
        const auto scene = moved(list, frame_number++);
        baseline.add(bench::cpu_seconds_of([&] { sdl.sprites(scene, linear); }));
        auto frame = [&] {
            d3d.sprites(scene, linear);
            if (present)
                d3d.present();
        };
        subject.add(threads ? wall_seconds_of(frame) : bench::cpu_seconds_of(frame));
    }
    platform::set_d3d9_worker_threads(0);
    if (drawn.check(state))
        report_scene(state, goal, limit, subject, baseline);
}

void BM_Sprites64Point(benchmark::State& state) {
    sprites(state, "sprites64_point_x_sdl2", kSprites64GoalXSdl2, 64, 64, false, false);
}
void BM_Sprites64PointThreads(benchmark::State& state) {
    sprites(state, "sprites64_point_threads_x_sdl2", kSprites64ThreadsGoalXSdl2, 64, 64, false, true);
}
void BM_Sprites64PointPresented(benchmark::State& state) {
    sprites(state, "sprites64_point_presented_x_sdl2", kSprites64GoalXSdl2, 64, 64, false, false, true);
}
void BM_Sprites128x96Linear(benchmark::State& state) {
    sprites(state, "sprites128x96_linear_x_sdl2", kSceneGoalXSdl2, 128, 96, true, false);
}
void BM_Sprites128x96LinearThreads(benchmark::State& state) {
    sprites(state, "sprites128x96_linear_threads_x_sdl2", kSceneGoalXSdl2, 128, 96, true, true);
}

void layers(benchmark::State& state, const char* goal, double limit, bool threads) {
    D3DScene d3d;
    SdlScene sdl;
    platform::set_d3d9_worker_threads(threads ? 0 : 1);
    const FramesDrawn drawn;
    bench::Best subject, baseline;
    int frame_number = 0;
    for (auto _ : state) {
        // Two shades in turn: no frame repeats the one before.
        const std::uint8_t shade = frame_number++ % 2 ? 254 : 255;
        baseline.add(bench::cpu_seconds_of([&] { sdl.layers(6, shade); }));
        if (threads) {
            subject.add(wall_seconds_of([&] { d3d.layers(6, shade); }));
        } else {
            subject.add(bench::cpu_seconds_of([&] { d3d.layers(6, shade); }));
        }
    }
    platform::set_d3d9_worker_threads(0);
    if (drawn.check(state))
        report_scene(state, goal, limit, subject, baseline);
}

void BM_SixLayersOneCore(benchmark::State& state) {
    layers(state, "six_layers_x_sdl2", kSceneGoalXSdl2, false);
}
void BM_SixLayersThreads(benchmark::State& state) {
    layers(state, "six_layers_threads_x_sdl2", kSixLayersThreadsGoalXSdl2, true);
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

BENCHMARK(BM_Sprites64Point)->Iterations(bench::iterations(60, 2));
BENCHMARK(BM_Sprites64PointThreads)->Iterations(bench::iterations(60, 2));
BENCHMARK(BM_Sprites64PointPresented)->Iterations(bench::iterations(60, 2));
BENCHMARK(BM_Sprites128x96Linear)->Iterations(bench::iterations(60, 2));
BENCHMARK(BM_Sprites128x96LinearThreads)->Iterations(bench::iterations(60, 2));
BENCHMARK(BM_SixLayersOneCore)->Iterations(bench::iterations(40, 2));
BENCHMARK(BM_SixLayersThreads)->Iterations(bench::iterations(40, 2));
BENCHMARK(BM_Present)->Iterations(bench::iterations(200, 2));

}  // namespace

BENCHMARK_MAIN();
