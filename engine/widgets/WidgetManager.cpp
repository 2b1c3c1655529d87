/*
 * Turns the application's frame steps and input into calls on the widgets of one tree, of which it
 * is itself the root. It remembers which widget is under the mouse, which one holds the mouse
 * while buttons are down, which has the focus and which is the modal base. While a button is held,
 * mouse events go to the pressed widget; keys and the wheel go to the focus widget. Callbacks may
 * re-enter the manager or remove widgets, so the order in which these pointers change matters.
 * Opening a modal base stacks the state before it, and closing the topmost one restores it.
 */
#include "engine/widgets/WidgetManager.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "engine/graphics/Graphics.h"
#include "engine/widgets/WidgetHost.h"
#include "platform/window.h"

namespace Lark {

int ButtonBitOfClickCode(int clickCode) {
    // SendMouseUps turns the bits 1, 2 and 4 back into the codes 1, -1 and 3. Codes such as 0 and
    // 2 fall through to bit 1.
    if (clickCode < 0)
        return 2;
    if (clickCode == 3)
        return 4;
    return 1;
}

WidgetManager::WidgetManager(WidgetHost* host) : mApp(host) {
    mManager = this;
}

WidgetManager::~WidgetManager() = default;

WidgetHost* WidgetManager::GetHost() const {
    return mApp != nullptr ? mApp : GetWidgetHost();
}

void WidgetManager::SetMouseRects(const Rect& destination, const Rect& source) {
    mMouseDestRect = destination;
    mMouseSourceRect = source;
    // The destination is taken as centred between equal margins: width 800 at x 80 gives 80 + 800
    // + 80 = 960.
    mWidth = destination.mWidth + 2 * destination.mX;
    mHeight = destination.mHeight + 2 * destination.mY;
}

void WidgetManager::RemapMousePosition(int* x, int* y) const {
    // A minimised window shows the screen in no area: there is nothing to map from.
    if (mMouseSourceRect.mWidth <= 0 || mMouseSourceRect.mHeight <= 0)
        return;
    const Rect& d = mMouseDestRect;
    const Rect& s = mMouseSourceRect;
    // Multiplying before dividing keeps precision. With both offsets 0, x 5 from a source 1600
    // wide to a destination 800 wide gives 5 * 800 / 1600 = 2, where dividing first would give 0.
    int mx = (*x - s.mX) * d.mWidth / s.mWidth + d.mX;
    int my = (*y - s.mY) * d.mHeight / s.mHeight + d.mY;
    mx = std::min(std::max(mx, 0), d.mWidth - 1);
    my = std::min(std::max(my, 0), d.mHeight - 1);
    *x = mx;
    *y = my;
}

int WidgetManager::GetWidgetFlags() {
    return mHasFocus ? mWidgetFlags : mLostFocusFlagsMod.Apply(mWidgetFlags);
}

WidgetFlagSet WidgetManager::GetFlagSet() {
    WidgetFlagSet flags;
    // Without a modal base everything counts as over from the start. Each walk needs a fresh set,
    // because one that meets the base leaves mIsOver switched on.
    flags.mIsOver = mBaseModalWidget == nullptr;
    flags.mOverFlags = GetWidgetFlags();
    flags.mUnderFlags = mBelowModalFlagsMod.Apply(flags.mOverFlags);
    return flags;
}

bool WidgetManager::UpdateFrame() {
    WidgetFlagSet flags = GetFlagSet();
    if (mFaderEffect)
        mFaderEffect->Update(static_cast<float>(GetHost()->GetFrameTime()));
    ++mUpdateCnt;
    // This marks the manager itself as updated for the new count. Otherwise UpdateAll would run
    // the manager's own Update too, and WidgetContainer's version advances the same counter.
    mLastWMUpdateCount = static_cast<unsigned>(mUpdateCnt);
    UpdateAll(&flags);
    return mDirty;
}

bool WidgetManager::UpdateFrameFraction(float fraction) {
    WidgetFlagSet flags = GetFlagSet();
    UpdateFractionAll(&flags, fraction);
    return mDirty;
}

bool WidgetManager::DrawScreen() {
    // What is marked dirty from here on counts for the next picture.
    mDirty = false;
    Graphics g(mImage);
    mCurG = &g;
    g.SetFastStretch(false);
    g.SetLinearFilter(true);
    DrawTopWidgets(&g);
    mCurG = nullptr;
    return true;
}

void WidgetManager::DrawTopWidgets(Graphics* g) {
    WidgetFlagSet flags = GetFlagSet();
    mCurG = g;
    if (mFaderEffect)
        mFaderEffect->Arm();
    for (Widget* widget : std::vector<Widget*>(mWidgets.begin(), mWidgets.end())) {
        if (!widget->mVisible)
            continue;
        Graphics copy(*g);
        copy.Translate(widget->mX, widget->mY);
        widget->MarkShown();
        widget->DrawAll(&flags, &copy);
        widget->mDirty = false;
    }
    mCurG = nullptr;
}

Widget* WidgetManager::GetWidgetAt(int x, int y, int* localX, int* localY) {
    Widget* widget = FindWidgetAt(x, y, GetWidgetFlags(), localX, localY);
    // A disabled widget still ends the search, so the mouse does not reach what lies beneath it.
    if (widget != nullptr && widget->mDisabled)
        return nullptr;
    return widget;
}

void WidgetManager::MouseEnterWidget(Widget* widget) {
    widget->mIsOver = true;
    widget->MouseEnter();
    if (widget->mDoFinger)
        widget->ShowFinger(true);
}

void WidgetManager::MouseLeaveWidget(Widget* widget) {
    widget->mIsOver = false;
    widget->MouseLeave();
    if (widget->mDoFinger)
        widget->ShowFinger(false);
}

void WidgetManager::MousePosition(int x, int y) {
    const int lastX = mLastMouseX, lastY = mLastMouseY;
    mLastMouseX = x;
    mLastMouseY = y;
    int localX = 0, localY = 0;
    Widget* widget = GetWidgetAt(x, y, &localX, &localY);
    if (widget != mOverWidget) {
        if (Widget* old = mOverWidget) {
            // Cleared before the callback, so that a hover check made from within it does not send
            // a second leave.
            mOverWidget = nullptr;
            MouseLeaveWidget(old);
        }
        mOverWidget = widget;
        if (widget != nullptr) {
            MouseEnterWidget(widget);
            widget->MouseMove(localX, localY);
        }
    } else if (widget != nullptr && (x != lastX || y != lastY)) {
        widget->MouseMove(localX, localY);
    }
}

void WidgetManager::RecheckHover() {
    // While a widget holds the mouse, a recheck can end the hover but not give it to another
    // widget; MouseDrag restores it when the pointer returns to the pressed one.
    if (mLastDownWidget != nullptr) {
        if (mOverWidget != nullptr) {
            int localX = 0, localY = 0;
            if (GetWidgetAt(mLastMouseX, mLastMouseY, &localX, &localY) != mLastDownWidget) {
                Widget* old = mOverWidget;
                mOverWidget = nullptr;
                MouseLeaveWidget(old);
            }
        }
    } else if (mMouseIn) {
        MousePosition(mLastMouseX, mLastMouseY);
    }
}

bool WidgetManager::MouseMove(int x, int y) {
    mLastInputUpdateCnt = mUpdateCnt;
    if (mDownButtons != 0) {
        MouseDrag(x, y);
    } else {
        mMouseIn = true;
        MousePosition(x, y);
    }
    if (mInputProcessor)
        mInputProcessor->MouseMoved(x, y);
    return true;
}

bool WidgetManager::MouseDrag(int x, int y) {
    mLastInputUpdateCnt = mUpdateCnt;
    mMouseIn = true;
    mLastMouseX = x;
    mLastMouseY = y;
    if (mOverWidget != nullptr && mOverWidget != mLastDownWidget) {
        Widget* old = mOverWidget;
        mOverWidget = nullptr;
        MouseLeaveWidget(old);
    }
    if (mLastDownWidget == nullptr)
        return true;
    // The pressed widget gets positions relative to itself even outside its bounds: x 90 against
    // an absolute 100 gives -10.
    const Point abs = mLastDownWidget->GetAbsPos();
    mLastDownWidget->MouseDrag(x - abs.mX, y - abs.mY);
    // The callback may have released the mouse or removed the widget.
    if (mLastDownWidget == nullptr)
        return true;
    int localX = 0, localY = 0;
    Widget* widget = GetWidgetAt(x, y, &localX, &localY);
    if (widget == mLastDownWidget) {
        if (mOverWidget == nullptr) {
            mOverWidget = widget;
            MouseEnterWidget(widget);
        }
    } else if (Widget* old = mOverWidget) {
        mOverWidget = nullptr;
        MouseLeaveWidget(old);
    }
    return true;
}

bool WidgetManager::MouseDown(int x, int y, int clickCode) {
    mLastInputUpdateCnt = mUpdateCnt;
    const int bit = ButtonBitOfClickCode(clickCode);
    mActualDownButtons |= bit;
    MousePosition(x, y);
    // Closing the popup before the hit test below lets the same press reach the widget beneath it.
    if (mPopupWidget != nullptr && !mPopupWidget->Contains(x, y))
        RemovePopup();
    int localX = 0, localY = 0;
    Widget* widget = GetWidgetAt(x, y, &localX, &localY);
    if (mLastDownWidget != nullptr) {
        // The press belongs to the widget that holds the mouse: coordinates relative to it.
        widget = mLastDownWidget;
        const Point abs = widget->GetAbsPos();
        localX = x - abs.mX;
        localY = y - abs.mY;
    }
    // A press that hits no widget still sets its bit, so MouseMove takes the drag path until the
    // button is released.
    mDownButtons |= bit;
    mLastDownButtonId = clickCode < 0 ? -1 : (clickCode == 3 ? 2 : 1);
    mLastDownWidget = widget;
    if (widget != nullptr) {
        if (widget->WantsFocus())
            SetFocus(widget);
        widget->mIsDown = true;
        widget->MouseDown(localX, localY, clickCode);
    }
    if (mInputProcessor)
        mInputProcessor->MousePressed(x, y, clickCode);
    return true;
}

bool WidgetManager::MouseUp(int x, int y, int clickCode) {
    mLastInputUpdateCnt = mUpdateCnt;
    const int bit = ButtonBitOfClickCode(clickCode);
    mActualDownButtons &= ~bit;
    if (mLastDownWidget != nullptr && (mDownButtons & bit)) {
        Widget* widget = mLastDownWidget;
        // Capture ends with the last button. With mask 3, code -1 clears bit 2 and leaves 1, so
        // the widget keeps the mouse. After the last release the capture is dropped before the
        // callback runs.
        mDownButtons &= ~bit;
        if (mDownButtons == 0)
            mLastDownWidget = nullptr;
        widget->mIsDown = false;
        widget->MouseUp(x - widget->mX, y - widget->mY, clickCode);
    } else {
        mDownButtons &= ~bit;
    }
    MousePosition(x, y);
    if (mInputProcessor)
        mInputProcessor->MouseReleased(x, y, clickCode);
    return true;
}

void WidgetManager::SendMouseUps(Widget* widget, int buttonMask) {
    static constexpr int kBits[3] = {1, 2, 4};
    static constexpr int kCodes[3] = {1, -1, 3};
    // A mask of 5 sends releases with the codes 1 and 3. The callers clear the capture and the
    // buttons first, so a callback that re-enters the manager does not release them twice.
    for (int i = 0; i < 3; ++i) {
        if (!(buttonMask & kBits[i]))
            continue;
        widget->mIsDown = false;
        widget->MouseUp(mLastMouseX - widget->mX, mLastMouseY - widget->mY, kCodes[i]);
    }
}

void WidgetManager::ReleaseMouseButtons() {
    if (mLastDownWidget != nullptr && mDownButtons != 0) {
        Widget* widget = mLastDownWidget;
        const int mask = mDownButtons;
        mDownButtons = 0;
        mLastDownWidget = nullptr;
        SendMouseUps(widget, mask);
    }
}

bool WidgetManager::MouseWheel(int notches) {
    mLastInputUpdateCnt = mUpdateCnt;
    // The wheel follows the focus and not the pointer.
    if (mFocusWidget != nullptr)
        mFocusWidget->MouseWheel(notches);
    if (mInputProcessor)
        mInputProcessor->MouseWheel(notches);
    return true;
}

bool WidgetManager::MouseExit(int x, int y) {
    (void)x, (void)y;
    mLastInputUpdateCnt = mUpdateCnt;
    // With this off, RecheckHover does not give the hover back while the pointer is outside.
    mMouseIn = false;
    if (Widget* old = mOverWidget) {
        mOverWidget = nullptr;
        MouseLeaveWidget(old);
    }
    return true;
}

bool WidgetManager::MouseHover(int x, int y) {
    if (mInputProcessor)
        mInputProcessor->MouseHover(x, y);
    return true;
}

bool WidgetManager::MouseLeftWindow() {
    if (mInputProcessor)
        mInputProcessor->MouseLeftWindow();
    return true;
}

bool WidgetManager::KeyDown(int key) {
    mLastInputUpdateCnt = mUpdateCnt;
    if (key >= 0 && key < kKeyCount)
        mKeyDown[key] = true;
    if (mFocusWidget != nullptr)
        mFocusWidget->KeyDown(key);
    if (mInputProcessor)
        mInputProcessor->KeyPressed(key);
    return true;
}

bool WidgetManager::KeyUp(int key) {
    mLastInputUpdateCnt = mUpdateCnt;
    if (key >= 0 && key < kKeyCount)
        mKeyDown[key] = false;
    // The release of Tab with Ctrl held is passed to nobody, but the key table above is already up
    // to date.
    if (key == VK_TAB && mKeyDown[VK_CONTROL])
        return true;
    if (mFocusWidget != nullptr)
        mFocusWidget->KeyUp(key);
    if (mInputProcessor)
        mInputProcessor->KeyReleased(key);
    return true;
}

bool WidgetManager::KeyChar(wchar_t c) {
    mLastInputUpdateCnt = mUpdateCnt;
    const auto unit = static_cast<std::uint32_t>(c);
    // A pending high surrogate counts only for the very next unit; it is taken out here whatever
    // that unit is. A low surrogate without a partner is dropped.
    const wchar_t high = std::exchange(mHighSurrogate, 0);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        mHighSurrogate = c;
        return true;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (high == 0)
            return true;
        // For D83D followed by DE00 the sum is 0x10000 + 0xF400 + 0x200 = 0x1F600.
        c = static_cast<wchar_t>(0x10000 + ((static_cast<std::uint32_t>(high) - 0xD800) << 10) +
                                 (unit - 0xDC00));
    }
    if (c == L'\t' && mKeyDown[VK_CONTROL]) {
        if (mDefaultTab != nullptr)
            mDefaultTab->KeyChar(c);
        return true;
    }
    if (mFocusWidget != nullptr)
        mFocusWidget->KeyChar(c);
    if (mInputProcessor)
        mInputProcessor->KeyChar(c);
    return true;
}

void WidgetManager::AppLostFocus() {
    if (!mHasFocus)
        return;
    mActualDownButtons = 0;
    // Releases made while another application is active may not arrive here, so held keys are let
    // go now. Tab (9) comes before Ctrl (17), so when both are held KeyUp still sees Ctrl down and
    // swallows the Tab release.
    for (int key = 0; key < kKeyCount; ++key)
        if (mKeyDown[key])
            KeyUp(key);
    mHasFocus = false;
    // The pointer is kept, so that AppGotFocus can give the focus back to the same widget.
    if (mFocusWidget != nullptr)
        mFocusWidget->LostFocus();
}

void WidgetManager::AppGotFocus() {
    if (mHasFocus)
        return;
    mHasFocus = true;
    if (mFocusWidget != nullptr)
        mFocusWidget->GotFocus();
}

void WidgetManager::SetFocus(Widget* widget) {
    if (widget == mFocusWidget)
        return;
    if (mFocusWidget != nullptr)
        mFocusWidget->LostFocus();
    // Null, a detached widget or one of another manager clears the focus. While the application
    // itself lacks the focus the widget is only recorded, and AppGotFocus notifies it later.
    if (widget != nullptr && widget->mManager == this) {
        mFocusWidget = widget;
        if (mHasFocus)
            widget->GotFocus();
    } else {
        mFocusWidget = nullptr;
    }
}

void WidgetManager::ForgetWidget(Widget* widget) {
    if (widget == nullptr)
        return;
    // Each pointer is cleared before its callback, so that re-entrant code no longer finds the
    // widget there. Releases are sent for the buttons still held, so that it does not stay
    // pressed. The modal layers and the popup pointer are left to the detaching code.
    if (mOverWidget == widget) {
        mOverWidget = nullptr;
        MouseLeaveWidget(widget);
    }
    if (mLastDownWidget == widget) {
        mLastDownWidget = nullptr;
        const int mask = mDownButtons;
        mDownButtons = 0;
        SendMouseUps(widget, mask);
    }
    if (mFocusWidget == widget) {
        mFocusWidget = nullptr;
        widget->LostFocus();
    }
    if (mBaseModalWidget == widget)
        mBaseModalWidget = nullptr;
    if (mFadedBelowWidget == widget)
        mFadedBelowWidget = nullptr;
}

void WidgetManager::SetBaseModal(Widget* widget, const FlagModifier& belowFlags) {
    mBaseModalWidget = widget;
    mBelowModalFlagsMod = belowFlags;
    // Widgets below the base must give up hover and capture now, since later hit tests pass them
    // over. The base has to be in the tree already: IsBelow never meets an absent one and then
    // takes any widget it finds as below.
    if (belowFlags.mRemoveFlags & WIDGETFLAGS_ALLOW_MOUSE) {
        if (mOverWidget != nullptr && IsBelow(mOverWidget, widget)) {
            Widget* old = mOverWidget;
            mOverWidget = nullptr;
            MouseLeaveWidget(old);
        }
        if (mLastDownWidget != nullptr && IsBelow(mLastDownWidget, widget)) {
            Widget* old = mLastDownWidget;
            const int mask = mDownButtons;
            mLastDownWidget = nullptr;
            mDownButtons = 0;
            SendMouseUps(old, mask);
        }
    }
    if ((belowFlags.mRemoveFlags & WIDGETFLAGS_ALLOW_FOCUS) && mFocusWidget != nullptr &&
        IsBelow(mFocusWidget, widget)) {
        Widget* old = mFocusWidget;
        mFocusWidget = nullptr;
        old->LostFocus();
    }
}

void WidgetManager::AddBaseModal(Widget* widget, const FlagModifier& belowFlags) {
    ModalLayer layer;
    layer.mBaseModalWidget = widget;
    layer.mPrevBaseModalWidget = mBaseModalWidget;
    // Saved before SetBaseModal, which may take the focus away.
    layer.mPrevFocusWidget = mFocusWidget;
    layer.mPrevBelowModalFlagsMod = mBelowModalFlagsMod;
    mModalLayers.push_back(layer);
    SetBaseModal(widget, belowFlags);
}

void WidgetManager::AddBaseModal(Widget* widget) {
    AddBaseModal(widget, mDefaultBelowModalFlagsMod);
}

void WidgetManager::RemoveBaseModal(Widget* widget) {
    bool first = true;
    while (!mModalLayers.empty()) {
        const ModalLayer layer = mModalLayers.back();
        // Only the topmost layer can be closed; a request for another widget changes nothing.
        if (first && layer.mBaseModalWidget != widget)
            return;
        first = false;
        // A null previous base in a higher layer means that it was removed meanwhile or that none
        // was set. With bases A, B and C, and B removed while C was open, closing C finds null,
        // goes on to B's layer and restores A.
        const bool done = layer.mPrevBaseModalWidget != nullptr || mModalLayers.size() == 1;
        SetBaseModal(layer.mPrevBaseModalWidget, layer.mPrevBelowModalFlagsMod);
        // A widget that still has the focus keeps it; the saved one is used only when there is
        // none.
        if (mFocusWidget == nullptr && layer.mPrevFocusWidget != nullptr) {
            mFocusWidget = layer.mPrevFocusWidget;
            mFocusWidget->GotFocus();
        }
        mModalLayers.pop_back();
        if (done)
            break;
    }
}

void WidgetManager::SetPopup(Widget* widget) {
    mPopupWidget = widget;
    AddWidget(widget);
}

void WidgetManager::RemovePopup() {
    Widget* widget = mPopupWidget;
    // Cleared first, so that code run by the removal no longer sees a popup.
    mPopupWidget = nullptr;
    if (widget != nullptr)
        RemoveWidget(widget);
}

void WidgetManager::SetFaderEffect(Widget* fadedBelow, const boost::shared_ptr<WidgetsFaderEffect>& effect) {
    if (fadedBelow == mFadedBelowWidget && effect == mFaderEffect)
        return;
    mFadedBelowWidget = fadedBelow;
    mFaderEffect = effect;
    MarkDirty();  // the veil covers, or uncovers, the whole screen
}

}  // namespace Lark
