// Lark::Image: the engine's abstract drawable picture: a size, a cel grid, an optional view onto
// a rectangle of another image, and the table of virtual pixel and drawing operations that every
// destination of drawing implements. The base implements almost nothing; Lark::MemoryImage holds
// pixels in memory and draws in software, the Direct3D images draw through the device.
// Lark::Graphics (Graphics.h) is the only caller of the drawing slots: it has already translated
// and clipped the coordinates it passes.
//
// Pixels are 0xAARRGGBB words, not premultiplied, rows top to bottom, pitch width x 4 bytes.
// Draw modes: 0 normal, 1 additive, 2 multiplicative (Direct3D only), 3 replace.
//
// Views: SetParent makes an image a view of a rectangle of another (shared) image; pixel reads,
// locks and blits resolve a view to its parent with the rectangle moved by the view's origin.
//
// Threads: an image is used by one thread at a time, except that MemoryImage guards the purge and
// restore of its pixels with its own lock.
//
//     Lark::Image::Lock lock(image, Lark::Rect(0, 0, w, h), Lark::Image::kLockRead);
//     const uint32_t* row = static_cast<const uint32_t*>(lock.mBits);   // lock.mPitch bytes apart
#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/graphics/Color.h"
#include "engine/graphics/Rect.h"

namespace Lark {

class Graphics;
class Matrix3;
struct AnimationInfo;

// A point of a polygon.
struct Point {
    int mX;
    int mY;
};

// One horizontal span: row y, columns x to x + width - 1.
struct Span {
    int mY;
    int mX;
    int mWidth;
};

// One vertex of a textured triangle as Graphics hands triangles over: 36 bytes. rhw is used only
// by pre-transformed Direct3D triangles; colour 0 stands for the drawing colour.
struct TriVertex {
    float x;
    float y;
    float z;
    float rhw;
    float u;
    float v;
    float u2;
    float v2;
    uint32_t color;
};
static_assert(sizeof(TriVertex) == 36, "a triangle vertex is nine 32-bit fields");

class Image {
public:
    // Lock modes: kLockRead leaves the image unchanged; the writing modes report the pixels as
    // changed when the lock ends.
    enum LockMode { kLockWrite = 0, kLockRead = 1, kLockWrite2 = 2, kLockWrite3 = 3 };

    // Scoped access to a rectangle of an image's pixels. The constructor resolves views to the
    // image that holds the pixels and locks it; mBits stays null when that image cannot be locked.
    // The destructor unlocks; a writing lock then reports the pixels as changed.
    class Lock {
    public:
        Lock(Image* image, const Rect& rect, int mode);
        Lock(Image& image, const Rect& rect, int mode) : Lock(&image, rect, mode) {}
        virtual ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

        Image* mImage;  // the image the caller locked
        Rect mRect;     // in the coordinates of the image that holds the pixels
        int mMode;
        void* mBits;    // the first locked pixel, null while not locked
        int mPitch;     // bytes from one row to the next
        int mReserved;  // zero

        bool IsLocked() const { return mBits != nullptr; }
        // Row y of the locked rectangle (0 = its top row).
        uint32_t* Row(int y) const {
            return reinterpret_cast<uint32_t*>(static_cast<char*>(mBits) + static_cast<intptr_t>(y) * mPitch);
        }
    };

    Image();
    // Shares the parent but starts with a zero source rectangle and both flags clear; copies the
    // path, size, cel grid, active Graphics, render-target flag and, deeply, the animation info.
    Image(const Image& other);
    Image& operator=(const Image&) = delete;
    // Releases the parent from the shared-image cache when it came from there (see
    // SetCachedImageReleaser).
    virtual ~Image();

    // ---- Virtual slots, in table order ----------------------------------------------------------

    // Bytes held by the image: the object for a view; else the object, the path and width x height
    // x 4.
    virtual int64_t GetMemorySize();
    // Fills a polygon; false when the image cannot (only the Direct3D images can).
    virtual bool FillPolygon(const Point* points, int count, const Rect& clip, const Color& color,
                             int drawMode, int offsetX, int offsetY);
    virtual void do_lock(Lock* lock, const Rect& rect, int mode);
    virtual void do_unlock(Lock* lock);
    // One pixel through a read lock.
    virtual Color do_get_pixel(int x, int y);
    virtual void FillRect(const Rect& rect, const Color& color, int drawMode);
    // The outline covering width + 1 by height + 1 pixels, as four FillRect calls.
    virtual void DrawRect(const Rect& rect, const Color& color, int drawMode);
    virtual void ClearRect(const Rect& rect);
    virtual void DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode);
    virtual void DrawLineAA(double x1, double y1, double x2, double y2, const Color& color, int drawMode);
    // One FillRect of height 1 per span.
    virtual void FillScanLines(const Span* spans, int count, const Color& color, int drawMode);
    // Blends the colour into the spans weighted by the coverage byte of each pixel:
    // map[(y - mapY) * mapStride + (x - mapX)].
    virtual void FillSpansWithCoverage(const Span* spans, int count, const Color& color,
                                       const uint8_t* coverage, int mapX, int mapY, int mapStride);
    virtual void Blt(Image* src, int x, int y, const Rect& srcRect, const Color& color, int drawMode);
    virtual void BltF(Image* src, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                      int drawMode);
    // angle in radians; (centerX, centerY) relative to the source rectangle's top-left.
    virtual void BltRotated(Image* src, float x, float y, const Rect& srcRect, const Rect& clip,
                            const Color& color, int drawMode, double angle, float centerX, float centerY);
    virtual void StretchBlt(Image* src, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                            const Color& color, int drawMode, bool fastStretch);
    virtual void BltMatrix(Image* src, float x, float y, const Matrix3& matrix, const Rect& clip,
                           const Color& color, int drawMode, const Rect& srcRect, bool linearFilter);
    // count triangles of three vertices each, moved by (offsetX, offsetY).
    virtual void BltTrianglesTex(Image* src, const TriVertex* triangles, int count, const Rect& clip,
                                 const Color& color, int drawMode, float offsetX, float offsetY,
                                 bool linearFilter);
    // The same for the untransformed triangles of the 3D animation renderer (Direct3D only).
    virtual void BltTrianglesTex2(Image* src, const TriVertex* triangles, int count, const Rect& clip,
                                  const Color& color, int drawMode, float offsetX, float offsetY,
                                  bool linearFilter);
    virtual void BltMirror(Image* src, int x, int y, const Rect& srcRect, const Color& color, int drawMode);
    virtual void StretchBltMirror(Image* src, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                                  const Color& color, int drawMode, bool fastStretch);
    virtual void Create(int width, int height);
    virtual bool IsDrawable();
    virtual void begin_draw();
    virtual void end_draw();
    // The Direct3D render-target texture of a render-target image; null otherwise.
    virtual void* GetRenderTarget();

    // ---- Non-virtual ----------------------------------------------------------------------------

    // Makes the image a view of the rectangle of the parent; its size becomes the rectangle's.
    void SetParent(const boost::shared_ptr<Image>& parent, const Rect& rect);
    Image* GetParent() const { return mParent.get(); }
    const boost::shared_ptr<Image>& GetParentHolder() const { return mParent; }
    const Rect& GetSourceRect() const { return mSrcRect; }

    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    int GetCelWidth() const { return mNumCols > 0 ? mWidth / mNumCols : 0; }
    int GetCelHeight() const { return mNumRows > 0 ? mHeight / mNumRows : 0; }
    bool IsRenderTarget() const { return mRenderTarget; }
    void SetRenderTarget(bool renderTarget) { mRenderTarget = renderTarget; }
    void SetActiveGraphics(Graphics* graphics) { mActiveGraphics = graphics; }
    Graphics* GetActiveGraphics() const { return mActiveGraphics; }
    Graphics* graphics() const { return mActiveGraphics; }

    // A view answers its parent's pixel at the offset position; otherwise x and y are clamped to
    // the nearest edge pixel. An image of no pixels answers transparent black.
    Color GetPixel(int x, int y);

    // The image that holds the pixels of a view (the end of the parent chain) and the offset of
    // this image's pixel (0, 0) in it.
    Image* ResolveView(int& offsetX, int& offsetY);

    // ---- Fields (read and written by the Direct3D and resource layers) --------------------------

    boost::shared_ptr<Image> mParent;
    Rect mSrcRect;            // the viewed rectangle of the parent
    bool mCacheHeld = false;  // the parent came from the shared-image cache
    bool mDrawn = false;      // set each time the image is the source of a blit
    std::string mFilePath;
    int mWidth = 0;
    int mHeight = 0;
    int mNumRows = 1;
    int mNumCols = 1;
    AnimationInfo* mAnimInfo = nullptr;  // owned
    Graphics* mActiveGraphics = nullptr;
    bool mRenderTarget = false;
    // Set by the Direct3D screen image (the back buffer): a Graphics on it prefers the matrix path
    // for transforms.
    bool mIsScreenImage = false;
};

// The shared-image cache's release of a parent image (called by ~Image for a view whose cache-held
// flag is set). Until the cache installs one, nothing is released.
using CachedImageReleaser = void (*)(Image* parent);
void SetCachedImageReleaser(CachedImageReleaser releaser);

}  // namespace Lark
