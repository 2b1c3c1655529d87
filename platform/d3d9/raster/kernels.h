// The rasteriser's pixel kernels: the per-channel products and the source-alpha blend over runs
// of A8R8G8B8 pixels, written once for vector registers of any width and built for SSE2 (every
// x86-64 processor) and for AVX2 (chosen at run time where the processor has it). Every variant
// gives the same bits for the same input: all of them compute the exact 8-bit forms
//     product(a, b) = round(a * b / 255)
//     over(s, d)    = round((s * sa + d * (255 - sa)) / 255)   per channel, alpha included
//     add(s, d)     = min(255, d + product(s, sa))              per channel, alpha included
// (add is the blend of the source by its alpha onto the destination taken whole,
// min(255, round((s * sa + d * 255) / 255))), and `over_max` and `add_max` keep max(source alpha, destination
// alpha) as the alpha instead. Internal to the rasteriser.
#pragma once

#include <cstdint>

namespace platform::raster::detail {

struct Kernels {
    // out = product(a, b) per channel.
    void (*modulate)(const std::uint32_t* a, const std::uint32_t* b, int count, std::uint32_t* out);
    // out = product(a, colour) per channel.
    void (*modulate_by)(const std::uint32_t* a, std::uint32_t colour, int count, std::uint32_t* out);
    // dst = over(src, dst).
    void (*over)(const std::uint32_t* src, int count, std::uint32_t* dst);
    void (*over_max)(const std::uint32_t* src, int count, std::uint32_t* dst);
    // dst = over(product(src, colour), dst), in one pass.
    void (*modulate_over)(const std::uint32_t* src, std::uint32_t colour, int count, std::uint32_t* dst);
    void (*modulate_over_max)(const std::uint32_t* src, std::uint32_t colour, int count, std::uint32_t* dst);
    // dst = add(src, dst).
    void (*add)(const std::uint32_t* src, int count, std::uint32_t* dst);
    void (*add_max)(const std::uint32_t* src, int count, std::uint32_t* dst);
};

// The widest kernels this processor runs.
const Kernels& kernels();
// The SSE2 kernels, and the AVX2 ones (null where the processor lacks AVX2): for tests that
// hold the variants against each other.
const Kernels& sse2_kernels();
const Kernels* avx2_kernels();

}  // namespace platform::raster::detail
