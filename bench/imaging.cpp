// Software imaging: converting and blending a 1024 x 1024 image between the common formats.
// Each benchmark reports `x_memcpy`, its time per image divided by the time of a memcpy of the
// destination's bytes measured in the same process (goal: same-size assigns within 3x).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "ostra/g/operations.h"

namespace {

using namespace ostra::g;
using Clock = std::chrono::steady_clock;

constexpr int kSize = 1024;

// Seconds per memcpy of `bytes` bytes, measured once per size.
double memcpy_seconds(std::size_t bytes) {
  static std::map<std::size_t, double> cache;
  auto it = cache.find(bytes);
  if (it != cache.end()) return it->second;
  std::vector<std::uint8_t> a(bytes, 1), b(bytes, 2);
  std::memcpy(b.data(), a.data(), bytes);  // warm up
  constexpr int kRounds = 50;
  const auto start = Clock::now();
  for (int i = 0; i < kRounds; ++i) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  const double s = std::chrono::duration<double>(Clock::now() - start).count() / kRounds;
  cache[bytes] = s;
  return s;
}

std::unique_ptr<ImageRow> noise(std::int32_t id) {
  auto image = std::make_unique<ImageRow>(kSize, kSize, PelFmt(id));
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < std::size_t(image->pitch) * kSize; ++i) {
    x = x * 1103515245u + 12345u;
    image->pixels[i] = std::uint8_t(x >> 16);
  }
  return image;
}

// Runs `op` (a binary op, applied to the whole images) in the benchmark loop and reports its ratio
// to memcpy.
template <class MakeOp>
void run_binary(benchmark::State& state, std::int32_t dst_id, std::int32_t src_id, MakeOp make_op) {
  auto src = noise(src_id);
  auto dst = noise(dst_id);
  ImageContext* ctx = dst->context();
  double seconds = 0;
  for (auto _ : state) {
    BOp* op = make_op(ctx);
    const auto start = Clock::now();
    dst->apply_with_source(Rect{0, 0, kSize, kSize}, *src, nullptr, *op);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    ctx->release(op);
    benchmark::DoNotOptimize(dst->pixels);
  }
  const std::size_t bytes = std::size_t(dst->pitch) * kSize;
  state.counters["x_memcpy"] = (seconds / double(state.iterations())) / memcpy_seconds(bytes);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

void assign(benchmark::State& state, std::int32_t dst, std::int32_t src) {
  run_binary(state, dst, src, [](ImageContext* c) -> BOp* { return c->create_assign(); });
}
void draw(benchmark::State& state, std::int32_t dst, std::int32_t src) {
  run_binary(state, dst, src, [](ImageContext* c) -> BOp* { return c->create_draw(); });
}
void blend(benchmark::State& state, std::int32_t dst, std::int32_t src) {
  run_binary(state, dst, src, [](ImageContext* c) -> BOp* { return c->create_alpha_k(128); });
}

BENCHMARK_CAPTURE(assign, rgba8888_from_rgba8888, pel_rgba8888, pel_rgba8888)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(assign, rgbx8888_from_rgba8888, pel_rgbx8888, pel_rgba8888)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(assign, rgba8888_from_rgbx8888, pel_rgba8888, pel_rgbx8888)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(assign, rgb565_from_rgb565, pel_rgb565, pel_rgb565)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(assign, rgba4444_from_rgb565, pel_rgba4444, pel_rgb565)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(assign, rgbx5551_from_rgba4444, pel_rgbx5551, pel_rgba4444)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(assign, rgba8888_from_rgb565, pel_rgba8888, pel_rgb565)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(assign, rgb565_from_rgba8888, pel_rgb565, pel_rgba8888)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(assign, rgb888_from_rgba8888, pel_rgb888, pel_rgba8888)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(draw, rgba8888_from_rgba8888, pel_rgba8888, pel_rgba8888)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(draw, rgb565_from_rgba4444, pel_rgb565, pel_rgba4444)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blend, rgba8888_from_rgba8888, pel_rgba8888, pel_rgba8888)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blend, rgb565_from_rgb565, pel_rgb565, pel_rgb565)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
