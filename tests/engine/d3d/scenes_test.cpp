// Small scenes drawn through Graphics onto the screen image of the headless device, compared with
// golden pictures (point sampling is exact), and device loss in the middle of a frame.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/d3d/D3dScreenImage.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Matrix3.h"
#include "tests/engine/d3d/d3d_fixture.h"

namespace {

using namespace Lark;
using d3d_test::D3DFixture;

// The scenes are methods with one signature, so Golden can run them from a table of member
// pointers. Those that draw the sprite need it set first, after Open.
class Scenes : public D3DFixture {
protected:
    void SetUp() override {
        D3DFixture::SetUp();
        sprite = nullptr;
    }

public:
    void Background(Graphics& g) {
        g.SetColor(Color(0x30, 0x40, 0x50));
        g.FillRect(0, 0, 64, 48);
    }

    // The steps share one Graphics, so their order matters: colorizing and the draw mode are put
    // back before the next step, and the clip comes last because nothing undoes it. Moving a step
    // changes the golden picture.
    void Blits(Graphics& g) {
        Background(g);
        g.DrawImage(sprite, 2, 2);
        g.SetColorizeImages(true);
        // Roughly halves red and blue and keeps green, so the tinted copy differs clearly from the
        // plain one.
        g.SetColor(Color(128, 255, 128, 255));
        g.DrawImage(sprite, 12, 2);
        g.SetColorizeImages(false);
        g.SetFastStretch(true);
        g.DrawImage(sprite, 22, 2, 16, 16);
        g.DrawImageMirror(sprite, 40, 2);
        g.SetDrawMode(1);
        g.DrawImage(sprite, 50, 2);
        g.SetDrawMode(2);
        g.DrawImage(sprite, 2, 20);
        g.SetDrawMode(0);
        // A quarter turn about (4, 4), the middle of the 8 x 8 sprite.
        g.DrawImageRotated(sprite, 14.0f, 22.0f, M_PI / 2, 4.0f, 4.0f);
        Matrix3 m;
        m.LoadIdentity();
        m.Scale(2, 1);
        g.DrawImageMatrix(sprite, m, 34, 26);
        g.DrawImageF(sprite, 50.0f, 20.0f);
        // The sprite at (56, 40) reaches to (63, 47), so this clip leaves 4 of its columns and 6
        // of its rows.
        g.ClipRect(0, 0, 60, 46);
        g.DrawImageF(sprite, 56.0f, 40.0f);  // crosses the clip edge
    }

    void Shapes(Graphics& g) {
        Background(g);
        g.SetColor(Color(255, 0, 0, 255));
        g.FillRect(2, 2, 10, 6);
        g.SetColor(Color(0, 255, 0, 128));
        // Overlaps the red rectangle in x 6 to 11 and y 4 to 7, so the picture holds the
        // half-transparent green both over red and over the background.
        g.FillRect(6, 4, 10, 6);
        g.SetColor(Color(255, 255, 0));
        g.DrawLine(20, 2, 40, 12);
        g.DrawRect(44, 2, 12, 8);
        g.SetColor(Color(0, 200, 255));
        const Point tri[] = {{10, 20}, {30, 44}, {2, 40}};
        EXPECT_TRUE(g.PolyFill(tri, 3));
        g.ClipRect(40, 20, 16, 16);
        // All three corners lie outside the clip rectangle, so the polygon has to be cut and not
        // merely accepted or rejected by its corners.
        const Point big[] = {{36, 18}, {62, 22}, {50, 46}};
        EXPECT_TRUE(g.PolyFill(big, 3));
    }

    MemoryImage* sprite;
};

TEST_F(Scenes, Golden) {
    Open(64, 48);
    std::vector<std::uint32_t> pixels = Checker(8, 8, 0xFFE0C040, 0x8020A0E0);
    pixels[0] = 0xFFFF0000;  // marks the top-left corner
    sprite = MakeImage(8, 8, pixels);
    const struct {
        const char* name;
        void (Scenes::*draw)(Graphics&);
    } scenes[] = {{"d3d_blits", &Scenes::Blits}, {"d3d_shapes", &Scenes::Shapes}};
    for (const auto& s : scenes) {
        {
            // The Graphics ends with this block, so its drawing is finished before Redraw shows
            // the frame.
            Graphics g(d3d->GetScreenImage());
            (this->*s.draw)(g);
        }
        d3d->Redraw(nullptr);
        ExpectGolden(s.name);
    }
}

TEST_F(Scenes, LetterboxedFrame) {
    Open(128, 64);
    const Rect drawn = d3d->GetDrawnArea();
    // The 64 x 48 picture at full height 64 is 64 * 4 / 3 = 85 wide, and the left bar takes (128 -
    // 85) / 2 = 21, both rounded down. The right bar begins at 21 + 85 = 106.
    EXPECT_EQ(drawn, Rect(21, 0, 85, 64));
    sprite = MakeImage(8, 8, Checker(8, 8, 0xFFFFFFFF, 0xFF000000));
    for (int frame = 0; frame < 2; ++frame) {
        {
            Graphics g(d3d->GetScreenImage());
            g.SetColor(Color(0, 0, 255));
            g.FillRect(0, 0, 64, 48);
            g.DrawImage(sprite, 28, 20);
        }
        // With bars the screen image has a texture of its own, which is then stretched into the
        // drawn area.
        EXPECT_TRUE(d3d->GetScreenImage()->HasTexture());
        d3d->Redraw(nullptr);
    }
    int w = 0, h = 0;
    const auto frame = Frame(&w, &h);
    ASSERT_EQ(w, 128);
    ASSERT_EQ(h, 64);
    EXPECT_EQ(frame[10 * 128 + 5], 0u);     // left bar
    EXPECT_EQ(frame[10 * 128 + 120], 0u);   // right bar
    EXPECT_EQ(frame[2 * 128 + 30], 0xFFu);  // the stretched picture
    ExpectGolden("d3d_letterbox");
}

TEST_F(Scenes, DeviceLossInTheMiddleOfAFrame) {
    Open(64, 48);
    std::vector<std::uint32_t> pixels = Checker(8, 8, 0xFFE0C040, 0x8020A0E0);
    sprite = MakeImage(8, 8, pixels);
    auto drawFrame = [&] {
        Graphics g(d3d->GetScreenImage());
        Blits(g);
    };
    drawFrame();
    d3d->Redraw(nullptr);
    const auto expected = Frame();

    {
        Graphics g(d3d->GetScreenImage());
        Background(g);
        g.DrawImage(sprite, 5, 5);
        // The device goes away between two draws of one frame, so the second DrawImage runs on a
        // lost device and must get through it.
        platform::headless::lose_device(2);
        g.DrawImage(sprite, 20, 5);
    }
    d3d->Redraw(nullptr);  // lost: the frame is dropped
    EXPECT_EQ(sprite->mTextureData != nullptr, true);
    // Several frames give the device time to become resettable. What they show is not checked,
    // just that the device is well afterwards.
    for (int i = 0; i < 5; ++i) {
        {
            Graphics g(d3d->GetScreenImage());
            Background(g);
        }
        d3d->Redraw(nullptr);  // restored once the device allows it
    }
    EXPECT_EQ(d3d->GetDevice().device()->TestCooperativeLevel(), D3D_OK);
    // The same scene must match the frame from before the loss pixel for pixel, which it can only
    // do if the sprite and the device states are restored as well.
    drawFrame();
    d3d->Redraw(nullptr);
    EXPECT_EQ(Frame(), expected);
}

}  // namespace
