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
#include <cstring>

#include "bench/bench_support.h"
#include "bench/d3d9_scene.h"
#include "platform/d3d9.h"

namespace {

using namespace bench::d3d9_scene;

void sprites(benchmark::State& state, float w, float h, bool linear, bool threads, bool present = false) {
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
        bench::report_ratio(state, "x_sdl2", subject, baseline);
}

void BM_Sprites64Point(benchmark::State& state) {
    sprites(state, 64, 64, false, false);
}
void BM_Sprites64PointThreads(benchmark::State& state) {
    sprites(state, 64, 64, false, true);
}
void BM_Sprites64PointPresented(benchmark::State& state) {
    sprites(state, 64, 64, false, false, true);
}
void BM_Sprites128x96Linear(benchmark::State& state) {
    sprites(state, 128, 96, true, false);
}
void BM_Sprites128x96LinearThreads(benchmark::State& state) {
    sprites(state, 128, 96, true, true);
}

void layers(benchmark::State& state, bool threads) {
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
        bench::report_ratio(state, "x_sdl2", subject, baseline);
}

void BM_SixLayersOneCore(benchmark::State& state) {
    layers(state, false);
}
void BM_SixLayersThreads(benchmark::State& state) {
    layers(state, true);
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
