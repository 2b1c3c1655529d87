// D3DInterface's frames and the images it holds: the screen image it makes with the device, the
// cursor drawn over it and the presenting of each frame, and the device's free callback, which
// drops the device objects of the textured images, the render targets and the screen image.
// Apart from D3DInterface.cpp because these images draw through the interface.
#include <memory>
#include <ostream>
#include <set>
#include <vector>

#include "base/foundation/log.h"
#include "base/foundation/stopwatch.h"
#include "engine/d3d/CursorDrawer.h"
#include "engine/d3d/D3DInterface.h"
#include "engine/d3d/D3dScreenImage.h"
#include "engine/d3d/Letterbox.h"
#include "engine/d3d/RTImage.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"

namespace Lark {

namespace {

// The engine's log channel for the 3D interface.
ostra::LogChannel& EngineLog() {
    static ostra::LogChannel log("Lark.D3DInterface", ostra::kLogWarningFlag, 0);
    return log;
}

}  // namespace

// ---- the screen image ----------------------------------------------------------------------------

void D3DInterface::CreateScreenImage() {
    mScreenImage = std::make_shared<D3dScreenImage>(this);
    mScreenImage->mStretchToWindow = mApp->StretchToWindow();
    mScreenImage->Create(mLogicalWidth, mLogicalHeight);
    const EdgeRect& drawn = mScreenImage->mDrawnRect;
    mDrawnLeft = drawn.left;
    mDrawnTop = drawn.top;
    mDrawnWidth = drawn.right - drawn.left;
    mDrawnHeight = drawn.bottom - drawn.top;
}

// ---- frames --------------------------------------------------------------------------------------

bool D3DInterface::Redraw(void*) {
    AutoCrit lock(mLock);
    if (mCursorDrawer) {
        static ostra::Stopwatch sinceLastUpdate;
        mCursorDrawer->Update(float(double(sinceLastUpdate.elapsed_ms()) / 1000.0));
        sinceLastUpdate.restart();
        if (mScreenImage) {
            Graphics g(mScreenImage.get());
            mCursorDrawer->Draw(&g, mCursorX.load(), mCursorY.load());
        }
    }
    return Flush();
}

bool D3DInterface::Flush() {
    if (mApp->TakeDrawPassCount() == 0 && EngineLog().would_record())
        EngineLog().record() << "Flush without drawing" << std::endl;
    if (mDevice->device() == nullptr)
        return true;
    if (mInScene) {
        if (mScreenImage)
            mScreenImage->PresentToBackBuffer();
        LeaveScene();
        ClearLastDXErrorText();
        mInScene = false;
    }
    mDevice->present(nullptr, nullptr, mWindow);
    if (mDevice->device() == nullptr)
        return true;
    // The next frame's picture is stretched over the whole drawn area: only the border bars
    // around it are cleared, and nothing when there are none. A present without a new picture
    // shows the last one again.
    std::vector<D3DRECT> bars;
    for (const EdgeRect& r :
         BorderBars(mClientWidth, mClientHeight, mDrawnLeft, mDrawnTop, mDrawnWidth, mDrawnHeight))
        bars.push_back({r.left, r.top, r.right, r.bottom});
    if (!bars.empty())
        mDevice->clear(DWORD(bars.size()), bars.data(), D3DCLEAR_TARGET, 0, 0, 1.0f);
    return true;
}

void D3DInterface::SetCursorPosition(int x, int y) {
    mCursorX.store(x, std::memory_order_relaxed);
    mCursorY.store(y, std::memory_order_relaxed);
}

bool D3DInterface::SetCursorDrawer(const std::shared_ptr<BaseCursorDrawer>& drawer) {
    AutoCrit lock(mLock);
    if (drawer == mCursorDrawer)
        return false;
    mCursorDrawer = drawer;
    return true;
}

bool D3DInterface::SetCursorImage(const boost::shared_ptr<Image>& image) {
    if (!image)
        SetCursorDrawer(std::shared_ptr<BaseCursorDrawer>());
    return SetCursorDrawer(std::make_shared<CursorImageDrawer>(image));
}

// ---- device objects ------------------------------------------------------------------------------

void D3DInterface::OnFreeVideoMemory() {
    AutoCrit lock(mLock);
    for (MemoryImage* image : mTexturedImages) {
        delete image->mTextureData;
        image->mTextureData = nullptr;
    }
    mTexturedImages.clear();
    const std::set<RTImage*> targets = std::move(mRenderTargets);
    mRenderTargets.clear();
    for (RTImage* image : targets) {
        delete image->mTextureData;
        image->mTextureData = nullptr;
        image->cleanup();
    }
    if (mScreenImage)
        mScreenImage->ReleaseDeviceObjects();
}

}  // namespace Lark
