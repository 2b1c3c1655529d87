// Drawing animations through the headless 3D device: both rendering paths put the texels of a
// one-quad animation on the expected screen pixels.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "engine/graphics/Graphics.h"
#include "ostra/lark/a3d/animation.h"
#include "tests/engine/graphics/d3d/d3d_fixture.h"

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
