/*
 * Draws a scrolling column of text lines, and lets several lists act as the columns of one table
 * by linking them through mParentList and mChildList. Adding, removing, sorting, selecting,
 * highlighting and recolouring start at GetTopList and walk down the child links, so that a row
 * index means the same row in each column. The pointer's row is worked out in MouseMove and kept
 * in mHiliteIdx, which MouseDown and Draw then use. Scrolling is measured in lines, not pixels:
 * ScrollPosition stores a fractional mPosition, Resize derives mPageSize, and Draw picks the
 * visible rows from the two.
 */
#include "engine/widgets/ListWidget.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/graphics/Graphics.h"
#include "engine/widgets/WidgetHost.h"
#include "engine/widgets/WidgetManager.h"

namespace Lark {

namespace {

// Lines a wheel notch scrolls.
constexpr double kWheelStep = 5;

}  // namespace

// Without a font the item height starts at -1, which makes GetItemHeight ask the current font on
// each call instead of using a fixed height.
ListWidget::ListWidget(int id, const boost::shared_ptr<Font>& font, ListListener* listener)
    : mId(id), mFont(font), mListListener(listener), mItemHeight(font ? font->GetHeight() : -1) {
    static const int kColors[][3] = {{255, 255, 255}, {255, 255, 255}, {0, 0, 0},
                                     {0, 192, 0},     {0, 0, 128},     {255, 255, 255}};
    SetColors(kColors, 6);
}

// The walks over the columns start here and follow mChildList down, so both links must agree: a
// list that its parent does not name as child would be left out of its own updates.
ListWidget* ListWidget::GetTopList() {
    ListWidget* top = this;
    while (top->mParentList != nullptr)
        top = top->mParentList;
    return top;
}

int ListWidget::GetItemHeight() {
    if (mItemHeight != -1)
        return mItemHeight;
    return mFont ? mFont->GetHeight() : 0;
}

// Shorter texts are padded on the left with zeros so that numbers sort by value although they are
// compared as text: with mMaxNumericPlaces at 3, "7" becomes "007" and sorts before "012". A
// child's key is joined on recursively, and mSortFromChild decides which column counts first.
std::wstring ListWidget::GetSortKey(int index) {
    std::wstring key = GetLine(index);
    if (static_cast<int>(key.size()) < mMaxNumericPlaces)
        key.insert(0, mMaxNumericPlaces - key.size(), L'0');
    if (mChildList != nullptr) {
        const std::wstring childKey = mChildList->GetSortKey(index);
        key = mSortFromChild ? childKey + key : key + childKey;
    }
    return key;
}

// The keys come from this list and the children below it, but the resulting order is applied to
// the whole chain from the top list.
void ListWidget::Sort(bool ascending) {
    const int count = GetLineCount();
    std::vector<std::wstring> keys;
    keys.reserve(count);
    for (int i = 0; i < count; ++i)
        keys.push_back(GetSortKey(i));
    // Holds old row numbers by new position; the keys themselves stay put. Keys "b", "a", "c"
    // sorted ascending end with the order 1, 0, 2.
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    // Neighbours are swapped only when strictly out of order, so rows with equal keys keep their
    // relative order. The number of comparisons grows with the square of the line count.
    for (int pass = 0; pass + 1 < count; ++pass) {
        for (int j = 0; j + 1 < count; ++j) {
            const std::wstring& left = keys[order[j]];
            const std::wstring& right = keys[order[j + 1]];
            if (ascending ? right < left : left < right)
                std::swap(order[j], order[j + 1]);
        }
    }
    for (ListWidget* list = GetTopList(); list != nullptr; list = list->mChildList) {
        // A column whose lines or colours do not number the same as the keys is left as it is,
        // because the order would index past its end or drop entries.
        if (static_cast<int>(list->mLines.size()) != count ||
            static_cast<int>(list->mLineColors.size()) != count)
            continue;
        std::vector<std::wstring> lines(count);
        std::vector<Color> colors(count);
        for (int i = 0; i < count; ++i) {
            lines[i] = list->mLines[order[i]];
            colors[i] = list->mLineColors[order[i]];
        }
        list->mLines.swap(lines);
        list->mLineColors.swap(colors);
        list->MarkDirty();
    }
}

std::wstring ListWidget::GetLine(int index) {
    if (!ValidIndex(index))
        return std::wstring();
    return mLines[index];
}

// Changes this one list only; AddLine calls it for each column to keep the rows aligned. An index
// out of range is clamped, so 9 in a list of three lines appends.
void ListWidget::InsertLine(int index, const std::wstring& text, const Color& color) {
    const int at = std::clamp(index, 0, static_cast<int>(mLines.size()));
    mLines.insert(mLines.begin() + at, text);
    // The colour position is limited separately, since a colour list shorter than the lines would
    // otherwise be given an iterator past its end.
    mLineColors.insert(mLineColors.begin() + std::min<size_t>(at, mLineColors.size()), color);
    MarkDirty();
}

// A sorted insert expects the lines to be in ascending order already and goes before the first
// greater text: "b" into "a", "c" returns 1, and a duplicate lands after its equals. The other
// columns get "-" in the new row until SetLine fills it.
int ListWidget::AddLine(const std::wstring& text, bool sorted) {
    int index = GetLineCount();
    if (sorted) {
        for (int i = 0; i < GetLineCount(); ++i) {
            if (text < mLines[i]) {
                index = i;
                break;
            }
        }
    }
    const Color color = GetColor(COLOR_TEXT);
    for (ListWidget* list = GetTopList(); list != nullptr; list = list->mChildList)
        list->InsertLine(index, list == this ? text : std::wstring(L"-"), color);
    if (mScrollbar != nullptr)
        mScrollbar->SetMaxValue(GetLineCount());
    return index;
}

void ListWidget::SetLine(int index, const std::wstring& text) {
    if (!ValidIndex(index))
        return;
    mLines[index] = text;
    MarkDirty();
}

int ListWidget::GetLineCount() {
    return static_cast<int>(mLines.size());
}

int ListWidget::GetLineIndex(const std::wstring& text) {
    for (int i = 0; i < GetLineCount(); ++i)
        if (mLines[i] == text)
            return i;
    return -1;
}

// The first line with this text decides the row; when there is none, the index passed on is -1.
void ListWidget::SetLineColor(const std::wstring& text, const Color& color) {
    SetLineColor(GetLineIndex(text), color);
}

void ListWidget::SetLineColor(int index, const Color& color) {
    if (!ValidIndex(index))
        return;
    for (ListWidget* list = GetTopList(); list != nullptr; list = list->mChildList) {
        if (index < static_cast<int>(list->mLineColors.size())) {
            list->mLineColors[index] = color;
            list->MarkDirty();
        }
    }
}

void ListWidget::RemoveLine(int index) {
    if (!ValidIndex(index))
        return;
    for (ListWidget* list = GetTopList(); list != nullptr; list = list->mChildList) {
        if (index < static_cast<int>(list->mLines.size()))
            list->mLines.erase(list->mLines.begin() + index);
        if (index < static_cast<int>(list->mLineColors.size()))
            list->mLineColors.erase(list->mLineColors.begin() + index);
        list->MarkDirty();
    }
    if (mScrollbar != nullptr)
        mScrollbar->SetMaxValue(GetLineCount());
}

void ListWidget::RemoveAll() {
    for (ListWidget* list = GetTopList(); list != nullptr; list = list->mChildList) {
        list->mLines.clear();
        list->mLineColors.clear();
        list->mHiliteIdx = -1;
        list->mSelectIdx = -1;
        list->MarkDirty();
    }
    if (mScrollbar != nullptr)
        mScrollbar->SetMaxValue(0);
}

int ListWidget::GetOptimalWidth() {
    int widest = 0;
    if (mFont)
        for (const std::wstring& line : mLines)
            widest = std::max(widest, mFont->StringWidth(line));
    return widest + 16;
}

// The 8 pixels are the margins of 4 above and below the rows that Draw and Resize count on: five
// lines of 20 pixels need 108.
int ListWidget::GetOptimalHeight() {
    return GetItemHeight() * GetLineCount() + 8;
}

// The index is stored unchecked and no listener is told; a value that matches no row, such as -1,
// shows no selection.
void ListWidget::SetSelect(int index) {
    for (ListWidget* list = GetTopList(); list != nullptr; list = list->mChildList) {
        list->mSelectIdx = index;
        list->MarkDirty();
    }
}

void ListWidget::Resize(int x, int y, int width, int height) {
    Widget::Resize(x, y, width, height);
    const int itemHeight = GetItemHeight();
    // The page size is in lines and may be fractional: a height of 98 with 20-pixel items gives
    // 4.5. A box too low for more than one item, or an item height of 0, counts as one line, which
    // also avoids dividing by zero.
    mPageSize =
        itemHeight > 0 && itemHeight + 8 < height ? (height - 8) / static_cast<double>(itemHeight) : 1;
    if (mScrollbar != nullptr)
        mScrollbar->SetPageSize(mPageSize);
}

// The position is handed down to the children only, so columns above the list that is called do
// not scroll with it.
void ListWidget::ScrollPosition(int id, double position) {
    if (mChildList != nullptr)
        mChildList->ScrollPosition(id, position);
    mPosition = position;
    MarkDirty();
}

void ListWidget::MouseWheel(int notches) {
    if (mScrollbar == nullptr)
        return;
    if (notches > 0)
        mScrollbar->SetValue(mScrollbar->mValue - kWheelStep);
    else if (notches < 0)
        mScrollbar->SetValue(mScrollbar->mValue + kWheelStep);
}

void ListWidget::MouseMove(int x, int y) {
    (void)x;
    const int itemHeight = GetItemHeight();
    int index = -1;
    // Without a fixed height or a font the item height is 0; the index then stays -1 instead of
    // dividing by zero.
    if (itemHeight > 0) {
        index = static_cast<int>((y - 4) / itemHeight + mPosition);
        if (index < 0 || index >= GetLineCount())
            index = -1;
    }
    if (index != mHiliteIdx) {
        for (ListWidget* list = GetTopList(); list != nullptr; list = list->mChildList) {
            const int old = list->mHiliteIdx;
            list->mHiliteIdx = index;
            // Each column reports to its own listener under its own id, after its highlight has
            // been updated and only if it changed.
            if (old != index && list->mListListener != nullptr)
                list->mListListener->ListHiliteChanged(list->mId, old, index);
            list->MarkDirty();
        }
    }
    if (mManager != nullptr)
        mManager->GetHost()->SetCursor(mHiliteIdx != -1 && mDoFingerWhenHilited ? CURSOR_HAND
                                                                                : CURSOR_POINTER);
}

void ListWidget::MouseLeave() {
    for (ListWidget* list = GetTopList(); list != nullptr; list = list->mChildList) {
        const int old = list->mHiliteIdx;
        list->mHiliteIdx = -1;
        if (old != -1 && list->mListListener != nullptr)
            list->mListListener->ListHiliteChanged(list->mId, old, -1);
        list->MarkDirty();
    }
    if (mManager != nullptr)
        mManager->GetHost()->SetCursor(CURSOR_POINTER);
}

// The clicked row is the one last highlighted by MouseMove, not one computed from the coordinates,
// so a click with no highlight is ignored.
void ListWidget::MouseDown(int x, int y, int button, int clickCount) {
    (void)x, (void)y, (void)button;
    if (mHiliteIdx != -1 && mListListener != nullptr)
        mListListener->ListClicked(mId, mHiliteIdx, clickCount);
}

void ListWidget::RemovedFromManager(WidgetManager* manager) {
    Widget::RemovedFromManager(manager);
    // The listener is called last, and no member is used after it returns.
    if (mListListener != nullptr)
        mListListener->ListClosed(mId);
}

void ListWidget::OrderChanged() {
    if (mManager == nullptr)
        return;
    if (mChildList != nullptr)
        mManager->PutInFront(mChildList, this);
    if (mScrollbar != nullptr)
        mManager->PutInFront(mScrollbar, this);
}

void ListWidget::Draw(Graphics* g) {
    g->SetColor(GetColor(COLOR_BKG));
    g->FillRect(0, 0, mWidth, mHeight);
    // Two separately clipped copies are used: text keeps 4 pixels away from all edges, while the
    // selection bar may span the full width.
    Graphics text(*g);
    text.ClipRect(4, 4, mWidth - 8, mHeight - 8);
    text.SetFont(mFont);
    Graphics background(*g);
    background.ClipRect(0, 4, mWidth, mHeight - 8);
    const int first = static_cast<int>(mPosition);
    // The lines that reach into the view: a line below its bottom edge is not drawn at all.
    const int last = std::min(static_cast<int>(std::ceil(mPosition + mPageSize)) - 1, GetLineCount() - 1);
    const int itemHeight = GetItemHeight();
    const int fontHeight = mFont ? mFont->GetHeight() : 0;
    const int offset = mItemHeight == -1 ? 0 : (itemHeight - fontHeight) / 2;
    for (int i = std::max(first, 0); i <= last; ++i) {
        // A fractional position puts the first row partly above the view: at position 2.5 with
        // 20-pixel items, row 2 starts at -6 and row 3 at 14, and the clipping cuts off the rest.
        const int y = static_cast<int>((i - mPosition) * itemHeight) + 4;
        if (i == mSelectIdx || (i == mHiliteIdx && mDrawSelectWhenHilited)) {
            background.SetColor(GetColor(COLOR_SELECT));
            background.FillRect(0, y, mWidth, itemHeight);
        }
        const Color lineColor =
            i < static_cast<int>(mLineColors.size()) ? mLineColors[i] : GetColor(COLOR_TEXT);
        // The highlight colour wins over the selection colour, and a list given fewer than six
        // colours draws selected text in the line's own colour.
        if (i == mHiliteIdx)
            text.SetColor(GetColor(COLOR_HILITE));
        else if (i == mSelectIdx)
            text.SetColor(mColors.size() >= 6 ? GetColor(COLOR_SELECT_TEXT) : lineColor);
        else
            text.SetColor(lineColor);
        if (!mFont)
            continue;
        const int textWidth = mFont->StringWidth(mLines[i]);
        int x = 4;
        if (mJustify == JUSTIFY_CENTER)
            x = (mWidth - textWidth) / 2;
        else if (mJustify != JUSTIFY_LEFT)
            x = mWidth - textWidth - 4;
        text.DrawString(mLines[i], x, y + mFont->GetAscent() + offset);
    }
    // The outline comes last because the selection bars reach the side edges and would cover it.
    if (mDrawOutline) {
        g->SetColor(GetColor(COLOR_OUTLINE));
        g->DrawRect(0, 0, mWidth - 1, mHeight - 1);
    }
}

}  // namespace Lark
