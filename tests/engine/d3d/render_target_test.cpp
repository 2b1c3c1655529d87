// Render-target images, texture-backed images as destinations, the widget fader and the cursor.
#include "engine/d3d/RTImage.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/d3d/CursorDrawer.h"
#include "engine/d3d/D3DImage.h"
#include "engine/d3d/TextureData.h"
#include "engine/d3d/WidgetsFaderEffect.h"
#include "engine/graphics/Graphics.h"
#include "tests/engine/d3d/d3d_fixture.h"

namespace {

using namespace Lark;
using d3d_test::D3DFixture;

// Goes through GetBits, which reads the target back from the device, then indexes row by row with
// the image width as the stride. The coordinates are not checked.
std::uint32_t Pixel(RTImage& image, int x, int y) {
    return image.GetBits()[std::size_t(y) * image.GetWidth() + x];
}

// Compares the four 8-bit channels one at a time and allows a difference of 2 in each, since
// blending may round either way. 0x80 against 0x7F passes, and splitting the channels keeps a
// small difference in one from counting as a large one in the whole number.
void ExpectNear(std::uint32_t actual, std::uint32_t expected, const char* what) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
        EXPECT_LE(std::abs(a - e), 2) << what << std::hex << ": " << actual << " vs " << expected;
    }
}

// Each Graphics opened on the target is one pass, and a pass begins by clearing the target to
// transparent. Whoever wants to add to an earlier picture has to do it within the same Graphics.
TEST_F(D3DFixture, RenderTargetPassesStartTransparent) {
    Open(64, 48);
    RTImage target(d3d.get());
    target.Create(100, 50);
    ASSERT_TRUE(target.IsDrawable());
    EXPECT_EQ(d3d->GetRenderTargetCount(), 1u);
    {
        Graphics g(&target);
        g.SetColor(Color(255, 0, 0));
        g.FillRect(0, 0, 10, 10);
    }
    EXPECT_EQ(Pixel(target, 5, 5), 0xFFFF0000u);
    {
        Graphics g(&target);
        g.SetColor(Color(0, 0, 255));
        g.FillRect(90, 40, 10, 10);
    }
    // The fill covers x 90 to 99 and y 40 to 49, so (99, 49) is its last pixel and (99, 39) lies
    // just above it.
    const std::uint32_t* bits = target.GetBits();
    EXPECT_EQ(bits[5 * 100 + 5], 0u);  // the first pass is gone
    EXPECT_EQ(bits[49 * 100 + 99], 0xFF0000FFu);
    EXPECT_EQ(bits[39 * 100 + 99], 0u);
}

// The colours blend by source alpha: green 255 * 128 / 255 = 128 and red 255 * 127 / 255 = 127.
// Alpha takes the larger of the two values, 255. Blending it like a colour would give about 191
// and leave a see-through patch in an opaque picture.
TEST_F(D3DFixture, RenderTargetKeepsTheLargerAlpha) {
    Open(64, 48);
    RTImage target(d3d.get());
    target.Create(16, 16);
    {
        Graphics g(&target);
        g.SetColor(Color(255, 0, 0));
        g.FillRect(0, 0, 16, 16);
        g.SetColor(Color(0, 255, 0, 128));
        g.FillRect(0, 0, 8, 16);
    }
    ExpectNear(Pixel(target, 2, 2), 0xFF7F8000u, "half green over red");
    EXPECT_EQ(Pixel(target, 10, 2), 0xFFFF0000u);
}

// Half-transparent red over an empty target is stored as red 128 with alpha 128, already weighted.
// Drawn with source blend one over blue it stays 128, and blue falls to 127. Weighted by alpha a
// second time, red drops to about 64, the 0x40 of the second check.
TEST_F(D3DFixture, RenderTargetDrawnInWhiteAddsItsColour) {
    Open(64, 48);
    RTImage target(d3d.get());
    target.Create(8, 8);
    {
        Graphics g(&target);
        g.SetColor(Color(255, 0, 0, 128));
        g.FillRect(0, 0, 8, 8);
    }
    {
        Graphics g(d3d->GetScreenImage());
        g.SetColor(Color(0, 0, 255));
        g.FillRect(0, 0, 64, 48);
        g.DrawImage(&target, 0, 0);  // opaque white: source blend one (the colour is already weighted)
        g.SetColorizeImages(true);
        // Alpha 254 is one step from opaque white, enough to leave the special case while hardly
        // changing the numbers.
        g.SetColor(Color(255, 255, 255, 254));
        g.DrawImage(&target, 10, 0);  // any other colour: the Graphics' factors
    }
    d3d->Flush();
    const auto frame = Frame();
    ExpectNear(frame[0], 0x80007Fu, "source blend one");
    ExpectNear(frame[10], 0x40007Fu, "source alpha");
}

TEST_F(D3DFixture, BlitIsClippedToTheDestination) {
    Open(64, 48);
    // Each pixel carries its own position, x in the green byte and y in the blue one, so a value
    // read from the target tells which source pixel landed there.
    std::vector<std::uint32_t> pixels(64 * 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x)
            pixels[std::size_t(y) * 64 + x] = 0xFF000000u | std::uint32_t(x << 8) | std::uint32_t(y);
    }
    MemoryImage* source = MakeImage(64, 64, pixels);
    // A 5-6-5 texture keeps 6 bits of green and 5 of blue, so neighbouring positions would merge
    // and the exact comparisons below could not hold.
    source->mD3DFlags = kTextureNo565;
    RTImage target(d3d.get());
    target.Create(100, 100);
    {
        Graphics g(&target);
        // Ten columns and five rows fall off the top left, which leaves 54 x 59 pixels. The last
        // one drawn is (53, 58), and its neighbours to the right and below stay empty.
        target.Blt(source, -10, -5, Rect(0, 0, 64, 64), Color(255, 255, 255), 0);
        // Cleared by hand so that the check after the second Blt sees the effect of that call
        // alone.
        source->mDrawn = false;
        target.Blt(source, 200, 0, Rect(0, 0, 64, 64), Color(255, 255, 255), 0);
        EXPECT_FALSE(source->mDrawn);  // wholly outside: nothing, not even the drawn flag
    }
    EXPECT_EQ(Pixel(target, 0, 0), 0xFF000A05u);    // source (10, 5)
    EXPECT_EQ(Pixel(target, 53, 58), 0xFF003F3Fu);  // source (63, 63)
    EXPECT_EQ(Pixel(target, 54, 58), 0u);
    EXPECT_EQ(Pixel(target, 53, 59), 0u);
}

// An image created with a null interface accepts the drawing calls and ignores them. PolyFill
// reports this by returning false, the source is not marked as drawn, and the memory pixels stay
// 0.
TEST_F(D3DFixture, WithoutAnInterfaceNothingIsDrawn) {
    D3DImage image(static_cast<D3DInterface*>(nullptr));
    image.Create(8, 8);
    MemoryImage source(static_cast<MemoryImageOwner*>(nullptr));
    source.Create(4, 4);
    Graphics g(&image);
    g.SetColor(Color(255, 255, 255));
    g.FillRect(0, 0, 8, 8);
    g.DrawImage(&source, 0, 0);
    const Point tri[] = {{0, 0}, {4, 0}, {0, 4}};
    EXPECT_FALSE(g.PolyFill(tri, 3));
    EXPECT_FALSE(source.mDrawn);
    EXPECT_EQ(image.GetBits()[0], 0u);
}

// The content of a render target lives on the device and cannot be rebuilt after a reset, so the
// target loses its texture and leaves the interface's count. The RTImage itself stays valid, and
// opening a Graphics on it makes the texture anew.
TEST_F(D3DFixture, DeviceResetDropsRenderTargetsUntilTheirNextPass) {
    Open(64, 48);
    RTImage target(d3d.get());
    target.Create(8, 8);
    {
        Graphics g(&target);
        g.SetColor(Color(255, 0, 0));
        g.FillRect(0, 0, 8, 8);
    }
    platform::headless::lose_device(0);
    // Flushing repeatedly gives the interface the chance to notice the loss and reset the device
    // before the checks.
    for (int i = 0; i < 3; ++i)
        d3d->Flush();
    EXPECT_FALSE(target.IsDrawable());
    EXPECT_EQ(target.mTextureData, nullptr);
    EXPECT_EQ(d3d->GetRenderTargetCount(), 0u);
    {
        Graphics g(&target);
        g.SetColor(Color(0, 255, 0));
        // Fills just the top left quarter, so that (6, 6) can show whether the red from before the
        // loss is gone.
        g.FillRect(0, 0, 4, 4);
    }
    EXPECT_TRUE(target.IsDrawable());
    EXPECT_EQ(Pixel(target, 1, 1), 0xFF00FF00u);
    EXPECT_EQ(Pixel(target, 6, 6), 0u);  // made again empty
}

// A render target whose read-back fails: GetBits hands out the memory pixels.
class UnreadableTarget : public RTImage {
public:
    using RTImage::RTImage;
    // Leaves the Lock untouched, which is how GetBits learns that there are no pixels to read.
    void do_lock(Lock*, const Rect&, int) override {}
};

TEST_F(D3DFixture, FailedReadBackKeepsTheMemoryPixels) {
    Open(64, 48);
    UnreadableTarget target(d3d.get());
    target.Create(4, 4);
    {
        Graphics g(&target);
        g.SetColor(Color(255, 0, 0));
        g.FillRect(0, 0, 4, 4);
    }
    // Red was drawn on the device, yet the result is 0: the pointer leads to the memory pixels,
    // which the drawing never touched. Callers get a usable pointer even when the read-back fails.
    const std::uint32_t* bits = target.GetBits();
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits[0], 0u);
}

// A widget that fills its bounds with one colour.
class ColourWidget : public FadedWidget {
public:
    ColourWidget(Rect bounds, Color colour) : mBounds(bounds), mColour(colour) {}
    int GetAbsX() const override { return mBounds.mX; }
    int GetAbsY() const override { return mBounds.mY; }
    int GetWidth() const override { return mBounds.mWidth; }
    int GetHeight() const override { return mBounds.mHeight; }
    bool ClipsToBounds() const override { return true; }
    // Paints in the widget's own coordinates and goes two pixels past each side on purpose, so
    // that a missing clip in the fader shows up as stray colour.
    void DrawSelf(Graphics* g) override {
        g->SetColor(mColour);
        g->FillRect(-2, -2, mBounds.mWidth + 4, mBounds.mHeight + 4);  // clipped to the bounds
    }
    // Moves the origin to the widget's corner before DrawSelf and restores the state afterwards,
    // so the caller's Graphics comes back unchanged.
    void Draw(Graphics* g) {
        g->PushState();
        g->Translate(mBounds.mX, mBounds.mY);
        DrawSelf(g);
        g->PopState();
    }

    Rect mBounds;
    Color mColour;
};

// Widgets drawn between Activate and Finish are collected, and Finish lays them over the screen
// under a half-black veil, so 255 becomes 127. The second frame collects none: the veil must still
// appear, and the red of the first frame must not come back.
TEST_F(D3DFixture, BlackFaderUnderAModalWidget) {
    Open(64, 48);
    BlackWidgetsFaderEffect fader(d3d.get());
    ColourWidget back(Rect(4, 4, 20, 20), Color(255, 0, 0));
    ColourWidget modal(Rect(30, 10, 20, 20), Color(255, 255, 255));
    for (int frame = 0; frame < 2; ++frame) {
        {
            Graphics g(d3d->GetScreenImage());
            g.SetColor(Color(0, 0, 255));
            g.FillRect(0, 0, 64, 48);
            fader.Activate();
            EXPECT_TRUE(fader.IsActive());
            if (frame == 0)
                fader.DrawWidget(&back);
            // Finish has to cover the whole screen whatever translation the Graphics carries. A
            // veil shifted by (7, 7) would leave the pixel at (2, 2) at full blue.
            g.Translate(7, 7);
            fader.Finish(&g);
            EXPECT_FALSE(fader.IsActive());
            modal.Draw(&g);
        }
        d3d->Redraw(nullptr);
        const auto f = Frame();
        ExpectNear(f[40 * 64 + 2], 0x00007Fu, "background under the veil");
        ExpectNear(f[10 * 64 + 10], frame == 0 ? 0x7F0000u : 0x00007Fu, "collected widget under the veil");
        // The widget starts at (4, 4) and its fill at (2, 2), so without clipping this pixel would
        // be dark red in the first frame.
        ExpectNear(f[2 * 64 + 2], 0x00007Fu, "outside the widget's bounds");
        EXPECT_EQ(f[20 * 64 + 40], 0xFFFFFFu);  // drawn after Finish: not darkened
    }
}

TEST_F(D3DFixture, FaderWidgetAfterFinishGetsANewTarget) {
    Open(64, 48);
    BlackWidgetsFaderEffect fader(d3d.get());
    ColourWidget back(Rect(0, 0, 8, 8), Color(0, 255, 0));
    Graphics g(d3d->GetScreenImage());
    fader.Activate();
    fader.Finish(&g);
    fader.DrawWidget(&back);  // no Activate in between: must not draw through a missing Graphics
    fader.Finish(&g);
    // The Graphics is still in scope here, so drawing is ended explicitly before the flush.
    g.EndDraw();
    d3d->Flush();
    ExpectNear(Frame()[2 * 64 + 2], 0x007F00u, "the widget collected after Finish");
}

TEST_F(D3DFixture, CursorImageCentredOnThePosition) {
    // Logical screen and window get the same size, so the picture is not scaled and a cursor
    // position is also a pixel index in the frame.
    app.width = 160;
    app.height = 120;
    Open(160, 120);
    // The offset is half the size, rounded down: 100 - 16 = 84 for 32 pixels and 100 - 15 = 85 for
    // 31. Both pictures end at pixel 115.
    const struct { int size, at; } cases[] = {{32, 84}, {31, 85}};
    for (const auto& c : cases) {
        // The deleter does nothing, so dropping the shared pointer does not destroy the image from
        // MakeImage.
        auto image = boost::shared_ptr<Image>(
            MakeImage(c.size, c.size, std::vector<std::uint32_t>(std::size_t(c.size * c.size), 0xFFFFFFFF)),
            [](Image*) {});
        EXPECT_TRUE(d3d->SetCursorImage(image));
        d3d->SetCursorPosition(100, 100);
        {
            Graphics g(d3d->GetScreenImage());
            g.SetColor(Color(0, 0, 0));
            g.FillRect(0, 0, 160, 120);
        }
        d3d->Redraw(nullptr);
        const auto f = Frame();
        const int first = c.at, last = c.at + c.size - 1;
        EXPECT_EQ(f[std::size_t(first) * 160 + first], 0xFFFFFFu) << c.size;
        EXPECT_EQ(f[std::size_t(last) * 160 + last], 0xFFFFFFu) << c.size;
        EXPECT_EQ(f[std::size_t(first - 1) * 160 + first - 1], 0u) << c.size;
        EXPECT_EQ(f[std::size_t(last + 1) * 160 + last + 1], 0u) << c.size;
    }
    auto drawer = std::make_shared<CursorImageDrawer>(boost::shared_ptr<Image>());
    EXPECT_TRUE(d3d->SetCursorDrawer(drawer));
    // Setting the drawer that is already in place returns false, as nothing changes.
    EXPECT_FALSE(d3d->SetCursorDrawer(drawer));
    EXPECT_TRUE(d3d->SetCursorImage(boost::shared_ptr<Image>()));  // an empty image draws nothing
    {
        Graphics g(d3d->GetScreenImage());
        g.SetColor(Color(0, 0, 0));
        g.FillRect(0, 0, 160, 120);
    }
    EXPECT_TRUE(d3d->Redraw(nullptr));
    for (auto p : Frame())
        ASSERT_EQ(p, 0u);
}

// A cursor drawer with a hot spot puts that pixel of its picture where the cursor is, where a
// click lands: the tip of an arrow, the middle of a closed hand, any corner.
TEST_F(D3DFixture, CursorHotSpotOnThePosition) {
    app.width = 160;
    app.height = 120;
    Open(160, 120);
    const struct { int x, y; } spots[] = {{0, 0}, {1, 1}, {10, 1}, {17, 17}, {31, 31}, {31, 0}};
    for (const auto& spot : spots) {
        std::vector<std::uint32_t> pixels(32 * 32, 0xFF0000FFu);
        // One white pixel on a blue picture marks the hot spot, and it must land on (100, 60) for
        // each spot.
        pixels[std::size_t(spot.y) * 32 + spot.x] = 0xFFFFFFFFu;
        auto image = boost::shared_ptr<Image>(MakeImage(32, 32, pixels), [](Image*) {});
        EXPECT_TRUE(d3d->SetCursorDrawer(std::make_shared<CursorImageDrawer>(image, spot.x, spot.y)));
        d3d->SetCursorPosition(100, 60);
        {
            Graphics g(d3d->GetScreenImage());
            g.SetColor(Color(0, 0, 0));
            g.FillRect(0, 0, 160, 120);
        }
        d3d->Redraw(nullptr);
        const auto f = Frame();
        EXPECT_EQ(f[60 * 160 + 100], 0xFFFFFFu) << spot.x << ";" << spot.y;
        // The picture's corner lies at the position minus the hot spot, for (10, 1) at (90, 59).
        // With the hot spot at (0, 0) the corner is the white mark itself, so the check moves one
        // pixel to the right.
        EXPECT_EQ(f[std::size_t(60 - spot.y) * 160 + 100 - spot.x + (spot.x == 0 && spot.y == 0)], 0x0000FFu)
            << "the picture's corner";
    }
}

TEST(FrameTime, FromRefreshRate) {
    // Milliseconds per frame, rounded down: 1000 / 60 = 16.67 gives 16 and 1000 / 75 = 13.33 gives
    // 13. A rate of zero or below cannot be divided by and falls back to 16.
    EXPECT_EQ(FrameTimeFromRefreshRate(60), 16);
    EXPECT_EQ(FrameTimeFromRefreshRate(75), 13);
    EXPECT_EQ(FrameTimeFromRefreshRate(0), 16);
    EXPECT_EQ(FrameTimeFromRefreshRate(-1), 16);
}

}  // namespace
