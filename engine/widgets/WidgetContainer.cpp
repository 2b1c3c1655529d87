/*
 * Keeps the widget tree below a manager, with each list ordered by z value and drawn from the
 * first entry to the last. Updates and drawing walk the lists forwards with one shared flag set,
 * narrowed for each container on the way down, while hit tests go backwards so that the topmost
 * widget answers. Dirty marks climb from a widget to the root, where overlapping siblings are
 * marked too. A widget is detached from the manager before its node leaves the list, because the
 * notices still need its parent. Callbacks may change the lists, so updating relies on an iterator
 * that Unlink repairs, and drawing on copies.
 */
#include <algorithm>
#include <vector>

#include "engine/graphics/Graphics.h"

#include "engine/widgets/Widget.h"
#include "engine/widgets/WidgetHost.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/window.h"

namespace Lark {

namespace {

bool IsVisibleContainer(WidgetContainer* container) {
    auto* widget = dynamic_cast<Widget*>(container);
    return widget == nullptr || widget->mVisible;
}

// Depth-first walk in list order; sets found once a or b is met and answers whether a came first.
bool FindFirstOf(WidgetContainer* container, WidgetContainer* a, WidgetContainer* b, bool* found) {
    // A parent is met before its children and so counts as coming first. If a and b are the same
    // widget, the a test wins and the answer is true.
    for (Widget* child : container->mWidgets) {
        if (child == a) {
            *found = true;
            return true;
        }
        if (child == b) {
            *found = true;
            return false;
        }
        const bool result = FindFirstOf(child, a, b, found);
        if (*found)
            return result;
    }
    return false;
}

// Restores both flag words of a set on leaving a traversal step (the is-over byte stays).
class FlagWordsGuard {
public:
    // Saving happens in the initialiser list, before the body narrows the words, so that the next
    // sibling starts from the parent's flags and not from those of the previous child.
    FlagWordsGuard(WidgetFlagSet* flags, const FlagModifier& modifier)
        : mFlags(flags), mOver(flags->mOverFlags), mUnder(flags->mUnderFlags) {
        flags->mOverFlags = modifier.Apply(flags->mOverFlags);
        flags->mUnderFlags = modifier.Apply(flags->mUnderFlags);
    }
    ~FlagWordsGuard() {
        mFlags->mOverFlags = mOver;
        mFlags->mUnderFlags = mUnder;
    }

private:
    WidgetFlagSet* mFlags;
    int mOver, mUnder;
};

}  // namespace

Rect WidgetContainer::GetRect() {
    return Rect(mX, mY, mWidth, mHeight);
}

bool WidgetContainer::Intersects(WidgetContainer* other) {
    const Rect a = GetRect();
    const Rect b = other->GetRect();
    return a.mX < b.mX + b.mWidth && b.mX < a.mX + a.mWidth && a.mY < b.mY + b.mHeight &&
           b.mY < a.mY + a.mHeight;
}

// The list stays sorted by rising z value, and start only chooses the place among equals. From the
// end a widget lands above them: z 1 put into 0, 1, 2 gives 0, 1, new, 2. From the beginning it
// lands below them: 0, new, 1, 2.
void WidgetContainer::InsertByZOrder(WidgetList::iterator start, Widget* widget) {
    auto it = start;
    while (it != mWidgets.end() && (*it)->mZOrder < widget->mZOrder)
        ++it;
    if (it != mWidgets.end() && (it == mWidgets.begin() || (*it)->mZOrder == widget->mZOrder)) {
        mWidgets.insert(it, widget);
        return;
    }
    while (it != mWidgets.begin()) {
        --it;
        if ((*it)->mZOrder <= widget->mZOrder) {
            mWidgets.insert(std::next(it), widget);
            return;
        }
    }
    mWidgets.push_front(widget);
}

void WidgetContainer::Unlink(WidgetList::iterator it) {
    // Erasing the node an update walk stands on would leave its iterator dangling. The flag tells
    // the walk that the step is already made, so that the next widget is not skipped.
    if (it == mUpdateIterator) {
        ++mUpdateIterator;
        mUpdateIteratorModified = true;
    }
    mWidgets.erase(it);
}

void WidgetContainer::AddWidget(Widget* widget) {
    if (widget == nullptr || HasWidget(widget))
        return;
    InsertByZOrder(mWidgets.end(), widget);
    widget->mManager = mManager;
    widget->mParent = this;
    if (mManager != nullptr) {
        widget->AddedToManager(mManager);
        widget->MarkDirtyFull();
        mManager->RecheckHover();
    }
    MarkDirty();
}

void WidgetContainer::RemoveWidget(Widget* widget) {
    auto it = std::find(mWidgets.begin(), mWidgets.end(), widget);
    if (it == mWidgets.end())
        return;
    // The parent link must still hold here, since the area the widget leaves is marked dirty
    // through it.
    DetachFromManager(widget);
    widget->mParent = nullptr;
    // Detaching may have run code that changed the list; look the node up again.
    it = std::find(mWidgets.begin(), mWidgets.end(), widget);
    if (it != mWidgets.end())
        Unlink(it);
}

bool WidgetContainer::HasWidget(Widget* widget) {
    return std::find(mWidgets.begin(), mWidgets.end(), widget) != mWidgets.end();
}

void WidgetContainer::DetachFromManager(Widget* widget) {
    WidgetManager* manager = widget->mManager;
    if (manager == nullptr)
        return;
    // Children go first, on a copy of the list, so each hears of its removal while its ancestors
    // are still attached.
    for (Widget* child : std::vector<Widget*>(widget->mWidgets.begin(), widget->mWidgets.end()))
        widget->DetachFromManager(child);
    manager->ForgetWidget(widget);
    // The modal layers keep pointers of their own, which ForgetWidget leaves alone.
    for (auto& layer : manager->mModalLayers) {
        if (layer.mPrevBaseModalWidget == widget)
            layer.mPrevBaseModalWidget = nullptr;
        if (layer.mPrevFocusWidget == widget)
            layer.mPrevFocusWidget = nullptr;
    }
    widget->RemovedFromManager(manager);
    widget->MarkChildDirtyFull(widget);
    widget->mManager = nullptr;
}

void WidgetContainer::RemoveAllWidgets(bool doDelete, bool recursive) {
    while (!mWidgets.empty()) {
        Widget* widget = mWidgets.front();
        RemoveWidget(widget);
        if (recursive)
            widget->RemoveAllWidgets(doDelete, recursive);
        if (doDelete)
            delete widget;
    }
}

bool WidgetContainer::IsBelow(WidgetContainer* a, WidgetContainer* b) {
    bool found = false;
    return FindFirstOf(this, a, b, &found);
}

void WidgetContainer::MarkAllDirty() {
    MarkDirty();
    for (Widget* child : mWidgets) {
        // With the flag set first, the child's own MarkDirty returns at once in MarkChildDirty,
        // which saves a climb to the root and an overlap search for each widget.
        child->mDirty = true;
        child->MarkAllDirty();
    }
}

void WidgetContainer::BringToFront(Widget* widget) {
    auto it = std::find(mWidgets.begin(), mWidgets.end(), widget);
    if (it == mWidgets.end())
        return;
    Unlink(it);
    // This is the top of the widget's own z value; entries with a higher one stay above. During an
    // update walk the widget may be met again, and the count test in UpdateAll then prevents a
    // second Update.
    InsertByZOrder(mWidgets.end(), widget);
    widget->OrderChanged();
}

void WidgetContainer::BringToBack(Widget* widget) {
    auto it = std::find(mWidgets.begin(), mWidgets.end(), widget);
    if (it == mWidgets.end())
        return;
    Unlink(it);
    InsertByZOrder(mWidgets.begin(), widget);
    widget->OrderChanged();
}

void WidgetContainer::PutBehind(Widget* widget, Widget* reference) {
    auto it = std::find(mWidgets.begin(), mWidgets.end(), widget);
    if (it == mWidgets.end() || widget == reference)
        return;
    Unlink(it);
    // With equal z values the widget lands directly before the reference. With different ones the
    // z value wins, and a reference that is not in the list gives the top of the widget's equals.
    InsertByZOrder(std::find(mWidgets.begin(), mWidgets.end(), reference), widget);
    widget->OrderChanged();
}

void WidgetContainer::PutInFront(Widget* widget, Widget* reference) {
    auto it = std::find(mWidgets.begin(), mWidgets.end(), widget);
    if (it == mWidgets.end() || widget == reference)
        return;
    Unlink(it);
    auto start = std::find(mWidgets.begin(), mWidgets.end(), reference);
    if (start != mWidgets.end())
        ++start;
    InsertByZOrder(start, widget);
    widget->OrderChanged();
}

Point WidgetContainer::GetAbsPos() {
    Point position{mX, mY};
    if (mParent != nullptr) {
        const Point parent = mParent->GetAbsPos();
        position.mX += parent.mX;
        position.mY += parent.mY;
    }
    return position;
}

void WidgetContainer::MarkChildDirty(WidgetContainer* child) {
    // This ends the recursion when overlapping siblings mark each other. Below the root only flags
    // are set on the way up; overlaps are resolved at the root, among its direct children.
    if (child->mDirty)
        return;
    MarkDirty();
    child->mDirty = true;
    if (mParent != nullptr)
        return;
    // What lies beneath shows through a child with alpha, so the widgets below it must be
    // repainted as well as those above.
    if (child->mHasAlpha) {
        MarkChildDirtyFull(child);
        return;
    }
    auto it = std::find(mWidgets.begin(), mWidgets.end(), child);
    if (it == mWidgets.end())
        return;
    for (++it; it != mWidgets.end(); ++it) {
        Widget* sibling = *it;
        if (sibling->mVisible && sibling->Intersects(child))
            MarkChildDirty(sibling);
    }
}

void WidgetContainer::MarkDirty() {
    if (mParent != nullptr)
        mParent->MarkChildDirty(this);
    else
        mDirty = true;
}

void WidgetContainer::MarkChildDirtyFull(WidgetContainer* child) {
    // A child that is already dirty is not skipped, since the widgets beneath it may still be
    // unmarked.
    MarkDirtyFull();
    child->mDirty = true;
    if (mParent != nullptr)
        return;
    auto position = std::find(mWidgets.begin(), mWidgets.end(), child);
    if (position == mWidgets.end())
        return;
    const Rect area = child->GetRect().Intersection(GetRect());
    for (auto it = position; it != mWidgets.begin();) {
        Widget* sibling = *--it;
        if (!sibling->mVisible)
            continue;
        // An opaque sibling that holds two opposite corners of the area hides everything beneath,
        // so the walk down can end there. The last pixel is position plus size minus one: x 10
        // with width 20 ends at 29.
        if (!sibling->mHasTransparencies && !sibling->mHasAlpha && sibling->Contains(area.mX, area.mY) &&
            sibling->Contains(area.mX + area.mWidth - 1, area.mY + area.mHeight - 1)) {
            sibling->MarkDirty();
            break;
        }
        if (sibling->Intersects(child))
            MarkChildDirty(sibling);
    }
    for (auto it = position; it != mWidgets.end(); ++it) {
        Widget* sibling = *it;
        if (sibling->mVisible && sibling->Intersects(child))
            MarkChildDirty(sibling);
    }
}

void WidgetContainer::MarkDirtyFull() {
    if (mParent != nullptr)
        mParent->MarkChildDirtyFull(this);
    else
        mDirty = true;
}

void WidgetContainer::AddedToManager(WidgetManager* manager) {
    for (Widget* child : mWidgets) {
        child->mManager = manager;
        child->AddedToManager(manager);
    }
    MarkDirty();
}

void WidgetContainer::RemovedFromManager(WidgetManager* manager) {
    for (Widget* child : std::vector<Widget*>(mWidgets.begin(), mWidgets.end())) {
        // Children detached before their parent have been told already.
        if (child->mManager == nullptr)
            continue;
        // The manager pointer is cleared only after both calls, so the leave, release and focus
        // callbacks can still reach the manager.
        manager->ForgetWidget(child);
        child->RemovedFromManager(manager);
        child->mManager = nullptr;
    }
    if (manager->mPopupWidget == this)
        manager->mPopupWidget = nullptr;
}

void WidgetContainer::Update() {
    ++mUpdateCnt;
}

void WidgetContainer::UpdateAll(WidgetFlagSet* flags) {
    FlagWordsGuard guard(flags, mWidgetFlagsMod);
    const int effective = flags->Effective();
    if (effective & WIDGETFLAGS_MARK_DIRTY)
        MarkDirty();
    if (mManager == nullptr)
        return;
    const auto managerCount = static_cast<unsigned>(mManager->mUpdateCnt);
    if ((effective & WIDGETFLAGS_UPDATE) && mLastWMUpdateCount != managerCount) {
        mLastWMUpdateCount = managerCount;
        Update();
    }
    // The position is a member and not a local, so that Unlink can move it on when a child's
    // update removes widgets from this list.
    mUpdateIterator = mWidgets.begin();
    while (mUpdateIterator != mWidgets.end()) {
        mUpdateIteratorModified = false;
        Widget* child = *mUpdateIterator;
        // The guard does not undo this switch, so the base, its children and whatever the walk
        // meets later count as over the base.
        if (mManager != nullptr && child == mManager->mBaseModalWidget)
            flags->mIsOver = true;
        child->UpdateAll(flags);
        if (!mUpdateIteratorModified)
            ++mUpdateIterator;
    }
    // If a child's update ran a whole walk over this same container, the outer loop finds the flag
    // set and the iterator at the end, and stops instead of stepping past it.
    mUpdateIteratorModified = true;
}

void WidgetContainer::UpdateFractionAll(WidgetFlagSet* flags, float fraction) {
    FlagWordsGuard guard(flags, mWidgetFlagsMod);
    if (mManager == nullptr)
        return;
    // There is no count test here, because the manager's count does not advance between fractional
    // steps and could not tell them apart.
    if (flags->Effective() & WIDGETFLAGS_UPDATE)
        UpdateFraction(fraction);
    mUpdateIterator = mWidgets.begin();
    while (mUpdateIterator != mWidgets.end()) {
        mUpdateIteratorModified = false;
        Widget* child = *mUpdateIterator;
        if (mManager != nullptr && child == mManager->mBaseModalWidget)
            flags->mIsOver = true;
        child->UpdateFractionAll(flags, fraction);
        if (!mUpdateIteratorModified)
            ++mUpdateIterator;
    }
    mUpdateIteratorModified = true;
}

void WidgetContainer::DrawAll(WidgetFlagSet* flags, Graphics* g) {
    FlagWordsGuard guard(flags, mWidgetFlagsMod);
    const int effective = flags->Effective();
    if (mClip && (effective & WIDGETFLAGS_CLIP))
        g->ClipRect(0, 0, mWidth, mHeight);
    WidgetManager* manager = mManager;
    WidgetsFaderEffect* effect = manager != nullptr ? manager->mFaderEffect.get() : nullptr;
    // The veil is drawn when the walk reaches the chosen widget: after the widgets beneath it and
    // before its own picture.
    if (effect != nullptr && effect->IsActive() && manager->mFadedBelowWidget == this &&
        IsVisibleContainer(this)) {
        g->PushState();
        effect->DrawVeil(g);
        g->PopState();
    }
    if (effect != nullptr && effect->IsActive() && manager->mFadedBelowWidget != nullptr &&
        manager->mFadedBelowWidget->mVisible) {
        if (effective & WIDGETFLAGS_DRAW)
            effect->DrawOffscreen(this, g);
    } else if (effective & WIDGETFLAGS_DRAW) {
        const bool hasChildren = !mWidgets.empty();
        // State changed by Draw must not reach the children, whose copies are made from g below.
        if (hasChildren)
            g->PushState();
        Draw(g);
        if (hasChildren)
            g->PopState();
    }
    // Each child draws through its own translated copy, so its changes do not reach its siblings.
    // The list is copied because drawing code may alter it.
    for (Widget* child : std::vector<Widget*>(mWidgets.begin(), mWidgets.end())) {
        if (!child->mVisible)
            continue;
        if (manager != nullptr && child == manager->mBaseModalWidget)
            flags->mIsOver = true;
        Graphics copy(*g);
        copy.Translate(child->mX, child->mY);
        child->MarkShown();
        child->DrawAll(flags, &copy);
        child->mDirty = false;
    }
}

void WidgetContainer::SystemChangedAll() {
    SystemChanged();
    for (Widget* child : mWidgets)
        child->SystemChangedAll();
}

Widget* WidgetContainer::FindWidgetAt(int x, int y, int flags, int* localX, int* localY) {
    flags = mWidgetFlagsMod.Apply(flags);
    bool behindModal = false;
    for (auto it = mWidgets.rbegin(); it != mWidgets.rend(); ++it) {
        Widget* child = *it;
        // The child's own modifier first, the behind-modal one last: a widget behind the modal base
        // cannot add back the bits the base takes from it.
        int childFlags = child->mWidgetFlagsMod.Apply(flags);
        if (behindModal && mManager != nullptr)
            childFlags = mManager->mBelowModalFlagsMod.Apply(childFlags);
        // Without mouse permission or visibility the whole branch is passed over. Children are
        // asked first because they lie on top. mMouseVisible concerns only the child itself, so
        // with it off its own children can still be hit.
        if ((childFlags & WIDGETFLAGS_ALLOW_MOUSE) && child->mVisible) {
            if (Widget* hit = child->FindWidgetAt(x - child->mX, y - child->mY, childFlags, localX, localY))
                return hit;
            if (child->mMouseVisible && child->GetInsetRect().Contains(x, y) &&
                child->AcceptsPoint(x - child->mX, y - child->mY)) {
                *localX = x - child->mX;
                *localY = y - child->mY;
                return child;
            }
        }
        // This is set after the base itself was tested, so only entries earlier in the list are
        // behind it.
        if (mManager != nullptr && child == mManager->mBaseModalWidget)
            behindModal = true;
    }
    return nullptr;
}

// ---- Widget: the changes of a widget that its manager must know about --------------------------
// (Here, beside the tree's other dealings with the manager, so that Widget.cpp does not include
// the manager, whose header includes Widget.h.)

void Widget::SetVisible(bool visible) {
    if (mVisible == visible)
        return;
    mVisible = visible;
    // Showing affects the widget and what lies above it; hiding also uncovers what lies beneath,
    // which needs the full mark.
    if (visible)
        MarkDirty();
    else
        MarkDirtyFull();
    if (mManager != nullptr)
        mManager->RecheckHover();
}

void Widget::SetDisabled(bool disabled) {
    if (mDisabled == disabled)
        return;
    mDisabled = disabled;
    // Hover, capture and focus end now, since the manager's hit test no longer returns a disabled
    // widget.
    if (disabled && mManager != nullptr)
        mManager->ForgetWidget(this);
    MarkDirty();
    if (!disabled && mManager != nullptr && Contains(mManager->mLastMouseX, mManager->mLastMouseY))
        mManager->MousePosition(mManager->mLastMouseX, mManager->mLastMouseY);
}

void Widget::ShowFinger(bool on) {
    if (mManager != nullptr)
        mManager->GetHost()->SetCursor(on ? CURSOR_HAND : CURSOR_POINTER);
}

void Widget::Resize(int x, int y, int width, int height) {
    if (x == mX && y == mY && width == mWidth && height == mHeight)
        return;
    // The old rectangle must be marked before the fields change, because the overlap search reads
    // the current position and size.
    MarkDirtyFull();
    mX = x;
    mY = y;
    mWidth = width;
    mHeight = height;
    MarkDirty();
    if (mManager != nullptr)
        mManager->RecheckHover();
}

void Widget::KeyDown(int key) {
    if (key != VK_TAB || mManager == nullptr)
        return;
    Widget* target = mManager->IsKeyDown(VK_SHIFT) ? mTabPrev : mTabNext;
    if (target != nullptr)
        mManager->SetFocus(target);
}

}  // namespace Lark
