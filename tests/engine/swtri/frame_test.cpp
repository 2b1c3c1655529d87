// The shared triangle frame: which pixels a triangle covers, and the set-up's colour scaling.
#include <gtest/gtest.h>

#include <array>

#include "swtri_fixture.h"

namespace swtri_test {
namespace {

// Gouraud routine of the 32-bit ARGB block; with a vertex alpha of 128 over a transparent black
// destination a pixel covered once becomes (127, 200, 100, 50) and one covered twice differs.
constexpr int kGouraud8888 = 4;
const uint32_t kHalfColor = Argb(128, 200, 100, 50);
const uint32_t kOnce = Argb(127, 200, 100, 50);

// '.' untouched, '1' covered once, '2' covered more than once.
std::string CoverageMap(GuardedImage& image) {
    std::string out;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const uint32_t p = image.pixel(x, y);
            out += p == 0 ? '.' : p == kOnce ? '1' : '2';
        }
        out += '\n';
    }
    return out;
}

void Cover(GuardedImage& image, std::initializer_list<std::array<double, 2>> corners) {
    EnsureTable();
    std::vector<FixedVertex> v;
    for (const auto& c : corners)
        v.push_back(At(c[0], c[1], 0, 0, kHalfColor));
    const SpanBounds bounds{0, 0, image.width, image.height};
    const TextureDesc none{};
    for (size_t k = 0; k + 2 < v.size(); k += 3) {
        RoutineTable[kGouraud8888](&v[k], image.bits(), image.pitch, &none, &kWhite, &bounds);
    }
}

TEST(TriangleFrame, CoversEachPixelOfSplitSquaresOnce) {
    struct Case {
        const char* name;
        std::initializer_list<std::array<double, 2>> corners;
        const char* map;
    };
    const Case cases[] = {
        {"upper-left half", {{0, 0}, {4, 0}, {0, 4}}, "1111.\n111..\n11...\n1....\n.....\n"},
        {"lower-right half", {{4, 0}, {4, 4}, {0, 4}}, ".....\n...1.\n..11.\n.111.\n.....\n"},
        {"both halves",
         {{0, 0}, {4, 0}, {0, 4}, {4, 0}, {4, 4}, {0, 4}},
         "1111.\n1111.\n1111.\n1111.\n.....\n"},
        {"half-pixel quad",
         {{-0.5, -0.5}, {3.5, -0.5}, {-0.5, 3.5}, {3.5, -0.5}, {3.5, 3.5}, {-0.5, 3.5}},
         "1111.\n1111.\n1111.\n1111.\n.....\n"},
        {"small triangle", {{1, 1}, {3, 1}, {2, 3}}, ".....\n.11..\n..1..\n.....\n.....\n"},
        {"flat top: no upper part", {{0, 1}, {4, 1}, {2, 3}}, ".....\n1111.\n.11..\n.....\n.....\n"},
        {"flat bottom: no lower part", {{2, 1}, {0, 3}, {4, 3}}, ".....\n.....\n.11..\n.....\n.....\n"},
    };
    for (const Case& c : cases) {
        GuardedImage image(5, 5, 4);
        Cover(image, c.corners);
        EXPECT_EQ(CoverageMap(image), c.map) << c.name;
        EXPECT_TRUE(image.GuardsIntact()) << c.name;
    }
}

TEST(TriangleFrame, DegenerateTrianglesDrawNothing) {
    std::string empty;
    for (int i = 0; i < 6; ++i)
        empty += "......\n";
    const std::initializer_list<std::array<double, 2>> cases[] = {
        {{0, 2}, {4, 2}, {2, 2}},        // one y
        {{0, 0.2}, {5, 0.2}, {2, 0.8}},  // between two lines
        {{0, 0}, {2, 2}, {4, 4}},        // middle vertex on the long edge
        {{1, 0}, {1, 4}, {1, 2}},        // one x
    };
    for (const auto& corners : cases) {
        GuardedImage image(6, 6, 4);
        Cover(image, corners);
        EXPECT_EQ(CoverageMap(image), empty);
    }
}

TEST(TriangleFrame, ScalesVertexColoursByTheConstantColour) {
    // Entry 6: Gouraud with the vertex colours scaled by the colour, by 256ths.
    const TextureDesc none{};
    // Alpha 255 * 254 / 256 = 253.0 stays opaque; red 255 * 255 / 256 has integer part 254.
    EXPECT_EQ(RunPixel(6, 0, none, 0, 0, ArgbColor{254, 255, 255, 255}), Argb(255, 254, 254, 254));
    // A constant channel of 0 makes the vertex channel 0.
    EXPECT_EQ(RunPixel(6, 0, none, 0, 0, ArgbColor{255, 255, 0, 255}), Argb(255, 254, 0, 254));
    // Entry 4 leaves the vertex colour as it is.
    EXPECT_EQ(RunPixel(4, 0, none, 0, 0, ArgbColor{254, 255, 0, 255}), Argb(255, 255, 255, 255));
}

}  // namespace
}  // namespace swtri_test
