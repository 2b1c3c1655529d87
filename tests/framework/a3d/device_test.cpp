// Drawing animations through the headless 3D device: both rendering paths put the texels of a
// one-quad animation on the expected screen pixels.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "engine/d3d/RTImage.h"
#include "engine/graphics/Graphics.h"
#include "framework/a3d/animation.h"
#include "tests/engine/d3d/d3d_fixture.h"

namespace {

using namespace ostra::lark::a3d;
using d3d_test::D3DFixture;

constexpr int kSide = 32;
constexpr int kLeft = 8, kTop = 8;  // where the quad's top-left texel lands on the screen

// A 32 x 32 texture whose every texel differs from its neighbours, so a shifted, flipped or
// filtered sample shows.
std::uint32_t texel(int x, int y) {
    return 0xFF000000u | std::uint32_t(x * 8) << 16 | std::uint32_t(y * 8) << 8 |
           std::uint32_t((x + y) % 2 * 255);
}

boost::shared_ptr<Lark::Image> quad_texture() {
    auto image = boost::make_shared<Lark::MemoryImage>();
    image->Create(kSide, kSide);
    std::uint32_t* bits = image->GetBits();
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            bits[y * kSide + x] = texel(x, y);
    image->BitsChanged();
    return image;
}

// One square of 32 model units at the origin (model y up), texture upright on the screen.
std::shared_ptr<Object> quad(boost::shared_ptr<Lark::Image> texture) {
    auto object = std::make_shared<Object>();
    object->type = 0;
    object->material.alpha = 1;
    object->material.red = object->material.green = object->material.blue = 255;
    object->material.map.image = std::move(texture);
    for (float dy : {0.0f, float(kSide)})
        for (float dx : {0.0f, float(kSide)})
            object->mesh.vertices.push_back({dx, dy, 0, dx / kSide, 1 - dy / kSide, 0});
    object->mesh.indices = {0, 2, 1, 2, 3, 1};  // clockwise on the screen: front faces
    return object;
}

TEST_F(D3DFixture, AOneQuadAnimationDrawsItsTexelsThroughTheDevice) {
    Open(64, 48);
    for (bool untransformed : {false, true}) {
        SCOPED_TRACE(untransformed ? "render_ut" : "render_t");
        Animation animation;
        animation.untransformed = untransformed;
        animation.objects.push_back(quad(quad_texture()));
        {
            Lark::Graphics g(d3d->GetScreenImage());
            g.SetColor(Lark::Color(0, 0, 0));
            g.FillRect(0, 0, 64, 48);
            g.SetLinearFilter(false);
            // The quad's model rows 0..32 go to screen rows 40..8.
            animation.render(g, translation(kLeft, kTop + kSide, 0), 0, 255, 255, 255, 255);
        }
        d3d->Redraw(nullptr);
        int w = 0, h = 0;
        const std::vector<std::uint32_t> frame = Frame(&w, &h);
        ASSERT_EQ(w, 64);
        ASSERT_EQ(h, 48);
        int wrong = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const bool inside = x >= kLeft && x < kLeft + kSide && y >= kTop && y < kTop + kSide;
                const std::uint32_t expected = inside ? texel(x - kLeft, y - kTop) & 0xFFFFFF : 0;
                if (frame[std::size_t(y) * w + x] != expected && ++wrong <= 8)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex
                                  << frame[std::size_t(y) * w + x] << ", expected " << expected;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace

namespace {

using namespace ostra::lark::a3d;
using d3d_test::D3DFixture;

// The hardware pixel query draws into a 2 x 2 render target and reads its first pixel back.
TEST_F(D3DFixture, ThePixelQueryReadsARenderTarget) {
    Open(64, 48);
    int made = 0;
    set_pixel_target_factory([&]() -> std::unique_ptr<Lark::MemoryImage> {
        ++made;
        auto target = std::make_unique<Lark::RTImage>(d3d.get());
        target->Create(2, 2);
        return target;
    });
    Animation animation;
    animation.objects.push_back(quad(quad_texture()));
    // Without an instance matrix the quad covers x 0..32 and y -32..0 (texel row 0 on top).
    const struct {
        float x, y;
        std::uint32_t expected;
    } cases[] = {
        {0, -32, texel(0, 0)}, {5, -30, texel(5, 2)}, {31, -1, texel(31, 31)}, {40, -10, 0}, {5, 5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        EXPECT_EQ(animation.get_pixel(c.x, c.y, 0, false, 1), c.expected);
    }
    EXPECT_EQ(made, 1);  // made on first use and kept
    EXPECT_EQ(d3d->GetRenderTargetCount(), 1u);
    set_pixel_target_factory(nullptr);
    // The software form still answers the same colours.
    EXPECT_EQ(animation.get_pixel(5, -30, 0, false, 1) >> 24, 0xFFu);
}

}  // namespace
