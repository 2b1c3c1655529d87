// Lark::ButtonWidget, the engine's push button (drawn as a bevel or from state images), and
// Lark::DialogButton, its variant drawn as a nine-slice box from one component image. A button
// reports to a ButtonListener: a press of any mouse button, a click when the press is released
// over the button while the application is active, each update while it is held, and the cursor
// entering, leaving and moving over it. Main thread only.
#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/graphics/Font.h"
#include "engine/graphics/Image.h"
#include "engine/widgets/Widget.h"

namespace Lark {

class ButtonListener {
public:
    virtual ~ButtonListener() = default;
    // A press with its click count; by default the count is dropped.
    virtual void ButtonPressed(int id, int clickCount) {
        (void)clickCount;
        ButtonPressed(id);
    }
    virtual void ButtonPressed(int id) { (void)id; }
    virtual void ButtonClicked(int id) { (void)id; }
    // Every update while the button is pressed and hovered.
    virtual void ButtonHeld(int id) { (void)id; }
    virtual void ButtonEntered(int id) { (void)id; }
    virtual void ButtonLeft(int id) { (void)id; }
    virtual void ButtonMouseMoved(int id, int x, int y) { (void)id, (void)x, (void)y; }
};

class ButtonWidget : public Widget {
public:
    // Colour indices.
    enum {
        COLOR_LABEL,
        COLOR_LABEL_HILITE,
        COLOR_DARK_OUTLINE,
        COLOR_LIGHT_OUTLINE,
        COLOR_MEDIUM_OUTLINE,
        COLOR_BKG
    };

    ButtonWidget(int id, ButtonListener* listener);

    void Update() override;
    void Draw(Graphics* g) override;
    void SetDisabled(bool disabled) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void MouseMove(int x, int y) override;
    using Widget::MouseDown;
    using Widget::MouseUp;
    void MouseDown(int x, int y, int button, int clickCount) override;
    void MouseUp(int x, int y, int button, int clickCount) override;

    // Draws the rectangle of the button image when it has a width, else the state image whole.
    virtual void DrawButtonImage(Graphics* g, Image* image, const Rect& src, int x, int y);
    virtual void SetFont(const boost::shared_ptr<Font>& font) { mFont = font; }
    // Pressed, hovered and enabled.
    virtual bool IsButtonDown();

    bool HasStateImage(const boost::shared_ptr<Image>& image, const Rect& src) const {
        return image || src.mWidth != 0;
    }

    int mId;
    std::wstring mLabel;
    int mLabelJustify = 0;  // 0 centred, 1 right, else left
    boost::shared_ptr<Font> mFont;
    boost::shared_ptr<Image> mButtonImage;
    boost::shared_ptr<Image> mOverImage;
    boost::shared_ptr<Image> mDownImage;
    boost::shared_ptr<Image> mDisabledImage;
    Rect mNormalRect;
    Rect mOverRect;
    Rect mDownRect;
    Rect mDisabledRect;
    bool mInverted = false;
    bool mBtnNoDraw = false;
    bool mFrameNoDraw = false;
    ButtonListener* mButtonListener;
    double mOverAlpha = 0;
    double mOverAlphaSpeed = 0;        // fade-out per update
    double mOverAlphaFadeInSpeed = 0;  // fade-in per update

protected:
    // Whether entering or leaving changes the look.
    bool HoverChangesLook();
};

class DialogButton : public ButtonWidget {
public:
    DialogButton(const boost::shared_ptr<Image>& componentImage, int id, ButtonListener* listener);

    void Draw(Graphics* g) override;

    boost::shared_ptr<Image> mComponentImage;
    int mTranslateX = 1;
    int mTranslateY = 1;
    int mTextOffsetX = 0;
    int mTextOffsetY = 0;
};

// The system font engine widgets create on first draw when none was set.
boost::shared_ptr<Font> CreateWidgetFont(int pointSize, int charset);

}  // namespace Lark
