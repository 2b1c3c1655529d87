// Frames drawn in part reach the window whole: a device that draws each frame again only where it
// differs from the frame before, and hands the window only the rectangle that changed, leaves in
// the window exactly the pixels of a device that draws every frame whole. Checked on the headless
// back-end (the picture its window keeps) and in a real window on an X server (Xvfb), read back
// from the server.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/d3d9.h"
#include "platform/headless.h"
#include "platform/present.h"
#include "platform/window.h"
#include "tests/support/pixel_difference.h"
#include "tests/support/sdl_backend.h"
#include "tests/support/xvfb_display.h"
#include "xtest_input.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 96;
// XYZRHW positions are already in screen pixels, so no transform is set before drawing.
constexpr DWORD kColouredVertex = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// The field order is the one kColouredVertex declares, four floats and then the diffuse colour,
// and sizeof is the stride passed to DrawPrimitiveUP. A field added or moved here needs the vertex
// format changed with it.
struct ColouredVertex {
    float x, y, z, rhw;
    DWORD colour;
};

// One rectangle of a frame, in pixels, and its ARGB colour (blended by its alpha).
struct Box {
    float x, y, w, h;
    DWORD colour;
};

// A frame: the background every frame begins with (so that the device may draw it in part), then
// the boxes in order.
struct Frame {
    DWORD background;
    std::vector<Box> boxes;
};

enum class Back { headless, x_server };

// GoogleTest accepts only letters, digits and underscores in these suffixes.
std::string back_name(const ::testing::TestParamInfo<Back>& info) {
    return info.param == Back::headless ? "Headless" : "XServer";
}

LRESULT CALLBACK plain_window(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(window, message, wparam, lparam);
}

class WindowFrames : public ::testing::TestWithParam<Back> {
protected:
    // The X server has to be up before the SDL back-end is chosen and the window made. On the
    // headless path x_ stays null, and shown() tells the two back-ends apart by that.
    void SetUp() override {
        if (GetParam() == Back::x_server) {
            server_ = std::make_unique<test_support::XvfbDisplay>();
            if (!server_->started())
                return server_->missing().report();
            sdl_.emplace();
            ASSERT_TRUE(sdl_->chosen()) << "the back-end was already in use";
            x_ = xtest::open(nullptr);
            ASSERT_NE(x_, nullptr);
        } else {
            platform::headless::reset();
        }
        WNDCLASSW wc{};
        wc.lpfnWndProc = plain_window;
        wc.lpszClassName = L"FramesWindow";
        RegisterClassW(&wc);
        window_ = CreateWindowExW(0, L"FramesWindow", L"Frames", WS_POPUP | WS_VISIBLE, 40, 40, kWidth,
                                  kHeight, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr) << "error " << GetLastError();
        ShowWindow(window_, SW_SHOW);
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr);
        // Both devices come from the same parameters and window, so a difference between their
        // pictures comes from how the frames were drawn and presented.
        in_part_ = device(window_);
        // Never presented: its frames are read back, so each is drawn whole.
        whole_ = device(window_);
        ASSERT_NE(in_part_, nullptr);
        ASSERT_NE(whole_, nullptr);
        // GetRenderTargetData copies only into a system-memory surface of the render target's own
        // size and format, so this texture has to match the back buffer made in device().
        ASSERT_EQ(
            whole_->CreateTexture(kWidth, kHeight, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy_, nullptr),
            D3D_OK);
        ASSERT_EQ(copy_->GetSurfaceLevel(0, &read_back_), D3D_OK);
    }

    // Also runs after a SetUp that stopped halfway, hence the null checks. The surface and its
    // texture go before the devices, and the window, the X connection and the back-end go before
    // the server they use.
    void TearDown() override {
        if (read_back_)
            read_back_->Release();
        if (copy_)
            copy_->Release();
        for (IDirect3DDevice9* device : {in_part_, whole_})
            if (device)
                EXPECT_EQ(device->Release(), 0u);
        if (d3d_)
            d3d_->Release();
        if (window_)
            DestroyWindow(window_);
        xtest::close(x_);
        sdl_.reset();
        server_.reset();
        platform::headless::reset();
    }

    // Answers null when CreateDevice fails; SetUp asserts on both results after the calls.
    IDirect3DDevice9* device(HWND window) {
        D3DPRESENT_PARAMETERS params{};
        params.BackBufferWidth = kWidth;
        params.BackBufferHeight = kHeight;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.BackBufferCount = 1;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.hDeviceWindow = window;
        params.Windowed = TRUE;
        IDirect3DDevice9* made = nullptr;
        d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &made);
        return made;
    }

    static void draw(IDirect3DDevice9* device, const Frame& frame) {
        // With no rectangles given, the clear covers the whole target, so a frame owes nothing to
        // the one before it.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, frame.background, 1, 0);
        device->BeginScene();
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        // Each box is mixed with what lies under it: alpha 0xC0 gives about 75% box and 25%
        // background. Blending a box twice over the same pixels would therefore give another
        // colour, which makes a wrongly repeated part visible in the comparison.
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // Argument 2 is by default the current colour, which in stage 0 is the vertex's diffuse
        // colour, so no texture is needed.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        device->SetFVF(kColouredVertex);
        for (const Box& b : frame.boxes) {
            // Direct3D 9 puts pixel centres at whole coordinates, so the half-pixel shift makes a
            // box start on a pixel's edge. A 9.3 wide box at x = 5 spans 4.5 to 13.8 and covers
            // columns 5 to 13; at x = 9.5 it spans 9 to 18.3 and covers 9 to 18, one column more.
            const float l = b.x - 0.5f, t = b.y - 0.5f, r = l + b.w, bottom = t + b.h;
            // Strip order: the first three corners make one triangle and the last three the other.
            // Their z of 0 and rhw of 1 leave the positions as they are.
            const ColouredVertex corners[] = {{l, t, 0, 1, b.colour},
                                              {r, t, 0, 1, b.colour},
                                              {l, bottom, 0, 1, b.colour},
                                              {r, bottom, 0, 1, b.colour}};
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, corners, sizeof(ColouredVertex));
        }
        device->EndScene();
    }

    // The frame drawn whole, read back from the reference device.
    std::vector<std::uint32_t> drawn_whole(const Frame& frame) {
        // Draws on the reference device and leaves the frame unpresented, since a discarding swap
        // need not keep the back buffer's contents for the read-back.
        draw(whole_, frame);
        IDirect3DSurface9* back = nullptr;
        EXPECT_EQ(whole_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        EXPECT_EQ(whole_->GetRenderTargetData(back, read_back_), D3D_OK);
        // GetBackBuffer added a reference, which would otherwise keep the device's count above 0
        // in TearDown.
        back->Release();
        D3DLOCKED_RECT locked{};
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
        EXPECT_EQ(read_back_->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Copied row by row because the surface's pitch may be larger than the 640 bytes of a row
        // of pixels.
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(&pixels[static_cast<std::size_t>(y) * kWidth],
                        static_cast<const char*>(locked.pBits) + y * locked.Pitch, kWidth * 4);
        read_back_->UnlockRect();
        return pixels;
    }

    // What the window shows: the picture the headless window keeps, or the X server's pixels of
    // the real window.
    std::vector<std::uint32_t> shown() {
        std::vector<std::uint32_t> pixels;
        if (!x_) {
            int w = 0, h = 0;
            EXPECT_TRUE(platform::last_presented_frame(window_, pixels, w, h));
            return pixels;
        }
        const unsigned long native = xtest::first_sdl_window();
        if (native)
            pixels = xtest::window_pixels(x_, native, kWidth, kHeight);
        // A picture that could not be taken is reported here on its own, and the empty vector
        // still goes back to the caller's comparison.
        if (pixels.empty())
            ADD_FAILURE() << "the X server gave no picture of the window";
        return pixels;
    }

    HWND window_ = nullptr;
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* in_part_ = nullptr;
    IDirect3DDevice9* whole_ = nullptr;
    IDirect3DTexture9* copy_ = nullptr;
    IDirect3DSurface9* read_back_ = nullptr;
    xtest::Connection* x_ = nullptr;
    std::unique_ptr<test_support::XvfbDisplay> server_;
    std::optional<test_support::SdlBackend> sdl_;
};

TEST_P(WindowFrames, TheWindowShowsEveryFrameAsDrawnWhole) {
    const DWORD sky = 0xFF305078, dusk = 0xFF502818;
    // The fractional size and the partly transparent colour put the box edges between pixels and
    // make the background count in the result.
    const auto sprite = [](float x, float y, DWORD colour = 0xC0F0C040) {
        return Box{x, y, 9.3f, 7.6f, colour};
    };
    // Frames follow one another in a case, so each tests a change from the one before: a repeated
    // frame must leave the picture standing, an empty one must wipe the old sprites away. At the
    // right edge, 160 - 9.3 = 150.7 gives a span of 150.2 to 159.5, columns 151 to 159, so the
    // last column is reached.
    const struct Case {
        const char* name;
        std::vector<Frame> frames;
    } cases[] = {
        {"a sprite moves and stops",
         {{sky, {sprite(5, 5)}},
          {sky, {sprite(9.5f, 6)}},
          {sky, {sprite(9.5f, 6)}},
          {sky, {sprite(40, 30)}}}},
        {"sprites come and go",
         {{sky, {sprite(5, 5)}},
          {sky, {sprite(5, 5), sprite(20, 8), sprite(70, 60)}},
          {sky, {}},
          {sky, {sprite(60, 2)}}}},
        {"a colour changes in place",
         {{sky, {sprite(30, 30)}}, {sky, {sprite(30, 30, 0x80FF8040)}}, {sky, {sprite(30, 30, 0x80FF8041)}}}},
        {"at the window's edges",
         {{sky, {sprite(0, 0)}},
          {sky, {sprite(kWidth - 9.3f, 0)}},
          {sky, {sprite(kWidth - 9.3f, kHeight - 7.6f)}},
          {sky, {sprite(0, kHeight - 7.6f), Box{kWidth - 1.0f, 40, 1, 1, 0xFFFFFFFF}}}}},
        {"the background changes", {{sky, {sprite(5, 5)}}, {dusk, {sprite(5, 5)}}, {dusk, {sprite(5, 5)}}}},
    };
    // The devices live through all the cases, so the first frame of a case is also drawn after the
    // last frame of the case before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t f = 0; f < c.frames.size(); ++f) {
            draw(in_part_, c.frames[f]);
            // A fatal check, because later frames build on what the window holds now.
            ASSERT_EQ(in_part_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK) << "frame " << f;
            // The mask leaves the top byte out: in an X8R8G8B8 picture it carries no colour.
            ASSERT_EQ(test_support::first_difference(shown(), drawn_whole(c.frames[f]), kWidth, 0xFFFFFFu),
                      "")
                << "frame " << f << ": the window, against the frame drawn whole";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backs, WindowFrames, ::testing::Values(Back::headless, Back::x_server), back_name);

}  // namespace
