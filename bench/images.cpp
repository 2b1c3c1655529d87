// Software drawing into memory images.
//
// Blits: a full 800 x 600 opaque Blt onto an opaque image, and a blended Blt of a 64 x 64 ARGB
// image (alpha running through every value) onto an opaque image and onto a translucent one.
// Counter "x_memcpy": the blit's time as a ratio to memcpy of the same bytes, timed in the same
// loop (lower is better).
//
// Transformed blits: a 64 x 64 image drawn rotated by 0.3 rad, stretched with the filter to
// 128 x 96, and through the matrix path (the triangle rasterizer, bilinear) into an 800 x 600
// image. Counter "Mpixels": destination pixels written per second of thread CPU time, in millions.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "engine/graphics/Matrix3.h"
#include "engine/graphics/MemoryImage.h"

namespace {

using Lark::Color;
using Lark::MemoryImage;
using Lark::Rect;

std::unique_ptr<MemoryImage> MakeImage(int w, int h, uint32_t (*pixel)(int x, int y)) {
    auto image = std::make_unique<MemoryImage>(nullptr);
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            pixels[static_cast<size_t>(y) * w + x] = pixel(x, y);
    }
    image->SetBits(pixels.data(), w, h, true);
    image->GetRLAlphaData();
    return image;
}

uint32_t Opaque(int x, int y) {
    return 0xFF000000u | static_cast<uint32_t>(x * 7 + y * 13) * 0x10203u;
}
uint32_t Blended(int x, int y) {
    return (static_cast<uint32_t>(x * 4 + y) & 0xFF) << 24 | static_cast<uint32_t>(x * 3 + y * 5) * 0x10101u;
}
uint32_t Translucent(int, int) {
    return 0x80406080u;
}

const Color kWhite(255, 255, 255);

void BlitAgainstMemcpy(benchmark::State& state, MemoryImage& dest, MemoryImage& src, int copies) {
    const size_t bytes = static_cast<size_t>(src.GetWidth()) * src.GetHeight() * 4;
    std::vector<uint8_t> from = bench::touched_buffer(bytes, 1), to = bench::touched_buffer(bytes, 2);
    bench::Best subject, baseline;
    for (auto _ : state) {
        baseline.add(bench::cpu_seconds_of([&] {
            for (int i = 0; i < copies; ++i) {
                std::memcpy(to.data(), from.data(), bytes);
                benchmark::ClobberMemory();
            }
        }));
        subject.add(bench::cpu_seconds_of([&] {
            for (int i = 0; i < copies; ++i)
                dest.Blt(&src, (i * 8) % 64, (i * 4) % 64, Rect(0, 0, src.GetWidth(), src.GetHeight()),
                         kWhite, 0);
        }));
    }
    bench::report_ratio(state, "x_memcpy", subject, baseline);
}

void BM_OpaqueBlt800x600(benchmark::State& state) {
    auto src = MakeImage(800, 600, Opaque);
    auto dest = MakeImage(800, 600, Opaque);
    BlitAgainstMemcpy(state, *dest, *src, 1);
}
BENCHMARK(BM_OpaqueBlt800x600)->Unit(benchmark::kMicrosecond)->Iterations(bench::iterations(60));

void BM_BlendedBlt64OntoOpaque(benchmark::State& state) {
    auto src = MakeImage(64, 64, Blended);
    auto dest = MakeImage(800, 600, Opaque);
    BlitAgainstMemcpy(state, *dest, *src, 100);
}
BENCHMARK(BM_BlendedBlt64OntoOpaque)->Unit(benchmark::kMicrosecond)->Iterations(bench::iterations(60));

void BM_BlendedBlt64OntoTranslucent(benchmark::State& state) {
    auto src = MakeImage(64, 64, Blended);
    auto dest = MakeImage(800, 600, Translucent);
    BlitAgainstMemcpy(state, *dest, *src, 100);
}
BENCHMARK(BM_BlendedBlt64OntoTranslucent)->Unit(benchmark::kMicrosecond)->Iterations(bench::iterations(60));

// Draws `count` times and reports destination pixels per second.
template <class Draw>
void Fill(benchmark::State& state, double pixelsPerDraw, int count, Draw draw) {
    bench::Best best;
    for (auto _ : state) {
        best.add(bench::cpu_seconds_of([&] {
            for (int i = 0; i < count; ++i)
                draw(i);
        }));
    }
    state.counters["Mpixels"] = pixelsPerDraw * count / best.seconds / 1e6;
    state.counters["best_us"] = best.seconds * 1e6;
}

void BM_Rotated64(benchmark::State& state) {
    auto src = MakeImage(64, 64, Blended);
    auto dest = MakeImage(800, 600, Opaque);
    // The rotated footprint of a 64 x 64 image at 0.3 rad, less the one-pixel margins.
    Fill(state, 62.0 * 62.0, 100, [&](int i) {
        dest->BltRotated(src.get(), static_cast<float>(100 + i), 100, Rect(0, 0, 64, 64),
                         Rect(0, 0, 800, 600), kWhite, 0, 0.3, 32, 32);
    });
}
BENCHMARK(BM_Rotated64)->Unit(benchmark::kMicrosecond)->Iterations(bench::iterations(30));

void BM_FilteredStretch64To128x96(benchmark::State& state) {
    auto src = MakeImage(64, 64, Blended);
    auto dest = MakeImage(800, 600, Opaque);
    Fill(state, 128.0 * 96.0, 100, [&](int i) {
        dest->StretchBlt(src.get(), Rect(i, 50, 128, 96), Rect(0, 0, 64, 64), Rect(0, 0, 800, 600), kWhite, 0,
                         false);
    });
}
BENCHMARK(BM_FilteredStretch64To128x96)->Unit(benchmark::kMicrosecond)->Iterations(bench::iterations(30));

void BM_RasterizerMatrix64(benchmark::State& state) {
    auto src = MakeImage(64, 64, Blended);
    auto dest = MakeImage(800, 600, Opaque);
    Lark::Matrix3 m;
    m.LoadIdentity();
    m.Rotate(0.3f);
    Fill(state, 64.0 * 64.0, 100, [&](int i) {
        dest->BltMatrix(src.get(), static_cast<float>(100 + i), 100, m, Rect(0, 0, 800, 600), kWhite, 0,
                        Rect(0, 0, 64, 64), true);
    });
}
BENCHMARK(BM_RasterizerMatrix64)->Unit(benchmark::kMicrosecond)->Iterations(bench::iterations(30));

}  // namespace

BENCHMARK_MAIN();
