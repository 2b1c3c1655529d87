// Hostile input: NaN, infinite and huge coordinates, slivers whose slopes overflow, wild
// attribute values and tiny textures. Whatever the routines compute, they write nothing outside
// their bounds and read nothing outside the texture (the sanitizers watch the reads; the guard
// bytes and an untouched border watch the writes).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "swtri_fixture.h"

namespace swtri_test {
namespace {

class Hostile {
public:
    explicit Hostile(uint32_t seed) : rng_(seed) {}

    int32_t below(int32_t n) { return std::uniform_int_distribution<int32_t>(0, n - 1)(rng_); }
    uint32_t bits() { return static_cast<uint32_t>(rng_()); }

    // A 16.16 value: anywhere in the 32-bit range, near the image, or on a shared line.
    int32_t fixed(int32_t near) {
        switch (below(4)) {
            case 0:
                return static_cast<int32_t>(bits());
            case 1:
                return (below(near * 3) - near) * 65536 + below(65536);
            case 2:
                return below(near) << 16;
            default:
                return near << 15;
        }
    }

    // A float coordinate: normal, fractional, huge, tiny apart, or not a number at all.
    float coordinate(float near) {
        switch (below(9)) {
            case 0:
                return std::numeric_limits<float>::quiet_NaN();
            case 1:
                return below(2) ? std::numeric_limits<float>::infinity()
                                : -std::numeric_limits<float>::infinity();
            case 2:
                return (below(2) ? 1 : -1) * std::ldexp(1.0f, below(128));
            case 3:
                return near / 2 + std::ldexp(float(below(1000)), -20);  // slivers
            case 4:
                return 40000.0f * (below(2) ? 1 : -1);
            default:
                return std::uniform_real_distribution<float>(-near, 2 * near)(rng_);
        }
    }

private:
    std::mt19937 rng_;
};

// Every byte outside the rectangle [left, right) x [top, bottom) of `before` is unchanged.
bool OnlyInside(GuardedImage& before, GuardedImage& after, int32_t left, int32_t top, int32_t right,
                int32_t bottom) {
    if (!after.GuardsIntact())
        return false;
    for (int32_t y = 0; y < after.height; ++y) {
        for (int32_t x = 0; x < after.width; ++x) {
            const bool inside = x >= left && x < right && y >= top && y < bottom;
            if (!inside && after.pixel(x, y) != before.pixel(x, y))
                return false;
        }
    }
    return true;
}

TEST(Hostile, RoutinesStayInsideTheirBounds) {
    EnsureTable();
    Hostile h(12);
    const Texture texture(3, 2, Argb(200, 90, 80, 70));
    const TextureDesc desc = texture.desc();
    for (int entry = 0; entry < kRoutineCount; ++entry) {
        const int32_t size = entry < 64 ? 4 : 2;
        for (int round = 0; round < 60; ++round) {
            GuardedImage image(24, 20, size, 0x5A);
            GuardedImage before = image;
            const SpanBounds bounds{h.below(8), h.below(8), 12 + h.below(12), 10 + h.below(10)};
            FixedVertex v[3];
            for (FixedVertex& f : v) {
                f = FixedVertex{
                    h.fixed(24),  h.fixed(20),  static_cast<int32_t>(h.bits() % 0x1400000) - 0x200000,
                    h.fixed(256), h.fixed(256), h.fixed(256),
                    h.fixed(4),   h.fixed(3)};
            }
            const ArgbColor color{h.below(256), h.below(256), h.below(256), h.below(256)};
            RoutineTable[entry](v, image.bits(), image.pitch, &desc, &color, &bounds);
            ASSERT_TRUE(OnlyInside(before, image, bounds.left, bounds.top, bounds.right, bounds.bottom))
                << "entry " << entry << " round " << round;
        }
    }
}

TEST(Hostile, DrawingStaysInsideTheClipAndTheDestination) {
    EnsureTable();
    Hostile h(7);
    const int32_t formats[] = {kFormat8888, kFormat888, kFormat565, kFormat555};
    for (int round = 0; round < 3000; ++round) {
        const int32_t format = formats[h.below(4)];
        const int32_t size = format == kFormat565 || format == kFormat555 ? 2 : 4;
        GuardedImage image(16 + h.below(16), 8 + h.below(16), size, 0x3C);
        GuardedImage before = image;
        const ClipRect clip{h.below(40) - 12, h.below(40) - 12, h.below(48) - 4, h.below(48) - 4};

        // A texture of 0 to 3 texels a side, allocated to the texel so any overread shows.
        const int32_t tw = h.below(4), th = h.below(4);
        std::vector<uint32_t> texels(size_t(tw) * th);
        for (uint32_t& t : texels)
            t = h.bits();
        const SourceTexture source{texels.empty() ? nullptr : texels.data(), tw, th, h.below(2) == 0,
                                   h.below(2) == 0};

        std::vector<InputVertex> strip(3 + h.below(4));
        for (InputVertex& v : strip) {
            v = InputVertex{h.coordinate(float(image.width)), h.coordinate(float(image.height)),
                            h.coordinate(1.0f), h.coordinate(1.0f), h.bits()};
        }
        const ArgbColor color{h.below(300) - 20, h.below(300) - 20, h.below(300) - 20, h.below(300) - 20};
        const bool vertexColors = h.below(2) == 0;
        const bool linear = h.below(2) == 0;
        const SourceTexture* texture = h.below(3) ? &source : nullptr;
        DrawTriangles(strip.data(), int32_t(strip.size()), texture, color, 0, clip, image.destination(format),
                      linear, vertexColors);

        const int32_t left = std::max(clip.x, 0), top = std::max(clip.y, 0);
        const int32_t right = std::min(clip.x + clip.width, image.width);
        const int32_t bottom = std::min(clip.y + clip.height, image.height);
        ASSERT_TRUE(OnlyInside(before, image, left, top, right, bottom)) << "round " << round;

        // The additive and multiplicative routines walk the same spans.
        for (int32_t mode : {1, 2}) {
            GuardedImage other = before;
            DrawTriangles(strip.data(), int32_t(strip.size()), texture, color, mode, clip,
                          other.destination(format), linear, vertexColors);
            ASSERT_TRUE(OnlyInside(before, other, left, top, right, bottom))
                << "round " << round << " mode " << mode;
        }
    }
}

TEST(Hostile, SliversAgainstTheWholeDestination) {
    // Long, thin triangles whose edge slopes overflow the 16.16 products, clipped to the full
    // destination: the spans still stay inside it.
    EnsureTable();
    const uint32_t c = kOpaqueWhite;
    const std::vector<std::vector<InputVertex>> slivers = {
        {{-30000, 5, 0, 0, c}, {30000, 5.0001f, 0, 0, c}, {0, 5.0002f, 0, 0, c}},
        {{0, -1e6f, 0, 0, c}, {0.001f, 1e6f, 0, 0, c}, {0.002f, 0, 0, 0, c}},
        {{-1e30f, -1e30f, 0, 0, c}, {1e30f, 1e30f, 0, 0, c}, {1e30f, -1e30f, 0, 0, c}},
        {{0, 0, 0, 0, c}, {32767, 1, 0, 0, c}, {-32768, 1.00001f, 0, 0, c}},
    };
    for (const auto& s : slivers) {
        for (int32_t format : {kFormat8888, kFormat565}) {
            GuardedImage image(20, 12, format == kFormat565 ? 2 : 4);
            DrawTriangles(s.data(), 3, nullptr, kWhite, 0, {0, 0, 20, 12}, image.destination(format), false,
                          true);
            EXPECT_TRUE(image.GuardsIntact());
        }
    }
}

}  // namespace
}  // namespace swtri_test
