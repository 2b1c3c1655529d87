/*
 * Gives the frame a render texture of the logical size when the window's client area has another
 * size, and stretches it to the back buffer at the end. begin_draw makes the texture on demand and
 * binds it; end_draw puts the saved target and viewport back, after which PresentToBackBuffer can
 * find the back buffer as the current target. While mScreenTexture is null these three leave the
 * target alone, so drawing lands in the back buffer directly.
 */
#include "engine/d3d/D3dScreenImage.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace Lark {

D3dScreenImage::D3dScreenImage(D3DInterface* d3d) : D3DForwardingImage<Image>(d3d) {
    mIsScreenImage = true;
}

D3dScreenImage::~D3dScreenImage() {
    mSaved.mTarget.reset();
    mSaved.mDepth.reset();
    ReleaseDeviceObjects();
}

// Reads mStretchToWindow, so the interface sets that before calling. A logical 800x600 in a
// 1920x1080 client gives the drawn rectangle {240, 0, 1680, 1080}.
void D3dScreenImage::Create(int width, int height) {
    mWidth = width;
    mHeight = height;
    mClientWidth = mD3D->GetClientWidth();
    mClientHeight = mD3D->GetClientHeight();
    mDrawnRect = ComputeDrawnRect(mClientWidth, mClientHeight, width, height, mStretchToWindow);
}

// On equal sizes, without a device or when creation fails, mScreenTexture stays null and the next
// begin_draw tries again.
void D3dScreenImage::EnsureTexture() {
    if (mWidth == mD3D->GetClientWidth() && mHeight == mD3D->GetClientHeight())
        return;
    if (mD3D->GetD3DDevice() == nullptr || mWidth <= 0 || mHeight <= 0)
        return;
    mScreenTexture = mD3D->GetDevice().create_direct3d_texture(UINT(mWidth), UINT(mHeight), D3DFMT_X8R8G8B8,
                                                               1, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
    mViewport = {0, 0, DWORD(mWidth), DWORD(mHeight), 0.0f, 1.0f};
}

void D3dScreenImage::begin_draw() {
    if (mScreenTexture == nullptr)
        EnsureTexture();
    if (mScreenTexture == nullptr)
        return;
    detail::BeginDrawingIntoTexture(*mD3D, mScreenTexture, mViewport, graphics(), mScreenSurface, mSaved);
}

void D3dScreenImage::end_draw() {
    if (mScreenTexture == nullptr || !mScreenSurface)
        return;
    ostra::g::d3d::Device& device = mD3D->GetDevice();
    device.set_render_target(mSaved.mTarget.get(), mSaved.mDepth.get());
    device.set_viewport(mSaved.mViewport);
    mSaved.mTarget.reset();
    mSaved.mDepth.reset();
    mScreenSurface.reset();
    mD3D->LeaveScene();
}

void D3dScreenImage::PresentToBackBuffer() {
    if (mScreenTexture == nullptr || mD3D->GetD3DDevice() == nullptr)
        return;
    // GetSurfaceLevel adds a reference, which the Release at the end gives back; a surface left
    // referenced would keep the default-pool texture alive and block a device reset.
    IDirect3DSurface9* level = nullptr;
    D3DApplication* app = &mD3D->GetApplication();
    if (CheckDXError(mScreenTexture->GetSurfaceLevel(0, &level), "", app) || level == nullptr)
        return;
    std::shared_ptr<ostra::g::d3d::Surface> back = mD3D->GetDevice().get_render_target(0);
    if (back) {
        const RECT dest{mDrawnRect.left, mDrawnRect.top, mDrawnRect.right, mDrawnRect.bottom};
        CheckDXError(
            mD3D->GetD3DDevice()->StretchRect(level, nullptr, back->d3d_surface(), &dest, D3DTEXF_LINEAR), "",
            app);
    }
    level->Release();
}

// Runs from the device's free callback too: default-pool textures and references to the back
// buffer must be gone before Direct3D 9 can reset the device.
void D3dScreenImage::ReleaseDeviceObjects() {
    mScreenSurface.reset();
    if (mScreenTexture != nullptr) {
        mScreenTexture->Release();
        mScreenTexture = nullptr;
    }
    mSaved.mTarget.reset();
    mSaved.mDepth.reset();
}

void D3dScreenImage::FillSpansWithCoverage(const Span* spans, int count, const Color& color,
                                           const uint8_t* coverage, int mapX, int mapY, int mapStride) {
    if (spans == nullptr || count <= 0)
        return;
    // Bounding box with inclusive edges. Spans at x 10, width 5, row 3 and x 8, width 4, row 4
    // give x 8 to 14 and y 3 to 4, so a 7x2 image with the spans moved to (2, 0) and (0, 1).
    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    for (int i = 0; i < count; ++i) {
        minX = std::min(minX, spans[i].mX);
        minY = std::min(minY, spans[i].mY);
        maxX = std::max(maxX, spans[i].mX + spans[i].mWidth - 1);
        maxY = std::max(maxY, spans[i].mY);
    }
    if (maxX < minX || maxY < minY)
        return;
    // The spans are moved into the temporary image's coordinates on a copy: the caller's array
    // stays as it was.
    std::vector<Span> moved(spans, spans + count);
    for (Span& s : moved) {
        s.mX -= minX;
        s.mY -= minY;
    }
    const int w = maxX - minX + 1, h = maxY - minY + 1;
    MemoryImage temp(static_cast<MemoryImageOwner*>(nullptr));
    temp.Create(w, h);
    // The coverage map's origin shifts by the same amount as the spans, so each pixel still meets
    // its own coverage value.
    temp.FillSpansWithCoverage(moved.data(), count, color, coverage, mapX - minX, mapY - minY, mapStride);
    Graphics* g = graphics();
    const int drawMode = g != nullptr ? g->GetDrawMode() : 0;
    Blt(&temp, minX, minY, Rect(0, 0, w, h), Color(255, 255, 255, 255), drawMode);
    // The interface's image set holds raw pointers that OnFreeVideoMemory walks, so the local
    // image has to leave it before it is destroyed.
    mD3D->RemoveTexture(&temp);
}

}  // namespace Lark
