// The device's band workers share a frame's drawing: with worker threads asked for, part of the
// processor time of a frame full of blended layers is spent on threads other than the one that
// draws it, and none without them. Measured on processor clocks, which a loaded machine does not
// stretch as it stretches the wall clock, so the check holds on a busy machine and still fails when
// the calling thread is left to draw every band itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/d3d9.h"
#include "platform/headless.h"
#include "tests/support/thread_times.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;
// Enough layers that a frame's band lasts longer than a woken worker waits for a processor on a
// busy machine.
constexpr int kLayers = 8;
HWND const kWorkersWindow = reinterpret_cast<HWND>(0x5152);

struct LayerVertex {
    float x, y, z, rhw;
    DWORD diffuse, specular;
    float u, v, u2, v2;
};

// A device of a game's frame size drawing full-screen blended layers of a texture, as a screen
// with a fading picture over the level does: nearly all of a frame's time is the rows' drawing.
class LayeredFrames {
public:
    LayeredFrames() {
        platform::headless::reset_d3d9();
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS params{};
        params.BackBufferWidth = kWidth;
        params.BackBufferHeight = kHeight;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.BackBufferCount = 1;
        params.SwapEffect = D3DSWAPEFFECT_FLIP;
        params.hDeviceWindow = kWorkersWindow;
        params.Windowed = TRUE;
        params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        if (!d3d_ || d3d_->CreateDevice(0, D3DDEVTYPE_HAL, kWorkersWindow,
                                        D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &dev_) != D3D_OK)
            return;
        dev_->CreateTexture(kWidth, kHeight, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &layer_, nullptr);
        D3DLOCKED_RECT texels{};
        layer_->LockRect(0, &texels, nullptr, 0);
        std::uint32_t seed = 3;
        for (int y = 0; y < kHeight; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<char*>(texels.pBits) + y * texels.Pitch);
            for (int x = 0; x < kWidth; ++x) {
                seed = seed * 1103515245u + 12345u;
                row[x] = (seed >> 8) | ((seed >> 4) & 1 ? 0xFF000000u : 0x80000000u);
            }
        }
        layer_->UnlockRect(0);
        dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back_);
    }

    ~LayeredFrames() {
        if (dev_)
            dev_->SetTexture(0, nullptr);
        for (D3D9Object* object : std::initializer_list<D3D9Object*>{back_, layer_, dev_, d3d_})
            if (object)
                object->Release();
        platform::headless::reset_d3d9();
    }

    bool ready() const { return back_ != nullptr; }

    // The layers in the shade of the frame's number (no frame repeats the one before, which the
    // device would not draw again), drawn until their pixels are final.
    void draw(int frame) {
        const std::uint8_t shade = frame % 2 ? 254 : 255;
        const DWORD color = 0xFF000000u | shade * 0x010101u;
        dev_->BeginScene();
        dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        dev_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        dev_->SetFVF(0x2C4);  // XYZRHW | DIFFUSE | SPECULAR | TEX2
        dev_->SetTexture(0, layer_);
        const float x0 = -0.5f, y0 = -0.5f, x1 = x0 + kWidth, y1 = y0 + kHeight;
        const LayerVertex quad[4] = {{x0, y0, 0, 1, color, 0, 0, 0, 0, 0},
                                     {x1, y0, 0, 1, color, 0, 1, 0, 1, 0},
                                     {x0, y1, 0, 1, color, 0, 0, 1, 0, 1},
                                     {x1, y1, 0, 1, color, 0, 1, 1, 1, 1}};
        for (int layer = 0; layer < kLayers; ++layer)
            dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(LayerVertex));
        dev_->EndScene();
        D3DLOCKED_RECT pixels{};
        back_->LockRect(&pixels, nullptr, D3DLOCK_READONLY);
        back_->UnlockRect();
    }

private:
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* dev_ = nullptr;
    IDirect3DTexture9* layer_ = nullptr;
    IDirect3DSurface9* back_ = nullptr;
};

// The largest share, among `count` frames drawn with `threads` band threads, of a frame's
// processor time spent off the calling thread. The largest: on a machine so busy that a woken
// worker waits for a processor longer than the calling thread takes to draw its band, the calling
// thread draws the next band too, and most frames may be drawn by it alone; but without workers
// no frame is drawn by another thread.
double largest_share_off_the_caller(LayeredFrames& frames, int threads, int count) {
    platform::set_d3d9_worker_threads(threads);
    frames.draw(0);  // the workers start at the first frame that has bands for them
    double largest = 0;
    for (int frame = 1; frame <= count; ++frame)
        largest =
            std::max(largest, test_support::thread_work_of([&] { frames.draw(frame); }).share_off_caller());
    platform::set_d3d9_worker_threads(0);
    return largest;
}

// One thread draws every band itself (the measure sees nothing off it); with workers, they draw
// their share of a frame: the calling thread takes one band like each of them, and then the bands
// nobody has taken yet. The least shares are about half of an even share.
TEST(DeviceWorkers, WorkerThreadsDrawTheirShareOfAFrame) {
    LayeredFrames frames;
    ASSERT_TRUE(frames.ready());
    struct Case {
        int threads;
        double least, most;  // the share off the calling thread
    };
    const Case cases[] = {{1, 0, 0.05}, {2, 0.25, 1}, {4, 0.35, 1}};
    for (const Case& c : cases) {
        const double share = largest_share_off_the_caller(frames, c.threads, 9);
        const std::string threads = std::to_string(c.threads) + (c.threads == 1 ? " thread" : " threads");
        EXPECT_GE(share, c.least) << threads << ": the calling thread drew at least " << 100 * (1 - share)
                                  << " % of every frame itself";
        EXPECT_LE(share, c.most) << threads << ": " << 100 * share
                                 << " % of a frame's processor time was spent off the calling thread";
    }
}

}  // namespace
