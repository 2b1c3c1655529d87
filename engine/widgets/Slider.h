// Lark::Slider: the engine's image slider, a track image of three equal cells (the middle one
// tiled) and a thumb image, with a value in [0, 1]. Dragging the thumb reports every change
// through SliderListener; a press on the track jumps the thumb and the value is reported on the
// release, which always reports it. Horizontal unless mHorizontal is cleared. Main thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include "engine/graphics/Image.h"
#include "engine/widgets/Widget.h"

namespace Lark {

class SliderListener {
public:
    virtual ~SliderListener() = default;
    virtual void SliderValueChanged(int id, double value) { (void)id, (void)value; }
};

class Slider : public Widget {
public:
    Slider(const boost::shared_ptr<Image>& trackImage, const boost::shared_ptr<Image>& thumbImage, int id,
           SliderListener* listener);
    ~Slider() override;

    void Draw(Graphics* g) override;
    void MouseLeave() override;
    void MouseMove(int x, int y) override;
    using Widget::MouseDown;
    using Widget::MouseUp;
    void MouseDown(int x, int y, int clickCode) override;
    void MouseUp(int x, int y) override;
    void MouseDrag(int x, int y) override;

    // Sets the value clamped to [0, 1] without telling the listener.
    virtual void SetValue(double value);
    virtual bool IsTranslucent() { return true; }

    SliderListener* mListener;
    double mVal = 0;
    int mId;
    boost::shared_ptr<Image> mTrackImage;
    boost::shared_ptr<Image> mThumbImage;
    bool mDragging = false;
    int mRelX = 0;
    int mRelY = 0;
    bool mHorizontal = true;

private:
    int ThumbLength() const;
    int Length() const { return mHorizontal ? mWidth : mHeight; }
    int ThumbStart() const;
    void SetCursor(int cursor);
};

}  // namespace Lark
