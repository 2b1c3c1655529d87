// Lark::D3DInterface: the engine's single gateway to Direct3D 9. It owns the device of the device
// layer, the screen image the widget tree draws into, the set of images that carry textures, the
// set of render-target images and the cursor drawer. It decides the texture limits from the
// device's capabilities, opens the frame's scene at the first draw and closes and presents it in
// Flush, letterboxes the logical screen inside the window, and drops every texture when the
// device frees its video memory, so that textures are rebuilt lazily from the images' pixels
// after a reset. The drawing operations (blits, stretches, rotations, triangles, lines, fills,
// polygons) are called by the Direct3D images (D3DImage, RTImage, D3dScreenImage), which forward
// their drawing slots here.
//
// Failures: engine style. Operations answer false or draw nothing; a failed Direct3D call goes
// through CheckDXError, which keeps its text as the last error, writes it to the registry value
// "Test3D\RuntimeError" and to the "CheckDXError" log stream. Device-layer failures (ExcD3d) from
// texture creation propagate out of the draw that caused them.
//
// Threads: all drawing on the main thread. The lock guards the two image sets and the cursor
// drawer; Redraw holds it for the cursor drawing and the whole flush. SetCursorPosition may be
// called from any thread without the lock.
//
//     Lark::D3DInterface d3d(&app);
//     d3d.InitFromWindow(hwnd, true);
//     { Lark::Graphics g(d3d.GetScreenImage()); g.DrawImage(&image, 0, 0); }
//     d3d.Redraw(nullptr);            // cursor, then present
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include <boost/shared_ptr.hpp>

#include "base/device/device.h"
#include "base/util/Utilities.h"
#include "engine/d3d/BatchRenderer.h"
#include "engine/d3d/Clipper.h"
#include "engine/d3d/D3DApplication.h"
#include "engine/d3d/DXError.h"
#include "engine/d3d/TriangleGeometry.h"
#include "engine/graphics/Color.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/Rect.h"
#include "platform/d3d9.h"

namespace Lark {

class BaseCursorDrawer;
class D3dScreenImage;
class Graphics;
class Matrix3;
class MemoryImage;
class RTImage;
class TextureData;

// Milliseconds per display refresh (1000 / rate); a display that reports no rate keeps 16 ms.
int FrameTimeFromRefreshRate(int refreshRate);

class D3DInterface {
public:
    // With no application, the default hooks (D3DApplication.h). Creates the device object and
    // starts Direct3D; a failure there leaves the interface without a Direct3D object, and
    // InitDevice then answers false.
    explicit D3DInterface(D3DApplication* app = nullptr);
    D3DInterface(const D3DInterface&) = delete;
    D3DInterface& operator=(const D3DInterface&) = delete;
    virtual ~D3DInterface();

    // ---- set-up ----
    // Keeps the window, its client size and the windowed flag, takes the logical size from the
    // application, and sets the device up (InitDevice).
    bool InitFromWindow(HWND window, bool windowed);
    // Creates the device for the window, reads the display mode and the capabilities, sets the
    // viewport and makes the screen image. False without Direct3D, when no device can be made or
    // when the display mode or the capabilities cannot be read.
    bool InitDevice();
    // Closes an open scene and frees the device (before the window is made again).
    void ReleaseDevice();

    // ---- frames ----
    // Draws the cursor and ends the frame (Flush); the argument is ignored.
    bool Redraw(void* unused);
    // Copies the screen image to the back buffer, closes the scene, presents (a lost device is
    // handled by the device layer) and clears the border bars. Always true.
    bool Flush();
    D3dScreenImage* GetScreenImage() const { return mScreenImage.get(); }
    // Stored without the lock; each coordinate is read atomically on its own.
    void SetCursorPosition(int x, int y);
    // False when the drawer is the one already set.
    bool SetCursorDrawer(const std::shared_ptr<BaseCursorDrawer>& drawer);
    // Installs an image drawer for the image (an empty image draws nothing).
    bool SetCursorImage(const boost::shared_ptr<Image>& image);

    // ---- textures ----
    // Makes the image's textures current; false when it has none (the draw is then skipped).
    bool PrepareTexture(MemoryImage* image);
    // Drops the image's textures and forgets it.
    void RemoveTexture(MemoryImage* image);
    void AddRenderTarget(RTImage* image);
    void RemoveRenderTarget(RTImage* image);
    // The device's free callback: drops every texture and render target and the screen image's
    // device objects.
    void OnFreeVideoMemory();

    // ---- draw state ----
    bool SetupDrawState(Graphics* g);
    // SetupDrawState and, at the first draw of a frame, the scene opening and the frame's fixed
    // states. Every drawing operation draws nothing when it is false.
    bool PreDraw(Graphics* g);
    void EnterScene();
    void LeaveScene();
    void SetBlendMode(int drawMode, const Color& color, Image* image, Graphics* g);
    void SetLinearFilter(bool on);

    // ---- drawing ----
    void DrawTriangles(const TriVertex* triangles, int count, const Color& color, int drawMode,
                       MemoryImage* image, Graphics* g, float x, float y, bool linearFilter,
                       const TexMapping& stage0, const TexMapping& stage1);
    void DrawTrianglesTL(const TriVertex* triangles, int count, const Color& color, int drawMode,
                         MemoryImage* image, Graphics* g, float x, float y, bool linearFilter,
                         const TexMapping& stage0, const TexMapping& stage1);
    void Blt(MemoryImage* image, float x, float y, const Rect& srcRect, const Color& color, int drawMode,
             Graphics* g, bool linearFilter);
    void BltTransformed(MemoryImage* image, const Rect* clipRect, const Color& color, int drawMode,
                        const Rect& srcRect, const Matrix3& matrix, bool linearFilter, Graphics* g, float x,
                        float y, bool centred);
    void BltF(MemoryImage* image, float x, float y, const Rect& srcRect, const Rect& clipRect,
              const Color& color, int drawMode, Graphics* g);
    void BltMirror(MemoryImage* image, float x, float y, const Rect& srcRect, const Color& color,
                   int drawMode, Graphics* g, bool linearFilter);
    void StretchBlt(MemoryImage* image, const Rect& destRect, const Rect& srcRect, const Rect& clipRect,
                    const Color& color, int drawMode, bool fastStretch, Graphics* g, bool mirror);
    void BltRotated(MemoryImage* image, float x, float y, const Rect& srcRect, const Rect& clipRect,
                    const Color& color, int drawMode, double angle, float centerX, float centerY,
                    Graphics* g);
    void DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode, Graphics* g);
    void FillRect(const Rect& rect, const Color& color, int drawMode, Graphics* g);
    void FillPoly(const Point* points, int count, const Rect* clipRect, const Color& color, int drawMode,
                  int offsetX, int offsetY, Graphics* g);
    // Clips the polygon to the rectangle and draws what is left as a fan with the bound texture.
    void ClipPolygonToRect(const Rect& clipRect, const VertexArray<_D3DTLVERTEX>& polygon);

    // ---- access ----
    ostra::g::d3d::Device& GetDevice() { return *mDevice; }
    // Null until the device exists.
    IDirect3DDevice9* GetD3DDevice() const { return mDevice->device(); }
    bool HasDirect3D() const { return mDirect3D != nullptr; }
    D3DApplication& GetApplication() const { return *mApp; }
    int GetLogicalWidth() const { return mLogicalWidth; }
    int GetLogicalHeight() const { return mLogicalHeight; }
    int GetClientWidth() const { return mClientWidth; }
    int GetClientHeight() const { return mClientHeight; }
    int GetRefreshRate() const { return mRefreshRate; }
    int GetFrameTime() const { return mFrameTime; }
    bool IsInScene() const { return mInScene; }
    int GetSceneDepth() const { return mSceneDepth; }
    // The drawn area: left, top, width, height.
    Rect GetDrawnArea() const { return Rect(mDrawnLeft, mDrawnTop, mDrawnWidth, mDrawnHeight); }
    CriticalSection& GetLock() { return mLock; }
    std::size_t GetTexturedImageCount() const { return mTexturedImages.size(); }
    std::size_t GetRenderTargetCount() const { return mRenderTargets.size(); }
    // The render target that screen captures draw into, kept from one capture to the next with
    // its read-back texture, so that a capture neither makes nor clears new storage: made at
    // (width, height) on the first call, made again when the size differs or the device's loss
    // released its texture. Null without a device or when the texture cannot be made. Released
    // with the interface. Main thread only; the contents are those of the last drawing into it.
    RTImage* GetCaptureTarget(int width, int height);

private:
    void SetViewportToWindow();
    // Makes the screen image for the logical size and takes its drawn area (D3DInterfaceFrames.cpp,
    // with the frames drawn into it).
    void CreateScreenImage();
    template <class V>
    void DrawTrianglesOf(const TriVertex* triangles, int count, const Color& color, int drawMode,
                         MemoryImage* image, Graphics* g, float x, float y, bool linearFilter,
                         const TexMapping& stage0, const TexMapping& stage1);

    HWND mWindow = nullptr;
    int mLogicalWidth = 640;
    int mLogicalHeight = 480;
    int mClientWidth = 0;
    int mClientHeight = 0;
    int mRefreshRate = 60;
    int mSceneDepth = 0;
    IDirect3D9* mDirect3D = nullptr;
    D3DVIEWPORT9 mViewport{};
    int mDrawnLeft = 0, mDrawnTop = 0, mDrawnWidth = 0, mDrawnHeight = 0;
    bool mInScene = false;
    bool mWindowed = true;
    std::set<MemoryImage*> mTexturedImages;
    std::set<RTImage*> mRenderTargets;
    int mFrameTime = 16;
    std::atomic<int> mCursorX{0};
    std::atomic<int> mCursorY{0};
    CriticalSection mLock;
    D3DApplication* mApp;
    std::unique_ptr<ostra::g::d3d::Device> mDevice;
    std::shared_ptr<BaseCursorDrawer> mCursorDrawer;
    // Shared so that the interface's own code can drop it without the image's definition.
    std::shared_ptr<D3dScreenImage> mScreenImage;
    // Shared for the same reason; made and used in RTImage.cpp.
    std::shared_ptr<RTImage> mCaptureTarget;
    std::unique_ptr<ostra::g::d3d::BatchRenderer<_D3DTLVERTEX>> mSceneBatch;
    // The sampler filter last sent by SetLinearFilter (point at the start of every frame).
    bool mLinearFilter = false;
};

}  // namespace Lark
