// The anchor scenes of the software Direct3D device's benchmarks, shared by the benchmark
// programs that measure against them: an 800 x 600 background plus blended, colour-modulated
// quads, drawn straight on the device (pre-transformed triangle strips, as the engine draws) and
// with SDL2's software renderer; and how the device's frames are timed (DeviceFrames), on one core
// and with its worker threads.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/d3d9.h"
#include "platform/driver_choice.h"
#include "tests/support/thread_times.h"

namespace bench::d3d9_scene {

constexpr int kW = 800, kH = 600;

struct TLVertex {
    float x, y, z, rhw;
    DWORD diffuse, specular;
    float u, v, u2, v2;
};

template <class F>
inline double wall_seconds_of(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The device draws with its worker threads (or on the calling thread alone) while this lives; then
// with its usual number again.
class WorkerThreads {
public:
    explicit WorkerThreads(bool threads) { platform::set_d3d9_worker_threads(threads ? 0 : 1); }
    ~WorkerThreads() { platform::set_d3d9_worker_threads(0); }
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;
};

// The least share of a threaded frame's processor time that the device's worker threads take off
// the calling thread, on any machine of two processors or more: the calling thread draws a band as
// each worker does, and the bands a worker started late has not taken. Seen 0.58-0.97 on eight
// processors at loads of 13 to 42 (memory-bound loops among the load); with two threads an even
// share is a half. Without the workers it is nought.
constexpr double kLeastShareOffCaller = 0.25;

// The device's time for a benchmark's frames, the fastest frame's. On one core: the calling
// thread's processor time. With the worker threads: the processor time of the thread that worked
// longest on the frame (the calling one records the frame's commands and draws bands beside the
// workers), which is how long the frame takes with a processor for each thread. A loaded machine
// stretches the wall clock of a frame whose threads wait for a processor, so that a wall-clock
// goal either fails there or is too wide to see the threads gone; processor time is not
// stretched. Without the workers the busiest thread's time is the whole frame's, the one-core
// figure, which may still be within a line: a threaded run also judges the share of its processor
// time spent off the calling thread. The wall clock of the threaded frames is reported beside.
class DeviceFrames {
public:
    explicit DeviceFrames(bool threads) : threads_(threads) {}

    template <class F>
    void add(F&& frame) {
        if (!threads_) {
            subject_.add(bench::cpu_seconds_of(frame));
            return;
        }
        double wall = 0;
        const test_support::ThreadWork work =
            test_support::thread_work_of([&] { wall = wall_seconds_of(frame); });
        subject_.add(work.busiest);
        wall_.add(wall);
        caller_ += work.caller;
        others_ += work.others;
    }

    const bench::Best& best() const { return subject_; }

    // The share of the frames' processor time that threads other than the calling one spent.
    double share_off_caller() const { return caller_ + others_ > 0 ? others_ / (caller_ + others_) : 0; }

    // The ratio to the baseline's time as "NAME" (and the fastest frame's microseconds); with the
    // threads, the wall clock's ratio as "wall_NAME" and the share off the calling thread as
    // "share_off_caller".
    void report(benchmark::State& state, const char* name, const bench::Best& baseline) const {
        bench::report_ratio(state, name, subject_, baseline);
        if (!threads_)
            return;
        state.counters[std::string("wall_") + name] = wall_.seconds / baseline.seconds;
        state.counters["share_off_caller"] = share_off_caller();
    }

    // The goal lines of a scene drawn against `baseline`: "SCENE_x_sdl2", its ratio at most
    // `limit`, and with the threads "SCENE_share_off_caller", at least kLeastShareOffCaller.
    void judge(benchmark::State& state, const std::string& scene, double limit,
               const bench::Best& baseline) const {
        bench::goal_at_most(state, scene + "_x_sdl2", subject_.seconds / baseline.seconds, limit, "x");
        if (threads_)
            bench::goal_at_least(state, scene + "_share_off_caller", share_off_caller(),
                                 kLeastShareOffCaller);
    }

private:
    bool threads_;
    bench::Best subject_, wall_;
    double caller_ = 0, others_ = 0;
};

inline std::vector<std::uint32_t> make_texels(int w, int h, std::uint32_t seed) {
    std::vector<std::uint32_t> t(static_cast<std::size_t>(w) * h);
    std::uint32_t s = seed;
    for (auto& p : t) {
        s = s * 1103515245u + 12345u;
        p = (s >> 8) | (((s >> 4) & 1) ? 0xFF000000u : 0x80000000u);
    }
    return t;
}

struct Quad {
    float x, y, w, h;
    std::uint32_t color;
};

inline std::vector<Quad> quads(int count, float w, float h) {
    std::vector<Quad> q;
    std::uint32_t s = 7;
    for (int i = 0; i < count; ++i) {
        s = s * 1103515245u + 12345u;
        const float x = float((s >> 8) % (kW - int(w)));
        s = s * 1103515245u + 12345u;
        const float y = float((s >> 8) % (kH - int(h)));
        s = s * 1103515245u + 12345u;
        q.push_back({x, y, w, h, 0xFF000000u | (s >> 8)});
    }
    return q;
}

// The quads moved by a few pixels that differ from one frame to the next: a scene drawn the same
// twice would let the device skip drawing it (it draws only where a frame's drawing differs from
// the one before).
inline std::vector<Quad> moved(const std::vector<Quad>& list, int frame) {
    const float dx = float(frame % 7 - 3), dy = float(frame % 5 - 2);
    std::vector<Quad> out(list);
    for (Quad& q : out) {
        q.x += dx;
        q.y += dy;
    }
    return out;
}

// The device's frames presented from its construction on. A benchmark whose frames the device
// skipped (the same drawing as the frame before: nothing drawn) measured less than it names:
// check() fails it. Frames drawn in part (the rows where the scene moved) are counted beside.
class FramesDrawn {
public:
    FramesDrawn() : before_(platform::d3d9_frame_counts()) {}

    bool check(benchmark::State& state) const {
        const platform::D3d9FrameCounts now = platform::d3d9_frame_counts();
        state.counters["frames_in_part"] = double(now.part - before_.part);
        const std::uint64_t skipped = now.unchanged - before_.unchanged;
        if (skipped == 0)
            return true;
        const std::string what =
            "the device skipped " + std::to_string(skipped) + " frames it was asked to draw";
        state.SkipWithError(what.c_str());
        return false;
    }

private:
    platform::D3d9FrameCounts before_;
};

// ---- the device ----

class D3DScene {
public:
    D3DScene() {
        platform::set_backend(platform::Backend::headless);
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = kW;
        p.BackBufferHeight = kH;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_FLIP;
        p.hDeviceWindow = reinterpret_cast<HWND>(0x77);
        p.Windowed = TRUE;
        p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        d3d_->CreateDevice(0, D3DDEVTYPE_HAL, p.hDeviceWindow, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p,
                           &dev_);
        background_ = texture(kW, kH, make_texels(kW, kH, 1), true);
        sprite_ = texture(64, 64, make_texels(64, 64, 2), false);
        layer_ = texture(kW, kH, make_texels(kW, kH, 3), false);
        dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back_);
    }

    ~D3DScene() {
        dev_->SetTexture(0, nullptr);
        back_->Release();
        background_->Release();
        sprite_->Release();
        layer_->Release();
        dev_->Release();
        d3d_->Release();
    }

    void states(bool linear) {
        dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        dev_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        dev_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        dev_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        dev_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        const DWORD filter = linear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
        dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
        dev_->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
        dev_->SetFVF(0x2C4);
    }

    void quad(float x, float y, float w, float h, std::uint32_t color) {
        const float X0 = x - 0.5f, Y0 = y - 0.5f, X1 = X0 + w, Y1 = Y0 + h;
        const TLVertex v[4] = {{X0, Y0, 0, 1, color, 0, 0, 0, 0, 0},
                               {X1, Y0, 0, 1, color, 0, 1, 0, 1, 0},
                               {X0, Y1, 0, 1, color, 0, 0, 1, 0, 1},
                               {X1, Y1, 0, 1, color, 0, 1, 1, 1, 1}};
        dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex));
    }

    // Draws and waits until the pixels are final.
    void sprites(const std::vector<Quad>& list, bool linear) {
        dev_->BeginScene();
        states(linear);
        dev_->SetTexture(0, background_);
        quad(0, 0, kW, kH, 0xFFFFFFFF);
        dev_->SetTexture(0, sprite_);
        for (const Quad& q : list)
            quad(q.x, q.y, q.w, q.h, q.color);
        dev_->EndScene();
        finish();
    }

    // `shade` (0 to 255) modulates the layers' colour: frames of different shades differ.
    void layers(int count, std::uint8_t shade = 255) {
        dev_->BeginScene();
        states(false);
        dev_->SetTexture(0, layer_);
        const std::uint32_t color = 0xFF000000u | shade * 0x010101u;
        for (int i = 0; i < count; ++i)
            quad(0, 0, kW, kH, color);
        dev_->EndScene();
        finish();
    }

    void finish() {
        D3DLOCKED_RECT lr{};
        back_->LockRect(&lr, nullptr, D3DLOCK_READONLY);
        back_->UnlockRect();
    }

    void present() { dev_->Present(nullptr, nullptr, nullptr, nullptr); }

private:
    IDirect3DTexture9* texture(int w, int h, const std::vector<std::uint32_t>& texels, bool opaque) {
        IDirect3DTexture9* t = nullptr;
        dev_->CreateTexture(UINT(w), UINT(h), 1, 0, opaque ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8,
                            D3DPOOL_MANAGED, &t, nullptr);
        D3DLOCKED_RECT lr{};
        t->LockRect(0, &lr, nullptr, 0);
        for (int y = 0; y < h; ++y) {
            std::memcpy(static_cast<char*>(lr.pBits) + y * lr.Pitch, &texels[static_cast<std::size_t>(y) * w],
                        w * 4);
        }
        t->UnlockRect(0);
        return t;
    }

    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* dev_ = nullptr;
    IDirect3DTexture9* background_ = nullptr;
    IDirect3DTexture9* sprite_ = nullptr;
    IDirect3DTexture9* layer_ = nullptr;
    IDirect3DSurface9* back_ = nullptr;
};

// ---- SDL2's software renderer ----

class SdlScene {
public:
    SdlScene() {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        background_ = texture(kW, kH, make_texels(kW, kH, 1), SDL_BLENDMODE_NONE);
        sprite_ = texture(64, 64, make_texels(64, 64, 2), SDL_BLENDMODE_BLEND);
        layer_ = texture(kW, kH, make_texels(kW, kH, 3), SDL_BLENDMODE_BLEND);
    }

    ~SdlScene() {
        SDL_DestroyTexture(background_);
        SDL_DestroyTexture(sprite_);
        SDL_DestroyTexture(layer_);
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(surface_);
    }

    void sprites(const std::vector<Quad>& list, bool linear) {
        SDL_SetTextureScaleMode(sprite_, linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        SDL_RenderCopy(renderer_, background_, nullptr, nullptr);
        for (const Quad& q : list) {
            SDL_SetTextureColorMod(sprite_, (q.color >> 16) & 0xFF, (q.color >> 8) & 0xFF, q.color & 0xFF);
            const SDL_Rect dst{int(q.x), int(q.y), int(q.w), int(q.h)};
            SDL_RenderCopy(renderer_, sprite_, nullptr, &dst);
        }
        SDL_RenderPresent(renderer_);
    }

    void layers(int count, std::uint8_t shade = 255) {
        SDL_SetTextureColorMod(layer_, shade, shade, shade);
        for (int i = 0; i < count; ++i)
            SDL_RenderCopy(renderer_, layer_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

private:
    SDL_Texture* texture(int w, int h, const std::vector<std::uint32_t>& texels, SDL_BlendMode mode) {
        SDL_Texture* t =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
        SDL_UpdateTexture(t, nullptr, texels.data(), w * 4);
        SDL_SetTextureBlendMode(t, mode);
        return t;
    }

    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* background_ = nullptr;
    SDL_Texture* sprite_ = nullptr;
    SDL_Texture* layer_ = nullptr;
};

}  // namespace bench::d3d9_scene
