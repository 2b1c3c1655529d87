// Software triangle rasterizer: 10,000 textured 64 x 64 quads drawn into an 800 x 600 32-bit
// image, point-sampled and bilinear, opaque and blended.
//
// Counters: "Mpixels", the rasterizer's fill rate in millions of pixels per second, and
// "vs_copy", its speed as a ratio to a plain row-by-row copy of the same 10,000 rectangles
// measured in the same process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/graphics/swtri/SwTri.h"

namespace {

constexpr int kWidth = 800, kHeight = 600, kSide = 64, kQuads = 10000;
constexpr double kPixelsPerFrame = double(kQuads) * kSide * kSide;

struct Scene {
    Scene() : image(size_t(kWidth) * kHeight, 0xFF203040), texture(size_t(kSide) * kSide) {
        uint32_t seed = 12345;
        auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
        for (int i = 0; i < kQuads; ++i) {
            positions.push_back({int(next() >> 8) % (kWidth - kSide), int(next() >> 8) % (kHeight - kSide)});
        }
        for (size_t i = 0; i < texture.size(); ++i) texture[i] = next() | 0xFF000000u;
        translucent = texture;
        for (size_t i = 0; i < translucent.size(); ++i) {
            translucent[i] = (translucent[i] & 0x00FFFFFF) | (uint32_t(i % 256) << 24);
        }
    }
    std::vector<uint32_t> image, texture, translucent;
    std::vector<std::array<int, 2>> positions;
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

// Seconds for one frame of plain row copies of the same rectangles (best of five).
double CopySecondsPerFrame() {
    static const double seconds = [] {
        Scene& s = TheScene();
        double best = 1e9;
        for (int run = 0; run < 5; ++run) {
            const auto start = std::chrono::steady_clock::now();
            for (const auto& p : s.positions) {
                for (int y = 0; y < kSide; ++y) {
                    std::memcpy(&s.image[size_t(p[1] + y) * kWidth + p[0]], &s.texture[size_t(y) * kSide],
                                kSide * 4);
                }
            }
            benchmark::DoNotOptimize(s.image.data());
            benchmark::ClobberMemory();
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    }();
    return seconds;
}

void Quads(benchmark::State& state, bool linear, bool blended) {
    swtri::InitRoutineTable();
    Scene& s = TheScene();
    const std::vector<uint32_t>& texels = blended ? s.translucent : s.texture;
    const swtri::SourceTexture texture{texels.data(), kSide, kSide, false, blended};
    const swtri::Destination destination{s.image.data(), kWidth, kHeight, kWidth * 4,
                                         swtri::kFormat8888};
    const swtri::ArgbColor white{255, 255, 255, 255};
    const swtri::ClipRect clip{0, 0, kWidth, kHeight};
    const double copy = CopySecondsPerFrame();

    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& p : s.positions) {
            const float x = float(p[0]) - 0.5f, y = float(p[1]) - 0.5f;
            const swtri::InputVertex quad[4] = {{x, y, 0, 0, 0},
                                                {x + kSide, y, 1, 0, 0},
                                                {x, y + kSide, 0, 1, 0},
                                                {x + kSide, y + kSide, 1, 1, 0}};
            swtri::DrawTriangles(quad, 4, &texture, white, 0, clip, destination, linear, false);
        }
        benchmark::DoNotOptimize(s.image.data());
        benchmark::ClobberMemory();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double frames = double(state.iterations());
    state.counters["Mpixels"] = benchmark::Counter(kPixelsPerFrame * frames / 1e6, benchmark::Counter::kIsRate);
    state.counters["vs_copy"] = copy / (seconds / frames);
}

BENCHMARK_CAPTURE(Quads, point_opaque, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Quads, point_blended, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Quads, bilinear_opaque, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Quads, bilinear_blended, true, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
