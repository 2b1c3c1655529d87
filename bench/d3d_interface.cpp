// The engine's drawing path through the 3D interface against the raw device and SDL2's software
// renderer, on the device benchmark's anchor scene: an 800 x 600 background plus 200 blended,
// colour-modulated 64 x 64 images (point sampling), moved a little every frame (the device draws
// only where a frame differs from the one before; a benchmark whose frames it skipped
// fails). The engine draws them with
// Graphics::DrawImage on the screen image of a D3DInterface (textures made once, states filtered
// through the device's cache) and ends the frame with Flush; the raw device draws the same quads
// with DrawPrimitiveUP and presents. Reported: engine / raw device ("x_device") and engine / SDL2
// ("x_sdl2"), on the calling thread's processor clock with one device thread, and on the busiest
// thread's with the device's worker threads (DeviceFrames in d3d9_scene.h, which says why; the
// wall clock is reported beside). Goals (goal lines, bench_support.h): the engine draws the scene
// in at most 0.55 of SDL2's time, both ways; with the threads, the workers take their share of the
// frames' processor time off the calling thread.
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "bench/d3d9_scene.h"
#include "engine/d3d/D3DImageOwner.h"
#include "engine/d3d/D3DInterface.h"
#include "engine/d3d/D3dScreenImage.h"
#include "engine/d3d/TextureLayout.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "platform/window.h"

namespace {

using namespace bench::d3d9_scene;

// The goal of the engine's ratio to SDL2, both ways: the project's goal for the engine's path.
// Seen on one 8-processor machine (the fastest frame of each run) at loads of 13 to 42 from other
// work and memory-bound loops: 0.35-0.51 on one core, 0.14-0.28 with the worker threads (the
// busiest thread; without the workers, the one-core figure); 0.53-0.60 was seen on one core on
// another machine at a load of 20.
constexpr double kEngineGoalXSdl2 = 0.55;

class BenchApp : public Lark::D3DApplication {
public:
    int GetWidth() const override { return kW; }
    int GetHeight() const override { return kH; }
};

LRESULT CALLBACK BenchWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(w, m, wp, lp);
}

class EngineScene {
public:
    EngineScene() : mD3D(&mApp), mOwner(&mD3D) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = BenchWindowProc;
        wc.lpszClassName = L"D3DBenchWindow";
        RegisterClassW(&wc);
        mWindow = CreateWindowExW(0, L"D3DBenchWindow", L"Bench", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH,
                                  nullptr, nullptr, nullptr, nullptr);
        mOk = mD3D.InitFromWindow(mWindow, true);
        const auto background = make_texels(kW, kH, 1);
        std::vector<std::uint32_t> opaque(background);
        for (auto& p : opaque)
            p |= 0xFF000000u;
        mBackground = std::make_unique<Lark::MemoryImage>(&mOwner);
        mBackground->SetBits(opaque.data(), kW, kH, true);
        // 32-bit textures, as the raw scene uses.
        mBackground->mD3DFlags = Lark::kTextureNo565;
        mSprite = std::make_unique<Lark::MemoryImage>(&mOwner);
        const auto sprite = make_texels(64, 64, 2);
        mSprite->SetBits(sprite.data(), 64, 64, true);
    }

    ~EngineScene() {
        mBackground.reset();
        mSprite.reset();
        DestroyWindow(mWindow);
    }

    bool ok() const { return mOk; }

    void sprites(const std::vector<Quad>& list) {
        {
            Lark::Graphics g(mD3D.GetScreenImage());
            g.DrawImage(mBackground.get(), 0, 0);
            g.SetColorizeImages(true);
            for (const Quad& q : list) {
                g.SetColor(Lark::Color(q.color));
                g.DrawImage(mSprite.get(), int(q.x), int(q.y));
            }
        }
        mD3D.Flush();
    }

private:
    BenchApp mApp;
    Lark::D3DInterface mD3D;
    Lark::D3DImageOwner mOwner;
    HWND mWindow = nullptr;
    bool mOk = false;
    std::unique_ptr<Lark::MemoryImage> mBackground;
    std::unique_ptr<Lark::MemoryImage> mSprite;
};

void anchor(benchmark::State& state, bool threads) {
    D3DScene raw;
    SdlScene sdl;
    EngineScene engine;
    if (!engine.ok()) {
        state.SkipWithError("the 3D interface could not set up its device");
        return;
    }
    const auto list = quads(200, 64, 64);
    const WorkerThreads workers(threads);
    engine.sprites(list);  // textures are made once, before timing
    const FramesDrawn drawn;
    bench::Best baseline;
    DeviceFrames subject(threads), device(threads);
    int frame_number = 1;
    for (auto _ : state) {
        // The scene moves every frame, as a game's does.
        const auto scene = moved(list, frame_number++);
        baseline.add(bench::cpu_seconds_of([&] { sdl.sprites(scene, false); }));
        device.add([&] {
            raw.sprites(scene, false);
            raw.present();
        });
        subject.add([&] { engine.sprites(scene); });
    }
    if (!drawn.check(state))
        return;
    subject.report(state, "x_sdl2", baseline);
    state.counters["x_device"] = subject.best().seconds / device.best().seconds;
    subject.judge(state, threads ? "anchor_engine_threads" : "anchor_engine", kEngineGoalXSdl2, baseline);
}

void BM_AnchorSceneOneCore(benchmark::State& state) {
    anchor(state, false);
}
void BM_AnchorSceneThreads(benchmark::State& state) {
    anchor(state, true);
}

// Many frames: a loaded machine disturbs most of them, and the fastest is the least disturbed.
BENCHMARK(BM_AnchorSceneOneCore)->Iterations(bench::iterations(120, 2));
BENCHMARK(BM_AnchorSceneThreads)->Iterations(bench::iterations(120, 2));

}  // namespace

BENCHMARK_MAIN();
