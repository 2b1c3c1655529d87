// The effects that redraw the widgets lying under a modal widget. The widget manager activates
// the effect when it starts drawing the screen, hands it every widget drawn before the faded one
// (DrawWidget) and calls Finish when it reaches the faded widget, which it then draws normally.
// BlackWidgetsFaderEffect collects those widgets into a render-target image each frame and draws
// them back under a half-transparent black veil. FadedWidget is what the effect needs of a widget
// (the widget tree implements it). Main thread only.
#pragma once

#include <memory>

#include "engine/d3d/RTImage.h"
#include "engine/graphics/Graphics.h"

namespace Lark {

class FadedWidget {
public:
    virtual ~FadedWidget() = default;
    // The widget's position on the screen and its size.
    virtual int GetAbsX() const = 0;
    virtual int GetAbsY() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // Whether the widget's drawing is clipped to its bounds.
    virtual bool ClipsToBounds() const = 0;
    // Draws the widget itself (not its children) with the Graphics translated to its position.
    virtual void DrawSelf(Graphics* g) = 0;
};

class WidgetsFaderEffect {
public:
    virtual ~WidgetsFaderEffect() = default;
    virtual bool IsActive() = 0;
    virtual void Finish(Graphics* g) = 0;
    virtual void DrawWidget(FadedWidget* widget) = 0;
    virtual void Activate() = 0;
    virtual void Notify(int /*argument*/) = 0;
};

class BlackWidgetsFaderEffect : public WidgetsFaderEffect {
public:
    // On the application's 3D interface (GetAppD3DInterface); a given one for tests and tools.
    BlackWidgetsFaderEffect() = default;
    explicit BlackWidgetsFaderEffect(D3DInterface* d3d) : mD3D(d3d) {}

    bool IsActive() override { return mActive; }
    // Ends the collecting pass, draws it at (0, 0) on g and veils the whole screen in black with
    // the veil alpha. g keeps its reset translation and clip rectangle and the veil colour.
    void Finish(Graphics* g) override;
    // Draws the widget into this frame's render target, made at the first widget. Without a 3D
    // interface the widget is skipped.
    void DrawWidget(FadedWidget* widget) override;
    void Activate() override {
        mActive = true;
        mCollecting = false;
    }
    void Notify(int) override {}

    int mVeilAlpha = 128;

private:
    D3DInterface* Interface() const { return mD3D != nullptr ? mD3D : GetAppD3DInterface(); }

    D3DInterface* mD3D = nullptr;
    bool mActive = false;
    bool mCollecting = false;
    std::shared_ptr<RTImage> mTarget;
    std::shared_ptr<Graphics> mGraphics;
};

}  // namespace Lark
