// Lark::ScrollbarWidget, the engine's scroll bar, with its two arrow buttons
// Lark::ScrollbuttonWidget (children of the bar, ids 0 and 1). Values are doubles: the value runs
// from 0 to maximum - page; a press on the track pages once, again after 25 held updates and then
// every 5; an arrow steps by 1 at the press and once per update after 25 held updates. The owner
// is told every value through ScrollListener (a clamped change is reported twice). The bar is
// disabled, and with hide-when-unneeded hidden, while the maximum does not exceed the page.
// Main thread only.
#pragma once

#include "engine/widgets/ButtonWidget.h"

namespace Lark {

class ScrollListener {
public:
    virtual ~ScrollListener() = default;
    virtual void ScrollPosition(int id, double position) { (void)id, (void)position; }
};

class ScrollbuttonWidget : public ButtonWidget {
public:
    // arrowType 0: the orientation follows mHorizontal and the direction the id (0 up or left);
    // 1 up, 2 down, 3 left, 4 right.
    ScrollbuttonWidget(int id, ButtonListener* listener, int arrowType = 0);

    void Draw(Graphics* g) override;

    bool mHorizontal = false;
    int mType;
};

class ScrollbarWidget : public Widget, public ButtonListener {
public:
    ScrollbarWidget(int id, ScrollListener* listener);
    ~ScrollbarWidget() override;

    void Update() override;
    void Draw(Graphics* g) override;
    using Widget::MouseDown;
    using Widget::MouseUp;
    void MouseDown(int x, int y, int button, int clickCount) override;
    void MouseUp(int x, int y, int button, int clickCount) override;
    void MouseDrag(int x, int y) override;

    using ButtonListener::ButtonPressed;
    void ButtonPressed(int id) override;
    void ButtonHeld(int id) override;

    virtual void SetHideWhenUnneeded(bool hide);
    virtual void SetMaxValue(double maxValue);
    virtual void SetPageSize(double pageSize);
    virtual void SetValue(double value);
    virtual void SetHorizontal(bool horizontal);
    virtual void ResizeScrollbar(int x, int y, int width, int height);
    virtual bool AtBottom();
    virtual void GoToBottom();
    virtual void DrawThumb(Graphics* g, int x, int y, int width, int height);
    virtual int GetTrackSize();
    virtual int GetThumbSize();
    virtual int GetThumbPosition();
    virtual void ClampValue();
    virtual void SetThumbPosition(int position);
    // -1 before the thumb, 1 after it, 0 on it.
    virtual int ThumbCompare(int x, int y);

    ScrollbuttonWidget* mUpButton;
    ScrollbuttonWidget* mDownButton;
    bool mInvisIfNoScroll = false;
    int mId;
    double mValue = 0;
    double mMaxValue = 0;
    double mPageSize = 0;
    bool mHorizontal = false;
    bool mPressedOnThumb = false;
    int mMouseDownThumbPos = 0;
    int mMouseDownX = 0;
    int mMouseDownY = 0;
    int mUpdateMode = 0;  // 0 none, 1 track held before the thumb, 2 after it
    int mUpdateAcc = 0;
    int mButtonAcc = 0;
    int mLastMouseX = 0;
    int mLastMouseY = 0;
    ScrollListener* mScrollListener;

private:
    int ButtonSize() const { return mUpButton->mWidth; }
};

}  // namespace Lark
