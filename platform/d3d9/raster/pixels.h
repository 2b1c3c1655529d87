// Span routines of the rasteriser: one chunk of up to `kChunk` pixels of one row runs through
// the stages a compiled state chose (diffuse, texture fetch, stage combiners, fog, alpha test,
// blend). Each stage is a routine specialised for its state and chosen once per state change,
// so the pixel loops carry no state lookups. Internal to the rasteriser.
#pragma once

#include <cstdint>

#include "platform/d3d9/raster/kernels.h"
#include "platform/d3d9/raster/state.h"

namespace platform::raster::detail {

inline constexpr int kChunk = 256;

// Attribute slots of a span: colour b, g, r, a; coordinate pairs 0 and 1; z; rhw; fog depth.
enum Attr { kB, kG, kR, kA, kU0, kV0, kU1, kV1, kZ, kRhw, kFog, kAttrCount };

// Where a span starts and how each attribute changes per pixel to the right. For perspective
// spans the colours and coordinates are divided by w (multiplied by rhw).
struct Span {
    int x = 0;
    int count = 0;
    // The first pixel written: the ones before it are left as they are, and the ones written come
    // out as when the whole span is drawn (its chunks are computed from the span's start).
    int first = 0;
    bool perspective = false;
    double start[kAttrCount] = {};
    double step[kAttrCount] = {};
};

// Samples pixels `offset + skip` to `offset + count` (exclusive) of the span, each as when the
// `count` pixels from `offset` on are sampled (the texel coordinates step from pixel `offset`).
// Answers `out`, its first `count - skip` entries filled, or, for a run of whole texels along one
// texel row of a texture that lies in memory of its own, the texels themselves, without a copy.
using SampleFn = const std::uint32_t* (*)(const Sampler& sampler, const Span& span, int offset, int skip,
                                          int count, std::uint32_t* out);
using BlendFn = void (*)(const State& state, const std::uint32_t* src, const std::uint8_t* keep, int count,
                         std::uint32_t* dst);

SampleFn choose_sampler(const Sampler& sampler, bool perspective);
BlendFn choose_blend(const State& state);

// round(x), halves away from zero, as std::llround gives it, for |x| < 2^62 (the calls pass at
// most 2^47): the library call costs more than a span of pixels.
inline std::int64_t round_half_away(double x) {
    std::int64_t i = static_cast<std::int64_t>(x);  // towards zero
    // Exact: below 2^52 the difference of x and its whole part is a double; above, x is whole.
    const double rest = x - static_cast<double>(i);
    if (rest >= 0.5)
        ++i;
    else if (rest <= -0.5)
        --i;
    return i;
}

}  // namespace platform::raster::detail

namespace platform::raster {

struct Compiled {
    State state;
    detail::SampleFn sample[2][2] = {};  // [stage][perspective]
    detail::BlendFn blend = nullptr;
    const detail::Kernels* kernels = nullptr;
    bool stage_used[2] = {false, false};
    bool texture_used[2] = {false, false};
    bool fast_modulate = false;      // stage 0: texture x diffuse in colour and alpha
    bool alpha_only_stage1 = false;  // stage 1: colour passes, alpha x texture
    // The common state: stage 0 alone, texture x diffuse, no fog and no alpha test, the result
    // copied (`over` false) or blended by its alpha over the target (`over`, and `over_max` for
    // the alpha kept at the larger of the two). Its spans of one diffuse colour take the short
    // way of run_span.
    bool plain = false;
    bool over = false;
    bool over_max = false;
    bool opaque_texture = false;  // every texel of stage 0's texture has alpha 255
};

// Runs one span of a triangle or line into the row's pixels starting at `row[span.x]`.
void run_span(const Compiled& compiled, const detail::Span& span, std::uint32_t* row);

}  // namespace platform::raster
