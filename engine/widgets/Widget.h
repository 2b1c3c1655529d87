// Lark::WidgetContainer and Lark::Widget: the engine's widget tree. A container holds its child
// widgets in a linked list in drawing order (back first) kept in ascending z-order; it does not
// own them: whoever creates a widget removes it from its parent and deletes it. Widgets attach to
// a WidgetManager (WidgetManager.h) by being added to a managed container; the manager routes the
// mouse and keys to them and runs the update and draw passes.
//
//     Lark::ButtonWidget ok(1, &listener);
//     ok.Resize(10, 10, 80, 24);
//     manager.AddWidget(&ok);        // attached: updated, drawn and hit by the mouse
//     ...
//     manager.RemoveWidget(&ok);     // before ok is destroyed
//
// A widget may remove itself or a later sibling from its parent inside its own Update: the
// running traversal moves on to the next sibling. Main thread only. No operation reports
// errors: requests that do not apply (removing a widget that is not a child) do nothing.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "engine/graphics/Color.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/Rect.h"

namespace Lark {

class Graphics;
class Widget;
class WidgetManager;

// Widget flag bits, passed down every traversal.
enum WidgetFlags {
    WIDGETFLAGS_UPDATE = 1,
    WIDGETFLAGS_MARK_DIRTY = 2,
    WIDGETFLAGS_DRAW = 4,
    WIDGETFLAGS_CLIP = 8,
    WIDGETFLAGS_ALLOW_MOUSE = 16,
    WIDGETFLAGS_ALLOW_FOCUS = 32,
};

// Turns a flag word f into (f | mAddFlags) & ~mRemoveFlags.
struct FlagModifier {
    int mAddFlags = 0;
    int mRemoveFlags = 0;
    int Apply(int flags) const { return (flags | mAddFlags) & ~mRemoveFlags; }
};

// The flags of widgets at or in front of the modal base ("over") and of those behind it.
struct WidgetFlagSet {
    int mOverFlags = 0;
    int mUnderFlags = 0;
    bool mIsOver = true;
    int Effective() const { return mIsOver ? mOverFlags : mUnderFlags; }
};

class WidgetContainer {
public:
    using WidgetList = std::list<Widget*>;

    WidgetContainer() = default;
    WidgetContainer(const WidgetContainer&) = delete;
    WidgetContainer& operator=(const WidgetContainer&) = delete;
    // Frees the list, not the children.
    virtual ~WidgetContainer() = default;

    virtual Rect GetRect();
    // The two rectangles overlap (touching edges do not count).
    virtual bool Intersects(WidgetContainer* other);
    // Inserts the widget by z-order after every child of equal z-order; nothing when it is
    // already a child.
    virtual void AddWidget(Widget* widget);
    // Detaches the widget and its subtree from the manager; nothing when it is not a child.
    virtual void RemoveWidget(Widget* widget);
    virtual bool HasWidget(Widget* widget);
    virtual void ForgetWidget(Widget* widget) { (void)widget; }
    // Removes every child; with recursive their children too, with doDelete deletes them.
    virtual void RemoveAllWidgets(bool doDelete = false, bool recursive = false);
    virtual void SetFocus(Widget* widget) { (void)widget; }
    // True when a depth-first walk in list order meets a before b.
    virtual bool IsBelow(WidgetContainer* a, WidgetContainer* b);
    virtual void MarkAllDirty();
    virtual void BringToFront(Widget* widget);
    virtual void BringToBack(Widget* widget);
    virtual void PutBehind(Widget* widget, Widget* reference);
    virtual void PutInFront(Widget* widget, Widget* reference);
    // (x, y) in the manager's coordinates.
    virtual Point GetAbsPos();
    virtual void MarkChildDirty(WidgetContainer* child);
    virtual void MarkDirty();
    virtual void MarkChildDirtyFull(WidgetContainer* child);
    virtual void MarkDirtyFull();
    virtual void AddedToManager(WidgetManager* manager);
    virtual void RemovedFromManager(WidgetManager* manager);
    virtual void Update();
    virtual void UpdateAll(WidgetFlagSet* flags);
    virtual void UpdateFraction(float fraction) { (void)fraction; }
    virtual void UpdateFractionAll(WidgetFlagSet* flags, float fraction);
    virtual void Draw(Graphics* g) { (void)g; }
    virtual void DrawAll(WidgetFlagSet* flags, Graphics* g);
    virtual void SystemChangedAll();
    virtual void SystemChanged() {}

    // Not virtual helpers.
    // Searches the children from the front; the hit widget with its local coordinates, or null.
    Widget* FindWidgetAt(int x, int y, int flags, int* localX, int* localY);
    // Detaches the widget's subtree from the manager (depth first).
    void DetachFromManager(Widget* widget);
    const WidgetList& GetChildren() const { return mWidgets; }
    WidgetManager* GetManager() const { return mManager; }
    WidgetContainer* GetParent() const { return mParent; }
    bool IsDirty() const { return mDirty; }

    WidgetList mWidgets;
    WidgetManager* mManager = nullptr;
    WidgetContainer* mParent = nullptr;
    bool mUpdateIteratorModified = false;
    WidgetList::iterator mUpdateIterator = mWidgets.end();
    unsigned mLastWMUpdateCount = 0;
    int mUpdateCnt = 0;
    bool mDirty = false;
    int mX = 0;
    int mY = 0;
    int mWidth = 0;
    int mHeight = 0;
    bool mHasAlpha = false;
    bool mClip = true;
    FlagModifier mWidgetFlagsMod;
    int mZOrder = 0;

protected:
    void InsertByZOrder(WidgetList::iterator start, Widget* widget);
    // Unlinks the widget, moving a running update traversal past it.
    void Unlink(WidgetList::iterator it);
};

class Widget : public WidgetContainer {
public:
    Widget();
    ~Widget() override;

    void Update() override;

    virtual void OrderChanged() {}
    virtual void SetVisible(bool visible);
    // Colours as red, green, blue, alpha ints per colour.
    virtual void SetColors(const int colors[][4], int count);
    // Colours as red, green, blue ints per colour (opaque).
    virtual void SetColors(const int colors[][3], int count);
    virtual void SetColor(int index, const Color& color);
    virtual const Color& GetColor(int index, const Color& defaultColor);
    virtual const Color& GetColor(int index);
    virtual void SetDisabled(bool disabled);
    virtual void ShowFinger(bool on);
    virtual void Resize(const Rect& rect);
    virtual void Resize(int x, int y, int width, int height);
    virtual void Move(int x, int y);
    virtual bool WantsFocus() { return mWantsFocus; }
    virtual void DrawOverlay(Graphics* g, int priority);
    virtual void DrawOverlay(Graphics* g) { (void)g; }
    virtual void GotFocus();
    virtual void LostFocus();
    virtual void KeyChar(wchar_t c) { (void)c; }
    virtual void KeyDown(int key);
    virtual void KeyUp(int key) { (void)key; }
    virtual void MouseEnter() {}
    virtual void MouseLeave() {}
    virtual void MouseMove(int x, int y) { (void)x, (void)y; }
    // button: 0 left, 1 right, 2 middle.
    virtual void MouseDown(int x, int y, int button, int clickCount);
    // clickCode: 1 left, 2 left double, -1 right, -2 right double, 3 middle.
    virtual void MouseDown(int x, int y, int clickCode);
    virtual void MouseUp(int x, int y, int button, int clickCount);
    virtual void MouseUp(int x, int y, int clickCode);
    virtual void MouseUp(int x, int y) { (void)x, (void)y; }
    virtual void MouseDrag(int x, int y) { (void)x, (void)y; }
    virtual void MouseWheel(int notches) { (void)notches; }
    virtual bool AcceptsPoint(int x, int y) {
        (void)x, (void)y;
        return true;
    }
    virtual Rect DrawCenteredText(Graphics* g, int y, const std::wstring& text, const Color& color,
                                  const Color& shadowColor, int shadowOffset);
    virtual Rect DrawCenteredText(Graphics* g, int y, const std::wstring& text);
    virtual int DrawText(Graphics* g, const std::wstring& text, int x, int y, int width, int justification,
                         bool draw = true, int offset = 0, int length = -1);
    virtual int DrawWrappedText(Graphics* g, const Rect& rect, const std::wstring& text, int lineSpacing = -1,
                                int justification = -1);
    virtual int MeasureWrappedText(Graphics* g, int width, const std::wstring& text, int lineSpacing = -1);
    virtual int CountDigits(int value);
    virtual void DrawDigitStrip(Graphics* g, int value, int x, int y, Image* strip, int spacing);
    virtual bool Contains(int x, int y);
    virtual Rect GetInsetRect();
    virtual void Shown() {}
    virtual void Hidden() {}

    // Sets the shown byte and sends Shown the first time; Shown to every direct child each time.
    void MarkShown();
    // Clears the shown byte and sends Hidden; Hidden to every direct child each time.
    void MarkHidden();

    bool mVisible = true;
    bool mMouseVisible = true;
    bool mDisabled = false;
    bool mHasFocus = false;
    bool mIsDown = false;
    bool mIsOver = false;
    bool mHasTransparencies = false;
    std::vector<Color> mColors;
    Rect mInsets;  // left, top, right, bottom in mX, mY, mWidth, mHeight
    bool mDoFinger = false;
    bool mWantsFocus = false;
    Widget* mTabPrev = nullptr;
    Widget* mTabNext = nullptr;
    bool mShown = false;

    // The process-wide switch that DrawText and DrawWrappedText turn colour codes on with.
    static bool mWriteColoredString;
};

}  // namespace Lark
