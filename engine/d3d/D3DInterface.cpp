/*
 * Turns blits, fills, lines and triangle lists into Direct3D 9 calls on one device, and gives
 * memory images the textures those calls need. A draw first passes PreDraw, which sends the state
 * held by the Graphics and, when no scene has been marked as entered, enters one and sets the base
 * states. Draws with an image then go through PrepareTexture, which builds or refreshes its
 * texture record, before blend mode and filter are chosen and the record draws itself. The
 * clipped, mirrored, stretched and rotated blits only build a matrix and share BltTransformed.
 * mInScene, mSceneDepth and mLinearFilter mirror what the device was last told, so they have to
 * change together with it. InitFromWindow has to succeed before anything is drawn.
 */
#include "engine/d3d/D3DInterface.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/device/d3d.h"
#include "base/foundation/exception.h"
#include "engine/d3d/TextureData.h"
#include "engine/d3d/internal.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Matrix3.h"
#include "engine/graphics/MemoryImage.h"
#include "platform/window.h"

namespace Lark {

using detail::BindTexture;
using detail::SetFVF;
using detail::SetRS;
using detail::SetSS;
using detail::SetTSS;

namespace {

// The description of adapters made for performance analysis, which run on the reference device.
constexpr const char* kPerfHudAdapter = "PerfHUD";

// Copies the sixteen floats in memory order without transposing, so the engine matrix must already
// be laid out as Direct3D expects. The assertion checks only the size of the Direct3D side.
D3DMATRIX ToD3D(const ostra::math::Matrix4& m) {
    D3DMATRIX out;
    static_assert(sizeof(out.m) == 16 * sizeof(float));
    std::memcpy(out.m, &m, sizeof(out.m));
    return out;
}

// v & (v - 1) clears the lowest set bit, so only a power of two becomes zero: 64 & 63 is 0, while
// 96 & 95 is 64. Zero and negative sizes are turned away by the first test.
bool IsPowerOfTwo(int v) {
    return v > 0 && (v & (v - 1)) == 0;
}

}  // namespace

// The result is in whole milliseconds, rounded down: 60 Hz gives 16 and 75 Hz gives 13.
int FrameTimeFromRefreshRate(int refreshRate) {
    // A display that reports no rate (or a nonsensical one) keeps the default frame time instead
    // of dividing by zero.
    return refreshRate > 0 ? 1000 / refreshRate : 16;
}

// ---- set-up --------------------------------------------------------------------------------------

D3DInterface::D3DInterface(D3DApplication* app)
    : mApp(app != nullptr ? app : &DefaultD3DApplication()),
      mDevice(std::make_unique<ostra::g::d3d::Device>()),
      mSceneBatch(std::make_unique<ostra::g::d3d::BatchRenderer<_D3DTLVERTEX>>()) {
    // The callback holds a bare this pointer. That works because the device belongs to this object
    // and is reset in the destructor.
    mDevice->set_free_callback([this] { OnFreeVideoMemory(); });
    try {
        ostra::g::d3d::init();
        mDirect3D = ostra::g::d3d::direct3d();
    } catch (const std::exception&) {
        mDirect3D = nullptr;  // InitDevice answers false
    }
}

D3DInterface::~D3DInterface() {
    // The capture target leaves the interface's lists and releases its textures while the
    // device is still there.
    mCaptureTarget.reset();
    // An exception must not leave a destructor, since that would end the program, so failures of
    // the device layer stop here.
    try {
        if (mSceneDepth > 0 && --mSceneDepth == 0) {
            mSceneBatch->End();
            if (mDevice->in_scene())
                mDevice->end_scene();
        }
        // The batch renderer was handed the raw device pointer in EnterScene, so it goes before
        // the device is freed.
        mSceneBatch.reset();
        mDevice->free();
    } catch (const std::exception&) {
        // The device layer has reported it; the interface goes anyway.
    }
    // The global pointer is cleared only while it still names this object; an interface registered
    // since then stays in place.
    if (GetAppD3DInterface() == this)
        SetAppD3DInterface(nullptr);
    // These are let go while the device object still exists. The Direct3D layer is shut down last,
    // as the counterpart of init in the constructor.
    mScreenImage.reset();
    mCursorDrawer.reset();
    mDevice.reset();
    ostra::g::d3d::exit();
}

// Two sizes are kept apart here: the logical size comes from the application and becomes the
// viewport PreDraw gives a Graphics, while the client size is what InitDevice requests for the
// device. GetClientRect puts left and top at 0, so right and bottom are the width and height.
bool D3DInterface::InitFromWindow(HWND window, bool windowed) {
    ClearLastDXErrorText();
    mWindow = window;
    mLogicalWidth = mApp->GetWidth();
    mLogicalHeight = mApp->GetHeight();
    RECT client{};
    GetClientRect(window, &client);
    mClientWidth = client.right;
    mClientHeight = client.bottom;
    mWindowed = windowed;
    return InitDevice();
}

// Answers false at the first step that fails. The order matters: the caps, the viewport and the
// screen image all need the device that mDevice->create makes.
bool D3DInterface::InitDevice() {
    if (mDirect3D == nullptr)
        return false;
    int adapter = 0;
    bool perfHud = false;
    const UINT adapters = mDirect3D->GetAdapterCount();
    for (UINT i = 0; i < adapters; ++i) {
        D3DADAPTER_IDENTIFIER9 id{};
        if (SUCCEEDED(mDirect3D->GetAdapterIdentifier(i, 0, &id))) {
            // Forces a terminator so that strstr cannot run past the fixed-size buffer.
            id.Description[sizeof(id.Description) - 1] = '\0';
            if (std::strstr(id.Description, kPerfHudAdapter) != nullptr) {
                // The first matching adapter wins; without a match adapter 0 is used with the
                // normal device kind.
                adapter = int(i);
                perfHud = true;
                break;
            }
        }
    }
    try {
        ostra::g::d3d::DeviceModeRequest request;
        request.window = mWindow;
        request.width = mClientWidth;
        request.height = mClientHeight;
        request.pixel_format_class = 3;
        request.refresh_choice = 0;
        request.full_screen = !mWindowed;
        request.device_type = perfHud ? 4 : 0;
        request.back_buffer_count = 2;
        request.lockable_back_buffer = false;
        request.multisampling = 0;
        request.depth_class = 0;
        request.stencil_class = 0;
        ostra::g::d3d::DeviceMode mode;
        mode.create(request);
        mode.multithreaded = true;
        mode.adapter = adapter;
        if (perfHud)
            mode.kind = ostra::g::d3d::DeviceKind::ref;
        mDevice->create(mode);
    } catch (const ostra::Exception&) {
        return false;
    }

    D3DDISPLAYMODE display{};
    // CheckDXError answers true on failure. A format of 0 is D3DFMT_UNKNOWN, so a call that
    // succeeds without a usable mode counts as a failure too.
    if (CheckDXError(mDirect3D->GetAdapterDisplayMode(0, &display), "", mApp) || display.Format == 0)
        return false;
    // Direct3D may report a rate of 0 for the adapter default; the frame time then falls back to
    // 16.
    mRefreshRate = int(display.RefreshRate);
    mFrameTime = FrameTimeFromRefreshRate(mRefreshRate);

    D3DCAPS9 caps;
    std::memset(&caps, 0, sizeof(caps));
    if (CheckDXError(mDevice->device()->GetDeviceCaps(&caps), "", mApp))
        return false;
    // The limits are shared and assigned through a returned reference, so this replaces them for
    // later readers elsewhere as well.
    GetTextureLimits() = LimitsFromCaps(caps.TextureCaps, caps.MaxTextureWidth, caps.MaxTextureHeight,
                                        caps.MaxTextureAspectRatio);

    SetViewportToWindow();
    mDevice->clear(0, nullptr, D3DCLEAR_TARGET, 0, 0, 1.0f);

    CreateScreenImage();
    return true;
}

// Reads the client area afresh instead of using mClientWidth and mClientHeight, so the viewport
// follows the window's size at the time of the call. It covers the whole area with the full depth
// range of 0 to 1.
void D3DInterface::SetViewportToWindow() {
    RECT client{};
    GetClientRect(mWindow, &client);
    mViewport = {0, 0, DWORD(client.right - client.left), DWORD(client.bottom - client.top), 0.0f, 1.0f};
    mDevice->set_viewport(mViewport);
}

// Gives up one level of scene nesting and, if that was the last, ends the batch before the scene,
// because the batch works inside it.
void D3DInterface::ReleaseDevice() {
    if (mSceneDepth > 0 && --mSceneDepth == 0) {
        mSceneBatch->End();
        if (mDevice->in_scene())
            mDevice->end_scene();
    }
    // With the flag cleared, the next PreDraw that gets through enters a scene and sends the base
    // states again, which a newly created device would not have.
    mInScene = false;
    mDevice->free();
}

// ---- textures ------------------------------------------------------------------------------------

bool D3DInterface::PrepareTexture(MemoryImage* image) {
    // Answers true when image->mTextureData is ready to draw with. Callers rely on this and use
    // the record without testing it for null.
    if (image == nullptr || mDevice->device() == nullptr)
        return false;
    // An image that is itself a render target already owns a texture, so nothing is uploaded: the
    // record just wraps that texture as a single piece covering the whole image, hence one column,
    // one row and a maximum u and v of 1. Once made, the record is reused without comparing size
    // or change count, and the image is not entered in mTexturedImages.
    if (IDirect3DTexture9* target = static_cast<IDirect3DTexture9*>(image->GetRenderTarget())) {
        if (image->mTextureData != nullptr)
            return true;
        auto* data = new TextureData;
        data->mImageWidth = data->mPieceWidth = image->GetWidth();
        data->mImageHeight = data->mPieceHeight = image->GetHeight();
        data->mFormat = kTextureA8R8G8B8;
        data->mColumns = data->mRows = 1;
        data->mMaxU = data->mMaxV = 1.0f;
        // The record keeps its own reference to the texture, beside the one the image holds.
        target->AddRef();
        data->mPieces.push_back({target, image->GetWidth(), image->GetHeight()});
        data->mChangeCount = image->mBitsChangedCount;
        image->mTextureData = data;
        return true;
    }
    // A first use creates an empty record and enters the image in the set. The lock covers only
    // the set, not the record or the upload.
    auto* data = static_cast<TextureData*>(image->mTextureData);
    if (data == nullptr) {
        data = new TextureData;
        image->mTextureData = data;
        AutoCrit lock(mLock);
        mTexturedImages.insert(image);
    }
    const bool purge = image->mPurgeAfterUpload;
    // The textures are rebuilt when there are none yet or when the size, the flags or the pixels
    // differ from what the record holds. For example, a record made at change count 3 is out of
    // date once the image counts 4. Code that alters pixels without raising mBitsChangedCount
    // would go on drawing the old texture.
    if (data->mFormat == kTextureNone || data->mImageWidth != image->GetWidth() ||
        data->mImageHeight != image->GetHeight() || data->mChangeCount != image->mBitsChangedCount ||
        data->mImageFlags != int(image->mD3DFlags)) {
        data->create_direct3d_textures(image, *mDevice, mApp);
    }
    // The bits are dropped only after the upload above, which takes its pixels from them.
    if (purge)
        image->PurgeBits();
    // The format is still kTextureNone when no texture could be made; the callers then skip the
    // draw.
    return data->mFormat != kTextureNone;
}

// May be called repeatedly, or for an image that never had a texture: the pointer is nulled after
// the delete, and erasing an absent entry does nothing. It has to run before the image is
// destroyed, because the set would otherwise keep a dangling pointer.
void D3DInterface::RemoveTexture(MemoryImage* image) {
    if (image == nullptr)
        return;
    if (image->mTextureData != nullptr) {
        delete image->mTextureData;
        image->mTextureData = nullptr;
    }
    AutoCrit lock(mLock);
    mTexturedImages.erase(image);
}

// The image is registered by bare pointer, so it must be taken out with RemoveRenderTarget before
// it is destroyed.
void D3DInterface::AddRenderTarget(RTImage* image) {
    AutoCrit lock(mLock);
    mRenderTargets.insert(image);
}

void D3DInterface::RemoveRenderTarget(RTImage* image) {
    AutoCrit lock(mLock);
    mRenderTargets.erase(image);
}

// ---- draw state ----------------------------------------------------------------------------------

bool D3DInterface::SetupDrawState(Graphics* g) {
    // Sends the state that can differ from one Graphics to the next. False means that nothing
    // should be drawn, either because the window is minimised or there is no device, or because
    // the second texture cannot be used.
    if (mApp->IsMinimized() || mDevice->device() == nullptr)
        return false;
    ostra::g::d3d::Device& d = *mDevice;
    SetRS(d, D3DRS_CLIPPING, 1);
    if (g != nullptr && g->GetFogEnabled()) {
        SetRS(d, D3DRS_FOGENABLE, 1);
        SetRS(d, D3DRS_FOGVERTEXMODE, D3DFOG_EXP);
        SetRS(d, D3DRS_FOGTABLEMODE, D3DFOG_EXP);
        SetRS(d, D3DRS_FOGCOLOR, g->GetFogColor().ToUInt());
        const float density = g->GetFogDensity();
        // Render states are passed as DWORDs, so the float's bit pattern is copied, not its value:
        // a density of 1.0 must arrive as 0x3F800000, whereas a cast would send 1.
        DWORD bits;
        std::memcpy(&bits, &density, sizeof(bits));
        SetRS(d, D3DRS_FOGDENSITY, bits);
        SetRS(d, D3DRS_RANGEFOGENABLE, 1);
    } else {
        SetRS(d, D3DRS_FOGENABLE, 0);
    }
    Image* second = g != nullptr ? g->GetSecondTexture() : nullptr;
    if (second != nullptr) {
        auto* memory = dynamic_cast<MemoryImage*>(second);
        if (memory == nullptr || !PrepareTexture(memory))
            return false;
        // Only the first piece is bound, so a second texture has to fit in one piece to appear
        // whole.
        BindTexture(d, 1, static_cast<TextureData*>(memory->mTextureData)->mPieces.front().mTexture);
        SetTSS(d, 1, D3DTSS_TEXCOORDINDEX, 1);
        SetTSS(d, 1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        SetTSS(d, 1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        // Colour passes through from stage 0 unchanged, while alpha is multiplied by the second
        // texture's alpha. The second texture therefore works as a mask: 0.5 from stage 0 and 0.5
        // from the mask give 0.25.
        SetTSS(d, 1, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        SetTSS(d, 1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
        SetTSS(d, 1, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
        SetTSS(d, 1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    } else {
        // Stage 1 is switched off explicitly, or the mask of an earlier draw would still apply to
        // this one.
        SetTSS(d, 1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        SetTSS(d, 1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        BindTexture(d, 1, nullptr);
    }
    // Without a Graphics there is no clip and no state to read, so plain alpha blending is used,
    // with clamped textures, no culling and the scissor test off.
    if (g == nullptr) {
        SetRS(d, D3DRS_CULLMODE, D3DCULL_NONE);
        SetTSS(d, 0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        SetTSS(d, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        SetRS(d, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        SetRS(d, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        SetRS(d, D3DRS_ALPHATESTENABLE, 0);
        for (DWORD s = 0; s < 2; ++s) {
            SetSS(d, s, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
            SetSS(d, s, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        }
        SetRS(d, D3DRS_SCISSORTESTENABLE, 0);
        return true;
    }
    SetTSS(d, 0, D3DTSS_COLOROP, DWORD(g->GetColorOp()));
    SetTSS(d, 0, D3DTSS_ALPHAOP, DWORD(g->GetAlphaOp()));
    SetRS(d, D3DRS_SRCBLEND, DWORD(g->GetSrcBlend()));
    SetRS(d, D3DRS_DESTBLEND, DWORD(g->GetDestBlend()));
    SetRS(d, D3DRS_SCISSORTESTENABLE, 1);
    const Rect& clip = g->GetClipRect();
    // A RECT holds edges, not sizes, with right and bottom exclusive: a clip at 10, 20 of 100 by
    // 50 becomes 10, 20, 110, 70.
    d.set_scissor_rect(RECT{clip.mX, clip.mY, clip.mX + clip.mWidth, clip.mY + clip.mHeight});
    SetRS(d, D3DRS_CULLMODE, g->GetTwoSided() ? D3DCULL_NONE : D3DCULL_CCW);
    SetSS(d, 0, D3DSAMP_ADDRESSU, g->GetWrapU0() ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
    SetSS(d, 0, D3DSAMP_ADDRESSV, g->GetWrapV0() ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
    SetSS(d, 1, D3DSAMP_ADDRESSU, g->GetWrapU1() ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
    SetSS(d, 1, D3DSAMP_ADDRESSV, g->GetWrapV1() ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
    if (g->GetAlphaTestEnabled()) {
        SetRS(d, D3DRS_ALPHATESTENABLE, 1);
        SetRS(d, D3DRS_ALPHAREF, DWORD(g->GetAlphaRef()));
        SetRS(d, D3DRS_ALPHAFUNC, DWORD(g->GetAlphaFunc()));
    } else {
        SetRS(d, D3DRS_ALPHATESTENABLE, 0);
    }
    return true;
}

// Must come first in every draw. The Graphics state is sent on each call because it may have
// changed; the states below are sent only when mInScene is not set.
bool D3DInterface::PreDraw(Graphics* g) {
    if (!SetupDrawState(g))
        return false;
    if (mInScene)
        return true;
    EnterScene();
    ostra::g::d3d::Device& d = *mDevice;
    SetRS(d, D3DRS_ALPHABLENDENABLE, 1);
    SetRS(d, D3DRS_LIGHTING, 0);
    SetSS(d, 0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    SetSS(d, 0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    SetSS(d, 0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    SetTSS(d, 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    SetTSS(d, 0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    SetTSS(d, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    SetTSS(d, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    SetTSS(d, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    SetSS(d, 0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    SetSS(d, 0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    SetRS(d, D3DRS_DITHERENABLE, 1);
    SetRS(d, D3DRS_SPECULARENABLE, 0);
    SetRS(d, D3DRS_ZWRITEENABLE, 0);
    SetRS(d, D3DRS_ZENABLE, 0);
    SetRS(d, D3DRS_FILLMODE, D3DFILL_SOLID);
    SetRS(d, D3DRS_ALPHATESTENABLE, 1);
    SetRS(d, D3DRS_ALPHAREF, 0);
    // With a reference of 0 this drops fully transparent pixels: alpha 0 fails the test and alpha
    // 1 passes. SetupDrawState may replace it on later draws.
    SetRS(d, D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    if (g != nullptr)
        g->SetViewport(0, 0, float(mLogicalWidth), float(mLogicalHeight));
    mInScene = true;
    // Has to agree with the point filters set above, since SetLinearFilter sends nothing when the
    // flag already matches.
    mLinearFilter = false;
    return true;
}

// Scenes nest by count: only the outermost call begins the device scene and the batch, and each
// call needs its own LeaveScene.
void D3DInterface::EnterScene() {
    if (mSceneDepth == 0) {
        mDevice->begin_scene();
        mSceneBatch->Begin(mDevice.get(), 2);
    }
    ++mSceneDepth;
}

// A call without a matching EnterScene is ignored, so the count cannot go negative. mInScene is
// not touched here; code that closes the scene PreDraw entered must clear that flag too, or
// PreDraw will not enter another.
void D3DInterface::LeaveScene() {
    if (mSceneDepth <= 0)
        return;
    if (--mSceneDepth == 0) {
        mSceneBatch->End();
        if (mDevice->in_scene())
            mDevice->end_scene();
    }
}

void D3DInterface::SetBlendMode(int drawMode, const Color&, Image* image, Graphics* g) {
    ostra::g::d3d::Device& d = *mDevice;
    switch (drawMode) {
        case 0:
            SetRS(d, D3DRS_SRCBLEND, g != nullptr ? DWORD(g->GetSrcBlend()) : D3DBLEND_SRCALPHA);
            SetRS(d, D3DRS_DESTBLEND, g != nullptr ? DWORD(g->GetDestBlend()) : D3DBLEND_INVSRCALPHA);
            break;
        case 1:
            SetRS(d, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            SetRS(d, D3DRS_DESTBLEND, D3DBLEND_ONE);
            break;
        case 2:
            SetRS(d, D3DRS_SRCBLEND, D3DBLEND_ZERO);
            SetRS(d, D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
            break;
        default:
            break;
    }
    if (image == nullptr)
        return;
    // Wrapping is allowed only if both sides of the image are powers of two: 64 by 64 may wrap,
    // 100 by 64 is clamped whatever the Graphics asks. Stage 1 is judged by the size of this same
    // image, not by that of the second texture.
    const bool pow2 = IsPowerOfTwo(image->GetWidth()) && IsPowerOfTwo(image->GetHeight());
    auto mode = [&](bool wrap) {
        return pow2 && g != nullptr && wrap ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
    };
    SetSS(d, 0, D3DSAMP_ADDRESSU, mode(g != nullptr && g->GetWrapU0()));
    SetSS(d, 0, D3DSAMP_ADDRESSV, mode(g != nullptr && g->GetWrapV0()));
    SetSS(d, 1, D3DSAMP_ADDRESSU, mode(g != nullptr && g->GetWrapU1()));
    SetSS(d, 1, D3DSAMP_ADDRESSV, mode(g != nullptr && g->GetWrapV1()));
}

// Sends the filter only when it changes, and only for stage 0. Code that sets these sampler states
// directly must keep mLinearFilter in step.
void D3DInterface::SetLinearFilter(bool on) {
    if (on == mLinearFilter)
        return;
    const DWORD filter = on ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    SetSS(*mDevice, 0, D3DSAMP_MINFILTER, filter);
    SetSS(*mDevice, 0, D3DSAMP_MAGFILTER, filter);
    SetSS(*mDevice, 0, D3DSAMP_MIPFILTER, filter);
    mLinearFilter = on;
}

// ---- triangles -----------------------------------------------------------------------------------

template <class V>
void D3DInterface::DrawTrianglesOf(const TriVertex* triangles, int count, const Color& color, int drawMode,
                                   MemoryImage* image, Graphics* g, float x, float y, bool linearFilter,
                                   const TexMapping& stage0, const TexMapping& stage1) {
    // PreDraw runs before PrepareTexture, so a scene may have been entered even when the image
    // turns out to be unusable.
    if (!PreDraw(g) || image == nullptr || !PrepareTexture(image))
        return;
    SetBlendMode(drawMode, color, image, g);
    SetLinearFilter(linearFilter);
    constexpr bool untransformed = std::is_same_v<V, _D3DVERTEX>;
    const bool second = g != nullptr && g->GetSecondTexture() != nullptr;
    // Only untransformed vertices pass through the device's matrices; _D3DTLVERTEX positions are
    // already in screen space. COUNT3 makes the texture matrices yield three coordinates for each
    // stage.
    if (untransformed && g != nullptr) {
        mDevice->set_transform(D3DTS_WORLD, ToD3D(g->GetWorldMatrix()));
        mDevice->set_transform(D3DTS_PROJECTION, ToD3D(g->GetProjectionMatrix()));
        mDevice->set_transform(D3DTS_VIEW, ToD3D(g->GetViewMatrix()));
        SetTSS(*mDevice, 0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
        mDevice->set_transform(D3DTS_TEXTURE0, ToD3D(g->GetTexture0Matrix()));
        if (second) {
            mDevice->set_transform(D3DTS_TEXTURE0 + 1, ToD3D(g->GetTexture1Matrix()));
            SetTSS(*mDevice, 1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
        }
    }
    auto* data = static_cast<TextureData*>(image->mTextureData);
    data->mRenderTarget = image->IsRenderTarget();
    data->DrawTrianglesOf<V>(*mDevice, *mApp, triangles, count, color.ToUInt(), x, y, stage0, stage1);
    // Switched off again so that the texture matrices of this call do not bend the coordinates of
    // later draws.
    if (untransformed) {
        SetTSS(*mDevice, 0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        SetTSS(*mDevice, 1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    }
}

// Takes vertices in model space, which the world, view and projection matrices of g move to the
// screen. With a null g the matrices already on the device stay in force.
void D3DInterface::DrawTriangles(const TriVertex* triangles, int count, const Color& color, int drawMode,
                                 MemoryImage* image, Graphics* g, float x, float y, bool linearFilter,
                                 const TexMapping& stage0, const TexMapping& stage1) {
    DrawTrianglesOf<_D3DVERTEX>(triangles, count, color, drawMode, image, g, x, y, linearFilter, stage0,
                                stage1);
}

// Takes vertices already in screen coordinates, so the matrices of g are not loaded.
void D3DInterface::DrawTrianglesTL(const TriVertex* triangles, int count, const Color& color, int drawMode,
                                   MemoryImage* image, Graphics* g, float x, float y, bool linearFilter,
                                   const TexMapping& stage0, const TexMapping& stage1) {
    DrawTrianglesOf<_D3DTLVERTEX>(triangles, count, color, drawMode, image, g, x, y, linearFilter, stage0,
                                  stage1);
}

// ---- quads, lines and polygons -------------------------------------------------------------------

void D3DInterface::Blt(MemoryImage* image, float x, float y, const Rect& srcRect, const Color& color,
                       int drawMode, Graphics* g, bool linearFilter) {
    // A null image is caught by PrepareTexture, which the && reaches only after PreDraw has
    // succeeded.
    if (mDevice->device() == nullptr || !PreDraw(g) || !PrepareTexture(image))
        return;
    SetBlendMode(drawMode, color, image, g);
    auto* data = static_cast<TextureData*>(image->mTextureData);
    data->mRenderTarget = image->IsRenderTarget();
    SetLinearFilter(linearFilter);
    data->Blt(*mDevice, x, y, srcRect, color.ToUInt());
}

void D3DInterface::BltTransformed(MemoryImage* image, const Rect* clipRect, const Color& color, int drawMode,
                                  const Rect& srcRect, const Matrix3& matrix, bool linearFilter, Graphics* g,
                                  float x, float y, bool centred) {
    // The common end of the matrix blits. clipRect may be null, as it is from BltMirror, and x and
    // y are an offset beside the matrix, which the callers here leave at 0 because their matrix
    // already holds the position.
    if (mDevice->device() == nullptr || !PreDraw(g) || !PrepareTexture(image))
        return;
    SetBlendMode(drawMode, color, image, g);
    // Overrides any wrapping SetBlendMode has just allowed, so that linear filtering at an edge
    // does not pull in pixels from the opposite side. It has to stay after that call.
    SetSS(*mDevice, 0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    SetSS(*mDevice, 0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    auto* data = static_cast<TextureData*>(image->mTextureData);
    data->mRenderTarget = image->IsRenderTarget();
    SetLinearFilter(linearFilter);
    data->BltTransformed(*mDevice, matrix, srcRect, color.ToUInt(), clipRect, x, y, centred);
}

void D3DInterface::BltF(MemoryImage* image, float x, float y, const Rect& srcRect, const Rect& clipRect,
                        const Color& color, int drawMode, Graphics* g) {
    // Goes through a matrix because the record's plain Blt takes no clip rectangle. The filter is
    // linear since x and y may be fractional.
    Matrix3 m;
    m.LoadIdentity();
    m.Translate(x, y);
    BltTransformed(image, &clipRect, color, drawMode, srcRect, m, true, g, 0, 0, false);
}

void D3DInterface::BltMirror(MemoryImage* image, float x, float y, const Rect& srcRect, const Color& color,
                             int drawMode, Graphics* g, bool linearFilter) {
    // Moving left by the width before the flip keeps the mirrored image in the same place. With
    // width 32 and x 100, source column 0 goes to -32, then 32, then 132, while the right edge at
    // 32 goes to 0 and ends at 100.
    Matrix3 m;
    m.LoadIdentity();
    m.Translate(-float(srcRect.mWidth), 0);
    m.Scale(-1, 1);
    m.Translate(x, y);
    BltTransformed(image, nullptr, color, drawMode, srcRect, m, linearFilter, g, 0, 0, false);
}

void D3DInterface::StretchBlt(MemoryImage* image, const Rect& destRect, const Rect& srcRect,
                              const Rect& clipRect, const Color& color, int drawMode, bool fastStretch,
                              Graphics* g, bool mirror) {
    // Also keeps the divisions below from dividing by zero.
    if (srcRect.mWidth <= 0 || srcRect.mHeight <= 0)
        return;
    Matrix3 m;
    m.LoadIdentity();
    if (mirror)
        m.Translate(-float(srcRect.mWidth), 0);
    // A source 32 wide drawn into 64 at x 10 has a scale of 2. Mirrored, the left edge goes from 0
    // to -32, then to 64 with the scale of -2, and lands at 74, while the right edge lands at 10,
    // so the destination rectangle is filled exactly.
    const float sx = float(destRect.mWidth) / float(srcRect.mWidth) * (mirror ? -1.0f : 1.0f);
    const float sy = float(destRect.mHeight) / float(srcRect.mHeight);
    m.Scale(sx, sy);
    m.Translate(float(destRect.mX), float(destRect.mY));
    BltTransformed(image, &clipRect, color, drawMode, srcRect, m, !fastStretch, g, 0, 0, false);
}

void D3DInterface::BltRotated(MemoryImage* image, float x, float y, const Rect& srcRect, const Rect& clipRect,
                              const Color& color, int drawMode, double angle, float centerX, float centerY,
                              Graphics* g) {
    // Moves the pivot to the origin, turns, then moves it back along with the position. With a
    // centre of 32, 32 at x 100 and y 50, the pivot lands at 132, 82 whatever the angle.
    Matrix3 m;
    m.LoadIdentity();
    m.Translate(-centerX, -centerY);
    m.Rotate(float(angle));
    m.Translate(centerX + x, centerY + y);
    BltTransformed(image, &clipRect, color, drawMode, srcRect, m, true, g, 0, 0, false);
}

void D3DInterface::DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode,
                            Graphics* g) {
    if (!PreDraw(g))
        return;
    SetBlendMode(drawMode, color, nullptr, g);
    const std::uint32_t c = color.ToUInt();
    const _D3DTLVERTEX v[2] = {{float(x1), float(y1), 0, 1, c, 0, 0, 0, 0, 0},
                               {float(x2), float(y2), 0, 1, c, 0, 0, 0, 0, 0}};
    // Unbinding the texture keeps the image of an earlier draw from colouring the line.
    BindTexture(*mDevice, 0, nullptr);
    SetFVF(*mDevice, kTLVertexFormat);
    mDevice->draw_primitive_up(D3DPT_LINESTRIP, 1, v, sizeof(_D3DTLVERTEX));
}

void D3DInterface::FillRect(const Rect& rect, const Color& color, int drawMode, Graphics* g) {
    if (!PreDraw(g))
        return;
    SetBlendMode(drawMode, color, nullptr, g);
    const std::uint32_t c = color.ToUInt();
    // Direct3D 9 puts pixel centres at whole coordinates, so the edges are moved back by half a
    // pixel to lie between pixels: a rectangle at 10 with width 4 spans 9.5 to 13.5 and covers
    // pixels 10 to 13. The corners are listed in zigzag order, as a strip of two triangles needs.
    const float x0 = float(rect.mX) - 0.5f, y0 = float(rect.mY) - 0.5f;
    const float x1 = x0 + float(rect.mWidth), y1 = y0 + float(rect.mHeight);
    const _D3DTLVERTEX v[4] = {{x0, y0, 0, 1, c, 0, 0, 0, 0, 0},
                               {x1, y0, 0, 1, c, 0, 0, 0, 0, 0},
                               {x0, y1, 0, 1, c, 0, 0, 0, 0, 0},
                               {x1, y1, 0, 1, c, 0, 0, 0, 0, 0}};
    BindTexture(*mDevice, 0, nullptr);
    SetFVF(*mDevice, kTLVertexFormat);
    mDevice->draw_primitive_up(D3DPT_TRIANGLESTRIP, 2, v, sizeof(_D3DTLVERTEX));
}

void D3DInterface::FillPoly(const Point* points, int count, const Rect* clipRect, const Color& color,
                            int drawMode, int offsetX, int offsetY, Graphics* g) {
    // Fewer than three points enclose no area, and count - 2 below would not be a valid triangle
    // count. Tested before PreDraw, so such a call changes no device state.
    if (points == nullptr || count < 3)
        return;
    if (!PreDraw(g))
        return;
    SetBlendMode(drawMode, color, nullptr, g);
    BindTexture(*mDevice, 0, nullptr);
    const std::uint32_t c = color.ToUInt();
    VertexArray<_D3DTLVERTEX> poly;
    for (int i = 0; i < count; ++i)
        poly.Push({float(offsetX + points[i].mX), float(offsetY + points[i].mY), 0, 1, c, 0, 0, 0, 0, 0});
    if (clipRect != nullptr) {
        // The clipping helper does the drawing itself on this path, so the unclipped fan below
        // must not follow.
        ClipPolygonToRect(*clipRect, poly);
        return;
    }
    SetFVF(*mDevice, kTLVertexFormat);
    // A fan shares the first point among count - 2 triangles, so five points give three. This
    // fills convex outlines properly; a concave one may spill over its edge.
    mDevice->draw_primitive_up(D3DPT_TRIANGLEFAN, UINT(count - 2), poly.Data(), sizeof(_D3DTLVERTEX));
}

void D3DInterface::ClipPolygonToRect(const Rect& clipRect, const VertexArray<_D3DTLVERTEX>& polygon) {
    detail::DrawPolygonClippedToRect(*mDevice, clipRect, polygon);
}

}  // namespace Lark
