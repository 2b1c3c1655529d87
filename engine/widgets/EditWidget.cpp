/*
 * Implements a one-line text field with selection, clipboard, one-level undo, limits and an
 * optional password mask. Keys and characters meet in ProcessKey, which edits mString, applies the
 * limits, repairs the positions, scrolls, and then lets the EditListener reject the outcome before
 * an undo state is kept. The mouse methods change only the cursor and selection. All of them share
 * three character indices: mCursorPos, the selection's other end mHilitePos (-1 for none) and the
 * first visible character mLeftPos. FocusCursor keeps the cursor in view, and Draw turns the
 * indices into pixels through PrefixWidth.
 */
#include "engine/widgets/EditWidget.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "engine/graphics/Graphics.h"
#include "engine/widgets/ButtonWidget.h"
#include "engine/widgets/WidgetHost.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/font.h"
#include "platform/text.h"
#include "platform/window.h"

namespace Lark {

namespace {

// Control characters as the keyboard sends them: Ctrl with a letter gives its place in the
// alphabet, so C is 3, V is 22, X is 24 and Z is 26.
constexpr wchar_t kCharCopy = 3;
constexpr wchar_t kCharPaste = 22;
constexpr wchar_t kCharCut = 24;
constexpr wchar_t kCharUndo = 26;
constexpr int kEditPointSize = 10;
// The caret is kept this far inside the logical screen.
constexpr int kCaretMargin = 10;
// How many updates the sign of a refused character lasts (about a third of a second).
constexpr int kRefusedSignUpdates = 12;
// The opacity of the sign's tint over the field.
constexpr int kRefusedTintAlpha = 64;

// A character typed as text, not a control character (Enter, Escape and the like come as those).
bool IsTypedText(wchar_t c) {
    return c >= 0x20 && c != 0x7F;
}

// Converts in two calls, the first only measuring. The explicit length keeps a terminating null
// out of the count, and a failed measurement gives an empty string. Empty text returns early
// because the system call rejects a length of 0.
std::string ToSystemCodePage(const std::wstring& text) {
    if (text.empty())
        return std::string();
    const int size = static_cast<int>(text.size());
    const int needed = WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string result(std::max(needed, 0), '\0');
    if (needed > 0)
        WideCharToMultiByte(CP_ACP, 0, text.data(), size, result.data(), needed, nullptr, nullptr);
    return result;
}

std::wstring FromSystemCodePage(const std::string& text) {
    if (text.empty())
        return std::wstring();
    const int size = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    std::wstring result(std::max(needed, 0), L'\0');
    if (needed > 0)
        MultiByteToWideChar(CP_ACP, 0, text.data(), size, result.data(), needed);
    return result;
}

}  // namespace

EditWidget::EditWidget(int id, EditListener* listener) : mId(id), mEditListener(listener) {
    static const int kColors[][3] = {{255, 255, 255}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {255, 255, 255}};
    SetColors(kColors, 5);
}

// The mask has one character for each character of the text, so indices fit both strings, and
// comparing lengths is enough to see that it needs rebuilding. The result refers to a member that
// changes with later edits.
const std::wstring& EditWidget::GetDisplayString() {
    if (mPasswordChar == 0)
        return mString;
    if (mPasswordDisplayString.size() != mString.size())
        mPasswordDisplayString.assign(mString.size(), mPasswordChar);
    return mPasswordDisplayString;
}

// Pixel width of the first count characters. Without a font or with a count of 0 or less it is 0,
// and a count past the end means the whole text.
int EditWidget::PrefixWidth(const std::wstring& text, int count) {
    if (!mFont || count <= 0)
        return 0;
    return mFont->StringWidth(text.substr(0, std::min<size_t>(count, text.size())));
}

// Besides Latin letters, digits and the underscore, this takes the Cyrillic letters from U+0410 to
// U+044F. Any other character separates words.
bool EditWidget::IsPartOfWord(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_' ||
           (c >= 0x410 && c <= 0x44F);
}

// Finds the cursor index for a widget x. The text starts 4 pixels in, and the boundary lies near
// each character's middle plus that offset: with characters 10 wide and no scrolling, x 9 gives 0,
// x 10 gives 1 and x 20 gives 2.
int EditWidget::GetCharAt(int x, int y) {
    (void)y;
    const std::wstring& s = GetDisplayString();
    const int length = static_cast<int>(s.size());
    int result = 0;
    const int left = std::min(mLeftPos, length);
    const int leftWidth = PrefixWidth(s, left);
    for (int i = left; i < length; ++i) {
        const int w1 = PrefixWidth(s, i) - leftWidth;
        const int w2 = PrefixWidth(s, i + 1) - leftWidth;
        if (x >= (w1 + w2) / 2 + 5)
            result = i + 1;
    }
    return result;
}

// Scrolls back until the cursor is not before mLeftPos, then forward until it fits between the
// 4-pixel margins. A big jump moves 10 characters at a time: with mLeftPos 15 and the cursor at 3,
// it goes to 5 and then to 0.
void EditWidget::FocusCursor(bool bigJump) {
    const int step = bigJump ? 10 : 1;
    while (mCursorPos < mLeftPos && mLeftPos > 0) {
        mLeftPos = std::max(0, mLeftPos - step);
        MarkDirty();
    }
    // Nothing can be measured without a font, and below 9 pixels no room is left between the
    // margins.
    if (!mFont || mWidth < 9)
        return;
    const std::wstring& s = GetDisplayString();
    const int length = static_cast<int>(s.size());
    while (PrefixWidth(s, mCursorPos) - PrefixWidth(s, mLeftPos) >= mWidth - 8) {
        // Too narrow a widget cannot show the cursor even from the last character: stop there.
        const int next = std::min(mLeftPos + step, length - 1);
        if (next <= mLeftPos)
            break;
        mLeftPos = next;
        MarkDirty();
    }
}

// Drops characters from the end until the text fits. If there are width check fonts, it must fit
// each one that has a limit, and mFont is not consulted. The cursor may then lie past the end, so
// ClampPositions has to follow.
void EditWidget::EnforceMaxPixels() {
    if (mMaxPixels <= 0 && mWidthCheckList.empty())
        return;
    if (mWidthCheckList.empty()) {
        if (!mFont)
            return;
        while (!mString.empty() && mFont->StringWidth(mString) > mMaxPixels)
            mString.pop_back();
        return;
    }
    for (auto& [font, maxPixels] : mWidthCheckList) {
        if (!font)
            continue;
        // An entry without a positive limit of its own, such as the -1 from SetFont, falls back to
        // mMaxPixels.
        const int limit = maxPixels > 0 ? maxPixels : mMaxPixels;
        if (limit <= 0)
            continue;
        while (!mString.empty() && font->StringWidth(mString) > limit)
            mString.pop_back();
    }
}

// Spreads from the character at the cursor to the word around it. In "foo bar" with the cursor at
// 5, the anchor goes back to 4 and the cursor ends at 7, one past the word. At the end of the text
// nothing happens.
void EditWidget::HiliteWord() {
    const std::wstring& s = GetDisplayString();
    const int length = static_cast<int>(s.size());
    if (mCursorPos >= length)
        return;
    mHilitePos = mCursorPos;
    while (mHilitePos > 0 && IsPartOfWord(s[mHilitePos - 1]))
        --mHilitePos;
    while (mCursorPos < length - 1 && IsPartOfWord(s[mCursorPos + 1]))
        ++mCursorPos;
    ++mCursorPos;
}

// Clears the width check fonts, so AddWidthCheckFont has to be called after this.
void EditWidget::SetFont(const boost::shared_ptr<Font>& font, const boost::shared_ptr<Font>& widthCheckFont) {
    mFont = font;
    mWidthCheckList.clear();
    if (widthCheckFont)
        AddWidthCheckFont(widthCheckFont, -1);
}

void EditWidget::AddWidthCheckFont(const boost::shared_ptr<Font>& font, int maxPixels) {
    mWidthCheckList.emplace_back(font, maxPixels);
}

// Puts the cursor at the end and the anchor at 0, which selects the whole text, so the next typed
// character replaces it. Neither the limits nor the listener are applied here.
void EditWidget::SetText(const std::wstring& text, bool resetScroll) {
    mString = text;
    mCursorPos = static_cast<int>(mString.size());
    mHilitePos = 0;
    if (resetScroll)
        mLeftPos = 0;
    else
        FocusCursor(true);
    MarkDirty();
}

// Needs a selection: an anchor of -1 would become a huge offset and make erase throw. The anchor
// may lie on either side of the cursor.
void EditWidget::DeleteSelection() {
    const int from = std::min(mCursorPos, mHilitePos);
    const int to = std::max(mCursorPos, mHilitePos);
    mString.erase(from, to - from);
    mCursorPos = from;
    mHilitePos = -1;
}

// ProcessKey relies on this, as its arrow keys may step the cursor to -1 or one past the end.
void EditWidget::ClampPositions() {
    const int length = static_cast<int>(mString.size());
    mCursorPos = std::clamp(mCursorPos, 0, length);
    // An anchor past the end (the text was cut to its limit) would select beyond the text.
    if (mHilitePos > length)
        mHilitePos = length;
    if (mLeftPos > length)
        mLeftPos = length;
}

// Takes either a key code with c 0 (from KeyDown) or a character with key 0 (from KeyChar).
// Backspace arrives both ways and is handled as a key only. Shift and Control return early, so
// pressing them alone does not drop the selection.
void EditWidget::ProcessKey(int key, wchar_t c) {
    if (c == L'\b' || key == VK_SHIFT || key == VK_CONTROL)
        return;
    const bool shift = mManager != nullptr && mManager->IsKeyDown(VK_SHIFT);
    const bool control = mManager != nullptr && mManager->IsKeyDown(VK_CONTROL);
    WidgetHost* host = mManager != nullptr ? mManager->GetHost() : GetWidgetHost();
    bool keepSelection = shift;
    bool saveUndo = false;
    // Moving with Shift selects from where the cursor stood. If it does not move, the empty
    // selection is dropped near the end of this method.
    if (shift && !HasSelection())
        mHilitePos = mCursorPos;
    const std::wstring oldString = mString;
    const int oldCursor = mCursorPos;
    const int oldHilite = mHilitePos;
    const bool hasSelection = HasSelection();
    // A copy, because the edits below change the string GetDisplayString refers to.
    const std::wstring display = GetDisplayString();
    const int length = static_cast<int>(display.size());
    // The characters the limit still takes in place of the selection: one more is refused, with
    // the same sign as a character the font cannot draw, rather than cut off the text's end.
    const int selected = hasSelection ? std::abs(mCursorPos - mHilitePos) : 0;
    // With a limit of 10, a text of 8 and 3 selected, 10 - (8 - 3) = 5 characters fit. A negative
    // limit means none.
    const int room = mMaxChars < 0 ? INT_MAX : mMaxChars - (static_cast<int>(mString.size()) - selected);

    if (c == kCharCopy || c == kCharCut) {
        if (hasSelection) {
            const int from = std::min(mCursorPos, mHilitePos);
            const int to = std::max(mCursorPos, mHilitePos);
            // Taken from the display string, so a password field puts only mask characters on the
            // clipboard.
            host->CopyToClipboard(ToSystemCodePage(display.substr(from, to - from)));
            if (c == kCharCut) {
                DeleteSelection();
                saveUndo = true;
            } else {
                keepSelection = true;
            }
        }
    } else if (c == kCharPaste) {
        const std::wstring clip = FromSystemCodePage(host->GetClipboardString());
        std::wstring pasted;
        // Takes the clipboard up to its first line break, skipping refused characters one by one.
        // With room for 2, "abc" gives "ab" and the refusal sign. A character the listener refuses
        // is skipped without the sign.
        for (wchar_t ch : clip) {
            if (ch == L'\r' || ch == L'\n')
                break;
            const bool drawn = mFont && mFont->HasChar(ch) && mFont->CharWidth(ch) != 0;
            const bool fits = static_cast<int>(pasted.size()) < room;
            if ((!drawn || !fits) && IsTypedText(ch))
                ShowRefusal();
            if (drawn && fits && (mEditListener == nullptr || mEditListener->IsCharAllowed(mId, ch)))
                pasted += ch;
        }
        // The selected text is deleted only once something is known to replace it.
        if (!pasted.empty()) {
            if (hasSelection)
                DeleteSelection();
            mString.insert(mCursorPos, pasted);
            mCursorPos += static_cast<int>(pasted.size());
            saveUndo = true;
        }
    } else if (c == kCharUndo) {
        mLastModifyIdx = -1;
        // Swapping instead of copying makes a second undo restore the undone state. saveUndo stays
        // false, as saving would overwrite the state just swapped out.
        std::swap(mString, mUndoString);
        std::swap(mCursorPos, mUndoCursor);
        std::swap(mHilitePos, mUndoHilitePos);
        keepSelection = true;
    } else if (key == VK_BACK) {
        if (!mString.empty()) {
            if (hasSelection) {
                DeleteSelection();
                saveUndo = true;
            } else if (mCursorPos > 0) {
                mString.erase(mCursorPos - 1, 1);
                --mCursorPos;
                mHilitePos = -1;
                // A run of backspaces is one undo step: the one at cursor 5 leaves mLastModifyIdx
                // at 3, and the next, at 4, equals 3 + 1 and saves nothing new.
                saveUndo = oldCursor != mLastModifyIdx + 1;
                mLastModifyIdx = oldCursor - 2;
            }
        }
    } else if (key == VK_RETURN) {
        if (mEditListener != nullptr)
            mEditListener->TextEntered(mId, mString);
    } else if (key == VK_END) {
        mCursorPos = static_cast<int>(mString.size());
    } else if (key == VK_HOME) {
        mCursorPos = 0;
    } else if (key == VK_LEFT) {
        if (control) {
            // Skips separators and then the word before them: in "foo bar" the cursor goes from 7
            // to 4, and from there to 0.
            while (mCursorPos > 0 && mCursorPos <= length && !IsPartOfWord(display[mCursorPos - 1]))
                --mCursorPos;
            while (mCursorPos > 0 && mCursorPos <= length && IsPartOfWord(display[mCursorPos - 1]))
                --mCursorPos;
        } else if (shift || !hasSelection) {
            --mCursorPos;
        } else {
            // Without Shift, the arrow collapses the selection to its left end instead of moving
            // one character.
            mCursorPos = std::min(mHilitePos, mCursorPos);
        }
    } else if (key == VK_RIGHT) {
        if (control) {
            // The loops look one character ahead and the step below completes the move. In "foo
            // bar" without a selection, the cursor goes from 0 to 3 and then to 4, the start of
            // the next word.
            while (mCursorPos >= 0 && mCursorPos < length - 1 && IsPartOfWord(display[mCursorPos + 1]))
                ++mCursorPos;
            while (mCursorPos >= 0 && mCursorPos < length - 1 && !IsPartOfWord(display[mCursorPos + 1]))
                ++mCursorPos;
        }
        if (shift || !hasSelection)
            ++mCursorPos;
        else if (mCursorPos < mHilitePos)
            mCursorPos = mHilitePos;
    } else if (key == VK_DELETE) {
        if (!mString.empty()) {
            if (hasSelection) {
                DeleteSelection();
                saveUndo = true;
            } else {
                if (mCursorPos < static_cast<int>(mString.size()))
                    mString.erase(mCursorPos, 1);
                // The cursor stays put when deleting forward, so repeated deletions at one index
                // form a single undo step.
                saveUndo = mCursorPos != mLastModifyIdx;
                mLastModifyIdx = mCursorPos;
            }
        }
    } else {
        const std::wstring typed = c != 0 ? std::wstring(1, c) : std::wstring();
        // Keys without text arrive here with c 0 and count as not drawn, so they change nothing
        // and keep the selection. Until a font is set or Draw has created one, typed characters
        // are refused too.
        const bool drawn = mFont && c != 0 && mFont->HasChar(c) && mFont->StringWidth(typed) > 0;
        const bool fits = room > 0;
        if ((!drawn || !fits) && IsTypedText(c))
            ShowRefusal();
        if (drawn && fits && (mEditListener == nullptr || mEditListener->IsCharAllowed(mId, c))) {
            if (!hasSelection) {
                mString.insert(mCursorPos, typed);
                // Consecutive typing is one undo step: a character typed at 4 stores 4, and the
                // next, at 5, equals 4 + 1.
                saveUndo = oldCursor != mLastModifyIdx + 1;
                mLastModifyIdx = oldCursor;
            } else {
                DeleteSelection();
                mString.insert(mCursorPos, typed);
                saveUndo = true;
            }
            ++mCursorPos;
            mHilitePos = -1;
            // Scrolls one character at a time while typing; the big jump below then moves further
            // only if the cursor is still out of view.
            FocusCursor(false);
        } else {
            keepSelection = true;
        }
    }

    // The order matters: both limits may shorten the text, the positions are then fitted to it,
    // and only after that can FocusCursor measure with them. The cut is at the text's end, even
    // when the typing was in the middle.
    if (mMaxChars >= 0 && static_cast<int>(mString.size()) > mMaxChars)
        mString.resize(mMaxChars);
    EnforceMaxPixels();
    ClampPositions();
    // Restarts the blinking, so the cursor stays visible while it moves.
    if (mCursorPos != oldCursor) {
        mBlinkAcc = 0;
        mShowingCursor = true;
    }
    FocusCursor(true);
    if (!keepSelection || mHilitePos == mCursorPos)
        mHilitePos = -1;
    // The listener judges the text as it would remain after the limits. A refusal puts back text,
    // cursor and anchor, and the undo state is replaced only for an accepted edit.
    if (mEditListener != nullptr && !mEditListener->IsTextAllowed(mId, mString)) {
        mString = oldString;
        mCursorPos = oldCursor;
        mHilitePos = oldHilite;
    } else if (saveUndo) {
        mUndoString = oldString;
        mUndoCursor = oldCursor;
        mUndoHilitePos = oldHilite;
    }
    MarkDirty();
}

void EditWidget::KeyDown(int key) {
    // Key codes 65 to 89 are letter keys, which are left to KeyChar.
    if ((key < 65 || key >= 90) && (mEditListener == nullptr || mEditListener->IsKeyAllowed(mId, key)))
        ProcessKey(key, 0);
    if (key == VK_TAB)
        Widget::KeyDown(key);
}

void EditWidget::KeyChar(wchar_t c) {
    ProcessKey(0, c);
}

void EditWidget::MouseDown(int x, int y, int button, int clickCount) {
    (void)button;
    mHilitePos = -1;
    mCursorPos = GetCharAt(x, y);
    if (clickCount > 1) {
        mHadDoubleClick = true;
        HiliteWord();
    }
    MarkDirty();
    FocusCursor(false);
}

void EditWidget::MouseDrag(int x, int y) {
    // The first drag step fixes the anchor where the press put the cursor; later steps move only
    // the cursor.
    if (mHilitePos == -1)
        mHilitePos = mCursorPos;
    mCursorPos = GetCharAt(x, y);
    MarkDirty();
    FocusCursor(false);
}

void EditWidget::MouseUp(int x, int y, int button, int clickCount) {
    (void)button, (void)clickCount;
    if (mHilitePos == mCursorPos)
        mHilitePos = -1;
    // Selects the word again at the release point, since a drag in between may have moved the
    // cursor.
    if (mHadDoubleClick) {
        mHilitePos = -1;
        mCursorPos = GetCharAt(x, y);
        mHadDoubleClick = false;
        HiliteWord();
    }
    MarkDirty();
}

void EditWidget::MouseEnter() {
    if (mManager != nullptr)
        mManager->GetHost()->SetCursor(CURSOR_TEXT);
}

void EditWidget::MouseLeave() {
    if (mManager != nullptr)
        mManager->GetHost()->SetCursor(CURSOR_POINTER);
}

void EditWidget::GotFocus() {
    mHasFocus = true;
    if (mManager != nullptr && mManager->GetHost()->UsesCaret()) {
        // A new caret is hidden, so it is positioned before being shown. It is separate from the
        // blinking cursor that Draw paints.
        CreateCaret(mManager->GetHost()->GetWindow(), nullptr, 0, 0);
        UpdateCaretPos();
        ShowCaret(mManager->GetHost()->GetWindow());
    }
    mShowingCursor = true;
    mBlinkAcc = 0;
    MarkDirty();
}

void EditWidget::LostFocus() {
    mHasFocus = false;
    if (mManager != nullptr && mManager->GetHost()->UsesCaret()) {
        HideCaret(mManager->GetHost()->GetWindow());
        // The system has one caret for each message queue, so it is given up along with the focus.
        DestroyCaret();
    }
    mShowingCursor = false;
    MarkDirty();
}

// Follows the widget's corner, not mCursorPos. On a logical screen 800 wide, a corner at x 795
// gives 790.
void EditWidget::UpdateCaretPos() {
    if (mManager == nullptr)
        return;
    WidgetHost* host = mManager->GetHost();
    const Point position = GetAbsPos();
    const int x = std::max(kCaretMargin, std::min(position.mX, host->GetLogicalWidth() - kCaretMargin));
    const int y = std::max(kCaretMargin, std::min(position.mY, host->GetLogicalHeight() - kCaretMargin));
    SetCaretPos(x, y);
}

void EditWidget::ShowRefusal() {
    mRefusedSign = kRefusedSignUpdates;
    MarkDirty();
}

void EditWidget::Update() {
    Widget::Update();
    // Counts down without focus too, and asks for one more redraw at 0 to remove the sign.
    if (mRefusedSign > 0 && --mRefusedSign == 0)
        MarkDirty();
    if (!mHasFocus)
        return;
    if (mManager != nullptr && mManager->GetHost()->UsesCaret())
        UpdateCaretPos();
    // Toggles once the count exceeds the delay: with a delay of 40, on the 41st update.
    if (++mBlinkAcc > mBlinkDelay) {
        MarkDirty();
        mBlinkAcc = 0;
        mShowingCursor = !mShowingCursor;
    }
}

void EditWidget::Resize(int x, int y, int width, int height) {
    Widget::Resize(x, y, width, height);
    // A narrower field may have left the cursor outside the visible part.
    FocusCursor(false);
}

void EditWidget::MarkDirty() {
    if (mParent == nullptr) {
        mDirty = true;
        return;
    }
    // With a background that is not opaque, what lies behind the field shows through, so the
    // parent is told by a different call.
    if (GetColor(COLOR_BKG).mAlpha == 255)
        mParent->MarkChildDirty(this);
    else
        mParent->MarkChildDirtyFull(this);
}

void EditWidget::Draw(Graphics* g) {
    if (!mFont)
        mFont = CreateWidgetFont(kEditPointSize, ANSI_CHARSET);
    g->SetColor(GetColor(COLOR_BKG));
    g->FillRect(0, 0, mWidth, mHeight);
    if (mRefusedSign > 0) {
        // The field is tinted with the cursor's colour while the sign lasts.
        const Color cursor = GetColor(COLOR_HILITE);
        g->SetColor(Color(cursor.mRed, cursor.mGreen, cursor.mBlue, kRefusedTintAlpha));
        g->FillRect(0, 0, mWidth, mHeight);
    }
    const std::wstring s = GetDisplayString();
    const int left = std::min<int>(mLeftPos, static_cast<int>(s.size()));
    const int leftWidth = PrefixWidth(s, left);
    const int fontHeight = mFont->GetHeight();
    const int baseline = (mHeight - fontHeight) / 2 + mFont->GetAscent();
    const std::wstring visible = s.substr(left);
    {
        // Each text pass works on a copy, so its clipping does not affect the outline drawn at the
        // end.
        Graphics pass(*g);
        pass.SetFont(mFont);
        pass.ClipRect(4, 0, mWidth - 8, mHeight);
        pass.SetColor(GetColor(COLOR_TEXT));
        pass.DrawString(visible, 4, baseline);
    }
    {
        // Without a selection the cursor is a highlight 2 pixels wide. While blinked off, both
        // edges coincide and nothing shows: a cursor at 30 gives 30 to 32 when on, 32 to 32 when
        // off.
        int cursorX = PrefixWidth(s, mCursorPos) - leftWidth;
        int selectionX = HasSelection() ? PrefixWidth(s, mHilitePos) - leftWidth : cursorX + 2;
        if (!mShowingCursor)
            cursorX += 2;
        // Not below 0, because std::clamp needs a lower bound no greater than the upper one.
        const int limit = std::max(0, mWidth - 8);
        cursorX = std::clamp(cursorX, 0, limit);
        selectionX = std::clamp(selectionX, 0, limit);
        const Rect highlight(4 + std::min(cursorX, selectionX), (mHeight - fontHeight) / 2,
                             std::abs(selectionX - cursorX), fontHeight);
        Graphics pass(*g);
        pass.SetFont(mFont);
        pass.ClipRect(highlight);
        // The same text is drawn again at the same place, clipped to the highlight, so even a
        // partly covered character changes colour exactly at its edge. Without focus the selection
        // looks like plain text unless mDrawSelOverride is set.
        if (mHasFocus || mDrawSelOverride) {
            pass.SetColor(GetColor(COLOR_HILITE));
            pass.FillRect(highlight);
            pass.SetColor(GetColor(COLOR_HILITE_TEXT));
        } else {
            pass.SetColor(GetColor(COLOR_TEXT));
        }
        pass.DrawString(visible, 4, baseline);
    }
    if (mRefusedSign > 0) {
        // This colour stays set for the outer outline below, so the sign's frame is doubled.
        g->SetColor(GetColor(COLOR_HILITE));
        g->DrawRect(1, 1, mWidth - 3, mHeight - 3);
    } else {
        g->SetColor(GetColor(COLOR_OUTLINE));
    }
    g->DrawRect(0, 0, mWidth - 1, mHeight - 1);
}

}  // namespace Lark
