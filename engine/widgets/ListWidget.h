// Lark::ListWidget, the engine's text list: one column, or a chain of side-by-side columns (linked
// by mParentList and mChildList, siblings in the manager's tree) that share hilite, selection,
// line colours, adding, removing, sorting and scrolling. An optional ScrollbarWidget set by the
// owner scrolls it; the owner is told of clicks, hilite changes and the list closing through
// ListListener. Indices out of range are ignored (GetLine answers an empty string).
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "engine/graphics/Font.h"
#include "engine/widgets/ScrollbarWidget.h"

namespace Lark {

class ListListener {
public:
    virtual ~ListListener() = default;
    virtual void ListClicked(int id, int index, int clickCount) { (void)id, (void)index, (void)clickCount; }
    virtual void ListClosed(int id) { (void)id; }
    virtual void ListHiliteChanged(int id, int oldIndex, int newIndex) {
        (void)id, (void)oldIndex, (void)newIndex;
    }
};

class ListWidget : public Widget, public ScrollListener {
public:
    enum { COLOR_BKG, COLOR_OUTLINE, COLOR_TEXT, COLOR_HILITE, COLOR_SELECT, COLOR_SELECT_TEXT };
    enum { JUSTIFY_LEFT = 0, JUSTIFY_CENTER = 1, JUSTIFY_RIGHT = 2 };

    ListWidget(int id, const boost::shared_ptr<Font>& font, ListListener* listener);

    void RemovedFromManager(WidgetManager* manager) override;
    void Draw(Graphics* g) override;
    void OrderChanged() override;
    using Widget::Resize;
    void Resize(int x, int y, int width, int height) override;
    void MouseLeave() override;
    void MouseMove(int x, int y) override;
    using Widget::MouseDown;
    void MouseDown(int x, int y, int button, int clickCount) override;
    void MouseWheel(int notches) override;
    void ScrollPosition(int id, double position) override;

    virtual std::wstring GetSortKey(int index);
    virtual void Sort(bool ascending);
    virtual std::wstring GetLine(int index);
    virtual int AddLine(const std::wstring& text, bool sorted);
    virtual void SetLine(int index, const std::wstring& text);
    virtual int GetLineCount();
    virtual int GetLineIndex(const std::wstring& text);
    virtual void SetLineColor(const std::wstring& text, const Color& color);
    virtual void SetLineColor(int index, const Color& color);
    virtual void RemoveLine(int index);
    virtual void RemoveAll();
    virtual int GetOptimalWidth();
    virtual int GetOptimalHeight();
    virtual void SetSelect(int index);

    // The item height in use: the stored one, or the font's height when that is -1.
    int GetItemHeight();
    // The first list of the chain.
    ListWidget* GetTopList();

    int mId;
    boost::shared_ptr<Font> mFont;
    ScrollbarWidget* mScrollbar = nullptr;
    int mJustify = JUSTIFY_LEFT;
    std::vector<std::wstring> mLines;
    std::vector<Color> mLineColors;
    double mPosition = 0;
    double mPageSize = 0;
    int mHiliteIdx = -1;
    int mSelectIdx = -1;
    ListListener* mListListener;
    ListWidget* mParentList = nullptr;
    ListWidget* mChildList = nullptr;
    bool mSortFromChild = false;
    bool mDrawOutline = true;
    int mMaxNumericPlaces = 0;  // the sort key width
    int mItemHeight;
    bool mDrawSelectWhenHilited = false;
    bool mDoFingerWhenHilited = true;

private:
    bool ValidIndex(int index) const { return index >= 0 && index < static_cast<int>(mLines.size()); }
    void InsertLine(int index, const std::wstring& text, const Color& color);
};

}  // namespace Lark
