// Lark::RTImage: an image whose pixels live in a Direct3D render-target texture. While a Graphics
// draws into it the device renders into that texture (every drawing pass starts from transparent
// black, and the alpha channel keeps the larger of source and destination alpha); afterwards it
// is drawn like any image, its texture serving as its single piece, and GetBits reads the pixels
// back into memory. The 3D interface's free callback releases its device objects (cleanup); the
// next drawing pass makes the texture again. Made, drawn into and destroyed on the main thread.
//
//     Lark::RTImage target(&d3d);
//     target.Create(256, 128);
//     { Lark::Graphics g(&target); g.FillRect(0, 0, 10, 10); }
//     screenGraphics.DrawImage(&target, 0, 0);
#pragma once

#include <memory>

#include "base/device/surface.h"
#include "engine/d3d/D3DImage.h"

namespace Lark {

class RTImage : public D3DImage {
public:
    // On the application's 3D interface (GetAppD3DInterface).
    RTImage();
    explicit RTImage(D3DInterface* d3d);
    ~RTImage() override;

    // Makes the render texture of the size (nothing without an interface or a device) and the
    // memory pixels; joins the interface's render targets.
    void Create(int width, int height) override;
    // Reads the rectangle back from the render texture; the lock stays empty when that fails.
    void do_lock(Lock* lock, const Rect& rect, int mode) override;
    void do_unlock(Lock* lock) override;
    // Whether the render texture exists.
    bool IsDrawable() override;
    void begin_draw() override;
    void end_draw() override;
    // The render texture (IDirect3DTexture9*), null without one.
    void* GetRenderTarget() override;
    // The render texture's contents copied into the memory pixels; the memory pixels as they are
    // when the texture cannot be read.
    uint32_t* GetBits() override;
    // Releases every device object; the image keeps its size and memory pixels.
    virtual void cleanup();
    // Stores the viewport and sets it on the device at once (with a device and a render texture).
    void SetViewport(DWORD x, DWORD y, DWORD width, DWORD height, float minZ, float maxZ);

    // The blend operation of colour channels while drawing into the image (1 = add).
    DWORD mBlendOp = D3DBLENDOP_ADD;

private:
    bool HasDevice() const { return mD3D != nullptr && mD3D->GetD3DDevice() != nullptr; }
    void ReleaseReadback();

    IDirect3DTexture9* mRenderTexture = nullptr;
    IDirect3DTexture9* mReadbackTexture = nullptr;
    D3DVIEWPORT9 mViewport{};
    detail::SavedRenderTarget mSaved;
    std::shared_ptr<ostra::g::d3d::Surface> mRenderSurface;
    IDirect3DSurface9* mReadbackSurface = nullptr;
    DWORD mSavedSeparateAlpha = 0;
    DWORD mSavedAlphaBlendOp = D3DBLENDOP_ADD;
    DWORD mSavedBlendOp = D3DBLENDOP_ADD;
};

}  // namespace Lark
