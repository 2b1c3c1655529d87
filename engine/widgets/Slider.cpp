/*
 * Keeps a value from 0 to 1 and maps it to a thumb that travels the slider's length less its own.
 * MouseDown either grabs the thumb, after which MouseDrag turns pointer positions into values, or
 * jumps the value to the pressed point without starting a drag. The listener hears of changes
 * during a drag and of the final value from MouseUp. Hit testing and drawing derive the thumb's
 * place from the same value, so they match.
 */
#include "engine/widgets/Slider.h"

#include <algorithm>

#include "engine/graphics/Graphics.h"
#include "engine/widgets/WidgetHost.h"
#include "engine/widgets/WidgetManager.h"

namespace Lark {

Slider::Slider(const boost::shared_ptr<Image>& trackImage, const boost::shared_ptr<Image>& thumbImage, int id,
               SliderListener* listener)
    : mListener(listener), mId(id), mTrackImage(trackImage), mThumbImage(thumbImage) {}

Slider::~Slider() {
    mThumbImage.reset();
    mTrackImage.reset();
}

// Without a thumb image the length is 0: no press can grab anything, and each one counts as a
// press on the track.
int Slider::ThumbLength() const {
    if (!mThumbImage)
        return 0;
    return mHorizontal ? mThumbImage->GetWidth() : mThumbImage->GetHeight();
}

// With length 200, thumb 20 and value 0.5 the thumb starts at 180 * 0.5 = 90.
int Slider::ThumbStart() const {
    return static_cast<int>((Length() - ThumbLength()) * mVal);
}

void Slider::SetCursor(int cursor) {
    // A slider that is not attached has no manager, and so no host to ask.
    if (mManager != nullptr)
        mManager->GetHost()->SetCursor(cursor);
}

void Slider::SetValue(double value) {
    mVal = std::clamp(value, 0.0, 1.0);
    MarkDirtyFull();
}

void Slider::MouseDown(int x, int y, int clickCode) {
    (void)clickCode;
    const int p = mHorizontal ? x : y;
    const int start = ThumbStart();
    if (p >= start && p < start + ThumbLength()) {
        SetCursor(CURSOR_DRAGGING);
        // Remembers where in the thumb it was grabbed, so that it does not jump to the pointer: a
        // press at 95 on a thumb at 90 keeps 5, and a drag to 104 gives 99 / 180 = 0.55.
        mRelX = x - (mHorizontal ? start : 0);
        mRelY = y - (mHorizontal ? 0 : start);
        mDragging = true;
    } else if (Length() > 0) {
        // Divides by the whole length, not the travel, which puts the thumb under the pointer: a
        // press at 50 of 200 gives 0.25, and a thumb of 20 then starts at 45.
        SetValue(p / static_cast<double>(Length()));
    }
}

void Slider::MouseDrag(int x, int y) {
    if (!mDragging)
        return;
    const int travel = Length() - ThumbLength();
    // A thumb as long as the track cannot move.
    if (travel <= 0)
        return;
    const int p = mHorizontal ? x - mRelX : y - mRelY;
    const double value = std::clamp(p / static_cast<double>(travel), 0.0, 1.0);
    // Dragging on beyond an end clamps to the same value, so the listener is not told again.
    if (value == mVal)
        return;
    mVal = value;
    if (mListener != nullptr)
        mListener->SliderValueChanged(mId, mVal);
    MarkDirtyFull();
}

void Slider::MouseUp(int x, int y) {
    (void)x, (void)y;
    mDragging = false;
    SetCursor(CURSOR_POINTER);
    if (mListener != nullptr)
        mListener->SliderValueChanged(mId, mVal);
}

void Slider::MouseMove(int x, int y) {
    const int p = mHorizontal ? x : y;
    const int start = ThumbStart();
    SetCursor(p >= start && p < start + ThumbLength() ? CURSOR_DRAGGING : CURSOR_POINTER);
}

void Slider::MouseLeave() {
    // During a drag the pointer may leave the slider, and the dragging cursor stays until MouseUp.
    if (!mDragging)
        SetCursor(CURSOR_POINTER);
}

void Slider::Draw(Graphics* g) {
    if (mTrackImage) {
        Image* track = mTrackImage.get();
        if (mHorizontal) {
            const int a = track->GetWidth() / 3;
            const int b = track->GetHeight();
            const int y0 = (mHeight - b) / 2;
            g->DrawImage(track, 0, y0, Rect(0, 0, a, b));
            // An image narrower than three pixels gives a cell width of 0, which would divide by
            // zero below.
            if (a > 0) {
                Graphics middle(*g);
                middle.ClipRect(a, y0, mWidth - 2 * a, b);
                // Rounds the tile count up: width 200 with cells of 30 leaves 140 in the middle
                // and gives 169 / 30 = 5 tiles. The clip cuts the last one where the end cell
                // begins.
                const int count = (mWidth - a - 1) / a;
                for (int i = 0; i < count; ++i)
                    middle.DrawImage(track, a + i * a, y0, Rect(a, 0, a, b));
            }
            g->DrawImage(track, mWidth - a, y0, Rect(2 * a, 0, a, b));
        } else {
            const int a = track->GetWidth();
            const int b = track->GetHeight() / 3;
            g->DrawImage(track, 0, 0, Rect(0, 0, a, b));
            if (b > 0) {
                Graphics middle(*g);
                middle.ClipRect(0, b, a, mHeight - 2 * b);
                const int count = (mHeight - b - 1) / b;
                for (int i = 0; i < count; ++i)
                    middle.DrawImage(track, 0, b + i * b, Rect(0, b, a, b));
            }
            g->DrawImage(track, 0, mHeight - b, Rect(0, 2 * b, a, b));
        }
    }
    if (mThumbImage) {
        Image* thumb = mThumbImage.get();
        if (mHorizontal)
            g->DrawImage(thumb, ThumbStart(), (mHeight - thumb->GetHeight()) / 2);
        else
            g->DrawImage(thumb, (mWidth - thumb->GetWidth()) / 2,
                         static_cast<int>((mHeight - thumb->GetHeight()) * mVal));
    }
}

}  // namespace Lark
