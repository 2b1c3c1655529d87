// The 3D interface on the headless software device: set-up, frames, textures and drawing.
#include "engine/d3d/D3DInterface.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/d3d/TextureData.h"
#include "engine/graphics/Graphics.h"
#include "tests/engine/d3d/d3d_fixture.h"

namespace {

using namespace Lark;
using d3d_test::D3DFixture;

// Follows one frame from drawing to presenting: filling a rectangle puts the interface in a scene,
// and Redraw ends that scene and presents it. Pixels are looked up as y * 64 + x.
TEST_F(D3DFixture, SetUpAndFirstFrame) {
    Open(64, 48);
    EXPECT_TRUE(d3d->HasDirect3D());
    EXPECT_EQ(d3d->GetLogicalWidth(), 64);
    EXPECT_EQ(d3d->GetClientWidth(), 64);
    EXPECT_EQ(d3d->GetDrawnArea(), Rect(0, 0, 64, 48));
    EXPECT_GT(d3d->GetFrameTime(), 0);
    ASSERT_NE(d3d->GetScreenImage(), nullptr);
    {
        Graphics g(d3d->GetScreenImage());
        g.SetColor(Color(255, 0, 0));
        g.FillRect(10, 10, 4, 4);
    }
    EXPECT_TRUE(d3d->IsInScene());
    EXPECT_TRUE(d3d->Redraw(nullptr));
    EXPECT_FALSE(d3d->IsInScene());
    const auto frame = Frame();
    ASSERT_EQ(frame.size(), 64u * 48u);
    // The 4 x 4 square at 10 covers 10 to 13 in both directions, so its first and last pixels are
    // red while 9 and 14 stay black.
    EXPECT_EQ(frame[10 * 64 + 10], 0xFF0000u);
    EXPECT_EQ(frame[13 * 64 + 13], 0xFF0000u);
    EXPECT_EQ(frame[14 * 64 + 14], 0u);
    EXPECT_EQ(frame[9 * 64 + 9], 0u);
}

TEST_F(D3DFixture, BlitGoesThroughTextures) {
    Open(64, 48);
    // Opaque: R5G6B5 textures, so the colours are ones that format holds exactly.
    MemoryImage* image = MakeImage(8, 8, Checker(8, 8, 0xFF00FF00, 0xFF0000FF));
    {
        Graphics g(d3d->GetScreenImage());
        g.DrawImage(image, 10, 20);
        g.DrawImage(image, -4, -4);  // only the bottom-right quarter shows
    }
    ASSERT_NE(image->mTextureData, nullptr);
    // Two draws of the same image count as one textured image, because the second draw uses the
    // textures made for the first.
    EXPECT_EQ(d3d->GetTexturedImageCount(), 1u);
    EXPECT_TRUE(image->mDrawn);
    d3d->Flush();
    const auto frame = Frame();
    // The checker starts with blue at source (0, 0), and two texels to the right it turns green.
    // Source (7, 7) lands on (17, 27) and is blue again, since 3 + 3 is even; (18, 28) is just
    // past the image.
    EXPECT_EQ(frame[20 * 64 + 10], 0x0000FFu);
    EXPECT_EQ(frame[20 * 64 + 12], 0x00FF00u);
    EXPECT_EQ(frame[27 * 64 + 17], 0x0000FFu);
    EXPECT_EQ(frame[28 * 64 + 18], 0u);
    EXPECT_EQ(frame[0], 0x0000FFu);  // source (4, 4)
    EXPECT_EQ(frame[4 * 64 + 4], 0u);
}

TEST_F(D3DFixture, ChangedPixelsAreUploadedAgainWithoutNewTextures) {
    Open(64, 48);
    MemoryImage* image = MakeImage(4, 4, std::vector<std::uint32_t>(16, 0xFF0000FF));
    // The test edits the pixels after the first upload, so they must not be purged by it.
    image->mPurgeAfterUpload = false;
    ASSERT_TRUE(d3d->PrepareTexture(image));
    auto* data = static_cast<TextureData*>(image->mTextureData);
    IDirect3DTexture9* texture = data->mPieces.front().mTexture;
    image->mPurgeAfterUpload = false;
    // Index 5 in a 4-pixel-wide image is row 1, column 1, the texel read back below. BitsChanged
    // has to follow the write, as its counter is what marks the texture as out of date.
    image->GetBits()[5] = 0xFFFF0000;
    image->BitsChanged();
    ASSERT_TRUE(d3d->PrepareTexture(image));
    // The same texture object must be refilled, not replaced, and its recorded change count must
    // catch up with the image's.
    EXPECT_EQ(data->mPieces.front().mTexture, texture);
    EXPECT_EQ(data->mChangeCount, image->mBitsChangedCount);
    EXPECT_EQ(data->ReadPixel(1, 1), 0xFFFF0000u);
    EXPECT_EQ(image->GetPixel(0, 0), Color(0xFF0000FFu));
}

TEST_F(D3DFixture, PurgedImagesUploadEveryPieceExactlyAndStayPurged) {
    Open(64, 48);
    // Pieces of 64 x 64; translucent pixels, so A8R8G8B8 textures hold them exactly. A large image,
    // a small one and a large one again: each upload reads the whole picture for all its pieces.
    for (const auto& [width, height] : {std::pair{150, 100}, {20, 7}, {200, 130}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        std::vector<std::uint32_t> pixels(std::size_t(width) * height);
        // The colour changes every 37 pixels, which divides none of the widths, so the runs shift
        // from row to row; column 3 also gets its own index added. A piece read from the wrong
        // offset therefore shows up. The sum stays far below 0x80000000, so the alpha remains
        // between 0x80 and 0x82.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = 0x80000000u | std::uint32_t((i / 37) * 0x010305 + (i % width == 3 ? i : 0));
        MemoryImage* image = MakeImage(width, height, pixels);
        // The piece size flag has to be set before PrepareTexture, which creates the pieces.
        image->mD3DFlags = kTexture64;
        image->PurgeBits();
        ASSERT_NE(image->mPackedBits, nullptr);
        ASSERT_TRUE(d3d->PrepareTexture(image));
        // The upload needs the unpacked pixels for a while, but afterwards only the packed copy
        // may remain.
        EXPECT_EQ(image->mBits, nullptr);
        ASSERT_NE(image->mPackedBits, nullptr);
        auto* data = static_cast<TextureData*>(image->mTextureData);
        // Checked before the pixels, because the exact comparison below holds only for a format
        // with eight bits per channel.
        ASSERT_EQ(data->mFormat, kTextureA8R8G8B8);
        // Rounds up in both directions: 150 x 100 needs 3 x 2 = 6 pieces, 20 x 7 needs 1, and 200
        // x 130 needs 4 x 3 = 12.
        EXPECT_EQ(data->mPieces.size(), std::size_t((width + 63) / 64) * ((height + 63) / 64));
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                wrong += data->ReadPixel(x, y) != pixels[std::size_t(y) * width + x];
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(D3DFixture, TextureLimitsFromTheSoftwareDevice) {
    Open(64, 48);
    const TextureLimits& limits = GetTextureLimits();
    // The width is tested as a range, but the formats must match exactly, so support for a further
    // format would fail this test.
    EXPECT_LE(limits.maxWidth, 2048);
    EXPECT_GE(limits.maxWidth, 64);
    EXPECT_EQ(limits.formats, kTextureA8R8G8B8 | kTextureA4R4G4B4 | kTextureR5G6B5);
}

TEST_F(D3DFixture, FormatChoice) {
    Open(64, 48);
    const struct {
        bool alpha;
        int flags;
        int format;
    } cases[] = {
        {false, 0, kTextureR5G6B5},
        {true, 0, kTextureA8R8G8B8},
        {false, kTextureNo565, kTextureA8R8G8B8},
        {false, kTextureNo565 | kTexturePrefer4444, kTextureA4R4G4B4},
        {true, kTexturePrefer4444, kTextureA4R4G4B4},
    };
    for (const auto& c : cases) {
        // A new image for each case, so no texture from an earlier format choice is reused. An
        // alpha of 0x80 makes the image translucent, and 0xFF makes it opaque.
        MemoryImage* image =
            MakeImage(4, 4, std::vector<std::uint32_t>(16, c.alpha ? 0x80FFFFFF : 0xFFFFFFFF));
        image->mD3DFlags = std::uint32_t(c.flags);
        ASSERT_TRUE(d3d->PrepareTexture(image));
        EXPECT_EQ(static_cast<TextureData*>(image->mTextureData)->mFormat, c.format) << c.flags;
    }
}

TEST_F(D3DFixture, ImageWithoutPixelsGetsNoTextures) {
    Open(64, 48);
    // With no pixels there is nothing to build a texture from, so PrepareTexture reports failure,
    // and the drawing calls below have to cope with that.
    MemoryImage* empty = MakeImage(0, 0, {});
    EXPECT_FALSE(d3d->PrepareTexture(empty));
    Graphics g(d3d->GetScreenImage());
    g.SetSecondTexture(empty);
    EXPECT_FALSE(d3d->PreDraw(&g));  // a second-stage image without textures: nothing is drawn
    const TriVertex tri[3] = {
        {0, 0, 0, 1, 0, 0, 0, 0, 0}, {4, 0, 0, 1, 1, 0, 0, 0, 0}, {0, 4, 0, 1, 0, 1, 0, 0, 0}};
    g.SetSecondTexture(nullptr);
    // Nothing is checked after this call; the test passes if drawing with an image that has no
    // textures simply returns.
    g.DrawTrianglesTex(empty, tri, 1);
}

TEST_F(D3DFixture, TrianglesAreBatchedInDrawsOfAHundred) {
    Open(64, 48);
    MemoryImage* image = MakeImage(4, 4, std::vector<std::uint32_t>(16, 0xFFFFFFFF));
    std::vector<TriVertex> tris;
    // Each triangle brings its own three vertices, so the 250 triangles make a list of 750.
    for (int i = 0; i < 250; ++i) {
        tris.push_back({0, 0, 0, 1, 0, 0, 0, 0, 0});
        tris.push_back({2, 0, 0, 1, 1, 0, 0, 0, 0});
        tris.push_back({0, 2, 0, 1, 0, 1, 0, 0, 0});
    }
    Graphics g(d3d->GetScreenImage());
    // DrawTrianglesTL is called directly on the interface here, so the test prepares the device
    // state itself.
    ASSERT_TRUE(d3d->PreDraw(&g));
    // The device's counters run on from earlier work, so the test compares differences. 250
    // triangles in batches of 100 make draws of 100, 100 and 50, which is three calls.
    const int before = d3d->GetDevice().statistics().draw_calls;
    const int primitivesBefore = d3d->GetDevice().statistics().primitives;
    d3d->DrawTrianglesTL(tris.data(), 250, Color(255, 255, 255), 0, image, &g, 0, 0, false, {}, {});
    EXPECT_EQ(d3d->GetDevice().statistics().draw_calls - before, 3);
    EXPECT_EQ(d3d->GetDevice().statistics().primitives - primitivesBefore, 250);
}

TEST_F(D3DFixture, CheckDXErrorRecordsTheFailure) {
    Open(64, 48);
    // The function returns true for an error, so a success code must give false.
    EXPECT_FALSE(CheckDXError(D3D_OK, "x", &app));
    EXPECT_TRUE(CheckDXError(D3DERR_INVALIDCALL, "", &app));
    // The text is the context, a colon and the error's name. An empty context still leaves the
    // colon in front, and the same text reaches the application's registry hook.
    EXPECT_EQ(GetLastDXErrorText(), ": D3DERR_INVALIDCALL");
    EXPECT_EQ(GetLastDXErrorCode(), D3DERR_INVALIDCALL);
    EXPECT_EQ(app.registry["Test3D\\RuntimeError"], ": D3DERR_INVALIDCALL");
    EXPECT_TRUE(CheckDXError(D3DERR_NOTAVAILABLE, "Lock Texture", &app));
    // A later failure replaces the recorded text.
    EXPECT_EQ(GetLastDXErrorText(), "Lock Texture: D3DERR_NOTAVAILABLE");
}

TEST_F(D3DFixture, MinimisedWindowDrawsNothing) {
    Open(64, 48);
    // Set after Open, so the interface is set up normally and only the drawing meets a minimised
    // window.
    app.minimized = true;
    {
        Graphics g(d3d->GetScreenImage());
        g.SetColor(Color(255, 255, 255));
        g.FillRect(0, 0, 64, 48);
    }
    d3d->Flush();
    for (auto p : Frame())
        ASSERT_EQ(p, 0u);
}

}  // namespace

namespace {

using namespace Lark;
using d3d_test::D3DFixture;

// Devices unlike the software one: limits from their capabilities, power-of-two pieces, rows
// wider than their texels.
TEST_F(D3DFixture, OtherDevices) {
    // The hook must be in place before Open, because the limits are taken from the device's
    // capabilities at set-up.
    platform::headless::set_d3d9_caps_hook([](D3DCAPS9& caps) {
        caps.TextureCaps |= D3DPTEXTURECAPS_POW2;
        caps.MaxTextureWidth = 4096;
        caps.MaxTextureHeight = 8192;
        caps.MaxTextureAspectRatio = 0;
    });
    // With padded rows, uploading and reading back must step by the locked pitch; stepping by the
    // texture width would shift every row a little further.
    platform::headless::set_d3d9_texture_row_padding(12);
    Open(64, 48);
    const TextureLimits& limits = GetTextureLimits();
    // The larger sizes reported above are capped at 2048, and an aspect ratio of 0, meaning no
    // stated limit, becomes 65536.
    EXPECT_EQ(limits.maxWidth, 2048);
    EXPECT_EQ(limits.maxHeight, 2048);
    EXPECT_EQ(limits.minWidth, 2);
    EXPECT_EQ(limits.maxAspectRatio, 65536);
    EXPECT_TRUE(limits.powerOfTwo);

    std::vector<std::uint32_t> pixels(100 * 100, 0xFF0000FF);
    for (int y = 0; y < 100; ++y)
        pixels[std::size_t(y) * 100 + 99] = 0xFF00FF00;  // the last column
    MemoryImage* image = MakeImage(100, 100, pixels);
    image->mPurgeAfterUpload = false;
    ASSERT_TRUE(d3d->PrepareTexture(image));
    auto* data = static_cast<TextureData*>(image->mTextureData);
    // 100 rounds up to the power of two 128, so one piece holds the whole image and the used part
    // ends at 100 / 128 = 0.78125.
    ASSERT_EQ(data->mPieces.size(), 1u);
    EXPECT_EQ(data->mPieces[0].mWidth, 128);
    EXPECT_FLOAT_EQ(data->mMaxU, 0.78125f);
    EXPECT_EQ(data->ReadPixel(99, 50), 0xFF00FF00u);
    {
        Graphics g(d3d->GetScreenImage());
        g.DrawImage(image, -60, -60);  // source (60, 60) .. (99, 99) at the top-left
    }
    d3d->Flush();
    const auto frame = Frame();
    EXPECT_EQ(frame[0], 0x0000FFu);
    // Source column 99 lands on 39. Column 40 would come from the unused part of the 128-wide
    // texture, so a wrong end coordinate would show there or shift the green column.
    EXPECT_EQ(frame[39], 0x00FF00u);
    EXPECT_EQ(frame[40], 0u);
    EXPECT_EQ(frame[39 * 64 + 39], 0x00FF00u);
    EXPECT_EQ(frame[40 * 64], 0u);
}

}  // namespace

namespace {

using namespace Lark;
using d3d_test::D3DFixture;

// Must equal the colour the tests below fill with, (0x20, 0x40, 0x60). It is none of the column
// colours, so a stray or missing pixel can't pass unnoticed.
constexpr std::uint32_t kEdgeBackground = 0x204060;
// Eight colours a 16-bit texture holds exactly: the colour of source column x.
constexpr std::uint32_t kColumn[8] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                      0xFF00FF, 0x00FFFF, 0xFFFFFF, 0x000000};

// All rows are alike, so a pixel's colour tells which source column it came from, modulo 8.
std::vector<std::uint32_t> Columns(int w, int h) {
    std::vector<std::uint32_t> p(std::size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            p[std::size_t(y) * w + x] = 0xFF000000u | kColumn[x % 8];
    }
    return p;
}

// Mirrored and stretched images on the screen image, pixel by pixel: which source column every
// covered pixel shows, and that nothing around the covered rectangle changed.
TEST_F(D3DFixture, MirroredAndStretchedImagesByValue) {
    Open(64, 48);
    MemoryImage* image = MakeImage(8, 4, Columns(8, 4));
    struct Case {
        const char* name;
        std::function<void(Graphics&)> draw;
        Rect covered;
        // Maps a pixel's offset from the left of the covered rectangle to its source column.
        // Mirroring the part with columns 2 to 5 gives 5 at offset 0 and 2 at offset 3. Shrinking
        // to half samples at (dx + 0.5) * 2 = 2 * dx + 1, which gives columns 1, 3, 5 and 7.
        std::function<int(int dx)> column;
    } cases[] = {
        {"mirrored", [&](Graphics& g) { g.DrawImageMirror(image, 10, 20); }, Rect(10, 20, 8, 4),
         [](int dx) { return 7 - dx; }},
        {"mirrored part", [&](Graphics& g) { g.DrawImageMirror(image, 10, 20, Rect(2, 0, 4, 4)); },
         Rect(10, 20, 4, 4), [](int dx) { return 5 - dx; }},
        {"stretched twice", [&](Graphics& g) { g.DrawImage(image, 10, 20, 16, 8); }, Rect(10, 20, 16, 8),
         [](int dx) { return dx / 2; }},
        {"stretched and mirrored",
         [&](Graphics& g) { g.DrawImageMirror(image, Rect(10, 20, 16, 8), Rect(0, 0, 8, 4)); },
         Rect(10, 20, 16, 8), [](int dx) { return 7 - dx / 2; }},
        {"shrunk to half", [&](Graphics& g) { g.DrawImage(image, 10, 20, 4, 2); }, Rect(10, 20, 4, 2),
         [](int dx) { return 2 * dx + 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            Graphics g(d3d->GetScreenImage());
            g.SetColor(Color(0x20, 0x40, 0x60));
            // Repainting the whole picture removes what the previous case drew.
            g.FillRect(0, 0, 64, 48);
            // The expected values name a single source column per pixel, which holds only if
            // stretching doesn't blend neighbouring texels.
            g.SetFastStretch(true);
            c.draw(g);
        }
        d3d->Flush();
        const auto frame = Frame();
        // Starting one pixel before the covered rectangle brings its surroundings into the check;
        // Contains decides which colour is due.
        for (int y = c.covered.mY - 1; y <= c.covered.Bottom(); ++y) {
            for (int x = c.covered.mX - 1; x <= c.covered.Right(); ++x) {
                const bool inside = c.covered.Contains(x, y);
                // The column function is called only for inside pixels: an offset of -1 in the
                // mirrored case would give 8, past the end of kColumn.
                const std::uint32_t expected = inside ? kColumn[c.column(x - c.covered.mX)] : kEdgeBackground;
                EXPECT_EQ(frame[y * 64 + x], expected) << x << "," << y;
            }
        }
    }
}

// Lines, filled rectangles and polygons on the screen image, pixel by pixel.
TEST_F(D3DFixture, LinesRectanglesAndPolygonsByValue) {
    Open(64, 48);
    constexpr std::uint32_t kInk = 0xFFFF00;
    // The line cases probe just inside and just beyond the ends, not the end points themselves, so
    // they don't settle whether an end pixel is drawn.
    struct Probe {
        int x, y;
        bool inked;
    };
    // The long side follows x + y = 40: (19, 19) sums to 38 and is filled, while (22, 22) sums to
    // 44 and is not.
    const Point triangle[] = {{10, 10}, {30, 10}, {10, 30}};
    const Point two[] = {{10, 10}, {30, 30}};
    const Point outside[] = {{40, 0}, {60, 0}, {40, 8}};
    struct Case {
        const char* name;
        std::function<void(Graphics&)> draw;
        std::vector<Probe> probes;
    } cases[] = {
        {"horizontal line",
         [](Graphics& g) { g.DrawLine(5, 5, 15, 5); },
         {{6, 5, true},
          {10, 5, true},
          {14, 5, true},
          {4, 5, false},
          {16, 5, false},
          {10, 4, false},
          {10, 6, false}}},
        {"vertical line",
         [](Graphics& g) { g.DrawLine(5, 5, 5, 15); },
         {{5, 6, true}, {5, 14, true}, {5, 4, false}, {5, 16, false}, {4, 10, false}, {6, 10, false}}},
        {"diagonal line",
         [](Graphics& g) { g.DrawLine(5, 5, 15, 15); },
         {{6, 6, true}, {10, 10, true}, {14, 14, true}, {7, 6, false}, {6, 7, false}, {16, 16, false}}},
        {"filled rectangle",
         [](Graphics& g) { g.FillRect(5, 5, 4, 3); },
         {{5, 5, true}, {8, 7, true}, {4, 5, false}, {9, 5, false}, {5, 4, false}, {5, 8, false}}},
        {"filled triangle",
         [&](Graphics& g) { EXPECT_TRUE(g.PolyFill(triangle, 3)); },
         {{11, 11, true},
          {28, 11, true},
          {11, 28, true},
          {19, 19, true},
          {22, 22, false},
          {9, 11, false},
          {11, 9, false}}},
        {"triangle cut by the clip rectangle",
         [&](Graphics& g) {
             // The clip is set after the background fill, so the cut-off part shows background. It
             // allows x up to 19, hence the probes at 19 and 20. Each case gets a new Graphics, so
             // the clip doesn't carry over.
             g.ClipRect(0, 0, 20, 48);
             g.PolyFill(triangle, 3);
         },
         {{11, 11, true}, {19, 11, true}, {20, 11, false}, {28, 11, false}, {11, 28, true}}},
        {"two points fill nothing",
         [&](Graphics& g) { g.PolyFill(two, 2); },
         {{20, 20, false}, {11, 11, false}}},
        {"a polygon outside the clip rectangle fills nothing",
         [&](Graphics& g) {
             // The triangle spans y 0 to 8 and the clip starts at 16. Both probes lie within the
             // triangle, so they would be inked if clipping failed.
             g.ClipRect(0, 16, 64, 32);
             g.PolyFill(outside, 3);
         },
         {{45, 2, false}, {50, 1, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            Graphics g(d3d->GetScreenImage());
            g.SetColor(Color(0x20, 0x40, 0x60));
            g.FillRect(0, 0, 64, 48);
            g.SetColor(Color(0xFF, 0xFF, 0x00));
            c.draw(g);
        }
        d3d->Flush();
        const auto frame = Frame();
        for (const Probe& p : c.probes)
            EXPECT_EQ(frame[p.y * 64 + p.x], p.inked ? kInk : kEdgeBackground) << p.x << "," << p.y;
    }
}

// Every present shows the whole picture, with black bars where the window is wider than it:
// a frame that changes a part keeps the rest, and a present with nothing new drawn shows the
// last picture again rather than a cleared one.
TEST_F(D3DFixture, EveryPresentShowsTheWholePicture) {
    const struct { int width, height; } windows[] = {{64, 48}, {128, 64}};
    for (const auto& w : windows) {
        SCOPED_TRACE(std::to_string(w.width) + " x " + std::to_string(w.height));
        // Each window size needs a fresh fixture, so the test runs the teardown and set-up by
        // hand, between the calls the framework makes itself. The handle is nulled because
        // TearDown destroys the window without clearing it.
        TearDown();
        window = nullptr;
        SetUp();
        Open(w.width, w.height);
        {
            Graphics g(d3d->GetScreenImage());
            g.SetColor(Color(0, 0, 255));
            g.FillRect(0, 0, 64, 48);
            g.SetColor(Color(255, 0, 0));
            g.FillRect(8, 8, 16, 16);
        }
        d3d->Redraw(nullptr);
        const auto first = Frame();
        {
            Graphics g(d3d->GetScreenImage());
            g.SetColor(Color(0, 255, 0));
            // This frame draws nothing but the green square, so the blue and red must come from
            // the picture kept since the first frame.
            g.FillRect(40, 30, 8, 8);
        }
        d3d->Redraw(nullptr);
        const auto second = Frame();
        ASSERT_EQ(second.size(), first.size());
        std::size_t changed = 0;
        for (std::size_t i = 0; i < first.size(); ++i)
            changed += first[i] != second[i];
        EXPECT_GT(changed, 0u);
        // In the 64 x 48 window the square changes 64 of 3072 pixels, well under the limit of 384.
        // Losing the old background would change far more.
        EXPECT_LT(changed, first.size() / 8);  // the green square only
        if (w.width > 64)
            EXPECT_EQ(second[10 * std::size_t(w.width) + 5], 0u);  // a bar
        // Nothing was drawn since the last Redraw, so this present must repeat that frame pixel
        // for pixel, bars included.
        d3d->Flush();
        EXPECT_EQ(Frame(), second);
    }
}

}  // namespace
