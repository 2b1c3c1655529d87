// Lark::EditWidget: the engine's single-line text input: a wide string with a cursor, a selection
// (the range between the cursor and the anchor), horizontal scrolling, an optional password mask,
// character and pixel limits, clipboard copy, cut and paste through the application, one-level
// undo (a second undo redoes), word selection by double click and a blinking cursor. An owner's
// EditListener filters keys, characters and whole texts and receives the text on Enter.
//
// Keys arrive as virtual-key codes (KeyDown) and characters (KeyChar); Control+C, Control+V,
// Control+X and Control+Z arrive as the characters 3, 22, 24 and 26. A character the font does not
// draw itself, or one more than the character limit takes, is refused, typed or pasted, and the
// box says so: for a few updates the field is tinted with the cursor's colour and framed in it two
// pixels wide, so that nothing is dropped silently or shown as another character. Main thread
// only.
#pragma once

#include <list>
#include <string>
#include <utility>

#include <boost/shared_ptr.hpp>

#include "engine/graphics/Font.h"
#include "engine/widgets/Widget.h"

namespace Lark {

class EditListener {
public:
    virtual ~EditListener() = default;
    virtual void TextEntered(int id, const std::wstring& text) { (void)id, (void)text; }
    virtual bool IsKeyAllowed(int id, int key) {
        (void)id, (void)key;
        return true;
    }
    virtual bool IsCharAllowed(int id, wchar_t c) {
        (void)id, (void)c;
        return true;
    }
    virtual bool IsTextAllowed(int id, const std::wstring& text) {
        (void)id, (void)text;
        return true;
    }
};

class EditWidget : public Widget {
public:
    enum { COLOR_BKG, COLOR_OUTLINE, COLOR_TEXT, COLOR_HILITE, COLOR_HILITE_TEXT };

    EditWidget(int id, EditListener* listener);

    void MarkDirty() override;
    void Update() override;
    void Draw(Graphics* g) override;
    using Widget::Resize;
    void Resize(int x, int y, int width, int height) override;
    bool WantsFocus() override { return true; }
    void GotFocus() override;
    void LostFocus() override;
    void KeyChar(wchar_t c) override;
    void KeyDown(int key) override;
    void MouseEnter() override;
    void MouseLeave() override;
    using Widget::MouseDown;
    using Widget::MouseUp;
    void MouseDown(int x, int y, int button, int clickCount) override;
    void MouseUp(int x, int y, int button, int clickCount) override;
    void MouseDrag(int x, int y) override;

    virtual void ProcessKey(int key, wchar_t c);
    // Selects the word at the cursor.
    virtual void HiliteWord();
    virtual void SetFont(const boost::shared_ptr<Font>& font,
                         const boost::shared_ptr<Font>& widthCheckFont = boost::shared_ptr<Font>());
    // Sets the text with all of it selected; resetScroll shows it from the start.
    virtual void SetText(const std::wstring& text, bool resetScroll = true);
    // Letters, digits, '_' and the basic Cyrillic letters.
    virtual bool IsPartOfWord(wchar_t c);
    // The cursor index for a point in widget coordinates.
    virtual int GetCharAt(int x, int y);
    // Scrolls until the cursor is in view (10 characters a step for a big jump).
    virtual void FocusCursor(bool bigJump);

    void AddWidthCheckFont(const boost::shared_ptr<Font>& font, int maxPixels = -1);
    // The text, or its password mask.
    const std::wstring& GetDisplayString();
    void EnforceMaxPixels();
    void UpdateCaretPos();

    int mId;
    std::wstring mString;
    std::wstring mPasswordDisplayString;
    boost::shared_ptr<Font> mFont;
    std::list<std::pair<boost::shared_ptr<Font>, int>> mWidthCheckList;
    EditListener* mEditListener;
    bool mShowingCursor = false;
    bool mDrawSelOverride = false;
    bool mHadDoubleClick = false;
    int mCursorPos = 0;
    int mHilitePos = -1;  // the anchor; -1 without a selection
    int mBlinkAcc = 0;
    int mBlinkDelay = 40;
    int mLeftPos = 0;
    int mMaxChars = -1;
    int mMaxPixels = -1;
    wchar_t mPasswordChar = 0;
    std::wstring mUndoString;
    int mUndoCursor = 0;
    int mUndoHilitePos = 0;
    int mLastModifyIdx = 0;
    int mRefusedSign = 0;  // updates left of the sign that a character was refused

private:
    // Starts the sign that a typed or pasted character was refused.
    void ShowRefusal();
    int PrefixWidth(const std::wstring& text, int count);
    bool HasSelection() const { return mHilitePos != -1 && mHilitePos != mCursorPos; }
    void DeleteSelection();
    void ClampPositions();
};

}  // namespace Lark
