// Device states the 3D interface sets from the Graphics and the draw mode, views as triangle
// sources, and setting the device up again on a new window.
#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include "engine/d3d/D3DImage.h"
#include "engine/d3d/D3dScreenImage.h"
#include "engine/graphics/Graphics.h"
#include "tests/engine/d3d/d3d_fixture.h"

namespace {

using namespace Lark;
using d3d_test::D3DFixture;

// A fresh Graphics is passed to PreDraw three times with no flush between, so all three calls fall
// in the same frame. Only the first turns the alpha test on, while the third shows that changes
// made to the Graphics reach the device at the next PreDraw.
TEST_F(D3DFixture, FirstDrawOfAFrameTestsAlphaLaterDrawsFollowTheGraphics) {
    Open(64, 48);
    ostra::g::d3d::Device& d = d3d->GetDevice();
    Graphics g(d3d->GetScreenImage());
    ASSERT_TRUE(d3d->PreDraw(&g));
    // Reference 0 with the comparison "greater" rejects texels whose alpha is exactly 0 and lets
    // alpha 1 and above through.
    EXPECT_EQ(d.render_state(D3DRS_ALPHATESTENABLE), 1u);
    EXPECT_EQ(d.render_state(D3DRS_ALPHAREF), 0u);
    EXPECT_EQ(d.render_state(D3DRS_ALPHAFUNC), DWORD(D3DCMP_GREATER));
    EXPECT_EQ(d.render_state(D3DRS_ALPHABLENDENABLE), 1u);
    ASSERT_TRUE(d3d->PreDraw(&g));
    EXPECT_EQ(d.render_state(D3DRS_ALPHATESTENABLE), 0u);
    EXPECT_EQ(d.render_state(D3DRS_SCISSORTESTENABLE), 1u);
    EXPECT_EQ(d.render_state(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
    // A new Graphics has culling off, hence D3DCULL_NONE above. Clearing that flag gives
    // counter-clockwise culling.
    g.SetNoCull(false);
    g.SetFogEnabled(true);
    g.SetFogColor(Color(1, 2, 3, 4));
    ASSERT_TRUE(d3d->PreDraw(&g));
    EXPECT_EQ(d.render_state(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
    EXPECT_EQ(d.render_state(D3DRS_FOGENABLE), 1u);
    // Color takes red, green, blue, alpha, while the device state holds alpha in the top byte, so
    // (1, 2, 3, 4) becomes 0x04010203.
    EXPECT_EQ(d.render_state(D3DRS_FOGCOLOR), 0x04010203u);
}

TEST_F(D3DFixture, BlendModesAndTextureAddressing) {
    Open(64, 48);
    ostra::g::d3d::Device& d = d3d->GetDevice();
    MemoryImage* odd = MakeImage(100, 100, std::vector<std::uint32_t>(100 * 100, 0xFFFFFFFF));
    MemoryImage* pow2 = MakeImage(128, 128, std::vector<std::uint32_t>(128 * 128, 0xFFFFFFFF));
    Graphics g(d3d->GetScreenImage());
    // Wrapping is asked for in both directions for all the cases, yet the 100 x 100 image must
    // still come out clamped. Only the 128 x 128 one, whose sides are powers of two, gets
    // D3DTADDRESS_WRAP.
    g.SetWrapU0(true);
    g.SetWrapV0(true);
    ASSERT_TRUE(d3d->PreDraw(&g));
    // Mode 0 mixes by source alpha, mode 1 adds the weighted source to what is there, and mode 2
    // multiplies the destination by the source colour. Mode 2 appears with both images because
    // addressing depends on the image, not on the mode.
    const struct {
        int mode;
        MemoryImage* image;
        DWORD src, dest, address;
    } cases[] = {
        {0, odd, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTADDRESS_CLAMP},
        {1, pow2, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DTADDRESS_WRAP},
        {2, odd, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DTADDRESS_CLAMP},
        {2, pow2, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DTADDRESS_WRAP},
    };
    for (const auto& c : cases) {
        d3d->SetBlendMode(c.mode, Color(), c.image, &g);
        EXPECT_EQ(d.render_state(D3DRS_SRCBLEND), c.src) << c.mode;
        EXPECT_EQ(d.render_state(D3DRS_DESTBLEND), c.dest) << c.mode;
        EXPECT_EQ(d.sampler_state(0, D3DSAMP_ADDRESSU), c.address) << c.mode;
        EXPECT_EQ(d.sampler_state(0, D3DSAMP_ADDRESSV), c.address) << c.mode;
        EXPECT_EQ(d.sampler_state(1, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_CLAMP)) << c.mode;
    }
    d3d->SetBlendMode(0, Color(), nullptr, &g);
    d3d->SetLinearFilter(true);
    EXPECT_EQ(d.sampler_state(0, D3DSAMP_MAGFILTER), DWORD(D3DTEXF_LINEAR));
    d3d->SetLinearFilter(false);
    EXPECT_EQ(d.sampler_state(0, D3DSAMP_MINFILTER), DWORD(D3DTEXF_POINT));
}

TEST(ViewMapping, AtlasViewOnItsParent) {
    auto atlas = boost::shared_ptr<Image>(new MemoryImage(static_cast<MemoryImageOwner*>(nullptr)));
    atlas->Create(256, 256);
    MemoryImage view(static_cast<MemoryImageOwner*>(nullptr));
    view.SetParent(atlas, Rect(64, 0, 32, 32));
    Image* image = &view;
    // ViewMapping takes the pointer by reference and redirects it to the parent that holds the
    // texels. The view at (64, 0), 32 x 32, in a 256 x 256 atlas gives offset 64 / 256 = 0.25 and
    // scale 32 / 256 = 0.125.
    const TexMapping m = detail::ViewMapping(image);
    EXPECT_EQ(image, atlas.get());
    EXPECT_FLOAT_EQ(m.uOffset, 0.25f);
    EXPECT_FLOAT_EQ(m.vOffset, 0.0f);
    EXPECT_FLOAT_EQ(m.uScale, 0.125f);
    EXPECT_FLOAT_EQ(m.vScale, 0.125f);
    Image* plain = atlas.get();
    // An image without a parent keeps its pointer and maps onto itself at scale 1.
    const TexMapping none = detail::ViewMapping(plain);
    EXPECT_EQ(plain, atlas.get());
    EXPECT_FLOAT_EQ(none.uScale, 1.0f);
}

TEST_F(D3DFixture, SetUpAgainAfterReleasingTheDevice) {
    Open(64, 48);
    MemoryImage* image = MakeImage(4, 4, std::vector<std::uint32_t>(16, 0xFF00FF00));
    {
        Graphics g(d3d->GetScreenImage());
        g.DrawImage(image, 0, 0);
    }
    d3d->Flush();
    d3d->ReleaseDevice();
    // Releasing the device also drops the texture data of images, so nothing points at textures of
    // the old device. The image object and its memory pixels stay usable, and the draw after
    // InitFromWindow builds the texture again.
    EXPECT_EQ(image->mTextureData, nullptr);
    EXPECT_EQ(d3d->GetTexturedImageCount(), 0u);
    ASSERT_TRUE(d3d->InitFromWindow(window, true));
    {
        Graphics g(d3d->GetScreenImage());
        g.DrawImage(image, 0, 0);
    }
    d3d->Flush();
    EXPECT_EQ(Frame()[0], 0x00FF00u);
}

}  // namespace
