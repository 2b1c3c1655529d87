// Lark::Graphics: the drawing context. Bound to one destination image, it carries a translation,
// a scale, a clip rectangle, the current colour and font, a draw mode, switches for image drawing
// and a block of Direct3D state that only the Direct3D images and the 3D animation renderer read.
// Every draw call applies translation, scale and clipping and then calls one slot of the
// destination image, so the same call draws through Direct3D on the screen and through the
// software blitters into memory images. PushState and PopState save and restore the whole state.
//
//     Lark::Graphics g(&image);          // begins drawing on the image
//     g.Translate(10, 10);
//     g.SetColor(Lark::Color(255, 0, 0));
//     g.FillRect(0, 0, 20, 20);           // fills (10, 10, 20, 20) cut to the clip rectangle
//     g.DrawImage(&sprite, 5, 5);         // ends drawing when g goes
//
// A context is used by one thread. The Direct3D state is plain values (blend factors, texture
// operations, matrices as 16 floats), so this library does not depend on the device layer.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include <boost/shared_ptr.hpp>

#include "base/foundation/matrix.h"
#include "engine/graphics/Color.h"
#include "engine/graphics/Font.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/Rect.h"

namespace Lark {

class Matrix3;
class Transform;
struct DrawRecordEntry;

// The viewport the 3D animation renderer reads: left, top, right, bottom.
struct Viewport {
    float mLeft = 0;
    float mTop = 0;
    float mRight = 0;
    float mBottom = 0;
};

// Everything PushState saves, with the value a new context gets.
struct GraphicsState {
    Image* mDestImage = nullptr;
    Image* mSecondTexture = nullptr;  // texture stage 1 of the Direct3D path
    float mTransX = 0, mTransY = 0;
    float mScaleX = 1, mScaleY = 1;
    float mScaleOrigX = 0, mScaleOrigY = 0;
    float mFogDensity = 0;
    Rect mClipRect;  // (0, 0, destination width, destination height)
    Color mColor{0, 0, 0, 255};
    Color mFogColor{0, 0, 0, 255};
    boost::shared_ptr<Font> mFont;
    int mDrawMode = 0;                // 0 normal, 1 additive, 2 multiplicative, 3 replace
    bool mColorizeImages = false;     // pass the colour to image drawing (else opaque white)
    bool mFastStretch = false;        // nearest-pixel stretch instead of filtered
    bool mWriteColoredString = true;  // colour codes in formatted text
    bool mLinearFilter = true;        // bilinear sampling in matrix and triangle blits
    bool mIsScreen = false;           // the destination is the Direct3D screen image

    // Direct3D state.
    int mColorOp = 4, mAlphaOp = 4;     // texture stage 0: modulate
    int mSrcBlend = 5, mDestBlend = 6;  // source alpha, inverse source alpha
    bool mNoCull = true;
    bool mFogEnabled = false;
    bool mWrapU0 = false, mWrapV0 = false, mWrapU1 = false, mWrapV1 = false;
    int mAlphaRef = 0;
    int mAlphaFunc = 0;
    bool mAlphaTest = false;
    Viewport mViewport;  // (0, 0, destination width, destination height)
    // View, projection, world, texture stage 0, texture stage 1; identity at start.
    ostra::math::Matrix4 mViewMatrix, mProjectionMatrix, mWorldMatrix, mTexture0Matrix, mTexture1Matrix;
};

class Graphics : public GraphicsState {
public:
    // On a destination image (null: a static empty image whose slots do nothing); begins drawing.
    explicit Graphics(Image* dest = nullptr);
    explicit Graphics(const boost::shared_ptr<Image>& dest) : Graphics(dest.get()) {}
    // Copies the state; the stack starts empty and the copy does not begin drawing.
    Graphics(const Graphics& other);
    Graphics& operator=(const Graphics&) = delete;
    // Ends drawing when this context began it.
    virtual ~Graphics();

    // A new heap context made by the copy constructor, owned by the caller.
    Graphics* CreateCopy();
    void BeginDraw();
    void EndDraw();
    void PushState();
    // Restores the last pushed state; nothing on an empty stack.
    void PopState();

    // ---- State ----------------------------------------------------------------------------------
    Image* GetDestImage() const { return mDestImage; }
    void SetColor(const Color& color) { mColor = color; }
    const Color& GetColor() const { return mColor; }
    void SetDrawMode(int drawMode) { mDrawMode = drawMode; }
    int GetDrawMode() const { return mDrawMode; }
    void SetColorizeImages(bool colorize) { mColorizeImages = colorize; }
    bool GetColorizeImages() const { return mColorizeImages; }
    void SetFastStretch(bool fast) { mFastStretch = fast; }
    bool GetFastStretch() const { return mFastStretch; }
    void SetLinearFilter(bool linear) { mLinearFilter = linear; }
    bool GetLinearFilter() const { return mLinearFilter; }
    void SetWriteColoredString(bool on) { mWriteColoredString = on; }
    bool GetWriteColoredString() const { return mWriteColoredString; }
    void SetFont(const boost::shared_ptr<Font>& font) { mFont = font; }
    Font* GetFont() const { return mFont.get(); }
    boost::shared_ptr<Font>* GetFontHolder() { return &mFont; }
    void SetSecondTexture(Image* image) { mSecondTexture = image; }
    Image* GetSecondTexture() const { return mSecondTexture; }
    void SetScale(float sx, float sy, float originX = 0, float originY = 0);
    float GetTransX() const { return mTransX; }
    float GetTransY() const { return mTransY; }
    void SetFogColor(const Color& color) { mFogColor = color; }
    const Color& GetFogColor() const { return mFogColor; }
    void SetFogDensity(float density) { mFogDensity = density; }
    float GetFogDensity() const { return mFogDensity; }
    void SetFogEnabled(bool enabled) { mFogEnabled = enabled; }
    bool GetFogEnabled() const { return mFogEnabled; }
    void SetNoCull(bool noCull) { mNoCull = noCull; }
    bool GetTwoSided() const { return mNoCull; }
    void SetWrapU0(bool wrap) { mWrapU0 = wrap; }
    bool GetWrapU0() const { return mWrapU0; }
    void SetWrapV0(bool wrap) { mWrapV0 = wrap; }
    bool GetWrapV0() const { return mWrapV0; }
    void SetWrapU1(bool wrap) { mWrapU1 = wrap; }
    bool GetWrapU1() const { return mWrapU1; }
    void SetWrapV1(bool wrap) { mWrapV1 = wrap; }
    bool GetWrapV1() const { return mWrapV1; }
    int GetColorOp() const { return mColorOp; }
    int GetAlphaOp() const { return mAlphaOp; }
    int GetSrcBlend() const { return mSrcBlend; }
    int GetDestBlend() const { return mDestBlend; }
    bool GetAlphaTestEnabled() const { return mAlphaTest; }
    int GetAlphaRef() const { return mAlphaRef; }
    int GetAlphaFunc() const { return mAlphaFunc; }
    void SetViewport(const Viewport& viewport) { mViewport = viewport; }
    void SetViewport(float left, float top, float right, float bottom) {
        mViewport = {left, top, right, bottom};
    }
    const Viewport& GetViewport() const { return mViewport; }
    void SetViewMatrix(const ostra::math::Matrix4& m) { mViewMatrix = m; }
    void SetProjectionMatrix(const ostra::math::Matrix4& m) { mProjectionMatrix = m; }
    void SetWorldMatrix(const ostra::math::Matrix4& m) { mWorldMatrix = m; }
    void SetTexture0Matrix(const ostra::math::Matrix4& m) { mTexture0Matrix = m; }
    void SetTexture1Matrix(const ostra::math::Matrix4& m) { mTexture1Matrix = m; }
    void SetTextureMatrix0(const ostra::math::Matrix4& m) { mTexture0Matrix = m; }
    void SetTextureMatrix1(const ostra::math::Matrix4& m) { mTexture1Matrix = m; }
    const ostra::math::Matrix4& GetViewMatrix() const { return mViewMatrix; }
    const ostra::math::Matrix4& GetProjectionMatrix() const { return mProjectionMatrix; }
    const ostra::math::Matrix4& GetWorldMatrix() const { return mWorldMatrix; }
    const ostra::math::Matrix4& GetTexture0Matrix() const { return mTexture0Matrix; }
    const ostra::math::Matrix4& GetTexture1Matrix() const { return mTexture1Matrix; }
    const Rect& GetClipRect() const { return mClipRect; }

    // Adds to the translation.
    void Translate(int dx, int dy);
    void TranslateF(float dx, float dy);
    // The clip rectangle becomes its intersection with the translated rectangle.
    void ClipRect(int x, int y, int width, int height);
    void ClipRect(const Rect& rect) { ClipRect(rect.mX, rect.mY, rect.mWidth, rect.mHeight); }
    // The clip rectangle becomes the whole destination.
    void ClearClipRect();

    // ---- Drawing --------------------------------------------------------------------------------
    // Nothing when the colour's alpha is 0.
    void FillRect(int x, int y, int width, int height);
    void FillRect(const Rect& rect);
    // The outline covering width + 1 by height + 1 pixels; nothing when the colour's alpha is 0.
    void DrawRect(int x, int y, int width, int height);
    void DrawRect(const Rect& rect);
    void DrawLine(int x1, int y1, int x2, int y2);
    void DrawLineAA(int x1, int y1, int x2, int y2);
    // Scan-line spans (y, x, width), translated, in the current colour.
    void FillScanLines(Span* spans, int count);
    // The polygon through the destination's polygon fill; false when it has none.
    bool PolyFill(const Point* points, int count);
    // With the current font; y is the text baseline. Nothing without a font.
    void DrawString(const std::wstring& text, int x, int y);
    // Narrow text: every byte becomes the character of the same code (0-255).
    void DrawString(const std::string& text, int x, int y);

    void DrawImage(Image* image, int x, int y);
    void DrawImage(Image* image, int x, int y, const Rect& src);
    void DrawImage(Image* image, int x, int y, int width, int height);
    void DrawImage(Image* image, const Rect& dest, const Rect& src);
    void DrawImage(const boost::shared_ptr<Image>& image, int x, int y) { DrawImage(image.get(), x, y); }
    void DrawImage(const boost::shared_ptr<Image>& image, int x, int y, const Rect& src) {
        DrawImage(image.get(), x, y, src);
    }
    void DrawImage(const boost::shared_ptr<Image>& image, int x, int y, int width, int height) {
        DrawImage(image.get(), x, y, width, height);
    }
    void DrawImageF(Image* image, float x, float y);
    void DrawImageF(Image* image, float x, float y, const Rect& src);
    void DrawImageMirror(Image* image, int x, int y, bool mirror = true);
    void DrawImageMirror(Image* image, int x, int y, const Rect& src, bool mirror = true);
    void DrawImageMirror(Image* image, const Rect& dest, const Rect& src, bool mirror = true);
    // angle in radians; the centre relative to the source rectangle's top-left; src null: the
    // whole image. The integer form converts its arguments to float.
    void DrawImageRotated(Image* image, float x, float y, double angle, float centerX, float centerY,
                          const Rect* src = nullptr);
    void DrawImageRotated(Image* image, int x, int y, double angle, int centerX, int centerY,
                          const Rect* src = nullptr);
    void DrawImageMatrix(Image* image, const Matrix3& matrix, float x = 0, float y = 0);
    void DrawImageMatrix(Image* image, const Matrix3& matrix, const Rect& src, float x = 0, float y = 0);
    // The image centred on (x, y) through the transform, by the cheapest blit that fits it.
    void DrawImageTransform(Image* image, Transform& transform, float x, float y);
    void DrawImageTransformF(Image* image, Transform& transform, float x, float y);
    void DrawImageTransformF(Image* image, Transform& transform, const Rect& src, float x, float y);
    // count triangles of three vertices; colour 0 in a vertex takes the drawing colour.
    void DrawTrianglesTex(Image* image, const TriVertex* triangles, int count);
    // The untransformed triangles of the 3D animation renderer (Direct3D destinations only).
    void DrawTrianglesTex2(Image* image, const TriVertex* triangles, int count);
    void DrawTrianglesTexUT(Image* image, const TriVertex* triangles, int count) {
        DrawTrianglesTex2(image, triangles, count);
    }
    // The image cut in three by three: corners at their size, edges and centre tiled.
    void DrawNineSliceBox(const Rect& src, const Rect& dest, Image* image);
    void DrawNineSliceBox(const Rect& dest, Image* image);

    // ---- Formatted text (built by the fonts library, engine/font) ------------------------
    // One line with ^RRGGBB^ colour codes, justified in the width (0 centred, 1 right, else
    // left); answers the width written. oldColor -1 means the current colour.
    int DrawCodedString(const std::wstring& text, int x, int y, int width, int justification,
                        bool draw = true, int offset = 0, int length = -1, int oldColor = -1);
    // The text word-wrapped into the rectangle; answers the height of the block.
    int DrawWrappedString(const Rect& rect, const std::wstring& text, int lineSpacing = -1,
                          int justification = -1, int* widest = nullptr, int charLimit = -1,
                          int* lastWidth = nullptr);
    // The height DrawWrappedString would answer for that width; draws nothing.
    int MeasureWrappedString(int width, const std::wstring& text, int lineSpacing = -1,
                             int* widest = nullptr);

private:
    // The colour image drawing passes: the current one when colorizing, else opaque white.
    Color ImageColor() const;
    void Activate();
    // Lets the draw record follow the image's texts to where it is drawn.
    void NoteImage(Image* image, const Rect& src, const Rect& dest);

    std::list<GraphicsState> mStateStack;
    bool mBegun = false;
};

namespace DrawRecord {
// An entry of the draw record (DrawRecord.h) drawn through g; its rectangles are in g's
// destination coordinates (translation applied). On the screen it joins the frame (its clip cut
// by g's); on a memory image it stays with the image. Nothing while the record is disabled or
// without a context.
void Add(Graphics* g, DrawRecordEntry entry);
}  // namespace DrawRecord

}  // namespace Lark
