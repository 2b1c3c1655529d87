// Lark::FlashWidget: the widget that plays a Flash logo movie. No Flash player exists on Linux, so
// the widget is inert: it has no control, StartAnimation fails (false), and the movie counts as
// ended at the first update that finds the widget unpaused, which reports AnimationEnded once so
// that a logo screen moves on. Pauses are counted (two pauses need two resumes) and follow the
// application's activation while auto-pause is on; AnimationEnded is sent only at pause count 0.
// DrawMovie draws the owner's image over an optional background colour. Main thread only.
#pragma once

#include <string>

#include "engine/graphics/Color.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/widgets/Widget.h"

namespace Lark {

class FlashListener {
public:
    virtual ~FlashListener() = default;
    virtual void AnimationEnded(int id) { (void)id; }
    // Texts in the system code page.
    virtual void FlashCommand(int id, const std::string& command, const std::string& arguments) {
        (void)id, (void)command, (void)arguments;
    }
};

class FlashWidget : public Widget {
public:
    enum { STATE_IDLE = 0, STATE_PLAYING = 1, STATE_STOPPED = 2 };

    FlashWidget(int id, FlashListener* listener);
    ~FlashWidget() override;

    void Update() override;
    void SystemChanged() override;
    using Widget::Resize;
    void Resize(int x, int y, int width, int height) override;
    void MouseLeave() override;
    void MouseMove(int x, int y) override;
    using Widget::MouseDown;
    using Widget::MouseUp;
    void MouseDown(int x, int y, int button, int clickCount) override;
    void MouseUp(int x, int y, int button, int clickCount) override;
    void MouseDrag(int x, int y) override;

    virtual void DrawMovie(Graphics* g);

    // Loads and plays the movie; false when it cannot be played (always, without a player).
    bool StartAnimation(const std::wstring& fileName);
    void PauseAnimation();
    void ResumeAnimation();
    // Mirrors the control's cursor in the application cursor.
    void SyncCursor();
    // Whether a Flash control was created (never on this platform).
    bool HasControl() const { return false; }

    int mState = STATE_IDLE;
    int mId;
    FlashListener* mFlashListener;
    int mPauseCount = 0;
    bool mAutoPaused = false;
    Rect mDirtyRect;
    bool mFlashDirty = true;
    int mCOMCount = 0;
    int mCursorState = 0;
    bool mAutoPause = true;
    MemoryImage* mImage = nullptr;
    Rect mImageRect;
    Color mBkgColor{0, 0, 0, 0};

private:
    bool IsApplicationActive();
    // Asks the control whether the movie still plays: without a control it does not.
    bool IsMoviePlaying() const { return false; }
};

}  // namespace Lark
