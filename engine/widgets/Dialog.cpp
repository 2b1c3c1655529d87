/*
 * Builds, lays out and runs the engine's message box. The constructor makes the buttons with the
 * dialog as their listener. Since they are the manager's widgets and not children, Resize places
 * them in the dialog's own coordinate space, and the dialog's add, remove and reorder hooks repeat
 * each change for them. A click comes back through ButtonClicked, which stores mResult and tells
 * the DialogListener, while WaitForResult steps the application until that value changes.
 * GetPreferredHeight and Draw repeat the same layout sums, so a change to one needs the same
 * change in the other.
 */
#include "engine/widgets/Dialog.h"

#include "engine/graphics/Graphics.h"
#include "engine/widgets/WidgetHost.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/font.h"

namespace Lark {

namespace {

constexpr int kHeaderPointSize = 14;
constexpr int kLinesPointSize = 12;
// A dialog can be dragged this far past each edge of the manager's area.
constexpr int kDragMargin = 8;
constexpr int kDefaultButtonHeight = 24;

}  // namespace

// Rows follow the colour enum: header, lines, footer, button text, highlighted button text,
// background, outline.
int Dialog::mDefaultColors[7][3] = {{255, 255, 255}, {255, 255, 0}, {255, 255, 255}, {255, 255, 255},
                                    {255, 255, 255}, {80, 80, 80},  {255, 255, 255}};

Dialog::Dialog(const boost::shared_ptr<Image>& componentImage,
               const boost::shared_ptr<Image>& buttonComponentImage, int id, bool isModal,
               const std::wstring& header, const std::wstring& lines, const std::wstring& footer,
               int buttonMode)
    : mDialogListener(GetWidgetHost()->GetDialogListener()),
      mComponentImage(componentImage),
      mDialogHeader(header),
      mDialogFooter(footer),
      mDialogLines(lines),
      mButtonMode(buttonMode),
      mButtonHeight(buttonComponentImage ? buttonComponentImage->GetHeight() : kDefaultButtonHeight),
      mBackgroundInsets(0, 0, 0, 0),
      mContentInsets(24, 24, 24, 24),
      mId(id),
      mIsModal(isModal) {
    mHasTransparencies = true;
    mHasAlpha = true;
    if (buttonMode == BUTTONS_YES_NO || buttonMode == BUTTONS_OK_CANCEL) {
        mYesButton = new DialogButton(buttonComponentImage, ID_YES, this);
        mNoButton = new DialogButton(buttonComponentImage, ID_NO, this);
        mYesButton->mLabel = buttonMode == BUTTONS_YES_NO ? L"YES" : L"OK";
        mNoButton->mLabel = buttonMode == BUTTONS_YES_NO ? L"NO" : L"CANCEL";
    } else if (buttonMode == BUTTONS_FOOTER) {
        // The footer string becomes the label of a single button here, so GetPreferredHeight and
        // Draw leave the footer text out in this mode.
        mYesButton = new DialogButton(buttonComponentImage, ID_FOOTER, this);
        mYesButton->mLabel = footer;
    }
    int colors[7][3];
    for (int i = 0; i < 7; ++i)
        for (int c = 0; c < 3; ++c)
            colors[i][c] = mDefaultColors[i][c];
    // Buttons drawn as a bevel (no component image) have a light face: their labels are black.
    // This concerns this dialog only; the defaults of later dialogs stay as they are.
    if (!buttonComponentImage) {
        for (int i : {COLOR_BUTTON_TEXT, COLOR_BUTTON_TEXT_HILITE})
            colors[i][0] = colors[i][1] = colors[i][2] = 0;
    }
    SetColors(colors, 7);
}

// Either pointer may be null, on which delete does nothing. Nothing here takes the buttons out of
// the manager, so RemovedFromManager has to run first.
Dialog::~Dialog() {
    delete mYesButton;
    delete mNoButton;
}

// Fills in only the fonts nobody set. Measuring and drawing both call it first, so they work with
// the same fonts.
void Dialog::EnsureFonts() {
    if (!mHeaderFont)
        mHeaderFont = CreateWidgetFont(kHeaderPointSize, ANSI_CHARSET);
    if (!mLinesFont)
        mLinesFont = CreateWidgetFont(kLinesPointSize, ANSI_CHARSET);
}

void Dialog::SetButtonFont(const boost::shared_ptr<Font>& font) {
    if (mYesButton != nullptr)
        mYesButton->SetFont(font);
    if (mNoButton != nullptr)
        mNoButton->SetFont(font);
}

// Adds up the insets and the parts that are present, with gaps only between parts. With the
// default insets (24 + 24), a header of 16 pixels, no lines and buttons 24 high, the result is 48
// + 16 + 8 + 24 + 8 = 104.
int Dialog::GetPreferredHeight(int width) {
    EnsureFonts();
    int height =
        mContentInsets.mY + mContentInsets.mHeight + mBackgroundInsets.mY + mBackgroundInsets.mHeight;
    bool counted = false;
    if (!mDialogHeader.empty()) {
        height += mHeaderFont->GetHeight() - mHeaderFont->GetAscentPadding();
        counted = true;
    }
    if (!mDialogLines.empty()) {
        if (counted)
            height += mSpaceAfterHeader;
        Graphics g;
        g.SetFont(mLinesFont);
        // Must equal the width of linesRect in Draw, or the lines would wrap differently from how
        // they were measured. A width of 300 with the default insets leaves 300 - 48 - 4 = 248.
        const int textWidth = width - mContentInsets.mWidth - mContentInsets.mX - mBackgroundInsets.mWidth -
                              mBackgroundInsets.mX - 4;
        height += MeasureWrappedText(&g, textWidth, mDialogLines,
                                     mLinesFont->GetLineSpacing() + mLineSpacingOffset);
        counted = true;
    }
    if (!mDialogFooter.empty() && mButtonMode != BUTTONS_FOOTER) {
        height += (counted ? 8 : 0) + mHeaderFont->GetLineSpacing();
        counted = true;
    }
    if (mYesButton != nullptr)
        height += (counted ? 8 : 0) + mButtonHeight + 8;
    return height;
}

void Dialog::Draw(Graphics* g) {
    EnsureFonts();
    const Rect background(mBackgroundInsets.mX, mBackgroundInsets.mY,
                          mWidth - mBackgroundInsets.mX - mBackgroundInsets.mWidth,
                          mHeight - mBackgroundInsets.mY - mBackgroundInsets.mHeight);
    if (mComponentImage) {
        g->DrawNineSliceBox(background, mComponentImage.get());
    } else {
        g->SetColor(GetColor(COLOR_OUTLINE, Color(255, 255, 255)));
        g->DrawRect(12, 12, mWidth - 25, mHeight - 25);
        g->SetColor(GetColor(COLOR_BKG, Color(80, 80, 80)));
        g->FillRect(13, 13, mWidth - 26, mHeight - 26);
        // The half-transparent shadow is two strips that meet without overlapping, as an overlap
        // would look darker. In a 200 by 100 dialog the right strip covers y 24 to 87 and the
        // bottom one starts at y 88.
        g->SetColor(Color(0, 0, 0, 128));
        g->FillRect(mWidth - 12, 24, 12, mHeight - 36);
        g->FillRect(24, mHeight - 12, mWidth - 24, 12);
    }
    int y = mContentInsets.mY + mBackgroundInsets.mY;
    if (!mDialogHeader.empty()) {
        // Text is drawn from its baseline, so y goes down by the ascent first and by the rest of
        // the font's height after drawing. Together that is the header height GetPreferredHeight
        // counts, plus the space after it.
        y += mHeaderFont->GetAscent() - mHeaderFont->GetAscentPadding();
        g->SetFont(mHeaderFont);
        g->SetColor(GetColor(COLOR_HEADER));
        DrawCenteredText(g, y, mDialogHeader);
        y += mHeaderFont->GetHeight() - mHeaderFont->GetAscent() + mSpaceAfterHeader;
    }
    g->SetFont(mLinesFont);
    g->SetColor(GetColor(COLOR_LINES));
    const Rect linesRect(mBackgroundInsets.mX + mContentInsets.mX + 2, y,
                         mWidth - mContentInsets.mWidth - mBackgroundInsets.mX - mContentInsets.mX -
                             mBackgroundInsets.mWidth - 4,
                         0);
    y += DrawWrappedText(g, linesRect, mDialogLines, mLinesFont->GetLineSpacing() + mLineSpacingOffset,
                         mTextAlign);
    if (!mDialogFooter.empty() && mButtonMode != BUTTONS_FOOTER) {
        g->SetFont(mHeaderFont);
        g->SetColor(GetColor(COLOR_FOOTER));
        DrawCenteredText(g, y + mHeaderFont->GetLineSpacing() + 8, mDialogFooter);
    }
}

// Buttons are placed from the dialog's x and y and stand on the bottom insets. At width 300 with
// default insets and spacing, each is (300 - 48 - 8) / 2 = 122 wide: yes at x + 24, no at x + 154,
// ending at x + 276.
void Dialog::Resize(int x, int y, int width, int height) {
    Widget::Resize(x, y, width, height);
    const int inner =
        mContentInsets.mWidth + mBackgroundInsets.mWidth + mBackgroundInsets.mX + mContentInsets.mX;
    const int buttonY = y + height - mContentInsets.mHeight - mBackgroundInsets.mHeight - mButtonHeight;
    if (mYesButton != nullptr && mNoButton != nullptr) {
        const int buttonWidth = (width - 2 * mButtonSidePadding - inner - mButtonHorzSpacing) / 2;
        const int yesX = x + mBackgroundInsets.mX + mContentInsets.mX + mButtonSidePadding;
        mYesButton->Resize(yesX, buttonY, buttonWidth, mButtonHeight);
        mNoButton->Resize(yesX + mButtonHorzSpacing + buttonWidth, buttonY, buttonWidth, mButtonHeight);
    } else if (mYesButton != nullptr) {
        // A lone button takes the whole content width; mButtonSidePadding applies to pairs only.
        mYesButton->Resize(x + mBackgroundInsets.mX + mContentInsets.mX, buttonY, width - inner,
                           mButtonHeight);
    }
}

void Dialog::AddedToManager(WidgetManager* manager) {
    Widget::AddedToManager(manager);
    if (mYesButton != nullptr)
        manager->AddWidget(mYesButton);
    if (mNoButton != nullptr)
        manager->AddWidget(mNoButton);
}

// Uses the manager passed in, so it does not depend on what the base call leaves in mManager.
void Dialog::RemovedFromManager(WidgetManager* manager) {
    Widget::RemovedFromManager(manager);
    if (mYesButton != nullptr)
        manager->RemoveWidget(mYesButton);
    if (mNoButton != nullptr)
        manager->RemoveWidget(mNoButton);
}

// Raising the dialog alone would cover its buttons, so they are put in front of it again.
void Dialog::OrderChanged() {
    if (mManager == nullptr)
        return;
    if (mYesButton != nullptr)
        mManager->PutInFront(mYesButton, this);
    if (mNoButton != nullptr)
        mManager->PutInFront(mNoButton, this);
}

// Passes the two button text colours on to the buttons under their own indices; other indices
// concern the dialog alone.
void Dialog::SetColor(int index, const Color& color) {
    Widget::SetColor(index, color);
    for (DialogButton* button : {mYesButton, mNoButton}) {
        if (button == nullptr)
            continue;
        if (index == COLOR_BUTTON_TEXT)
            button->SetColor(ButtonWidget::COLOR_LABEL, color);
        else if (index == COLOR_BUTTON_TEXT_HILITE)
            button->SetColor(ButtonWidget::COLOR_LABEL_HILITE, color);
    }
}

// Remembers the grab point relative to the dialog's corner. Presses with another click count, such
// as a double click, start no drag.
void Dialog::MouseDown(int x, int y, int button, int clickCount) {
    (void)button;
    if (clickCount != 1)
        return;
    if (mManager != nullptr)
        mManager->GetHost()->SetCursor(CURSOR_DRAGGING);
    mDragging = true;
    mDragMouseX = x;
    mDragMouseY = y;
}

// Moves the dialog so that the grab point follows the mouse. At mX 100, grabbed at 30 with the
// mouse now at 50, newX is 120. The right and bottom limits are checked last, so they win for a
// dialog larger than the area.
void Dialog::MouseDrag(int x, int y) {
    if (!mDragging)
        return;
    const int areaWidth = mManager != nullptr ? mManager->mWidth : 0;
    const int areaHeight = mManager != nullptr ? mManager->mHeight : 0;
    int newX = mX + x - mDragMouseX;
    int newY = mY + y - mDragMouseY;
    if (newX < -kDragMargin)
        newX = -kDragMargin;
    if (newX + mWidth > areaWidth + kDragMargin)
        newX = areaWidth - mWidth + kDragMargin;
    if (newY < -kDragMargin)
        newY = -kDragMargin;
    if (newY + mHeight > areaHeight + kDragMargin)
        newY = areaHeight - mHeight + kDragMargin;
    // Recomputes the grab point for the position actually reached. If the 120 above were limited
    // to 108, it would become 50 + 100 - 108 = 42, still under the mouse. The checks below keep it
    // at least 8 pixels inside the edges.
    mDragMouseX = x + mX - newX;
    mDragMouseY = y + mY - newY;
    if (mDragMouseX <= 7)
        mDragMouseX = 8;
    if (mDragMouseX > mWidth - 9)
        mDragMouseX = mWidth - 9;
    if (mDragMouseY <= 7)
        mDragMouseY = 8;
    if (mDragMouseY > mHeight - 9)
        mDragMouseY = mHeight - 9;
    Move(newX, newY);
}

void Dialog::MouseUp(int x, int y, int button, int clickCount) {
    (void)x, (void)y, (void)button, (void)clickCount;
    // Ignores the release of a press that started no drag, leaving the cursor shape alone.
    if (!mDragging)
        return;
    if (mManager != nullptr)
        mManager->GetHost()->SetCursor(CURSOR_POINTER);
    mDragging = false;
}

int Dialog::WaitForResult(bool removeWhenDone) {
    // Fetched before the loop because a step may take the dialog out of its manager. mResult is
    // not reset here, so a second call after a click answers at once.
    WidgetHost* host = mManager != nullptr ? mManager->GetHost() : GetWidgetHost();
    while (mManager != nullptr && mResult == kNoResult && host->UpdateAppStep()) {
    }
    // Copied first, since removal by the application may delete this dialog; no member is read
    // after it.
    const int result = mResult;
    if (removeWhenDone)
        host->RemoveDialog(mId);
    return result;
}

void Dialog::ButtonPressed(int id) {
    if ((id == ID_YES || id == ID_NO) && mDialogListener != nullptr)
        mDialogListener->DialogButtonPressed(mId, id);
}

void Dialog::ButtonClicked(int id) {
    if (id != ID_YES && id != ID_NO)
        return;
    // Stored before the listener is told, so the listener already sees the result. OK and the
    // footer button share the value of ID_YES, and cancel that of ID_NO.
    mResult = id;
    if (mDialogListener != nullptr)
        mDialogListener->DialogButtonClicked(mId, id);
}

}  // namespace Lark
