// Lark::D3dScreenImage: the screen as an Image. The application's per-frame drawing makes a
// Graphics on it, and its drawing slots forward to the 3D interface as D3DImage's do. The game
// draws at its logical size: when the window's client area has exactly that size, drawing goes
// straight into the back buffer; otherwise into an off-screen render texture of the logical size
// that Flush stretches (linear filtering) into the drawn rectangle of the back buffer, which
// fills the window or keeps the logical aspect ratio with black bars. The screen cannot be read
// back. Main thread only.
#pragma once

#include <memory>

#include "base/device/surface.h"
#include "engine/d3d/D3DImage.h"
#include "engine/d3d/Letterbox.h"
#include "engine/graphics/Image.h"

namespace Lark {

class D3dScreenImage : public D3DForwardingImage<Image> {
public:
    explicit D3dScreenImage(D3DInterface* d3d);
    ~D3dScreenImage() override;

    // Sets the logical size and computes the drawn rectangle inside the interface's client area.
    void Create(int width, int height) override;
    // Makes the render texture the frame is drawn into, when the client size differs.
    void EnsureTexture();
    void begin_draw() override;
    void end_draw() override;
    // Stretches the frame into the drawn rectangle of the back buffer (no texture: nothing).
    void PresentToBackBuffer();
    // Drops the texture and the saved surfaces; EnsureTexture makes the texture again.
    void ReleaseDeviceObjects();
    // Blends the colour into the spans through a temporary memory image drawn as one blit.
    void FillSpansWithCoverage(const Span* spans, int count, const Color& color, const uint8_t* coverage,
                               int mapX, int mapY, int mapStride) override;

    bool HasTexture() const { return mScreenTexture != nullptr; }

    EdgeRect mDrawnRect;
    bool mStretchToWindow = false;

private:
    IDirect3DTexture9* mScreenTexture = nullptr;
    std::shared_ptr<ostra::g::d3d::Surface> mScreenSurface;
    D3DVIEWPORT9 mViewport{};
    detail::SavedRenderTarget mSaved;
    int mClientWidth = 0;
    int mClientHeight = 0;
};

}  // namespace Lark
