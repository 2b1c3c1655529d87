/*
 * Implements the parts of a picture that do not depend on where its pixels are kept: views, scoped
 * locks, single-pixel reads and default drawing operations. A view holds no pixels, so locks and
 * reads walk the parent chain, adding each source rectangle's origin, until they reach the image
 * without a parent. That image's virtual do_lock and do_unlock then do the work. Most drawing
 * slots do nothing here, while DrawRect and FillScanLines are built on FillRect, so a subclass
 * that overrides FillRect gets both.
 */
#include "engine/graphics/Image.h"

#include <algorithm>
#include <atomic>

#include "base/foundation/profiler.h"
#include "engine/graphics/AnimationInfo.h"
#include "engine/graphics/DrawRecord.h"

namespace Lark {

namespace {

// Atomic because the releaser may be installed on one thread while images are destroyed on
// another.
std::atomic<CachedImageReleaser> gCachedImageReleaser{nullptr};

}  // namespace

void SetCachedImageReleaser(CachedImageReleaser releaser) {
    gCachedImageReleaser = releaser;
}

// ---- Lock ---------------------------------------------------------------------------------------

Image::Lock::Lock(Image* image, const Rect& rect, int mode)
    : mImage(image), mRect(), mMode(mode), mBits(nullptr), mPitch(0), mReserved(0) {
    // A null image gives a lock that was never taken: mBits stays null and the destructor has
    // nothing to undo.
    if (image == nullptr)
        return;
    Rect r = rect;
    Image* holder = image;
    // Moves the rectangle into the coordinates of the image that holds the pixels. For a view at
    // (10, 20) in a view at (5, 5), a rectangle at (1, 1) ends up at (16, 26). It is not cut to
    // the view's own size, so the caller must keep it inside the view.
    while (holder->mParent) {
        r.mX += holder->mSrcRect.mX;
        r.mY += holder->mSrcRect.mY;
        holder = holder->mParent.get();
    }
    holder->do_lock(this, r, mode);
}

Image::Lock::~Lock() {
    // A lock that was refused, or whose rectangle was empty, must not reach do_unlock, which would
    // report a change that never happened.
    if (mBits == nullptr || mImage == nullptr)
        return;
    Image* holder = mImage;
    // The chain is walked again rather than remembered, so no image in it may get another parent
    // while the lock lives.
    while (holder->mParent)
        holder = holder->mParent.get();
    holder->do_unlock(this);
}

// ---- Image --------------------------------------------------------------------------------------

Image::Image() = default;

// The copy does not inherit the cache flag: it took no hold of its own on the cached parent, and
// releasing it twice would upset the cache. The animation info is duplicated because each
// destructor deletes its own.
Image::Image(const Image& other)
    : mParent(other.mParent),
      mSrcRect(),
      mCacheHeld(false),
      mDrawn(false),
      mFilePath(other.mFilePath),
      mWidth(other.mWidth),
      mHeight(other.mHeight),
      mNumRows(other.mNumRows),
      mNumCols(other.mNumCols),
      mAnimInfo(other.mAnimInfo ? new AnimationInfo(*other.mAnimInfo) : nullptr),
      mActiveGraphics(other.mActiveGraphics),
      mRenderTarget(other.mRenderTarget) {}

Image::~Image() {
    DrawRecord::ImageGone(this);
    // The destructor body runs before mParent is destroyed, so the parent is still alive when the
    // releaser receives it.
    if (mParent && mCacheHeld) {
        // Loaded once into a local, so that the pointer tested is the pointer called even if
        // another thread replaces it in between.
        if (CachedImageReleaser releaser = gCachedImageReleaser.load())
            releaser(mParent.get());
    }
    delete mAnimInfo;
}

int64_t Image::GetMemorySize() {
    // A view's pixels are counted by the image that holds them; adding them here would count them
    // again for each view.
    if (mParent)
        return static_cast<int64_t>(sizeof(Image));
    return static_cast<int64_t>(sizeof(Image)) + static_cast<int64_t>(mFilePath.size()) + 1 +
           static_cast<int64_t>(mWidth) * mHeight * 4;
}

bool Image::FillPolygon(const Point*, int, const Rect&, const Color&, int, int, int) {
    return false;
}
void Image::do_lock(Lock*, const Rect&, int) {}
void Image::do_unlock(Lock*) {}

Color Image::do_get_pixel(int x, int y) {
    ostra::ProfileScope scope("Image:do_get_pixel");
    // The colour is copied out before the lock goes out of scope, and the read mode keeps the
    // unlock from marking the pixels as changed.
    Lock lock(this, Rect(x, y, 1, 1), kLockRead);
    if (!lock.IsLocked())
        return Color(0u);
    return Color(*lock.Row(0));
}

void Image::FillRect(const Rect&, const Color&, int) {}

// The side columns leave out the corners, so a blended colour is applied once to each pixel. For
// Rect(2, 3, 4, 5) the rows are y = 3 and y = 8 with x from 2 to 6, and the columns are x = 2 and
// x = 6 with y from 4 to 7.
void Image::DrawRect(const Rect& rect, const Color& color, int drawMode) {
    const int x = rect.mX, y = rect.mY, w = rect.mWidth, h = rect.mHeight;
    FillRect(Rect(x, y, w + 1, 1), color, drawMode);
    FillRect(Rect(x, y + h, w + 1, 1), color, drawMode);
    FillRect(Rect(x, y + 1, 1, h - 1), color, drawMode);
    FillRect(Rect(x + w, y + 1, 1, h - 1), color, drawMode);
}

void Image::ClearRect(const Rect&) {}
void Image::DrawLine(double, double, double, double, const Color&, int) {}
void Image::DrawLineAA(double, double, double, double, const Color&, int) {}

void Image::FillScanLines(const Span* spans, int count, const Color& color, int drawMode) {
    for (int i = 0; i < count; ++i)
        FillRect(Rect(spans[i].mX, spans[i].mY, spans[i].mWidth, 1), color, drawMode);
}

void Image::FillSpansWithCoverage(const Span*, int, const Color&, const uint8_t*, int, int, int) {}
void Image::Blt(Image*, int, int, const Rect&, const Color&, int) {}
void Image::BltF(Image*, float, float, const Rect&, const Rect&, const Color&, int) {}
void Image::BltRotated(Image*, float, float, const Rect&, const Rect&, const Color&, int, double, float,
                       float) {}
void Image::StretchBlt(Image*, const Rect&, const Rect&, const Rect&, const Color&, int, bool) {}
void Image::BltMatrix(Image*, float, float, const Matrix3&, const Rect&, const Color&, int, const Rect&,
                      bool) {}
void Image::BltTrianglesTex(Image*, const TriVertex*, int, const Rect&, const Color&, int, float, float,
                            bool) {}
void Image::BltTrianglesTex2(Image*, const TriVertex*, int, const Rect&, const Color&, int, float, float,
                             bool) {}
void Image::BltMirror(Image*, int, int, const Rect&, const Color&, int) {}
void Image::StretchBltMirror(Image*, const Rect&, const Rect&, const Rect&, const Color&, int, bool) {}
void Image::Create(int, int) {}
bool Image::IsDrawable() {
    return true;
}
void Image::begin_draw() {}
void Image::end_draw() {}
void* Image::GetRenderTarget() {
    return nullptr;
}

// The cache flag is left alone, so code that takes the parent from the shared-image cache has to
// set mCacheHeld itself for the destructor to release it.
void Image::SetParent(const boost::shared_ptr<Image>& parent, const Rect& rect) {
    mParent = parent;
    mSrcRect = rect;
    mWidth = rect.mWidth;
    mHeight = rect.mHeight;
}

Color Image::GetPixel(int x, int y) {
    // Clamping happens at the end of the chain, against the holder's size and not the view's: x =
    // -1 in a view that starts at column 10 reads column 9 of the parent.
    if (mParent)
        return mParent->GetPixel(x + mSrcRect.mX, y + mSrcRect.mY);
    // Must come before the clamp, because std::clamp is undefined when its upper bound, here -1
    // for an empty image, lies below the lower one.
    if (mWidth <= 0 || mHeight <= 0)
        return Color(0u);
    return do_get_pixel(std::clamp(x, 0, mWidth - 1), std::clamp(y, 0, mHeight - 1));
}

// An image without a parent answers itself with offset (0, 0). The pointer carries no ownership
// and stays valid only as long as the chain of parents does.
Image* Image::ResolveView(int& offsetX, int& offsetY) {
    offsetX = 0;
    offsetY = 0;
    Image* image = this;
    while (image->mParent) {
        offsetX += image->mSrcRect.mX;
        offsetY += image->mSrcRect.mY;
        image = image->mParent.get();
    }
    return image;
}

}  // namespace Lark
