/*
 * Turns draw calls given in a context's own coordinates into calls on slots of its destination
 * image. A call names the context as the image's active one, adds the translation and, where whole
 * pixels allow, cuts the work to the clip rectangle here; stretched, turned and triangle draws
 * hand the clip down instead. Contexts begin drawing on construction and end it on destruction,
 * while copies share the destination without beginning it. Rectangle, rotated and matrix image
 * draws also tell the draw record where the image lands, before clipping and before a view is
 * replaced by its parent.
 */
#include "engine/graphics/Graphics.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/graphics/DrawRecord.h"
#include "engine/graphics/Matrix3.h"
#include "engine/graphics/Transform.h"

namespace Lark {

namespace {

// The destination of a context made without an image: size 0 x 0, every slot does nothing.
Image& EmptyImage() {
    // Built on first use and shared by all contexts made without an image, so mDestImage can be
    // used without a null test after construction.
    static Image image;
    return image;
}

int Trunc(double v) {
    // Rounds toward zero, not down: 0.5 and -0.5 both give 0. The value must fit an int, as the
    // conversion is undefined outside that range.
    return static_cast<int>(v);
}

// Where the draw record files what is drawn through g.
DrawRecord::DrawTarget RecordTarget(const Graphics& g) {
    // The screen flag comes from the image itself rather than from the context's mIsScreen. The
    // clip is already in destination coordinates, as the record expects.
    const Image* dest = g.GetDestImage();
    return {dest, dest != nullptr && dest->mIsScreenImage, g.GetClipRect()};
}

}  // namespace

Graphics::Graphics(Image* dest) {
    mDestImage = dest != nullptr ? dest : &EmptyImage();
    // Clip and viewport start as the whole destination; for the empty image that is 0 x 0, so
    // fills stop at their area test.
    mClipRect = Rect(0, 0, mDestImage->GetWidth(), mDestImage->GetHeight());
    mViewport = {0, 0, static_cast<float>(mDestImage->GetWidth()),
                 static_cast<float>(mDestImage->GetHeight())};
    mIsScreen = mDestImage->mIsScreenImage;
    mViewMatrix.identity();
    mProjectionMatrix.identity();
    mWorldMatrix.identity();
    mTexture0Matrix.identity();
    mTexture1Matrix.identity();
    // The context is made active before begin_draw runs; BeginDraw, EndDraw and the destructor
    // keep the same order.
    mDestImage->SetActiveGraphics(this);
    mBegun = true;
    mDestImage->begin_draw();
}

// Only the state base is copied. mBegun keeps its default of false, so destroying a copy does not
// call end_draw on a destination that the first context is still drawing on.
Graphics::Graphics(const Graphics& other) : GraphicsState(other) {
    mDestImage->SetActiveGraphics(this);
}

Graphics::~Graphics() {
    // Skipped after an explicit EndDraw and for copies that never began, so end_draw is called
    // once for each begin_draw of this context.
    if (mBegun) {
        mBegun = false;
        mDestImage->SetActiveGraphics(this);
        mDestImage->end_draw();
    }
}

Graphics* Graphics::CreateCopy() {
    return new Graphics(*this);
}

// mBegun keeps the calls paired: a second BeginDraw in a row does nothing, and neither does an
// EndDraw without a begin. Drawing can be ended and begun again during the context's life.
void Graphics::BeginDraw() {
    if (mBegun)
        return;
    mBegun = true;
    mDestImage->SetActiveGraphics(this);
    mDestImage->begin_draw();
}

void Graphics::EndDraw() {
    if (!mBegun)
        return;
    mBegun = false;
    mDestImage->SetActiveGraphics(this);
    mDestImage->end_draw();
}

void Graphics::PushState() {
    // The cast stores the state base alone. The stack and mBegun stay out of it, so a later
    // PopState neither begins nor ends drawing.
    mStateStack.push_back(static_cast<const GraphicsState&>(*this));
}

void Graphics::PopState() {
    if (mStateStack.empty())
        return;
    static_cast<GraphicsState&>(*this) = mStateStack.back();
    mStateStack.pop_back();
}

// Replaces the scale rather than multiplying it. Within this class only the DrawImage form taking
// a position and a source rectangle reads it, along with the calls that end there; fills, lines
// and stretched draws ignore it. The origin is in destination coordinates, after translation.
void Graphics::SetScale(float sx, float sy, float originX, float originY) {
    mScaleX = sx;
    mScaleY = sy;
    mScaleOrigX = originX;
    mScaleOrigY = originY;
}

void Graphics::Translate(int dx, int dy) {
    mTransX += static_cast<float>(dx);
    mTransY += static_cast<float>(dy);
}

void Graphics::TranslateF(float dx, float dy) {
    mTransX += dx;
    mTransY += dy;
}

void Graphics::ClipRect(int x, int y, int width, int height) {
    // The clip can only shrink here; PopState or ClearClipRect widens it again. With a translation
    // of 10 and a clip of (0, 0, 100, 100), ClipRect(5, 5, 200, 200) leaves (15, 15, 85, 85).
    mClipRect = mClipRect.Intersection(Rect(Trunc(mTransX + x), Trunc(mTransY + y), width, height));
}

void Graphics::ClearClipRect() {
    // This also drops limits set by enclosing callers, not just the last ClipRect. Code that must
    // give them back needs PushState before and PopState after.
    mClipRect = Rect(0, 0, mDestImage->GetWidth(), mDestImage->GetHeight());
    mDestImage->SetActiveGraphics(this);
}

Color Graphics::ImageColor() const {
    // Without colorizing, not even the alpha of the current colour reaches images, so a colour
    // that makes FillRect draw nothing still draws them opaque white, that is, unchanged.
    return mColorizeImages ? mColor : Color::White;
}

void Graphics::Activate() {
    // Several contexts can share one destination, as copies do, so the one about to draw has to
    // name itself again before a slot is called.
    mDestImage->SetActiveGraphics(this);
}

// ---- Fills and lines ----------------------------------------------------------------------------

void Graphics::FillRect(int x, int y, int width, int height) {
    Activate();
    if (mColor.mAlpha == 0)
        return;
    // Only the position is translated and truncated; the size stays whole. The cut happens here,
    // so the slot receives a rectangle inside the clip.
    const Rect r = Rect(Trunc(mTransX + x), Trunc(mTransY + y), width, height).Intersection(mClipRect);
    if (!r.HasArea())
        return;
    mDestImage->FillRect(r, mColor, mDrawMode);
}

void Graphics::FillRect(const Rect& rect) {
    FillRect(rect.mX, rect.mY, rect.mWidth, rect.mHeight);
}

void Graphics::DrawRect(int x, int y, int width, int height) {
    Activate();
    if (mColor.mAlpha == 0)
        return;
    // An outline covers one pixel more than its size each way, so the containment test must use
    // width + 1 and height + 1, while the slot takes the plain size.
    const Rect outline(Trunc(mTransX + x), Trunc(mTransY + y), width + 1, height + 1);
    if (mClipRect.Contains(outline)) {
        mDestImage->DrawRect(Rect(outline.mX, outline.mY, width, height), mColor, mDrawMode);
        return;
    }
    // A partly clipped outline is built from four fills, each cut on its own. The rows own the
    // corners and the columns run between them, so for positive sizes a translucent colour is not
    // blended twice on a pixel. For 10 x 5, the rows are 11 wide and the columns 4 high. The fills
    // add the translation themselves, hence the untranslated x and y.
    FillRect(x, y, width + 1, 1);
    FillRect(x, y + height, width + 1, 1);
    FillRect(x, y + 1, 1, height - 1);
    FillRect(x + width, y + 1, 1, height - 1);
}

void Graphics::DrawRect(const Rect& rect) {
    DrawRect(rect.mX, rect.mY, rect.mWidth, rect.mHeight);
}

namespace {

// Cuts the line to the clip rectangle in doubles; false when nothing is left.
bool ClipLine(const Rect& clip, double& x1, double& y1, double& x2, double& y2) {
    const double cx = clip.mX, cy = clip.mY, cr = cx + clip.mWidth, cb = cy + clip.mHeight;
    // One axis: the ends ordered along a, then cut to [lo, hi), the other coordinate b moved along.
    auto axis = [](double& a1, double& b1, double& a2, double& b2, double lo, double hi) {
        // Ordering the ends lets one pair of tests serve both directions. The ends are references,
        // so the caller's line may come back with its ends exchanged.
        if (a1 > a2) {
            std::swap(a1, a2);
            std::swap(b1, b2);
        }
        if (lo > a1) {
            if (lo > a2)
                return false;
            // The division is by a nonzero length, since a1 < lo <= a2 here. Clipping x to [0,
            // 10), the line (-5, 0)-(15, 20) gets its first end moved to (0, 5).
            b1 += (b2 - b1) * (lo - a1) / (a2 - a1);
            a1 = lo;
        }
        if (hi <= a2) {
            if (hi <= a1)
                return false;
            // The upper bound is exclusive, so the last allowed coordinate is hi - 1. The line
            // above, now from (0, 5) to (15, 20), ends at (9, 14), still on the same slope.
            b2 += (b2 - b1) * ((hi - 1) - a2) / (a2 - a1);
            a2 = hi - 1;
        }
        return true;
    };
    // The second pass swaps the roles of x and y and works on ends already cut in x; the && skips
    // it when nothing is left.
    return axis(x1, y1, x2, y2, cx, cr) && axis(y1, x1, y2, x2, cy, cb);
}

}  // namespace

void Graphics::DrawLine(int x1, int y1, int x2, int y2) {
    Activate();
    // The translation is added in double without truncation, so its fraction survives into the
    // clipping and the slot.
    double ax = x1 + static_cast<double>(mTransX), ay = y1 + static_cast<double>(mTransY);
    double bx = x2 + static_cast<double>(mTransX), by = y2 + static_cast<double>(mTransY);
    if (ClipLine(mClipRect, ax, ay, bx, by))
        mDestImage->DrawLine(ax, ay, bx, by, mColor, mDrawMode);
}

void Graphics::DrawLineAA(int x1, int y1, int x2, int y2) {
    Activate();
    double ax = x1 + static_cast<double>(mTransX), ay = y1 + static_cast<double>(mTransY);
    double bx = x2 + static_cast<double>(mTransX), by = y2 + static_cast<double>(mTransY);
    if (ClipLine(mClipRect, ax, ay, bx, by))
        mDestImage->DrawLineAA(ax, ay, bx, by, mColor, mDrawMode);
}

// Each span becomes a rectangle one pixel high, cut separately; spans wholly outside are skipped.
// The caller's array is not changed.
void Graphics::FillScanLines(Span* spans, int count) {
    Activate();
    for (int i = 0; i < count; ++i) {
        const Rect r = Rect(Trunc(mTransX + spans[i].mX), Trunc(mTransY + spans[i].mY), spans[i].mWidth, 1)
                           .Intersection(mClipRect);
        if (r.HasArea())
            mDestImage->FillRect(r, mColor, mDrawMode);
    }
}

bool Graphics::PolyFill(const Point* points, int count) {
    Activate();
    // The points go down untranslated with the truncated translation beside them, whereas the clip
    // is already in destination coordinates.
    return mDestImage->FillPolygon(points, count, mClipRect, mColor, mDrawMode, Trunc(mTransX),
                                   Trunc(mTransY));
}

void Graphics::DrawString(const std::wstring& text, int x, int y) {
    Activate();
    if (!mFont)
        return;
    // x and y are passed without the translation because the font adds it; adding it here too
    // would move the text twice. The clip is already in destination coordinates.
    mFont->DrawString(this, x, y, text, mColor, mClipRect);
}

void Graphics::DrawString(const std::string& text, int x, int y) {
    std::wstring wide;
    wide.reserve(text.size());
    // The step through unsigned char matters where char is signed: byte 0xE9 must become 233, not
    // a negative value widened to another character. UTF-8 is not decoded, so a multi-byte
    // sequence gives several characters.
    for (const char c : text)
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    DrawString(wide, x, y);
}

// ---- Images -------------------------------------------------------------------------------------

namespace {

// Replaces a view by its parent, moving the source rectangle by the view's origin.
Image* ResolveSource(Image* image, Rect& src) {
    // The source is changed in place, so callers must finish with view coordinates first. A view
    // at (32, 16) turns the source (0, 0, 8, 8) into (32, 16, 8, 8) of the parent.
    int ox = 0, oy = 0;
    Image* holder = image->ResolveView(ox, oy);
    src.mX += ox;
    src.mY += oy;
    return holder;
}

bool SourceInside(const Image* image, const Rect& src) {
    // The sums are widened to 64 bits because a large position plus a size could overflow int. The
    // test must come before ResolveSource: against a larger parent, a source outside the view
    // could pass and show neighbouring pixels.
    return static_cast<int64_t>(src.mX) + src.mWidth <= image->GetWidth() &&
           static_cast<int64_t>(src.mY) + src.mHeight <= image->GetHeight() && src.mX >= 0 && src.mY >= 0;
}

}  // namespace

void Graphics::NoteImage(Image* image, const Rect& src, const Rect& dest) {
    // Testing the switch first avoids building the target on each image draw while recording is
    // off.
    if (DrawRecord::Enabled())
        DrawRecord::ImageDrawn(RecordTarget(*this), image, src, dest);
}

void DrawRecord::Add(Graphics* g, DrawRecordEntry entry) {
    if (Enabled() && g != nullptr)
        Add(RecordTarget(*g), std::move(entry));
}

void Graphics::DrawImage(Image* image, int x, int y) {
    if (image == nullptr)
        return;
    DrawImage(image, x, y, Rect(0, 0, image->GetWidth(), image->GetHeight()));
}

void Graphics::DrawImage(Image* image, int x, int y, const Rect& src) {
    Activate();
    // A source reaching outside the image is refused whole, not cropped.
    if (image == nullptr || !SourceInside(image, src))
        return;
    // The translation is truncated before x is added: a translation of -0.5 with x = 5 gives 5,
    // while the stretched forms truncate the sum and give 4.
    const int dx = x + Trunc(mTransX);
    const int dy = y + Trunc(mTransY);
    if (mScaleX == 1 && mScaleY == 1) {
        const Rect dest(dx, dy, src.mWidth, src.mHeight);
        // The record gets the full destination because it pairs with the full source; a cut
        // rectangle here would misplace the image's texts. The record applies the clip itself.
        NoteImage(image, src, dest);
        const Rect cut = dest.Intersection(mClipRect);
        if (!cut.HasArea())
            return;
        // What the clip takes off the left or top is skipped in the source too. With a 20-wide
        // source at -5 and a clip starting at 0, the copy starts 5 pixels into the source and is
        // 15 wide.
        Rect s(src.mX + (cut.mX - dest.mX), src.mY + (cut.mY - dest.mY), cut.mWidth, cut.mHeight);
        Image* holder = ResolveSource(image, s);
        mDestImage->Blt(holder, cut.mX, cut.mY, s, ImageColor(), mDrawMode);
        return;
    }
    const float ox = mScaleOrigX, oy = mScaleOrigY;
    // The position scales about the origin and rounds down, the size rounds up, so neighbouring
    // pieces may overlap but leave no gap. At scale 1.5 with origin 10, x = 13 gives floor(4.5) +
    // 10 = 14, and a width of 7 becomes 11.
    const Rect dest(Trunc(std::floor(static_cast<float>((static_cast<float>(dx) - ox) * mScaleX)) + ox),
                    Trunc(std::floor(static_cast<float>((static_cast<float>(dy) - oy) * mScaleY)) + oy),
                    Trunc(std::ceil(static_cast<float>(src.mWidth * mScaleX))),
                    Trunc(std::ceil(static_cast<float>(src.mHeight * mScaleY))));
    NoteImage(image, src, dest);
    Rect s = src;
    Image* holder = ResolveSource(image, s);
    mDestImage->StretchBlt(holder, dest, s, mClipRect, ImageColor(), mDrawMode, mFastStretch);
}

void Graphics::DrawImage(Image* image, int x, int y, int width, int height) {
    Activate();
    if (image == nullptr)
        return;
    Rect s(0, 0, image->GetWidth(), image->GetHeight());
    // Noted before ResolveSource, which moves s into the parent's coordinates.
    NoteImage(image, s, Rect(Trunc(mTransX + x), Trunc(mTransY + y), width, height));
    Image* holder = ResolveSource(image, s);
    // The clip goes down with the stretch because a cut made here could fall between source
    // pixels: with 10 pixels stretched to 25, one destination pixel is 0.4 of a source pixel.
    mDestImage->StretchBlt(holder, Rect(Trunc(mTransX + x), Trunc(mTransY + y), width, height), s, mClipRect,
                           ImageColor(), mDrawMode, mFastStretch);
}

void Graphics::DrawImage(Image* image, const Rect& dest, const Rect& src) {
    Activate();
    if (image == nullptr)
        return;
    Rect s = src;
    NoteImage(image, src,
              Rect(Trunc(mTransX + dest.mX), Trunc(mTransY + dest.mY), dest.mWidth, dest.mHeight));
    Image* holder = ResolveSource(image, s);
    mDestImage->StretchBlt(
        holder, Rect(Trunc(mTransX + dest.mX), Trunc(mTransY + dest.mY), dest.mWidth, dest.mHeight), s,
        mClipRect, ImageColor(), mDrawMode, mFastStretch);
}

void Graphics::DrawImageF(Image* image, float x, float y) {
    if (image == nullptr)
        return;
    DrawImageF(image, x, y, Rect(0, 0, image->GetWidth(), image->GetHeight()));
}

void Graphics::DrawImageF(Image* image, float x, float y, const Rect& src) {
    Activate();
    if (image == nullptr)
        return;
    Rect s = src;
    NoteImage(image, src, Rect(Trunc(mTransX + x), Trunc(mTransY + y), src.mWidth, src.mHeight));
    Image* holder = ResolveSource(image, s);
    // The slot keeps the fractional position and does the clipping; only the draw record sees
    // truncated coordinates.
    mDestImage->BltF(holder, mTransX + x, mTransY + y, s, mClipRect, ImageColor(), mDrawMode);
}

void Graphics::DrawImageMirror(Image* image, int x, int y, bool mirror) {
    if (image == nullptr)
        return;
    DrawImageMirror(image, x, y, Rect(0, 0, image->GetWidth(), image->GetHeight()), mirror);
}

void Graphics::DrawImageMirror(Image* image, int x, int y, const Rect& src, bool mirror) {
    if (!mirror) {
        DrawImage(image, x, y, src);
        return;
    }
    Activate();
    if (image == nullptr || !SourceInside(image, src))
        return;
    const Rect dest(Trunc(mTransX + x), Trunc(mTransY + y), src.mWidth, src.mHeight);
    NoteImage(image, src, dest);
    // With a 20-wide source at x = 90 and a clip ending at 100, the cut is 10 wide and the source
    // starts at 0 + 110 - 100 = 10, so its right half is shown, mirrored.
    const Rect cut = dest.Intersection(mClipRect);
    if (!cut.HasArea())
        return;
    // The source keeps its right end: what the clip cuts off the destination's right edge comes
    // off the source's left edge.
    Rect s(src.mX + (dest.mX + src.mWidth) - (cut.mX + cut.mWidth), src.mY + cut.mY - dest.mY, cut.mWidth,
           cut.mHeight);
    Image* holder = ResolveSource(image, s);
    mDestImage->BltMirror(holder, cut.mX, cut.mY, s, ImageColor(), mDrawMode);
}

void Graphics::DrawImageMirror(Image* image, const Rect& dest, const Rect& src, bool mirror) {
    if (!mirror) {
        DrawImage(image, dest, src);
        return;
    }
    // Equal sizes need no stretching and take the one-to-one mirror. That path adds the
    // translation, so dest is passed on as given, and it also refuses a source outside the image.
    if (dest.mWidth == src.mWidth && dest.mHeight == src.mHeight) {
        DrawImageMirror(image, dest.mX, dest.mY, src, true);
        return;
    }
    Activate();
    if (image == nullptr)
        return;
    Rect s = src;
    NoteImage(image, src,
              Rect(Trunc(mTransX + dest.mX), Trunc(mTransY + dest.mY), dest.mWidth, dest.mHeight));
    Image* holder = ResolveSource(image, s);
    mDestImage->StretchBltMirror(
        holder, Rect(Trunc(mTransX + dest.mX), Trunc(mTransY + dest.mY), dest.mWidth, dest.mHeight), s,
        mClipRect, ImageColor(), mDrawMode, mFastStretch);
}

void Graphics::DrawImageRotated(Image* image, float x, float y, double angle, float centerX, float centerY,
                                const Rect* src) {
    Activate();
    if (image == nullptr)
        return;
    Rect s = src != nullptr ? *src : Rect(0, 0, image->GetWidth(), image->GetHeight());
    // Recorded unturned: a turned text is not read as cut.
    NoteImage(image, s, Rect(Trunc(mTransX + x), Trunc(mTransY + y), s.mWidth, s.mHeight));
    Image* holder = ResolveSource(image, s);
    // Position and centre stay fractional, and the clip goes down uncut because the turned image
    // no longer fills an upright rectangle.
    mDestImage->BltRotated(holder, mTransX + x, mTransY + y, s, mClipRect, ImageColor(), mDrawMode, angle,
                           centerX, centerY);
}

void Graphics::DrawImageRotated(Image* image, int x, int y, double angle, int centerX, int centerY,
                                const Rect* src) {
    DrawImageRotated(image, static_cast<float>(x), static_cast<float>(y), angle, static_cast<float>(centerX),
                     static_cast<float>(centerY), src);
}

void Graphics::DrawImageMatrix(Image* image, const Matrix3& matrix, float x, float y) {
    if (image == nullptr)
        return;
    DrawImageMatrix(image, matrix, Rect(0, 0, image->GetWidth(), image->GetHeight()), x, y);
}

void Graphics::DrawImageMatrix(Image* image, const Matrix3& matrix, const Rect& src, float x, float y) {
    Activate();
    if (image == nullptr)
        return;
    // The corner work serves the record alone, so it is skipped while recording is off.
    if (DrawRecord::Enabled()) {
        // The source's corners about its centre through the matrix: the box they span.
        const float hw = static_cast<float>(src.mWidth) / 2, hh = static_cast<float>(src.mHeight) / 2;
        float left = 0, top = 0, right = 0, bottom = 0;
        for (int corner = 0; corner < 4; ++corner) {
            const FPoint2 p = matrix.TransformPoint(corner % 2 ? hw : -hw, corner / 2 ? hh : -hh);
            // The first corner sets all four limits; starting from the zeros instead would stretch
            // the box to the origin whenever a matrix moves the image away from it. A 40 x 20
            // source doubled in size spans -40 to 40 and -20 to 20, recorded as 80 x 40.
            left = corner ? std::min(left, p.x) : p.x, right = corner ? std::max(right, p.x) : p.x;
            top = corner ? std::min(top, p.y) : p.y, bottom = corner ? std::max(bottom, p.y) : p.y;
        }
        NoteImage(image, src,
                  Rect(Trunc(mTransX + x + left), Trunc(mTransY + y + top), Trunc(right - left + 0.5f),
                       Trunc(bottom - top + 0.5f)));
    }
    // The image and src are passed unresolved, so for a view the slot receives the view itself and
    // a source in the view's coordinates.
    mDestImage->BltMatrix(image, mTransX + x, mTransY + y, matrix, mClipRect, ImageColor(), mDrawMode, src,
                          mLinearFilter);
}

void Graphics::DrawImageTransform(Image* image, Transform& transform, float x, float y) {
    if (image == nullptr)
        return;
    const Rect whole(0, 0, image->GetWidth(), image->GetHeight());
    const float hw = static_cast<float>(image->GetWidth()) / 2;
    const float hh = static_cast<float>(image->GetHeight()) / 2;
    const Transform& t = transform;
    // The order of the tests matters: matrix mode overrides the separate rotation and scale
    // fields, and a pure horizontal flip is caught before general scaling so that it can avoid a
    // stretch.
    if (t.mMatrixMode) {
        DrawImageMatrix(image, transform.GetMatrix(), whole, x, y);
    } else if (t.mHaveRot) {
        // The pivot is measured from the image's top-left, and the image is placed so that the
        // pivot lands on x + mTransX2. For a 40-wide image at x = 100 with mTransX1 = 5, cx is 15
        // and px is 85.5, cut to 85, so the pivot is at 100.
        const float cx = hw - t.mTransX1, cy = hh - t.mTransY1;
        const double px = x + t.mTransX2 - cx + 0.5, py = y + t.mTransY2 - cy + 0.5;
        DrawImageRotated(image, Trunc(px), Trunc(py), t.mRot, Trunc(cx), Trunc(cy), &whole);
    } else if (t.mHaveScale && t.mScaleX == -1 && t.mScaleY == 1) {
        DrawImageMirror(image, Trunc(x + t.mTransX1 + t.mTransX2 - hw + 0.5),
                        Trunc(y + t.mTransY1 + t.mTransY2 - hh + 0.5), whole, true);
    } else if (t.mHaveScale) {
        // w and h are half the scaled size, which centres the result: a 40 x 20 image scaled by 2
        // and 1.5 at (100, 100) fills (60, 85, 80, 30).
        const float w = hw * t.mScaleX, h = hh * t.mScaleY;
        const Rect dest(Trunc(x + t.mTransX2 - w), Trunc(y + t.mTransY2 - h), Trunc(2 * w), Trunc(2 * h));
        DrawImageMirror(image, dest, whole, t.mScaleX == -1);
    } else {
        // Adding 0.5 before truncation rounds nonnegative positions to the nearest pixel: a
        // 25-wide image centred on 100 starts at 88.
        DrawImage(image, Trunc(x + t.mTransX1 + t.mTransX2 - hw + 0.5),
                  Trunc(y + t.mTransY1 + t.mTransY2 - hh + 0.5), whole);
    }
}

void Graphics::DrawImageTransformF(Image* image, Transform& transform, float x, float y) {
    if (image == nullptr)
        return;
    DrawImageTransformF(image, transform, Rect(0, 0, image->GetWidth(), image->GetHeight()), x, y);
}

void Graphics::DrawImageTransformF(Image* image, Transform& transform, const Rect& src, float x, float y) {
    if (image == nullptr)
        return;
    // The centre is that of the source rectangle, not of the whole image.
    const float hw = static_cast<float>(src.mWidth) / 2;
    const float hh = static_cast<float>(src.mHeight) / 2;
    const Transform& t = transform;
    // On the screen all transforms go through the matrix blit. The cheaper branches below serve
    // other destinations; there rotation and plain placement keep fractions, while flips and
    // stretches still land on whole pixels.
    if (t.mMatrixMode || mIsScreen) {
        DrawImageMatrix(image, transform.GetMatrix(), src, x, y);
    } else if (t.mHaveRot) {
        const float cx = hw - t.mTransX1, cy = hh - t.mTransY1;
        const float px = static_cast<float>(x + t.mTransX2 - cx + 0.5);
        const float py = static_cast<float>(y + t.mTransY2 - cy + 0.5);
        DrawImageRotated(image, px, py, t.mRot, cx, cy, &src);
    } else if (t.mHaveScale && t.mScaleX == -1 && t.mScaleY == 1) {
        DrawImageMirror(image, Trunc(x + t.mTransX1 + t.mTransX2 - hw + 0.5),
                        Trunc(y + t.mTransY1 + t.mTransY2 - hh + 0.5), src, true);
    } else if (t.mHaveScale) {
        const float w = hw * t.mScaleX, h = hh * t.mScaleY;
        const Rect dest(Trunc(x + t.mTransX2 - w), Trunc(y + t.mTransY2 - h), Trunc(2 * w), Trunc(2 * h));
        DrawImageMirror(image, dest, src, t.mScaleX == -1);
    } else {
        DrawImageF(image, static_cast<float>(x + t.mTransX1 + t.mTransX2 - hw + 0.5),
                   static_cast<float>(y + t.mTransY1 + t.mTransY2 - hh + 0.5), src);
    }
}

void Graphics::DrawTrianglesTex(Image* image, const TriVertex* triangles, int count) {
    Activate();
    if (image == nullptr || triangles == nullptr || count <= 0)
        return;
    // The vertices stay untranslated and the translation goes beside them. Triangle draws are not
    // reported to the draw record.
    mDestImage->BltTrianglesTex(image, triangles, count, mClipRect, ImageColor(), mDrawMode, mTransX, mTransY,
                                mLinearFilter);
}

void Graphics::DrawTrianglesTex2(Image* image, const TriVertex* triangles, int count) {
    Activate();
    if (image == nullptr || triangles == nullptr || count <= 0)
        return;
    mDestImage->BltTrianglesTex2(image, triangles, count, mClipRect, ImageColor(), mDrawMode, mTransX,
                                 mTransY, mLinearFilter);
}

void Graphics::DrawNineSliceBox(const Rect& dest, Image* image) {
    if (image == nullptr)
        return;
    DrawNineSliceBox(Rect(0, 0, image->GetWidth(), image->GetHeight()), dest, image);
}

void Graphics::DrawNineSliceBox(const Rect& src, const Rect& dest, Image* image) {
    if (image == nullptr || !src.HasArea())
        return;
    // The division remainder goes to the middle piece: 32 pixels split into 10, 12 and 10. The
    // middle is therefore at least 1 pixel for any source with area, which keeps tiles from
    // dividing by zero.
    const int cw = src.mWidth / 3, ch = src.mHeight / 3;
    const int mw = src.mWidth - 2 * cw, mh = src.mHeight - 2 * ch;
    const auto tiles = [](int length, int piece) { return length <= 0 ? 0 : (length + piece - 1) / piece; };
    // Rounded up so the tiles cover the gap: a 100-wide box leaves 80 for 12-pixel tiles, giving 7
    // columns, and the clip removes the 4 extra pixels. A box no wider than its two corners gets
    // no columns.
    const int columns = tiles(dest.mWidth - 2 * cw, mw);
    const int rows = tiles(dest.mHeight - 2 * ch, mh);

    // Corners.
    DrawImage(image, dest.mX, dest.mY, Rect(src.mX, src.mY, cw, ch));
    DrawImage(image, dest.mX + dest.mWidth - cw, dest.mY, Rect(src.mX + cw + mw, src.mY, cw, ch));
    DrawImage(image, dest.mX, dest.mY + dest.mHeight - ch, Rect(src.mX, src.mY + ch + mh, cw, ch));
    DrawImage(image, dest.mX + dest.mWidth - cw, dest.mY + dest.mHeight - ch,
              Rect(src.mX + cw + mw, src.mY + ch + mh, cw, ch));
    {
        // Top and bottom edges.
        Graphics g(*this);
        // The corners are already drawn, so the clip must stop the last tile from painting over
        // the right one. It is set on a copy, which leaves this context's clip untouched.
        g.ClipRect(dest.mX + cw, dest.mY, dest.mWidth - 2 * cw, dest.mHeight);
        for (int k = 0; k < columns; ++k) {
            g.DrawImage(image, dest.mX + cw + k * mw, dest.mY, Rect(src.mX + cw, src.mY, mw, ch));
            g.DrawImage(image, dest.mX + cw + k * mw, dest.mY + dest.mHeight - ch,
                        Rect(src.mX + cw, src.mY + ch + mh, mw, ch));
        }
    }
    {
        // Left and right edges.
        Graphics g(*this);
        // The same vertical limit keeps the last row of side tiles off the bottom corners.
        g.ClipRect(dest.mX, dest.mY + ch, dest.mWidth, dest.mHeight - 2 * ch);
        for (int k = 0; k < rows; ++k) {
            g.DrawImage(image, dest.mX, dest.mY + ch + k * mh, Rect(src.mX, src.mY + ch, cw, mh));
            g.DrawImage(image, dest.mX + dest.mWidth - cw, dest.mY + ch + k * mh,
                        Rect(src.mX + cw + mw, src.mY + ch, cw, mh));
        }
    }
    {
        // Centre.
        Graphics g(*this);
        // Both limits apply here, because the last column and the last row can each run over an
        // edge.
        g.ClipRect(dest.mX + cw, dest.mY + ch, dest.mWidth - 2 * cw, dest.mHeight - 2 * ch);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c)
                g.DrawImage(image, dest.mX + cw + c * mw, dest.mY + ch + r * mh,
                            Rect(src.mX + cw, src.mY + ch, mw, mh));
        }
    }
    // The three copies named themselves active on the destination and are now destroyed, so this
    // context must take their place.
    Activate();
}

}  // namespace Lark
