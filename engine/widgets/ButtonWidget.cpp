/*
 * Draws push buttons in several looks and reports pointer activity to a listener. The mouse
 * handlers and Update read the hover and press flags, call the listener when one is set, and mark
 * the widget dirty when its look may change. Hover fading is split across three steps: entering or
 * leaving sets the starting value of mOverAlpha, Update moves it between 0 and 1, and Draw uses it
 * as the opacity of the hover image. DialogButton reuses all of this and replaces only the
 * drawing, stretching one component image as a nine-slice box.
 */
#include "engine/widgets/ButtonWidget.h"

#include <algorithm>

#include "engine/font/SysFont.h"
#include "engine/graphics/Graphics.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/font.h"

namespace Lark {

namespace {

// Every engine widget draws with this face when its owner set no font.
constexpr const char* kWidgetFontFace = "Arial Unicode MS";
constexpr int kButtonPointSize = 10;
constexpr int kDialogButtonPointSize = 12;

}  // namespace

boost::shared_ptr<Font> CreateWidgetFont(int pointSize, int charset) {
    return boost::shared_ptr<Font>(
        new SysFont(nullptr, kWidgetFontFace, pointSize, charset, false, false, false));
}

ButtonWidget::ButtonWidget(int id, ButtonListener* listener) : mId(id), mButtonListener(listener) {
    mHasAlpha = true;
    static const int kColors[][3] = {{0, 0, 0},       {0, 0, 0},       {0, 0, 0},
                                     {255, 255, 255}, {132, 132, 132}, {212, 212, 212}};
    // The count must match the number of rows in kColors.
    SetColors(kColors, 6);
}

bool ButtonWidget::IsButtonDown() {
    return mIsDown && mIsOver && !mDisabled;
}

bool ButtonWidget::HoverChangesLook() {
    return mIsDown || mOverImage || mOverRect.mWidth > 0 ||
           GetColor(COLOR_LABEL) != GetColor(COLOR_LABEL_HILITE);
}

void ButtonWidget::MouseEnter() {
    // Without a fade-in, a leftover fade-out value is cleared so that Draw takes its opaque hover
    // branch instead of blending.
    if (mOverAlphaFadeInSpeed == 0 && mOverAlpha > 0)
        mOverAlpha = 0;
    if (HoverChangesLook())
        MarkDirty();
    if (mButtonListener != nullptr)
        mButtonListener->ButtonEntered(mId);
}

void ButtonWidget::MouseLeave() {
    // Without a fade-out the overlay goes at once. With one, a hover that was shown at full
    // strength while mOverAlpha stayed 0 must start from 1, or Update would have nothing to fade.
    if (mOverAlphaSpeed == 0 && mOverAlpha > 0)
        mOverAlpha = 0;
    else if (mOverAlphaSpeed > 0 && mOverAlpha == 0)
        mOverAlpha = 1;
    if (HoverChangesLook())
        MarkDirty();
    if (mButtonListener != nullptr)
        mButtonListener->ButtonLeft(mId);
}

void ButtonWidget::MouseMove(int x, int y) {
    if (mButtonListener != nullptr)
        mButtonListener->ButtonMouseMoved(mId, x, y);
}

void ButtonWidget::MouseDown(int x, int y, int button, int clickCount) {
    (void)x, (void)y, (void)button;
    if (mButtonListener != nullptr)
        mButtonListener->ButtonPressed(mId, clickCount);
    MarkDirty();
}

void ButtonWidget::MouseUp(int x, int y, int button, int clickCount) {
    (void)x, (void)y, (void)button, (void)clickCount;
    // Releasing outside the button, or while the manager lacks focus, cancels the click.
    if (mIsOver && mManager != nullptr && mManager->mHasFocus && mButtonListener != nullptr)
        mButtonListener->ButtonClicked(mId);
    MarkDirty();
}

void ButtonWidget::Update() {
    Widget::Update();
    if (mIsDown && mIsOver && mButtonListener != nullptr)
        mButtonListener->ButtonHeld(mId);
    // Fading out waits until the button is neither hovered nor held. At a speed of 0.25, a full
    // overlay takes four updates to vanish.
    if (!mIsDown && !mIsOver && mOverAlpha > 0) {
        mOverAlpha = mOverAlphaSpeed > 0 ? std::max(0.0, mOverAlpha - mOverAlphaSpeed) : 0.0;
        MarkDirty();
    } else if (mIsOver && mOverAlphaFadeInSpeed > 0 && mOverAlpha < 1) {
        // Clamped so the last step lands on 1: a speed of 0.3 gives 0.3, 0.6, 0.9, 1. After that
        // the condition fails and repainting stops.
        mOverAlpha = std::min(1.0, mOverAlpha + mOverAlphaFadeInSpeed);
        MarkDirty();
    }
}

void ButtonWidget::SetDisabled(bool disabled) {
    Widget::SetDisabled(disabled);
    if (mDisabledImage || mDisabledRect.mWidth > 0)
        MarkDirty();
}

// A source rect with nonzero width is always cut from mButtonImage, which then acts as the sheet
// for the states, and the image argument is ignored. Otherwise that image is drawn whole.
void ButtonWidget::DrawButtonImage(Graphics* g, Image* image, const Rect& src, int x, int y) {
    if (src.mWidth != 0)
        g->DrawImage(mButtonImage.get(), x, y, src);
    else
        g->DrawImage(image, x, y);
}

void ButtonWidget::Draw(Graphics* g) {
    if (mBtnNoDraw)
        return;
    // Created on first draw and kept in mFont. With no font and an empty label it stays null,
    // hence the checks before text is drawn.
    if (!mFont && !mLabel.empty())
        mFont = CreateWidgetFont(kButtonPointSize, ANSI_CHARSET);
    // The comparison works as an exclusive or, so mInverted swaps the pressed and raised looks.
    const bool down = IsButtonDown() != mInverted;
    int x = 0, y = 0;
    if (mFont) {
        const int textWidth = mFont->StringWidth(mLabel);
        // For width 100 and text width 40, x is 30 when centred (0), 60 when right-aligned (1),
        // and 0 for other values.
        if (mLabelJustify == 0)
            x = (mWidth - textWidth) / 2;
        else if (mLabelJustify == 1)
            x = mWidth - textWidth;
        const int ascent = mFont->GetAscent();
        y = (mHeight - ascent / 6 - 1 + ascent) / 2;
    }
    g->SetFont(mFont);
    const Color& label = mIsOver ? GetColor(COLOR_LABEL_HILITE) : GetColor(COLOR_LABEL);
    // A hover image alone does not leave this branch; the button is still drawn as a plain frame.
    if (!mButtonImage && !mDownImage) {
        if (!mFrameNoDraw) {
            g->SetColor(GetColor(COLOR_BKG));
            g->FillRect(0, 0, mWidth, mHeight);
        }
        if (down) {
            if (!mFrameNoDraw) {
                g->SetColor(GetColor(COLOR_DARK_OUTLINE));
                // The top and left edges stop one pixel short, leaving those corners to the bottom
                // and right edges drawn next.
                g->FillRect(0, 0, mWidth - 1, 1);
                g->FillRect(0, 0, 1, mHeight - 1);
                g->SetColor(GetColor(COLOR_LIGHT_OUTLINE));
                g->FillRect(0, mHeight - 1, mWidth, 1);
                g->FillRect(mWidth - 1, 0, 1, mHeight);
                g->SetColor(GetColor(COLOR_MEDIUM_OUTLINE));
                g->FillRect(1, 1, mWidth - 3, 1);
                g->FillRect(1, 1, 1, mHeight - 3);
            }
            // The label moves with the press even when the frame is not drawn.
            x += 1;
            y += 1;
        } else if (!mFrameNoDraw) {
            g->SetColor(GetColor(COLOR_LIGHT_OUTLINE));
            g->FillRect(0, 0, mWidth - 1, 1);
            g->FillRect(0, 0, 1, mHeight - 1);
            g->SetColor(GetColor(COLOR_DARK_OUTLINE));
            g->FillRect(0, mHeight - 1, mWidth, 1);
            g->FillRect(mWidth - 1, 0, 1, mHeight);
            g->SetColor(GetColor(COLOR_MEDIUM_OUTLINE));
            g->FillRect(1, mHeight - 2, mWidth - 2, 1);
            g->FillRect(mWidth - 2, 1, 1, mHeight - 2);
        }
        g->SetColor(label);
        if (mFont)
            g->DrawString(mLabel, x, y);
        return;
    }
    if (down) {
        // Without a pressed image, the hover or normal one is shifted by a pixel to suggest the
        // press.
        if (HasStateImage(mDownImage, mDownRect))
            DrawButtonImage(g, mDownImage.get(), mDownRect, 0, 0);
        else if (HasStateImage(mOverImage, mOverRect))
            DrawButtonImage(g, mOverImage.get(), mOverRect, 1, 1);
        else
            DrawButtonImage(g, mButtonImage.get(), mNormalRect, 1, 1);
        g->SetColor(GetColor(COLOR_LABEL_HILITE));
        if (mFont)
            g->DrawString(mLabel, x + 1, y + 1);
        return;
    }
    // An inverted disabled button never gets here, since it counts as down above.
    if (mDisabled && HasStateImage(mDisabledImage, mDisabledRect)) {
        DrawButtonImage(g, mDisabledImage.get(), mDisabledRect, 0, 0);
    } else if (mOverAlpha > 0 && HasStateImage(mOverImage, mOverRect)) {
        // The normal image shows through a partly transparent overlay; at full opacity it would be
        // hidden, so it is skipped.
        if (HasStateImage(mButtonImage, mNormalRect) && mOverAlpha < 1)
            DrawButtonImage(g, mButtonImage.get(), mNormalRect, 0, 0);
        g->SetColorizeImages(true);
        g->SetColor(Color(255, 255, 255, static_cast<int>(mOverAlpha * 255)));
        DrawButtonImage(g, mOverImage.get(), mOverRect, 0, 0);
        g->SetColorizeImages(false);
    } else if ((mIsOver || mIsDown) && HasStateImage(mOverImage, mOverRect)) {
        // Also covers a button held while the pointer has moved off it, which IsButtonDown does
        // not count as down.
        DrawButtonImage(g, mOverImage.get(), mOverRect, 0, 0);
    } else if (mButtonImage || mNormalRect.mWidth > 0) {
        DrawButtonImage(g, mButtonImage.get(), mNormalRect, 0, 0);
    }
    // Set again because the fade branch leaves a translucent white as the current colour.
    g->SetColor(label);
    if (mFont)
        g->DrawString(mLabel, x, y);
}

DialogButton::DialogButton(const boost::shared_ptr<Image>& componentImage, int id, ButtonListener* listener)
    : ButtonWidget(id, listener), mComponentImage(componentImage) {
    mDoFinger = true;
    static const int kColors[][3] = {{255, 255, 255}, {255, 255, 255}, {0, 0, 0},
                                     {255, 255, 255}, {132, 132, 132}, {212, 212, 212}};
    SetColors(kColors, 6);
}

void DialogButton::Draw(Graphics* g) {
    if (mBtnNoDraw)
        return;
    if (!mComponentImage) {
        ButtonWidget::Draw(g);
        return;
    }
    if (!mFont && !mLabel.empty())
        mFont = CreateWidgetFont(kDialogButtonPointSize, DEFAULT_CHARSET);
    // Unlike the base class, mInverted has no effect here.
    const bool down = IsButtonDown();
    const Rect dest(0, 0, mWidth, mHeight);
    Image* image = mComponentImage.get();
    // With a normal rect, each state is a region of the component image. Without one, the whole
    // image serves every state.
    if (mNormalRect.mWidth != 0) {
        if (mDisabled && mDisabledRect.mWidth > 0 && mDisabledRect.mHeight > 0) {
            g->DrawNineSliceBox(mDisabledRect, dest, image);
        } else if (down) {
            g->DrawNineSliceBox(mDownRect, dest, image);
        } else if (mOverAlpha > 0) {
            if (mOverAlpha < 1)
                g->DrawNineSliceBox(mNormalRect, dest, image);
            g->SetColorizeImages(true);
            g->SetColor(Color(255, 255, 255, static_cast<int>(mOverAlpha * 255)));
            g->DrawNineSliceBox(mOverRect, dest, image);
            g->SetColorizeImages(false);
        } else if (mIsOver) {
            g->DrawNineSliceBox(mOverRect, dest, image);
        } else {
            g->DrawNineSliceBox(mNormalRect, dest, image);
        }
        // Translating after the box is drawn moves only the label; the branch below translates
        // first, so box and label move together.
        if (down)
            g->Translate(mTranslateX, mTranslateY);
    } else {
        if (down)
            g->Translate(mTranslateX, mTranslateY);
        g->DrawNineSliceBox(dest, image);
    }
    if (mFont) {
        g->SetFont(mFont);
        g->SetColor(mIsOver ? GetColor(COLOR_LABEL_HILITE) : GetColor(COLOR_LABEL));
        const int ascent = mFont->GetAscent();
        const int x = (mWidth - mFont->StringWidth(mLabel)) / 2 + mTextOffsetX;
        // With height 40, ascent 18, padding 2 and no offset, y is (18 + 40 - 3 - 2 - 1) / 2 = 26.
        const int y = mTextOffsetY + (ascent + mHeight - ascent / 6 - mFont->GetAscentPadding() - 1) / 2;
        g->DrawString(mLabel, x, y);
    }
    // Undoes the press offset so that it does not carry over into later drawing.
    if (down)
        g->Translate(-mTranslateX, -mTranslateY);
}

}  // namespace Lark
