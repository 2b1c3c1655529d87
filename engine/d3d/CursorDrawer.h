// The game's own cursor, drawn by the 3D interface on top of every frame: BaseCursorDrawer is
// the interface (updated with the seconds since the previous frame, then drawn at the position
// the cursor thread stored), CursorImageDrawer draws one image centred on that position. Held by
// shared pointer; used on the main thread under the 3D interface's lock.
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
    // The image may be empty: the drawer then draws nothing.
    explicit CursorImageDrawer(const boost::shared_ptr<Image>& image) : mImage(image) {}
    // The image with its centre on (x, y), halves rounded towards zero.
    void Draw(Graphics* g, int x, int y) override {
        if (mImage && g != nullptr)
            g->DrawImage(mImage, x - mImage->GetWidth() / 2, y - mImage->GetHeight() / 2);
    }
    const boost::shared_ptr<Image>& GetImage() const { return mImage; }

private:
    boost::shared_ptr<Image> mImage;
};

}  // namespace Lark
