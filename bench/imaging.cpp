// Software imaging: converting and blending a 1024 x 1024 image between the common formats.
// Each benchmark reports `x_memcpy`, its fastest time per image in thread CPU time divided by the
// fastest memcpy of the destination's bytes timed alongside it (goal: assigns within 3x). A short
// run converts 128 x 128 images: every operation still goes over many rows of many pixels, and
// making a megapixel image of noise for each of them is most of its cost.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/imaging/operations.h"
#include "bench/bench_support.h"

namespace {

using namespace ostra::g;

// The images' width and height.
int image_size() {
    return bench::short_mode() ? 128 : 1024;
}

std::unique_ptr<ImageRow> noise(std::int32_t id) {
    const int size = image_size();
    auto image = std::make_unique<ImageRow>(size, size, PelFmt(id));
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < std::size_t(image->pitch) * size; ++i) {
        x = x * 1103515245u + 12345u;
        image->pixels[i] = std::uint8_t(x >> 16);
    }
    return image;
}

// Runs `op` (a binary op, applied to the whole images) in the benchmark loop and reports its ratio
// to memcpy. Every iteration also copies the destination's bytes with memcpy between two buffers
// of that size, so both see the same machine; the ratio is that of the fastest run of each, which
// other work on a busy machine disturbs least.
// The name of a format these benchmarks convert between.
const char* format_name(std::int32_t id) {
    constexpr std::pair<std::int32_t, const char*> kNames[] = {
        {pel_rgba8888, "rgba8888"}, {pel_rgbx8888, "rgbx8888"}, {pel_rgb888, "rgb888"},
        {pel_rgb565, "rgb565"},     {pel_rgbx5551, "rgbx5551"}, {pel_rgba5551, "rgba5551"},
        {pel_rgbx4444, "rgbx4444"}, {pel_rgba4444, "rgba4444"}};
    for (const auto& [format, name] : kNames)
        if (format == id)
            return name;
    return "other";
}

// `goal` names the goal of the ratio to memcpy (at most 3), or is null when it has none.
template <class MakeOp>
void run_binary(benchmark::State& state, std::int32_t dst_id, std::int32_t src_id, MakeOp make_op,
                const char* goal = nullptr) {
    auto src = noise(src_id);
    auto dst = noise(dst_id);
    const int size = image_size();
    const std::size_t bytes = std::size_t(dst->pitch) * size;
    std::vector<std::uint8_t> copy_from = bench::touched_buffer(bytes, 1);
    std::vector<std::uint8_t> copy_to = bench::touched_buffer(bytes, 2);
    ImageContext* ctx = dst->context();
    bench::Best subject, baseline;
    for (auto _ : state) {
        baseline.add(bench::cpu_seconds_of([&] {
            std::memcpy(copy_to.data(), copy_from.data(), bytes);
            benchmark::DoNotOptimize(copy_to.data());
        }));
        BOp* op = make_op(ctx);
        subject.add(bench::cpu_seconds_of([&] {
            dst->apply_with_source(Rect{0, 0, size, size}, *src, nullptr, *op);
            benchmark::DoNotOptimize(dst->pixels);
        }));
        ctx->release(op);
    }
    bench::report_ratio(state, "x_memcpy", subject, baseline);
    if (goal)
        bench::goal_at_most(state, goal, subject.seconds / baseline.seconds, 3.0, "x");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

void assign(benchmark::State& state, std::int32_t dst, std::int32_t src) {
    const std::string goal =
        std::string("assign_") + format_name(dst) + "_from_" + format_name(src) + "_x_memcpy";
    run_binary(
        state, dst, src, [](ImageContext* c) -> BOp* { return c->create_assign(); }, goal.c_str());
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
// Every other assign between two different formats of one pixel size (the 16-bit formats and
// the two 32-bit ones), registered from a table so that none is left out.
struct NamedFormat {
    const char* name;
    std::int32_t id;
};
constexpr NamedFormat kFormats16[] = {{"rgb565", pel_rgb565},
                                      {"rgbx5551", pel_rgbx5551},
                                      {"rgba5551", pel_rgba5551},
                                      {"rgbx4444", pel_rgbx4444},
                                      {"rgba4444", pel_rgba4444}};
const bool same_size_assigns_registered = [] {
    auto add = [](const NamedFormat& d, const NamedFormat& s) {
        const std::string name = std::string("assign/") + d.name + "_from_" + s.name;
        benchmark::RegisterBenchmark(name.c_str(), [d, s](benchmark::State& state) {
            assign(state, d.id, s.id);
        })->Unit(benchmark::kMillisecond);
    };
    for (const NamedFormat& d : kFormats16)
        for (const NamedFormat& s : kFormats16)
            // Two pairs are registered above with the common formats.
            if (d.id != s.id && !(d.id == pel_rgba4444 && s.id == pel_rgb565) &&
                !(d.id == pel_rgbx5551 && s.id == pel_rgba4444))
                add(d, s);
    return true;
}();

BENCHMARK_CAPTURE(draw, rgba8888_from_rgba8888, pel_rgba8888, pel_rgba8888)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(draw, rgb565_from_rgba4444, pel_rgb565, pel_rgba4444)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blend, rgba8888_from_rgba8888, pel_rgba8888, pel_rgba8888)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blend, rgb565_from_rgb565, pel_rgb565, pel_rgb565)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
