// Lark::WidgetManager: the root of the widget tree, owned by the application. It runs the update
// and draw passes, routes the mouse to the widget under the cursor (or to the widget that holds
// the mouse since a press), keys and the wheel to the focused widget, and keeps hover, capture,
// focus, a stack of modal layers and one popup. A copy of every input call goes to an installed
// InputProcessorBase.
//
//     Lark::WidgetManager manager(&host);
//     manager.SetMouseRects(Lark::Rect(0, 0, 800, 600), windowRect);
//     manager.MouseDown(x, y, 1);        // left press: click codes 1, 2, -1, -2, 3
//     manager.UpdateFrame();             // one update step
//     manager.mImage = screen;           // then DrawScreen() draws into it
//
// The input entry points answer true. Main thread only, except RemapMousePosition, which only
// reads the mapping rectangles.
#pragma once

#include <list>

#include <boost/shared_ptr.hpp>

#include "engine/widgets/Widget.h"

namespace Lark {

class WidgetHost;

// Receives a copy of every input call after the widgets got it.
class InputProcessorBase {
public:
    virtual ~InputProcessorBase() = default;
    virtual void MouseMoved(int x, int y) = 0;
    virtual void MousePressed(int x, int y, int clickCode) = 0;
    virtual void MouseReleased(int x, int y, int clickCode) = 0;
    virtual void MouseWheel(int notches) = 0;
    virtual void MouseHover(int x, int y) = 0;
    virtual void MouseLeftWindow() = 0;
    virtual void KeyReleased(int key) = 0;
    virtual void KeyPressed(int key) = 0;
    virtual void KeyChar(wchar_t c) = 0;
};

// The veil drawn over the widgets below one widget (a modal dialog's shade). The widgets before
// the faded-below widget are drawn through DrawOffscreen while the effect is active; drawing the
// veil deactivates it.
class WidgetsFaderEffect {
public:
    virtual ~WidgetsFaderEffect() = default;
    virtual void Update(float seconds) = 0;
    // Called at the start of every draw pass.
    virtual void Arm() = 0;
    virtual bool IsActive() = 0;
    virtual void DrawVeil(Graphics* g) = 0;
    virtual void DrawOffscreen(WidgetContainer* container, Graphics* g) = 0;
};

class WidgetManager : public WidgetContainer {
public:
    // One pushed modal layer.
    struct ModalLayer {
        Widget* mBaseModalWidget = nullptr;
        Widget* mPrevBaseModalWidget = nullptr;
        Widget* mPrevFocusWidget = nullptr;
        FlagModifier mPrevBelowModalFlagsMod;
    };

    // host: the application; null uses GetWidgetHost().
    explicit WidgetManager(WidgetHost* host = nullptr);
    ~WidgetManager() override;

    void ForgetWidget(Widget* widget) override;
    void SetFocus(Widget* widget) override;

    WidgetHost* GetHost() const;

    // Destination (logical screen) and source (window area showing it) of the mouse mapping;
    // also sizes the manager to the destination plus its offset on both sides.
    void SetMouseRects(const Rect& destination, const Rect& source);
    // Window pixels to logical coordinates, clamped to the logical screen. While the source has
    // no area (the window is minimised) the position is left as it is.
    void RemapMousePosition(int* x, int* y) const;

    bool UpdateFrame();
    bool UpdateFrameFraction(float fraction);
    bool DrawScreen();
    void DrawTopWidgets(Graphics* g);

    bool MouseMove(int x, int y);
    bool MouseDrag(int x, int y);
    bool MouseDown(int x, int y, int clickCode);
    bool MouseUp(int x, int y, int clickCode);
    bool MouseWheel(int notches);
    bool MouseExit(int x, int y);
    bool MouseHover(int x, int y);
    bool MouseLeftWindow();
    bool KeyDown(int key);
    bool KeyUp(int key);
    // A typed character. Characters above U+FFFF arrive as UTF-16 pairs (the window messages and
    // the demos carry 16 bits): the first half is held until the second comes and the widgets get
    // the one character; a half without its partner is dropped.
    bool KeyChar(wchar_t c);
    void AppLostFocus();
    void AppGotFocus();
    void ReleaseMouseButtons();
    void SendMouseUps(Widget* widget, int buttonMask);
    void RecheckHover();
    void MousePosition(int x, int y);

    void SetBaseModal(Widget* widget, const FlagModifier& belowFlags);
    void AddBaseModal(Widget* widget, const FlagModifier& belowFlags);
    void AddBaseModal(Widget* widget);
    void RemoveBaseModal(Widget* widget);

    void SetPopup(Widget* widget);
    void RemovePopup();

    void SetInputProcessor(const boost::shared_ptr<InputProcessorBase>& processor) {
        mInputProcessor = processor;
    }
    void SetFaderEffect(Widget* fadedBelow, const boost::shared_ptr<WidgetsFaderEffect>& effect);

    WidgetFlagSet GetFlagSet();
    // The widget flags with the lost-focus modifier applied while the application is inactive.
    int GetWidgetFlags();
    bool IsKeyDown(int key) const { return key >= 0 && key < kKeyCount && mKeyDown[key]; }

    static constexpr int kKeyCount = 255;

    Widget* mDefaultTab = nullptr;
    WidgetHost* mApp = nullptr;
    Image* mImage = nullptr;
    Graphics* mCurG = nullptr;
    Widget* mPopupWidget = nullptr;
    bool mHasFocus = true;
    Widget* mFocusWidget = nullptr;
    Widget* mLastDownWidget = nullptr;  // the capturing widget
    Widget* mOverWidget = nullptr;      // the hovered widget
    Widget* mBaseModalWidget = nullptr;
    Widget* mFadedBelowWidget = nullptr;
    boost::shared_ptr<WidgetsFaderEffect> mFaderEffect;
    FlagModifier mLostFocusFlagsMod;
    FlagModifier mBelowModalFlagsMod;
    FlagModifier mDefaultBelowModalFlagsMod{0, WIDGETFLAGS_ALLOW_MOUSE | WIDGETFLAGS_ALLOW_FOCUS};
    std::list<ModalLayer> mModalLayers;
    Rect mMouseDestRect;
    Rect mMouseSourceRect;
    bool mMouseIn = false;
    int mLastMouseX = 0;
    int mLastMouseY = 0;
    int mDownButtons = 0;  // held buttons whose press went to the capturing widget
    int mActualDownButtons = 0;
    int mLastInputUpdateCnt = 0;
    bool mKeyDown[kKeyCount] = {};
    int mLastDownButtonId = 0;
    wchar_t mHighSurrogate = 0;  // the first half of a typed pair, until its second arrives
    int mWidgetFlags = WIDGETFLAGS_UPDATE | WIDGETFLAGS_DRAW | WIDGETFLAGS_CLIP | WIDGETFLAGS_ALLOW_MOUSE |
                       WIDGETFLAGS_ALLOW_FOCUS;
    boost::shared_ptr<InputProcessorBase> mInputProcessor;

private:
    Widget* GetWidgetAt(int x, int y, int* localX, int* localY);
    void MouseEnterWidget(Widget* widget);
    void MouseLeaveWidget(Widget* widget);
};

// The button bit of a click code in the manager's masks: 1 left, 2 right, 4 middle.
int ButtonBitOfClickCode(int clickCode);

}  // namespace Lark
