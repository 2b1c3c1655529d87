/*
 * Draws into a default-pool texture and reads it back through a second texture in system memory.
 * begin_draw binds and clears the render texture and sets the blend states, end_draw puts back
 * what was saved, and do_lock, do_unlock and GetBits bring the pixels to the processor. cleanup
 * drops the device objects but keeps the size, so the next begin_draw can make the texture again
 * after a device loss. The picture itself does not survive that.
 */
#include "engine/d3d/RTImage.h"

#include <cstring>

#include "base/foundation/profiler.h"
#include "engine/d3d/internal.h"

namespace Lark {

using detail::SetRS;

RTImage::RTImage() : RTImage(GetAppD3DInterface()) {}

RTImage::RTImage(D3DInterface* d3d) : D3DImage(d3d) {
    SetRenderTarget(true);
}

// The interface's two sets hold raw pointers that its free callback walks, so the image must leave
// both before it goes.
RTImage::~RTImage() {
    cleanup();
    if (mD3D != nullptr) {
        mD3D->RemoveTexture(this);
        mD3D->RemoveRenderTarget(this);
    }
}

// Without a device nothing changes, not even the size. The size is stored before the texture is
// made, so that begin_draw can retry with it when creation fails.
void RTImage::Create(int width, int height) {
    ostra::ProfileScope scope("RTImage:Create");
    if (!HasDevice())
        return;
    // A new texture replaces the old one, and the texture record that pointed at it goes.
    cleanup();
    mD3D->RemoveTexture(this);
    mWidth = width;
    mHeight = height;
    mRenderTexture = mD3D->GetDevice().create_direct3d_texture(UINT(width), UINT(height), D3DFMT_A8R8G8B8, 1,
                                                               D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
    mViewport = {0, 0, DWORD(width), DWORD(height), 0.0f, 1.0f};
    MemoryImage::Create(width, height);
    // The set is what leads the free callback to this image. The callback empties it, so each new
    // texture has to be registered again.
    if (mRenderTexture != nullptr)
        mD3D->AddRenderTarget(this);
    // The qualified call avoids the override below, which would read the new texture back from the
    // device.
    MemoryImage::GetBits();
}

bool RTImage::IsDrawable() {
    return mRenderTexture != nullptr;
}

void* RTImage::GetRenderTarget() {
    return mRenderTexture;
}

// The viewport is kept for later begin_draw calls as well, until Create sets it to the full area
// again.
void RTImage::SetViewport(DWORD x, DWORD y, DWORD width, DWORD height, float minZ, float maxZ) {
    if (!HasDevice() || mRenderTexture == nullptr)
        return;
    mViewport = {x, y, width, height, minZ, maxZ};
    mD3D->GetDevice().set_viewport(mViewport);
}

void RTImage::begin_draw() {
    ostra::ProfileScope scope("RTImage:begin_draw");
    if (!HasDevice())
        return;
    if (mRenderTexture == nullptr)
        Create(mWidth, mHeight);
    if (mRenderTexture == nullptr)
        return;
    if (!detail::BeginDrawingIntoTexture(*mD3D, mRenderTexture, mViewport, graphics(), mRenderSurface,
                                         mSaved))
        return;
    ostra::g::d3d::Device& device = mD3D->GetDevice();
    // Each begin_draw starts from transparent black, so drawing does not build up from one pass to
    // the next.
    device.clear(0, nullptr, D3DCLEAR_TARGET, 0, 0, 1.0f);
    mSavedSeparateAlpha = device.render_state(D3DRS_SEPARATEALPHABLENDENABLE);
    mSavedAlphaBlendOp = device.render_state(D3DRS_BLENDOPALPHA);
    mSavedBlendOp = device.render_state(D3DRS_BLENDOP);
    SetRS(device, D3DRS_SEPARATEALPHABLENDENABLE, 1);
    // Alpha gets its own operation: the larger of source and target is kept. Drawing alpha 64 over
    // 200 leaves 200, so a translucent draw cannot make an already opaque spot see-through. Colour
    // goes through mBlendOp.
    SetRS(device, D3DRS_BLENDOPALPHA, D3DBLENDOP_MAX);
    SetRS(device, D3DRS_BLENDOP, mBlendOp);
}

void RTImage::end_draw() {
    ostra::ProfileScope scope("RTImage:end_draw");
    // If the device freed its memory during the drawing, cleanup has already dropped this surface
    // and the saved target, and there is nothing to put back.
    if (!HasDevice() || !mRenderSurface)
        return;
    ostra::g::d3d::Device& device = mD3D->GetDevice();
    SetRS(device, D3DRS_SEPARATEALPHABLENDENABLE, mSavedSeparateAlpha);
    SetRS(device, D3DRS_BLENDOPALPHA, mSavedAlphaBlendOp);
    SetRS(device, D3DRS_BLENDOP, mSavedBlendOp);
    mD3D->LeaveScene();
    device.set_render_target(mSaved.mTarget.get(), nullptr);
    device.set_viewport(mSaved.mViewport);
    mRenderSurface.reset();
    mSaved.mTarget.reset();
    mSaved.mDepth.reset();
    BitsChanged();
}

void RTImage::ReleaseReadback() {
    if (mReadbackSurface != nullptr) {
        mReadbackSurface->Release();
        mReadbackSurface = nullptr;
    }
}

// A default-pool render target cannot be locked directly, so the whole picture is copied to system
// memory and the requested part is locked there. The lock is read-only whatever the mode, and
// nothing is copied back to the render texture.
void RTImage::do_lock(Lock* lock, const Rect& rect, int mode) {
    (void)mode;
    ostra::ProfileScope scope("RTImage:do_lock");
    if (!HasDevice() || mRenderTexture == nullptr || lock == nullptr)
        return;
    // The lock may cover less than was asked for: x -10, width 50 on an image 32 wide becomes x 0,
    // width 32. Callers have to go by lock->mRect.
    const Rect cut = rect.Intersection(Rect(0, 0, mWidth, mHeight));
    if (!cut.HasArea())
        return;
    D3DApplication* app = &mD3D->GetApplication();
    if (mReadbackTexture == nullptr) {
        // GetRenderTargetData needs a system-memory target of the same size and format. The
        // texture is kept for later locks until cleanup; only its surface is fetched each time.
        mReadbackTexture = mD3D->GetDevice().create_direct3d_texture(
            UINT(mWidth), UINT(mHeight), D3DFMT_A8R8G8B8, 1, 0, D3DPOOL_SYSTEMMEM);
        if (mReadbackTexture == nullptr)
            return;
    }
    IDirect3DSurface9* render = nullptr;
    ReleaseReadback();
    // Every step is checked: a failed read-back leaves the lock empty instead of handing out an
    // address that was never set.
    if (CheckDXError(mRenderTexture->GetSurfaceLevel(0, &render), "", app) || render == nullptr)
        return;
    if (CheckDXError(mReadbackTexture->GetSurfaceLevel(0, &mReadbackSurface), "", app) ||
        mReadbackSurface == nullptr) {
        render->Release();
        mReadbackSurface = nullptr;
        return;
    }
    HRESULT copied;
    {
        ostra::ProfileScope copy("RTImage:do_lock:CopyRects");
        copied = mD3D->GetD3DDevice()->GetRenderTargetData(render, mReadbackSurface);
    }
    // Released before the result is tested, so both paths give the reference back once.
    render->Release();
    if (CheckDXError(copied, "", app)) {
        ReleaseReadback();
        return;
    }
    D3DLOCKED_RECT locked{};
    const RECT r{cut.mX, cut.mY, cut.mX + cut.mWidth, cut.mY + cut.mHeight};
    HRESULT hr;
    {
        ostra::ProfileScope lockScope("RTImage:do_lock:LockRect");
        hr = mReadbackSurface->LockRect(&locked, &r, D3DLOCK_READONLY);
    }
    if (CheckDXError(hr, "", app) || locked.pBits == nullptr) {
        ReleaseReadback();
        return;
    }
    lock->mRect = cut;
    lock->mPitch = locked.Pitch;
    // Direct3D returns the address of the locked rectangle's top left corner, so mBits belongs to
    // the corner of mRect and not to pixel (0, 0).
    lock->mBits = locked.pBits;
}

// The surface reference is held from do_lock to here because the unlock needs it. After a failed
// lock it is null and nothing happens.
void RTImage::do_unlock(Lock*) {
    if (mReadbackSurface != nullptr) {
        mReadbackSurface->UnlockRect();
        ReleaseReadback();
    }
}

// Each call with a live texture copies the whole picture again, which makes the processor wait for
// the device. If the read-back fails, the memory pixels are returned as they were.
uint32_t* RTImage::GetBits() {
    ostra::ProfileScope scope("RTImage:GetBits");
    if (!HasDevice() || mRenderTexture == nullptr)
        return MemoryImage::GetBits();
    uint32_t* bits = MemoryImage::GetBits();
    if (bits == nullptr)
        return bits;
    Lock lock(this, Rect(0, 0, mWidth, mHeight), kLockRead);
    if (!lock.IsLocked() || lock.mRect.mWidth != mWidth || lock.mRect.mHeight != mHeight)
        return bits;
    // Copied row by row because the surface's pitch may be larger than width * 4.
    for (int y = 0; y < mHeight; ++y)
        std::memcpy(bits + std::size_t(y) * mWidth, lock.Row(y), std::size_t(mWidth) * 4);
    return bits;
}

// Also called by the free callback before a reset, and harmless when repeated since each pointer
// is cleared. A read-back surface that is still set means an open lock, which is ended before its
// texture is released.
void RTImage::cleanup() {
    ostra::ProfileScope scope("RTImage:cleanup");
    if (mReadbackSurface != nullptr) {
        CheckDXError(mReadbackSurface->UnlockRect(), "", mD3D != nullptr ? &mD3D->GetApplication() : nullptr);
        ReleaseReadback();
    }
    mRenderSurface.reset();
    mSaved.mTarget.reset();
    mSaved.mDepth.reset();
    if (mReadbackTexture != nullptr) {
        mReadbackTexture->Release();
        mReadbackTexture = nullptr;
    }
    if (mRenderTexture != nullptr) {
        mRenderTexture->Release();
        mRenderTexture = nullptr;
    }
}

// The interface's capture target is an RTImage, so it is made here rather than in the
// interface's own file.
RTImage* D3DInterface::GetCaptureTarget(int width, int height) {
    if (GetD3DDevice() == nullptr || width <= 0 || height <= 0)
        return nullptr;
    if (!mCaptureTarget)
        mCaptureTarget = std::make_shared<RTImage>(this);
    RTImage& target = *mCaptureTarget;
    // After a device loss the size still matches, so IsDrawable is what reveals that the texture
    // is gone.
    if (target.GetWidth() != width || target.GetHeight() != height || !target.IsDrawable())
        target.Create(width, height);
    return target.IsDrawable() ? &target : nullptr;
}

}  // namespace Lark
