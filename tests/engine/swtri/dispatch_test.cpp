// The routine table and the dispatcher: which entry a call selects, how a strip becomes
// triangles and a clipped polygon a fan, and what never gets drawn.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <thread>

#include "swtri_fixture.h"

namespace swtri_test {
namespace {

// Checks the path from a DrawTriangles call to the table routine that fills pixels. Some tests
// look at the table and at SelectRoutine alone; others swap an entry for Record to see which
// triangles arrive, in what order; the rest draw into small images and compare pixels. The table
// is global and must be filled before a draw, so tests call EnsureTable themselves or through
// Recorder or DrawColoured. GuardedImage also shows whether a draw wrote outside its pixels.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Replaces one table entry with a routine that records the triangles it receives.
std::vector<std::array<FixedVertex, 3>> gRecorded;
void Record(const FixedVertex* v, void*, int32_t, const TextureDesc*, const ArgbColor*, const SpanBounds*) {
    gRecorded.push_back({v[0], v[1], v[2]});
}
// Hooks one entry for the life of a scope. The table is filled before the entry is saved, so the
// destructor puts back a real routine, even when a failed ASSERT leaves the test early. The
// triangles go to one global list that each new Recorder clears, so use one at a time.
struct Recorder {
    explicit Recorder(int entry) : entry(entry) {
        EnsureTable();
        saved = RoutineTable[entry];
        RoutineTable[entry] = &Record;
        gRecorded.clear();
    }
    ~Recorder() { RoutineTable[entry] = saved; }
    int entry;
    TriangleRoutine saved;
};

// Compares positions only, in 16.16 fixed point with the fraction cut off: 1.0 becomes 65536.
// Texture coordinates and colour are not looked at.
bool Same(const FixedVertex& f, const InputVertex& v) {
    return f.x == int32_t(v.x * 65536) && f.y == int32_t(v.y * 65536);
}

// Draws untextured, vertex-coloured triangles into a 32-bit ARGB image.
void DrawColoured(GuardedImage& image, std::vector<InputVertex> strip, ClipRect clip,
                  ArgbColor color = kWhite, int32_t mode = 0) {
    EnsureTable();
    // No texture, no filtering and vertex colours on: with the default white this selects entry 4,
    // which is why the recording tests hook that one. A colour alpha of 254 selects entry 6.
    DrawTriangles(strip.data(), int32_t(strip.size()), nullptr, color, mode, clip,
                  image.destination(kFormat8888), false, true);
}

TEST(RoutineTable, HoldsSeventyOneRoutinesShapedByFeature) {
    EnsureTable();
    // How 71 comes about: one routine serves the entries with neither texture nor vertex colours
    // in all four blocks, entries 4 and 6 add two per block (8), and the 16 textured entries per
    // block give 64, less the two that the 32-bit formats share.
    std::set<TriangleRoutine> distinct(std::begin(RoutineTable), std::end(RoutineTable));
    EXPECT_EQ(distinct.count(nullptr), 0u);
    EXPECT_EQ(distinct.size(), 71u);
    for (int block = 0; block < 128; block += 32) {
        for (int e : {1, 2, 3, 8, 9, 10, 11})
            EXPECT_EQ(RoutineTable[block + e], RoutineTable[0]);
        // Without a texture the filter bit (1) and the bit for texture alpha (8) change nothing,
        // so 5, 12 and 13 fall back to 4, and likewise 7, 14 and 15 to 6.
        for (int e : {5, 12, 13})
            EXPECT_EQ(RoutineTable[block + e], RoutineTable[block + 4]);
        for (int e : {7, 14, 15})
            EXPECT_EQ(RoutineTable[block + e], RoutineTable[block + 6]);
        EXPECT_NE(RoutineTable[block + 4], RoutineTable[block + 6]);
    }
    // Plain texel copies serve both 32-bit formats; everything else has its own routine.
    EXPECT_EQ(RoutineTable[48], RoutineTable[16]);
    EXPECT_EQ(RoutineTable[49], RoutineTable[17]);
    EXPECT_NE(RoutineTable[50], RoutineTable[18]);
    EXPECT_NE(RoutineTable[36], RoutineTable[4]);
    // Filling it again stores the same values.
    const std::vector<TriangleRoutine> before(std::begin(RoutineTable), std::end(RoutineTable));
    InitRoutineTable();
    EXPECT_EQ(before, std::vector<TriangleRoutine>(std::begin(RoutineTable), std::end(RoutineTable)));
}

// The index is a sum. The format picks a block starting at 0, 32, 64 or 96; inside it filtering
// adds 1, a colour other than opaque white 2, vertex colours 4, texture alpha or transparency 8,
// and a texture 16. Filtering a texture adds the 8 as well, even for an opaque one: 16 + 8 + 1 =
// 25.
TEST(Dispatcher, SelectsTheEntryFromFormatAndFeatures) {
    const SourceTexture opaque{nullptr, 1, 1, false, false};
    const SourceTexture alpha{nullptr, 1, 1, false, true};
    const SourceTexture holes{nullptr, 1, 1, true, false};
    struct Case {
        const char* name;
        int32_t format;
        const SourceTexture* texture;
        ArgbColor color;
        bool linear, vertexColors;
        int32_t index;
    } const cases[] = {
        {"nothing", kFormat8888, nullptr, kWhite, false, false, 0},
        {"unknown format draws as ARGB", 0, nullptr, kWhite, false, true, 4},
        {"colour alpha 254", kFormat8888, nullptr, {254, 255, 255, 255}, false, false, 2},
        {"linear without texture", kFormat888, nullptr, kWhite, true, true, 32 + 5},
        {"opaque texture", kFormat8888, &opaque, kWhite, false, false, 16},
        {"opaque texture filtered", kFormat8888, &opaque, kWhite, true, false, 25},
        {"texture with alpha", kFormat565, &alpha, kWhite, false, false, 64 + 24},
        {"texture with transparency", kFormat555, &holes, kWhite, false, false, 96 + 24},
        {"everything", kFormat888, &alpha, {255, 0, 255, 255}, true, true, 63},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SelectRoutine(c.format, c.texture, c.color, c.linear, c.vertexColors), c.index) << c.name;
    }
}

TEST(Dispatcher, StripKeepsTheWindingOfItsFirstTriangle) {
    const Recorder recorder(4);
    std::vector<InputVertex> strip;
    for (int i = 0; i < 5; ++i)
        strip.push_back({float(i), float(i % 2 ? 8 : 1), 0, 0, 0});
    GuardedImage image(10, 10, 4);
    DrawColoured(image, strip, {0, 0, 10, 10});
    ASSERT_EQ(gRecorded.size(), 3u);
    // Five vertices give three triangles. Taken in plain order, 1, 2, 3 would turn the other way
    // from 0, 1, 2, so every second triangle has its last two vertices swapped.
    const int order[3][3] = {{0, 1, 2}, {1, 3, 2}, {2, 3, 4}};
    for (int t = 0; t < 3; ++t) {
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(Same(gRecorded[t][k], strip[order[t][k]])) << t << k;
    }
}

TEST(Dispatcher, ClippedPolygonIsDrawnAsAFanThroughOneEntry) {
    const Recorder recorder(4);
    GuardedImage image(20, 20, 4);
    DrawColoured(image, {{-3, 3, 0, 0, 0}, {8, -4, 0, 0, 0}, {13, 14, 0, 0, 0}}, {0, 0, 10, 10});
    ASSERT_EQ(gRecorded.size(), 5u);  // a heptagon
    // Seven corners make 7 - 2 = 5 triangles. Each starts at the same hub and takes the previous
    // triangle's last corner as its second, compared over the whole fixed-point vertex.
    for (size_t t = 1; t < gRecorded.size(); ++t) {
        EXPECT_EQ(std::memcmp(&gRecorded[t][0], &gRecorded[0][0], sizeof(FixedVertex)), 0);
        EXPECT_EQ(std::memcmp(&gRecorded[t][1], &gRecorded[t - 1][2], sizeof(FixedVertex)), 0);
    }
}

TEST(Dispatcher, FanTrianglesShareTheScaledVertexColours) {
    // Colour and vertex colours together: every fan triangle must scale the same vertex colour
    // exactly once, so the whole clipped polygon is one colour.
    GuardedImage image(12, 12, 4);
    const uint32_t c = Argb(200, 200, 100, 50);
    DrawColoured(image, {{-3, 3, 0, 0, c}, {8, -4, 0, 0, c}, {13, 14, 0, 0, c}}, {0, 0, 10, 10},
                 ArgbColor{254, 255, 255, 255});
    // The hub and the inner corners belong to several fan triangles. Scaling them again for each
    // triangle would shift the colour from one to the next and put more values into this set.
    std::set<uint32_t> colours;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x)
            colours.insert(image.pixel(x, y));
    }
    EXPECT_EQ(colours.size(), 2u);  // background and one colour
    EXPECT_EQ(image.pixel(5, 5), RunPixel(6, 0, TextureDesc{}, 0, 0, {254, 255, 255, 255}, c));
    EXPECT_TRUE(image.GuardsIntact());
}

TEST(Dispatcher, CallsThatDrawNothing) {
    const std::vector<InputVertex> quad = {{0, 0, 0, 0, kOpaqueWhite},
                                           {4, 0, 0, 0, kOpaqueWhite},
                                           {0, 4, 0, 0, kOpaqueWhite},
                                           {4, 4, 0, 0, kOpaqueWhite}};
    const std::string empty = "....\n....\n....\n....\n";
    for (int32_t mode : {-1, 3, 4}) {
        GuardedImage image(4, 4, 4);
        DrawColoured(image, quad, {0, 0, 4, 4}, kWhite, mode);
        EXPECT_EQ(Picture(image), empty) << "draw mode " << mode;
    }
    {
        GuardedImage image(4, 4, 4);
        DrawColoured(image, {quad[0], quad[1]}, {0, 0, 4, 4});
        EXPECT_EQ(Picture(image), empty) << "two vertices";
    }
    // A clip is x, y, width, height: the first has no width, the second a negative height, and the
    // third starts at column 4, just past the last column of the image.
    for (ClipRect clip : {ClipRect{0, 0, 0, 4}, ClipRect{0, 0, 4, -1}, ClipRect{4, 0, 4, 4}}) {
        GuardedImage image(4, 4, 4);
        DrawColoured(image, quad, clip);
        EXPECT_EQ(Picture(image), empty) << "empty clip";
    }
    {
        GuardedImage image(4, 4, 4);
        DrawTriangles(quad.data(), 4, nullptr, ArgbColor{255, 9, 9, 9}, 0, {0, 0, 4, 4},
                      image.destination(kFormat8888), true, false);
        EXPECT_EQ(Picture(image), empty) << "no texture, no vertex colours";
    }
    {
        // Here Recorder serves only to restore the entry at the end of the scope. The null must be
        // seen by the dispatcher, since calling it would crash.
        const Recorder recorder(4);
        RoutineTable[4] = nullptr;
        GuardedImage image(4, 4, 4);
        DrawColoured(image, quad, {0, 0, 4, 4});
        EXPECT_EQ(Picture(image), empty) << "empty table entry";
    }
}

TEST(Dispatcher, IdentityQuadCopiesTheWholeTexture) {
    // The matrix blit's quad: corners half a pixel up and left of the pixel grid. With the clip
    // rectangle covering the whole destination the last column and row are drawn too.
    EnsureTable();
    Texture texture(4, 4);
    // Each texel gets its own colour, so a shifted or repeated one shows up. The largest step, 15
    // * 0x0F = 225, still fits its channel, so nothing carries into the next or into alpha.
    for (size_t i = 0; i < texture.texels.size(); ++i)
        texture.texels[i] = 0xFF000000u | uint32_t(i * 0x0F0B07);
    // Grid position 2 lies 2.5 from the quad's left corner at -0.5, so it reads 2.5 texels in, the
    // middle of texel 2.
    const SourceTexture source = texture.source();
    const std::vector<InputVertex> quad = {
        {-0.5f, -0.5f, 0, 0, 0}, {3.5f, -0.5f, 1, 0, 0}, {-0.5f, 3.5f, 0, 1, 0}, {3.5f, 3.5f, 1, 1, 0}};
    for (int32_t format : {kFormat8888, kFormat888}) {
        GuardedImage image(4, 4, 4);
        DrawTriangles(quad.data(), 4, &source, kWhite, 0, {0, 0, 4, 4}, image.destination(format), false,
                      false);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(image.pixel(x, y), texture.at(x, y)) << x << "," << y;
        }
        EXPECT_TRUE(image.GuardsIntact());
    }
}

TEST(Dispatcher, ClipIsCutToTheDestination) {
    const uint32_t c = kOpaqueWhite;
    const std::vector<InputVertex> big = {
        {-50, -50, 0, 0, c}, {60, -50, 0, 0, c}, {-50, 60, 0, 0, c}, {60, 60, 0, 0, c}};
    {
        GuardedImage image(4, 3, 4);
        DrawColoured(image, big, {-100, -100, 1000, 1000});
        EXPECT_EQ(Picture(image), "####\n####\n####\n");
        EXPECT_TRUE(image.GuardsIntact());
    }
    {
        GuardedImage image(4, 4, 4);
        // Width and height of 2 from (1, 1) cover columns and rows 1 and 2.
        DrawColoured(image, big, {1, 1, 2, 2});
        EXPECT_EQ(Picture(image), "....\n.##.\n.##.\n....\n");
        EXPECT_TRUE(image.GuardsIntact());
    }
    {
        GuardedImage image(5, 3, 2);  // 16-bit, clip reaching past the right and bottom
        DrawTriangles(big.data(), 4, nullptr, kWhite, 0, {2, 1, 100, 100}, image.destination(kFormat565),
                      false, true);
        EXPECT_EQ(Picture(image), ".....\n..###\n..###\n");
        EXPECT_TRUE(image.GuardsIntact());
    }
}

// The clipping passes keep NaN vertices, so dropping them is left to the dispatcher. A bad vertex
// must cost only the triangles that use it, not the rest of the strip.
TEST(Dispatcher, RejectsVerticesWithoutAFixedPointValue) {
    const uint32_t c = kOpaqueWhite;
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        InputVertex bad;
    } const cases[] = {
        {"NaN x", {kNaN, 4, 0, 0, c}},
        {"NaN y", {4, kNaN, 0, 0, c}},
        {"infinite x", {inf, 4, 0, 0, c}},
        {"infinite y", {4, -inf, 0, 0, c}},
    };
    for (const Case& k : cases) {
        // The first triangle is fine; the second uses the bad vertex and is skipped.
        GuardedImage image(4, 4, 4);
        DrawColoured(image, {{0, 0, 0, 0, c}, {4, 0, 0, 0, c}, {0, 4, 0, 0, c}, k.bad}, {0, 0, 4, 4});
        EXPECT_EQ(Picture(image), "####\n###.\n##..\n#...\n") << k.name;
        EXPECT_TRUE(image.GuardsIntact()) << k.name;
    }
    // Texture coordinates: NaN drops the triangle, huge values are clamped (and read nothing).
    EnsureTable();
    const Texture texture(2, 2, Argb(255, 1, 2, 3));
    const SourceTexture source = texture.source();
    // Finite, but far beyond what 16.16 in 32 bits can hold; converting it without a clamp would
    // be undefined behaviour.
    const float far = 1e30f;
    const float coords[][2] = {{kNaN, 0}, {0, kNaN}, {inf, 0}, {far, 0}, {0, -far}};
    for (const auto& uv : coords) {
        GuardedImage image(4, 4, 4);
        const std::vector<InputVertex> tri = {
            {0, 0, uv[0], uv[1], 0}, {4, 0, uv[0], uv[1], 0}, {0, 4, uv[0], uv[1], 0}};
        DrawTriangles(tri.data(), 3, &source, kWhite, 0, {0, 0, 4, 4}, image.destination(kFormat8888), false,
                      false);
        // Infinity drops the triangle just as NaN does, leaving the background 0. The clamped
        // coordinates still draw, but as opaque black, not the texel colour.
        const bool drawn = std::isfinite(uv[0]) && std::isfinite(uv[1]);
        EXPECT_EQ(image.pixel(0, 0), drawn ? 0xFF000000u : 0u) << uv[0] << "," << uv[1];
        EXPECT_TRUE(image.GuardsIntact());
    }
}

TEST(Dispatcher, TexturesWithoutTexelsReadBlack) {
    EnsureTable();
    const std::vector<InputVertex> tri = {{0, 0, 0, 0, 0}, {4, 0, 1, 0, 0}, {0, 4, 0, 1, 0}};
    // The second case has a width but no height, so its texel count is zero too. The triangle is
    // still drawn, in opaque black.
    for (SourceTexture empty :
         {SourceTexture{nullptr, 0, 0, false, false}, SourceTexture{nullptr, 5, 0, false, false}}) {
        GuardedImage image(4, 4, 4);
        DrawTriangles(tri.data(), 3, &empty, kWhite, 0, {0, 0, 4, 4}, image.destination(kFormat8888), false,
                      false);
        EXPECT_EQ(image.pixel(0, 0), 0xFF000000u);
    }
}

TEST(Dispatcher, ThreadsDrawAtOnce) {
    // Clipping fills the calling thread's own vertex pool, so two threads drawing clipped
    // triangles into their own images get the same pixels as one thread alone.
    EnsureTable();
    const uint32_t c = Argb(160, 90, 180, 30);
    std::vector<InputVertex> strip;
    for (int i = 0; i < 40; ++i) {
        // The points zigzag between y = -7 and y = 45 while the clip is 31 high, so the strip
        // keeps crossing the top and bottom edges. Adding i (at most 39) to a blue of 30 never
        // carries into green.
        strip.push_back({float(i * 3 - 10), float(i % 2 ? 45 : -7), 0, 0, c + uint32_t(i)});
    }
    // Calls DrawTriangles directly, with the table already filled above, so the threads share only
    // data they read; each writes to its own image.
    auto draw = [&](GuardedImage& image) {
        for (int round = 0; round < 50; ++round) {
            DrawTriangles(strip.data(), int32_t(strip.size()), nullptr, kWhite, 0, {0, 0, 97, 31},
                          image.destination(kFormat8888), false, true);
        }
    };
    GuardedImage reference(100, 40, 4), a(100, 40, 4), b(100, 40, 4);
    draw(reference);
    std::thread first([&] { draw(a); });
    std::thread second([&] { draw(b); });
    first.join();
    second.join();
    EXPECT_EQ(a.bytes, reference.bytes);
    EXPECT_EQ(b.bytes, reference.bytes);
}

}  // namespace
}  // namespace swtri_test
