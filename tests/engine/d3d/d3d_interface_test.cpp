// The 3D interface on the headless software device: set-up, frames, textures and drawing.
#include "engine/d3d/D3DInterface.h"

#include <gtest/gtest.h>

#include "engine/d3d/TextureData.h"
#include "engine/graphics/Graphics.h"
#include "tests/engine/d3d/d3d_fixture.h"

namespace {

using namespace Lark;
using d3d_test::D3DFixture;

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
    EXPECT_EQ(d3d->GetTexturedImageCount(), 1u);
    EXPECT_TRUE(image->mDrawn);
    d3d->Flush();
    const auto frame = Frame();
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
    image->mPurgeAfterUpload = false;
    ASSERT_TRUE(d3d->PrepareTexture(image));
    auto* data = static_cast<TextureData*>(image->mTextureData);
    IDirect3DTexture9* texture = data->mPieces.front().mTexture;
    image->mPurgeAfterUpload = false;
    image->GetBits()[5] = 0xFFFF0000;
    image->BitsChanged();
    ASSERT_TRUE(d3d->PrepareTexture(image));
    EXPECT_EQ(data->mPieces.front().mTexture, texture);
    EXPECT_EQ(data->mChangeCount, image->mBitsChangedCount);
    EXPECT_EQ(data->ReadPixel(1, 1), 0xFFFF0000u);
    EXPECT_EQ(image->GetPixel(0, 0), Color(0xFF0000FFu));
}

TEST_F(D3DFixture, TextureLimitsFromTheSoftwareDevice) {
    Open(64, 48);
    const TextureLimits& limits = GetTextureLimits();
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
        MemoryImage* image =
            MakeImage(4, 4, std::vector<std::uint32_t>(16, c.alpha ? 0x80FFFFFF : 0xFFFFFFFF));
        image->mD3DFlags = std::uint32_t(c.flags);
        ASSERT_TRUE(d3d->PrepareTexture(image));
        EXPECT_EQ(static_cast<TextureData*>(image->mTextureData)->mFormat, c.format) << c.flags;
    }
}

TEST_F(D3DFixture, ImageWithoutPixelsGetsNoTextures) {
    Open(64, 48);
    MemoryImage* empty = MakeImage(0, 0, {});
    EXPECT_FALSE(d3d->PrepareTexture(empty));
    Graphics g(d3d->GetScreenImage());
    g.SetSecondTexture(empty);
    EXPECT_FALSE(d3d->PreDraw(&g));  // a second-stage image without textures: nothing is drawn
    const TriVertex tri[3] = {
        {0, 0, 0, 1, 0, 0, 0, 0, 0}, {4, 0, 0, 1, 1, 0, 0, 0, 0}, {0, 4, 0, 1, 0, 1, 0, 0, 0}};
    g.SetSecondTexture(nullptr);
    g.DrawTrianglesTex(empty, tri, 1);
}

TEST_F(D3DFixture, TrianglesAreBatchedInDrawsOfAHundred) {
    Open(64, 48);
    MemoryImage* image = MakeImage(4, 4, std::vector<std::uint32_t>(16, 0xFFFFFFFF));
    std::vector<TriVertex> tris;
    for (int i = 0; i < 250; ++i) {
        tris.push_back({0, 0, 0, 1, 0, 0, 0, 0, 0});
        tris.push_back({2, 0, 0, 1, 1, 0, 0, 0, 0});
        tris.push_back({0, 2, 0, 1, 0, 1, 0, 0, 0});
    }
    Graphics g(d3d->GetScreenImage());
    ASSERT_TRUE(d3d->PreDraw(&g));
    const int before = d3d->GetDevice().statistics().draw_calls;
    const int primitivesBefore = d3d->GetDevice().statistics().primitives;
    d3d->DrawTrianglesTL(tris.data(), 250, Color(255, 255, 255), 0, image, &g, 0, 0, false, {}, {});
    EXPECT_EQ(d3d->GetDevice().statistics().draw_calls - before, 3);
    EXPECT_EQ(d3d->GetDevice().statistics().primitives - primitivesBefore, 250);
}

TEST_F(D3DFixture, CheckDXErrorRecordsTheFailure) {
    Open(64, 48);
    EXPECT_FALSE(CheckDXError(D3D_OK, "x", &app));
    EXPECT_TRUE(CheckDXError(D3DERR_INVALIDCALL, "", &app));
    EXPECT_EQ(GetLastDXErrorText(), ": D3DERR_INVALIDCALL");
    EXPECT_EQ(GetLastDXErrorCode(), D3DERR_INVALIDCALL);
    EXPECT_EQ(app.registry["Test3D\\RuntimeError"], ": D3DERR_INVALIDCALL");
    EXPECT_TRUE(CheckDXError(D3DERR_NOTAVAILABLE, "Lock Texture", &app));
    EXPECT_EQ(GetLastDXErrorText(), "Lock Texture: D3DERR_NOTAVAILABLE");
}

TEST_F(D3DFixture, MinimisedWindowDrawsNothing) {
    Open(64, 48);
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
    platform::headless::set_d3d9_caps_hook([](D3DCAPS9& caps) {
        caps.TextureCaps |= D3DPTEXTURECAPS_POW2;
        caps.MaxTextureWidth = 4096;
        caps.MaxTextureHeight = 8192;
        caps.MaxTextureAspectRatio = 0;
    });
    platform::headless::set_d3d9_texture_row_padding(12);
    Open(64, 48);
    const TextureLimits& limits = GetTextureLimits();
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
    EXPECT_EQ(frame[39], 0x00FF00u);
    EXPECT_EQ(frame[40], 0u);
    EXPECT_EQ(frame[39 * 64 + 39], 0x00FF00u);
    EXPECT_EQ(frame[40 * 64], 0u);
}

}  // namespace
