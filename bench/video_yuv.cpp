// Converts a 640 × 480 VP8 frame (I420) into a memory image through the video images' fixed-point
// tables, against a plain per-pixel floating-point BT.601 conversion of the same frame into a
// buffer. Reports tables / float.
#include <benchmark/benchmark.h>

#include <vpx/vpx_image.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/bench_support.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/media/ivf_internal.h"

namespace {

// Fills an I420 frame with pseudo-random bytes, converts it both ways in every iteration and
// reports the ratio of the two times. The float conversion here is the yardstick; the measured
// side is the engine's CopyFrameToImage. One conversion runs before the loop, so the subject's
// first-call costs stay out of the figures. Both sides read the same unchanged frame.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Clamping must come before the cast, as converting a float outside the byte range is undefined.
// The fraction is cut, not rounded: 254.9 gives 254.
std::uint8_t clamp_byte(float v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

void float_convert(const vpx_image_t& frame, std::uint32_t* out) {
    for (int y = 0; y < kHeight; ++y) {
        const std::uint8_t* luma = frame.planes[0] + y * frame.stride[0];
        // Chroma has half the rows and columns, so rows 0 and 1 both read chroma row 0.
        const std::uint8_t* cb = frame.planes[1] + (y / 2) * frame.stride[1];
        const std::uint8_t* cr = frame.planes[2] + (y / 2) * frame.stride[2];
        for (int x = 0; x < kWidth; ++x) {
            const float l = 1.164f * (luma[x] - 16);
            const float u = cb[x / 2] - 128.0f;
            const float v = cr[x / 2] - 128.0f;
            const std::uint8_t r = clamp_byte(l + 1.596f * v);
            const std::uint8_t g = clamp_byte(l - 0.392f * u - 0.813f * v);
            const std::uint8_t b = clamp_byte(l + 2.017f * u);
            std::uint32_t& pixel = out[y * kWidth + x];
            // The destination's top byte is kept, so each pixel is read before it is written.
            pixel = (pixel & 0xFF000000u) | (static_cast<std::uint32_t>(r) << 16) |
                    (static_cast<std::uint32_t>(g) << 8) | b;
        }
    }
}

void BM_YuvTablesAgainstFloat(benchmark::State& state) {
    vpx_image_t frame;
    vpx_img_alloc(&frame, VPX_IMG_FMT_I420, kWidth, kHeight, 16);
    std::uint32_t seed = 1;
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? kHeight : kHeight / 2;
        for (int y = 0; y < rows; ++y) {
            // Runs to the stride, not the width, so padding bytes are set too.
            for (int x = 0; x < frame.stride[plane]; ++x) {
                seed = seed * 1103515245u + 12345u;
                // Takes bits 16 to 23, since the low bits of such a generator repeat quickly. The
                // first byte is 198.
                frame.planes[plane][y * frame.stride[plane] + x] = static_cast<std::uint8_t>(seed >> 16);
            }
        }
    }
    Lark::MemoryImage image;
    image.Create(kWidth, kHeight);
    Lark::detail::CopyFrameToImage(frame, image, false);  // pages touched, tables built
    std::vector<std::uint32_t> plain(static_cast<std::size_t>(kWidth) * kHeight, 0);
    bench::Best subject, baseline;
    for (auto _ : state) {
        // The two sides alternate, so a change in machine load tends to touch both.
        baseline.add(bench::cpu_seconds_of([&] { float_convert(frame, plain.data()); }));
        subject.add(bench::cpu_seconds_of([&] { Lark::detail::CopyFrameToImage(frame, image, false); }));
        benchmark::DoNotOptimize(plain.data());
    }
    bench::report_ratio(state, "tables_x_float", subject, baseline);
    vpx_img_free(&frame);
}

}  // namespace

BENCHMARK(BM_YuvTablesAgainstFloat)->Iterations(bench::iterations(200));
BENCHMARK_MAIN();
