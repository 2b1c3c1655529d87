// Lark::Dialog: the engine's message box widget: a header, word-wrapped lines, a footer and up to
// two DialogButtons (ids 1000 and 1001) that are top-level widgets of the manager kept in front
// of the dialog. The application creates, places, adds and removes dialogs and is told of their
// buttons through DialogListener; a dialog can be dragged by any mouse button, at most 8 pixels
// past the manager's edges. Deleting a dialog deletes its buttons; remove it from the manager
// first. Main thread only.
#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/graphics/Font.h"
#include "engine/graphics/Image.h"
#include "engine/widgets/ButtonWidget.h"

namespace Lark {

class DialogListener {
public:
    virtual ~DialogListener() = default;
    virtual void DialogButtonPressed(int dialogId, int buttonId) { (void)dialogId, (void)buttonId; }
    virtual void DialogButtonClicked(int dialogId, int buttonId) { (void)dialogId, (void)buttonId; }
};

class Dialog : public Widget, public ButtonListener {
public:
    enum ButtonMode { BUTTONS_NONE = 0, BUTTONS_YES_NO = 1, BUTTONS_OK_CANCEL = 2, BUTTONS_FOOTER = 3 };
    enum { ID_YES = 1000, ID_NO = 1001, ID_OK = 1000, ID_CANCEL = 1001, ID_FOOTER = 1000 };
    enum {
        COLOR_HEADER,
        COLOR_LINES,
        COLOR_FOOTER,
        COLOR_BUTTON_TEXT,
        COLOR_BUTTON_TEXT_HILITE,
        COLOR_BKG,
        COLOR_OUTLINE
    };
    // The result while no button has been clicked.
    static constexpr int kNoResult = 2147483647;

    Dialog(const boost::shared_ptr<Image>& componentImage,
           const boost::shared_ptr<Image>& buttonComponentImage, int id, bool isModal,
           const std::wstring& header, const std::wstring& lines, const std::wstring& footer, int buttonMode);
    ~Dialog() override;

    void AddedToManager(WidgetManager* manager) override;
    void RemovedFromManager(WidgetManager* manager) override;
    void Draw(Graphics* g) override;
    void OrderChanged() override;
    void SetColor(int index, const Color& color) override;
    using Widget::Resize;
    void Resize(int x, int y, int width, int height) override;
    using Widget::MouseDown;
    using Widget::MouseUp;
    void MouseDown(int x, int y, int button, int clickCount) override;
    void MouseUp(int x, int y, int button, int clickCount) override;
    void MouseDrag(int x, int y) override;

    virtual void SetButtonFont(const boost::shared_ptr<Font>& font);
    virtual void SetHeaderFont(const boost::shared_ptr<Font>& font) { mHeaderFont = font; }
    virtual void SetLinesFont(const boost::shared_ptr<Font>& font) { mLinesFont = font; }
    virtual int GetPreferredHeight(int width);
    virtual bool IsModal() { return mIsModal; }
    // Runs application steps until a button is clicked, the dialog leaves the manager or the
    // application stops; with removeWhenDone the application then removes the dialog. Answers
    // the result (kNoResult when no button was clicked).
    virtual int WaitForResult(bool removeWhenDone);

    using ButtonListener::ButtonPressed;
    void ButtonPressed(int id) override;
    void ButtonClicked(int id) override;

    // The colours every new dialog starts with (red, green, blue).
    static int mDefaultColors[7][3];

    DialogListener* mDialogListener;
    boost::shared_ptr<Image> mComponentImage;
    DialogButton* mYesButton = nullptr;
    DialogButton* mNoButton = nullptr;
    std::wstring mDialogHeader;
    std::wstring mDialogFooter;
    std::wstring mDialogLines;
    int mButtonMode;
    boost::shared_ptr<Font> mHeaderFont;
    boost::shared_ptr<Font> mLinesFont;
    int mTextAlign = 0;
    int mLineSpacingOffset = 0;
    int mButtonHeight;
    Rect mBackgroundInsets;  // left, top, right, bottom in mX, mY, mWidth, mHeight
    Rect mContentInsets;
    int mSpaceAfterHeader = 10;
    bool mDragging = false;
    int mDragMouseX = 0;
    int mDragMouseY = 0;
    int mId;
    bool mIsModal;
    int mResult = kNoResult;
    int mButtonHorzSpacing = 8;
    int mButtonSidePadding = 0;

private:
    void EnsureFonts();
};

}  // namespace Lark
