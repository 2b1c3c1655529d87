// Frames drawn in part: a queue that ends its frames with flush_frame (drawing again only where
// the commands differ from the frame before) leaves the same pixels as one that draws every frame
// whole, and the rectangle it answers holds every pixel that changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d9/raster/raster.h"
#include "tests/support/pixel_difference.h"

namespace {

using namespace platform::raster;

constexpr int kFramesWidth = 600;  // rows of more than one chunk
constexpr int kFramesHeight = 48;

// A picture of 8 x 8 texels, half of them half transparent.
std::shared_ptr<const TexelImage> frames_picture(std::uint32_t seed) {
    auto image = std::make_shared<TexelImage>();
    image->width = image->height = 8;
    image->owned = std::make_unique<std::uint32_t[]>(64);
    for (std::uint32_t i = 0; i < 64; ++i) {
        const std::uint32_t alpha = (i % 2) ? 0x80u : 0xFFu;
        image->owned[i] = alpha << 24 | ((seed * 77 + i * 13) & 0xFFFFFF);
    }
    image->texels = image->owned.get();
    return image;
}

// One textured quad: the background covers the whole target.
struct FramesQuad {
    float x0, y0, x1, y1;
    std::uint32_t colour;  // ARGB
    std::shared_ptr<const TexelImage> picture;
    bool blend = true;
    bool operator==(const FramesQuad&) const = default;
};

using FramesFrame = std::vector<FramesQuad>;

// How every quad of a frame is drawn: each takes another way through the span routines (a span
// drawn in part starts its work at the first pixel written).
enum class FramesLook {
    linear,           // filtered, one diffuse colour: the plain spans
    tiled,            // one texel per pixel, repeated: rows of texels read in place or copied
    tiled_clamped,    // the same from outside the picture, its edges stretched
    perspective,      // coordinates divided by w, pixel by pixel
    shaded_additive,  // colours blended across the quad, added onto the target
};

void frames_draw(Queue& queue, const FramesFrame& frame, FramesLook look = FramesLook::linear) {
    for (const FramesQuad& q : frame) {
        State st;
        st.sampler[0].image = q.picture;
        const bool tiled = look == FramesLook::tiled || look == FramesLook::tiled_clamped;
        st.sampler[0].filter = tiled ? Filter::point : Filter::linear;
        if (look == FramesLook::tiled_clamped)
            st.sampler[0].address_u = st.sampler[0].address_v = Address::clamp;
        st.stage[0] =
            Stage{Op::modulate, Arg::texture, Arg::diffuse, Op::modulate, Arg::texture, Arg::diffuse};
        st.blend = q.blend;
        st.src = Factor::src_alpha;
        st.dst = look == FramesLook::shaded_additive ? Factor::one : Factor::inv_src_alpha;
        st.clip = Rect{0, 0, kFramesWidth, kFramesHeight};
        const auto state = compile(st);
        Vertex v[4];
        const float xs[4] = {q.x0, q.x1, q.x1, q.x0}, ys[4] = {q.y0, q.y0, q.y1, q.y1};
        // Tiled: the picture's 8 texels to every 8 pixels, clamped from a texel before it on.
        const float first = look == FramesLook::tiled_clamped ? -0.125f : 0.0f;
        const float across = tiled ? (q.x1 - q.x0) / 8 : 1.0f, down = tiled ? (q.y1 - q.y0) / 8 : 1.0f;
        for (int i = 0; i < 4; ++i) {
            v[i].x = xs[i];
            v[i].y = ys[i];
            for (int c = 0; c < 4; ++c) {
                const float channel = static_cast<float>((q.colour >> (8 * c)) & 0xFF);
                v[i].color[c] =
                    look == FramesLook::shaded_additive && c < 3 ? channel * (i + 1) / 4 : channel;
            }
            v[i].uv[0][0] = first + (i == 1 || i == 2 ? across : 0.0f);
            v[i].uv[0][1] = first + (i >= 2 ? down : 0.0f);
            if (look == FramesLook::perspective)
                v[i].rhw = i == 1 || i == 2 ? 0.5f : 1.0f;
        }
        queue.triangle(v[0], v[1], v[2], state);
        queue.triangle(v[0], v[2], v[3], state);
    }
}

FramesQuad frames_background(const std::shared_ptr<const TexelImage>& picture) {
    return {-0.5f, -0.5f, kFramesWidth - 0.5f, kFramesHeight - 0.5f, 0xFFFFFFFF, picture, false};
}

TEST(RasterFrames, AFrameDrawnInPartEqualsTheFrameDrawnWhole) {
    const auto wall = frames_picture(1), sprite = frames_picture(2), other = frames_picture(3);
    const FramesQuad bg = frames_background(wall);
    auto at = [&](float x, float y, std::uint32_t colour = 0xFFFFFFFF) {
        return FramesQuad{x, y, x + 9.3f, y + 7.6f, colour, sprite};
    };
    struct Case {
        const char* name;
        std::vector<FramesFrame> frames;
        bool background;  // false: nothing can be drawn in part
    } cases[] = {
        {"a sprite moves and stops",
         {{bg, at(5, 5)}, {bg, at(9.5f, 6)}, {bg, at(9.5f, 6)}, {bg, at(40, 30)}, {bg, at(530.5f, 30)}},
         true},
        {"sprites come and go",
         {{bg, at(5, 5)}, {bg, at(5, 5), at(20, 8), at(30, 30)}, {bg}, {bg, at(50, 2)}},
         true},
        {"a colour changes in place",
         {{bg, at(5, 5)}, {bg, at(5, 5, 0x80FF8040)}, {bg, at(5, 5, 0x80FF8041)}},
         true},
        {"a picture is swapped",
         {{bg, at(12, 12)}, {bg, FramesQuad{12, 12, 21.3f, 19.6f, 0xFFFFFFFF, other}}},
         true},
        {"the background moves", {{bg, at(5, 5)}, {frames_background(other), at(5, 5)}}, true},
        {"no background", {{at(5, 5)}, {at(6, 5)}, {at(6, 5)}}, false},
    };
    const FramesLook looks[] = {FramesLook::linear, FramesLook::tiled, FramesLook::tiled_clamped,
                                FramesLook::perspective, FramesLook::shaded_additive};
    for (const FramesLook look : looks)
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(static_cast<int>(look));
            std::vector<std::uint32_t> part(kFramesWidth * kFramesHeight), whole(part.size());
            for (std::size_t i = 0; i < part.size(); ++i)
                part[i] = whole[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u);
            Queue in_part, in_whole;
            in_part.set_target({part.data(), kFramesWidth, kFramesHeight, kFramesWidth});
            in_whole.set_target({whole.data(), kFramesWidth, kFramesHeight, kFramesWidth});
            for (std::size_t f = 0; f < c.frames.size(); ++f) {
                const std::vector<std::uint32_t> shown = part;
                frames_draw(in_part, c.frames[f], look);
                frames_draw(in_whole, c.frames[f], look);
                const Rect changed = in_part.flush_frame();
                in_whole.flush();
                ASSERT_EQ(test_support::first_difference(part, whole, kFramesWidth), "")
                    << "frame " << f << ": drawn in part, against drawn whole";
                if (f == 0 || !c.background) {
                    EXPECT_EQ(changed, (Rect{0, 0, kFramesWidth, kFramesHeight})) << "frame " << f;
                    continue;
                }
                for (int y = 0; y < kFramesHeight; ++y)
                    for (int x = 0; x < kFramesWidth; ++x) {
                        const bool inside =
                            x >= changed.left && x < changed.right && y >= changed.top && y < changed.bottom;
                        if (!inside)
                            ASSERT_EQ(part[y * kFramesWidth + x], shown[y * kFramesWidth + x])
                                << "frame " << f << " pixel " << x << "," << y
                                << " changed outside the answer";
                    }
                if (c.frames[f] == c.frames[f - 1])
                    EXPECT_TRUE(changed.empty()) << "frame " << f << ": the same frame again changes nothing";
                else
                    EXPECT_FALSE(changed.empty()) << "frame " << f;
            }
        }
}

// Whatever ran or read the target between two frames, or a texture drawn in place (a render
// target), makes the next frame draw whole or there again, never keep stale pixels.
TEST(RasterFrames, PixelsTouchedBetweenFramesAreDrawnAgain) {
    const auto wall = frames_picture(4), sprite = frames_picture(5);
    std::vector<std::uint32_t> pixels(kFramesWidth * kFramesHeight, 0xFF000000u);
    Queue queue;
    queue.set_target({pixels.data(), kFramesWidth, kFramesHeight, kFramesWidth});
    const FramesFrame frame = {frames_background(wall), FramesQuad{5, 5, 14, 12, 0xFFFFFFFF, sprite}};
    frames_draw(queue, frame);
    queue.flush_frame();
    frames_draw(queue, frame);
    EXPECT_TRUE(queue.flush_frame().empty());

    // Someone writes the pixels and flushes (as a lock does): the same frame is drawn whole.
    pixels[10] = 0xFF123456u;
    queue.flush();
    frames_draw(queue, frame);
    EXPECT_EQ(queue.flush_frame(), (Rect{0, 0, kFramesWidth, kFramesHeight}));
    EXPECT_NE(pixels[10], 0xFF123456u);
    queue.forget_frame();
    frames_draw(queue, frame);
    EXPECT_EQ(queue.flush_frame(), (Rect{0, 0, kFramesWidth, kFramesHeight})) << "forgotten";

    // A picture read in place changes under the same pointer: its quad is drawn again.
    std::vector<std::uint32_t> live(64, 0xFF00FF00u);
    auto in_place = std::make_shared<TexelImage>();
    in_place->width = in_place->height = 8;
    in_place->texels = live.data();
    in_place->changes_in_place = true;
    const FramesFrame with_live = {frames_background(wall),
                                   FramesQuad{20, 20, 30, 30, 0xFFFFFFFF, in_place, false}};
    frames_draw(queue, with_live);
    queue.flush_frame();
    std::fill(live.begin(), live.end(), 0xFFFF0000u);
    frames_draw(queue, with_live);
    const Rect changed = queue.flush_frame();
    EXPECT_FALSE(changed.empty());
    EXPECT_EQ(pixels[25 * kFramesWidth + 25], 0xFFFF0000u);
}

}  // namespace
