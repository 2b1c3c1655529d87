// The game's own cursor, drawn by the 3D interface on top of every frame: BaseCursorDrawer is
// the interface (updated with the seconds since the previous frame, then drawn at the position
// the cursor thread stored), CursorImageDrawer draws one image with its hot spot on that
// position. Held by shared pointer; used on the main thread under the 3D interface's lock.
#pragma once

#include <boost/shared_ptr.hpp>

#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"

namespace Lark {

class BaseCursorDrawer {
public:
    virtual ~BaseCursorDrawer() = default;
    virtual void Update(float /*seconds*/) {}
    virtual void Draw(Graphics* g, int x, int y) = 0;
};

class CursorImageDrawer : public BaseCursorDrawer {
public:
    // The image may be empty: the drawer then draws nothing. Its hot spot is its centre (halves
    // rounded towards zero).
    explicit CursorImageDrawer(const boost::shared_ptr<Image>& image)
        : mImage(image),
          mHotX(image ? image->GetWidth() / 2 : 0),
          mHotY(image ? image->GetHeight() / 2 : 0) {}
    // The hot spot is the image's pixel (hotX, hotY): the pixel that stands where a click lands.
    CursorImageDrawer(const boost::shared_ptr<Image>& image, int hotX, int hotY)
        : mImage(image), mHotX(hotX), mHotY(hotY) {}
    // The image with its hot spot on (x, y).
    void Draw(Graphics* g, int x, int y) override {
        if (mImage && g != nullptr)
            g->DrawImage(mImage, x - mHotX, y - mHotY);
    }
    const boost::shared_ptr<Image>& GetImage() const { return mImage; }
    int GetHotX() const { return mHotX; }
    int GetHotY() const { return mHotY; }

private:
    boost::shared_ptr<Image> mImage;
    int mHotX;
    int mHotY;
};

}  // namespace Lark
