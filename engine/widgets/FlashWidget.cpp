#include "engine/widgets/FlashWidget.h"

#include "engine/graphics/Graphics.h"
#include "engine/widgets/WidgetHost.h"
#include "engine/widgets/WidgetManager.h"

namespace Lark {

FlashWidget::FlashWidget(int id, FlashListener* listener) : mId(id), mFlashListener(listener) {
    // A widget made while the application is inactive starts with a counted pause, so that the
    // resume on activation brings the count back to 0 rather than below it.
    if (!IsApplicationActive()) {
        PauseAnimation();
        mAutoPaused = true;
    }
}

FlashWidget::~FlashWidget() = default;

bool FlashWidget::IsApplicationActive() {
    WidgetHost* host = mManager != nullptr ? mManager->GetHost() : GetWidgetHost();
    return host->IsActive();
}

bool FlashWidget::StartAnimation(const std::wstring& fileName) {
    (void)fileName;
    // There is no control to load the movie into or to play it.
    return false;
}

void FlashWidget::PauseAnimation() {
    ++mPauseCount;
    if (mState != STATE_STOPPED)
        mState = STATE_IDLE;
}

void FlashWidget::ResumeAnimation() {
    --mPauseCount;
    if (mPauseCount == 0 && mState != STATE_STOPPED)
        mState = STATE_PLAYING;
}

void FlashWidget::Update() {
    Widget::Update();
    if (mAutoPause) {
        if (!IsApplicationActive()) {
            if (!mAutoPaused) {
                PauseAnimation();
                mAutoPaused = true;
            }
            return;
        }
        if (mAutoPaused) {
            ResumeAnimation();
            mAutoPaused = false;
        }
    }
    // Without a player the movie is over as soon as it is not held by a pause.
    if (mState != STATE_STOPPED && mPauseCount == 0 && !IsMoviePlaying()) {
        mState = STATE_STOPPED;
        if (mFlashListener != nullptr)
            mFlashListener->AnimationEnded(mId);
    }
    if (mFlashDirty)
        MarkDirty();
}

void FlashWidget::SystemChanged() {
    mFlashDirty = true;
    mDirtyRect = GetRect();
    MarkDirty();
}

void FlashWidget::Resize(int x, int y, int width, int height) {
    Widget::Resize(x, y, width, height);
    mDirtyRect = Rect(x, y, width, height);
}

void FlashWidget::DrawMovie(Graphics* g) {
    if (mBkgColor.mAlpha != 0) {
        g->SetColor(mBkgColor);
        g->FillRect(0, 0, mWidth, mHeight);
    }
    if (mImage == nullptr)
        return;
    if (mImageRect.mWidth > 0 && mImageRect.mHeight > 0)
        g->DrawImage(mImage, 0, 0, mImageRect);
    else
        g->DrawImage(mImage, 0, 0);
}

void FlashWidget::SyncCursor() {
    // The control never shows a cursor of its own: the standard arrow.
    mCursorState = 0;
    if (mManager != nullptr) {
        mManager->GetHost()->SetOverrideCursor(nullptr);
        mManager->GetHost()->SetCursor(CURSOR_POINTER);
    }
}

void FlashWidget::MouseMove(int x, int y) {
    (void)x, (void)y;
    if (mIsOver)
        SyncCursor();
}

void FlashWidget::MouseDown(int x, int y, int button, int clickCount) {
    (void)x, (void)y, (void)clickCount;
    if (button == 0)
        SyncCursor();
}

void FlashWidget::MouseUp(int x, int y, int button, int clickCount) {
    (void)x, (void)y, (void)clickCount;
    if (button == 0)
        SyncCursor();
}

void FlashWidget::MouseDrag(int x, int y) {
    (void)x, (void)y;
    if (mManager != nullptr && (mManager->mActualDownButtons & 1))
        SyncCursor();
}

void FlashWidget::MouseLeave() {
    MouseMove(-1, -1);
    if (mManager != nullptr) {
        mManager->GetHost()->SetOverrideCursor(nullptr);
        mManager->GetHost()->SetCursor(CURSOR_POINTER);
    }
}

}  // namespace Lark
