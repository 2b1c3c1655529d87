// The software Direct3D 9 device: rasterisation rules, the pixel pipeline, the untransformed
// path, render targets and surface copies, device loss, bad input and golden pictures.
#include "platform/d3d9.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "platform/d3d9/raster/raster.h"
#include "platform/headless.h"
#include "platform/present.h"
#include "platform/window.h"
#include "tests/support/temp_folder.h"

namespace {

// The bits add up as 0x004 + 0x040 + 0x080 + 0x200. The format fixes the order and size of the
// fields in memory, so TLVertex must match it field by field: four floats, two colours and two
// pairs of coordinates make 40 bytes.
constexpr DWORD kTL = 0x2C4;  // XYZRHW | DIFFUSE | SPECULAR | TEX2
// Differs from kTL in the position alone: three floats without rhw, which sends the vertices
// through the world, view and projection matrices. A vertex is 36 bytes.
constexpr DWORD kUT = 0x2C2;  // XYZ | DIFFUSE | SPECULAR | TEX2
// No window is made for this handle. It is given to CreateDevice and later serves to ask
// last_presented_frame for the picture, so both must use the same value.
HWND const kWindow = reinterpret_cast<HWND>(0x5151);

// Memory layout of kTL. The draws pass sizeof(TLVertex) as the stride, so a field added, removed
// or moved here without a change of the format makes the device read wrong values. Positions are
// already in target pixels, with pixel centres at whole numbers.
struct TLVertex {
    float x, y, z, rhw;
    DWORD diffuse, specular;
    float u, v, u2, v2;
};

// Memory layout of kUT, bound to it in the same way as TLVertex to kTL. Positions are in model
// space, so what they cover depends on the transforms set at the time of the draw.
struct UTVertex {
    float x, y, z;
    DWORD diffuse, specular;
    float u, v, u2, v2;
};

// The quad the engine draws for a rectangle: corners moved by -0.5 so texel and pixel centres meet.
std::vector<TLVertex> quad(float x, float y, float w, float h, DWORD color, float u0 = 0, float v0 = 0,
                           float u1 = 1, float v1 = 1, float z = 0) {
    // For x = 2 and w = 5 the edges lie at 1.5 and 6.5, so the centres 2 to 6 are inside: exactly
    // five columns, none of them on an edge. The corners come in strip order, top left, top right,
    // bottom left, bottom right, and both coordinate sets get the same values.
    const float X0 = x - 0.5f, Y0 = y - 0.5f, X1 = X0 + w, Y1 = Y0 + h;
    return {{X0, Y0, z, 1, color, 0, u0, v0, u0, v0},
            {X1, Y0, z, 1, color, 0, u1, v0, u1, v0},
            {X0, Y1, z, 1, color, 0, u0, v1, u0, v1},
            {X1, Y1, z, 1, color, 0, u1, v1, u1, v1}};
}

// The empty braces zero all sixteen elements, so only the diagonal is left to fill in.
D3DMATRIX identity() {
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1;
    return m;
}

// Fixture with a software device and its back buffer. The helpers set states, draw, make textures
// and read pixels back, all through the members dev, width and height. A test that needs another
// size or a fresh device must release dev and d3d itself before it calls open again, since open
// overwrites both pointers. All members are public because banded_scene and the golden scenes use
// the fixture from outside.
class Device : public ::testing::Test {
public:
    // Small enough for coverage pictures to be read by eye when a test fails. Tests index the
    // pixels with this width, for example 16 as the first pixel of the second row.
    void SetUp() override { open(16, 16); }

    // Release returns the number of references left, so 0 proves that the test gave back
    // everything that keeps the device or the interface alive. The null checks cover an open that
    // stopped at a failed assertion before both existed.
    void TearDown() override {
        if (dev) {
            EXPECT_EQ(dev->Release(), 0u);
        }
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
        // Settings made through the headless hooks, such as capability edits, outlive the device.
        // They are dropped here so that the next test starts from the defaults.
        platform::headless::reset_d3d9();
    }

    // Creates the interface and a windowed device with a w x h back buffer. An assertion that
    // fails in here leaves only this function, not the test that called it.
    void open(int w, int h) {
        platform::headless::reset_d3d9();
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        // Starts from zeros, so each field not set below, the depth buffer and multisampling among
        // them, is off. The filled record stays in the fixture because the device loss test passes
        // it to Reset.
        params = {};
        params.BackBufferWidth = static_cast<UINT>(w);
        params.BackBufferHeight = static_cast<UINT>(h);
        // The back buffer has no alpha channel. Tests therefore mask its pixels with 0xFFFFFF, and
        // those that check alpha draw into an A8R8G8B8 texture instead.
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.BackBufferCount = 1;
        params.SwapEffect = D3DSWAPEFFECT_FLIP;
        params.hDeviceWindow = kWindow;
        params.Windowed = TRUE;
        params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(
            d3d->CreateDevice(0, D3DDEVTYPE_HAL, kWindow, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &dev),
            D3D_OK);
        // pixel, coverage and several tests compute indices from these, so they must agree with
        // the back buffer just created.
        width = w;
        height = h;
    }

    // The state the engine's first draw of a frame sets, without alpha test.
    void plain_states() {
        // Direct3D culls counterclockwise triangles by default. Without this line the tests that
        // draw both windings would lose half of their shapes.
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        // Stage 0 multiplies the texture by the vertex colour, for colour and alpha alike. With no
        // texture bound the texture reads as white, so the vertex colour comes through unchanged:
        // 0x12345678 stays 0x12345678.
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        // Only the states named in this helper are put back. Blending, filters, bound textures and
        // the second stage keep what an earlier draw left, so a test that loops over cases must
        // set those itself in every round.
        dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        dev->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        // Leaves the pre-transformed format current. A draw in another format has to call SetFVF
        // after this helper, not before it.
        dev->SetFVF(kTL);
    }

    // Draws all of v as one call and derives the primitive count from the number of vertices. A
    // strip or fan of 4 vertices gives 2 triangles, a list of 6 gives 2, a line strip of 2 gives 1
    // line. Strips and fans need at least three vertices, since the subtraction is unsigned.
    HRESULT draw(const std::vector<TLVertex>& v, D3DPRIMITIVETYPE type = D3DPT_TRIANGLESTRIP) {
        UINT count = 0;
        switch (type) {
            case D3DPT_TRIANGLESTRIP:
            case D3DPT_TRIANGLEFAN:
                count = static_cast<UINT>(v.size() - 2);
                break;
            case D3DPT_TRIANGLELIST:
                count = static_cast<UINT>(v.size() / 3);
                break;
            case D3DPT_LINELIST:
                count = static_cast<UINT>(v.size() / 2);
                break;
            case D3DPT_LINESTRIP:
                count = static_cast<UINT>(v.size() - 1);
                break;
            // What remains is the point list, where each vertex is a primitive.
            default:
                count = static_cast<UINT>(v.size());
                break;
        }
        // Sets the format on each call, so it replaces any other one that was current. Tests of
        // the untransformed path call DrawPrimitiveUP themselves for that reason.
        dev->SetFVF(kTL);
        return dev->DrawPrimitiveUP(type, count, v.data(), sizeof(TLVertex));
    }

    // A texture of `texels` (A8R8G8B8 rows), managed pool.
    IDirect3DTexture9* texture(int w, int h, const std::vector<DWORD>& texels,
                               D3DFORMAT format = D3DFMT_A8R8G8B8) {
        // The caller owns the one reference returned and must release it. texels has to hold at
        // least w * h entries, and the copy below takes 4 bytes for each, so format must be a
        // 32-bit one.
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(dev->CreateTexture(UINT(w), UINT(h), 1, 0, format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // Copied row by row because the pitch, the distance between rows in bytes, may be larger
        // than w * 4. One copy of the whole block would then shift every row after the first.
        for (int y = 0; y < h; ++y)
            std::memcpy(static_cast<char*>(lr.pBits) + y * lr.Pitch, &texels[y * w], w * 4);
        EXPECT_EQ(t->UnlockRect(0), D3D_OK);
        return t;
    }

    // The current render target's pixels, read back through a system-memory copy.
    std::vector<DWORD> pixels(IDirect3DSurface9* target = nullptr) {
        // With no target given, the current one is asked for, and GetRenderTarget adds a
        // reference. That reference is released at the end in this case alone; a target passed in
        // stays the caller's.
        IDirect3DSurface9* rt = target;
        if (!rt) {
            EXPECT_EQ(dev->GetRenderTarget(0, &rt), D3D_OK);
        }
        D3DSURFACE_DESC desc{};
        rt->GetDesc(&desc);
        // A default-pool target can't be locked, so GetRenderTargetData copies it into a lockable
        // system-memory surface. The copy takes its size and format from the target, because both
        // surfaces have to agree.
        IDirect3DTexture9* copy = nullptr;
        EXPECT_EQ(
            dev->CreateTexture(desc.Width, desc.Height, 1, 0, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr),
            D3D_OK);
        IDirect3DSurface9* level = nullptr;
        copy->GetSurfaceLevel(0, &level);
        // The copy has to show the finished picture, so draws still pending on the target are
        // carried out by now. Tests rely on this when they compare pixels right after a draw, even
        // inside a scene.
        EXPECT_EQ(dev->GetRenderTargetData(rt, level), D3D_OK);
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(level->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Packed rows of width entries, without the pitch of the surface: pixel (x, y) is at y *
        // width + x. Both the size and the copy assume 4 bytes per pixel.
        std::vector<DWORD> out(desc.Width * desc.Height);
        for (UINT y = 0; y < desc.Height; ++y) {
            std::memcpy(&out[y * desc.Width], static_cast<char*>(lr.pBits) + y * lr.Pitch, desc.Width * 4);
        }
        level->UnlockRect();
        level->Release();
        copy->Release();
        // Released only when this function acquired it. Without it the device's count would not
        // reach 0 in TearDown.
        if (!target)
            rt->Release();
        return out;
    }

    // Reads the whole target back for a single pixel. That is fine for a few checks; a test that
    // looks at many pixels calls pixels once and indexes the result.
    DWORD pixel(int x, int y) { return pixels()[static_cast<std::size_t>(y * width + x)]; }

    // The covered pixels as a picture of '#' and '.', row by row, for readable failures.
    std::string coverage(DWORD background) {
        // A pixel counts as covered when its colour differs from the background, with the top byte
        // left out. Something drawn in the background's own colour is therefore not seen, so
        // shapes need another colour.
        const auto p = pixels();
        std::string s;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                s += (p[y * width + x] & 0xFFFFFF) == (background & 0xFFFFFF) ? '.' : '#';
            s += '\n';
        }
        return s;
    }

    // The expected counterpart of coverage. The rectangle is half-open: l and t are inside, r and
    // b outside. When l equals r or t equals b the picture is all dots, which tests use to say
    // that nothing was drawn.
    static std::string rect_picture(int w, int h, int l, int t, int r, int b) {
        std::string s;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                s += (x >= l && x < r && y >= t && y < b) ? '#' : '.';
            s += '\n';
        }
        return s;
    }

    // Both are owned references. The device is released first, then the interface that made it,
    // and each is expected to reach 0.
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    D3DPRESENT_PARAMETERS params{};
    // Size of the back buffer, not of a texture that is the current target. pixel and coverage are
    // thus right only while the back buffer is the target.
    int width = 0, height = 0;
};

// ---- rasterisation rules ----

TEST_F(Device, EngineQuadsCoverExactlyTheirRectangle) {
    // The quad as it is passed to the helper, then the rectangle of pixels it should cover as
    // left, top, right and bottom, the last two exclusive.
    struct Case {
        float x, y, w, h;
        int l, t, r, b;
    };
    // In the first case the edges lie at x 1.5 and 6.5 and y 2.5 and 6.5, so columns 2 to 6 and
    // rows 3 to 6 are covered. With x = 4.5 and w = 3 they lie at 4 and 7, both on centres: column
    // 4 belongs to the left edge, column 7 to no one.
    const Case cases[] = {
        {2, 3, 5, 4, 2, 3, 7, 7},      // whole pixels
        {0, 0, 16, 16, 0, 0, 16, 16},  // the whole target
        {5, 5, 1, 1, 5, 5, 6, 6},      // one pixel
        {-3, -2, 6, 5, 0, 0, 3, 3},    // cut by the target's edge
        {4.5f, 2, 3, 2, 4, 2, 7, 4},   // left edge on the centre of column 4: it owns it
        // Half a pixel wide, its right edge on the centre of column 10: nothing.
        {10, 10, 0.5f, 4, 10, 10, 10, 10},
    };
    for (const Case& c : cases) {
        // Each case starts from black again, so the picture shows the one quad and nothing left
        // from the case before.
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        dev->BeginScene();
        plain_states();
        ASSERT_EQ(draw(quad(c.x, c.y, c.w, c.h, 0xFFFFFFFF)), D3D_OK);
        dev->EndScene();
        EXPECT_EQ(coverage(0xFF000000), rect_picture(16, 16, c.l, c.t, c.r, c.b)) << c.x << "," << c.y;
    }
}

TEST_F(Device, TopLeftRuleOwnsEdgesThroughPixelCentres) {
    struct Case {
        std::vector<TLVertex> tri;
        int expected;
    };
    // No shift by half a pixel here: whole coordinates put the corners, and so the edges, right on
    // pixel centres. Only then does the rule for edges decide who owns a pixel.
    auto v = [](float x, float y) { return TLVertex{x, y, 0, 1, 0xFFFFFFFF, 0, 0, 0, 0, 0}; };
    // The first triangle owns 4 + 3 + 2 + 1 pixels in rows 0 to 3, as the diagonal x + y = 4 is
    // not its own. The mirrored one owns 1 + 2 + 3 + 4 by columns, as its diagonal is a left edge.
    const Case cases[] = {
        // Right triangle with its legs through pixel centres: top and left legs own their pixels,
        // the hypotenuse (bottom-right) does not: x, y >= 0, x + y < 4 -> 10 pixels.
        {{v(0, 0), v(4, 0), v(0, 4)}, 10},
        // The same triangle wound the other way covers the same pixels.
        {{v(0, 0), v(0, 4), v(4, 0)}, 10},
        // Mirrored: the vertical leg is now a right edge and owns nothing; the diagonal is a left
        // edge and owns its pixels: y <= x < 4 -> 10 pixels.
        {{v(4, 0), v(4, 4), v(0, 0)}, 10},
        // A horizontal bottom edge on a row of centres owns nothing, nor does the right-hand
        // diagonal: only (0, 1) and (1, 1).
        {{v(0, 0), v(4, 2), v(0, 2)}, 2},
    };
    for (const Case& c : cases) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        dev->BeginScene();
        plain_states();
        // plain_states has turned culling off, so the triangle wound the other way is drawn too
        // and can be compared with the first.
        ASSERT_EQ(draw(c.tri, D3DPT_TRIANGLELIST), D3D_OK);
        dev->EndScene();
        const auto p = pixels();
        int n = 0;
        for (DWORD q : p)
            n += (q & 0xFFFFFF) != 0 ? 1 : 0;
        EXPECT_EQ(n, c.expected) << coverage(0xFF000000);
    }
}

TEST_F(Device, SharedEdgesDrawEveryPixelOnce) {
    // A fan of triangles around an off-centre point, plus a strip, all additive: a pixel touched
    // twice would read 2.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    // The points of the fan are at odd fractions of a pixel, so its inner edges cross the pixel
    // grid at many different places.
    dev->BeginScene();
    plain_states();
    // Source and destination are added in full. Over black each draw of a pixel adds 1 to every
    // channel, which makes the result a count of how often the pixel was touched.
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    const DWORD c = 0xFF010101;
    auto v = [&](float x, float y) { return TLVertex{x, y, 0, 1, c, 0, 0, 0, 0, 0}; };
    // The first vertex is the shared centre, the other nine run around the target and end where
    // they began: 10 vertices, 8 triangles. The outline runs from -0.5 to 15.5, which holds all
    // the centres from 0 to 15.
    std::vector<TLVertex> fan = {v(7.3f, 6.1f),   v(-0.5f, -0.5f), v(5.2f, -0.5f), v(15.5f, -0.5f),
                                 v(15.5f, 9.7f),  v(15.5f, 15.5f), v(3.3f, 15.5f), v(-0.5f, 15.5f),
                                 v(-0.5f, 8.25f), v(-0.5f, -0.5f)};
    ASSERT_EQ(draw(fan, D3DPT_TRIANGLEFAN), D3D_OK);
    dev->EndScene();
    const auto p = pixels();
    for (int i = 0; i < width * height; ++i) {
        // 0 would mean a gap along a shared edge and 0x020202 an overlap. Only 1 everywhere shows
        // that each edge belongs to exactly one of its two triangles.
        EXPECT_EQ(p[i] & 0xFFFFFF, 0x010101u) << "pixel " << i % width << "," << i / width;
    }
}

// ---- pixel pipeline ----

struct PipelineCase {
    const char* name;
    DWORD texel;  // 1x1 texture, 0 = no texture bound
    DWORD diffuse;
    DWORD background;
    bool blend;
    // Direct3D blend factors for source and destination. They have an effect only in cases with
    // blend set; the others pass 0.
    DWORD src, dst;
    // Blends alpha apart from colour and keeps the larger of the two alphas. The alpha factors
    // play no part in a maximum.
    bool max_alpha;
    bool alpha_test;
    // Compared with the source alpha by "greater", so an alpha equal to the reference is rejected:
    // 0x80 against 0x80 leaves the background, 0x81 replaces it.
    DWORD alpha_ref;
    DWORD expected;
};

TEST_F(Device, PipelineComputesHandWorkedPixels) {
    // Source alpha over: red is 255 * 128 / 255 = 0x80, blue 255 * 127 / 255 = 0x7F, and alpha
    // goes through the same factors, 128 * 128 / 255 + 127 = 191 = 0xBF. With the maximum it is
    // max(0x80, 0xFF) = 0xFF instead. In the modulate case 0x80 * 0x80 / 255 gives 0x40.
    const PipelineCase cases[] = {
        {"modulate", 0x80FF8040, 0xFF808080, 0xFF000000, false, 0, 0, false, false, 0, 0x80804020},
        {"unbound texture reads white", 0, 0x12345678, 0xFF000000, false, 0, 0, false, false, 0, 0x12345678},
        {"source alpha over", 0, 0x80FF0000, 0xFF0000FF, true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false,
         false, 0, 0xBF80007F},
        {"premultiplied (one, inverse source alpha)", 0, 0x80402010, 0xFF0000FF, true, D3DBLEND_ONE,
         D3DBLEND_INVSRCALPHA, false, false, 0, 0xFF40208F},
        {"multiply (zero, source colour)", 0, 0xFF808080, 0xFF4080C0, true, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR,
         false, false, 0, 0xFF204060},
        {"additive (source alpha, one)", 0, 0x80FF8000, 0xFF102030, true, D3DBLEND_SRCALPHA, D3DBLEND_ONE,
         false, false, 0, 0xFF906030},
        {"max alpha into a render target", 0, 0x80FF0000, 0xFF0000FF, true, D3DBLEND_SRCALPHA,
         D3DBLEND_INVSRCALPHA, true, false, 0, 0xFF80007F},
        {"max alpha keeps the larger source", 0, 0x80FF0000, 0x400000FF, true, D3DBLEND_SRCALPHA,
         D3DBLEND_INVSRCALPHA, true, false, 0, 0x8080007F},
        {"alpha test rejects equal", 0, 0x80FFFFFF, 0xFF112233, false, 0, 0, false, true, 0x80, 0xFF112233},
        {"alpha test passes greater", 0, 0x81FFFFFF, 0xFF112233, false, 0, 0, false, true, 0x80, 0x81FFFFFF},
        {"textured, blended", 0xFFFF0000, 0x80FFFFFF, 0xFF00FF00, true, D3DBLEND_SRCALPHA,
         D3DBLEND_INVSRCALPHA, false, false, 0, 0xBF807F00},
    };
    for (const PipelineCase& c : cases) {
        // The target is A8R8G8B8 so its alpha can be checked.
        IDirect3DTexture9* rt = nullptr;
        // Default-pool textures with the render target usage can be drawn into. At 4 x 4 the
        // single drawn pixel has neighbours on all sides that must stay as they were.
        ASSERT_EQ(dev->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt,
                                     nullptr),
                  D3D_OK);
        IDirect3DSurface9* surface = nullptr;
        rt->GetSurfaceLevel(0, &surface);
        ASSERT_EQ(dev->SetRenderTarget(0, surface), D3D_OK);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, c.background, 1, 0);
        // An opaque or partly transparent texel is never 0 here, so 0 is free to mean that stage 0
        // stays without a texture.
        IDirect3DTexture9* tex = c.texel ? texture(1, 1, {c.texel}) : nullptr;
        dev->BeginScene();
        plain_states();
        dev->SetTexture(0, tex);
        // Every state a case can change is set in every round, also to its off value. plain_states
        // doesn't touch these, so the setting of the case before would otherwise stay in force.
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, c.blend);
        dev->SetRenderState(D3DRS_SRCBLEND, c.src);
        dev->SetRenderState(D3DRS_DESTBLEND, c.dst);
        dev->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, c.max_alpha);
        dev->SetRenderState(D3DRS_BLENDOPALPHA, c.max_alpha ? D3DBLENDOP_MAX : D3DBLENDOP_ADD);
        dev->SetRenderState(D3DRS_ALPHATESTENABLE, c.alpha_test);
        dev->SetRenderState(D3DRS_ALPHAREF, c.alpha_ref);
        dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        ASSERT_EQ(draw(quad(1, 1, 1, 1, c.diffuse)), D3D_OK);
        dev->EndScene();
        const auto p = pixels(surface);
        // The quad covers the one pixel (1, 1), index 5 of the 4 x 4 target. All 32 bits are
        // compared, as alpha is part of the result.
        EXPECT_EQ(p[1 * 4 + 1], c.expected) << c.name << std::hex << " got 0x" << p[5];
        EXPECT_EQ(p[0], c.background) << c.name << ": neighbours stay";
        // The texture is unbound and the back buffer made the target again before anything is
        // released. GetBackBuffer adds a reference, so back is given up as well.
        dev->SetTexture(0, nullptr);
        IDirect3DSurface9* back = nullptr;
        dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        dev->SetRenderTarget(0, back);
        back->Release();
        surface->Release();
        rt->Release();
        if (tex)
            tex->Release();
    }
}

TEST_F(Device, ExponentialFogMixesTheFogColour) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    dev->BeginScene();
    plain_states();
    const float density = 2.0f;
    // SetRenderState takes a DWORD, and the fog states expect the bits of a float in it. A cast
    // would turn 2.0f into the integer 2, which read as a float is almost zero; memcpy keeps the
    // bit pattern.
    DWORD bits;
    std::memcpy(&bits, &density, 4);
    dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
    // Table and vertex fog are set to the same curve, so the result doesn't depend on which of the
    // two the device applies.
    dev->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP);
    dev->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_EXP);
    dev->SetRenderState(D3DRS_FOGDENSITY, bits);
    dev->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF);
    // Depth 0.5: f = e^-1, 94 of 255 of the red stays, 161 of the blue comes in.
    ASSERT_EQ(draw(quad(2, 2, 1, 1, 0xFFFF0000, 0, 0, 1, 1, 0.5f)), D3D_OK);
    // The second quad is the control: the same colour and depth without fog must come out as pure
    // red. Both are drawn in one scene, so the change of state has to take effect between two
    // draws.
    dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
    ASSERT_EQ(draw(quad(4, 2, 1, 1, 0xFFFF0000, 0, 0, 1, 1, 0.5f)), D3D_OK);
    dev->EndScene();
    EXPECT_EQ(pixel(2, 2) & 0xFFFFFF, 0x5E00A1u);
    EXPECT_EQ(pixel(4, 2) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(Device, ScissorLimitsDrawingAndClearing) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    dev->BeginScene();
    plain_states();
    // Half-open like the other rectangles: columns 1 to 3 and rows 2 to 4. Of the 64 pixels the
    // quad covers, 9 are left.
    const RECT scissor{1, 2, 4, 5};
    dev->SetScissorRect(&scissor);
    dev->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    ASSERT_EQ(draw(quad(0, 0, 8, 8, 0xFFFFFFFF)), D3D_OK);
    dev->EndScene();
    EXPECT_EQ(coverage(0xFF000000), rect_picture(16, 16, 1, 2, 4, 5));
    // The scissor test is still on, and the white pixels all lie within its rectangle. The clear
    // has to reach them for the picture to be empty again.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    EXPECT_EQ(coverage(0xFF000000), rect_picture(16, 16, 0, 0, 0, 0));
}

TEST_F(Device, AddressingAndFiltering) {
    const DWORD A = 0xFF102030, B = 0xFFA0B0C0, K = 0xFF000000, W = 0xFFFFFFFF;
    // A texture of two texels is drawn over four pixels. u1 is the coordinate at the right edge,
    // so 1 stretches the texture and 2 shows it twice.
    struct Case {
        const char* name;
        std::vector<DWORD> texels;  // 2 x 1
        DWORD address, filter;
        float u1;
        std::vector<DWORD> expected;  // 4 pixels
    };
    // With u1 = 2 the pixel centres read u = 0.25, 0.75, 1.25 and 1.75: wrapped A, B, A, B,
    // clamped A, B, B, B. With u1 = 1 and linear filtering they lie at -0.25, 0.25, 0.75 and 1.25
    // texels from the first centre. Clamped, that gives black, a quarter of white (0x40), three
    // quarters (0xBF) and white; wrapped, the outer two mix in the texel from the other end.
    const Case cases[] = {
        {"point, wrap", {A, B}, D3DTADDRESS_WRAP, D3DTEXF_POINT, 2, {A, B, A, B}},
        {"point, clamp", {A, B}, D3DTADDRESS_CLAMP, D3DTEXF_POINT, 2, {A, B, B, B}},
        {"point, stretched", {K, W}, D3DTADDRESS_CLAMP, D3DTEXF_POINT, 1, {K, K, W, W}},
        {"linear, clamp", {K, W}, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, 1, {K, 0xFF404040, 0xFFBFBFBF, W}},
        {"linear, wrap",
         {K, W},
         D3DTADDRESS_WRAP,
         D3DTEXF_LINEAR,
         1,
         {0xFF404040, 0xFF404040, 0xFFBFBFBF, 0xFFBFBFBF}},
    };
    for (const Case& c : cases) {
        IDirect3DTexture9* t = texture(2, 1, c.texels);
        // A grey that none of the cases expects, so a pixel left undrawn can't pass as a right
        // one.
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF555555, 1, 0);
        dev->BeginScene();
        plain_states();
        dev->SetTexture(0, t);
        dev->SetSamplerState(0, D3DSAMP_ADDRESSU, c.address);
        dev->SetSamplerState(0, D3DSAMP_ADDRESSV, c.address);
        // Both filters get the same value, so it doesn't matter whether the device takes the quad
        // as enlarged or reduced. They are set in each round because plain_states leaves them
        // alone.
        dev->SetSamplerState(0, D3DSAMP_MAGFILTER, c.filter);
        dev->SetSamplerState(0, D3DSAMP_MINFILTER, c.filter);
        ASSERT_EQ(draw(quad(0, 0, 4, 1, 0xFFFFFFFF, 0, 0, c.u1, 1)), D3D_OK);
        dev->EndScene();
        const auto p = pixels();
        for (int x = 0; x < 4; ++x) {
            // The top byte of the back buffer carries no alpha, so it is set on the value read to
            // match the opaque colours in the table.
            EXPECT_EQ(p[x] | 0xFF000000, c.expected[x])
                << c.name << " pixel " << x << std::hex << " got " << p[x];
        }
        dev->SetTexture(0, nullptr);
        t->Release();
    }
}

// Each texture format's texels decode to the same colour, read at the format's own size in rows
// that lie the width times that size apart: in a 3 x 2 texture whose last texel alone is set,
// that texel draws its colour where it lies.
TEST_F(Device, TextureFormatsDecodeToTheSameColour) {
    // What is stored and what must be drawn. Drawing with white at one texel per pixel leaves the
    // decoded colour unchanged in the target.
    struct Case {
        D3DFORMAT format;
        int bytes;            // the format's bytes per texel
        std::uint32_t texel;  // raw bits
        DWORD expected;
    };
    // Narrow channels are widened so that their largest value becomes 0xFF: 0x8F21 in four-bit
    // channels gives 88, FF, 22, 11. A format without alpha reads as opaque, A8 reads as white
    // with its alpha, and luminance goes into red, green and blue alike. The last entry is an
    // index, resolved through palette entry 1.
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 4, 0x80FF8000, 0x80FF8000},
        {D3DFMT_X8R8G8B8, 4, 0x00FF8000, 0xFFFF8000},
        {D3DFMT_R5G6B5, 2, 0xF800, 0xFFFF0000},
        {D3DFMT_R5G6B5, 2, 0x07E0, 0xFF00FF00},
        {D3DFMT_X1R5G5B5, 2, 0x001F, 0xFF0000FF},
        {D3DFMT_A1R5G5B5, 2, 0x7C00, 0x00FF0000},
        {D3DFMT_A4R4G4B4, 2, 0x8F21, 0x88FF2211},
        {D3DFMT_A8, 1, 0x40, 0x40FFFFFF},
        {D3DFMT_L8, 1, 0x7F, 0xFF7F7F7F},
        {D3DFMT_A8L8, 2, 0x8020, 0x80202020},
        {D3DFMT_P8, 1, 0x01, 0xFF102030},
    };
    // The fields are red, green, blue and flags in that order, so entry 1 is the colour 0x102030.
    // The palette is set once for the whole loop, as only the P8 case reads it.
    PALETTEENTRY palette[256]{};
    palette[1] = {0x10, 0x20, 0x30, 0xFF};
    ASSERT_EQ(dev->SetPaletteEntries(0, palette), D3D_OK);
    ASSERT_EQ(dev->SetCurrentTexturePalette(0), D3D_OK);
    const int w = 3, h = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << std::hex << " texel " << c.texel);
        IDirect3DTexture9* t = nullptr;
        ASSERT_EQ(dev->CreateTexture(w, h, 1, 0, c.format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // The rows are packed with no filling: three one-byte texels give a pitch of 3, not 4.
        EXPECT_EQ(lr.Pitch, w * c.bytes);
        // Writes the lowest bytes of the raw value, which on a little-endian machine are the texel
        // itself. For a two-byte format the offset is 6 + 4 = 10. Only this texel is written, so
        // only its pixel is checked.
        std::memcpy(static_cast<char*>(lr.pBits) + (h - 1) * lr.Pitch + (w - 1) * c.bytes, &c.texel,
                    static_cast<std::size_t>(c.bytes));
        t->UnlockRect(0);
        IDirect3DTexture9* rt = nullptr;
        // An alpha channel in the target is needed here, since several formats differ in the alpha
        // they give. Blending is off, so the decoded alpha is stored as it is.
        ASSERT_EQ(dev->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt,
                                     nullptr),
                  D3D_OK);
        IDirect3DSurface9* surface = nullptr;
        rt->GetSurfaceLevel(0, &surface);
        dev->SetRenderTarget(0, surface);
        dev->BeginScene();
        plain_states();
        dev->SetTexture(0, t);
        ASSERT_EQ(draw(quad(0, 0, w, h, 0xFFFFFFFF)), D3D_OK);
        dev->EndScene();
        // Index 5 is the bottom right pixel of the 3 x 2 target. A wrong texel size or pitch would
        // make the draw read some other place of the texture.
        EXPECT_EQ(pixels(surface)[static_cast<std::size_t>(h * w - 1)], c.expected);
        dev->SetTexture(0, nullptr);
        IDirect3DSurface9* back = nullptr;
        dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        dev->SetRenderTarget(0, back);
        back->Release();
        surface->Release();
        rt->Release();
        t->Release();
    }
}

TEST_F(Device, PalettedTexturesReadTheCurrentPalette) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(2, 1, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Texels hold palette indices, one byte each. The same two indices are drawn under both
    // palettes, so a difference in colour can come from the palette alone.
    static_cast<BYTE*>(lr.pBits)[0] = 1;
    static_cast<BYTE*>(lr.pBits)[1] = 2;
    t->UnlockRect(0);
    PALETTEENTRY a[256]{}, b[256]{};
    a[1] = {0xFF, 0, 0, 0xFF};
    a[2] = {0, 0xFF, 0, 0xFF};
    b[1] = {0, 0, 0xFF, 0xFF};
    b[2] = {0x10, 0x20, 0x30, 0xFF};
    ASSERT_EQ(dev->SetPaletteEntries(0, a), D3D_OK);
    // Palettes are kept by number and needn't be set in sequence: 0 and 3 exist, 1 and 2 don't.
    ASSERT_EQ(dev->SetPaletteEntries(3, b), D3D_OK);
    // Number 7 has had no entries set, so it can't be made current. The call fails and the draws
    // below choose their palette themselves.
    EXPECT_EQ(dev->SetCurrentTexturePalette(7), D3DERR_INVALIDCALL);
    dev->BeginScene();
    plain_states();
    dev->SetTexture(0, t);
    // The palette changes between two draws of one scene. The first row must keep the colours of
    // palette 0 although palette 3 is current by the time the scene ends.
    dev->SetCurrentTexturePalette(0);
    draw(quad(0, 0, 2, 1, 0xFFFFFFFF));
    dev->SetCurrentTexturePalette(3);
    draw(quad(0, 1, 2, 1, 0xFFFFFFFF));
    dev->EndScene();
    const auto p = pixels();
    EXPECT_EQ(p[0] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(p[1] & 0xFFFFFF, 0x00FF00u);
    // The back buffer is 16 wide, so 16 and 17 are the first two pixels of the second row, drawn
    // with palette 3.
    EXPECT_EQ(p[16] & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(p[17] & 0xFFFFFF, 0x102030u);
    dev->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(Device, SecondStageMultipliesAlphaOnly) {
    IDirect3DTexture9* colour = texture(1, 1, {0xFF204080});
    IDirect3DTexture9* mask = texture(1, 1, {0x80FFFFFF});
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    dev->BeginScene();
    plain_states();
    dev->SetTexture(0, colour);
    dev->SetTexture(1, mask);
    // Stage 1 reads the second coordinate pair of the vertex. quad fills both pairs alike, so the
    // mask lies exactly over the colour texture.
    dev->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    dev->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    // Passes the colour of stage 0 on unchanged, so the mask's white has no part in it. The
    // operation can't be DISABLE, because that would switch off the whole stage and its alpha with
    // it.
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    dev->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    dev->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
    // Alpha becomes 0xFF * 0x80 / 255 = 0x80. Blended over black this halves the colour, 0x204080
    // to 0x102040, which makes the masked alpha visible in a target without an alpha channel.
    dev->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    draw(quad(0, 0, 1, 1, 0xFFFFFFFF));
    dev->EndScene();
    // Colour 0x204080 at alpha 128 over black.
    EXPECT_EQ(pixel(0, 0) & 0xFFFFFF, 0x102040u);
    // Both stages are unbound before the textures are released, so that no reference stays behind
    // in the device.
    dev->SetTexture(0, nullptr);
    dev->SetTexture(1, nullptr);
    colour->Release();
    mask->Release();
}

TEST_F(Device, CullingAndWireframe) {
    // Corners at whole coordinates, fully white, so a drawn pixel is easily told from the black
    // background.
    auto v = [](float x, float y) { return TLVertex{x, y, 0, 1, 0xFFFFFFFF, 0, 0, 0, 0, 0}; };
    // Clockwise as seen on the screen, where y grows downwards. The second list has the same
    // corners with the last two exchanged.
    const std::vector<TLVertex> clockwise = {v(1, 1), v(9, 1), v(1, 9)};
    const std::vector<TLVertex> counter = {v(1, 1), v(1, 9), v(9, 1)};
    struct Case {
        DWORD cull;
        const std::vector<TLVertex>* tri;
        bool drawn;
    };
    // The cull mode names the winding that is dropped, so CCW keeps the clockwise triangle. NONE
    // keeps even the one that CCW drops.
    const Case cases[] = {{D3DCULL_CCW, &clockwise, true},
                          {D3DCULL_CCW, &counter, false},
                          {D3DCULL_CW, &clockwise, false},
                          {D3DCULL_NONE, &counter, true}};
    for (const Case& c : cases) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        dev->BeginScene();
        plain_states();
        dev->SetRenderState(D3DRS_CULLMODE, c.cull);
        draw(*c.tri, D3DPT_TRIANGLELIST);
        dev->EndScene();
        // (3, 3) lies well inside both triangles, away from their edges, so the rule for edges has
        // no say in it.
        EXPECT_EQ((pixel(3, 3) & 0xFFFFFF) != 0, c.drawn) << "cull " << c.cull;
    }
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    dev->BeginScene();
    plain_states();
    // The strip is drawn as the outlines of its two triangles. Its corners lie at 1.5 and 9.5, so
    // the shared edge runs along x + y = 11 and passes through (5, 6), while (4, 4) is inside the
    // first triangle.
    dev->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    draw(quad(2, 2, 8, 8, 0xFFFFFFFF));
    dev->EndScene();
    EXPECT_NE(pixel(2, 2) & 0xFFFFFF, 0u) << "corner on the outline";
    EXPECT_NE(pixel(5, 6) & 0xFFFFFF, 0u) << "the strip's shared diagonal is an edge too";
    EXPECT_EQ(pixel(4, 4) & 0xFFFFFF, 0u) << "inside stays empty";
}

TEST_F(Device, LinesDrawTheirEndPixelWhileLastPixelIsOn) {
    for (DWORD last : {TRUE, FALSE}) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        dev->BeginScene();
        plain_states();
        // The state decides whether the end point of a line is drawn. From 0 to 10 that makes 11
        // pixels with it and 10 without.
        dev->SetRenderState(D3DRS_LASTPIXEL, last);
        std::vector<TLVertex> line = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0, 0, 0, 0},
                                      {10, 0, 0, 1, 0xFFFFFFFF, 0, 0, 0, 0, 0}};
        ASSERT_EQ(draw(line, D3DPT_LINESTRIP), D3D_OK);
        dev->EndScene();
        EXPECT_EQ(coverage(0xFF000000), rect_picture(16, 16, 0, 0, last ? 11 : 10, 1));
    }
}

// ---- untransformed path ----

TEST_F(Device, WorldViewProjectionMapsAQuadToItsScreenRectangle) {
    // Orthographic 16 x 16 view: x in -8..8 maps to 0..16, y up.
    D3DMATRIX ortho{};
    // Two units of clip space spread over 16 units of the scene. One unit is then one pixel, and
    // the centre of the view is at the middle of the target.
    ortho.m[0][0] = 2.0f / 16;
    ortho.m[1][1] = 2.0f / 16;
    ortho.m[2][2] = 1.0f;
    ortho.m[3][3] = 1.0f;
    D3DMATRIX world = identity();
    // Vectors are rows multiplied from the left, so a translation stands in the fourth row. The
    // view matrix is left at its default, the identity.
    world.m[3][0] = 1.0f;  // moved one unit right
    // The texture coordinates are only there to fill the format; no texture is bound in this test.
    const std::vector<UTVertex> q = {{-4, 4, 0.5f, 0xFFFFFFFF, 0, 0, 0, 0, 0},
                                     {4, 4, 0.5f, 0xFFFFFFFF, 0, 1, 0, 1, 0},
                                     {-4, -2, 0.5f, 0xFFFFFFFF, 0, 0, 1, 0, 1},
                                     {4, -2, 0.5f, 0xFFFFFFFF, 0, 1, 1, 1, 1}};
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    dev->BeginScene();
    plain_states();
    dev->SetTransform(D3DTS_PROJECTION, &ortho);
    dev->SetTransform(D3DTS_WORLD, &world);
    // plain_states has just chosen the pre-transformed format, so this has to follow it. The draw
    // helper would choose that format again, hence the direct call below.
    dev->SetFVF(kUT);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q.data(), sizeof(UTVertex)), D3D_OK);
    dev->EndScene();
    // x -3..5 -> 5..13, y 4..-2 -> 4..10.
    EXPECT_EQ(coverage(0xFF000000), rect_picture(16, 16, 5, 4, 13, 10));
}

TEST_F(Device, TheNearPlaneCutsWhatLiesBehindIt) {
    // Perspective: 90 degrees, near 1, far 100. A wall leaning back from z = 0.5 (behind the near
    // plane) at its bottom to z = 2.5 at its top.
    const float n = 1, f = 100;
    // Row vectors again: the 1 at [2][3] copies z into w for the division. With near 1 and far 100
    // the depth comes out as 0 at z = 1 and as 1 at z = 100.
    D3DMATRIX proj{};
    proj.m[0][0] = 1;
    proj.m[1][1] = 1;
    proj.m[2][2] = f / (f - n);
    proj.m[2][3] = 1;
    proj.m[3][2] = -n * f / (f - n);
    const std::vector<UTVertex> wall = {{-1, 1, 2.5f, 0xFFFFFFFF, 0, 0, 0, 0, 0},
                                        {1, 1, 2.5f, 0xFFFFFFFF, 0, 0, 0, 0, 0},
                                        {-1, -1, 0.5f, 0xFFFFFFFF, 0, 0, 0, 0, 0},
                                        {1, -1, 0.5f, 0xFFFFFFFF, 0, 0, 0, 0, 0}};
    // The whole quad is nearer than z = 1, and its lower half is behind the eye, where w is
    // negative. Divided without clipping, such points would turn up mirrored on the screen.
    const std::vector<UTVertex> behind = {{-1, 1, 0.5f, 0xFFFFFFFF, 0, 0, 0, 0, 0},
                                          {1, 1, 0.5f, 0xFFFFFFFF, 0, 0, 0, 0, 0},
                                          {-1, -1, -3.0f, 0xFFFFFFFF, 0, 0, 0, 0, 0},
                                          {1, -1, -3.0f, 0xFFFFFFFF, 0, 0, 0, 0, 0}};
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    dev->BeginScene();
    plain_states();
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    dev->SetFVF(kUT);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, behind.data(), sizeof(UTVertex)), D3D_OK);
    dev->EndScene();
    EXPECT_EQ(coverage(0xFF000000), rect_picture(16, 16, 0, 0, 0, 0)) << "wholly behind: nothing";

    // No new clear is needed, as the draw before left the target black. Transforms, states and
    // vertex format carry over from the first scene.
    dev->BeginScene();
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, wall.data(), sizeof(UTVertex)), D3D_OK);
    dev->EndScene();
    // The cut lies at z = 1, y = -0.5: screen y 12. The top edge at y/w = 0.4: screen y 4.8.
    const auto p = pixels();
    // Counts the lit pixels of one row. The wall narrows towards its far top edge, so the rows
    // differ in width.
    auto row_count = [&](int y) {
        int c = 0;
        for (int x = 0; x < 16; ++x)
            c += (p[y * 16 + x] & 0xFFFFFF) != 0;
        return c;
    };
    // The top edge is at 4.8, so row 4 is above it and row 5 is the first one drawn. The bottom
    // edge is exactly on the centre of row 12, and a bottom edge owns nothing, so the wall ends
    // with row 11.
    EXPECT_EQ(row_count(4), 0);
    EXPECT_GT(row_count(5), 0);
    // Row 11 meets the wall at z = 1.09, where its sides x = -1 and 1 lie at screen x 0.67 and 15.33.
    EXPECT_EQ(row_count(11), 15);
    // These rows would show the part of the wall in front of the near plane if it weren't cut
    // away.
    for (int y = 12; y < 16; ++y)
        EXPECT_EQ(row_count(y), 0) << "row " << y;
}

TEST_F(Device, TextureTransformMovesCoordinatesOnTheUntransformedPath) {
    // Four reds that differ clearly, so the value read tells which texel was taken.
    const DWORD A = 0xFF100000, B = 0xFF200000, C = 0xFF300000, D = 0xFF400000;
    IDirect3DTexture9* t = texture(4, 1, {A, B, C, D});
    // x in -8..-4 covers pixels 0..3 of the 16-pixel orthographic view.
    D3DMATRIX ortho{};
    ortho.m[0][0] = 2.0f / 16;
    ortho.m[1][1] = 2.0f / 16;
    ortho.m[2][2] = 1.0f;
    ortho.m[3][3] = 1.0f;
    // The left edge is on the centre of pixel 0 and u grows by 0.25 per pixel, so the centres read
    // u = 0, 0.25, 0.5 and 0.75, the left border of each texel.
    const std::vector<UTVertex> q = {{-8, 8, 0.5f, 0xFFFFFFFF, 0, 0, 0, 0, 0},
                                     {-4, 8, 0.5f, 0xFFFFFFFF, 0, 1, 0, 1, 0},
                                     {-8, 7, 0.5f, 0xFFFFFFFF, 0, 0, 1, 0, 1},
                                     {-4, 7, 0.5f, 0xFFFFFFFF, 0, 1, 1, 1, 1}};
    D3DMATRIX shift = identity();
    shift.m[2][0] = 0.25f;  // u + 0.25 for (u, v, 1, 1)
    struct Case {
        DWORD flags;
        std::vector<DWORD> expected;
    };
    // Moved by 0.25, the pixels read u = 0.25, 0.5, 0.75 and 1. The last is past the end and
    // clamped to D, hence D twice. With the flags disabled the matrix is set all the same and must
    // have no effect.
    const Case cases[] = {{D3DTTFF_DISABLE, {A, B, C, D}}, {D3DTTFF_COUNT3, {B, C, D, D}}};
    for (const Case& c : cases) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        dev->BeginScene();
        plain_states();
        dev->SetTexture(0, t);
        dev->SetTransform(D3DTS_PROJECTION, &ortho);
        dev->SetTransform(D3DTS_TEXTURE0, &shift);
        // Setting the matrix isn't enough: this state switches the transformation on. Each round
        // sets it, as plain_states doesn't.
        dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, c.flags);
        dev->SetFVF(kUT);
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q.data(), sizeof(UTVertex)), D3D_OK);
        dev->EndScene();
        const auto p = pixels();
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(p[x], c.expected[x]) << "flags " << c.flags << " pixel " << x;
    }
    dev->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(Device, BlitsPutTheFirstTexelOnTheirPixelFromAVertexBuffer) {
    const DWORD A = 0xFF0000A0, B = 0xFF00B000, C = 0xFFC00000, D = 0xFFD0D0D0;
    IDirect3DTexture9* t = texture(2, 2, {A, B, C, D});
    IDirect3DVertexBuffer9* vb = nullptr;
    // Room for two quads. Nothing but the second half is filled, so a draw that ignored the start
    // vertex would read the wrong four.
    ASSERT_EQ(dev->CreateVertexBuffer(8 * sizeof(TLVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                      D3DPOOL_DEFAULT, &vb, nullptr),
              D3D_OK);
    void* data = nullptr;
    // Offset and size are in bytes: 4 * 40 = 160 each, which is vertices 4 to 7. NOOVERWRITE
    // promises not to touch vertices that draws already made may still read.
    ASSERT_EQ(vb->Lock(4 * sizeof(TLVertex), 4 * sizeof(TLVertex), &data, D3DLOCK_NOOVERWRITE), D3D_OK);
    const auto q = quad(10, 12, 2, 2, 0xFFFFFFFF);
    std::memcpy(data, q.data(), 4 * sizeof(TLVertex));
    vb->Unlock();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    dev->BeginScene();
    plain_states();
    dev->SetTexture(0, t);
    // The stream gives the buffer, the offset of its first vertex and the stride. The vertex
    // format comes from plain_states, as the buffer was created without one.
    dev->SetStreamSource(0, vb, 0, sizeof(TLVertex));
    // Starts at vertex 4 and draws 2 triangles, so it uses vertices 4 to 7 and ends exactly at the
    // end of the buffer.
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);
    dev->EndScene();
    // Each of the four texels lands on a pixel of its own, and the pixels to the left and right of
    // the quad stay black. A shift by half a pixel would blur or move them.
    EXPECT_EQ(pixel(10, 12), A);
    EXPECT_EQ(pixel(11, 12), B);
    EXPECT_EQ(pixel(10, 13), C);
    EXPECT_EQ(pixel(11, 13), D);
    EXPECT_EQ(pixel(9, 12), 0xFF000000u);
    EXPECT_EQ(pixel(12, 13), 0xFF000000u);
    // The buffer is taken off the stream and the texture off its stage before either is released.
    dev->SetStreamSource(0, nullptr, 0, 0);
    dev->SetTexture(0, nullptr);
    vb->Release();
    t->Release();
}

// ---- render targets and copies ----

TEST_F(Device, DrawingIntoATextureReadsBack) {
    // Wider than high and smaller than the back buffer, so exchanged sides or a viewport kept from
    // the old target would show.
    IDirect3DTexture9* rt = nullptr;
    ASSERT_EQ(
        dev->CreateTexture(8, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
        D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(rt->GetSurfaceLevel(0, &surface), D3D_OK);
    ASSERT_EQ(dev->SetRenderTarget(0, surface), D3D_OK);
    // Read right after SetRenderTarget: the viewport has to be 8 wide now, not the 16 of the back
    // buffer.
    D3DVIEWPORT9 vp{};
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 8u) << "a new target resets the viewport";
    // Cleared to transparent black, alpha included, so the pixels around the quad must read 0 in
    // all 32 bits.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1, 0);
    dev->BeginScene();
    plain_states();
    draw(quad(2, 1, 3, 2, 0xFF00FF00));
    dev->EndScene();
    const auto p = pixels(surface);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The quad at (2, 1) of size 3 x 2 covers columns 2 to 4 and rows 1 and 2.
            const bool in = x >= 2 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ(p[y * 8 + x], in ? 0xFF00FF00u : 0u) << x << "," << y;
        }
    }
    // The target drawn as a texture onto the back buffer.
    IDirect3DSurface9* back = nullptr;
    dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // The texture has to stop being the target before it is read as a source in the draw that
    // follows.
    dev->SetRenderTarget(0, back);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    dev->BeginScene();
    dev->SetTexture(0, rt);
    // One texel per pixel, so pixel (3, 2) shows the texel at the same place, which is green. (0,
    // 0) shows the transparent black of the clear; blending is off, so its zero alpha doesn't
    // matter.
    draw(quad(0, 0, 8, 4, 0xFFFFFFFF));
    dev->EndScene();
    EXPECT_EQ(pixel(3, 2) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(pixel(0, 0) & 0xFFFFFF, 0u);
    dev->SetTexture(0, nullptr);
    back->Release();
    surface->Release();
    rt->Release();
}

TEST_F(Device, ADrawKeepsWhatItsSourceTargetShowedWhenItWasMade) {
    IDirect3DTexture9 *green = nullptr, *red = nullptr;
    ASSERT_EQ(
        dev->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &green, nullptr),
        D3D_OK);
    ASSERT_EQ(
        dev->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &red, nullptr),
        D3D_OK);
    // Each surface got from a texture or from the device holds a reference of its own. They are
    // released one by one at the end, besides the textures.
    IDirect3DSurface9 *g = nullptr, *r = nullptr, *back = nullptr;
    green->GetSurfaceLevel(0, &g);
    red->GetSurfaceLevel(0, &r);
    dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // The two textures get their colours by being the target of a clear in turn. Then the back
    // buffer becomes the target again for the draw under test.
    dev->SetRenderTarget(0, r);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1, 0);
    dev->SetRenderTarget(0, g);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0);
    dev->SetRenderTarget(0, back);
    dev->BeginScene();
    plain_states();
    dev->SetTexture(0, green);
    draw(quad(0, 0, 4, 4, 0xFFFFFFFF));
    dev->EndScene();
    // The draw above is still pending when the texture it reads is overwritten.
    ASSERT_EQ(dev->StretchRect(r, nullptr, g, nullptr, D3DTEXF_POINT), D3D_OK);
    // Reading the pixel back has the pending draw carried out at the latest now. It must show the
    // green the texture held when the draw was made, not the red copied over it since.
    EXPECT_EQ(pixel(1, 1) & 0xFFFFFF, 0x00FF00u);
    dev->SetTexture(0, nullptr);
    back->Release();
    g->Release();
    r->Release();
    green->Release();
    red->Release();
}

// A texture's pixels are read where they lie: a draw still pending when the texture is written,
// by each way of writing it, shows the texture as it was when the draw was made, and the next draw
// shows it as written.
TEST_F(Device, ADrawKeepsWhatItsTextureShowedWhenItWasMade) {
    // Each way writes blue over the texture's red, from a blue source made before the draw.
    enum class Way { lock, update_texture, update_surface, stretch_rect };
    // The names are for the trace, so that a failure tells which way of writing it belongs to.
    const std::pair<const char*, Way> ways[] = {{"LockRect", Way::lock},
                                                {"UpdateTexture", Way::update_texture},
                                                {"UpdateSurface", Way::update_surface},
                                                {"StretchRect", Way::stretch_rect}};
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        const std::vector<DWORD> red(16, 0xFFFF0000u), blue(16, 0xFF0000FFu);
        // A managed texture can be locked, which suits the first way. The other three need a
        // default-pool destination and replace it below.
        IDirect3DTexture9* t = texture(4, 4, red);
        IDirect3DTexture9* source = nullptr;
        if (way != Way::lock) {
            // A default-pool texture of red, written from a system-memory texture of blue or, by
            // StretchRect, from a default-pool one.
            const auto system_texture = [&](const std::vector<DWORD>& picture) {
                // Filled through a lock, which system-memory textures allow. The caller owns the
                // reference returned.
                IDirect3DTexture9* sys = nullptr;
                EXPECT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr),
                          D3D_OK);
                D3DLOCKED_RECT lr{};
                EXPECT_EQ(sys->LockRect(0, &lr, nullptr, 0), D3D_OK);
                for (int y = 0; y < 4; ++y)
                    std::memcpy(static_cast<char*>(lr.pBits) + y * lr.Pitch, &picture[y * 4], 16);
                sys->UnlockRect(0);
                return sys;
            };
            // A default-pool texture can't be locked, so its picture goes into a system-memory
            // texture first and is copied over by UpdateTexture. The intermediate texture isn't
            // needed after that.
            const auto video_texture = [&](const std::vector<DWORD>& picture) {
                IDirect3DTexture9* video = nullptr;
                EXPECT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &video, nullptr),
                          D3D_OK);
                IDirect3DTexture9* sys = system_texture(picture);
                EXPECT_EQ(dev->UpdateTexture(sys, video), D3D_OK);
                sys->Release();
                return video;
            };
            // The managed texture made above is given up before t points to its replacement.
            t->Release();
            t = video_texture(red);
            // StretchRect copies between default-pool surfaces, while UpdateTexture and
            // UpdateSurface read from system memory. All this happens before the scene, so that
            // only the write itself falls between the two draws.
            source = way == Way::stretch_rect ? video_texture(blue) : system_texture(blue);
        }
        dev->BeginScene();
        plain_states();
        dev->SetTexture(0, t);
        draw(quad(0, 0, 4, 4, 0xFFFFFFFF));
        // The draw above is still pending when the texture it reads is written.
        IDirect3DSurface9 *from = nullptr, *to = nullptr;
        // The lock has no source, so from stays null in that case, and the releases at the end
        // check for it.
        if (source)
            source->GetSurfaceLevel(0, &from);
        t->GetSurfaceLevel(0, &to);
        switch (way) {
            case Way::lock: {
                D3DLOCKED_RECT lr{};
                ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
                for (int y = 0; y < 4; ++y)
                    std::memcpy(static_cast<char*>(lr.pBits) + y * lr.Pitch, &blue[y * 4], 16);
                ASSERT_EQ(t->UnlockRect(0), D3D_OK);
                break;
            }
            case Way::update_texture:
                ASSERT_EQ(dev->UpdateTexture(source, t), D3D_OK);
                break;
            case Way::update_surface:
                ASSERT_EQ(dev->UpdateSurface(from, nullptr, to, nullptr), D3D_OK);
                break;
            case Way::stretch_rect:
                ASSERT_EQ(dev->StretchRect(from, nullptr, to, nullptr, D3DTEXF_POINT), D3D_OK);
                break;
        }
        // This read also ends the wait of the first draw. A device that looked at the texture only
        // now would show blue.
        EXPECT_EQ(pixel(1, 1) & 0xFFFFFF, 0xFF0000u) << "the pending draw";
        // The same quad over the same pixels, with nothing set anew. It must pick up the new
        // picture, so a copy kept for the first draw may not be used again.
        draw(quad(0, 0, 4, 4, 0xFFFFFFFF));
        dev->EndScene();
        EXPECT_EQ(pixel(1, 1) & 0xFFFFFF, 0x0000FFu) << "the draw after the write";
        dev->SetTexture(0, nullptr);
        // Surfaces first, then the textures they belong to. Each round makes its own set.
        if (from)
            from->Release();
        to->Release();
        if (source)
            source->Release();
        t->Release();
    }
}

// A target drawn onto itself, one pixel to the right, by one triangle that covers the row: every
// pixel shows its left neighbour as it was, not a texel the same draw has already overwritten.
TEST_F(Device, ATargetDrawnOntoItselfReadsItsPixelsBeforeOverwritingThem) {
    IDirect3DTexture9* rt = nullptr;
    ASSERT_EQ(
        dev->CreateTexture(8, 1, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
        D3D_OK);
    IDirect3DSurface9 *surface = nullptr, *back = nullptr;
    rt->GetSurfaceLevel(0, &surface);
    dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    dev->SetRenderTarget(0, surface);
    // Column x gets the blue value 0x10 * (x + 1), from 0x10 to 0x80, so each pixel can be told
    // from its neighbours. The clear takes a rectangle one column wide.
    for (LONG x = 0; x < 8; ++x) {
        const D3DRECT column{x, 0, x + 1, 1};
        dev->Clear(1, &column, D3DCLEAR_TARGET, 0xFF000000u | (0x10u * (x + 1)), 1, 0);
    }
    dev->BeginScene();
    plain_states();
    dev->SetTexture(0, rt);
    // The texture coordinate is 0 at x = 0.5 and grows by an eighth per pixel, so the centre of
    // pixel x reads u = (x - 0.5) / 8, the middle of texel x - 1. The triangle reaches far to the
    // right so that its slanted edge passes row 0 at x = 11, outside the target.
    draw({{0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0, 0, 0, 0},
          {14.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 14.0f / 8, 0, 0, 0},
          {0.5f, 1.5f, 0, 1, 0xFFFFFFFF, 0, 0, 0, 0, 0}},
         D3DPT_TRIANGLELIST);
    dev->EndScene();
    const auto p = pixels(surface);
    // Pixel 0 is left of the triangle and keeps 0x10. Pixel x shows its neighbour's 0x10 * x; if
    // the draw read what it had just written, the 0x10 would run on through the whole row.
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(p[x], 0xFF000000u | (0x10u * (x == 0 ? 1 : x))) << x;
    dev->SetTexture(0, nullptr);
    dev->SetRenderTarget(0, back);
    back->Release();
    surface->Release();
    rt->Release();
}

TEST_F(Device, StretchRectPointAndLinear) {
    // Source 4 x 2 and destination 2 x 1, so one destination pixel stands for a block of 2 x 2
    // source pixels.
    IDirect3DTexture9* src = nullptr;
    IDirect3DTexture9* dst = nullptr;
    ASSERT_EQ(
        dev->CreateTexture(4, 2, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &src, nullptr),
        D3D_OK);
    ASSERT_EQ(
        dev->CreateTexture(2, 1, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &dst, nullptr),
        D3D_OK);
    IDirect3DSurface9 *s = nullptr, *d = nullptr;
    src->GetSurfaceLevel(0, &s);
    dst->GetSurfaceLevel(0, &d);
    dev->SetRenderTarget(0, s);
    // Columns black, white, black, white.
    for (LONG x = 0; x < 4; ++x) {
        const D3DRECT r{x, 0, x + 1, 2};
        dev->Clear(1, &r, D3DCLEAR_TARGET, x % 2 ? 0xFFFFFFFF : 0xFF000000, 1, 0);
    }
    IDirect3DSurface9* back = nullptr;
    dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // The source is no longer the target when it is copied from.
    dev->SetRenderTarget(0, back);
    // The centre of the first destination pixel falls at 1.0 in the source, on the border between
    // column 0 and column 1. Linear filtering takes half of each: (0 + 255) / 2, rounded to 0x80.
    ASSERT_EQ(dev->StretchRect(s, nullptr, d, nullptr, D3DTEXF_LINEAR), D3D_OK);
    auto p = pixels(d);
    EXPECT_EQ(p[0], 0xFF808080u) << "a 2:1 reduction averages";
    EXPECT_EQ(p[1], 0xFF808080u);
    ASSERT_EQ(dev->StretchRect(s, nullptr, d, nullptr, D3DTEXF_POINT), D3D_OK);
    p = pixels(d);
    // At 1.0 the point belongs to column 1, which is white. The next pixel falls at 3.0 and column
    // 3, white as well.
    EXPECT_EQ(p[0], 0xFFFFFFFFu) << "point reads the texel under the centre";
    // One column wider than the source. The call is refused as a whole instead of being cut down
    // to what exists.
    const RECT outside{0, 0, 5, 2};
    EXPECT_EQ(dev->StretchRect(s, &outside, d, nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL);
    back->Release();
    s->Release();
    d->Release();
    src->Release();
    dst->Release();
}

TEST_F(Device, UpdateTextureCopiesTheSystemCopy) {
    IDirect3DTexture9* sys = texture(2, 2, {1, 2, 3, 4});
    sys->Release();
    // UpdateTexture needs its source in system memory, so the texture is made in that pool
    // directly, not by the helper, which uses the managed one.
    ASSERT_EQ(dev->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
    D3DLOCKED_RECT lr{};
    sys->LockRect(0, &lr, nullptr, 0);
    // Only the first texel is written and only its pixel is compared below.
    static_cast<DWORD*>(lr.pBits)[0] = 0xFFABCDEF;
    sys->UnlockRect(0);
    IDirect3DTexture9* video = nullptr;
    ASSERT_EQ(dev->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &video, nullptr), D3D_OK);
    EXPECT_EQ(video->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL) << "default pool is not lockable";
    ASSERT_EQ(dev->UpdateTexture(sys, video), D3D_OK);
    // The copy goes from system memory to the default pool alone; the opposite direction is an
    // error.
    EXPECT_EQ(dev->UpdateTexture(video, sys), D3DERR_INVALIDCALL);
    dev->BeginScene();
    plain_states();
    dev->SetTexture(0, video);
    draw(quad(0, 0, 2, 2, 0xFFFFFFFF));
    dev->EndScene();
    EXPECT_EQ(pixel(0, 0) & 0xFFFFFF, 0xABCDEFu);
    dev->SetTexture(0, nullptr);
    video->Release();
    sys->Release();
}

// ---- playing other devices ----

TEST_F(Device, CapsHookEditsEveryCapabilityRecord) {
    // The hook receives the finished record by reference and may change it before the caller sees
    // it. The test edits one flag field by adding a bit and one number by replacing it.
    platform::headless::set_d3d9_caps_hook([](D3DCAPS9& caps) {
        caps.DevCaps |= D3DDEVCAPS_HWTRANSFORMANDLIGHT;
        caps.TextureCaps |= D3DPTEXTURECAPS_POW2;
        caps.MaxTextureAspectRatio = 8;
    });
    // Asks the interface for both kinds of device; the record from the device itself is checked
    // after that.
    for (D3DDEVTYPE type : {D3DDEVTYPE_HAL, D3DDEVTYPE_REF}) {
        D3DCAPS9 caps{};
        ASSERT_EQ(d3d->GetDeviceCaps(0, type, &caps), D3D_OK);
        EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
        EXPECT_EQ(caps.MaxTextureAspectRatio, 8u);
    }
    D3DCAPS9 caps{};
    ASSERT_EQ(dev->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_TRUE(caps.TextureCaps & D3DPTEXTURECAPS_POW2);
    // The device and the interface stay usable after the reset. Their next answer is the unedited
    // one, with 4096 as the aspect ratio.
    platform::headless::reset_d3d9();
    ASSERT_EQ(dev->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_FALSE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) << "reset drops the hook";
    EXPECT_EQ(caps.MaxTextureAspectRatio, 4096u);
}

TEST_F(Device, PaddedTextureRowsKeepTheirPixels) {
    platform::headless::set_d3d9_texture_row_padding(10);  // rounded up to 12
    IDirect3DTexture9* sys = nullptr;
    IDirect3DTexture9* video = nullptr;
    ASSERT_EQ(dev->CreateTexture(3, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
    // The padding applies to textures created after the call, so only sys has padded rows and
    // video is packed. A copy that took both for the same layout would shift the second row.
    platform::headless::set_d3d9_texture_row_padding(0);
    ASSERT_EQ(dev->CreateTexture(3, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &video, nullptr), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(sys->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // 12 bytes of texels and 12 of padding: the second row starts at byte 24.
    EXPECT_EQ(lr.Pitch, 3 * 4 + 12);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            // Six values from 0x10 to 0x60, one per texel, so a texel that ends up in the wrong
            // place is recognised.
            const DWORD texel = 0xFF000000u | DWORD(0x10 * (y * 3 + x + 1));
            std::memcpy(static_cast<char*>(lr.pBits) + y * lr.Pitch + x * 4, &texel, 4);
        }
    }
    ASSERT_EQ(sys->UnlockRect(0), D3D_OK);
    ASSERT_EQ(dev->UpdateTexture(sys, video), D3D_OK) << "source and destination pitches differ";
    plain_states();
    dev->SetTexture(0, video);
    dev->BeginScene();
    ASSERT_EQ(draw(quad(0, 0, 3, 2, 0xFFFFFFFF)), D3D_OK);
    dev->EndScene();
    const std::vector<DWORD> got = pixels();
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(got[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF, DWORD(0x10 * (y * 3 + x + 1)))
                << x << "," << y;
    }
    dev->SetTexture(0, nullptr);
    video->Release();
    sys->Release();
}

// ---- device loss ----

TEST_F(Device, LossRestoreSequence) {
    // Two textures that differ in how they meet a reset: the default-pool one must be gone before
    // it, the managed one may stay.
    IDirect3DTexture9* video = nullptr;
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(
        dev->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &video, nullptr),
        D3D_OK);
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    // The argument is how many times TestCooperativeLevel still answers that the device is lost.
    // The two calls below that give DEVICELOST use it up, the third gives DEVICENOTRESET; the
    // Reset attempted in between doesn't count.
    platform::headless::lose_device(2);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(dev->Reset(&params), D3DERR_DEVICELOST) << "no reset while still lost";
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Being ready for a reset doesn't make the device usable: Present goes on reporting the loss
    // until the reset has succeeded.
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    dev->BeginScene();
    dev->SetFVF(kTL);
    EXPECT_EQ(draw(quad(0, 0, 2, 2, 0xFFFFFFFF)), D3D_OK) << "drawing while lost is ignored";
    dev->EndScene();
    EXPECT_EQ(dev->Reset(&params), D3DERR_INVALIDCALL) << "a default-pool texture is alive";
    // The refused reset has changed nothing, so the device still waits for one and the caller may
    // try again after releasing more.
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    video->Release();
    IDirect3DSurface9* back = nullptr;
    // A reference to the back buffer blocks the reset as well, since the reset has to replace it.
    // Here it is taken on purpose and released after the refusal.
    dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    EXPECT_EQ(dev->Reset(&params), D3DERR_INVALIDCALL) << "the back buffer is still held";
    back->Release();
    // Moved away from its default, so that the check after the reset has something to see.
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    ASSERT_EQ(dev->Reset(&params), D3D_OK) << "managed textures do not block";
    EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
    // 7 is neither the default nor the value set, so a GetRenderState that left the variable alone
    // would be noticed.
    DWORD value = 7;
    dev->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, 0u) << "a reset puts every state back to its default";
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    managed->Release();
}

TEST_F(Device, PresentHandsTheFrameToTheWindowAndWritesScreenshots) {
    test_support::TempFolder folder("varnwick-d3d9");
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1, 0);
    ::setenv("VARNWICK_SCREENSHOT_DIR", folder.root().c_str(), 1);
    // The result is stored and checked only after the environment variable has been removed. An
    // assertion right here could leave the test with the variable set, and later tests would write
    // pictures as well.
    const HRESULT hr = dev->Present(nullptr, nullptr, nullptr, nullptr);
    ::unsetenv("VARNWICK_SCREENSHOT_DIR");
    ASSERT_EQ(hr, D3D_OK);
    std::vector<std::uint32_t> frame;
    int w = 0, h = 0;
    ASSERT_TRUE(platform::last_presented_frame(kWindow, frame, w, h));
    EXPECT_EQ(w, 16);
    // The picture kept for the window is the one presented. The highest byte is left out, as it
    // carries no alpha.
    EXPECT_EQ(frame[5] & 0xFFFFFF, 0x336699u);
    // The name is numbered, and the first picture written has number 1.
    EXPECT_TRUE(std::filesystem::exists(folder.path("frame_000001.png")));
    dev->BeginScene();
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL) << "inside a scene";
    dev->EndScene();
}

// A draw that comes at the same place of a frame with the same input as in the frame before takes
// the commands recorded then: each input it depends on, changed alone, still changes the picture.
TEST_F(Device, ADrawRepeatedFromTheFrameBeforeFollowsEachOfItsInputs) {
    plain_states();
    // A frame differs from the one before in the single input named by change. The list is thus an
    // ordered sequence: moving an entry alters what the frame after it is compared with.
    struct Frame {
        const char* change;
        // Used for both x and y of the quad, so 8 moves it to (8, 8).
        float x;
        DWORD cull;
        UINT triangles;
        bool blend;  // the quad's alpha is 0: blended, it leaves nothing
        std::string picture;
    };
    const std::string red_at_2 = rect_picture(16, 16, 2, 2, 6, 6);
    // "nothing" repeats the first frame, where recorded commands can be taken again. With one
    // triangle only the upper left half is left: the slanted edge runs along x + y = 7, which
    // gives 3, 2 and 1 pixels in rows 2, 3 and 4.
    const Frame frames[] = {
        {"the first frame", 2, D3DCULL_NONE, 2, false, red_at_2},
        {"nothing", 2, D3DCULL_NONE, 2, false, red_at_2},
        {"the vertices", 8, D3DCULL_NONE, 2, false, rect_picture(16, 16, 8, 8, 12, 12)},
        {"back again", 2, D3DCULL_NONE, 2, false, red_at_2},
        {"the cull mode", 2, D3DCULL_CW, 2, false, rect_picture(16, 16, 0, 0, 0, 0)},
        {"the primitive count", 2, D3DCULL_NONE, 1, false,
         "................\n"
         "................\n"
         "..###...........\n"
         "..##............\n"
         "..#.............\n"
         "................\n................\n................\n................\n"
         "................\n................\n................\n................\n"
         "................\n................\n................\n"},
        {"back again, after", 2, D3DCULL_NONE, 2, false, red_at_2},
        {"the state (blending on)", 2, D3DCULL_NONE, 2, true, rect_picture(16, 16, 0, 0, 0, 0)},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.change);
        // Blending also applies to the background quad, but that one is opaque and covers the
        // target fully with it on or off.
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, f.blend);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev->BeginScene();
        // The background must not be affected by the cull mode of the frame under test, so culling
        // is off until it has been drawn.
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        ASSERT_EQ(draw(quad(0, 0, 16, 16, 0xFF0000FF)), D3D_OK);  // the background
        dev->SetRenderState(D3DRS_CULLMODE, f.cull);
        // Red with alpha 0. Without blending it is written as it stands; with it, the source
        // counts for nothing and the blue background stays.
        const auto v = quad(f.x, f.x, 4, 4, 0x00FF0000);
        dev->SetFVF(kTL);
        // Called directly because the draw helper derives the count from the vertices, while here
        // four vertices are drawn with one triangle or two.
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, f.triangles, v.data(), sizeof(TLVertex)), D3D_OK);
        dev->EndScene();
        ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        // The picture the window shows (reading the target back would end the comparison).
        std::vector<std::uint32_t> shown;
        int w = 0, h = 0;
        ASSERT_TRUE(platform::last_presented_frame(kWindow, shown, w, h));
        std::string picture;
        for (int y = 0; y < h; ++y) {
            // Blue is the background of this test, so it becomes the dot and any other colour the
            // mark, to match rect_picture.
            for (int x = 0; x < w; ++x)
                picture += (shown[y * w + x] & 0xFFFFFF) == 0x0000FF ? '.' : '#';
            picture += '\n';
        }
        EXPECT_EQ(picture, f.picture);
    }
}

// Each input of a draw's pipeline state, set to another value between two draws of the same
// vertices and back again, changes the picture and brings it back: every input reaches the draw,
// and none is kept from the draw before. The target keeps alpha, so the alpha path shows.
TEST_F(Device, EachStateInputChangesTheDrawOfTheSameVertices) {
    // Each change is drawn by a device of its own, from the defaults.
    IDirect3DTexture9 *image = nullptr, *other = nullptr, *mask = nullptr, *indexed = nullptr, *rt = nullptr;
    // The lambdas below capture these pointers by reference. The table of changes can be built
    // once, before the objects exist, and finds the new ones after every change of device.
    IDirect3DSurface9* target = nullptr;
    auto make_objects = [&] {
        // Four texels with different colours and alphas, so that filter, addressing, blending and
        // alpha test all have something to act on. other differs from it in every texel, and the
        // mask is partly transparent.
        image = texture(2, 2, {0x80FF0000, 0xFF00FF00, 0x400000FF, 0xFFFFFFFF});
        other = texture(2, 2, {0xFF102030, 0x80302010, 0xFF8080FF, 0x20FFFF00});
        mask = texture(1, 1, {0x60C08040});
        ASSERT_EQ(dev->CreateTexture(1, 1, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, &indexed, nullptr), D3D_OK);
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(indexed->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // The one texel of the paletted texture refers to entry 1, which is different in the two
        // palettes below.
        static_cast<BYTE*>(lr.pBits)[0] = 1;
        indexed->UnlockRect(0);
        PALETTEENTRY first[256]{}, second[256]{};
        first[1] = {0xFF, 0x80, 0, 0xFF};
        second[1] = {0, 0x80, 0xFF, 0x80};
        ASSERT_EQ(dev->SetPaletteEntries(0, first), D3D_OK);
        ASSERT_EQ(dev->SetPaletteEntries(1, second), D3D_OK);
        ASSERT_EQ(dev->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt,
                                     nullptr),
                  D3D_OK);
        ASSERT_EQ(rt->GetSurfaceLevel(0, &target), D3D_OK);
        // From here on all drawing goes into the texture with alpha, not into the back buffer.
        ASSERT_EQ(dev->SetRenderTarget(0, target), D3D_OK);
    };
    // Undoes make_objects on the same device. It must run before the device is released, otherwise
    // the objects would outlive the round and the references would not add up in TearDown.
    auto release_objects = [&] {
        dev->SetTexture(0, nullptr);
        dev->SetTexture(1, nullptr);
        IDirect3DSurface9* back = nullptr;
        dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        dev->SetRenderTarget(0, back);
        back->Release();
        target->Release();
        for (IDirect3DTexture9* t : {rt, indexed, mask, other, image})
            t->Release();
    };

    // These two shorten the table below. They use the fixture's dev at the time of the call, so
    // they also work with a device opened later.
    auto stage = [&](DWORD s, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
        dev->SetTextureStageState(s, type, value);
    };
    auto render = [&](D3DRENDERSTATETYPE type, DWORD value) { dev->SetRenderState(type, value); };
    // set(false) puts the input to its first value, set(true) to its second. What the input needs
    // in order to matter is set in both cases, so that the input itself makes the only difference
    // between the pictures.
    struct Change {
        const char* input;
        std::function<void(bool)> set;  // the input's second value when true, and what both need
    };
    // The values are laid over the base states that each step sets first. A second value has to
    // lead to a different picture of the shape or the line drawn below; one that looks the same
    // would fail the test.
    const Change changes[] = {
        {"stage 0 colour operation",
         [&](bool v) { stage(0, D3DTSS_COLOROP, v ? D3DTOP_SELECTARG1 : D3DTOP_MODULATE); }},
        {"stage 0 colour argument 1",
         [&](bool v) { stage(0, D3DTSS_COLORARG1, v ? D3DTA_TFACTOR : D3DTA_TEXTURE); }},
        {"stage 0 colour argument 2",
         [&](bool v) { stage(0, D3DTSS_COLORARG2, v ? D3DTA_TFACTOR : D3DTA_DIFFUSE); }},
        {"stage 0 alpha operation",
         [&](bool v) { stage(0, D3DTSS_ALPHAOP, v ? D3DTOP_SELECTARG2 : D3DTOP_MODULATE); }},
        {"stage 0 alpha argument 1",
         [&](bool v) { stage(0, D3DTSS_ALPHAARG1, v ? D3DTA_TFACTOR : D3DTA_TEXTURE); }},
        {"stage 0 alpha argument 2",
         [&](bool v) { stage(0, D3DTSS_ALPHAARG2, v ? D3DTA_TFACTOR : D3DTA_DIFFUSE); }},
        {"stage 1 colour operation",
         [&](bool v) { stage(1, D3DTSS_COLOROP, v ? D3DTOP_MODULATE : D3DTOP_DISABLE); }},
        {"stage 1 colour argument 1",
         [&](bool v) {
             // The second stage is off in the base states, and its arguments are read only while
             // it works. It is switched on for both values.
             stage(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
             stage(1, D3DTSS_COLORARG1, v ? D3DTA_TFACTOR : D3DTA_TEXTURE);
         }},
        {"stage 1 colour argument 2",
         [&](bool v) {
             stage(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
             stage(1, D3DTSS_COLORARG2, v ? D3DTA_DIFFUSE : D3DTA_CURRENT);
         }},
        {"stage 1 alpha operation",
         [&](bool v) {
             // The alpha operation of a stage runs only while its colour operation isn't DISABLE.
             // Selecting the second argument, by default the colour from stage 0, switches the
             // stage on without changing the colour.
             stage(1, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
             stage(1, D3DTSS_ALPHAOP, v ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
         }},
        {"stage 1 alpha argument 1",
         [&](bool v) {
             stage(1, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
             // Selects the very argument under test, so the alpha result is that argument and
             // nothing else.
             stage(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
             stage(1, D3DTSS_ALPHAARG1, v ? D3DTA_TFACTOR : D3DTA_TEXTURE);
         }},
        {"stage 1 alpha argument 2",
         [&](bool v) {
             stage(1, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
             stage(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
             stage(1, D3DTSS_ALPHAARG2, v ? D3DTA_TFACTOR : D3DTA_CURRENT);
         }},
        {"texture factor",
         [&](bool v) {
             // The texture factor is seen only where an argument names it, so stage 0 takes it
             // instead of the texture.
             stage(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
             render(D3DRS_TEXTUREFACTOR, v ? 0x8010F020 : 0xFFF01080);
         }},
        {"texture", [&](bool v) { dev->SetTexture(0, v ? other : image); }},
        {"second stage's texture",
         [&](bool v) {
             stage(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
             dev->SetTexture(1, v ? other : mask);
         }},
        {"palette",
         [&](bool v) {
             // The palette matters to a paletted texture alone, so that one replaces the image for
             // both values.
             dev->SetTexture(0, indexed);
             dev->SetCurrentTexturePalette(v ? 1 : 0);
         }},
        {"filter",
         [&](bool v) { dev->SetSamplerState(0, D3DSAMP_MAGFILTER, v ? D3DTEXF_LINEAR : D3DTEXF_POINT); }},
        {"address u",
         [&](bool v) {
             dev->SetSamplerState(0, D3DSAMP_ADDRESSU, v ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
         }},
        {"address v",
         [&](bool v) {
             dev->SetSamplerState(0, D3DSAMP_ADDRESSV, v ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
         }},
        {"blending", [&](bool v) { render(D3DRS_ALPHABLENDENABLE, !v); }},
        {"source factor", [&](bool v) { render(D3DRS_SRCBLEND, v ? D3DBLEND_ONE : D3DBLEND_SRCALPHA); }},
        {"destination factor",
         [&](bool v) { render(D3DRS_DESTBLEND, v ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA); }},
        {"blend operation", [&](bool v) { render(D3DRS_BLENDOP, v ? D3DBLENDOP_MAX : D3DBLENDOP_ADD); }},
        {"separate alpha", [&](bool v) { render(D3DRS_SEPARATEALPHABLENDENABLE, v); }},
        {"alpha source factor",
         [&](bool v) {
             // The factors and the operation for alpha are read only while alpha is blended
             // separately. Without this line both values would draw alike.
             render(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
             render(D3DRS_SRCBLENDALPHA, v ? D3DBLEND_ZERO : D3DBLEND_ONE);
         }},
        {"alpha destination factor",
         [&](bool v) {
             render(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
             render(D3DRS_DESTBLENDALPHA, v ? D3DBLEND_ONE : D3DBLEND_ZERO);
         }},
        {"alpha blend operation",
         [&](bool v) {
             render(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
             // With the default factor of zero the target's alpha would have no part in the
             // result. Factor one brings in both sides, so adding and subtracting in reverse give
             // different alphas.
             render(D3DRS_DESTBLENDALPHA, D3DBLEND_ONE);
             render(D3DRS_BLENDOPALPHA, v ? D3DBLENDOP_REVSUBTRACT : D3DBLENDOP_ADD);
         }},
        {"alpha test",
         [&](bool v) {
             // Function and reference are chosen so that the test, once on, rejects a part of the
             // shape: fragments whose alpha is under 0xC0 disappear.
             render(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
             render(D3DRS_ALPHAREF, 0xC0);
             render(D3DRS_ALPHATESTENABLE, v);
         }},
        {"alpha function",
         [&](bool v) {
             render(D3DRS_ALPHATESTENABLE, TRUE);
             render(D3DRS_ALPHAFUNC, v ? D3DCMP_LESS : D3DCMP_GREATEREQUAL);
         }},
        {"alpha reference",
         [&](bool v) {
             // A limit of 0x10 lets nearly all of the shape through, 0xC0 only its more opaque
             // parts.
             render(D3DRS_ALPHATESTENABLE, TRUE);
             render(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
             render(D3DRS_ALPHAREF, v ? 0x10 : 0xC0);
         }},
        {"fog", [&](bool v) { render(D3DRS_FOGENABLE, v); }},
        {"fog mode",
         [&](bool v) {
             render(D3DRS_FOGENABLE, TRUE);
             render(D3DRS_FOGTABLEMODE, v ? D3DFOG_EXP2 : D3DFOG_EXP);
         }},
        {"fog vertex mode",
         [&](bool v) {
             render(D3DRS_FOGENABLE, TRUE);
             // Table fog takes precedence over vertex fog. It is switched off here so that the
             // vertex mode decides.
             render(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
             render(D3DRS_FOGVERTEXMODE, v ? D3DFOG_LINEAR : D3DFOG_EXP);
         }},
        {"fog density",
         [&](bool v) {
             render(D3DRS_FOGENABLE, TRUE);
             // Bits of a float, as the state expects them. At the depth of 0.5 the exponent is
             // 0.25 for the first value and 1 for the second.
             render(D3DRS_FOGDENSITY, v ? 0x40000000 /* 2 */ : 0x3F000000 /* 0.5 */);
         }},
        {"fog start",
         [&](bool v) {
             render(D3DRS_FOGENABLE, TRUE);
             // Start and end are used by linear fog only. With the default end of 1 and depth 0.5,
             // a start of 0 leaves 0.5 of the colour and a start of 0.25 leaves 0.5 / 0.75, about
             // 0.67.
             render(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
             render(D3DRS_FOGSTART, v ? 0x3E800000 /* 0.25 */ : 0);
         }},
        {"fog end",
         [&](bool v) {
             render(D3DRS_FOGENABLE, TRUE);
             // With the default start of 0 and depth 0.5, an end of 1 leaves half of the colour
             // and an end of 2 leaves 1.5 / 2 = 0.75.
             render(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
             render(D3DRS_FOGEND, v ? 0x40000000 /* 2 */ : 0x3F800000 /* 1 */);
         }},
        {"fog colour",
         [&](bool v) {
             render(D3DRS_FOGENABLE, TRUE);
             render(D3DRS_FOGCOLOR, v ? 0xFF00FF00 : 0xFF0000FF);
         }},
        {"shade mode", [&](bool v) { render(D3DRS_SHADEMODE, v ? D3DSHADE_FLAT : D3DSHADE_GOURAUD); }},
        {"last pixel", [&](bool v) { render(D3DRS_LASTPIXEL, !v); }},
        {"scissor rectangle",
         [&](bool v) {
             // Either the whole target or its left 6 columns. The test is on for both values, so
             // the rectangle alone makes the difference.
             const RECT r{0, 0, v ? 6 : 16, 16};
             dev->SetScissorRect(&r);
             render(D3DRS_SCISSORTESTENABLE, TRUE);
         }},
        {"viewport",
         [&](bool v) {
             // The second value leaves out the top 5 rows: 5 + 11 = 16. The vertices are already
             // in target pixels, so the viewport cuts the drawing and doesn't move it.
             const D3DVIEWPORT9 vp{0, DWORD(v ? 5 : 0), 16, 11, 0, 1};
             dev->SetViewport(&vp);
         }},
    };
    // A textured quad of four colours, half transparent in parts, at a depth the fog reads, and a
    // line under it.
    auto shape = quad(1, 1, 12, 12, 0, -0.5f, -0.5f, 1.5f, 1.5f, 0.5f);
    // Different colours and alphas at the corners: flat and smooth shading then differ, and the
    // alpha test cuts through the middle of the shape.
    const DWORD corners[4] = {0xC0FF8040, 0x80408020, 0xFF20A0FF, 0x60FFFFFF};
    for (int i = 0; i < 4; ++i)
        shape[i].diffuse = corners[i];
    // The line lies in row 14, below the last row of the quad, row 12. It is there for states such
    // as the last pixel, which triangles don't react to.
    const std::vector<TLVertex> line = {{1, 14, 0.5f, 1, 0xFFFF00FF, 0, 0, 0, 0, 0},
                                        {10, 14, 0.5f, 1, 0xFFFF00FF, 0, 0, 0, 0, 0}};
    for (const Change& change : changes) {
        SCOPED_TRACE(change.input);
        // The first change uses the device from SetUp. The others get a new one, because a change
        // may leave states behind that the base states don't reset, such as a fog start or an
        // alpha reference.
        if (&change != &changes[0]) {
            dev->Release();
            d3d->Release();
            open(16, 16);
        }
        make_objects();
        // The first value, the second, the first and the second again: each state is met anew and
        // then again.
        std::vector<DWORD> pictures[4];
        for (int step = 0; step < 4; ++step) {
            // Blending by the source's alpha, exponential fog (off), a second stage (off) with its
            // own texture.
            const D3DVIEWPORT9 whole{0, 0, 16, 16, 0, 1};
            // Viewport, scissor and all else that a clear obeys are put back before the clear
            // below. If a cut from the step before were still in force, old pixels would stay
            // outside it.
            dev->SetViewport(&whole);
            plain_states();
            dev->SetTexture(0, image);
            dev->SetTexture(1, mask);
            render(D3DRS_ALPHABLENDENABLE, TRUE);
            render(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            render(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            render(D3DRS_FOGTABLEMODE, D3DFOG_EXP);
            render(D3DRS_SCISSORTESTENABLE, FALSE);
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80204060, 1, 0);
            // Comes after the base states, since it overrides some of them. Steps 0 and 2 take the
            // first value, 1 and 3 the second.
            change.set(step % 2 == 1);
            dev->BeginScene();
            ASSERT_EQ(draw(shape), D3D_OK);
            ASSERT_EQ(draw(line, D3DPT_LINELIST), D3D_OK);
            dev->EndScene();
            // Read back after each step, with alpha, as the full 32 bits of each pixel are
            // compared.
            pictures[step] = pixels(target);
        }
        EXPECT_NE(pictures[0], pictures[1]) << "the second value draws as the first";
        // Steps 2 and 3 return to states met before. They would differ if something remembered for
        // one state were used for the other.
        EXPECT_EQ(pictures[2], pictures[0]);
        EXPECT_EQ(pictures[3], pictures[1]);
        release_objects();
    }
}

// Draws of two vertex formats in turn on one device each read their vertices by their own format:
// a position and texture coordinates only (white), and the full format with a grey diffuse colour
// and its texture coordinates further on. Each draws as it does on a device of its own.
TEST_F(Device, DrawsOfVertexFormatsInTurnEachReadTheirOwnLayout) {
    // 24 bytes against the 40 of TLVertex, with the texture coordinates right behind the position.
    // Read by the other layout, they would be taken for colours.
    struct Compact {
        float x, y, z, rhw, u, v;
    };
    constexpr DWORD kCompact = D3DFVF_XYZRHW | D3DFVF_TEX1;
    // The corners at 1.5 and 9.5 cover columns and rows 2 to 9, and the full format's quad covers
    // 4 to 11. The two pictures thus differ in place as well as in brightness.
    const std::vector<Compact> compact = {{1.5f, 1.5f, 0, 1, 0, 0},
                                          {9.5f, 1.5f, 0, 1, 1, 0},
                                          {1.5f, 9.5f, 0, 1, 0, 1},
                                          {9.5f, 9.5f, 0, 1, 1, 1}};
    const std::vector<TLVertex> full = quad(4, 4, 8, 8, 0xFF808080);
    IDirect3DTexture9* image = nullptr;
    // Draws one complete picture in the format asked for. image is captured by reference, so it
    // may be replaced between calls when the device changes.
    auto picture = [&](bool full_format) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        dev->BeginScene();
        plain_states();
        dev->SetTexture(0, image);
        if (full_format) {
            EXPECT_EQ(draw(full), D3D_OK);
        } else {
            // Overrides the format that plain_states set. In the other branch the draw helper
            // chooses its own.
            dev->SetFVF(kCompact);
            EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, compact.data(), sizeof(Compact)), D3D_OK);
        }
        dev->EndScene();
        return pixels();
    };
    const std::vector<DWORD> texels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    std::vector<DWORD> alone[2];
    for (int f = 0; f < 2; ++f) {
        // The second reference picture comes from a new device, so nothing kept from the first
        // format can have an influence on it.
        if (f > 0) {
            dev->Release();
            d3d->Release();
            open(16, 16);
        }
        image = texture(2, 2, texels);
        alone[f] = picture(f == 1);
        image->Release();
    }
    // If the two pictures were equal, the comparison below would pass even with the formats mixed
    // up.
    ASSERT_NE(alone[0], alone[1]);
    dev->Release();
    d3d->Release();
    open(16, 16);
    image = texture(2, 2, texels);
    // Compact and full in turn, twice each, on one device. From the second step on, each draw
    // follows one of the other format.
    for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(picture(step % 2 == 1), alone[step % 2]);
    }
    dev->SetTexture(0, nullptr);
    image->Release();
}

// ---- adapter ----

// Headless, the adapter's desktop is the window layer's virtual screen: a full-screen window of
// that screen finds its mode among the device's.
TEST(DeviceDesktop, TheHeadlessDesktopIsTheVirtualScreen) {
    const struct {
        int width, height;
    } screens[] = {{0, 0}, {1280, 720}, {800, 600}};  // 0: the screen a reset leaves (1920 x 1080)
    for (const auto& screen : screens) {
        // These tests have no fixture and start by putting the whole headless platform back. A
        // size of 0 leaves the screen at its default, any other is set before the interface is
        // created.
        platform::headless::reset();
        if (screen.width > 0)
            platform::headless::set_screen_size(screen.width, screen.height);
        // Asks the window layer for the size instead of using the table's numbers, so the test
        // checks that both layers agree, also for the default screen.
        const UINT width = static_cast<UINT>(GetSystemMetrics(SM_CXSCREEN));
        const UINT height = static_cast<UINT>(GetSystemMetrics(SM_CYSCREEN));
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DDISPLAYMODE desktop{};
        ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
        EXPECT_EQ(desktop.Width, width);
        EXPECT_EQ(desktop.Height, height);
        // The desktop's size has to be among the modes that can be enumerated, for a full-screen
        // device to be possible at that size.
        bool listed = false;
        for (UINT i = 0; i < d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8); ++i) {
            D3DDISPLAYMODE m{};
            ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &m), D3D_OK);
            listed = listed || (m.Width == width && m.Height == height);
        }
        EXPECT_TRUE(listed) << width << " x " << height;
        EXPECT_EQ(d3d->Release(), 0u);
    }
    // Leaves the default screen behind for the tests that follow.
    platform::headless::reset();
}

TEST_F(Device, AdapterListsItsModesAndFormats) {
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    for (D3DFORMAT f : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
        const UINT n = d3d->GetAdapterModeCount(0, f);
        // Two common sizes that each format must offer, whatever else is in the list.
        bool has800 = false, has1024 = false;
        for (UINT i = 0; i < n; ++i) {
            D3DDISPLAYMODE m{};
            ASSERT_EQ(d3d->EnumAdapterModes(0, f, i, &m), D3D_OK);
            EXPECT_EQ(m.Format, f);
            EXPECT_GT(m.RefreshRate, 0u);
            has800 = has800 || (m.Width == 800 && m.Height == 600);
            has1024 = has1024 || (m.Width == 1024 && m.Height == 768);
        }
        EXPECT_TRUE(has800 && has1024) << f;
        D3DDISPLAYMODE m{};
        // The index after the last mode is refused, so a loop that runs until the first failure
        // ends there.
        EXPECT_EQ(d3d->EnumAdapterModes(0, f, n, &m), D3DERR_INVALIDCALL);
    }
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_A2R10G10B10), 0u);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE), D3D_OK);
    // 16-bit modes are listed above, yet a device with a 16-bit back buffer isn't available: the
    // two questions are answered apart.
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(
        d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4),
        D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                     D3DRTYPE_SURFACE, D3DFMT_D16),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE, D3DMULTISAMPLE_NONE,
                                              nullptr),
              D3D_OK);
    D3DCAPS9 caps{};
    ASSERT_EQ(dev->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_EQ(caps.MaxTextureWidth, 4096u);
    EXPECT_EQ(caps.TextureCaps & D3DPTEXTURECAPS_POW2, 0u) << "any texture size";
    // 30 isn't the version this interface was made for, and creation answers with null instead of
    // an object.
    EXPECT_EQ(Direct3DCreate9(30), nullptr);
}

TEST_F(Device, EveryStateIsKept) {
    // s * 3 + 1 is different for every state, so two states that shared a place would be noticed.
    // All are written first and read afterwards for the same reason.
    for (DWORD s = 0; s < 256; ++s)
        ASSERT_EQ(dev->SetRenderState(s, s * 3 + 1), D3D_OK);
    for (DWORD s = 0; s < 256; ++s) {
        DWORD v = 0;
        dev->GetRenderState(s, &v);
        EXPECT_EQ(v, s * 3 + 1);
    }
    // The first number past the end of each kind is refused: render state 256, stage 8 and sampler
    // state 14. The last valid stage, 7, accepts a value.
    EXPECT_EQ(dev->SetRenderState(256, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->SetTextureStageState(7, D3DTSS_CONSTANT, 5), D3D_OK);
    EXPECT_EQ(dev->SetTextureStageState(8, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->SetSamplerState(7, D3DSAMP_DMAPOFFSET, 5), D3D_OK);
    EXPECT_EQ(dev->SetSamplerState(0, 14, 5), D3DERR_INVALIDCALL);
    D3DMATRIX m = identity();
    // An element that is 0 in the identity, so a transform that was never stored can't pass.
    m.m[3][1] = 5;
    for (DWORD t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_TEXTURE0, D3DTS_TEXTURE7}) {
        ASSERT_EQ(dev->SetTransform(t, &m), D3D_OK);
        D3DMATRIX r{};
        dev->GetTransform(t, &r);
        EXPECT_EQ(r.m[3][1], 5.0f);
    }
    // Null selects the fixed pipeline and is accepted; the test of bad input shows that any other
    // shader is refused.
    EXPECT_EQ(dev->SetVertexShader(nullptr), D3D_OK);
    EXPECT_EQ(dev->SetPixelShader(nullptr), D3D_OK);
    EXPECT_EQ(dev->SetSoftwareVertexProcessing(TRUE), D3D_OK);
    EXPECT_TRUE(dev->GetSoftwareVertexProcessing());
}

// ---- bad input ----

TEST_F(Device, BadInputIsRefusedOrDrawsNothing) {
    IDirect3DTexture9* t = nullptr;
    // Arguments of a texture to be created and the answer expected.
    struct Create {
        UINT w, h, levels;
        DWORD usage;
        D3DFORMAT format;
        D3DPOOL pool;
        HRESULT expected;
    };
    // The limit is 4096 a side. 0 levels ask for the full chain, which for 4 x 4 is 4, 2 and 1, so
    // three levels. A render target has to be in the default pool and in a 32-bit format here.
    const Create creates[] = {
        {0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {4097, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {4096, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3D_OK},
        {4, 4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},  // more levels than 4 x 4 has
        {4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3D_OK},
        {4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {4, 4, 1, 0, static_cast<D3DFORMAT>(12345), D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
        {4, 4, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D16, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
    };
    for (const Create& c : creates) {
        EXPECT_EQ(dev->CreateTexture(c.w, c.h, c.levels, c.usage, c.format, c.pool, &t, nullptr), c.expected)
            << c.w << "x" << c.h << " format " << c.format;
        // Only the cases that succeed leave a texture. The pointer is set to null again so that
        // the next refusal isn't taken for a success and the old texture released twice.
        if (t) {
            if (c.w == 4 && c.levels == 0) {
                EXPECT_EQ(t->GetLevelCount(), 3u);
            }
            t->Release();
            t = nullptr;
        }
    }

    ASSERT_EQ(dev->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT lr{};
    // Past the right side, starting at a negative column, without width, and with left and right
    // exchanged.
    const RECT bad[] = {{0, 0, 9, 8}, {-1, 0, 4, 4}, {4, 4, 4, 5}, {5, 0, 3, 4}};
    for (const RECT& r : bad)
        EXPECT_EQ(t->LockRect(0, &lr, &r, 0), D3DERR_INVALIDCALL);
    // The texture has a single level, so level 1 doesn't exist.
    EXPECT_EQ(t->LockRect(1, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(t->UnlockRect(0), D3DERR_INVALIDCALL) << "not locked";
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // A level can be locked once at a time. The refused second lock doesn't end the first, which
    // is unlocked below.
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL) << "locked twice";
    t->UnlockRect(0);
    t->Release();

    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(4 * sizeof(TLVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kTL,
                                      D3DPOOL_DEFAULT, &vb, nullptr),
              D3D_OK);
    void* data = nullptr;
    // The buffer holds 4 vertices, and a lock that would reach past it is refused before any
    // pointer is given out.
    EXPECT_EQ(vb->Lock(0, 5 * sizeof(TLVertex), &data, D3DLOCK_DISCARD), D3DERR_INVALIDCALL);
    // Offset and size 0 mean the whole buffer.
    ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
    const auto q = quad(0, 0, 4, 4, 0xFFFFFFFF);
    std::memcpy(data, q.data(), 4 * sizeof(TLVertex));
    vb->Unlock();

    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q.data(), sizeof(TLVertex)), D3DERR_INVALIDCALL)
        << "outside a scene";
    dev->BeginScene();
    plain_states();
    dev->SetStreamSource(0, vb, 0, sizeof(TLVertex));
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 3), D3DERR_INVALIDCALL) << "past the buffer";
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL) << "start past the buffer";
    // Direct3D 9 knows the primitive types 1 to 6.
    EXPECT_EQ(dev->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(9), 0, 1), D3DERR_INVALIDCALL);
    // The current format needs 40 bytes per vertex, so vertices 8 bytes apart can't hold it.
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, q.data(), 8), D3DERR_INVALIDCALL)
        << "stride too small";
    dev->SetFVF(0x4002);  // no drawable position
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, q.data(), sizeof(TLVertex)), D3DERR_INVALIDCALL);
    dev->SetFVF(kTL);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<TLVertex> broken = quad(0, 0, 4, 4, 0xFFFFFFFF);
    // Coordinates that aren't finite are no error: the call succeeds, and the rasteriser has to
    // cope with them without leaving the target.
    broken[1].x = nan;
    broken[2].y = inf;
    EXPECT_EQ(draw(broken), D3D_OK);
    std::vector<TLVertex> huge = quad(0, 0, 4, 4, 0xFFFFFFFF);
    // Near the limits of a float, so differences and products of the coordinates overflow. The rhw
    // of 0 adds a division by zero to it.
    huge[1].x = 3e38f;
    huge[3].x = -3e38f;
    huge[2].rhw = 0;
    EXPECT_EQ(draw(huge), D3D_OK);
    // Not the address of an object. The device has to refuse it without looking at what is there.
    IDirect3DVertexShader9* shader = reinterpret_cast<IDirect3DVertexShader9*>(0x10);
    EXPECT_EQ(dev->SetVertexShader(shader), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->SetStreamSource(16, vb, 0, 40), D3DERR_INVALIDCALL);
    dev->EndScene();
    // The scene was closed by the call before, so a second end without a begin is an error.
    EXPECT_EQ(dev->EndScene(), D3DERR_INVALIDCALL);
    dev->SetStreamSource(0, nullptr, 0, 0);
    vb->Release();
    const auto p = pixels();
    // The NaN quad draws nothing (or only finite triangles); nothing may crash or run out of the target.
    EXPECT_EQ(p.size(), 256u);
}

// ---- worker threads ----

// Blended, filtered quads and a line over the whole target (of any size), drawn in bands.
std::vector<DWORD> banded_scene(Device& d) {
    std::vector<DWORD> tex(64 * 64);
    // Every third texel is opaque, the others have alpha 0x7F. The multiplication scatters the
    // colours, so that neighbours differ and a sample taken from the wrong texel shows. The result
    // depends on i alone and is the same in each run.
    for (int i = 0; i < 64 * 64; ++i)
        tex[i] = 0x80000000u * (i % 3 == 0) + 0x7F000000u + i * 2654435761u % 0xFFFFFF;
    IDirect3DTexture9* t = d.texture(64, 64, tex);
    IDirect3DDevice9* dev = d.dev;
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1, 0);
    dev->BeginScene();
    d.plain_states();
    dev->SetTexture(0, t);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    for (int i = 0; i < 40; ++i) {
        // Point and linear filtering in turn, so the bands have to keep to the order of the states
        // as well as to that of the draws.
        dev->SetSamplerState(0, D3DSAMP_MAGFILTER, i % 2 ? D3DTEXF_LINEAR : D3DTEXF_POINT);
        // Sizes grow from 50 x 70 to 89 x 148 and the positions are fractions, partly outside the
        // target. The quads overlap and are half transparent, so another order of drawing would
        // give another picture.
        d.draw(quad(float(i * 7 % 90) - 20.3f, float(i * 13 % 200) - 30.7f, 50 + i, 70 + 2 * i,
                    0xFF000000u | (i * 0x3F5A7u), 0, 0, 1.5f, 1.25f));
    }
    // On a target of 97 x 203 the line runs from the first pixel to the last and so crosses every
    // band.
    std::vector<TLVertex> line = {{0, 0, 0, 1, 0xFFFF00FF, 0, 0, 0, 0, 0},
                                  {96, 202, 0, 1, 0xFF00FFFF, 0, 0, 0, 0, 0}};
    d.draw(line, D3DPT_LINELIST);
    dev->EndScene();
    std::vector<DWORD> picture = d.pixels();
    dev->SetTexture(0, nullptr);
    t->Release();
    return picture;
}

TEST_F(Device, BandsOverThreadsGiveTheSamePicture) {
    // The device from SetUp is given up first, as open doesn't release it.
    dev->Release();
    d3d->Release();
    open(97, 203);  // odd sizes: bands of unequal height
    // One thread gives the reference picture. 0 at the end puts back the automatic choice for the
    // tests after this one.
    platform::set_d3d9_worker_threads(1);
    const auto one = banded_scene(*this);
    platform::set_d3d9_worker_threads(4);
    const auto four = banded_scene(*this);
    platform::set_d3d9_worker_threads(0);
    // Compared as a whole and not by EXPECT_EQ, which would print 19691 pixels twice on a failure.
    EXPECT_TRUE(one == four);
}

// The band workers stay from one drawing to the next whatever number of bands the target's
// height gives (a start of threads in a frame is what a player would wait for), and a drawing in
// fewer bands than there are workers still draws every row.
TEST_F(Device, TargetsOfOtherHeightsKeepTheBandWorkers) {
    // Linux lists a process's threads as folders named by thread id. Ids are compared rather than
    // counts, since a thread that ended and another that started would leave the count the same.
    // They are sorted because a folder has no fixed order.
    const auto threads = [] {
        std::vector<std::string> ids;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
            ids.push_back(entry.path().filename().string());
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const int heights[] = {203, 64, 100, 203};  // 4, 2, 3 and 4 bands of 32 rows or more
    std::vector<std::vector<DWORD>> banded;
    platform::set_d3d9_worker_threads(4);
    // Stays empty until the first drawing has started the workers. That first list is what all
    // later ones must equal.
    std::vector<std::string> workers;
    for (int h : heights) {
        // Each height gets a new device, so the workers have to outlast the device they were
        // started for.
        dev->Release();
        d3d->Release();
        open(97, h);
        banded.push_back(banded_scene(*this));
        if (workers.empty())
            workers = threads();
        else
            EXPECT_EQ(threads(), workers) << "a drawing of height " << h << " started or stopped threads";
    }
    // The same heights again with a single thread, as the reference for the pictures drawn in
    // bands. This comes last because the change of the thread count may end the workers.
    platform::set_d3d9_worker_threads(1);
    for (std::size_t i = 0; i < std::size(heights); ++i) {
        dev->Release();
        d3d->Release();
        open(97, heights[i]);
        EXPECT_TRUE(banded_scene(*this) == banded[i]) << "height " << heights[i];
    }
    platform::set_d3d9_worker_threads(0);
}

// ---- golden pictures ----

bool read_png(const std::string& path, std::vector<std::uint32_t>& out, int& w, int& h) {
    png_image image{};
    // libpng refuses an image record whose version isn't set. The other fields must be zero, which
    // the braces above see to.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // Bytes in the order blue, green, red, alpha, which a little-endian machine reads as
    // 0xAARRGGBB, the layout of the presented frames.
    image.format = PNG_FORMAT_BGRA;
    w = static_cast<int>(image.width);
    h = static_cast<int>(image.height);
    // libpng writes w * h pixels of 4 bytes into this buffer. The row stride of 0 passed below
    // stands for packed rows.
    out.assign(static_cast<std::size_t>(w) * h, 0);
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr))
        return false;
    return true;
}

// The bands follow the processors the drawing thread may use, not the machine's count: one
// processor allowed, one band.
TEST_F(Device, BandCountFollowsTheProcessorsTheThreadMayUse) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    // The first processor this thread may run on. It needn't be number 0, and pinning to one that
    // isn't allowed would fail.
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // 0 asks for the automatic count. It has to be set again after each change of the allowed
    // processors, so that the count follows them.
    platform::set_d3d9_worker_threads(0);
    // Only stored here and checked once the old mask is back. A failed assertion at this point
    // would leave the thread on a single processor for the rest of the run.
    const int pinned = platform::raster::worker_threads();
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
    platform::set_d3d9_worker_threads(0);
    EXPECT_EQ(pinned, 1);
    // The count is limited to 8, however many processors are allowed.
    EXPECT_EQ(platform::raster::worker_threads(), std::min(CPU_COUNT(&allowed), 8));
}

TEST_F(Device, GoldenScenes) {
    dev->Release();
    d3d->Release();
    open(64, 48);
    // Opaque and half transparent texels in turn, so that blending shows within each picture.
    std::vector<DWORD> checker(8 * 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            checker[y * 8 + x] = ((x + y) % 2) ? 0xFFE0C040 : 0x8020A0E0;
    }
    IDirect3DTexture9* t = texture(8, 8, checker);
    // A plain function pointer, so the scenes can't capture anything. They get the fixture and the
    // texture as arguments.
    struct Scene {
        const char* name;
        void (*draw)(Device&, IDirect3DTexture9*);
    };
    const Scene scenes[] = {
        {"d3d9_blits",
         [](Device& d, IDirect3DTexture9* tex) {
             d.dev->SetTexture(0, tex);
             d.draw(quad(2, 2, 8, 8, 0xFFFFFFFF));
             d.draw(quad(12, 2, 16, 16, 0xFFFFFFFF));              // point, doubled
             d.draw(quad(30, 2, 8, 8, 0xFF80FF80));                // colour-modulated
             d.draw(quad(40, 2, 20, 10, 0x80FFFFFF, 0, 0, 2, 1));  // wrapped twice, half transparent
             // plain_states doesn't set the filter, so the scene puts it back to point itself. The
             // next scene would otherwise start with linear filtering.
             d.dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
             d.draw(quad(2, 20, 24, 24, 0xFFFFFFFF));
             d.dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
         }},
        {"d3d9_shapes",
         [](Device& d, IDirect3DTexture9*) {
             // Without a texture the vertex colours are drawn as they are: a triangle with a
             // gradient, two diagonal lines and a half transparent black quad over both. The order
             // of the three is part of the picture.
             d.dev->SetTexture(0, nullptr);
             auto v = [](float x, float y, DWORD c) { return TLVertex{x, y, 0, 1, c, 0, 0, 0, 0, 0}; };
             d.draw({v(32, 2, 0xFFFF0000), v(60, 40, 0xFF00FF00), v(4, 44, 0xFF0000FF)}, D3DPT_TRIANGLELIST);
             d.draw({v(0, 0, 0xFFFFFFFF), v(63, 47, 0xFFFFFFFF), v(63, 0, 0xFFFFFF00), v(0, 47, 0xFFFFFF00)},
                    D3DPT_LINELIST);
             d.draw(quad(20, 20, 24, 10, 0x80000000));
         }},
    };
    for (const Scene& s : scenes) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF304050, 1, 0);
        dev->BeginScene();
        plain_states();
        // These come after plain_states, which chooses clamping. The scenes need wrapping for the
        // quad that shows its texture twice.
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        dev->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        s.draw(*this, t);
        dev->EndScene();
        // The picture compared is the presented one, so the way from the target to the window is
        // tested along with the drawing.
        ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        std::vector<std::uint32_t> frame;
        int w = 0, h = 0;
        ASSERT_TRUE(platform::last_presented_frame(kWindow, frame, w, h));
        const std::string golden =
            std::string(VARNWICK_SOURCE_DIR) + "/tests/platform/golden/" + s.name + ".png";
        // With the variable set to 1 the present picture is written as the new golden one and then
        // read back below. Such a run passes whatever was drawn, so the written files have to be
        // looked at before they are kept.
        if (const char* update = std::getenv("VARNWICK_UPDATE_GOLDEN"); update && *update == '1') {
            std::string error;
            ASSERT_TRUE(platform::headless::write_png(golden, {frame.data(), w, h, w * 4}, &error)) << error;
        }
        // Its size is checked before the pixels are compared, because the loop below indexes both
        // pictures with the same i.
        std::vector<std::uint32_t> expected;
        int ew = 0, eh = 0;
        ASSERT_TRUE(read_png(golden, expected, ew, eh))
            << golden << " is missing (VARNWICK_UPDATE_GOLDEN=1 writes it)";
        ASSERT_EQ(ew, w);
        ASSERT_EQ(eh, h);
        // Counts the pixels that differ and reports one number instead of a message for each. The
        // comparison is exact in colour and leaves alpha out.
        int differing = 0;
        for (std::size_t i = 0; i < frame.size(); ++i)
            differing += (frame[i] & 0xFFFFFF) != (expected[i] & 0xFFFFFF);
        EXPECT_EQ(differing, 0) << s.name;
    }
    dev->SetTexture(0, nullptr);
    t->Release();
}

}  // namespace
