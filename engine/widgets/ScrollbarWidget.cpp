/*
 * Turns a value, a maximum and a page into a thumb on a track, and mouse input back into values.
 * Track presses, thumb drags, arrow steps and held repeats end in SetValue, which clamps and then
 * tells the listener; a new maximum or page goes through ClampValue, which tells it only if the
 * value had to move. Thumb size and position are computed afresh from these numbers whenever asked
 * for, so drawing and hit testing agree. A track press starts a mode that Update carries on until
 * MouseUp, or until the pointer is no longer on that side of the thumb.
 */
#include "engine/widgets/ScrollbarWidget.h"

#include <algorithm>

#include "engine/graphics/Graphics.h"

namespace Lark {

namespace {

// Updates a track or arrow must be held before it repeats, and the counts it restarts from.
constexpr int kRepeatDelay = 25;
// Restarting at 20 leaves 5 updates to reach 25 again; the arrows' 24 leaves one.
constexpr int kTrackRepeatRestart = 20;
constexpr int kArrowRepeatRestart = 24;
constexpr int kMinThumbSize = 8;

const Color kFace(212, 212, 212);
const Color kShadow(132, 132, 132);
const Color kLight(255, 255, 255);
const Color kDark(0, 0, 0);

// The fills overlap, so their order matters: the shadow, drawn last, covers the ends of the light
// lines. The outermost top row and left column keep the face colour.
void DrawRaisedBevel(Graphics* g, int x, int y, int w, int h) {
    g->SetColor(kFace);
    g->FillRect(x, y, w, h);
    g->SetColor(kLight);
    g->FillRect(x + 1, y + 1, w - 2, 1);
    g->FillRect(x + 1, y + 1, 1, h - 2);
    g->SetColor(kDark);
    g->FillRect(x, y + h - 1, w, 1);
    g->FillRect(x + w - 1, y, 1, h);
    g->SetColor(kShadow);
    g->FillRect(x + 1, y + h - 2, w - 2, 1);
    g->FillRect(x + w - 2, y + 1, 1, h - 2);
}

}  // namespace

ScrollbuttonWidget::ScrollbuttonWidget(int id, ButtonListener* listener, int arrowType)
    : ButtonWidget(id, listener), mType(arrowType) {}

void ScrollbuttonWidget::Draw(Graphics* g) {
    const bool pressed = IsButtonDown();
    const int p = pressed ? 1 : 0;
    if (pressed) {
        g->SetColor(kFace);
        g->FillRect(0, 0, mWidth, mHeight);
        g->SetColor(kShadow);
        g->DrawRect(0, 0, mWidth - 1, mHeight - 1);
    } else {
        DrawRaisedBevel(g, 0, 0, mWidth, mHeight);
    }
    g->SetColor(mDisabled ? kShadow : kDark);
    const bool vertical = !mHorizontal && mType != 3 && mType != 4;
    // Four strips 1, 3, 5 and 7 pixels long form the arrow, with c = 0 as its tip. In a 16 by 16
    // button an up arrow covers rows 6 to 9 around column 7; pressed, p moves it one pixel right
    // and down.
    for (int c = 0; c < 4; ++c) {
        if (vertical) {
            const bool down = mId != 0 && mType != 1;
            const int y = down ? (mHeight - 4) / 2 + p - c + 3 : c + (mHeight - 4) / 2 + p;
            g->FillRect(mWidth / 2 - c - (1 - p), y, 2 * c + 1, 1);
        } else {
            const bool right = mId != 0 && mType != 3;
            const int x = right ? (mWidth - 4) / 2 + p - c + 3 : c + (mWidth - 4) / 2 + p;
            g->FillRect(x, mHeight / 2 - c - (1 - p), 1, 2 * c + 1);
        }
    }
}

ScrollbarWidget::ScrollbarWidget(int id, ScrollListener* listener)
    : mUpButton(new ScrollbuttonWidget(0, this, 0)),
      mDownButton(new ScrollbuttonWidget(1, this, 0)),
      mId(id),
      mScrollListener(listener) {
    // Maximum and page both start at 0, so there is nothing to scroll; ClampValue enables all
    // three once the maximum exceeds the page.
    SetDisabled(true);
    mUpButton->SetDisabled(true);
    mDownButton->SetDisabled(true);
    AddWidget(mUpButton);
    AddWidget(mDownButton);
}

ScrollbarWidget::~ScrollbarWidget() {
    // The container holds plain pointers and does not own its children, so the buttons are
    // unlinked before they are deleted.
    RemoveWidget(mUpButton);
    RemoveWidget(mDownButton);
    delete mUpButton;
    delete mDownButton;
}

// Hides the bar at once, even if it could scroll; the next ClampValue decides the visibility.
// Passing false leaves the visibility as it is.
void ScrollbarWidget::SetHideWhenUnneeded(bool hide) {
    mInvisIfNoScroll = hide;
    if (hide) {
        SetVisible(false);
        mUpButton->SetVisible(false);
        mDownButton->SetVisible(false);
    }
}

// The upper limit comes first so that 0 wins when the page exceeds the maximum: with maximum 5 and
// page 8 the value becomes -3, then 0.
void ScrollbarWidget::ClampValue() {
    const double old = mValue;
    if (mValue > mMaxValue - mPageSize)
        mValue = mMaxValue - mPageSize;
    if (mValue < 0)
        mValue = 0;
    const bool disabled = !(mMaxValue > mPageSize);
    SetDisabled(disabled);
    mUpButton->SetDisabled(disabled);
    mDownButton->SetDisabled(disabled);
    if (mInvisIfNoScroll) {
        SetVisible(!disabled);
        mUpButton->SetVisible(!disabled);
        mDownButton->SetVisible(!disabled);
    }
    if (mValue != old && mScrollListener != nullptr)
        mScrollListener->ScrollPosition(mId, mValue);
}

void ScrollbarWidget::SetValue(double value) {
    mValue = value;
    ClampValue();
    // Reports even an unchanged value, unlike ClampValue.
    if (mScrollListener != nullptr)
        mScrollListener->ScrollPosition(mId, mValue);
    MarkDirty();
}

void ScrollbarWidget::SetMaxValue(double maxValue) {
    mMaxValue = maxValue;
    ClampValue();
    MarkDirty();
}

void ScrollbarWidget::SetPageSize(double pageSize) {
    mPageSize = pageSize;
    ClampValue();
    MarkDirty();
}

void ScrollbarWidget::SetHorizontal(bool horizontal) {
    mHorizontal = horizontal;
    mUpButton->mHorizontal = horizontal;
    mDownButton->mHorizontal = horizontal;
}

// Places a square button at each end, its side the bar's thickness. SetHorizontal moves nothing,
// so the orientation must be set before this call.
void ScrollbarWidget::ResizeScrollbar(int x, int y, int width, int height) {
    Widget::Resize(x, y, width, height);
    if (mHorizontal) {
        mUpButton->Resize(0, 0, height, height);
        mDownButton->Resize(width - height, 0, height, height);
    } else {
        mUpButton->Resize(0, 0, width, width);
        mDownButton->Resize(0, height - width, width, width);
    }
}

// Allows one unit of slack: with maximum 100 and page 20, a value of 79 counts as the bottom and
// 78.5 does not.
bool ScrollbarWidget::AtBottom() {
    return mMaxValue - mPageSize - mValue <= 1;
}

void ScrollbarWidget::GoToBottom() {
    mValue = mMaxValue - mPageSize;
    ClampValue();
    SetValue(mValue);
}

int ScrollbarWidget::GetTrackSize() {
    return (mHorizontal ? mWidth : mHeight) - 2 * ButtonSize();
}

// A page above the maximum gives 0, and Draw then leaves the thumb out. Otherwise the thumb takes
// the page's share of the track: a track of 168 with page 20 of 100 gives 33.6, rounded to 34.
int ScrollbarWidget::GetThumbSize() {
    if (mMaxValue < mPageSize)
        return 0;
    // With nothing to scroll (maximum 0) the thumb fills the track.
    const double ratio = mMaxValue > 0 ? mPageSize / mMaxValue : 1.0;
    return std::max(kMinThumbSize, static_cast<int>(GetTrackSize() * ratio + 0.5));
}

int ScrollbarWidget::GetThumbPosition() {
    const double range = mMaxValue - mPageSize;
    // With a page that holds everything the thumb rests at the start of the track.
    if (mMaxValue < mPageSize || range <= 0)
        return ButtonSize();
    // Maps the value onto the room the thumb has left. With 16-pixel buttons, track 168, thumb 34,
    // range 80 and value 40 this is 134 * 40 / 80 = 67, plus 16 for the first button: 83.
    return static_cast<int>((GetTrackSize() - GetThumbSize()) * mValue / range + 0.5) + ButtonSize();
}

int ScrollbarWidget::ThumbCompare(int x, int y) {
    const int p = mHorizontal ? x : y;
    const int position = GetThumbPosition();
    if (p < position)
        return -1;
    // The end is exclusive: a thumb of 34 at 83 covers 83 to 116.
    if (p >= position + GetThumbSize())
        return 1;
    return 0;
}

void ScrollbarWidget::SetThumbPosition(int position) {
    const int travel = GetTrackSize() - GetThumbSize();
    // A thumb that fills the track cannot be moved.
    if (travel <= 0)
        return;
    // The inverse of GetThumbPosition: 83 gives 80 * 67 / 134 = 40. Positions beyond the track are
    // left to SetValue to clamp.
    SetValue((mMaxValue - mPageSize) * (position - ButtonSize()) / static_cast<double>(travel));
}

void ScrollbarWidget::MouseDown(int x, int y, int button, int clickCount) {
    (void)button, (void)clickCount;
    if (mDisabled)
        return;
    switch (ThumbCompare(x, y)) {
        case -1:
            SetValue(mValue - mPageSize);
            mUpdateMode = 1;
            mUpdateAcc = 0;
            break;
        case 0:
            mPressedOnThumb = true;
            mMouseDownX = x;
            mMouseDownY = y;
            // MouseDrag measures from this press position rather than from the previous event, so
            // rounding does not build up during a drag.
            mMouseDownThumbPos = GetThumbPosition();
            break;
        default:
            SetValue(mValue + mPageSize);
            mUpdateMode = 2;
            mUpdateAcc = 0;
            break;
    }
    // Update compares this point with the thumb to decide whether the held track still pages.
    mLastMouseX = x;
    mLastMouseY = y;
}

void ScrollbarWidget::MouseDrag(int x, int y) {
    if (mPressedOnThumb)
        SetThumbPosition(mMouseDownThumbPos + (mHorizontal ? x - mMouseDownX : y - mMouseDownY));
    mLastMouseX = x;
    mLastMouseY = y;
}

void ScrollbarWidget::MouseUp(int x, int y, int button, int clickCount) {
    (void)x, (void)y, (void)button, (void)clickCount;
    mUpdateMode = 0;
    mPressedOnThumb = false;
    MarkDirty();
}

void ScrollbarWidget::Update() {
    Widget::Update();
    if (mUpdateMode == 0)
        return;
    const int held = mUpdateMode == 1 ? -1 : 1;
    // Stops once the thumb has reached the pointer or the pointer has moved off that side;
    // otherwise the thumb would page past it. Only a new press starts the repeat again.
    if (ThumbCompare(mLastMouseX, mLastMouseY) != held) {
        mUpdateMode = 0;
        MarkDirty();
        return;
    }
    if (++mUpdateAcc >= kRepeatDelay) {
        SetValue(mValue + held * mPageSize);
        mUpdateAcc = kTrackRepeatRestart;
    }
}

void ScrollbarWidget::ButtonPressed(int id) {
    mButtonAcc = 0;
    SetValue(mValue + (id == 0 ? -1 : 1));
}

// Both arrows share the counter, which ButtonPressed sets back to 0 at each press.
void ScrollbarWidget::ButtonHeld(int id) {
    if (++mButtonAcc >= kRepeatDelay) {
        SetValue(mValue + (id == 0 ? -1 : 1));
        mButtonAcc = kArrowRepeatRestart;
    }
}

void ScrollbarWidget::DrawThumb(Graphics* g, int x, int y, int width, int height) {
    DrawRaisedBevel(g, x, y, width, height);
}

// Paints the track on both sides of the thumb, with the side being paged in the dark colour. When
// the thumb size is 0 the two fills meet and cover the whole bar.
void ScrollbarWidget::Draw(Graphics* g) {
    const int size = GetThumbSize();
    const int position = GetThumbPosition();
    const Color held(48, 48, 48);
    const Color idle(232, 232, 232);
    if (mHorizontal) {
        g->SetColor(mUpdateMode == 1 ? held : idle);
        g->FillRect(0, 0, position, mHeight);
        if (size > 0)
            DrawThumb(g, position, 0, size, mHeight);
        g->SetColor(mUpdateMode == 2 ? held : idle);
        g->FillRect(position + size, 0, mWidth - position - size, mHeight);
    } else {
        g->SetColor(mUpdateMode == 1 ? held : idle);
        g->FillRect(0, 0, mWidth, position);
        if (size > 0)
            DrawThumb(g, 0, position, mWidth, size);
        g->SetColor(mUpdateMode == 2 ? held : idle);
        g->FillRect(0, position + size, mWidth, mHeight - position - size);
    }
}

}  // namespace Lark
