// Lark::D3DImage: a memory image whose drawing slots, when it is the destination of a Graphics,
// are carried out by the 3D interface instead of the software blitters. Each slot forwards to the
// matching D3DInterface operation with the image's active Graphics for the render state, so the
// drawing lands on whatever render target is current. RTImage derives from it and makes its own
// texture the target; D3dScreenImage forwards the same slots through the same template. As a
// source it is an ordinary memory image. Without an interface nothing is drawn (and the polygon
// fill answers false). Main thread only.
#pragma once

#include <memory>
#include <utility>

#include "base/device/surface.h"
#include "engine/d3d/D3DInterface.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Matrix3.h"
#include "engine/graphics/MemoryImage.h"

namespace Lark {

namespace detail {

// The memory image holding the pixels of a source (views resolved) and the source rectangle
// moved into it; null when the source has no memory pixels.
MemoryImage* ResolveSource(Image* src, Rect& srcRect);
// The texture-coordinate mapping of a view onto its parent; the parent replaces the image.
TexMapping ViewMapping(Image*& image);

// What a Direct3D image replaces while it draws into its own texture: the device's viewport,
// render target and depth surface.
struct SavedRenderTarget {
    D3DVIEWPORT9 mViewport{};
    std::shared_ptr<ostra::g::d3d::Surface> mTarget;
    std::shared_ptr<ostra::g::d3d::Surface> mDepth;
};

// Makes level 0 of the texture (kept in `surface`) the device's render target, without a depth
// surface, with the viewport; keeps what it replaces in `saved`, sets the draw state of g and
// enters the scene. False, with nothing changed, when the level cannot be had (reported through
// CheckDXError).
bool BeginDrawingIntoTexture(D3DInterface& d3d, IDirect3DTexture9* texture, const D3DVIEWPORT9& viewport,
                             Graphics* g, std::shared_ptr<ostra::g::d3d::Surface>& surface,
                             SavedRenderTarget& saved);

}  // namespace detail

// The drawing slots forwarded to the 3D interface, over any image base.
template <class Base>
class D3DForwardingImage : public Base {
public:
    template <class... Args>
    explicit D3DForwardingImage(D3DInterface* d3d, Args&&... args)
        : Base(std::forward<Args>(args)...), mD3D(d3d) {}

    D3DInterface* GetD3DInterface() const { return mD3D; }

    bool FillPolygon(const Point* points, int count, const Rect& clip, const Color& color, int drawMode,
                     int offsetX, int offsetY) override {
        if (mD3D == nullptr)
            return false;
        mD3D->FillPoly(points, count, &clip, color, drawMode, offsetX, offsetY, this->graphics());
        return true;
    }
    void FillRect(const Rect& rect, const Color& color, int drawMode) override {
        if (mD3D != nullptr)
            mD3D->FillRect(rect, color, drawMode, this->graphics());
    }
    void DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode) override {
        if (mD3D != nullptr)
            mD3D->DrawLine(x1, y1, x2, y2, color, drawMode, this->graphics());
    }
    void DrawLineAA(double x1, double y1, double x2, double y2, const Color& color, int drawMode) override {
        DrawLine(x1, y1, x2, y2, color, drawMode);
    }
    void Blt(Image* src, int x, int y, const Rect& srcRect, const Color& color, int drawMode) override {
        if (mD3D == nullptr)
            return;
        Rect s = srcRect;
        MemoryImage* source = detail::ResolveSource(src, s);
        if (source == nullptr)
            return;
        const Rect dest(x, y, s.mWidth, s.mHeight);
        const Rect cut = dest.Intersection(Rect(0, 0, this->GetWidth(), this->GetHeight()));
        if (!cut.HasArea())
            return;
        source->mDrawn = true;
        s = Rect(s.mX + (cut.mX - x), s.mY + (cut.mY - y), cut.mWidth, cut.mHeight);
        mD3D->Blt(source, float(cut.mX), float(cut.mY), s, color, drawMode, this->graphics(), false);
    }
    void BltF(Image* src, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
              int drawMode) override {
        if (mD3D == nullptr)
            return;
        Rect s = srcRect;
        MemoryImage* source = detail::ResolveSource(src, s);
        if (source == nullptr)
            return;
        source->mDrawn = true;
        const FRect dest(x, y, s.mWidth, s.mHeight);
        const FRect cut = dest.Intersection(FRect(clip));
        if (cut.mWidth == dest.mWidth && cut.mHeight == dest.mHeight)
            mD3D->Blt(source, x, y, s, color, drawMode, this->graphics(), true);
        else if (cut.mWidth != 0 && cut.mHeight != 0)
            mD3D->BltF(source, x, y, s, clip, color, drawMode, this->graphics());
    }
    void BltRotated(Image* src, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                    int drawMode, double angle, float centerX, float centerY) override {
        if (mD3D == nullptr)
            return;
        Rect s = srcRect;
        if (MemoryImage* source = detail::ResolveSource(src, s)) {
            source->mDrawn = true;
            mD3D->BltRotated(source, x, y, s, clip, color, drawMode, angle, centerX, centerY,
                             this->graphics());
        }
    }
    void StretchBlt(Image* src, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                    const Color& color, int drawMode, bool fastStretch) override {
        Stretch(src, destRect, srcRect, clip, color, drawMode, fastStretch, false);
    }
    void StretchBltMirror(Image* src, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                          const Color& color, int drawMode, bool fastStretch) override {
        Stretch(src, destRect, srcRect, clip, color, drawMode, fastStretch, true);
    }
    void BltMatrix(Image* src, float x, float y, const Matrix3& matrix, const Rect& clip, const Color& color,
                   int drawMode, const Rect& srcRect, bool linearFilter) override {
        if (mD3D == nullptr)
            return;
        Rect s = srcRect;
        if (MemoryImage* source = detail::ResolveSource(src, s)) {
            source->mDrawn = true;
            mD3D->BltTransformed(source, &clip, color, drawMode, s, matrix, linearFilter, this->graphics(), x,
                                 y, true);
        }
    }
    void BltTrianglesTex(Image* src, const TriVertex* triangles, int count, const Rect& clip,
                         const Color& color, int drawMode, float offsetX, float offsetY,
                         bool linearFilter) override {
        Triangles(true, src, triangles, count, clip, color, drawMode, offsetX, offsetY, linearFilter);
    }
    void BltTrianglesTex2(Image* src, const TriVertex* triangles, int count, const Rect& clip,
                          const Color& color, int drawMode, float offsetX, float offsetY,
                          bool linearFilter) override {
        Triangles(false, src, triangles, count, clip, color, drawMode, offsetX, offsetY, linearFilter);
    }
    void BltMirror(Image* src, int x, int y, const Rect& srcRect, const Color& color, int drawMode) override {
        if (mD3D == nullptr)
            return;
        Rect s = srcRect;
        if (MemoryImage* source = detail::ResolveSource(src, s))
            mD3D->BltMirror(source, float(x), float(y), s, color, drawMode, this->graphics(), false);
    }

protected:
    D3DInterface* mD3D;

private:
    void Stretch(Image* src, const Rect& destRect, const Rect& srcRect, const Rect& clip, const Color& color,
                 int drawMode, bool fastStretch, bool mirror) {
        if (mD3D == nullptr)
            return;
        Rect s = srcRect;
        if (MemoryImage* source = detail::ResolveSource(src, s)) {
            source->mDrawn = true;
            mD3D->StretchBlt(source, destRect, s, clip, color, drawMode, fastStretch, this->graphics(),
                             mirror);
        }
    }
    void Triangles(bool pretransformed, Image* src, const TriVertex* triangles, int count, const Rect&,
                   const Color& color, int drawMode, float offsetX, float offsetY, bool linearFilter) {
        if (mD3D == nullptr || src == nullptr)
            return;
        Image* image = src;
        const TexMapping stage0 = detail::ViewMapping(image);
        auto* source = dynamic_cast<MemoryImage*>(image);
        if (source == nullptr)
            return;
        source->mDrawn = true;
        Graphics* g = this->graphics();
        TexMapping stage1;
        if (g != nullptr && g->GetSecondTexture() != nullptr) {
            Image* second = g->GetSecondTexture();
            stage1 = detail::ViewMapping(second);
            g->SetSecondTexture(second);
        }
        if (pretransformed) {
            mD3D->DrawTrianglesTL(triangles, count, color, drawMode, source, g, offsetX, offsetY,
                                  linearFilter, stage0, stage1);
        } else {
            mD3D->DrawTriangles(triangles, count, color, drawMode, source, g, offsetX, offsetY, linearFilter,
                                stage0, stage1);
        }
    }
};

class D3DImage : public D3DForwardingImage<MemoryImage> {
public:
    // A memory image of the owner (the default owner when null) drawn through the interface.
    D3DImage(MemoryImageOwner* owner, D3DInterface* d3d);
    explicit D3DImage(D3DInterface* d3d);
    ~D3DImage() override;

    // Takes the application's current 3D interface (after the application made a new one).
    virtual void ReAttach();
};

}  // namespace Lark
