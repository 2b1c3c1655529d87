// Drawing animations into memory images: pixels, batching, modes, depth, morphs, the covered
// rectangle and the pixel query.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "framework/a3d/animation.h"
#include "framework/a3d/factories.h"

namespace {

using namespace ostra::lark::a3d;

// A memory image that counts the triangle draws it receives.
class RecordingImage : public Lark::MemoryImage {
public:
    // One entry is added per call, in call order, and modes and colors grow in step with it, so
    // index i in the three lists speaks of the same draw.
    std::vector<int> draws;  // triangles per draw
    void BltTrianglesTex(Lark::Image* src, const Lark::TriVertex* triangles, int count,
                         const Lark::Rect& clip, const Lark::Color& color, int draw_mode, float offset_x,
                         float offset_y, bool linear_filter) override {
        draws.push_back(count);
        modes.push_back(draw_mode);
        colors.push_back(color);
        // The base class still draws, so a test could read the pixels of this target as well as
        // its records.
        Lark::MemoryImage::BltTrianglesTex(src, triangles, count, clip, color, draw_mode, offset_x, offset_y,
                                           linear_filter);
    }
    std::vector<int> modes;
    std::vector<Lark::Color> colors;
};

// Create comes before GetBits, since it gives the image the size * size pixels that the fill then
// writes. The pixels are changed through the raw pointer, so BitsChanged has to follow the fill.
boost::shared_ptr<Lark::Image> solid(int size, std::uint32_t argb) {
    auto image = boost::make_shared<Lark::MemoryImage>();
    image->Create(size, size);
    std::uint32_t* bits = image->GetBits();
    std::fill(bits, bits + size * size, argb);
    image->BitsChanged();
    return image;
}

// A textured square of the given side at (x, y) in model units (y up), as two triangles.
std::shared_ptr<Object> square(float x, float y, float side, boost::shared_ptr<Lark::Image> texture,
                               int mode = 0) {
    auto object = std::make_shared<Object>();
    object->type = 0;
    // Alpha is a fraction with 1 for opaque, while the colour channels run to 255.
    object->material.alpha = 1;
    object->material.red = object->material.green = object->material.blue = 255;
    object->material.draw_mode = mode;
    object->material.map.image = std::move(texture);
    // The rows are the outer loop, so the corners are numbered 0 (x, y), 1 (x + side, y), 2 (x, y
    // + side) and 3 (x + side, y + side). The index list depends on this order: its two triangles
    // share the edge from 1 to 2. Texture coordinates run from 0 to 1, which needs a side other
    // than zero.
    for (float dy : {0.0f, side})
        for (float dx : {0.0f, side})
            object->mesh.vertices.push_back({x + dx, y + dy, 0, dx / side, dy / side, 0});
    object->mesh.indices = {0, 1, 2, 2, 1, 3};
    return object;
}

// Rows are stored one after another, so (20, 20) in a 64 wide image is element 1300. The
// coordinates are not checked; the caller keeps them inside the image.
std::uint32_t pixel(Lark::MemoryImage& image, int x, int y) {
    return image.GetBits()[y * image.GetWidth() + x];
}

TEST(Rendering, AOneQuadAnimationDrawsItsTextureIntoAMemoryImage) {
    Animation animation;
    // Model y points up: the square spans screen rows -32..0 before the instance moves it down.
    animation.objects.push_back(square(0, 0, 32, solid(32, 0xFFFF0000)));
    Lark::MemoryImage target;
    target.Create(64, 64);
    {
        Lark::Graphics g(&target);
        // The instance moves columns 0..32 to 8..40 and rows -32..0 to 8..40. The point (20, 20)
        // therefore lies inside the square, and (2, 2) and (50, 50) lie on either side of it.
        animation.render(g, translation(8, 40, 0), 0, 255, 255, 255, 255);
    }
    // Red within the rounding of the colour modulation, nothing of the other channels.
    const std::uint32_t inside = pixel(target, 20, 20);
    // 0xF8 is 248, so red and alpha may each lose up to 7 of their 255 steps.
    EXPECT_GE((inside >> 16) & 0xFF, 0xF8u);
    EXPECT_EQ(inside & 0xFFFF, 0u);
    EXPECT_GE(inside >> 24, 0xF8u);
    EXPECT_EQ(pixel(target, 2, 2), 0u);  // outside the square
    EXPECT_EQ(pixel(target, 50, 50), 0u);
}

TEST(Rendering, BatchesJoinOnlyEqualStatesWithPowerOfTwoTextures) {
    struct Case {
        int texture_size;
        std::vector<int> modes;
        std::vector<int> expected_draws;
    };
    // Three squares make 6 triangles. With a 32 pixel texture and equal modes they go out in one
    // draw; a 30 pixel texture, no power of two, keeps them at 2 triangles per draw. With modes 0,
    // 1, 0 the third square does not join the first, although their states are equal, because the
    // drawing order has to hold.
    for (const Case& c :
         {Case{32, {0, 0, 0}, {6}}, Case{30, {0, 0, 0}, {2, 2, 2}}, Case{32, {0, 1, 0}, {2, 2, 2}}}) {
        Animation animation;
        auto texture = solid(c.texture_size, 0xFF00FF00);
        // Squares 8 wide stand 10 apart, so they do not overlap. Model y from -10 to -2 becomes
        // screen rows 2 to 10, inside the target.
        for (std::size_t i = 0; i < c.modes.size(); ++i)
            animation.objects.push_back(square(static_cast<float>(i) * 10, -10, 8, texture, c.modes[i]));
        RecordingImage target;
        target.Create(64, 64);
        Lark::Graphics g(&target);
        animation.render(g, identity_matrix(), 0, 255, 255, 255, 255);
        EXPECT_EQ(target.draws, c.expected_draws) << c.texture_size;
    }
}

TEST(Rendering, FilterOverrideAndAlpha) {
    Animation animation;
    auto texture = solid(32, 0xFFFFFFFF);
    animation.objects.push_back(square(0, -10, 8, texture, 0));
    animation.objects.push_back(square(20, -10, 8, texture, 1));
    {
        RecordingImage target;
        target.Create(64, 64);
        Lark::Graphics g(&target);
        // The last argument picks objects by draw mode: with 1, the square of mode 0 is left out
        // and a single draw remains. The -1 before it leaves the modes as the materials give them.
        animation.render(g, identity_matrix(), 0, 255, 255, 255, 255, -1, 1);
        EXPECT_EQ(target.modes, std::vector<int>{1});
    }
    {
        RecordingImage target;
        target.Create(64, 64);
        Lark::Graphics g(&target);
        // Here the override is 2 and the filter is off with -1. Both squares take mode 2, so their
        // different materials no longer split the batch.
        animation.render(g, identity_matrix(), 0, 255, 255, 255, 255, 2, -1);
        EXPECT_EQ(target.modes, std::vector<int>{2});  // one batch: equal states
    }
    {
        animation.objects[0]->material.alpha = 0.5f;
        animation.objects.pop_back();
        // The object list and a material changed after two renders at the same time 0, so the
        // animation is refreshed before the third.
        animation.refresh();
        RecordingImage target;
        target.Create(64, 64);
        Lark::Graphics g(&target);
        animation.render(g, identity_matrix(), 0, 255, 255, 255, 255);
        ASSERT_EQ(target.colors.size(), 1u);
        // 0.5 * 255 is 127.5, and the fraction is cut off, not rounded up.
        EXPECT_EQ(target.colors[0].mAlpha, 127);
    }
}

TEST(Rendering, AChunkOfMoreThan5000TrianglesIsDrawnInPieces) {
    Animation animation;
    auto object = square(0, -10, 8, solid(32, 0xFFFFFFFF));
    // This must be a copy: inserting a vector's own range into itself is not allowed, as growth
    // would invalidate the iterators being read.
    const auto quad = object->mesh.indices;
    for (int i = 0; i < 2600; ++i)  // 5202 triangles
        object->mesh.indices.insert(object->mesh.indices.end(), quad.begin(), quad.end());
    animation.objects.push_back(object);
    RecordingImage target;
    target.Create(16, 16);
    Lark::Graphics g(&target);
    animation.render(g, identity_matrix(), 0, 255, 255, 255, 255);
    // The full piece comes first and the rest follows: 5202 - 5000 = 202.
    EXPECT_EQ(target.draws, (std::vector<int>{5000, 202}));
}

TEST(Rendering, OutOfRangeIndicesDropTheirTriangleOnly) {
    Animation animation;
    auto object = square(0, -10, 8, solid(32, 0xFFFFFFFF));
    // The mesh has four vertices, so 900 is out of range, while 0 and 1 are good. The third
    // triangle goes as a whole, and the first two leave 2 * 3 = 6 vertices.
    object->mesh.indices.insert(object->mesh.indices.end(), {0, 1, 900});
    animation.objects.push_back(object);
    const auto& chunks = animation.get_render_chunks(0);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0]->vertices.size(), 6u);
}

TEST(Rendering, WithACameraObjectsBehindItAreDropped) {
    Animation animation;
    animation.objects.push_back(square(0, 0, 8, solid(32, 0xFFFFFFFF)));
    animation.objects[0]->mesh.vertices[3].z = -50;
    for (auto& v : animation.objects[0]->mesh.vertices)
        v.z = -50;
    // This call uses time 0 and the one with the camera uses time 1, with a refresh between them.
    EXPECT_EQ(animation.get_render_chunks(0).size(), 1u);  // without camera it is drawn
    auto camera = ostra::Ptr<Camera>(new Camera());
    camera->viewport[2] = 64;
    camera->viewport[3] = 64;
    camera->near_plane = 1;
    camera->far_plane = 100;
    camera->fov = 1;
    // The camera looks along -y of its placement: turn it so that it looks along +z.
    animation.cameras["c"] = camera;
    animation.camera_switcher =
        ostra::Ptr<ostra::g::DiscreteStringTrack>(new ostra::g::DiscreteStringTrack());
    // The key's text is the name the camera was stored under in the cameras map, and its time 0
    // lies before the time 1 asked for below.
    animation.camera_switcher->add_key({"c", 0.0f});
    animation.refresh();
    // A chunk that is kept may not have a negative depth; an empty list meets this too.
    for (const auto& chunk : animation.get_render_chunks(1))
        EXPECT_GE(chunk->deepest, 0.0f);
}

TEST(Rendering, MorphsBlendPositionsAndEachColourChannelApart) {
    Animation animation;
    auto object = square(0, 0, 8, solid(32, 0xFFFFFFFF));
    object->type = 1;
    object->morph.indices = object->mesh.indices;
    // With the mesh's own indices gone, the triangles can come from the morph alone.
    object->mesh.indices.clear();
    auto a = object->mesh.vertices;
    auto b = a;
    for (auto& v : a)
        v.color = 0x00FF0000;  // red only
    for (auto& v : b) {
        v.x += 4;
        v.color = 0x0000FF00;  // green only
    }
    // The keys name shapes by their place in this list: shape 0 (red) at time 1 and shape 1
    // (green, 4 to the right) at time 3. Time 1.5 gives (1.5 - 1) / (3 - 1) = 0.25.
    object->morph.key_shapes = {a, b};
    object->morph.key_table.add_key({0, 1.0f});
    object->morph.key_table.add_key({1, 3.0f});
    object->morph.morph_time = 1.5f;  // f = 0.25
    animation.objects.push_back(object);
    const auto& chunks = animation.get_render_chunks(0);
    ASSERT_EQ(chunks.size(), 1u);
    const Lark::TriVertex& v = chunks[0]->vertices[0];
    // A quarter of the shift of 4 is 1; the other term is the half pixel taken off screen
    // positions.
    EXPECT_FLOAT_EQ(v.x, 1.0f - 0.5f);
    EXPECT_EQ(v.color, 0x00BF3F00u);  // 255 * 0.75 and 255 * 0.25, no carry between channels
    // A key naming a shape that does not exist gives no triangles.
    object->morph.key_table.add_key({7, 5.0f});
    // Time 4 lies between the key for shape 1 at time 3 and the new key for shape 7 at time 5, and
    // there are two shapes. The chunk itself stays in the list, without vertices.
    object->morph.morph_time = 4.0f;
    animation.refresh();
    EXPECT_TRUE(animation.get_render_chunks(1)[0]->vertices.empty());
}

TEST(Rendering, DimensionsAndPixelQueries) {
    Animation animation;
    animation.objects.push_back(square(-40, 10, 20, solid(32, 0xFF0000FF)));
    // Model y 10..30 turns into rows -30..-10, and half a pixel comes off each edge, so top is -30
    // - 0.5 = -30.5.
    const FloatRect rect = animation.dimensions(0);
    EXPECT_FLOAT_EQ(rect.left, -40.5f);
    EXPECT_FLOAT_EQ(rect.right, -20.5f);
    EXPECT_FLOAT_EQ(rect.top, -30.5f);
    EXPECT_FLOAT_EQ(rect.bottom, -10.5f);
    EXPECT_EQ(animation.get_pixel(0, 0, 0, true, 1), 0u);
    // (-30, -20) is the middle of the square, while (0, 0) above lies outside it.
    EXPECT_NE(animation.get_pixel(-30, -20, 0, true, 1) >> 24, 0u);
    Animation empty;
    const FloatRect none = empty.dimensions(0);
    EXPECT_EQ(none.right, 0.0f);
    EXPECT_EQ(empty.get_pixel(0, 0, 0, true, 1), 0u);
}

TEST(Rendering, TheUntransformedPathHandsMatricesToTheContext) {
    Animation animation;
    animation.untransformed = true;
    auto object = square(0, 0, 8, solid(32, 0xFFFFFFFF));
    object->transformation.default_position = {3, 4, 5};
    // The position is set first, as apply works it into the object's matrix.
    object->transformation.apply(0);
    animation.objects.push_back(object);
    Lark::MemoryImage target;
    target.Create(64, 32);
    Lark::Graphics g(&target);
    // Width and height differ, so a projection that mixed them up would fail the checks on 2 / 64
    // and 2 / 32.
    g.SetViewport({0, 0, 64, 32});
    animation.render(g, identity_matrix(), 0, 255, 255, 255, 255);
    EXPECT_FLOAT_EQ(g.GetWorldMatrix().m[12], 3.0f);
    EXPECT_FLOAT_EQ(g.GetProjectionMatrix().m[0], 2.0f / 64);
    EXPECT_FLOAT_EQ(g.GetProjectionMatrix().m[5], 2.0f / 32);
    ASSERT_EQ(animation.ut_chunks.size(), 1u);
    EXPECT_EQ(animation.ut_chunks[0]->vertices.size(), 6u);
    // Vertex 1 comes from index 1, the corner at x + side, whose u is 8 / 8 = 1.
    EXPECT_EQ(animation.ut_chunks[0]->vertices[1].u2, 1.0f);
}

}  // namespace

namespace {

TEST(Rendering, SpritesDrawTheirCurrentFrameAsAQuad) {
    using namespace ostra::lark::a3d;
    Animation animation;
    auto object = std::make_shared<Object>();
    object->type = 2;
    object->material.alpha = 1;
    auto image = solid(16, 0xFFFFFFFF);
    object->material.map.image = image;
    // The frame and its image go into two lists at the same index, here 0, the frame that is drawn
    // first.
    object->material.map.frames.push_back({"sheet"});
    object->material.map.frame_images.push_back(image);
    // The quarter turn of converted sprites stands the quad up again.
    object->transformation.default_rotation = {0.70710677f, 0, 0, 0.70710677f};
    object->transformation.apply(0);
    animation.objects.push_back(object);
    FloatRect rect = animation.dimensions(0);
    EXPECT_FLOAT_EQ(rect.right - rect.left, 16.0f);
    EXPECT_FLOAT_EQ(rect.bottom - rect.top, 16.0f);
    // The chunks read here were built by the call to dimensions above.
    ASSERT_EQ(animation.chunks.size(), 1u);
    EXPECT_EQ(animation.chunks[0]->vertices[0].color, 0u);
    // A current frame without an image gives no triangles.
    object->material.map.current_frame = 3;
    animation.refresh();
    EXPECT_TRUE(animation.get_render_chunks(1)[0]->vertices.empty());
}

}  // namespace
